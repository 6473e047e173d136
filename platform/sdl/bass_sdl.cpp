// The audio library over SDL2 audio: an output that mixes the playing
// streams, one decoder thread per stream filling a ring of decoded frames,
// and a history of what the output handed out, from which the spectrum of
// the sound heard now is taken.
//
// Threads and locks. `api` serialises the library's calls. `lock` guards
// everything the output and the decoder threads share with them: the rings,
// the histories, the stream states and the output's counters; it is held only
// to copy samples. The spectrum is read from a copy of the histories and
// counters that the output publishes after each mix under `publishLock`,
// which the output only tries to take (when it is busy the next mix
// publishes), so the frame loop's per-frame read never holds up the output:
// a main thread preempted on a loaded machine while it reads cannot delay
// the device's next buffer. The output is either SDL's device callback or, when there
// is no device, the clock thread, which then calls the mixer itself at the
// pace of real time; with a device it watches that the device goes on, and
// takes over when it is lost. Lock order: api, then SDL's device lock (taken
// inside SDL's pause and close calls), then lock, then publishLock.
//
// The device is opened on a thread of its own (the opener), which BASS_Init
// starts and does not wait for: the start dialog comes up meanwhile. Until
// it is done the output is None and nothing is mixed; the calls that start,
// stop or free the output wait for it first.
//
// BASS_ChannelPlay returns when the stream's first sample is heard, so that
// a clock started on its return counts from the sound the listener hears:
// it waits until the output has taken the first frame and then until the
// frames before it have played out of the device (its buffers as SDL keeps
// them; on a device that reports what it has played, the Windows build's
// waveOut, until that report passes the frame).
#include <SDL.h>
#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "analysis/audio_analysis.h"
#include "platform/api/bass.h"
#include "analysis/spectrum_analyzer.h"
#include "platform/sdl/bass_sdl_hooks.h"
#include "platform/sdl/sdl_start.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDeviceFrames = 1024;        // frames per device buffer asked for
constexpr size_t kRingFrames = 32768;      // decoded frames buffered ahead (0.74 s)
constexpr size_t kChunkFrames = 1024;      // frames decoded at a time
constexpr size_t kMaxStreams = 16;
// Decoded ahead before a stream starts to play (0.37 s): the decoder thread
// may then stall for a good 200 ms (a loaded machine, a slow disk) before
// the output runs short.
constexpr size_t kPrebufferFrames = 16384;
constexpr auto kPrebufferWait = std::chrono::milliseconds(500);
// BASS_ChannelPlay waits at most this long for the output to take a
// stream's first frame, and then at most this long for it to be heard.
constexpr auto kFirstMixWait = std::chrono::milliseconds(1000);
constexpr auto kHeardWait = std::chrono::milliseconds(1000);
constexpr auto kWatchInterval = std::chrono::milliseconds(50);
// A device whose callback has not run for this long while playing is taken
// as stalled (at least this, and at least eight of its buffers): the clock
// plays on silently until the device calls again.
constexpr auto kStallLimit = std::chrono::milliseconds(1000);

enum class Output { None, Device, Silent };

struct Stream {
  HSTREAM handle = 0;
  OggDecoder decoder;  // used by the decoder thread alone once it runs
  std::thread thread;
  std::condition_variable wake;    // the decoder thread waits here for room
  std::condition_variable filled;  // BASS_ChannelPlay waits here for the prebuffer

  // Under lock.
  std::vector<float> ring;  // kRingFrames stereo frames
  size_t ringRead = 0;
  size_t ringCount = 0;
  bool decodeEnded = false;
  bool playing = false;
  bool ended = false;
  bool quit = false;
  uint64_t generation = 0;  // raised by a restart: the decoder rewinds
  // BASS_ChannelPlay's mark: set when it starts the stream (or resumes the
  // output), cleared by the first mix that takes a frame of it, which
  // notes when that frame is heard.
  bool markPending = false;
  Clock::time_point markHeardAt{};  // the output's estimate
  int64_t markDeviceFrame = -1;     // the frame's place in the device's count, if there
  // The mono mix (before the volume) of what the output handed out for this
  // stream, indexed by the output's sample counter modulo its size.
  std::vector<float> history;
  uint64_t historyStart = 0;  // output sample count when the stream was made
  std::vector<float> published;  // history as last published (under publishLock)

  // Used by the library's calls alone (under api).
  SpectrumAnalyzer analyzer;
  std::array<float, kSpectrumWindow> window{};
  std::array<float, SpectrumAnalyzer::kBins> spectrum{};
};

// The output's counters as the spectrum reads them (Library::view).
struct OutputView {
  bool live = false;  // running and mixed: the position below means something
  uint64_t samplesOut = 0;
  Clock::time_point lastMix{};
  int latencyFrames = kDeviceFrames;
  int bufferFrames = kDeviceFrames;
};

struct Library {
  std::mutex api;
  std::mutex lock;
  std::mutex publishLock;
  OutputView view;  // under publishLock, with each stream's `published`

  // Under api.
  bool initialized = false;
  SDL_AudioDeviceID device = 0;
  bool sdlAudio = false;  // SDL's audio subsystem started by us
  std::thread opener;     // opens the device after BASS_Init
  std::thread clock;
  HSTREAM nextHandle = 1;

  // Under lock.
  Output output = Output::None;
  bool running = false;     // false after BASS_Stop
  bool clockQuit = false;
  float gain = 1.0f;
  int bufferFrames = kDeviceFrames;   // frames per output buffer
  int latencyFrames = kDeviceFrames;  // frames handed out but not yet heard
  int deviceLatencyFrames = kDeviceFrames;
  bool stalled = false;               // Silent while the open device is stalled
  uint64_t samplesOut = 0;            // frames handed out since BASS_Init
  uint64_t deviceFrames = 0;          // frames the device's callback was asked for
  int64_t mixDeviceFrame = -1;        // where the mix being made starts there (-1: silent)
  Clock::time_point lastMix{};
  Clock::time_point resumed{};        // the output started or resumed
  bool mixed = false;                 // samplesOut and lastMix are meaningful
  std::vector<std::unique_ptr<Stream>> streams;  // changed under api and lock
  std::condition_variable clockWake;

  // Scratch of the two outputs (made in BASS_Init).
  std::vector<float> deviceScratch;
  std::vector<float> silentScratch;
};

}  // namespace

std::atomic<bass_sdl_hooks::DecodeHook> bass_sdl_hooks::afterDecode{nullptr};
std::atomic<bass_sdl_hooks::ReadHook> bass_sdl_hooks::whileReading{nullptr};

namespace {

// Never destroyed: a show may end without BASS_Free, with the library's
// threads still running while the process exits.
Library& Lib() {
  static Library* library = new Library;
  return *library;
}

size_t HistorySize(int bufferFrames, int latencyFrames) {
  size_t size = 1;
  const size_t needed = size_t(kSpectrumWindow) + size_t(bufferFrames) * 2 + size_t(latencyFrames);
  while (size < needed) size <<= 1;
  return size;
}

Stream* FindStream(Library& lib, DWORD handle) {
  if (handle == 0) return nullptr;
  for (auto& s : lib.streams)
    if (s->handle == handle) return s.get();
  return nullptr;
}

// Publishes the output's counters and each stream's history for the
// spectrum. wait = false: only if publishLock is free at once (the output's
// own mixes; a later one publishes). Called with lock held.
void PublishLocked(Library& lib, bool wait) {
  std::unique_lock<std::mutex> p(lib.publishLock, std::defer_lock);
  if (wait) {
    p.lock();
  } else if (!p.try_lock()) {
    return;
  }
  lib.view.live = lib.running && lib.mixed;
  lib.view.samplesOut = lib.samplesOut;
  lib.view.lastMix = lib.lastMix;
  lib.view.latencyFrames = lib.latencyFrames;
  lib.view.bufferFrames = lib.bufferFrames;
  for (auto& s : lib.streams)
    if (s->published.size() == s->history.size())
      std::copy(s->history.begin(), s->history.end(), s->published.begin());
}

// Sizes a stream's history for the output's buffers, and its published
// copy. Called with lock held.
void SizeHistoryLocked(Library& lib, Stream& s) {
  s.history.assign(HistorySize(lib.bufferFrames, lib.latencyFrames), 0.0f);
  std::lock_guard<std::mutex> p(lib.publishLock);
  s.published.assign(s.history.size(), 0.0f);
}

// Mixes `frames` frames of every stream into `out` (interleaved stereo) and
// records each stream's pre-volume mono mix. Called with lock held.
void MixLocked(Library& lib, float* out, size_t frames) {
  const Clock::time_point now = Clock::now();
  std::fill(out, out + frames * 2, 0.0f);
  const float gain = lib.gain;
  for (auto& sp : lib.streams) {
    Stream& s = *sp;
    const size_t mask = s.history.size() - 1;
    size_t take = s.playing ? std::min(frames, s.ringCount) : 0;
    uint64_t index = lib.samplesOut;
    for (size_t f = 0; f < take; ++f, ++index) {
      const float* frame = s.ring.data() + ((s.ringRead + f) % kRingFrames) * 2;
      out[f * 2] += gain * frame[0];
      out[f * 2 + 1] += gain * frame[1];
      s.history[size_t(index) & mask] = MonoMix(frame[0], frame[1]);
    }
    for (size_t f = take; f < frames; ++f, ++index) s.history[size_t(index) & mask] = 0.0f;
    if (take > 0 && s.markPending) {
      // This mix's first frame is heard once the frames handed out before
      // it have played: all but this mix of what the output holds.
      s.markPending = false;
      const int ahead = std::max(0, lib.latencyFrames - int(frames));
      s.markHeardAt = now + std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double>(double(ahead) / kSampleRate));
      s.markDeviceFrame = lib.mixDeviceFrame;
      s.filled.notify_all();
    }
    s.ringRead = (s.ringRead + take) % kRingFrames;
    s.ringCount -= take;
    if (s.playing && s.ringCount == 0 && s.decodeEnded) {
      s.playing = false;
      s.ended = true;
    }
    if (take > 0) s.wake.notify_one();
  }
  for (size_t i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
  lib.samplesOut += frames;
  lib.lastMix = now;
  lib.mixed = true;
  PublishLocked(lib, false);
}

void DeviceCallback(void* userdata, Uint8* stream, int len) {
  Library& lib = *static_cast<Library*>(userdata);
  size_t bytes = len > 0 ? size_t(len) : 0;
  std::lock_guard<std::mutex> guard(lib.lock);
  // Every frame asked for reaches the device, silence or not: its count is
  // the device's own.
  uint64_t deviceFrame = lib.deviceFrames;
  lib.deviceFrames += bytes / (2 * sizeof(float));
  if (lib.output == Output::Silent && lib.stalled) {
    // The device is back: it takes over from the clock again.
    lib.output = Output::Device;
    lib.stalled = false;
    lib.latencyFrames = lib.deviceLatencyFrames;
    lib.clockWake.notify_all();
  }
  if (lib.output != Output::Device || lib.deviceScratch.empty()) {
    std::memset(stream, 0, bytes);
    return;
  }
  const size_t chunkFrames = lib.deviceScratch.size() / 2;
  while (bytes >= 2 * sizeof(float)) {
    const size_t frames = std::min(chunkFrames, bytes / (2 * sizeof(float)));
    lib.mixDeviceFrame = int64_t(deviceFrame);
    MixLocked(lib, lib.deviceScratch.data(), frames);
    const size_t n = frames * 2 * sizeof(float);
    std::memcpy(stream, lib.deviceScratch.data(), n);
    stream += n;
    bytes -= n;
    deviceFrame += frames;
  }
  lib.mixDeviceFrame = -1;
  if (bytes > 0) std::memset(stream, 0, bytes);
}

// The library's own threads (the decoders, the clock) run above the show's
// where the system lets them (Windows always; Linux with the right to lower
// a nice value), so that a loaded machine takes its time from the show's
// threads first and not from the sound.
void RaiseThreadPriority() {
#if defined(_WIN32)
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
#elif defined(__linux__)
  (void)setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), -5);
#endif
}

// The silent output's pacing, and the device's watch.
void ClockThread(Library* libp) {
  Library& lib = *libp;
  RaiseThreadPriority();
  std::unique_lock<std::mutex> lk(lib.lock);
  Clock::time_point base = Clock::now();
  uint64_t paced = 0;  // frames mixed since base
  bool pacing = false;
  while (!lib.clockQuit) {
    if (!lib.running) {
      pacing = false;
      lib.clockWake.wait(lk);
      continue;
    }
    if (lib.output == Output::Silent) {
      const Clock::time_point now = Clock::now();
      auto due = [&] {
        return base + std::chrono::duration_cast<Clock::duration>(
                          std::chrono::duration<double>(double(paced) / kSampleRate));
      };
      // Start afresh after a pause, or after falling far behind (the process
      // was stopped): the output does not rush to catch up.
      if (!pacing || now - due() > std::chrono::milliseconds(500)) {
        base = now;
        paced = 0;
        pacing = true;
      }
      const Clock::time_point next = due();
      if (now < next) {
        lib.clockWake.wait_until(lk, next);
        continue;  // re-check quit, stop and mode
      }
      const size_t frames = lib.silentScratch.size() / 2;
      MixLocked(lib, lib.silentScratch.data(), frames);
      paced += frames;
      continue;
    }
    pacing = false;
    if (lib.output != Output::Device) {
      lib.clockWake.wait(lk);
      continue;
    }
    // With a device: is it still there and calling back?
    const SDL_AudioDeviceID device = lib.device;
    lk.unlock();
    const bool stopped = SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_STOPPED;
    lk.lock();
    if (lib.clockQuit || lib.output != Output::Device || !lib.running) continue;
    const Clock::time_point now = Clock::now();
    const auto stallLimit = std::max<Clock::duration>(
        kStallLimit, std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(8.0 * lib.bufferFrames / kSampleRate)));
    const Clock::time_point lastSign = lib.mixed ? std::max(lib.lastMix, lib.resumed) : lib.resumed;
    if (stopped || now - lastSign > stallLimit) {
      // A lost device stays lost; a stalled one takes over again when it
      // calls back. Meanwhile its callback only writes silence.
      lib.output = Output::Silent;
      lib.stalled = !stopped;
      lib.latencyFrames = lib.bufferFrames;
      PublishLocked(lib, true);
      continue;
    }
    lib.clockWake.wait_for(lk, kWatchInterval);
  }
}

void DecoderThread(Library* libp, Stream* s) {
  Library& lib = *libp;
  RaiseThreadPriority();
  uint64_t decoded = 0;
  std::vector<float> chunk;
  try {
    chunk.resize(kChunkFrames * 2);
  } catch (...) {
    std::lock_guard<std::mutex> guard(lib.lock);
    s->decodeEnded = true;
    s->filled.notify_all();
    return;
  }
  std::unique_lock<std::mutex> lk(lib.lock);
  uint64_t generation = s->generation;
  while (!s->quit) {
    if (s->generation != generation) {
      generation = s->generation;
      lk.unlock();
      const bool rewound = s->decoder.Rewind();
      lk.lock();
      if (!rewound && generation == s->generation) {
        s->decodeEnded = true;
        s->filled.notify_all();
      }
      continue;
    }
    if (s->decodeEnded || kRingFrames - s->ringCount < kChunkFrames) {
      s->wake.wait(lk);
      continue;
    }
    lk.unlock();
    const size_t n = s->decoder.Read(chunk.data(), kChunkFrames);
    decoded += n;
    if (const auto hook = bass_sdl_hooks::afterDecode.load()) hook(decoded);
    lk.lock();
    if (s->generation != generation) continue;  // restarted meanwhile: stale
    size_t write = (s->ringRead + s->ringCount) % kRingFrames;
    for (size_t f = 0; f < n; ++f) {
      s->ring[write * 2] = chunk[f * 2];
      s->ring[write * 2 + 1] = chunk[f * 2 + 1];
      write = (write + 1) % kRingFrames;
    }
    s->ringCount += n;
    if (n < kChunkFrames) s->decodeEnded = true;
    s->filled.notify_all();
  }
}

// Ends and joins a stream's decoder thread. Called under api, without lock.
void StopDecoder(Library& lib, Stream& s) {
  {
    std::lock_guard<std::mutex> guard(lib.lock);
    s.quit = true;
  }
  s.wake.notify_all();
  if (s.thread.joinable()) s.thread.join();
}

// Waits until the opener is done. Called under api.
void AwaitOutput(Library& lib) {
  if (lib.opener.joinable()) lib.opener.join();
}

// Takes the output down and frees everything. Called under api.
void Shutdown(Library& lib) {
  AwaitOutput(lib);
  {
    std::lock_guard<std::mutex> guard(lib.lock);
    lib.clockQuit = true;
    lib.running = false;
  }
  lib.clockWake.notify_all();
  if (lib.clock.joinable()) lib.clock.join();
  if (lib.device != 0) SDL_CloseAudioDevice(lib.device);  // waits for the callback to end
  lib.device = 0;
  if (lib.sdlAudio) {
    std::lock_guard<std::mutex> guard(sdlstart::SubsystemLock());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  lib.sdlAudio = false;
  for (auto& s : lib.streams) StopDecoder(lib, *s);
  std::vector<std::unique_ptr<Stream>> streams;
  {
    std::lock_guard<std::mutex> guard(lib.lock);
    streams.swap(lib.streams);
    lib.output = Output::None;
    lib.clockQuit = false;
    lib.mixed = false;
    lib.samplesOut = 0;
    PublishLocked(lib, true);
  }
  streams.clear();
  lib.deviceScratch.clear();
  lib.silentScratch.clear();
  lib.initialized = false;
}

// ALSA's library reports a machine without a sound card with a screenful of
// errors on standard error while SDL looks for a device; the show runs on
// silently then, so they are dropped. The library is the one SDL loads.
#if defined(__linux__)
void DropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsa() {
  static bool done = false;
  if (done) return;
  done = true;
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (!alsa) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
    set(&DropAlsaMessage);
  // Kept loaded: the handler stays set for as long as the process runs.
}
#else
void QuietAlsa() {}
#endif

// Opens SDL's default output device, kSampleRate stereo float; SDL converts for
// a device that wants another format. False when there is none.
bool OpenDevice(Library& lib, int* bufferFrames, int* latencyFrames) {
  QuietAlsa();
  {
    std::lock_guard<std::mutex> guard(sdlstart::SubsystemLock());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  }
  lib.sdlAudio = true;
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = kDeviceFrames;
  want.callback = &DeviceCallback;
  want.userdata = &lib;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    // The subsystem stays up until BASS_Free: quitting it now would wait
    // for SDL's ALSA hotplug thread to wake (up to 100 ms) before the dialog.
    return false;
  }
  lib.device = device;
  *bufferFrames = have.samples > 0 ? int(have.samples) : kDeviceFrames;
  // A file or no-op driver takes each buffer at once and waits for its length
  // to pass; a sound card still has the one before it queued.
  const char* driver = SDL_GetCurrentAudioDriver();
  const bool immediate =
      driver && (std::strcmp(driver, "disk") == 0 || std::strcmp(driver, "dummy") == 0);
  *latencyFrames = immediate ? *bufferFrames : 2 * *bufferFrames;
  return true;
}

// The opener's work: the device, then the output it gives. Streams made
// meanwhile get their histories now that the buffer size is known.
void OpenOutput(Library* libp, bool wantDevice) {
  Library& lib = *libp;
  int bufferFrames = kDeviceFrames, latencyFrames = kDeviceFrames;
  const bool haveDevice = wantDevice && OpenDevice(lib, &bufferFrames, &latencyFrames);
  try {
    lib.deviceScratch.assign(size_t(bufferFrames) * 2, 0.0f);
    lib.silentScratch.assign(size_t(bufferFrames) * 2, 0.0f);
    std::lock_guard<std::mutex> guard(lib.lock);
    lib.bufferFrames = bufferFrames;
    lib.latencyFrames = haveDevice ? latencyFrames : bufferFrames;
    lib.deviceLatencyFrames = latencyFrames;
    for (auto& s : lib.streams) SizeHistoryLocked(lib, *s);
    lib.output = haveDevice ? Output::Device : Output::Silent;
    lib.deviceFrames = 0;
    lib.resumed = Clock::now();
    PublishLocked(lib, true);
  } catch (...) {
    // No memory for the output: it stays None, and nothing is heard.
    return;
  }
  lib.clockWake.notify_all();
  if (haveDevice) SDL_PauseAudioDevice(lib.device, 0);
}

// Waits until the first frame the output takes of `s` after its mark is
// heard: at most kFirstMixWait for the output to take it (a stream with
// nothing left to play, a stalled output or none gives up sooner or then),
// then until the device has played it. Called under api, without lock.
void AwaitHeard(Library& lib, Stream& s) {
  Clock::time_point heardAt;
  int64_t deviceFrame = -1;
  {
    std::unique_lock<std::mutex> lk(lib.lock);
    const bool mixed = s.filled.wait_for(lk, kFirstMixWait, [&] {
      return !s.markPending || s.quit || !s.playing || lib.output == Output::None;
    });
    if (!mixed || s.markPending) {
      s.markPending = false;
      return;
    }
    heardAt = s.markHeardAt;
    deviceFrame = s.markDeviceFrame;
  }
  const Clock::time_point limit = Clock::now() + kHeardWait;
#if defined(SHOW_AUDIO_DEVICE_POSITION)
  // The device says what it has played: the frame is heard once that has
  // passed it.
  if (deviceFrame >= 0 && lib.device != 0) {
    for (;;) {
      const int64_t played = AudioDevicePlayedFrames(lib.device);
      if (played < 0) break;  // it cannot tell: the estimate stands
      if (played > deviceFrame || Clock::now() >= limit) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
#else
  (void)deviceFrame;
#endif
  std::this_thread::sleep_until(std::min(heardAt, limit));
}

}  // namespace

extern "C" {

DWORD BASS_GetVersion() { return kBassVersion; }

namespace {

// A program that ends without BASS_Free (exit from a fatal path, such as a
// lost display) still stops its sound on the way out.
void StopOutputAtExit() {
  Library& lib = Lib();
  std::unique_lock<std::mutex> api(lib.api, std::try_to_lock);
  if (!api.owns_lock() || !lib.initialized) return;
  AwaitOutput(lib);
  if (lib.device != 0) SDL_PauseAudioDevice(lib.device, 1);
}

}  // namespace

BOOL BASS_Init(int device, DWORD, DWORD, HWND, const void*) {
  Library& lib = Lib();
  try {
    std::lock_guard<std::mutex> api(lib.api);
    if (lib.initialized || device < -1 || device > 1) return FALSE;
    static const bool stopsAtExit = std::atexit(StopOutputAtExit) == 0;
    (void)stopsAtExit;
    // What the opener's SDL start reads, set here before it runs: SDL's
    // hints and the environment are no place for two threads at once. SDL
    // would otherwise turn Ctrl+C and SIGTERM into a quit event that the
    // show never reads; they should end it like any other program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdlstart::SetEnvironment();
    try {
      {
        std::lock_guard<std::mutex> guard(lib.lock);
        lib.output = Output::None;
        lib.running = true;
        lib.clockQuit = false;
        lib.gain = 1.0f;
        lib.bufferFrames = kDeviceFrames;
        lib.latencyFrames = kDeviceFrames;
        lib.deviceLatencyFrames = kDeviceFrames;
        lib.stalled = false;
        lib.samplesOut = 0;
        lib.mixed = false;
        lib.resumed = Clock::now();
        PublishLocked(lib, true);
      }
      lib.clock = std::thread(ClockThread, &lib);
      lib.opener = std::thread(OpenOutput, &lib, device != 0);
    } catch (...) {
      Shutdown(lib);
      return FALSE;
    }
    lib.initialized = true;
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD) {
  Library& lib = Lib();
  try {
    std::lock_guard<std::mutex> api(lib.api);
    if (!lib.initialized || !file || lib.streams.size() >= kMaxStreams) return 0;
    auto s = std::make_unique<Stream>();
    bool opened = false;
    if (mem) {
      if (length == 0 || length > SIZE_MAX || offset > UINTPTR_MAX - uintptr_t(file)) return 0;
      const auto* data = reinterpret_cast<const uint8_t*>(uintptr_t(file) + uintptr_t(offset));
      opened = s->decoder.OpenMemory(data, size_t(length));
    } else {
      opened = s->decoder.OpenRange(static_cast<const char*>(file), offset, length);
    }
    if (!opened || !s->analyzer.ok()) return 0;
    s->ring.assign(kRingFrames * 2, 0.0f);
    HSTREAM handle = lib.nextHandle;
    while (handle == 0 || handle == DWORD(-1) || FindStream(lib, handle)) ++handle;
    lib.nextHandle = handle + 1;
    s->handle = handle;
    Stream* raw = s.get();
    {
      // While the device is still being opened, the opener sizes the
      // history once it knows the device's buffer.
      std::lock_guard<std::mutex> guard(lib.lock);
      if (lib.output != Output::None) SizeHistoryLocked(lib, *s);
      s->historyStart = lib.samplesOut;
      lib.streams.push_back(std::move(s));
    }
    try {
      raw->thread = std::thread(DecoderThread, &lib, raw);
    } catch (...) {
      std::lock_guard<std::mutex> guard(lib.lock);
      lib.streams.pop_back();
      return 0;
    }
    return handle;
  } catch (...) {
    return 0;
  }
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart) {
  Library& lib = Lib();
  try {
    std::lock_guard<std::mutex> api(lib.api);
    if (!lib.initialized) return FALSE;
    Stream* s = FindStream(lib, handle);
    if (!s) return FALSE;
    AwaitOutput(lib);
    bool resume = false;
    bool started = false;
    {
      std::unique_lock<std::mutex> lk(lib.lock);
      if (restart) {
        ++s->generation;
        s->ringRead = 0;
        s->ringCount = 0;
        s->decodeEnded = false;
        s->ended = false;
        s->playing = false;
        s->wake.notify_all();
      }
      if (!s->ended && !s->playing) {
        // Start with a good stretch decoded ahead (or the whole track).
        const size_t enough = std::min(
            kRingFrames, std::max(kPrebufferFrames, size_t(lib.bufferFrames) * 2));
        s->filled.wait_for(lk, kPrebufferWait,
                           [&] { return s->ringCount >= enough || s->decodeEnded || s->quit; });
        s->playing = true;
        started = true;
      }
      if (!lib.running) {
        lib.running = true;
        lib.resumed = Clock::now();
        resume = true;
        started = started || s->playing;
        PublishLocked(lib, true);
      }
      if (started) {
        s->markPending = true;
        s->markDeviceFrame = -1;
      }
    }
    if (resume) {
      lib.clockWake.notify_all();
      if (lib.device != 0) SDL_PauseAudioDevice(lib.device, 0);
    }
    if (started) AwaitHeard(lib, *s);
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

BOOL BASS_SetVolume(DWORD volume) {
  Library& lib = Lib();
  try {
    std::lock_guard<std::mutex> api(lib.api);
    if (!lib.initialized || volume > 100) return FALSE;
    std::lock_guard<std::mutex> guard(lib.lock);
    lib.gain = float(volume) / 100.0f;
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

BOOL BASS_Stop() {
  Library& lib = Lib();
  try {
    std::lock_guard<std::mutex> api(lib.api);
    if (!lib.initialized) return FALSE;
    AwaitOutput(lib);
    {
      std::lock_guard<std::mutex> guard(lib.lock);
      lib.running = false;
      PublishLocked(lib, true);
    }
    lib.clockWake.notify_all();
    if (lib.device != 0) SDL_PauseAudioDevice(lib.device, 1);
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

BOOL BASS_Free() {
  Library& lib = Lib();
  try {
    std::lock_guard<std::mutex> api(lib.api);
    if (!lib.initialized) return FALSE;
    Shutdown(lib);
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length) {
  constexpr DWORD kFailed = DWORD(-1);
  if (!buffer || length != BASS_DATA_FFT2048) return kFailed;
  Library& lib = Lib();
  try {
    std::lock_guard<std::mutex> api(lib.api);
    if (!lib.initialized) return kFailed;
    Stream* s = FindStream(lib, handle);
    if (!s) return kFailed;
    {
      // The output's last published view, never `lock`: the output may be
      // mixing meanwhile.
      std::lock_guard<std::mutex> guard(lib.publishLock);
      if (const auto hook = bass_sdl_hooks::whileReading.load()) hook();
      const OutputView& v = lib.view;
      const int64_t out = int64_t(v.samplesOut);
      int64_t end = 0;
      if (v.live) {
        // The sample heard now: handed out, less what the device still holds,
        // plus what it has played since it last asked (at most one buffer).
        const double since = std::chrono::duration<double>(Clock::now() - v.lastMix).count();
        const int64_t played =
            std::clamp<int64_t>(int64_t(since * kSampleRate), 0, int64_t(v.bufferFrames));
        end = std::clamp<int64_t>(out - v.latencyFrames + played, 0, out);
      }
      const int64_t oldest = std::max<int64_t>(
          {int64_t(s->historyStart), out - int64_t(s->published.size()), int64_t(0)});
      // While the output is being opened there is no history yet, and
      // nothing was mixed: end is 0 and no sample is read.
      const size_t mask = s->published.size() - 1;
      HeardWindow(end, oldest, end, s->window.data(),
                  [&](int64_t j) { return s->published[size_t(j) & mask]; });
    }
    s->analyzer.Compute(s->window.data(), s->spectrum.data());
    std::memcpy(buffer, s->spectrum.data(), sizeof(float) * SpectrumAnalyzer::kBins);
    return DWORD(sizeof(float) * SpectrumAnalyzer::kBins);
  } catch (...) {
    return kFailed;
  }
}

}  // extern "C"
