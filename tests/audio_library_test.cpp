// The audio library's calls on real files through its real output paths:
// SDL's disk driver (which writes what it plays to a file, in real time),
// SDL's dummy driver, and the library's own silent output that takes over
// when SDL has no device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/bass_sdl_hooks.h"
#include "tools/testtracks/test_tracks.h"
#include "analysis/audio_analysis.h"
#include "platform/api/bass.h"

using namespace audiotest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr DWORD kFailed = DWORD(-1);
constexpr float kCanary = -7.25f;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

double SecondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

struct Spectrum {
  std::vector<float> bins = std::vector<float>(1024, kCanary);
  DWORD result = 0;
  float operator[](int k) const { return bins[size_t(k)]; }
  bool Untouched() const {
    return std::all_of(bins.begin(), bins.end(), [](float v) { return v == kCanary; });
  }
  bool AllZero() const {
    return std::all_of(bins.begin(), bins.end(), [](float v) { return v == 0.0f; });
  }
};

Spectrum Fetch(HSTREAM stream) {
  Spectrum s;
  s.result = BASS_ChannelGetData(stream, s.bins.data(), BASS_DATA_FFT2048);
  return s;
}

// Each test starts the library with the SDL audio driver it names, and frees
// it at the end whatever happened.
class AudioLibrary : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
  void TearDown() override {
    BASS_Free();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }

  // "nonexistent" makes SDL's audio fail, so the silent output runs.
  static void UseDriver(const char* driver) { setenv("SDL_AUDIODRIVER", driver, 1); }

  std::string Track(const std::string& name, int rate, int channels, size_t frames,
                    const SampleFunction& sample) {
    const std::string path = dir_.File(name);
    EXPECT_TRUE(WriteFile(path, EncodeOgg(rate, channels, frames, sample)));
    return path;
  }

  // Two tones, one each side, with a rising envelope, so that a swap, a
  // shift or a repeat shows: the file, and its samples as the decoder gives
  // them.
  std::string RisingTones(const std::string& name, int rate, size_t frames, int left, int right,
                          std::vector<float>* decoded) {
    const std::string path = Track(name, rate, 2, frames, [=](int ch, size_t f) {
      return Tone(ch ? right : left, 0.2 + 0.3 * double(f) / double(frames), rate, f);
    });
    OggDecoder reference;
    EXPECT_TRUE(reference.Open(path.c_str()));
    decoded->assign(frames * 2, 0.0f);
    decoded->resize(reference.Read(decoded->data(), frames) * 2);
    return path;
  }

  TempDir dir_;
};

}  // namespace

TEST_F(AudioLibrary, EveryCallFailsGracefullyBeforeInit) {
  const std::string path = Track("a.ogg", 44100, 2, 4410, [](int, size_t f) {
    return Tone(30, 0.5, 44100, f);
  });
  EXPECT_EQ(BASS_GetVersion(), 65538u);
  EXPECT_EQ(BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0), 0u);
  EXPECT_EQ(BASS_ChannelPlay(1, FALSE), FALSE);
  EXPECT_EQ(BASS_SetVolume(50), FALSE);
  EXPECT_EQ(BASS_Stop(), FALSE);
  Spectrum s = Fetch(1);
  EXPECT_EQ(s.result, kFailed);
  EXPECT_TRUE(s.Untouched());
  EXPECT_EQ(BASS_Free(), FALSE);
  EXPECT_EQ(BASS_Free(), FALSE);
}

TEST_F(AudioLibrary, InitRefusesOtherDevicesAndASecondInit) {
  UseDriver("nonexistent");
  EXPECT_EQ(BASS_Init(2, 44100, 0, nullptr, nullptr), FALSE);
  EXPECT_EQ(BASS_Init(-2, 44100, 0, nullptr, nullptr), FALSE);
  EXPECT_EQ(BASS_Free(), FALSE) << "freeing after a failed init";
  EXPECT_EQ(BASS_Init(1, 44100, 0, nullptr, nullptr), TRUE);
  EXPECT_EQ(BASS_Init(1, 44100, 0, nullptr, nullptr), FALSE);
  EXPECT_EQ(BASS_Free(), TRUE);
  EXPECT_EQ(BASS_Free(), FALSE);
  EXPECT_EQ(BASS_Init(0, 44100, 0, nullptr, nullptr), TRUE) << "again after a free";
}

// Three streams of different formats play at once, through the silent output
// that stands in for a missing sound card: each stream's spectrum peaks at its
// own tone's bin with the documented scale (a full-scale sine reads 1.0), and
// a 22050 Hz track is not read at twice its frequency.
TEST_F(AudioLibrary, SpectrumOfEachStreamPeaksAtItsToneWithFullScaleOne) {
  UseDriver("nonexistent");
  ASSERT_EQ(BASS_Init(1, 44100, 0, nullptr, nullptr), TRUE);
  struct Case {
    int rate, channels, bin;
  };
  const Case cases[] = {{44100, 2, 93}, {22050, 1, 60}, {48000, 2, 150}};
  std::vector<HSTREAM> streams;
  for (const Case& c : cases) {
    const std::string path =
        Track("tone" + std::to_string(c.rate) + ".ogg", c.rate, c.channels, size_t(c.rate),
              [&](int, size_t f) { return Tone(c.bin, 1.0, c.rate, f); });
    const HSTREAM stream = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0);
    ASSERT_NE(stream, 0u) << c.rate;
    streams.push_back(stream);
  }
  EXPECT_NE(streams[0], streams[1]);
  Spectrum before = Fetch(streams[0]);
  EXPECT_EQ(before.result, 4096u);
  EXPECT_TRUE(before.AllZero()) << "nothing heard before playback";

  for (HSTREAM s : streams) EXPECT_EQ(BASS_ChannelPlay(s, FALSE), TRUE);
  SleepMs(400);
  for (size_t i = 0; i < streams.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::to_string(c.rate) + " Hz");
    Spectrum s = Fetch(streams[i]);
    ASSERT_EQ(s.result, 4096u);
    EXPECT_EQ(PeakBin(s.bins.data()), c.bin);
    EXPECT_GE(s[c.bin], 0.9f);
    EXPECT_LE(s[c.bin], 1.05f);
    for (const Case& other : cases) {
      if (other.bin != c.bin) {
        EXPECT_LT(s[other.bin], 0.02f) << "another stream's tone";
      }
    }
    if (c.rate == 22050) {
      EXPECT_LT(s[2 * c.bin], 0.02f) << "played at twice the speed";
    }
  }
}

TEST_F(AudioLibrary, WrongHandlesAndArgumentsFailWithoutTouchingTheBuffer) {
  UseDriver("nonexistent");
  ASSERT_EQ(BASS_Init(1, 44100, 0, nullptr, nullptr), TRUE);
  const std::string path = Track("a.ogg", 44100, 2, 4410, [](int, size_t f) {
    return Tone(30, 0.5, 44100, f);
  });
  const HSTREAM stream = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0);
  ASSERT_NE(stream, 0u);
  for (DWORD handle : {DWORD(0), stream + 1000, DWORD(-1)}) {
    Spectrum s = Fetch(handle);
    EXPECT_EQ(s.result, kFailed) << handle;
    EXPECT_TRUE(s.Untouched()) << handle;
    EXPECT_EQ(BASS_ChannelPlay(handle, FALSE), FALSE) << handle;
  }
  Spectrum wrongLength;
  EXPECT_EQ(BASS_ChannelGetData(stream, wrongLength.bins.data(), 4096), kFailed);
  EXPECT_TRUE(wrongLength.Untouched());
  EXPECT_EQ(BASS_ChannelGetData(stream, nullptr, BASS_DATA_FFT2048), kFailed);
  EXPECT_EQ(BASS_SetVolume(101), FALSE);
  EXPECT_EQ(BASS_SetVolume(100), TRUE);
  EXPECT_EQ(BASS_StreamCreateFile(FALSE, nullptr, 0, 0, 0), 0u);
  EXPECT_EQ(BASS_StreamCreateFile(TRUE, path.c_str(), 0, 0, 0), 0u) << "memory of length 0";
  ASSERT_EQ(BASS_Free(), TRUE);
  Spectrum freed = Fetch(stream);
  EXPECT_EQ(freed.result, kFailed) << "a handle after BASS_Free";
  EXPECT_TRUE(freed.Untouched());
}

// What a user might leave as the music file: every one gives handle 0, at
// once (a pipe must not block), and the library goes on working.
TEST_F(AudioLibrary, BadFilesGiveNoStreamAndDoNotBlock) {
  UseDriver("nonexistent");
  ASSERT_EQ(BASS_Init(1, 44100, 0, nullptr, nullptr), TRUE);
  ASSERT_TRUE(WriteFile(dir_.File("empty.ogg"), {}));
  ASSERT_TRUE(WriteFile(dir_.File("text.ogg"), std::vector<uint8_t>(3000, 'x')));
  ASSERT_TRUE(WriteFile(dir_.File("novorbis.ogg"), OggWithoutVorbis()));
  ASSERT_EQ(mkdir(dir_.File("folder.ogg").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(dir_.File("pipe.ogg").c_str(), 0644), 0);
  for (const std::string& path :
       {dir_.File("missing.ogg"), dir_.File("empty.ogg"), dir_.File("text.ogg"),
        dir_.File("novorbis.ogg"), dir_.File("folder.ogg"), dir_.File("pipe.ogg"),
        std::string("/dev/zero")}) {
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0), 0u) << path;
    EXPECT_LT(SecondsSince(start), 5.0) << path << " blocked";
  }
  const std::vector<uint8_t> bytes = EncodeOgg(44100, 2, 44100, [](int ch, size_t f) {
    return Tone(45, 0.5, 44100, f) + 0.05f * Noise(f, ch);
  });
  std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + ptrdiff_t(bytes.size() / 2));
  ASSERT_TRUE(WriteFile(dir_.File("truncated.ogg"), truncated));
  const HSTREAM stream = BASS_StreamCreateFile(FALSE, dir_.File("truncated.ogg").c_str(), 0, 0, 0);
  ASSERT_NE(stream, 0u) << "a truncated file plays what it has";
  ASSERT_EQ(BASS_ChannelPlay(stream, FALSE), TRUE);
  SleepMs(200);
  EXPECT_EQ(PeakBin(Fetch(stream).bins.data()), 45);
}

// The spectrum follows what is heard: a tone that changes 1 s into the track
// shows the change about 1 s after playback started, not earlier (as it
// would if the spectrum were taken from the decoder's buffer ahead of the
// output), and not much later. The bounds allow one device buffer early and
// generous scheduling delays late.
class AudioTiming : public AudioLibrary, public ::testing::WithParamInterface<const char*> {};

TEST_P(AudioTiming, ToneChangeShowsWhenItIsHeard) {
  UseDriver(GetParam());
  ASSERT_EQ(BASS_Init(1, 44100, 0, nullptr, nullptr), TRUE);
  constexpr int kBefore = 50, kAfter = 150;
  constexpr size_t kChange = 44100;
  const std::string path = Track("change.ogg", 44100, 2, 2 * kChange, [](int, size_t f) {
    return Tone(f < kChange ? kBefore : kAfter, 0.8, 44100, f);
  });
  const HSTREAM stream = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0);
  ASSERT_NE(stream, 0u);
  SleepMs(100);  // let the decoder fill its buffer
  ASSERT_EQ(BASS_ChannelPlay(stream, FALSE), TRUE);
  const Clock::time_point played = Clock::now();
  bool heardBefore = false;
  double changedAt = -1;
  while (SecondsSince(played) < 3.0) {
    Spectrum s = Fetch(stream);
    ASSERT_EQ(s.result, 4096u);
    if (s[kBefore] > 0.4f) heardBefore = true;
    if (s[kAfter] > s[kBefore] && s[kAfter] > 0.2f) {
      changedAt = SecondsSince(played);
      break;
    }
    SleepMs(2);
  }
  // The two tones weigh equally when the change sits mid-window, 1024 samples
  // after it is heard.
  const double expected = 1.0 + 1024.0 / 44100;
  const double buffer = 1024.0 / 44100;
  EXPECT_TRUE(heardBefore) << "the first tone never showed";
  ASSERT_GE(changedAt, 0) << "the change never showed";
  EXPECT_GE(changedAt, expected - buffer - 0.015) << "shown before it was heard";
  EXPECT_LE(changedAt, expected + 0.5) << "shown long after it was heard";
}

INSTANTIATE_TEST_SUITE_P(Outputs, AudioTiming, ::testing::Values("nonexistent", "dummy"));

namespace {

// What SDL's disk driver wrote: 32-bit float stereo.
std::vector<float> Captured(const std::string& path) {
  const std::vector<uint8_t> raw = ReadFile(path);
  EXPECT_EQ(raw.size() % 8, 0u) << "not 32-bit float stereo";
  std::vector<float> got(raw.size() / 4);
  std::memcpy(got.data(), raw.data(), got.size() * 4);
  return got;
}

// The output holds the decoded track sample for sample, once, without a gap,
// with silence before and after.
void ExpectPlayedWhole(const std::vector<float>& got, const std::vector<float>& expected) {
  const auto firstSound = std::find_if(got.begin(), got.end(), [](float v) { return v != 0; });
  ASSERT_TRUE(firstSound != got.end()) << "the capture is silent";
  const size_t e0 = size_t(std::find_if(expected.begin(), expected.end(),
                                        [](float v) { return v != 0; }) - expected.begin());
  const size_t g0 = size_t(firstSound - got.begin());
  ASSERT_GE(g0, e0);
  ASSERT_EQ((g0 - e0) % 2, 0u) << "left and right swapped";
  const size_t start = g0 - e0;
  ASSERT_LE(start + expected.size(), got.size()) << "the capture ends early";
  float worst = 0;
  size_t worstAt = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    const float d = std::abs(got[start + i] - expected[i]);
    if (d > worst) worst = d, worstAt = i;
  }
  EXPECT_LE(worst, 1e-6f) << "at sample " << worstAt << " of " << expected.size()
                          << " (a gap shifts the rest)";
  EXPECT_TRUE(std::all_of(got.begin() + ptrdiff_t(start + expected.size()), got.end(),
                          [](float v) { return v == 0; }))
      << "sound after the track's end: it must play once";
}

}  // namespace

// SDL's disk driver writes what the library hands to the device: it is the
// decoded track, sample for sample, once, with silence before and after;
// at volume 0 it is silence while the spectrum still shows the music.
TEST_F(AudioLibrary, DiskOutputIsTheDecodedTrackAndVolumeZeroIsSilent) {
  std::vector<float> expected;
  const std::string path = RisingTones("track.ogg", 48000, 30000, 37, 71, &expected);
  ASSERT_GT(expected.size(), 40000u);

  for (const DWORD volume : {100u, 0u}) {
    SCOPED_TRACE("volume " + std::to_string(volume));
    const std::string capture = dir_.File("capture" + std::to_string(volume) + ".raw");
    UseDriver("disk");
    setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
    ASSERT_EQ(BASS_Init(1, 44100, 0, nullptr, nullptr), TRUE);
    const HSTREAM stream = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0);
    ASSERT_NE(stream, 0u);
    ASSERT_EQ(BASS_SetVolume(volume), TRUE);
    ASSERT_EQ(BASS_ChannelPlay(stream, FALSE), TRUE);
    SleepMs(300);
    Spectrum during = Fetch(stream);
    // Mono mix (L + R) / 2 of two tones at about 0.3 each.
    EXPECT_GT(during[37], 0.1f);
    EXPECT_GT(during[71], 0.1f);
    SleepMs(600);  // the track lasts 0.63 s
    ASSERT_EQ(BASS_Free(), TRUE);

    const std::vector<float> got = Captured(capture);
    if (volume == 0) {
      EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](float v) { return v == 0; }))
          << "sound at volume 0";
      EXPECT_GT(got.size(), 44100u) << "the output ran";
      continue;
    }
    ExpectPlayedWhole(got, expected);
  }
}

// After the track has played, its spectrum reads zeros and stays so (the
// track does not loop); a restart plays it again. Stopping the output mutes
// it and the spectrum with it; playing resumes both.
TEST_F(AudioLibrary, EndStopAndRestart) {
  UseDriver("nonexistent");
  ASSERT_EQ(BASS_Init(1, 44100, 0, nullptr, nullptr), TRUE);
  const std::vector<uint8_t> bytes = EncodeOgg(44100, 2, 13230, [](int, size_t f) {
    return Tone(80, 0.7, 44100, f);
  });
  // From memory, this one.
  const HSTREAM stream = BASS_StreamCreateFile(TRUE, bytes.data(), 0, bytes.size(), 0);
  ASSERT_NE(stream, 0u);
  ASSERT_EQ(BASS_ChannelPlay(stream, FALSE), TRUE);
  SleepMs(150);
  EXPECT_EQ(PeakBin(Fetch(stream).bins.data()), 80);
  ASSERT_EQ(BASS_Stop(), TRUE);
  EXPECT_TRUE(Fetch(stream).AllZero()) << "spectrum while stopped";
  ASSERT_EQ(BASS_ChannelPlay(stream, FALSE), TRUE);
  SleepMs(60);
  EXPECT_EQ(PeakBin(Fetch(stream).bins.data()), 80) << "resumed";

  const Clock::time_point start = Clock::now();
  while (!Fetch(stream).AllZero() && SecondsSince(start) < 3.0) SleepMs(10);
  ASSERT_TRUE(Fetch(stream).AllZero()) << "the spectrum after the end";
  SleepMs(300);
  EXPECT_TRUE(Fetch(stream).AllZero()) << "the track played again by itself";
  ASSERT_EQ(BASS_ChannelPlay(stream, FALSE), TRUE);
  SleepMs(100);
  EXPECT_TRUE(Fetch(stream).AllZero()) << "an ended track plays again without restart";
  ASSERT_EQ(BASS_ChannelPlay(stream, TRUE), TRUE);
  SleepMs(150);
  EXPECT_EQ(PeakBin(Fetch(stream).bins.data()), 80) << "restarted";
}

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// What SDL's disk driver hands to its file, read from a named pipe as it
// comes, each read stamped with the clock: the moments at which sound began
// after a stretch of silence (at least one device buffer of zeros). The
// disk driver writes each buffer the moment it has it and then waits for its
// length to pass, so what arrives here is what a listener would hear now.
class PipeListener {
 public:
  explicit PipeListener(const std::string& path) : path_(path) {
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    thread_ = std::thread([this] { Run(); });
  }
  ~PipeListener() {
    // Normally the writer's close (BASS_Free) has ended the reading; if SDL
    // never opened the pipe, open it ourselves so the reader's open returns.
    const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    thread_.join();
  }
  std::vector<Clock::time_point> Onsets() {
    std::lock_guard<std::mutex> guard(mutex_);
    return onsets_;
  }
  // The longest wait for a write, in ms: between two reads, the second of
  // which brought at most one device buffer (a read that brings more found
  // them waiting: the wait was the listener's own).
  double LongestWait() {
    std::lock_guard<std::mutex> guard(mutex_);
    return longestWait_;
  }

 private:
  void Run() {
    const int fd = open(path_.c_str(), O_RDONLY);
    if (fd < 0) return;
    std::vector<float> buffer(4096);
    size_t silentFrames = 1024;  // the start counts as silence
    size_t carry = 0;            // bytes of a frame split between reads
    Clock::time_point last{};
    for (;;) {
      const ssize_t n = read(fd, reinterpret_cast<char*>(buffer.data()) + carry,
                             buffer.size() * sizeof(float) - carry);
      const Clock::time_point at = Clock::now();
      if (n <= 0) break;
      if (last != Clock::time_point{} && size_t(n) <= 1024 * 8) {
        std::lock_guard<std::mutex> guard(mutex_);
        longestWait_ = std::max(longestWait_, Ms(at - last));
      }
      last = at;
      const size_t bytes = carry + size_t(n);
      const size_t frames = bytes / 8;
      for (size_t f = 0; f < frames; ++f) {
        if (buffer[f * 2] == 0.0f && buffer[f * 2 + 1] == 0.0f) {
          ++silentFrames;
          continue;
        }
        if (silentFrames >= 1024) {
          std::lock_guard<std::mutex> guard(mutex_);
          onsets_.push_back(at + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(double(f) / 44100)));
        }
        silentFrames = 0;
      }
      carry = bytes - frames * 8;
      std::memmove(buffer.data(), reinterpret_cast<char*>(buffer.data()) + frames * 8, carry);
    }
    close(fd);
  }

  std::string path_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Clock::time_point> onsets_;
  double longestWait_ = 0;
};

// The library started on SDL's disk driver, writing into a pipe that
// `listener` reads (it outlives the BASS_Free of TearDown, which ends it).
class AudioPipe : public AudioLibrary {
 protected:
  void SetUp() override {
    AudioLibrary::SetUp();
    const std::string pipe = dir_.File("output.fifo");
    listener = std::make_unique<PipeListener>(pipe);
    UseDriver("disk");
    setenv("SDL_DISKAUDIOFILE", pipe.c_str(), 1);
    ASSERT_EQ(BASS_Init(1, 44100, 0, nullptr, nullptr), TRUE);
  }

  std::unique_ptr<PipeListener> listener;
};

}  // namespace

// BASS_ChannelPlay returns when the stream's first sample reaches the
// listener, so that the show's clock, started on its return, counts from
// the sound heard: a first play, and a play that resumes the output after
// BASS_Stop. Before, it returned as soon as the stream was marked playing,
// up to a device buffer (23 ms) before the output took its first frame.
TEST_F(AudioPipe, PlayReturnsWhenTheFirstSampleIsHeard) {
  // A tone with an offset, so that its very first sample is not zero.
  const std::string path = Track("onset.ogg", 44100, 2, 44100 * 3, [](int, size_t f) {
    return 0.25f + Tone(40, 0.5, 44100, f);
  });
  const HSTREAM stream = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0);
  ASSERT_NE(stream, 0u);
  SleepMs(300);  // the device runs, writing silence, as it does during the dialog

  struct Case {
    const char* name;
    bool stopFirst;
  };
  const Case cases[] = {{"first play", false}, {"resumed after BASS_Stop", true}};
  std::vector<Clock::time_point> returned;
  for (const Case& c : cases) {
    if (c.stopFirst) {
      ASSERT_EQ(BASS_Stop(), TRUE);
      SleepMs(300);
    }
    ASSERT_EQ(BASS_ChannelPlay(stream, FALSE), TRUE) << c.name;
    returned.push_back(Clock::now());
    SleepMs(300);
  }
  ASSERT_EQ(BASS_Free(), TRUE);  // closes the pipe: the listener ends
  const std::vector<Clock::time_point> onsets = listener->Onsets();
  ASSERT_EQ(onsets.size(), std::size(cases)) << "sound began this many times";
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const double early = Ms(onsets[i] - returned[i]);
    // A few ms for the listener's own wake-up after the write.
    EXPECT_LE(early, 5.0) << "returned " << early << " ms before the sound was heard";
    // Late by more than a loaded machine's scheduling: waiting for something
    // else (the lag at the viewer is bench/scene_lag.sh's measure).
    EXPECT_LE(-early, 100.0) << "returned " << -early << " ms after the sound was heard";
  }
}

namespace {

// The decoder thread stalls once, for kStallMs, after the block that brings
// it to stallAt frames (bass_sdl_hooks), as a loaded machine may stall it.
std::atomic<uint64_t> stallAt{0};
std::atomic<bool> stalled{false};
constexpr int kStallMs = 200;

void StallOnce(uint64_t decoded) {
  if (decoded >= stallAt.load() && !stalled.exchange(true))
    std::this_thread::sleep_for(std::chrono::milliseconds(kStallMs));
}

}  // namespace

// A decoder that stalls for 200 ms is not heard: a stream starts with enough
// decoded ahead, and keeps it, that the output never runs short, whether the
// stall comes as playback starts (the third block: before, playback started
// with two device buffers, 46 ms, in hand and then ran dry) or in the middle.
TEST_F(AudioLibrary, DecoderStallOf200MsLeavesNoGap) {
  std::vector<float> expected;
  const std::string path = RisingTones("stall.ogg", 44100, 44100 * 2, 29, 61, &expected);

  struct Case {
    const char* name;
    uint64_t stallAt;
  };
  const Case cases[] = {{"as playback starts", 3 * 1024}, {"in the middle", 44100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string capture = dir_.File(std::string("stall-") + std::to_string(c.stallAt));
    UseDriver("disk");
    setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
    stallAt = c.stallAt;
    stalled = false;
    bass_sdl_hooks::afterDecode = &StallOnce;
    ASSERT_EQ(BASS_Init(1, 44100, 0, nullptr, nullptr), TRUE);
    const HSTREAM stream = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0);
    ASSERT_NE(stream, 0u);
    ASSERT_EQ(BASS_ChannelPlay(stream, FALSE), TRUE);
    const Clock::time_point start = Clock::now();
    while (SecondsSince(start) < 4.0 && !Fetch(stream).AllZero()) SleepMs(50);
    SleepMs(300);
    ASSERT_EQ(BASS_Free(), TRUE);
    bass_sdl_hooks::afterDecode = nullptr;
    EXPECT_TRUE(stalled) << "the decoder never stalled";
    ExpectPlayedWhole(Captured(capture), expected);
  }
}

namespace {

void StallReader() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }

}  // namespace

// The frame loop's spectrum read never holds up the output: with the reader
// stalled for 200 ms in the middle of its read (as a loaded machine may
// preempt the main thread there), the device still gets each buffer in time
// (the disk driver's writes come every 23 ms; none waits anywhere near the
// 200 ms, which a sound card holding two buffers, 46 ms, would play as a gap). Before, the read held the
// lock the device's callback takes, and the callback waited for it.
TEST_F(AudioPipe, StalledSpectrumReaderDoesNotDelayTheOutput) {
  const std::string path = Track("reader.ogg", 44100, 2, 44100 * 2, [](int, size_t f) {
    return Tone(52, 0.5, 44100, f);
  });
  const HSTREAM stream = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0);
  ASSERT_NE(stream, 0u);
  ASSERT_EQ(BASS_ChannelPlay(stream, FALSE), TRUE);
  SleepMs(300);
  EXPECT_EQ(PeakBin(Fetch(stream).bins.data()), 52);
  bass_sdl_hooks::whileReading = &StallReader;
  const Spectrum stalled = Fetch(stream);
  bass_sdl_hooks::whileReading = nullptr;
  EXPECT_EQ(stalled.result, 4096u);
  SleepMs(300);
  EXPECT_EQ(PeakBin(Fetch(stream).bins.data()), 52);
  ASSERT_EQ(BASS_Free(), TRUE);
  // The reader's stall is 200 ms; a wait well short of it is the machine's.
  EXPECT_LT(listener->LongestWait(), 150.0) << "the output waited for the reader";
}
