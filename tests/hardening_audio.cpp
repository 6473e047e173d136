// Faults a user can meet with the music file and the sound device, on the real
// audio layer (libvorbisfile, SDL's audio drivers, the silent output), beyond
// what the audio layer's own tests cover:
//  - a file that cannot be read (as root too: the check runs as "nobody");
//  - Ogg files of other codecs (Opus, FLAC), and other formats, made by ffmpeg;
//  - a 30-minute file: streamed, never read or held whole;
//  - the sound device lost at once, or in the middle of playback (its disk
//    fills up): the output goes on silently at the clock's pace and the
//    spectrum keeps following the track.
#include <gtest/gtest.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "lib/need_tools.h"
#include "tools/testtracks/test_tracks.h"
#include "analysis/audio_analysis.h"
#include "platform/api/bass.h"

using namespace audiotest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uid_t kNobody = 65534;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

double SecondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

std::vector<float> Fetch(HSTREAM stream) {
  std::vector<float> bins(1024, -1.0f);
  EXPECT_EQ(BASS_ChannelGetData(stream, bins.data(), BASS_DATA_FFT2048), 4096u);
  return bins;
}

// One field of /proc/self/io or /proc/self/status, in the unit it has there.
long long ProcField(const char* file, const char* name) {
  std::ifstream in(file);
  std::string key;
  long long value = -1;
  while (in >> key) {
    if (key == name) {
      in >> value;
      return value;
    }
    in.ignore(1 << 16, '\n');
  }
  return -1;
}
long long BytesRead() { return ProcField("/proc/self/io", "rchar:"); }
long long RssKiB() { return ProcField("/proc/self/status", "VmRSS:"); }

// ffmpeg ARGS OUT, quietly; true when OUT was made.
bool Ffmpeg(const std::string& args, const std::string& out) {
  const std::string command =
      "ffmpeg -nostdin -loglevel error -y " + args + " '" + out + "' >/dev/null 2>&1";
  struct stat st {};
  return std::system(command.c_str()) == 0 && stat(out.c_str(), &st) == 0 && st.st_size > 0;
}

// Runs `body` in a child process as the user "nobody" and returns its exit
// status (or -1 when the child could not drop its privileges).
template <typename Body>
int AsNobody(Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(99);
    _exit(body());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 99 ? -1 : WEXITSTATUS(status);
}

class HardeningAudio : public ::testing::Test {
 protected:
  void TearDown() override {
    BASS_Free();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }
  TempDir dir_;
};

}  // namespace

// Permission bits do not stop root, so as root the open is tried by "nobody"
// (with a readable file beside it to show that nobody can open files there).
TEST_F(HardeningAudio, UnreadableFileGivesNoStream) {
  const std::vector<uint8_t> track = EncodeOgg(44100, 2, 8820, [](int, size_t f) {
    return Tone(40, 0.5, 44100, f);
  });
  const std::string locked = dir_.File("locked.ogg"), open = dir_.File("open.ogg");
  ASSERT_TRUE(WriteFile(locked, track));
  ASSERT_TRUE(WriteFile(open, track));
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  ASSERT_EQ(chmod(open.c_str(), 0644), 0);
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);

  // 0: refused with a reason; 1: opened; 2: refused without a reason.
  auto tryOpen = [](std::string path) {
    return [path] {
      OggDecoder decoder;
      std::string error;
      if (decoder.Open(path.c_str(), &error)) return 1;
      if (error.empty()) return 2;
      // The library says the same: no stream, at once.
      if (BASS_Init(0, 44100, 0, nullptr, nullptr) != TRUE) return 3;
      const HSTREAM stream = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0);
      BASS_Free();
      return stream == 0 ? 0 : 1;
    };
  };
  if (geteuid() != 0) {
    EXPECT_EQ(tryOpen(locked)(), 0) << "a file without read permission";
    EXPECT_EQ(tryOpen(open)(), 1) << "the readable one beside it";
    return;
  }
  const int lockedResult = AsNobody(tryOpen(locked));
  if (lockedResult == -1) GTEST_SKIP() << "cannot run as nobody here";
  EXPECT_EQ(lockedResult, 0) << "a file without read permission, opened by nobody";
  EXPECT_EQ(AsNobody(tryOpen(open)), 1) << "nobody could not open a readable file either";
}

// An Ogg file whose stream is not Vorbis, and other formats under the name,
// made by ffmpeg as a user would have them: refused with a reason, no stream.
TEST_F(HardeningAudio, OtherCodecsAndFormatsAreRefused) {
  if (!need::CaseHas("hardening_audio_tests", "other codecs and formats", "ffmpeg"))
    GTEST_SKIP() << "ffmpeg is not installed";
  const std::string tone = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.5 ";
  const struct {
    const char* name;
    std::string args;
  } cases[] = {
      {"opus.ogg", tone + "-c:a libopus -f ogg"},
      {"flac.ogg", tone + "-c:a flac -f ogg"},
      {"wav.ogg", tone + "-c:a pcm_s16le -f wav"},
      {"mp3.ogg", tone + "-c:a libmp3lame -f mp3"},
      {"vorbis.mka", tone + "-c:a libvorbis -f matroska"},  // Vorbis, but not in Ogg
  };
  ASSERT_EQ(BASS_Init(0, 44100, 0, nullptr, nullptr), TRUE);
  for (const auto& c : cases) {
    const std::string path = dir_.File(c.name);
    if (!Ffmpeg(c.args, path)) {
      ADD_FAILURE() << "ffmpeg could not make " << c.name;
      continue;
    }
    OggDecoder decoder;
    std::string error;
    EXPECT_FALSE(decoder.Open(path.c_str(), &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_EQ(BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0), 0u) << c.name;
  }
  // And the same codec in Ogg plays: the refusals are about the codec.
  const std::string vorbis = dir_.File("vorbis.ogg");
  ASSERT_TRUE(Ffmpeg(tone + "-c:a libvorbis -f ogg", vorbis));
  EXPECT_NE(BASS_StreamCreateFile(FALSE, vorbis.c_str(), 0, 0, 0), 0u);
}

// A 30-minute track: opening it reads a few pages (its length comes from the
// last page, found by seeking), and playing it reads as it goes. Neither the
// file nor its decoded samples (635 MB at 44100 Hz stereo float) are ever
// held whole.
TEST_F(HardeningAudio, VeryLongFileIsStreamed) {
  if (!need::CaseHas("hardening_audio_tests", "a 30-minute track", "ffmpeg"))
    GTEST_SKIP() << "ffmpeg is not installed";
  const std::string path = dir_.File("long.ogg");
  // Noise at low quality: about 10 MB, made in a few seconds.
  ASSERT_TRUE(Ffmpeg("-f lavfi -i anoisesrc=r=22050:d=1800:a=0.3 -ac 1 -c:a libvorbis -q:a -1",
                     path));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  const long long fileBytes = st.st_size;
  ASSERT_GT(fileBytes, 4 << 20);

  {
    OggDecoder decoder;
    const long long before = BytesRead();
    ASSERT_TRUE(decoder.Open(path.c_str()));
    EXPECT_NEAR(decoder.lengthSeconds(), 1800.0, 1.0);
    std::vector<float> block(44100 * 2);
    for (int s = 0; s < 10; ++s) ASSERT_EQ(decoder.Read(block.data(), 44100), 44100u);
    const long long read = BytesRead() - before;
    EXPECT_LT(read, fileBytes / 8) << "opening and decoding 10 s read " << read << " of "
                                   << fileBytes << " bytes";
  }

  ASSERT_EQ(BASS_Init(0, 44100, 0, nullptr, nullptr), TRUE);
  const long long rssBefore = RssKiB(), readBefore = BytesRead();
  const Clock::time_point start = Clock::now();
  const HSTREAM stream = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0);
  ASSERT_NE(stream, 0u);
  EXPECT_LT(SecondsSince(start), 2.0) << "opening took long: was the file read whole?";
  ASSERT_EQ(BASS_ChannelPlay(stream, FALSE), TRUE);
  SleepMs(1000);
  const std::vector<float> spectrum = Fetch(stream);
  float loudest = 0;
  for (float v : spectrum) loudest = std::max(loudest, v);
  EXPECT_GT(loudest, 0.001f) << "the noise is not heard";
  const long long read = BytesRead() - readBefore;
  const long long grownKiB = RssKiB() - rssBefore;
  EXPECT_LT(read, fileBytes / 8) << "a second of play read " << read << " bytes";
  // The stream's ring (0.74 s ahead), its history and the decoder: well under
  // the file's size, let alone the decoded track's.
  EXPECT_LT(grownKiB * 1024, fileBytes / 2) << "memory grew by " << grownKiB << " KiB";
}

namespace {

// The spectrum of a track whose tone changes from bin 50 to bin 150 after
// kChange frames: the change must show about when it is heard, whatever
// became of the device. Returns the seconds after play when it showed, or -1.
constexpr size_t kChange = 66150;  // 1.5 s
double WhenTheChangeShows(HSTREAM stream, const std::function<void(double)>& during = {}) {
  const Clock::time_point played = Clock::now();
  double changedAt = -1;
  while (SecondsSince(played) < 4.0) {
    if (during) during(SecondsSince(played));
    const std::vector<float> s = Fetch(stream);
    if (s[150] > s[50] && s[150] > 0.2f) {
      changedAt = SecondsSince(played);
      break;
    }
    SleepMs(2);
  }
  return changedAt;
}

std::string ChangeTrack(const TempDir& dir) {
  const std::string path = dir.File("change.ogg");
  EXPECT_TRUE(WriteFile(path, EncodeOgg(44100, 2, 3 * kChange, [](int, size_t f) {
    return Tone(f < kChange ? 50 : 150, 0.8, 44100, f);
  })));
  return path;
}

void ExpectChangeOnTime(double changedAt) {
  const double expected = double(kChange + 1024) / 44100;
  ASSERT_GE(changedAt, 0) << "the change never showed: the spectrum stopped with the device";
  EXPECT_GE(changedAt, expected - 1024.0 / 44100 - 0.015) << "shown before it was heard";
  EXPECT_LE(changedAt, expected + 0.6) << "shown long after it was heard";
}

}  // namespace

// SDL's disk driver writing to /dev/full: the device opens, then fails at its
// first write, which SDL reports as the device gone.
TEST_F(HardeningAudio, DeviceLostAtOnceTheSpectrumGoesOnAtTheClocksPace) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/full", 1);
  ASSERT_EQ(BASS_Init(1, 44100, 0, nullptr, nullptr), TRUE);
  const HSTREAM stream = BASS_StreamCreateFile(FALSE, ChangeTrack(dir_).c_str(), 0, 0, 0);
  ASSERT_NE(stream, 0u);
  SleepMs(300);  // the device is gone by now
  ASSERT_EQ(BASS_ChannelPlay(stream, FALSE), TRUE);
  ExpectChangeOnTime(WhenTheChangeShows(stream));
}

// The disk driver's file on a small filesystem of its own (a tmpfs in a
// private mount namespace, in a child process) that is filled up half a
// second into playback: the device fails mid-track.
TEST_F(HardeningAudio, DeviceLostMidTrackTheSpectrumGoesOnAtTheClocksPace) {
  const std::string track = ChangeTrack(dir_);
  const std::string mountPoint = dir_.File("disk");
  ASSERT_EQ(mkdir(mountPoint.c_str(), 0755), 0);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(pipeFds[0]);
    auto report = [&](const std::string& text, int code) {
      (void)!write(pipeFds[1], text.data(), text.size());
      _exit(code);
    };
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("hardening", mountPoint.c_str(), "tmpfs", 0, "size=4m") != 0)
      report(std::string("no private tmpfs here: ") + std::strerror(errno), 77);
    const std::string capture = mountPoint + "/audio.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
    if (BASS_Init(1, 44100, 0, nullptr, nullptr) != TRUE) report("BASS_Init failed", 1);
    const HSTREAM stream = BASS_StreamCreateFile(FALSE, track.c_str(), 0, 0, 0);
    if (stream == 0) report("no stream", 1);
    SleepMs(100);
    if (BASS_ChannelPlay(stream, FALSE) != TRUE) report("no play", 1);
    bool filled = false;
    long long sizeWhenFull = -1;
    const double changedAt = WhenTheChangeShows(stream, [&](double t) {
      if (filled || t < 0.5) return;
      filled = true;
      // Fill the rest of the disk: the device's next write fails.
      FILE* filler = std::fopen((mountPoint + "/filler").c_str(), "wb");
      std::vector<char> block(65536, 'f');
      while (filler && std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
      }
      if (filler) std::fclose(filler);
      SleepMs(200);
      struct stat st {};
      if (stat(capture.c_str(), &st) == 0) sizeWhenFull = st.st_size;
    });
    SleepMs(300);
    struct stat st {};
    const long long sizeLater = stat(capture.c_str(), &st) == 0 ? st.st_size : -2;
    BASS_Free();
    umount(mountPoint.c_str());
    char text[200];
    std::snprintf(text, sizeof text, "%.4f %lld %lld", changedAt, sizeWhenFull, sizeLater);
    report(text, 0);
  }
  close(pipeFds[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << text;
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << text;
  ASSERT_EQ(WEXITSTATUS(status), 0) << text;
  double changedAt = -1;
  long long sizeWhenFull = -1, sizeLater = -1;
  ASSERT_EQ(std::sscanf(text.c_str(), "%lf %lld %lld", &changedAt, &sizeWhenFull, &sizeLater), 3)
      << text;
  EXPECT_GT(sizeWhenFull, 0) << "the device wrote nothing before the disk filled";
  EXPECT_EQ(sizeLater, sizeWhenFull) << "the device went on writing: it was not lost";
  ExpectChangeOnTime(changedAt);
}
