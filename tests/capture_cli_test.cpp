// The capture program as a user runs it: each case starts the real binary in
// a fresh folder and checks its exit code, what it says, and what it leaves
// behind. The MP4 is checked with ffprobe and by decoding frames with ffmpeg.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/need_tools.h"
#include "tools/capture/capture_run.h"
#include "tools/capture/contact_sheet.h"
#include "tools/capture/frame_output.h"

namespace fs = std::filesystem;

namespace {

// Runs the capture binary as a child process and judges it from outside: exit code, both output
// streams and the files in its work folder. Spawn forks, applies the RunSetup and executes the
// program with its streams sent to log files; Wait reaps it and reads those logs back into a
// Result. The fixture gives a test its own work folder and keeps the logs beside it, so that a
// listing of the work folder shows just what the program and the test put there. Expected frames
// and hashes are rendered in this process by Frames and HashLines, from the same CaptureRun class.
const char* const kBinary = CAPTURE_BINARY;
const char* const kTrack = CAPTURE_TEST_TRACK;

// What one finished run left to look at. The exit code starts at -1, which no ended process can
// report, until Wait fills it in.
struct Result {
  int exitCode = -1;
  std::string out, err;
};

// Changes to the child's surroundings, applied by Spawn between fork and exec, so the test process
// keeps its own folder, PATH and limits. A field left empty or 0 changes nothing.
struct RunSetup {
  // Spawn takes an empty folder as the caller's own; RunProgram replaces an empty one with the
  // test's work folder first.
  std::string cwd;
  std::string path;            // $PATH for the program; empty: as ours
  std::string stdoutFile;      // e.g. /dev/full; empty: captured
  rlim_t fileSizeLimit = 0;    // bytes; 0: none
  rlim_t stackLimit = 0;       // bytes; 0: as ours
};

// A file that cannot be opened gives the empty string, the same as an empty file. A test that must
// tell the two apart has to check for existence as well.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts the program and returns its process id at once, without waiting, so a test can signal it
// while it runs. The child never returns from here: it becomes the program or leaves with 126 when
// its surroundings could not be set up, or 127 when the program could not be executed. None of the
// tests expects either code, so a broken setup shows up as a failure.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const RunSetup& setup,
            const std::string& outPath, const std::string& errPath) {
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // The child.
  if (!setup.cwd.empty() && chdir(setup.cwd.c_str()) != 0) _exit(126);
  // The program itself is started by execv, which does not search PATH. The new value therefore
  // affects just what the program looks up on its own, such as ffmpeg.
  if (!setup.path.empty()) setenv("PATH", setup.path.c_str(), 1);
  if (setup.fileSizeLimit > 0) {
    // Soft and hard limit are equal, so an unprivileged child cannot raise it again, and processes
    // it starts inherit it. A write past the limit also raises SIGXFSZ, which ends a process that
    // neither ignores nor handles it; Wait would then report 128 plus that signal instead of the
    // program's own error code. The limit holds for the redirected log files too.
    rlimit limit{setup.fileSizeLimit, setup.fileSizeLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (setup.stackLimit > 0) {
    // Just the soft limit is lowered or raised here. Where the hard limit is already below
    // infinity, an unprivileged process may not lift it, and the child gives up with 126 instead
    // of running under the wrong limit.
    rlimit limit{setup.stackLimit, RLIM_INFINITY};
    if (setrlimit(RLIMIT_STACK, &limit) != 0) _exit(126);
  }
  // With stdoutFile set, outPath is not opened, so the Result's out says nothing about that run.
  const std::string out = setup.stdoutFile.empty() ? outPath : setup.stdoutFile;
  // Mode "w" empties the logs, so a run does not see text from the one before it. These opens come
  // after the chdir, so a relative log path would be taken from the child's folder.
  if (!freopen(out.c_str(), "w", stdout) || !freopen(errPath.c_str(), "w", stderr)) _exit(126);
  // A program that reads its standard input meets end of file at once instead of waiting for the
  // terminal the tests run in.
  if (!freopen("/dev/null", "r", stdin)) _exit(126);
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  // execv finds the end of the arguments by this null pointer. The entries point into the strings
  // of `all`, which must not be changed or moved before the call.
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  // Reached when execv failed. _exit skips the exit handlers and stream buffers copied from the
  // test process by fork; a plain exit would run them a second time, in the child.
  _exit(127);
}

// Blocks until the child has ended and reads the logs only then, when nothing more can be written
// to them by it.
Result Wait(pid_t pid, const std::string& outPath, const std::string& errPath) {
  Result r;
  int status = 0;
  // A signal arriving in the test process can cut waitpid short with EINTR although the child is
  // still running, so the call is repeated for that error alone.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal is given the shell's numbering: SIGKILL (9) becomes 137 and SIGTERM
  // (15) becomes 143. That keeps a crash apart from the program's own codes, which these tests
  // expect to be 0 to 5 and 130.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadAll(outPath);
  r.err = ReadAll(errPath);
  return r;
}

class CaptureCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in the buffer it is given and returns a pointer to
    // that same buffer. The string therefore has to be writable, and dir_ takes a copy before it
    // goes out of scope.
    std::string pattern = (fs::temp_directory_path() / "capture-cli-XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    ASSERT_NE(made, nullptr);
    dir_ = made;
    // The logs stand beside the work folder, not in it. Inside it they would appear in Leftovers
    // and break the comparisons with an empty listing.
    logs_ = dir_ + "/../" + fs::path(dir_).filename().string() + "-logs";
    fs::create_directories(logs_);
    // A fatal failure in SetUp keeps the test body from running, so a missing track is reported
    // once by name and not as a series of odd exit codes.
    ASSERT_TRUE(fs::exists(kTrack)) << kTrack;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    fs::remove_all(logs_, ignored);
  }

  // Runs a program to its end in the work folder. The same two log files serve each call, so two
  // runs must not overlap; a Result keeps its own copy of the text and stays valid after later
  // runs.
  Result RunProgram(const std::string& program, const std::vector<std::string>& args,
                    RunSetup setup = {}) {
    if (setup.cwd.empty()) setup.cwd = dir_;
    const std::string out = logs_ + "/out", err = logs_ + "/err";
    return Wait(Spawn(program, args, setup, out, err), out, err);
  }
  Result Capture(const std::vector<std::string>& args, RunSetup setup = {}) {
    return RunProgram(kBinary, args, setup);
  }
  // Everything in the work folder, recursively, as relative paths.
  std::vector<std::string> Leftovers() const {
    // Folders are listed as well as files, hidden names included: a folder full with one file
    // gives "full" and "full/mine.txt". Directory iteration has no defined order, so the names are
    // sorted before tests compare them as one joined string.
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir_))
      names.push_back(fs::relative(e.path(), dir_).string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string At(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_, logs_;
};

// The cases that run the real ffmpeg and ffprobe: a test of their own
// (capture.cmake), which the machine without them skips.
class CaptureCliFfmpegTest : public CaptureCliTest {
 protected:
  // gtest calls this once before the first test of this suite, not before each one. Tests on the
  // plain CaptureCliTest fixture do not pass through it and so do not depend on the tools.
  static void SetUpTestSuite() { need::Tools("capture_cli_ffmpeg_tests", {"ffmpeg", "ffprobe"}); }
};

// An empty list gives "", which is how the tests write "nothing was left". The separator depends
// on the text so far being non-empty, so leading empty strings add none.
std::string Join(const std::vector<std::string>& v, const char* sep = " ") {
  std::string s;
  for (const std::string& x : v) s += (s.empty() ? "" : sep) + x;
  return s;
}

// The in-process frames for comparison: frames [0, count) of a run.
std::vector<std::vector<uint32_t>> Frames(int fps, int count, bool music) {
  // The window is declared before the run because the run holds a pointer to it and must be
  // destroyed first. A run can only be stepped forward, so getting one late frame means rendering
  // those before it. Each frame is copied, at 640 * 480 * 4 = 1228800 bytes, before the next step.
  MusicWindow window;
  if (music) window.Open(kTrack, nullptr);
  CaptureRun run(fps, &window);
  std::vector<std::vector<uint32_t>> frames;
  for (int n = 0; n < count; ++n) {
    run.Next();
    frames.emplace_back(run.frame(), run.frame() + kFramePixels);
  }
  return frames;
}

// The text --hashes should print, byte for byte: frame number in six digits, elapsed milliseconds,
// hash in sixteen hex digits. At 60 fps the second line starts "000001 16 ". Changing the
// program's format means changing this one too.
std::string HashLines(int fps, int count, bool music) {
  MusicWindow window;
  if (music) window.Open(kTrack, nullptr);
  CaptureRun run(fps, &window);
  std::string lines;
  // Large enough for the longest line: two ints of up to 11 characters, 16 hex digits, two spaces
  // and a newline make 41, plus the terminator.
  char line[64];
  for (int n = 0; n < count; ++n) {
    run.Next();
    std::snprintf(line, sizeof line, "%06d %d %016llx\n", n, run.elapsed(),
                  static_cast<unsigned long long>(FrameHash(run.frame(), kFramePixels)));
    lines += line;
  }
  return lines;
}

// An 8-bit RGB PNG as 0x00RRGGBB words.
std::vector<uint32_t> ReadPng(const std::string& path, int* width, int* height) {
  // libpng's simplified interface wants the structure zeroed and the version set before the first
  // call. On failure the result is empty and width and height keep their old values; callers start
  // them at 0 and assert the size before they index a pixel.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint32_t> words;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return words;
  // Asks libpng to deliver three bytes per pixel whatever the file stores. A grey or palette file
  // would be converted, so reading succeeds without proving that the file itself is RGB.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return words;
  *width = int(image.width);
  *height = int(image.height);
  words.resize(size_t(image.width) * image.height);
  for (size_t i = 0; i < words.size(); ++i)
    words[i] = (uint32_t(rgb[3 * i]) << 16) | (uint32_t(rgb[3 * i + 1]) << 8) | rgb[3 * i + 2];
  return words;
}

// ---- Arguments ------------------------------------------------------------------------

TEST_F(CaptureCliTest, HelpAndBadArguments) {
  const Result help = Capture({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* word : {"--output", "--fps", "--length", "--size", "--music",
                           "--silent-if-no-music", "--contact-sheet", "--quiet", "Exit codes"})
    EXPECT_NE(help.out.find(word), std::string::npos) << "--help does not mention " << word;

  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const Case cases[] = {
      {{"--frobnicate", "-o", "x.mp4"}, "unknown option '--frobnicate'"},
      {{"-o", "x.mp4", "--fps", "0"}, "--fps takes a whole number 1..1000"},
      {{"-o", "x.mp4", "--size", "700x500"}, "--size takes 640x480 or a whole multiple"},
      {{"--fps", "30"}, "nothing to write"},
      {{"-o", "x.avi"}, "use NAME.mp4"},
  };
  for (const Case& c : cases) {
    const Result r = Capture(c.args);
    // 2 is the exit code for a wrong command line. Nothing may have been created by then, and the
    // complaint goes to standard error alone, so that a reader of the hashes never gets it as
    // data.
    EXPECT_EQ(r.exitCode, 2) << Join(c.args) << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << Join(c.args) << " said: " << r.err;
    EXPECT_NE(r.err.find("--help"), std::string::npos) << "points to --help: " << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(Join(Leftovers()), "") << Join(c.args);
  }
}

// ---- Music ------------------------------------------------------------------------------

TEST_F(CaptureCliTest, UnusableMusicFailsUnlessSilenceIsAskedFor) {
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // program starts. The loop below then covers three failures: no such file, a file that is no
  // Ogg, and a folder.
  std::ofstream(At("notogg.ogg")) << "this is not an Ogg file\n";
  for (const std::string& music : {std::string("missing.ogg"), std::string("notogg.ogg"),
                                   std::string(".")}) {
    const Result r = Capture({"--music", music, "-o", "out.mp4", "--frames", "3"});
    EXPECT_EQ(r.exitCode, 3) << music << ": " << r.err;
    EXPECT_NE(r.err.find("'" + music + "' is unusable"), std::string::npos) << r.err;
    EXPECT_EQ(Join(Leftovers()), "notogg.ogg") << music;
  }
  // Asked to go on without it: the run is silent, music level 0.
  const Result r = Capture({"--music", "missing.ogg", "--silent-if-no-music", "--hashes",
                            "--frames", "30"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("rendering silently"), std::string::npos) << r.err;
  // 60 is the frame rate used when --fps is not given. The lines are compared whole, so the
  // elapsed times have to agree as well as the pictures.
  EXPECT_EQ(r.out, HashLines(60, 30, false));
  // And a usable track is not affected by the flag.
  const Result withTrack = Capture({"--music", kTrack, "--silent-if-no-music", "--hashes",
                                    "--frames", "30", "-q"});
  EXPECT_EQ(withTrack.exitCode, 0) << withTrack.err;
  EXPECT_EQ(withTrack.out, HashLines(60, 30, true));
  // Without this, both comparisons above could pass with the music ignored on both sides.
  EXPECT_NE(withTrack.out, r.out);
  EXPECT_EQ(withTrack.err, "") << "--quiet";
}

// ---- Determinism --------------------------------------------------------------------------

TEST_F(CaptureCliTest, TwoRunsPrintTheSameHashesAsTheRunInProcess) {
  const std::vector<std::string> args = {"--music", kTrack, "--hashes", "--length", "2", "-q"};
  const Result a = Capture(args);
  const Result b = Capture(args);
  ASSERT_EQ(a.exitCode, 0) << a.err;
  ASSERT_EQ(b.exitCode, 0) << b.err;
  // Two seconds at the default 60 fps are frames 0 to 119, one line each.
  EXPECT_EQ(std::count(a.out.begin(), a.out.end(), '\n'), 120);
  EXPECT_EQ(a.out, b.out);
  // Two equal runs could still be equally wrong; comparing with the run in this process ties the
  // binary to the library code.
  EXPECT_EQ(a.out, HashLines(60, 120, true));
}

// The capture ends 2 s after the music is last heard, not after the silence
// a file may end with (the show's own track ends in 0.4 s of it).
TEST_F(CaptureCliTest, DefaultLengthIsTheAudibleTrackPlusTwoSeconds) {
  OggDecoder decoder;
  ASSERT_TRUE(decoder.Open(kTrack));
  const double audible = AudibleSeconds(decoder);
  ASSERT_GT(audible, 0);
  const Result r = Capture({"--music", kTrack, "--hashes", "--fps", "10", "-q"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Milliseconds are rounded up first, then frames are rounded up by adding 999 before the
  // division. For a track heard for 61.25 s: 61250 + 2000 = 63250 ms, times 10 is 632500, plus 999
  // and divided by 1000 gives 633 frames.
  const int64_t want = ((int64_t(std::ceil(audible * 1000)) + 2000) * 10 + 999) / 1000;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), want) << "track heard for " << audible << " s";
}

// ---- PNG frames ---------------------------------------------------------------------------

TEST_F(CaptureCliTest, PngFolderHoldsTheFramesScaledUpPixelByPixel) {
  const Result r = Capture({"--music", kTrack, "-o", "frames", "--frames", "12", "--size",
                            "1280x960"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> want = {"frames"};
  for (int n = 0; n < 12; ++n) {
    char name[40];
    std::snprintf(name, sizeof name, "frames/frame_%06d.png", n);
    want.push_back(name);
  }
  EXPECT_EQ(Join(Leftovers(), "\n"), Join(want, "\n"));
  // Rendered here at the original size. The files are twice as wide and high, so file pixel (x, y)
  // must be frame pixel (x / 2, y / 2); the mask drops the frame's top byte, which a PNG in RGB
  // has no place for.
  const auto frames = Frames(60, 12, true);
  for (int n : {0, 11}) {
    int w = 0, h = 0;
    char name[40];
    std::snprintf(name, sizeof name, "frames/frame_%06d.png", n);
    const std::vector<uint32_t> png = ReadPng(At(name), &w, &h);
    ASSERT_EQ(w, 1280);
    ASSERT_EQ(h, 960);
    // Differences are counted and checked once, since a check per pixel could print 1280 * 960
    // messages for one bad frame.
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        wrong += png[size_t(y) * w + x] !=
                 (frames[size_t(n)][size_t(y / 2) * kFrameWidth + x / 2] & 0xFFFFFFu);
    EXPECT_EQ(wrong, 0) << "frame " << n << ": pixels that differ from the frame";
  }
}

TEST_F(CaptureCliTest, PngFolderIsNeverWrittenOverAndLeftoversAreCleared) {
  // A folder that holds something is left alone.
  fs::create_directories(At("full"));
  std::ofstream(At("full/mine.txt")) << "keep me";
  Result r = Capture({"--music", kTrack, "-o", "full", "--frames", "2"});
  EXPECT_EQ(r.exitCode, 4) << r.err;
  EXPECT_NE(r.err.find("already holds files"), std::string::npos) << r.err;
  EXPECT_EQ(Join(Leftovers()), "full full/mine.txt");
  // An empty one is filled.
  fs::create_directories(At("empty"));
  // The trailing slash is part of the case: "empty/" has to mean the same folder as "empty".
  r = Capture({"--music", kTrack, "-o", "empty/", "--frames", "2", "-q"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::exists(At("empty/frame_000001.png")));
  // What a killed run left (frames only, its process gone) is cleared;
  // anything else, or a running capture's folder, is left alone.
  const std::string dead = "again.partial-2147483646-killed00";
  // The number in the name is the process id of the capture that made the folder. 2147483646 is
  // far above the largest id Linux hands out, so that process is certain not to exist.
  fs::create_directories(At(dead));
  std::ofstream(At(dead + "/frame_000007.png")) << "half";
  // This one has a dead process id too, so its contents alone, a file that is not a frame, must
  // protect it.
  const std::string foreign = "again.partial-2147483646-notes000";
  fs::create_directories(At(foreign));
  std::ofstream(At(foreign + "/notes.txt")) << "not ours";
  // The test's own id stands for a capture still running. The folder is empty, so the living
  // process is the one thing that keeps it from being cleared.
  const std::string live = "again.partial-" + std::to_string(getpid()) + "-running0";
  fs::create_directories(At(live));
  r = Capture({"--music", kTrack, "-o", "again", "--frames", "1", "-q"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(fs::exists(At(dead)));
  EXPECT_TRUE(fs::exists(At(foreign + "/notes.txt")));
  EXPECT_TRUE(fs::exists(At(live)));
  EXPECT_TRUE(fs::exists(At("again/frame_000000.png")));
  // The stale frame must not have been carried over into the new folder.
  EXPECT_FALSE(fs::exists(At("again/frame_000007.png")));
  fs::remove_all(At(foreign));
  fs::remove_all(At(live));
}

// ---- MP4 ------------------------------------------------------------------------------------

std::map<std::string, std::string> ParseProbe(const std::string& line) {
  // Splits one line of ffprobe's compact output: "codec_type=video|width=640" becomes two entries.
  // A piece without '=' is skipped, and a value may itself contain '=' because the first one
  // divides.
  std::map<std::string, std::string> fields;
  std::stringstream s(line);
  std::string item;
  while (std::getline(s, item, '|')) {
    const size_t eq = item.find('=');
    if (eq != std::string::npos) fields[item.substr(0, eq)] = item.substr(eq + 1);
  }
  return fields;
}

// Decoded RGB bytes as frame words.
std::vector<uint32_t> Words(const std::string& rgb) {
  // Bytes go through uint8_t first because char may be signed: 0xFF would otherwise widen to -1
  // and set the bits of the other channels. One or two bytes left over at the end are dropped.
  std::vector<uint32_t> words(rgb.size() / 3);
  for (size_t i = 0; i < words.size(); ++i)
    words[i] = (uint32_t(uint8_t(rgb[3 * i])) << 16) | (uint32_t(uint8_t(rgb[3 * i + 1])) << 8) |
               uint8_t(rgb[3 * i + 2]);
  return words;
}

// The mean absolute difference between two 640x480 images: of one channel
// (0 red, 1 green, 2 blue) over 2x2 blocks, the unit in which yuv420p keeps
// colour, or (channel 3) of the BT.709 luma of each pixel.
double MeanDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                      int channel) {
  // Turns a pixel into the single number being compared. The three luma weights add up to 1, so
  // luma stays in 0..255 like the channels and the limits in the tests are on one scale.
  auto value = [channel](uint32_t w) {
    const double r = (w >> 16) & 0xFF, g = (w >> 8) & 0xFF, bl = w & 0xFF;
    if (channel == 3) return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
    return channel == 0 ? r : channel == 1 ? g : bl;
  };
  double sum = 0;
  if (channel == 3) {
    for (size_t i = 0; i < a.size(); ++i) sum += std::abs(value(a[i]) - value(b[i]));
    return sum / double(a.size());
  }
  for (int y = 0; y < kFrameHeight; y += 2) {
    for (int x = 0; x < kFrameWidth; x += 2) {
      // Signed differences are added up before the absolute value is taken, so errors that cancel
      // within a block do not count: +8, -8, 0, 0 gives 0, while +8 four times gives 32 / 4 = 8.
      // Both images must have the full frame size.
      double d = 0;
      for (int k = 0; k < 4; ++k) {
        const size_t i = size_t(y + k / 2) * kFrameWidth + x + k % 2;
        d += value(a[i]) - value(b[i]);
      }
      sum += std::abs(d) / 4;
    }
  }
  return sum / double(a.size() / 4);
}

TEST_F(CaptureCliFfmpegTest, Mp4HasTheSizeRateFramesAndAudioAndShowsTheFrames) {
  // Full paths are looked up here because Spawn executes by path and does not search PATH.
  const std::string ffmpeg = FindOnPath("ffmpeg"), ffprobe = FindOnPath("ffprobe");
  ASSERT_FALSE(ffmpeg.empty()) << "ffmpeg is needed (scripts/install-deps.sh)";
  ASSERT_FALSE(ffprobe.empty());
  const Result r = Capture({"--music", kTrack, "-o", "show.mp4", "--fps", "30", "--frames", "90",
                            "--preset", "ultrafast", "--crf", "12"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Join(Leftovers()), "show.mp4") << "no temporary file is left";

  const Result probe = RunProgram(
      ffprobe, {"-v", "error", "-show_entries",
                "stream=codec_type,codec_name,width,height,r_frame_rate,nb_frames,pix_fmt",
                "-of", "compact=p=0", "show.mp4"});
  ASSERT_EQ(probe.exitCode, 0) << probe.err;
  // Keyed by stream type, so "video" and "audio" can be asked for in whatever order ffprobe lists
  // them. A second stream of the same type would replace the first.
  std::map<std::string, std::map<std::string, std::string>> streams;
  std::stringstream lines(probe.out);
  for (std::string line; std::getline(lines, line);) {
    auto fields = ParseProbe(line);
    streams[fields["codec_type"]] = fields;
  }
  ASSERT_EQ(streams.count("video"), 1u) << probe.out;
  EXPECT_EQ(streams["video"]["codec_name"], "h264");
  EXPECT_EQ(streams["video"]["width"], "640");
  EXPECT_EQ(streams["video"]["height"], "480");
  EXPECT_EQ(streams["video"]["r_frame_rate"], "30/1");
  EXPECT_EQ(streams["video"]["nb_frames"], "90");
  EXPECT_EQ(streams["video"]["pix_fmt"], "yuv420p");
  ASSERT_EQ(streams.count("audio"), 1u) << "the track's audio: " << probe.out;
  EXPECT_EQ(streams["audio"]["codec_name"], "aac");

  // Frame 45 decoded is frame 45 rendered, within what the encoder and
  // yuv420p lose (colour is kept per 2x2 block only, which the 1-pixel
  // coloured lines feel most), and far nearer to it than to its neighbours.
  const Result decoded = RunProgram(
      ffmpeg, {"-v", "error", "-i", "show.mp4", "-vf", "select=eq(n\\,45)", "-vsync", "0",
               "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "pipe:1"});
  ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
  // One frame of 640 * 480 pixels at three bytes each, 921600 in total. A select filter that
  // matched no frame would give an empty output and stop here, before the pixels are compared.
  ASSERT_EQ(decoded.out.size(), size_t(kFramePixels) * 3);
  // 47 frames reach up to number 46, the later neighbour of frame 45.
  const auto frames = Frames(30, 47, true);
  const std::vector<uint32_t> got = Words(decoded.out);
  const char* const names[] = {"red", "green", "blue", "luma"};
  for (int channel = 0; channel < 4; ++channel)
    EXPECT_LT(MeanDifference(got, frames[45], channel), 6.0) << names[channel];
  // The absolute limit alone would not notice a film shifted by one frame, as neighbours look much
  // alike. Frame 45 must therefore be more than twice as near as 44 and 46.
  const double luma = MeanDifference(got, frames[45], 3);
  EXPECT_LT(luma, 2.0);
  EXPECT_LT(luma * 2, MeanDifference(got, frames[44], 3)) << "frame 45 looks like frame 44";
  EXPECT_LT(luma * 2, MeanDifference(got, frames[46], 3)) << "frame 45 looks like frame 46";
}

TEST_F(CaptureCliFfmpegTest, Mp4ScaledUpAndSilent) {
  const std::string ffprobe = FindOnPath("ffprobe");
  ASSERT_FALSE(ffprobe.empty());
  // 1920x1440 is three times the frame in both directions, and the unusable track must lead to a
  // file with a video stream alone.
  const Result r = Capture({"--music", "missing.ogg", "--silent-if-no-music", "-o", "big.mp4",
                            "--frames", "6", "--size", "1920x1440", "--preset", "ultrafast", "-q"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Result probe = RunProgram(ffprobe, {"-v", "error", "-show_entries",
                                            "stream=codec_type,width,height,nb_frames", "-of",
                                            "compact=p=0", "big.mp4"});
  EXPECT_EQ(probe.out, "codec_type=video|width=1920|height=1440|nb_frames=6\n")
      << "no audio stream without a track";
}

// ---- Outputs that cannot be written ---------------------------------------------------------

TEST_F(CaptureCliFfmpegTest, UnwritableOutputsFailWithoutLeavingAnything) {
  std::ofstream(At("afile")) << "a regular file";
  fs::create_directories(At("folder.mp4"));
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // The /proc cases do not rely on permissions: no file can be created there even by root, so the
  // test also holds when it runs as root.
  const Case cases[] = {
      {{"-o", "missing/x.mp4"}, "cannot write 'missing/x.mp4': No such file or directory"},
      {{"-o", "/proc/capture-test.mp4"}, "cannot write '/proc/capture-test.mp4'"},
      {{"-o", "afile/x.mp4"}, "Not a directory"},
      {{"-o", "folder.mp4"}, "it is a folder"},
      {{"-o", "missing/frames"}, "cannot write frames into 'missing/frames'"},
      {{"-o", "/proc/capture-test-frames"}, "cannot write frames into"},
      {{"-o", "afile/frames"}, "Not a directory"},
      {{"-o", "afile"}, "not a folder"},
      {{"--contact-sheet", "missing/sheet.png"}, "cannot write 'missing/sheet.png'"},
      {{"--contact-sheet", "/proc/capture-sheet.png"}, "cannot write"},
      {{"--contact-sheet", "afile/sheet.png"}, "Not a directory"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--music", kTrack, "--frames", "3"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = Capture(args);
    EXPECT_EQ(r.exitCode, 4) << Join(c.args) << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << Join(c.args) << " said: " << r.err;
    // Just the two entries made above may remain. A temporary file or a half-made output folder
    // would show up in this listing.
    EXPECT_EQ(Join(Leftovers()), "afile folder.mp4") << Join(c.args);
  }
  EXPECT_EQ(ReadAll(At("afile")), "a regular file");
}

TEST_F(CaptureCliFfmpegTest, AFullDiskIsAnErrorAndLeavesNoPartialFile) {
  // A file size limit stands in for a full disk: writes past it fail (EFBIG),
  // for capture and for the ffmpeg it starts alike.
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // The limit is per file, so a case has a meaning as long as one of its files grows past 16384
  // bytes. The contact sheet takes 57 s at 1 fps because its last frame, at 56000 ms, is the one
  // that fills the thirteenth scene.
  const Case cases[] = {
      {{"-o", "frames", "--frames", "20"}, "cannot write frames into 'frames'"},
      {{"-o", "show.mp4", "--frames", "120", "--preset", "ultrafast"}, "ffmpeg failed"},
      {{"--contact-sheet", "sheet.png", "--fps", "1", "--length", "57"}, "cannot write 'sheet.png'"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--music", kTrack};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunSetup setup;
    setup.fileSizeLimit = 16 * 1024;
    const Result r = Capture(args, setup);
    EXPECT_EQ(r.exitCode, 4) << Join(c.args) << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << Join(c.args) << " said: " << r.err;
    EXPECT_EQ(Join(Leftovers()), "") << Join(c.args);
  }
  // Standard output on a full device.
  RunSetup full;
  // Opening this device works and writing to it fails with "no space left", so the error has to be
  // noticed when the lines are written out, not at the start.
  full.stdoutFile = "/dev/full";
  const Result r = Capture({"--music", kTrack, "--hashes", "--frames", "200"}, full);
  EXPECT_EQ(r.exitCode, 4) << r.err;
  EXPECT_NE(r.err.find("cannot write the hashes to standard output: No space left on device"),
            std::string::npos)
      << r.err;
}

TEST_F(CaptureCliTest, NoThreadToBeHadIsOneLineAndExitCodeOne) {
  // A thread's stack is as large as the stack limit says: one larger than
  // any address space means no thread can be started at all. The PNG
  // writers need threads; the hashes go on without them.
  RunSetup noThreads;
  // 2^50 bytes is 1 PiB. glibc reads the stack limit when a program starts and uses it as the
  // default size of thread stacks, so the limit has to be in place before execv; the test's own
  // threads are not affected.
  noThreads.stackLimit = rlim_t(1) << 50;
  Result r = Capture({"--music", kTrack, "-o", "frames", "--frames", "3"}, noThreads);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  // Exactly one newline, and the next check finds the fixed text at position 0: a single message,
  // with no trace of an uncaught exception around it.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(r.err.rfind("capture: cannot go on: ", 0), 0u) << r.err;
  EXPECT_EQ(Join(Leftovers()), "");
  r = Capture({"--music", kTrack, "--hashes", "--frames", "3"}, noThreads);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
}

// ---- ffmpeg missing or failing ----------------------------------------------------------------

TEST_F(CaptureCliTest, FfmpegMissingOrFailingIsAnError) {
  // Under the log folder, so that neither the folder nor the scripts in it count as something the
  // capture left.
  const std::string bin = logs_ + "/bin";
  fs::create_directories(bin);
  const std::vector<std::string> args = {"--music", kTrack, "-o", "show.mp4", "--frames", "60"};
  RunSetup noFfmpeg;
  noFfmpeg.path = bin;  // nothing in it yet
  Result r = Capture(args, noFfmpeg);
  EXPECT_EQ(r.exitCode, 5) << r.err;
  EXPECT_NE(r.err.find("ffmpeg is not on PATH"), std::string::npos) << r.err;
  EXPECT_EQ(Join(Leftovers()), "");

  struct Fake {
    const char* what;
    const char* script;
    const char* says;
  };
  // Four ways for an encoder to fail: stopping while frames are still coming, a bad status after
  // reading them, death by a signal, and success with an empty file. In the last script the loop
  // leaves the final argument in o, strips a leading "file:" and creates that file empty, so it
  // relies on the output being the last argument.
  const Fake fakes[] = {
      {"gives up midway",
       "head -c 3000000 >/dev/null; echo 'fake ffmpeg: giving up' >&2; exit 1",
       "fake ffmpeg: giving up"},
      {"reads everything, then fails", "cat >/dev/null; exit 3", "exit status 3"},
      {"dies of a signal", "head -c 2000000 >/dev/null; kill -KILL $$", "killed by signal 9"},
      {"succeeds but writes nothing", "cat >/dev/null; for a; do o=$a; done; : >\"${o#file:}\"",
       "wrote nothing"},
  };
  for (const Fake& f : fakes) {
    {
      // The block closes the script before it is run. Linux refuses to execute a file that is
      // still open for writing, and part of the text could still be in the stream's buffer.
      std::ofstream script(bin + "/ffmpeg");
      // The script inherits a PATH that holds nothing but itself, so it sets its own to find head
      // and cat.
      script << "#!/bin/sh\nPATH=/usr/bin:/bin\n" << f.script << "\n";
    }
    fs::permissions(bin + "/ffmpeg", fs::perms::owner_all);
    r = Capture(args, noFfmpeg);
    EXPECT_EQ(r.exitCode, 5) << f.what << ": " << r.err;
    EXPECT_NE(r.err.find(f.says), std::string::npos) << f.what << " said: " << r.err;
    EXPECT_EQ(Join(Leftovers()), "") << f.what;
  }
}

// ---- Interrupted ------------------------------------------------------------------------------

TEST_F(CaptureCliFfmpegTest, AnInterruptedCaptureLeavesNothing) {
  // Once for a single file and once for a folder, whose temporary names differ. 100000 frames are
  // almost 28 minutes of film at 60 fps, enough for the run not to end before the signal.
  for (const std::string output : {"long.mp4", "long"}) {
    RunSetup setup;
    // Spawn is called directly because the process id is needed while the program runs, so the
    // folder RunProgram would fill in is set by hand.
    setup.cwd = dir_;
    const std::string out = logs_ + "/out", err = logs_ + "/err";
    const pid_t pid = Spawn(kBinary,
                            {"--music", kTrack, "-o", output, "--frames", "100000", "--preset",
                             "ultrafast"},
                            setup, out, err);
    // Wait until it is under way (its temporary output exists), at most 60 s.
    const std::string partial = output == "long" ? "long.partial-" : ".long.partial-";
    const auto underWay = [&] {
      for (const auto& e : fs::directory_iterator(dir_))
        if (e.path().filename().string().rfind(partial, 0) == 0) return true;
      return false;
    };
    for (int i = 0; i < 600 && !underWay(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The temporary output exists before much has been written to it. The pause lets some frames
    // through, and the check after it shows that the capture is still at work when the signal is
    // sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(underWay()) << output;
    kill(pid, SIGTERM);
    const Result r = Wait(pid, out, err);
    // A process simply killed by SIGTERM would come back from Wait as 143. 130 means that the
    // program caught the signal and ended on its own, after clearing up.
    EXPECT_EQ(r.exitCode, 130) << output << ": " << r.err;
    EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
    EXPECT_EQ(Join(Leftovers()), "") << output;
  }
}

// ---- Contact sheet ----------------------------------------------------------------------------

TEST_F(CaptureCliTest, ContactSheetShowsAllThirteenScenes) {
  const Result r =
      Capture({"--music", kTrack, "--contact-sheet", "sheet.png", "--fps", "4", "--length", "57"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.find("ended before"), std::string::npos) << r.err;
  int w = 0, h = 0;
  const std::vector<uint32_t> sheet = ReadPng(At("sheet.png"), &w, &h);
  ASSERT_EQ(w, kSheetWidth);
  ASSERT_EQ(h, kSheetHeight);
  EXPECT_EQ(Join(Leftovers()), "sheet.png");
  // Thumbnail 13 is frame 224 (56000 ms at 4 fps), scaled down.
  const auto frames = Frames(4, 225, true);
  std::vector<uint32_t> thumb(size_t(kThumbWidth) * kThumbHeight);
  Thumbnail(frames[224].data(), thumb.data());
  // Scene 13 is slot 12 counted from 0. With five columns that is column 12 % 5 = 2 and row 12 / 5
  // = 2, and a row is as high as a thumbnail, its label and one margin.
  const int x0 = kSheetMargin + 2 * (kThumbWidth + kSheetMargin);
  const int y0 = kSheetMargin + 2 * (kThumbHeight + kSheetLabelHeight + kSheetMargin);
  int wrong = 0;
  for (int y = 0; y < kThumbHeight; ++y)
    for (int x = 0; x < kThumbWidth; ++x)
      wrong += sheet[size_t(y0 + y) * w + x0 + x] != thumb[size_t(y) * kThumbWidth + x];
  EXPECT_EQ(wrong, 0) << "thumbnail of scene 13";

  // A short run says which scenes it did not reach, and still writes the sheet.
  const Result shortRun =
      Capture({"--music", kTrack, "--contact-sheet", "short.png", "--fps", "4", "--length", "13"});
  // Missing scenes are a warning, not a failure. At 4 fps 13 seconds end with frame 51 at 12750
  // ms, before the middle of scene 3 at 15166 ms, so scenes 3 to 13 are named.
  EXPECT_EQ(shortRun.exitCode, 0) << shortRun.err;
  EXPECT_NE(shortRun.err.find("scene(s) 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13"), std::string::npos)
      << shortRun.err;
  EXPECT_TRUE(fs::exists(At("short.png")));
}

}  // namespace
