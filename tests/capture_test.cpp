// The capture program's parts, in-process: its command line, the virtual
// clock, the track's sliding sample window, the contact sheet, and above all
// that its frames are the show's own: the show's RunFrameLoop, run against
// the recording doubles with the same clock readings and spectra, presents
// the very frames the capture renders.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "display/display.h"
#include "linefield/frame_hash.h"
#include "driver/show_driver.h"
#include "platform/fake/bass_fake.h"
#include "platform/fake/win32_fake.h"
#include "tools/capture/atomic_output.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/capture_run.h"
#include "tools/capture/contact_sheet.h"
#include "tools/capture/frame_hasher.h"
#include "tools/capture/upscale.h"
#include "tools/capture/yuv420.h"

namespace {

// Tests the parts of the capture program by calling them directly, from the command-line parser to
// the colour conversion. The central test feeds the show's own RunFrameLoop a scripted clock,
// scripted keys and spectra from a MusicWindow, hashes what it presents, and then expects
// CaptureRun to produce the same hashes. The fakes, the display state, the picture set and the
// random generator are global, so the tests that use them set them to a known state first. The
// output helpers are given buffers with guard values or worker counts that differ, and their
// results are compared with values worked out here.
const char* const kTrack = CAPTURE_TEST_TRACK;

// ---- Command line -------------------------------------------------------------------

struct ParseResult {
  // The outcome says which of the other two fields matters: the options for a run, the error text
  // for a refusal.
  ParseOutcome outcome;
  CaptureOptions options;
  std::string error;
};

// Puts a program name in front, as main would receive it, and ends argv with a null pointer that
// argc does not count. The pointers lead into the local strings, so they are valid during the call
// only; the result must not depend on them afterwards.
ParseResult Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "capture");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ParseResult r;
  r.outcome = ParseCaptureOptions(int(args.size()), argv.data(), &r.options, &r.error);
  return r;
}

std::string Join(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += (s.empty() ? "" : " ") + x;
  return s;
}

TEST(CaptureOptionsTest, GoodCommandLines) {
  struct Case {
    std::vector<std::string> args;
    OutputKind kind;
    std::string output;
    int fps, scale;
    int64_t lengthMs, frames;
  };
  // In the expected values, -1 for length or frames means "not given", 60 fps and scale 1 are the
  // defaults, and kNone means no -o. The rows show that the extension is matched in either case,
  // that a trailing slash is dropped, that a folder name with a dot needs --png, and that seconds
  // become milliseconds: "2.5" gives 2500.
  const Case cases[] = {
      {{"-o", "show.mp4"}, OutputKind::kMp4, "show.mp4", 60, 1, -1, -1},
      {{"--output=Show.MP4", "--fps", "30"}, OutputKind::kMp4, "Show.MP4", 30, 1, -1, -1},
      {{"-o", "frames/"}, OutputKind::kPngFolder, "frames", 60, 1, -1, -1},
      {{"-o", "out.d", "--png"}, OutputKind::kPngFolder, "out.d", 60, 1, -1, -1},
      {{"-o", "a.mp4", "--size", "1280x960", "--length", "2.5"}, OutputKind::kMp4, "a.mp4", 60, 2,
       2500, -1},
      {{"-o", "a.mp4", "--size=1920x1440", "--frames", "7"}, OutputKind::kMp4, "a.mp4", 60, 3, -1,
       7},
      {{"--hashes", "--fps", "1000", "--length", "0.001"}, OutputKind::kNone, "", 1000, 1, 1, -1},
      {{"--contact-sheet", "sheet.png", "-q"}, OutputKind::kNone, "", 60, 1, -1, -1},
  };
  for (const Case& c : cases) {
    const ParseResult r = Parse(c.args);
    ASSERT_EQ(r.outcome, ParseOutcome::kRun) << Join(c.args) << ": " << r.error;
    EXPECT_EQ(r.options.outputKind, c.kind) << Join(c.args);
    EXPECT_EQ(r.options.output, c.output) << Join(c.args);
    EXPECT_EQ(r.options.fps, c.fps) << Join(c.args);
    EXPECT_EQ(r.options.scale, c.scale) << Join(c.args);
    EXPECT_EQ(r.options.lengthMs, c.lengthMs) << Join(c.args);
    EXPECT_EQ(r.options.frames, c.frames) << Join(c.args);
  }
  const ParseResult all = Parse({"-o", "x.mp4", "--music", "m.ogg", "--silent-if-no-music",
                                 "--contact-sheet", "s.png", "--hashes", "--preset",
                                 "ultrafast", "--crf", "0", "--quiet"});
  ASSERT_EQ(all.outcome, ParseOutcome::kRun) << all.error;
  EXPECT_EQ(all.options.music, "m.ogg");
  EXPECT_TRUE(all.options.silentIfNoMusic);
  EXPECT_EQ(all.options.contactSheet, "s.png");
  EXPECT_TRUE(all.options.hashes);
  EXPECT_EQ(all.options.preset, "ultrafast");
  EXPECT_EQ(all.options.crf, 0);
  EXPECT_TRUE(all.options.quiet);
  // Help and version win over a command line that could otherwise be run.
  EXPECT_EQ(Parse({"-o", "x.mp4", "--help"}).outcome, ParseOutcome::kHelp);
  EXPECT_EQ(Parse({"-h"}).outcome, ParseOutcome::kHelp);
  EXPECT_EQ(Parse({"-o", "x.mp4", "--version"}).outcome, ParseOutcome::kVersion);
}

TEST(CaptureOptionsTest, BadCommandLinesSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // Some rows differ in one detail: an unknown option is tried before and after -o, with and
  // without a value, and inside a group of short ones, where "-qx" must blame x and not q. Sizes
  // fail for unequal factors (1280x480 is 2 by 1) and for too large a one (4480x3360 is 7 times
  // the frame, the largest allowed is 6).
  const Case cases[] = {
      {{}, "nothing to write"},
      {{"--fps", "30"}, "nothing to write"},
      {{"--frobnicate", "-o", "a.mp4"}, "unknown option '--frobnicate'"},
      {{"-o", "a.mp4", "--frobnicate"}, "unknown option '--frobnicate'"},
      {{"-o", "a.mp4", "--hashes=yes"}, "option '--hashes' takes no value"},
      {{"-o", "a.mp4", "--frobnicate=3"}, "unknown option '--frobnicate'"},
      {{"-x", "-o", "a.mp4"}, "unknown option '-x'"},
      {{"-qx", "-o", "a.mp4"}, "unknown option '-x'"},
      {{"-o", "a.mp4", "--fps"}, "option '--fps' needs a value"},
      {{"-o"}, "needs a value"},
      {{"-o", "a.mp4", "--fps"}, "needs a value"},
      {{"-o", "a.mp4", "--fps", "0"}, "--fps takes a whole number 1..1000, not '0'"},
      {{"-o", "a.mp4", "--fps", "1001"}, "--fps"},
      {{"-o", "a.mp4", "--fps", "30fps"}, "--fps"},
      {{"-o", "a.mp4", "--fps", "-5"}, "--fps"},
      {{"-o", "a.mp4", "--size", "700x500"}, "--size takes 640x480 or a whole multiple"},
      {{"-o", "a.mp4", "--size", "1280x480"}, "--size"},
      {{"-o", "a.mp4", "--size", "0x0"}, "--size"},
      {{"-o", "a.mp4", "--size", "4480x3360"}, "--size"},
      {{"-o", "a.mp4", "--size", "640"}, "--size"},
      {{"-o", "a.mp4", "--length", "0"}, "--length"},
      {{"-o", "a.mp4", "--length", "-1"}, "--length"},
      {{"-o", "a.mp4", "--length", "1e3"}, "--length"},
      {{"-o", "a.mp4", "--length", "nan"}, "--length"},
      {{"-o", "a.mp4", "--length", "90000"}, "--length"},
      {{"-o", "a.mp4", "--length", "2", "--frames", "3"}, "not both"},
      {{"-o", "a.mp4", "--frames", "0"}, "--frames"},
      {{"-o", "a.mp4", "--crf", "52"}, "--crf"},
      {{"-o", "a.mp4", "--preset", "warp"}, "--preset"},
      {{"-o", "a.mkv"}, "use NAME.mp4"},
      {{"-o", "a.mp4", "--png"}, "--png writes a folder"},
      {{"--png", "--hashes"}, "--png needs -o"},
      {{"-o", "."}, "a name of its own"},
      {{"-o", "a.mp4", "extra"}, "unexpected argument 'extra'"},
      {{"-o", "a.mp4", "--music", ""}, "--music needs a file name"},
  };
  for (const Case& c : cases) {
    const ParseResult r = Parse(c.args);
    EXPECT_EQ(r.outcome, ParseOutcome::kError) << "[" << Join(c.args) << "] was accepted";
    EXPECT_NE(r.error.find(c.says), std::string::npos)
        << "[" << Join(c.args) << "] said '" << r.error << "', expected it to mention '"
        << c.says << "'";
  }
}

// Each ranged option takes both ends of its range and refuses the values
// just outside, and --help and the refusal state that same range.
TEST(CaptureOptionsTest, EachRangeHoldsAtBothEndsAsHelpAndMessagesSayIt) {
  struct Case {
    std::string option, range;
    std::vector<std::string> inside, outside;
  };
  // The values outside lie as close to the range as is sensible: 86400.001 is one millisecond too
  // long, and "Placebo" differs from a valid preset in its capital alone. The frame limit equals a
  // day, the longest length, at the highest rate: 86400 s * 1000 fps.
  const Case cases[] = {
      {"--fps", "1..1000", {"1", "1000"}, {"0", "1001"}},
      {"--crf", "0..51", {"0", "51"}, {"-1", "52"}},
      {"--frames", "1..86400000", {"1", "86400000"}, {"0", "86400001"}},
      {"--length", "0.001..86400", {"0.001", "86400"}, {"0.0004", "86400.001"}},
      {"--size", "up to 3840x2880", {"640x480", "3840x2880"}, {"0x0", "4480x3360"}},
      {"--preset", "veryslow or placebo", {"ultrafast", "placebo"}, {"", "Placebo"}},
  };
  const std::string help = CaptureUsage("capture");
  for (const Case& c : cases) {
    // An entry of the help text starts with six spaces and the option name. The space after the
    // name keeps a longer option with the same beginning from matching.
    const size_t line = help.find("      " + c.option + " ");
    ASSERT_NE(line, std::string::npos) << c.option << " is not in --help";
    // For the last entry nothing follows and find gives npos; the length passed to substr is then
    // huge and is cut off at the end of the text.
    const size_t next = help.find("\n      --", line + 1);
    std::string entry = help.substr(line, next - line);
    // A range may be wrapped over two lines of help. Removing the newline leaves the next line's
    // indent as a run of spaces, and the second loop shortens it to one, so "up to", a line break
    // and "3840x2880" read as "up to 3840x2880". Both loops end because each step makes the text
    // shorter.
    for (size_t at; (at = entry.find("\n")) != std::string::npos;) entry.replace(at, 1, "");
    for (size_t at; (at = entry.find("  ")) != std::string::npos;) entry.replace(at, 2, " ");
    EXPECT_NE(entry.find(c.range), std::string::npos) << "--help: " << entry;
    for (const std::string& v : c.inside) {
      // --hashes counts as something to write, so the command line is complete and can fail
      // through the tested option alone.
      const ParseResult r = Parse({"--hashes", c.option, v});
      EXPECT_EQ(r.outcome, ParseOutcome::kRun) << c.option << " " << v << ": " << r.error;
    }
    for (const std::string& v : c.outside) {
      const ParseResult r = Parse({"--hashes", c.option, v});
      EXPECT_EQ(r.outcome, ParseOutcome::kError) << c.option << " " << v << " was accepted";
      EXPECT_EQ(r.error.find('\n'), std::string::npos) << "one line: " << r.error;
      // rfind with position 0 looks at the start of the text and nowhere else: the message must
      // begin with the option's name.
      EXPECT_EQ(r.error.rfind(c.option + " takes ", 0), 0u) << r.error;
      EXPECT_NE(r.error.find(c.range), std::string::npos) << r.error;
      EXPECT_NE(r.error.find("not '" + v + "'"), std::string::npos) << r.error;
    }
  }
}

TEST(CaptureOptionsTest, FrameCountFollowsTheAudibleTrackOrTheGivenLength) {
  CaptureOptions o;
  // 61250 ms and 2000 ms are 63250 ms; at 60 fps that is exactly 3795 frames, so rounding up adds
  // nothing.
  EXPECT_EQ(CaptureFrameCount(o, 61.25), (63250 * 60 + 999) / 1000) << "heard for 61.25 s, + 2 s";
  EXPECT_EQ(CaptureFrameCount(o, 0.0), 120) << "a silent track: 2 s";
  EXPECT_EQ(CaptureFrameCount(o, -1), 3600) << "no track: 60 s";
  o.fps = 7;
  o.lengthMs = 1001;
  // 1001 ms at 7 fps are 7.007 frames, and a started frame counts: (7007 + 999) / 1000 = 8. The
  // track's length no longer matters once a length is given.
  EXPECT_EQ(CaptureFrameCount(o, 61.25), 8) << "ceil(1.001 s * 7)";
  o.frames = 3;
  // The length set above is still there, so this also shows that a frame count goes before a
  // length.
  EXPECT_EQ(CaptureFrameCount(o, 61.25), 3);
}

// ---- Virtual clock --------------------------------------------------------------------

TEST(CaptureClockTest, Readings) {
  struct Case {
    int64_t frame;
    int fps;
    int32_t elapsed;
  };
  // Readings are rounded down to whole milliseconds from the frame number, not added up step by
  // step, so no error builds up: frame 1 is 16, frame 2 is 33 and frame 3 is 50. The last case has
  // a product of 86400000 * 1000, too large for 32 bits, although the result fits.
  for (const Case& c : {Case{0, 60, 0}, Case{1, 60, 16}, Case{2, 60, 33}, Case{3, 60, 50},
                        Case{59, 60, 983}, Case{60, 60, 1000}, Case{1, 7, 142},
                        Case{3600, 60, 60000}, Case{86400000, 1000, 86400000}})
    EXPECT_EQ(CaptureElapsed(c.frame, c.fps), c.elapsed) << "frame " << c.frame << " at "
                                                         << c.fps << " fps";
}

// ---- The track's window ---------------------------------------------------------------

// The whole track as mono samples, decoded in one go.
std::vector<float> DecodeWholeTrack() {
  // The reference for the window test, made with one decoder from start to end and no seeking. It
  // is empty if the track cannot be opened, which the caller's size check catches.
  OggDecoder decoder;
  std::vector<float> mono;
  if (!decoder.Open(kTrack)) return mono;
  std::vector<float> buffer(8192 * 2);
  // Read counts in stereo frames, two floats each, which is why the buffer has twice as many
  // floats as the number asked for. The mean of left and right has to be formed as the window
  // forms it, since the results are compared bit by bit.
  for (size_t got; (got = decoder.Read(buffer.data(), 8192)) > 0;)
    for (size_t f = 0; f < got; ++f) mono.push_back(0.5f * (buffer[2 * f] + buffer[2 * f + 1]));
  return mono;
}

TEST(MusicWindowTest, WindowIsTheTwoThousandSamplesHeardAtTheReading) {
  const std::vector<float> mono = DecodeWholeTrack();
  ASSERT_GT(mono.size(), size_t(44100 * 5)) << kTrack << " must be a real track";
  const int32_t endMs = int32_t(mono.size() * 1000 / 44100);
  MusicWindow window;
  std::string error;
  ASSERT_TRUE(window.Open(kTrack, &error)) << error;
  EXPECT_NEAR(window.lengthSeconds(), double(mono.size()) / 44100, 0.01);
  // Its audible length reads the whole track once; the window then starts
  // from the top as if it had not.
  const double audible = window.audibleSeconds();
  EXPECT_GT(audible, 1.0);
  EXPECT_LE(audible, double(mono.size()) / 44100);
  // A second call gives the same value, and the comparisons below start near sample 0, so they
  // would notice a decoder left at the end of the track by the search.
  EXPECT_EQ(window.audibleSeconds(), audible) << "found once";
  // Growing readings, small and large steps, the start, the end and past it,
  // then one step back in time; one sample apart where the window fills.
  std::vector<int64_t> readings = {-5, 0, 1, 2047, 2048, 2049, 735, 1470};
  for (int32_t ms : {46, 47, 1000, 1016, 1033, 20000, 20001, endMs - 20, endMs, endMs + 30,
                     endMs + 100000, 5000})
    readings.push_back(SampleHeardAtMs(ms));
  float got[kSpectrumWindow];
  for (int64_t end : readings) {
    window.SamplesHeardAt(end, got);
    int mismatches = 0, first = -1;
    for (int n = 0; n < kSpectrumWindow; ++n) {
      // Index n of the window is track sample end - kSpectrumWindow + n; for reading 2049, index 0
      // is sample 1. Positions before the start or past the end of the track must be zero.
      const int64_t j = end - kSpectrumWindow + n;
      const float want = (j >= 0 && j < int64_t(mono.size())) ? mono[size_t(j)] : 0.0f;
      // Compares the bits, not the values: -0.0 would count as different from 0.0.
      if (std::memcmp(&want, &got[n], sizeof want) != 0) {
        if (first < 0) first = n;
        ++mismatches;
      }
    }
    EXPECT_EQ(mismatches, 0) << "before sample " << end << ": " << mismatches
                             << " samples differ, first at window index " << first;
  }
  // And the spectrum is the audio library's FFT of exactly that window.
  float spectrum[kSpectrumBins], want[kSpectrumBins];
  // A fresh window, so its first request is already 12 seconds into the track. It asks for the
  // spectrum first and then for the samples at the same position, which must not have moved.
  MusicWindow again;
  ASSERT_TRUE(again.Open(kTrack, nullptr));
  again.SpectrumHeardAt(SampleHeardAtMs(12345), spectrum);
  again.SamplesHeardAt(SampleHeardAtMs(12345), got);
  MagnitudeSpectrum2048(got, want);
  EXPECT_EQ(std::memcmp(spectrum, want, sizeof want), 0);
}

TEST(MusicWindowTest, UnusableFilesAreRefusedAndStaySilent) {
  // One object goes through all the failed attempts, so a failure must leave it closed and ready
  // for another Open.
  MusicWindow window;
  std::string error;
  EXPECT_FALSE(window.Open("no-such-track.ogg", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(window.Open(".", &error)) << "a folder";
  EXPECT_FALSE(window.Open("/dev/null", &error)) << "a device";
  EXPECT_FALSE(window.isOpen());
  EXPECT_EQ(window.lengthSeconds(), -1.0);
  EXPECT_EQ(window.audibleSeconds(), -1.0);
  float spectrum[kSpectrumBins];
  // The bytes 0x7F make each float a huge number. A bin that is not written would keep it, so the
  // zeros below must come from the call.
  std::memset(spectrum, 0x7F, sizeof spectrum);
  window.SpectrumHeardAt(SampleHeardAtMs(5000), spectrum);
  for (int k = 0; k < kSpectrumBins; ++k) ASSERT_EQ(spectrum[k], 0.0f) << "bin " << k;
}

// ---- Determinism ----------------------------------------------------------------------

std::vector<uint64_t> CaptureHashes(int fps, int frames, bool music) {
  // Hashes stand in for the frames here: 120 of them take under a kilobyte, the frames themselves
  // about 147 MB. The window outlives the run, which holds a pointer to it.
  MusicWindow window;
  if (music) window.Open(kTrack, nullptr);
  CaptureRun run(fps, &window);
  std::vector<uint64_t> hashes;
  for (int n = 0; n < frames; ++n) {
    run.Next();
    hashes.push_back(FrameHash(run.frame(), kFramePixels));
  }
  return hashes;
}

TEST(CaptureRunTest, TwoRunsGiveTheSameFrames) {
  const std::vector<uint64_t> a = CaptureHashes(60, 120, true);
  // Something else draws from the generator in between: the run must restart it.
  for (int i = 0; i < 1000; ++i) RuntimeRand();
  const std::vector<uint64_t> b = CaptureHashes(60, 120, true);
  ASSERT_EQ(a.size(), b.size());
  for (size_t n = 0; n < a.size(); ++n) ASSERT_EQ(a[n], b[n]) << "frame " << n;
  // A set drops equal values, so the sizes match only if no two hashes are the same. A run that
  // repeated a single picture would pass the comparison above but not this.
  EXPECT_EQ(std::set<uint64_t>(a.begin(), a.end()).size(), a.size())
      << "every frame differs from every other";
  const std::vector<uint64_t> silent = CaptureHashes(60, 120, false);
  // Single frames may well be alike with and without music; what must not happen is that all 120
  // are.
  int same = 0;
  for (size_t n = 0; n < a.size(); ++n) same += silent[n] == a[n];
  EXPECT_LT(same, 120) << "the music changes the frames";
}

// ---- The show's own loop ----------------------------------------------------------------

struct LoopCase {
  const char* name;
  int fps;
  int frames;
  bool music;
  uint32_t startTime;  // the show's clock start; near 2^32 to wrap mid-run
};
void PrintTo(const LoopCase& c, std::ostream* out) { *out << c.name; }

class ShowLoopTest : public ::testing::TestWithParam<LoopCase> {
 protected:
  // The fakes and the display state outlive a test, so each case starts by clearing what an
  // earlier one may have left, including one that stopped halfway.
  void SetUp() override {
    win32fake::Reset();
    bassfake::Reset();
    displayState = DisplayState{};
  }
  void TearDown() override {
    // The display is closed first, while the fake platform is still in the state it was opened
    // with.
    CloseDisplay();
    win32fake::Reset();
    bassfake::Reset();
  }
};

// The presented 32-bit surface as frame words.
uint64_t PresentedHash() {
  // Returns 0 when nothing was presented or the surface is not 640x480 at 32 bits. The comparison
  // with the captured frame's hash then fails, so a wrong mode is not mistaken for a match.
  const win32fake::SurfaceImage image = win32fake::LastPresented();
  if (!image.valid || image.bitCount != 32 || image.width != 640 || image.height != 480)
    return 0;
  std::vector<uint32_t> words(static_cast<size_t>(kFramePixels));
  // Copied row by row because a surface row may be longer in memory than its 640 pixels: the pitch
  // gives the distance between rows. One copy of the whole block would shift each row after the
  // first if there were padding.
  for (int y = 0; y < kFrameHeight; ++y)
    std::memcpy(words.data() + size_t(y) * kFrameWidth, image.bytes.data() + size_t(y) * image.pitch,
                kFrameWidth * 4);
  return FrameHash(words.data(), kFramePixels);
}

TEST_P(ShowLoopTest, ShowPresentsTheCapturedFrames) {
  const LoopCase c = GetParam();

  // The show, as WinMain sets it up: pictures, a full-screen 32-bit display,
  // the generator from its start, Init, then the loop until Escape.
  DecodePictureSet(showPictures);
  // These are globals of the show, and an earlier case leaves its last picture and spectrum in
  // them.
  std::memset(showFrame, 0, sizeof showFrame);
  std::memset(showSpectrum, 0, sizeof showSpectrum);
  win32fake::SetAcceptedModes({32});
  ASSERT_EQ(OpenDisplay("", kFrameWidth, kFrameHeight, 1), 1) << DisplayFailure();

  // One clock reading per frame, with unsigned arithmetic that wraps. In the first case the start
  // is 0xFFFFFFFF - 1000: frame 60 (1000 ms) reads 0xFFFFFFFF and frame 61 (1016 ms) reads 15, so
  // the show must take the difference in 32 bits to get 1016 again.
  std::vector<DWORD> readings;
  for (int n = 0; n < c.frames; ++n)
    readings.push_back(c.startTime + DWORD(CaptureElapsed(n, c.fps)));
  win32fake::QueueClock(readings);
  // One key state per frame: zero for all but the last, then one with the top bit set, which is
  // how Windows reports a key held down. The loop therefore ends after exactly c.frames frames.
  win32fake::ScriptEscape(std::vector<SHORT>(size_t(c.frames - 1), 0), SHORT(0x8000));

  // The spectra the audio library would give at those moments.
  static MusicWindow* heard;
  static int fetches;
  static int fps;
  MusicWindow window;
  if (c.music) {
    ASSERT_TRUE(window.Open(kTrack, nullptr));
  }
  // The callbacks are lambdas without captures and can reach these variables because they are
  // static. Static variables keep their values between cases, so they are set anew each time;
  // heard points to a local and is of use during this test only.
  heard = &window;
  fetches = 0;
  fps = c.fps;
  bassfake::SetSpectrum([](float* spectrum) {
    // The number of the fetch serves as the number of the frame. That holds as long as the show
    // asks once per frame, which the check of fetches after the loop confirms.
    heard->SpectrumHeardAt(SampleHeardAtFrame(fetches++, fps), spectrum);
  });

  static std::vector<uint64_t>* shown;
  std::vector<uint64_t> presented;
  shown = &presented;
  // The picture is hashed whenever the show polls the key, by which time the frame of that pass
  // has to be on screen. A loop that polled twice or not at all in some pass would fail the count
  // below.
  win32fake::OnKeyPoll([](int) { shown->push_back(PresentedHash()); });

  // Opening the display already presents, so the count is taken now and subtracted later.
  const int presentsBefore = win32fake::PresentCount();  // the display's clearing passes
  SetRuntimeRandState(RuntimeRandState{});
  LineField field;
  field.Init(kFrameWidth, kFrameHeight);
  RunFrameLoop(c.music ? 1 : 0, c.startTime, field);

  ASSERT_EQ(int(presented.size()), c.frames);
  EXPECT_EQ(win32fake::PresentCount() - presentsBefore, c.frames);
  EXPECT_EQ(fetches, c.music ? c.frames : 0);

  // The capture, on its own virtual clock.
  MusicWindow track;
  // A window of its own, opened afresh, so the capture does not profit from samples the show's run
  // has already read.
  if (c.music) {
    ASSERT_TRUE(track.Open(kTrack, nullptr));
  }
  CaptureRun run(c.fps, &track);
  std::set<int> pictures;
  for (int n = 0; n < c.frames; ++n) {
    run.Next();
    pictures.insert(run.drawnScene().picture);
    // Stops at the first difference: as later frames build on the same random sequence, their
    // messages would add little.
    ASSERT_EQ(FrameHash(run.frame(), kFramePixels), presented[size_t(n)])
        << c.name << ": frame " << n << " (elapsed " << run.elapsed() << " ms, picture "
        << run.drawnScene().picture << ") differs from the show's";
  }
  // Holds for the timeline case alone: 4 * 58 = 232 frames against 4 * 53 = 212. The others stop
  // long before the last picture.
  if (c.frames >= c.fps * 53) {
    EXPECT_EQ(pictures.size(), 13u) << c.name << " should reach every picture";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ShowLoopTest,
    ::testing::Values(
        // Two seconds as the show plays them, the clock wrapping after one.
        LoopCase{"two seconds at 60 fps", 60, 120, true, 0xFFFFFFFFu - 1000u},
        // The whole timeline at a slow virtual frame rate: all thirteen
        // pictures, both modes, the one-second picture 3 and the bursts.
        LoopCase{"the whole timeline at 4 fps", 4, 4 * 58, true, 12345u},
        // No music: the show's fetches fail and leave zeros, the capture is silent.
        LoopCase{"silent at 10 fps", 10, 30, false, 0u}),
    [](const ::testing::TestParamInfo<LoopCase>& info) {
      // gtest allows letters, digits and underscores in the name of a parameterized test, so "two
      // seconds at 60 fps" becomes "two_seconds_at_60_fps". The names must stay different after
      // this change.
      std::string s = info.param.name;
      for (char& ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return s;
    });

// ---- Contact sheet -----------------------------------------------------------------------

TEST(ContactSheetTest, ThumbnailAveragesFourByFourBlocksPerChannel) {
  std::vector<uint32_t> frame(size_t(kFramePixels), 0);
  // Block (0, 0): red 0..15 (sum 120, mean 7.5 rounds to 8), green all 200,
  // blue 255 in one pixel only (255 / 16 = 15.9 rounds to 16); top bytes set
  // everywhere must not leak into the result.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      frame[size_t(y) * kFrameWidth + x] =
          0xAB000000u | (uint32_t(y * 4 + x) << 16) | (200u << 8) | (x == 3 && y == 3 ? 255u : 0u);
  // The last block, bottom right, white.
  for (int y = 476; y < 480; ++y)
    for (int x = 636; x < 640; ++x) frame[size_t(y) * kFrameWidth + x] = 0xFFFFFFu;
  // One word more than a thumbnail needs; its value shows whether the function wrote past the end.
  std::vector<uint32_t> thumb(size_t(kThumbWidth) * kThumbHeight + 1, 0xDEADBEEFu);
  Thumbnail(frame.data(), thumb.data());
  EXPECT_EQ(thumb[0], (8u << 16) | (200u << 8) | 16u);
  // The block to the right of the first is black, so a value above 0 would mean that pixels were
  // taken from across the border.
  EXPECT_EQ(thumb[1], 0u);
  EXPECT_EQ(thumb[size_t(kThumbWidth) * kThumbHeight - 1], 0xFFFFFFu);
  EXPECT_EQ(thumb.back(), 0xDEADBEEFu) << "nothing written past the thumbnail";
}

TEST(ContactSheetTest, TextIsClippedToTheImage) {
  const int w = 20, h = 10;
  // The image lies between two guard words. Text that leaves it at the top left or the bottom
  // right by a single word would change one of them.
  std::vector<uint32_t> image(size_t(w * h) + 2, 0);
  image.back() = 0xCAFEu;
  uint32_t* pixels = image.data() + 1;
  image[0] = 0xCAFEu;
  // Begins outside the image at the top and left with a size that reaches into it; the second text
  // begins inside and runs off the right and lower edges. Some pixels must be lit, so drawing
  // nothing is no way to pass.
  DrawText(pixels, w, h, -3, -4, "#8.s", 3, 0xFFFFFFu);
  DrawText(pixels, w, h, 15, 6, "RESPAWN JITTER 0123456789:-", 1, 0xFFFFFFu);
  EXPECT_EQ(image.front(), 0xCAFEu);
  EXPECT_EQ(image.back(), 0xCAFEu);
  int lit = 0;
  for (int i = 0; i < w * h; ++i) lit += pixels[i] != 0;
  EXPECT_GT(lit, 0);
  EXPECT_EQ(TextWidth("#13", 2), 34);
  // Every glyph the labels use exists and differs from the others.
  std::set<std::vector<uint32_t>> shapes;
  // 25 characters, each drawn alone in a cell of 6 by 8. The set keeps equal shapes once, so two
  // characters sharing one shape, such as a common substitute for unknown ones, would leave fewer
  // than 25.
  for (char ch : std::string("0123456789.:-#sAEIJNPRSTW")) {
    std::vector<uint32_t> cell(6 * 8, 0);
    DrawText(cell.data(), 6, 8, 0, 0, std::string(1, ch), 1, 1);
    EXPECT_GT(std::count(cell.begin(), cell.end(), 1u), 0) << "glyph '" << ch << "' is blank";
    shapes.insert(cell);
  }
  EXPECT_EQ(shapes.size(), 25u);
}

TEST(ContactSheetTest, KeepsTheFirstFrameOfEachSceneFromItsMiddleOn) {
  EXPECT_EQ(SceneMiddleMs(1), 4666);
  EXPECT_EQ(SceneMiddleMs(3), 15166) << "the middle of 14667..15666, rounded down";
  EXPECT_EQ(SceneMiddleMs(12), 50000);
  EXPECT_EQ(SceneMiddleMs(13), 56000);
  EXPECT_EQ(SceneMiddleMs(0), -1);
  EXPECT_EQ(SceneMiddleMs(14), -1);

  ContactSheet sheet;
  // The buffer is refilled with another colour between the calls, so the sheet shows which offer
  // was kept, and it must have taken its copy during Offer.
  std::vector<uint32_t> frame(size_t(kFramePixels), 0x404040u);
  sheet.Offer(4665, Scene{1, RespawnWalk}, frame.data());  // too early
  std::fill(frame.begin(), frame.end(), 0xFF0000u);
  sheet.Offer(4666, Scene{1, RespawnWalk}, frame.data());  // kept
  std::fill(frame.begin(), frame.end(), 0x00FF00u);
  sheet.Offer(4700, Scene{1, RespawnWalk}, frame.data());  // already kept
  sheet.Offer(12000, Scene{3, RespawnWalk}, frame.data()); // scene 3 too early
  sheet.Offer(22500, Scene{5, JitterWalk}, frame.data());
  sheet.Offer(60000, Scene{14, JitterWalk}, frame.data()); // no such scene: ignored
  EXPECT_FALSE(sheet.complete());
  // Scene 3 is missing although it was offered once, because 12000 ms is before its middle. The
  // list is in ascending order and does not contain the scene number 14.
  std::vector<int> missing = sheet.missing();
  EXPECT_EQ(missing, (std::vector<int>{2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13}));

  const std::vector<uint32_t> image = sheet.Compose();
  ASSERT_EQ(image.size(), size_t(kSheetWidth) * kSheetHeight);
  // Reads a pixel relative to one picture's top left corner. A slot is the scene number less 1,
  // filled row by row: with five columns slot 4 ends the first row and slot 5 starts the second.
  auto at = [&](int slot, int x, int y) {
    const int x0 = kSheetMargin + (slot % kSheetColumns) * (kThumbWidth + kSheetMargin);
    const int y0 = kSheetMargin + (slot / kSheetColumns) * (kThumbHeight + kSheetLabelHeight +
                                                            kSheetMargin);
    return image[size_t(y0 + y) * kSheetWidth + x0 + x];
  };
  EXPECT_EQ(at(0, 80, 60), 0xFF0000u) << "scene 1 shows the frame read at 4666 ms";
  EXPECT_EQ(at(4, 0, 0), 0x00FF00u) << "scene 5, top left";
  EXPECT_EQ(at(4, 159, 119), 0x00FF00u) << "scene 5, bottom right";
  EXPECT_NE(at(1, 80, 60), 0x00FF00u) << "scene 2 was never offered";
  // Each of the 13 labels draws something in the strip below its picture.
  for (int slot = 0; slot < 13; ++slot) {
    // Two colours at least: the background and the writing. y starts at kThumbHeight, the first
    // row below the picture, so the picture's own colours are left out.
    std::set<uint32_t> colours;
    for (int y = kThumbHeight; y < kThumbHeight + kSheetLabelHeight; ++y)
      for (int x = 0; x < kThumbWidth; ++x) colours.insert(at(slot, x, y));
    EXPECT_GE(colours.size(), 2u) << "label of scene " << slot + 1;
  }
}

// ---- Small output helpers ------------------------------------------------------------

TEST(FrameOutputTest, PartialNamesAndUpscaling) {
  // Joins the two parts with a star where the varying text goes. The temporary name stays in the
  // folder of the result and keeps its extension at the end. A dot in a folder name ("a.b/sheet")
  // or at the start of a file name (".hidden") does not begin an extension.
  const auto name = [](const std::string& path) {
    const PartialName n = PartialNameFor(path);
    return n.prefix + "*" + n.suffix;
  };
  EXPECT_EQ(name("show.mp4"), ".show.partial-*.mp4");
  EXPECT_EQ(name("out/show.mp4"), "out/.show.partial-*.mp4");
  EXPECT_EQ(name("a.b/sheet"), "a.b/.sheet.partial-*");
  EXPECT_EQ(name("/x/.hidden"), "/x/..hidden.partial-*");

  std::vector<uint32_t> frame(size_t(kFramePixels), 0);
  frame[0] = 0xFF123456u;                           // top byte dropped
  frame[size_t(kFramePixels) - 1] = 0x00ABCDEFu;    // bottom right
  frame[kFrameWidth + 1] = 0x00010203u;             // (1, 1)
  const int s = 3, w = kFrameWidth * s;
  // One byte more than the image, preset to 0x77 to catch a write past the end.
  std::vector<uint8_t> rgb(size_t(w) * kFrameHeight * s * 3 + 1, 0x77);
  UpscaleToRgb24(frame.data(), s, rgb.data());
  auto px = [&](int x, int y) {
    const uint8_t* p = rgb.data() + (size_t(y) * w + x) * 3;
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
  };
  for (int y = 0; y < s; ++y)
    for (int x = 0; x < s; ++x) EXPECT_EQ(px(x, y), 0x123456u) << x << "," << y;
  // At scale 3 source pixel (1, 1) covers output pixels 3 to 5 in both directions. The checks take
  // its first and last corner, (3, 3) and (5, 5), and the neighbours (3, 0) and (6, 6), which
  // belong to black pixels.
  EXPECT_EQ(px(s, 0), 0u);
  EXPECT_EQ(px(s, s), 0x010203u);
  EXPECT_EQ(px(2 * s - 1, 2 * s - 1), 0x010203u);
  EXPECT_EQ(px(2 * s, 2 * s), 0u);
  EXPECT_EQ(px(w - 1, kFrameHeight * s - 1), 0xABCDEFu);
  EXPECT_EQ(px(w - s, kFrameHeight * s - s), 0xABCDEFu);
  EXPECT_EQ(rgb.back(), 0x77) << "nothing written past the image";

  std::vector<uint32_t> words(size_t(kFramePixels) * 4 + 1, 0x77777777u);
  UpscaleWords(frame.data(), 2, words.data());
  EXPECT_EQ(words[0], 0x123456u);
  // A row is 1280 words at scale 2, so 1281 is output pixel (1, 1), still the first source pixel.
  // Its top byte 0xFF must be gone here too.
  EXPECT_EQ(words[1281], 0x123456u);
  EXPECT_EQ(words[size_t(kFramePixels) * 4 - 1], 0xABCDEFu);
  EXPECT_EQ(words.back(), 0x77777777u);
}

// Hashes computed on worker threads come back in frame order, each the
// frame hash of the frame as it was handed over (the caller draws the next
// frame over the same buffer at once), whatever the number of workers.
TEST(FrameHasherTest, HashesComeBackInFrameOrderAndMatchTheFrameHash) {
  constexpr int kFrames = 40;
  std::vector<uint64_t> expected;
  std::vector<uint32_t> frame(static_cast<size_t>(kFramePixels));
  for (int n = 0; n < kFrames; ++n) {
    // A pattern that differs from pixel to pixel, and through the exclusive or with n from frame
    // to frame. Swapped or mixed frames would therefore give other hashes.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint32_t(i * 2654435761u) ^ uint32_t(n);
    expected.push_back(FrameHash(frame.data(), kFramePixels));
  }
  for (int workers : {0, 1, 3, 8}) {
    std::vector<int64_t> order;
    std::vector<uint64_t> hashes;
    // The callback appends to plain vectors without a lock. That is sound as long as the hasher
    // calls it one frame at a time and has made its last call before Finish returns.
    FrameHasher hasher(workers, [&](int64_t n, int32_t elapsed, uint64_t hash) {
      EXPECT_EQ(elapsed, int32_t(n * 16)) << workers << " workers";
      order.push_back(n);
      hashes.push_back(hash);
      return true;
    });
    for (int n = 0; n < kFrames; ++n) {
      // Written over the frame passed to Add a moment earlier, which a worker may not have hashed
      // yet. Add must have copied the pixels; otherwise the hashes would be of a later or a
      // half-drawn frame.
      for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint32_t(i * 2654435761u) ^ uint32_t(n);
      ASSERT_TRUE(hasher.Add(n, n * 16, frame.data()));
    }
    ASSERT_TRUE(hasher.Finish());
    std::vector<int64_t> wantOrder(kFrames);
    for (int n = 0; n < kFrames; ++n) wantOrder[size_t(n)] = n;
    EXPECT_EQ(order, wantOrder) << workers << " workers";
    EXPECT_EQ(hashes, expected) << workers << " workers";
  }
}

// An Emit that fails (standard output gone) stops the hashes there: nothing
// after it is emitted, Add and Finish say so, and the workers still end.
TEST(FrameHasherTest, AFailedEmitStopsTheRun) {
  std::vector<uint32_t> frame(static_cast<size_t>(kFramePixels), 7);
  for (int workers : {0, 2}) {
    int emitted = 0;
    // With workers, the failure at frame 5 may reach Add some frames later, so the loop runs until
    // a refusal comes and does not expect it at a fixed frame.
    bool refused = false;
    {
      // Frames 0 to 4 are accepted and 5 is refused, which makes six calls. The hasher is
      // destroyed before they are counted, so a call made while it shuts down would be counted
      // too, and a worker that did not end would hang the test here.
      FrameHasher hasher(workers, [&](int64_t n, int32_t, uint64_t) {
        EXPECT_LE(n, 5) << workers << " workers";
        ++emitted;
        return n < 5;
      });
      for (int n = 0; n < 30 && !refused; ++n) refused = !hasher.Add(n, 0, frame.data());
      EXPECT_FALSE(hasher.Finish()) << workers << " workers";
    }
    EXPECT_EQ(emitted, 6) << workers << " workers";
  }
}

// When the worker threads cannot be had (here: too little address space for
// their stacks, so that none or only some of them start), the hasher stops
// those that did and hashes every frame on the caller's thread: the same
// hashes in the same order, and no thread left behind. Run in a child
// process, whose address-space limit cannot hurt the other tests.
TEST(FrameHasherTest, WithoutItsThreadsItHashesOnTheCallersThread) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
#else
  constexpr int kFrames = 12, kWorkers = 8;
  pthread_attr_t attr;
  size_t stack = 0;
  // The default stack size decides how much address space one worker takes, and it depends on the
  // machine, so it is asked for and not assumed.
  ASSERT_EQ(pthread_getattr_default_np(&attr), 0);
  ASSERT_EQ(pthread_attr_getstacksize(&attr, &stack), 0);
  pthread_attr_destroy(&attr);
  // Room for two frame buffers per worker with 8 KiB spare for each: 16 * (1228800 + 8192) =
  // 19791872 bytes. The cases add to this, so that the threads and not the buffers run short.
  const size_t slots = size_t(kWorkers) * 2 * (size_t(kFramePixels) * 4 + 8192);
  struct Case {
    const char* name;
    size_t room;  // address space beyond what the child already has
  } cases[] = {
      {"no worker starts", slots + (1u << 20)},
      {"one worker starts", slots + stack + stack / 2},
  };
  for (const Case& c : cases) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // Whatever happens in the child must end in _exit. An exception that left this block would
    // continue in a second copy of the test program, which would go on to run the remaining tests.
    if (child == 0) try {
      std::vector<uint32_t> frame(static_cast<size_t>(kFramePixels));
      std::vector<uint64_t> expected, hashes;
      // Memory is reserved before the limit is set, so storing the hashes later needs no new
      // address space.
      expected.reserve(kFrames), hashes.reserve(kFrames);
      for (int n = 0; n < kFrames; ++n) {
        std::fill(frame.begin(), frame.end(), uint32_t(n) * 0x01010101u);
        expected.push_back(FrameHash(frame.data(), kFramePixels));
      }
      size_t pages = 0;
      // The first number in statm is the process's total virtual size in pages, the quantity
      // RLIMIT_AS limits. It is read as late as possible, since whatever is mapped afterwards
      // comes out of the allowed room.
      if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%zu", &pages) != 1) pages = 0;
        std::fclose(f);
      }
      // Present size plus the room of this case. With 8 MiB stacks, 1 MiB beyond the buffers holds
      // no stack, while one and a half stacks hold one but not a second.
      const rlimit limit{pages * size_t(sysconf(_SC_PAGESIZE)) + c.room, RLIM_INFINITY};
      if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(10);
      FrameHasher hasher(kWorkers, [&](int64_t, int32_t, uint64_t hash) {
        hashes.push_back(hash);
        return true;
      });
      // Linux lists one entry per thread in this folder. One entry means the main thread alone: a
      // worker that did start must have ended by the time the constructor returns.
      int tasks = 0;
      for (auto it = std::filesystem::directory_iterator("/proc/self/task");
           it != std::filesystem::directory_iterator(); ++it)
        ++tasks;
      if (tasks != 1) _exit(11);
      for (int n = 0; n < kFrames; ++n) {
        std::fill(frame.begin(), frame.end(), uint32_t(n) * 0x01010101u);
        if (!hasher.Add(n, n * 16, frame.data())) _exit(12);
      }
      if (!hasher.Finish()) _exit(13);
      // The child's checks come back as its exit status because gtest failures recorded in the
      // child would be lost to the parent. Each number marks one place, listed in the message
      // below.
      _exit(hashes == expected ? 0 : 14);
    } catch (...) {
      _exit(15);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << c.name << ": ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << c.name << " (10: no limit set, 11: a thread left running, 12/13: a refused frame, 14: wrong hashes, 15: an exception)";
  }
#endif
}

// BT.709 in limited range from its definition, in double precision: Y,
// Cb, Cr of a colour (channels 0..255).
struct Bt709 {
  double y, cb, cr;
};
// Y spans 16 to 235, hence 219 steps, and Cb and Cr span 16 to 240, hence 224 around 128. The
// divisors are 2 * (1 - 0.0722) and 2 * (1 - 0.2126), which bring the colour differences to
// -0.5..0.5. Pure blue has b - luma = 255 * 0.9278, so its Cb is 128 + 112 = 240.
Bt709 Bt709Of(double r, double g, double b) {
  const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  return {16 + 219 * luma / 255, 128 + 224 * (b - luma) / 1.8556 / 255,
          128 + 224 * (r - luma) / 1.5748 / 255};
}

TEST(Yuv420Test, PrimariesAndGreysHaveTheirBt709Values) {
  struct Case {
    uint32_t rgb;
    int y, cb, cr;
  };
  const Case cases[] = {
      {0x000000, 16, 128, 128},  {0xFFFFFF, 235, 128, 128}, {0x808080, 126, 128, 128},
      {0xFF0000, 63, 102, 240},  {0x00FF00, 173, 42, 26},   {0x0000FF, 32, 240, 118},
      {0xAB000000, 16, 128, 128},  // the top byte is not a colour
  };
  std::vector<uint32_t> frame(static_cast<size_t>(kFramePixels));
  std::vector<uint8_t> out(Yuv420Bytes(1));
  // The output is three planes one after another: a full one for Y, then a quarter each for Cb and
  // Cr. The checks read the first and last Y, the first Cb and the last Cr, so a misplaced plane
  // shows up as well as a wrong value.
  const size_t chroma = size_t(kFramePixels) / 4;
  for (const Case& c : cases) {
    std::fill(frame.begin(), frame.end(), c.rgb);
    ConvertToYuv420(frame.data(), 1, out.data());
    EXPECT_EQ(out[0], c.y) << std::hex << c.rgb;
    EXPECT_EQ(out[size_t(kFramePixels) - 1], c.y) << std::hex << c.rgb;
    EXPECT_EQ(out[size_t(kFramePixels)], c.cb) << std::hex << c.rgb;
    EXPECT_EQ(out[size_t(kFramePixels) + 2 * chroma - 1], c.cr) << std::hex << c.rgb;
  }
}

// Noise with junk in the top byte, at scale 1 (the vector code) and 2: each
// value is the documented integer formula, and within 1 of BT.709 itself.
TEST(Yuv420Test, EveryValueFollowsTheDocumentedFormula) {
  std::vector<uint32_t> frame(static_cast<size_t>(kFramePixels));
  // The start is fixed, so the noise is the same in each run and a failure can be repeated.
  uint32_t state = 99;
  for (uint32_t& v : frame) {
    state = state * 1664525u + 1013904223u;
    v = state;
  }
  // Finds the source pixel of an output position by dividing by the scale, then takes one channel.
  // The shift binds tighter than the mask, so the top byte never gets into the result.
  auto channel = [&](int scale, int x, int y, int shift) {
    return int(frame[size_t(y / scale) * kFrameWidth + size_t(x / scale)] >> shift & 0xFF);
  };
  for (int scale : {1, 2}) {
    const int width = kFrameWidth * scale, height = kFrameHeight * scale;
    std::vector<uint8_t> out(Yuv420Bytes(scale));
    ConvertToYuv420(frame.data(), scale, out.data());
    // Shared by both loops of a scale: after five mismatches the rest is skipped, which keeps a
    // systematic error from printing hundreds of thousands of lines.
    int wrong = 0;
    for (int y = 0; y < height && wrong < 5; ++y)
      for (int x = 0; x < width && wrong < 5; ++x) {
        const int r = channel(scale, x, y, 16), g = channel(scale, x, y, 8), b = channel(scale, x, y, 0);
        // Weights in units of 1/16384, with 8192 added to round to nearest. White: 14072 * 255 =
        // 3588360, plus 8192, shifted by 14 gives 219, so Y is 235.
        const int want = 16 + ((2992 * r + 10064 * g + 1016 * b + 8192) >> 14);
        const int got = out[size_t(y) * width + x];
        if (got != want || std::abs(got - Bt709Of(r, g, b).y) > 1) {
          ADD_FAILURE() << "scale " << scale << ": Y at " << x << "," << y << " is " << got
                        << ", not " << want;
          ++wrong;
        }
      }
    const uint8_t* cbPlane = out.data() + size_t(width) * height;
    const uint8_t* crPlane = cbPlane + size_t(width / 2) * (height / 2);
    for (int y = 0; y < height && wrong < 5; y += 2)
      for (int x = 0; x < width && wrong < 5; x += 2) {
        // Chroma comes from the sum over a block of four pixels. At scale 2 the four are copies of
        // one source pixel; at scale 1 they are four different ones, so that pass tests the
        // averaging.
        int sr = 0, sg = 0, sb = 0;
        for (int k = 0; k < 4; ++k) {
          sr += channel(scale, x + k % 2, y + k / 2, 16);
          sg += channel(scale, x + k % 2, y + k / 2, 8);
          sb += channel(scale, x + k % 2, y + k / 2, 0);
        }
        // The shift is 16 and not 14 because the sums are four times too large. The weights of
        // each row add up to 0, so a grey gives 128 exactly. A blue block has sb = 1020: 7196 *
        // 1020 + 32768 = 7372688, shifted by 16 is 112, and Cb is 240.
        const int wantCb = 128 + ((-1649 * sr - 5547 * sg + 7196 * sb + 32768) >> 16);
        const int wantCr = 128 + ((7196 * sr - 6537 * sg - 659 * sb + 32768) >> 16);
        const Bt709 exact = Bt709Of(sr / 4.0, sg / 4.0, sb / 4.0);
        // One chroma value per block, in rows of width / 2.
        const size_t c = size_t(y / 2) * (width / 2) + size_t(x / 2);
        if (cbPlane[c] != wantCb || crPlane[c] != wantCr || std::abs(cbPlane[c] - exact.cb) > 1 ||
            std::abs(crPlane[c] - exact.cr) > 1) {
          ADD_FAILURE() << "scale " << scale << ": Cb, Cr of the block at " << x << "," << y
                        << " are " << int(cbPlane[c]) << ", " << int(crPlane[c]) << ", not "
                        << wantCb << ", " << wantCr;
          ++wrong;
        }
      }
  }
}

}  // namespace
