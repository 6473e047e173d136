// The visual activity beside the music level (see activity.h), from
// capture's own run of the show.

#include "activity.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "linefield/line_field.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/capture_run.h"

namespace activity {

// Steps a capture run through the show and records for each frame the music level and the change
// of grey from the frame before. The readings are then condensed, by scene in PerScene or over a
// time span in MeanChange, and RankCorrelation tells how closely two series rise and fall
// together. PerScene needs the readings in frame order, as CaptureReadings appends them, because
// it finds a cut by comparing neighbours.
double Grey(uint32_t word) {
  const double r = (word >> 16) & 0xFF, g = (word >> 8) & 0xFF, b = word & 0xFF;
  return 0.299 * r + 0.587 * g + 0.114 * b;
}

double FrameChange(const uint32_t* a, const uint32_t* b, int32_t pixels) {
  if (pixels <= 0) return 0.0;
  double sum = 0.0;
  for (int32_t i = 0; i < pixels; ++i) sum += std::fabs(Grey(a[i]) - Grey(b[i]));
  return sum / pixels;
}

bool CaptureReadings(const std::string& music, std::vector<Reading>* readings, std::string* error) {
  MusicWindow window;
  if (!window.Open(music, error)) return false;
  CaptureOptions options;
  options.fps = kFps;
  const int64_t frames = CaptureFrameCount(options, window.audibleSeconds());
  CaptureRun run(kFps, &window);
  std::vector<uint32_t> previous(size_t(kFramePixels), 0u);
  // Cleared only once the track has opened, so a failed call leaves the caller's old readings in
  // place.
  readings->clear();
  readings->reserve(size_t(frames));
  for (int64_t n = 0; n < frames; ++n) {
    run.Next();
    // The first frame has no predecessor; measured against the zeroed buffer it would count as a
    // jump from black.
    const double change = n == 0 ? 0.0 : FrameChange(run.frame(), previous.data(), kFramePixels);
    readings->push_back({run.elapsed() / 1000.0, run.drawnScene().picture, MusicLevel(run.spectrum()), change});
    std::copy(run.frame(), run.frame() + kFramePixels, previous.begin());
  }
  return true;
}

std::vector<SceneActivity> PerScene(const std::vector<Reading>& readings) {
  std::vector<SceneActivity> scenes;
  double sceneStart = 0.0;
  for (const Reading& r : readings) {
    if (scenes.empty() || scenes.back().picture != r.picture) {
      scenes.push_back(SceneActivity{r.picture});
      sceneStart = r.seconds;
    }
    // A scene that starts at 10.0 s is counted from 10.5 s on. The skipped frames still open its
    // entry, so a scene shorter than the lead-in is listed with 0 frames.
    if (r.seconds - sceneStart < kSceneLeadIn) continue;
    SceneActivity& s = scenes.back();
    ++s.frames;
    // Level and activity hold sums until the loop below divides them by the frame count.
    s.level += r.level;
    s.activity += r.change;
  }
  for (SceneActivity& s : scenes) {
    if (s.frames == 0) continue;
    s.level /= s.frames;
    s.activity /= s.frames;
  }
  return scenes;
}

double MeanChange(const std::vector<Reading>& readings, double from, double to) {
  double sum = 0.0;
  int count = 0;
  for (const Reading& r : readings) {
    // The end is excluded, so that adjoining spans never count a frame twice.
    if (r.seconds < from || r.seconds >= to) continue;
    sum += r.change;
    ++count;
  }
  return count > 0 ? sum / count : 0.0;
}

namespace {

// Sorts indices rather than values, so that each rank can be stored at its value's original
// position.
std::vector<double> Ranks(const std::vector<double>& v) {
  std::vector<size_t> order(v.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&v](size_t a, size_t b) { return v[a] < v[b]; });
  std::vector<double> ranks(v.size());
  for (size_t i = 0; i < order.size();) {
    size_t j = i;
    while (j + 1 < order.size() && v[order[j + 1]] == v[order[i]]) ++j;
    // For 5, 7, 7, 9 the tie has i = 1 and j = 2, giving (1 + 2) / 2 + 1 = 2.5, and the ranks are
    // 1, 2.5, 2.5, 4.
    const double mean = (double(i) + double(j)) / 2.0 + 1.0;
    for (size_t k = i; k <= j; ++k) ranks[order[k]] = mean;
    i = j + 1;
  }
  return ranks;
}

}  // namespace

double RankCorrelation(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size() || a.size() < 2) return 0.0;
  const std::vector<double> ra = Ranks(a), rb = Ranks(b);
  // Ties share the mean of their ranks, which keeps the sum, so this mean holds for both series:
  // 2.5 for four values.
  const double mean = (double(a.size()) + 1.0) / 2.0;
  double ab = 0.0, aa = 0.0, bb = 0.0;
  for (size_t i = 0; i < a.size(); ++i) {
    ab += (ra[i] - mean) * (rb[i] - mean);
    aa += (ra[i] - mean) * (ra[i] - mean);
    bb += (rb[i] - mean) * (rb[i] - mean);
  }
  // When all values of a series are equal, each rank equals the mean and the division below would
  // be by zero.
  if (aa == 0.0 || bb == 0.0) return 0.0;
  return ab / std::sqrt(aa * bb);
}

}  // namespace activity
