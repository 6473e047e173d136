// The show's music level over a track, and its summary per scene (see
// level_curve.h).

#include "level_curve.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "linefield/line_field.h"
#include "analysis/audio_analysis.h"

// Turns a track into a curve of music levels, and that curve into statistics per scene.
// DecodeTrack gathers the mono samples, LevelCurve calls LevelAt once per 1/60 s reading, and
// Summarise sorts the readings into scenes through SceneAt. Summarise also replays the jitter
// trigger on the shared random state, which it saves first and puts back.
static_assert(kSpectrumBins == kSpectrumWindow / 2);

namespace levelcurve {

bool DecodeTrack(const std::string& path, Track* track, std::string* error) {
  OggDecoder decoder;
  if (!decoder.Open(path.c_str(), error)) return false;
  track->sourceRate = decoder.sourceRate();
  track->sourceChannels = decoder.sourceChannels();
  track->mono.clear();
  track->samplePeak = 0.0f;
  // Interleaved stereo, two floats per frame: n below counts frames, not floats.
  std::vector<float> chunk(2 * 4096);
  for (;;) {
    size_t n = decoder.Read(chunk.data(), 4096);
    if (n == 0) break;
    for (size_t i = 0; i < n; ++i) {
      float l = chunk[2 * i], r = chunk[2 * i + 1];
      // The peak is taken before the mix, where opposite channels cancel: 1 and -1 peak at 1 but
      // mix to 0.
      track->samplePeak = std::max({track->samplePeak, std::fabs(l), std::fabs(r)});
      track->mono.push_back(MonoMix(l, r));
    }
  }
  track->lengthSeconds = static_cast<double>(track->mono.size()) / kSampleRate;
  return true;
}

float LevelAt(const std::vector<float>& mono, int64_t heard) {
  float window[kSpectrumWindow];
  float spectrum[kSpectrumBins];
  HeardWindow(heard, 0, static_cast<int64_t>(mono.size()), window,
              [&](int64_t j) { return mono[static_cast<size_t>(j)]; });
  MagnitudeSpectrum2048(window, spectrum);
  return MusicLevel(spectrum);
}

std::vector<float> LevelCurve(const std::vector<float>& mono) {
  std::vector<float> curve;
  // The + 1 is the reading at time 0: one second of samples gives 61 readings, an empty track one.
  const int64_t readings = static_cast<int64_t>(mono.size()) * kReadingsPerSecond / kSampleRate + 1;
  for (int64_t n = 0; n < readings; ++n)
    curve.push_back(LevelAt(mono, SampleHeardAtFrame(n, kReadingsPerSecond)));
  return curve;
}

const std::vector<SceneSpan>& Scenes() {
  static const std::vector<SceneSpan> kScenes(SceneSpans(), SceneSpans() + kPictureCount);
  return kScenes;
}

int SceneAt(int elapsedMs) {
  const std::vector<SceneSpan>& scenes = Scenes();
  for (size_t i = 0; i < scenes.size(); ++i)
    if (elapsedMs <= scenes[i].lastMs) return static_cast<int>(i);
  return static_cast<int>(scenes.size()) - 1;
}

std::vector<SceneStats> Summarise(const std::vector<float>& curve) {
  const std::vector<SceneSpan>& scenes = Scenes();
  std::vector<SceneStats> stats(scenes.size());
  for (size_t i = 0; i < scenes.size(); ++i) {
    stats[i].picture = scenes[i].picture;
    stats[i].jitter = scenes[i].mode == JitterWalk;
    stats[i].startSeconds = scenes[i].firstMs / 1000.0;
    // lastMs is inclusive, so 3999 ends the scene at 4.0 s; adding 1.0 as a double keeps INT32_MAX
    // from overflowing.
    stats[i].endSeconds = std::min(static_cast<double>(curve.size()) / kReadingsPerSecond,
                                   (scenes[i].lastMs + 1.0) / 1000.0);
  }
  // The show's own trigger on the show's generator from its start; the
  // program's generator is given back as it was found.
  const RuntimeRandState saved = GetRuntimeRandState();
  SetRuntimeRandState(RuntimeRandState{});
  // Threshold and counter carry over from one jitter scene to the next; other scenes leave them
  // untouched.
  double threshold = kBurstThresholdStart;
  int32_t jitterCounter = 1;
  bool inAccent = false;
  int lastScene = -1;
  for (size_t n = 0; n < curve.size(); ++n) {
    int elapsedMs = static_cast<int>(n * 1000 / kReadingsPerSecond);
    int index = SceneAt(elapsedMs);
    // An accent that runs across a scene change counts once in each scene.
    if (index != lastScene) inAccent = false;
    lastScene = index;
    SceneStats& s = stats[static_cast<size_t>(index)];
    float level = curve[n];
    ++s.readings;
    if (level < 0.2f) s.shareBelow02 += 1.0;
    if (level > 0.8f) s.shareAbove08 += 1.0;
    s.mean += level;
    s.max = std::max(s.max, static_cast<double>(level));
    // Exactly 0.8f opens an accent but is not counted in shareAbove08.
    bool accent = level >= 0.8f;
    if (accent && !inAccent) ++s.accents;
    inAccent = accent;
    if (s.jitter && JitterBurst(level, &threshold, &jitterCounter)) ++s.bursts;
  }
  SetRuntimeRandState(saved);
  for (SceneStats& s : stats) {
    // A scene the track never reaches keeps its zeros instead of dividing by zero.
    if (s.readings == 0) continue;
    s.shareBelow02 /= s.readings;
    s.shareAbove08 /= s.readings;
    s.mean /= s.readings;
  }
  return stats;
}

}  // namespace levelcurve
