// The audio library in the browser (bass.h), over Web Audio (bass_web.js).
//
// The track is decoded here, in WebAssembly, by the audio library's own Ogg
// decoder (stb_vorbis, with the same mix-down to stereo and resampling to
// the analysis's rate as on the desktop), a little ahead of what is heard: blocks of
// 4096 frames, each handed to the page and scheduled at its exact place in
// the stream, about two seconds ahead. The spectrum is the library's own
// (the same Hann-windowed 2048-sample FFT and scale as on Linux and Windows)
// of the 2048 most recent samples heard now: the mono mix (L + R) / 2 before
// the volume, at the sample that the page says is playing now (the context's
// playback time minus its output latency, or the page's clock when there is
// no sound). Everything runs on the page's one thread: decoding happens in
// BASS_ChannelPlay, in each spectrum fetch and, four times a second, in a
// timer of the page's (web_AudioPump), so that the music goes on while the
// show's loop waits for frames that a hidden tab does not give.
//
// Where this differs from the desktop library: the output is made in the
// user's gesture that starts the show (browsers make sound only then, here
// the start dialog's key press, click or tap) for the BASS_Init that asked
// for sound, or at the first BASS_ChannelPlay; BASS_ChannelPlay returns
// once the first sample it plays is heard (the output's latency passed),
// so that the caller's clock starts with the music as the listener hears it;
// one stream exists at a time, and BASS_ChannelPlay after BASS_Stop goes on
// from where decoding stood (up to the look-ahead later than where the sound
// stopped). A track that cannot be played, and an output that cannot be
// opened, stalls or runs dry, write one line to the console. Without a track
// (missing or damaged) there is no music to end, so the page is told that it
// ended when it would have: the length the page's main gives
// (web_SetSilentShowLength) after playback starts.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "analysis/audio_analysis.h"
#include "platform/api/bass.h"
#include "analysis/spectrum_analyzer.h"
#include "platform/api/web_page.h"

extern "C" {
void web_AudioPrepare(int sampleRate);
int web_AudioOpen(int sampleRate);
void web_AudioSetGain(double gain);
int web_AudioStart(double leadSeconds, int sampleRate);
void web_AudioQueue(const float* left, const float* right, int frames, double firstFrame);
double web_AudioHeardFrame();
void web_AudioStreamEnded(int ended);
int web_AudioWaitUntilHeard(double frame, double limitSeconds);
void web_AudioStop();
void web_AudioClose();
void web_AudioSetDebugSpectrum(const float* spectrum);
void web_AudioReport(const char* text);
void web_AudioEnded();
void web_AudioEndsAfter(double seconds);
}

namespace {

constexpr HSTREAM kStreamHandle = 1;
constexpr int kBins = SpectrumAnalyzer::kBins;
constexpr size_t kBlockFrames = 4096;
// Decoded and scheduled this far ahead of what is heard.
constexpr double kAheadFrames = 2.0 * kSampleRate;
// Sample 0 is scheduled this long after BASS_ChannelPlay starts the output
// (and heard once the output's latency has passed).
constexpr double kLeadSeconds = 0.1;
// BASS_ChannelPlay waits at most this long for the first sample to be heard
// (a browser may take seconds to open its output on a busy machine).
constexpr double kHeardLimitSeconds = 5.0;
// The mono history: the look-ahead, a late page's catching up and the window.
constexpr size_t kHistoryFrames = size_t{1} << 18;
// At most this many blocks per call, so one call never takes long.
constexpr int kBlocksPerCall = 16;

struct Stream {
  OggDecoder decoder;
  std::vector<float> history = std::vector<float>(kHistoryFrames, 0.0f);
  std::vector<float> interleaved = std::vector<float>(2 * kBlockFrames);
  std::vector<float> left = std::vector<float>(kBlockFrames), right = std::vector<float>(kBlockFrames);
  int64_t decoded = 0;  // frames decoded (and scheduled) so far
  bool ended = false;
  bool endHeard = false;  // the page was told that the end was heard
  bool played = false;
  float window[kSpectrumWindow] = {};
};

struct Library {
  bool initialised = false;
  bool sound = false;  // an output device was asked for
  bool stopped = false;
  bool silentEndSet = false;  // a show without a track was told when it ends
  double silentLength = 0;    // when that is, after playback starts (0: never)
  double volume = 1.0;
  std::unique_ptr<Stream> stream;
  SpectrumAnalyzer analyzer;
  std::array<float, kBins> spectrum{};
};

Library& L() {
  static Library library;
  return library;
}

Stream* Find(DWORD handle) {
  Library& l = L();
  return (l.initialised && handle == kStreamHandle) ? l.stream.get() : nullptr;
}

void Report(const std::string& text) { web_AudioReport(text.c_str()); }

// Decodes and schedules blocks until the stream is kAheadFrames ahead of
// what is heard (or has ended), at most kBlocksPerCall of them; tells the
// page once when the end has been heard.
void Pump(Stream& s) {
  if (!s.played || L().stopped) return;
  const double heard = web_AudioHeardFrame();
  if (s.ended && !s.endHeard && heard >= static_cast<double>(s.decoded)) {
    s.endHeard = true;
    web_AudioEnded();
  }
  for (int blocks = 0; !s.ended && s.decoded < heard + kAheadFrames && blocks < kBlocksPerCall;
       ++blocks) {
    const size_t frames = s.decoder.Read(s.interleaved.data(), kBlockFrames);
    const size_t mask = kHistoryFrames - 1;
    for (size_t i = 0; i < frames; ++i) {
      const float l = s.interleaved[2 * i], r = s.interleaved[2 * i + 1];
      s.left[i] = l;
      s.right[i] = r;
      s.history[static_cast<size_t>(s.decoded + static_cast<int64_t>(i)) & mask] = MonoMix(l, r);
    }
    if (frames > 0)
      web_AudioQueue(s.left.data(), s.right.data(), static_cast<int>(frames),
                     static_cast<double>(s.decoded));
    s.decoded += static_cast<int64_t>(frames);
    if (frames < kBlockFrames) {
      s.ended = true;
      web_AudioStreamEnded(1);
    }
  }
}

}  // namespace

extern "C" {

// The page's timer: decodes ahead like a spectrum fetch would.
EMSCRIPTEN_KEEPALIVE void web_AudioPump() {
  if (Stream* s = Find(kStreamHandle)) Pump(*s);
}

void web_SetSilentShowLength(double seconds) { L().silentLength = seconds; }

DWORD BASS_GetVersion() { return kBassVersion; }

BOOL BASS_Init(int device, DWORD, DWORD, HWND, const void*) {
  Library& l = L();
  if (l.initialised || (device != 1 && device != -1 && device != 0)) return FALSE;
  l.initialised = true;
  l.sound = device != 0;
  // The page makes the output in the gesture that starts the show.
  if (l.sound) web_AudioPrepare(kSampleRate);
  l.stopped = false;
  l.silentEndSet = false;
  l.volume = 1.0;
  l.spectrum.fill(0.0f);
  web_AudioSetDebugSpectrum(l.spectrum.data());
  return TRUE;
}

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD) {
  Library& l = L();
  if (!l.initialised || file == nullptr || l.stream) return 0;
  std::unique_ptr<Stream> s;
  try {
    s = std::make_unique<Stream>();
  } catch (...) {
    return 0;
  }
  std::string error;
  const char* name = mem ? "the track" : static_cast<const char*>(file);
  bool ok;
  if (mem) {
    ok = length != 0 && offset == 0 &&
         s->decoder.OpenMemory(static_cast<const uint8_t*>(file), static_cast<size_t>(length), &error);
    if (error.empty() && !ok) error = "a bad range";
  } else {
    ok = s->decoder.OpenRange(name, offset, length, &error);
  }
  if (!ok) {
    Report(std::string(name) + " cannot be played (" + error + ")");
    return 0;
  }
  l.stream = std::move(s);
  return kStreamHandle;
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart) {
  Stream* s = Find(handle);
  Library& l = L();
  if (s == nullptr) {
    // No track to play: the page hears of the music's end once, when the
    // last picture has stood for the track's tail after its start.
    if (l.initialised && !l.stream && !l.silentEndSet && l.silentLength > 0) {
      l.silentEndSet = true;
      web_AudioEndsAfter(kLeadSeconds + l.silentLength);
    }
    return FALSE;
  }
  if (restart && s->played) {
    web_AudioStop();
    s->decoder.Rewind();
    s->decoded = 0;
    s->ended = false;
    s->endHeard = false;
    std::fill(s->history.begin(), s->history.end(), 0.0f);
    s->played = false;
  }
  if (!s->played || l.stopped) {
    if (l.sound && web_AudioOpen(kSampleRate) != 0) web_AudioSetGain(l.volume);
    // Where the stream stands is heard after the lead and the output's
    // latency; the call returns once it is, so that the clock's zero, taken
    // next, is the moment the listener hears it.
    const double from = static_cast<double>(s->decoded);
    web_AudioStart(kLeadSeconds - from / kSampleRate, kSampleRate);
    web_AudioStreamEnded(s->ended ? 1 : 0);
    s->played = true;
    l.stopped = false;
    Pump(*s);
    web_AudioWaitUntilHeard(from, kHeardLimitSeconds);
  }
  Pump(*s);
  return TRUE;
}

BOOL BASS_SetVolume(DWORD volume) {
  Library& l = L();
  if (!l.initialised || volume > 100) return FALSE;
  l.volume = volume / 100.0;
  web_AudioSetGain(l.volume);
  return TRUE;
}

BOOL BASS_Stop() {
  Library& l = L();
  if (!l.initialised) return FALSE;
  web_AudioStop();
  l.stopped = true;
  return TRUE;
}

BOOL BASS_Free() {
  Library& l = L();
  if (!l.initialised) return FALSE;
  web_AudioStop();
  web_AudioClose();
  l.stream.reset();
  l.initialised = false;
  l.stopped = false;
  return TRUE;
}

DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length) {
  Stream* s = Find(handle);
  if (s == nullptr || buffer == nullptr || length != BASS_DATA_FFT2048) return static_cast<DWORD>(-1);
  Library& l = L();
  Pump(*s);
  // The 2048 samples before the one heard now; silence before the start,
  // after the end, while stopped, and where nothing was decoded.
  const int64_t heard =
      (s->played && !l.stopped) ? static_cast<int64_t>(std::floor(web_AudioHeardFrame())) : INT64_MIN / 2;
  const int64_t oldest = s->decoded - static_cast<int64_t>(kHistoryFrames);
  const size_t mask = kHistoryFrames - 1;
  HeardWindow(heard, std::max<int64_t>(oldest, 0), s->decoded, s->window,
              [&](int64_t j) { return s->history[static_cast<size_t>(j) & mask]; });
  l.analyzer.Compute(s->window, l.spectrum.data());
  std::memcpy(buffer, l.spectrum.data(), sizeof(float) * kBins);
  return static_cast<DWORD>(sizeof(float) * kBins);
}

}  // extern "C"
