// capture: renders the whole show offline, frame after frame on a virtual
// clock, to an MP4 or a folder of PNG frames, with an optional contact sheet.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "show_version.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/capture_run.h"
#include "tools/capture/contact_sheet.h"
#include "tools/capture/frame_hasher.h"
#include "tools/capture/frame_output.h"
#include "tools/capture/stop_signals.h"

namespace {

using Clock = std::chrono::steady_clock;

// The progress line on standard error, redrawn in place with a carriage return. When shown_ is
// false, Update and End print nothing, but Seconds still measures from construction, which the
// closing summary in main relies on.
class Progress {
 public:
  Progress(bool shown, int64_t total) : shown_(shown), total_(total), start_(Clock::now()) {}

  // Redraws at most every 100 ms, so a fast run does not spend its time on the terminal. The last
  // frame (done == total_) skips that limit, so the line ends on the full count.
  void Update(int64_t done) {
    if (!shown_) return;
    const auto now = Clock::now();
    if (done < total_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double fps = seconds > 0 ? double(done) / seconds : 0.0;
    // The average rate since the start gives the time left: 300 of 1200 frames in 5 s is 60 fps,
    // so 900 / 60 = 15 s, shown as 0:15.
    const double left = fps > 0 ? double(total_ - done) / fps : 0.0;
    constexpr int kBar = 24;
    // Integer division rounds down, so the bar fills only with the last frame: 300 * 24 / 1200 = 6
    // marks. A total of 0 counts as full and avoids dividing by zero.
    const int filled = total_ > 0 ? int(done * kBar / total_) : kBar;
    char bar[kBar + 1];
    for (int i = 0; i < kBar; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kBar] = '\0';
    const int l = int(left + 0.5);
    std::fprintf(stderr, "\rcapture [%s] %" PRId64 "/%" PRId64 " frames  %6.1f fps  %d:%02d left ",
                 bar, done, total_, fps, l / 60, l % 60);
    std::fflush(stderr);
  }

  // Ends the line so that the next message starts on a fresh one. Clearing shown_ makes a second
  // call harmless, as happens when a failed write has already ended the line before Interrupted
  // does.
  void End() {
    if (shown_) std::fputc('\n', stderr);
    shown_ = false;
  }

  double Seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

 private:
  bool shown_;
  int64_t total_;
  Clock::time_point start_;
  Clock::time_point last_{};
};

int Report(const OutputError& e) {
  std::fprintf(stderr, "capture: %s\n", e.message.c_str());
  return e.exitCode;
}

// The common end of a stopped run. If a signal arrived during a failed Write, main has already
// called Abort, so Abort must stand a second call. output is null when the run makes neither a
// video nor a PNG folder.
int Interrupted(FrameOutput* output, Progress* progress) {
  progress->End();
  if (output) output->Abort();
  std::fprintf(stderr, "capture: interrupted (signal %d); nothing was left behind\n", StopSignal());
  return kExitInterrupted;
}

}  // namespace

int main(int argc, char** argv) {
  CaptureOptions options;
  std::string error;
  const std::string program = CaptureProgramName(argc > 0 ? argv[0] : nullptr);
  switch (ParseCaptureOptions(argc, argv, &options, &error)) {
    case ParseOutcome::kHelp:
      std::fputs(CaptureUsage(program).c_str(), stdout);
      // Flushing here brings out write errors still hidden by buffering, so help sent to a full
      // disk ends with kExitOutput, not with success.
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitOk : kExitOutput;
    case ParseOutcome::kVersion:
      std::printf("capture (line-field) %s\n", kShowVersion);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitOk : kExitOutput;
    case ParseOutcome::kError:
      std::fprintf(stderr, "capture: %s\nTry '%s --help'.\n", error.c_str(), program.c_str());
      return kExitBadArguments;
    case ParseOutcome::kRun:
      break;
  }
  // This comes before the music is opened, so a signal during a long open is already handled. It
  // also turns a broken pipe into a failed write, which the error paths below need in order to
  // clean up.
  InstallStopSignals();

  MusicWindow music;
  if (!music.Open(options.music, &error)) {
    if (!options.silentIfNoMusic) {
      std::fprintf(stderr,
                   "capture: the music file '%s' is unusable: %s\n"
                   "(--silent-if-no-music renders without it, at music level 0)\n",
                   options.music.c_str(), error.c_str());
      return kExitMusic;
    }
    if (!options.quiet)
      std::fprintf(stderr, "capture: the music file '%s' is unusable (%s): rendering silently\n",
                   options.music.c_str(), error.c_str());
  }

  // The track is read through once for its audible length only when the
  // length is not given.
  const bool lengthGiven = options.frames > 0 || options.lengthMs > 0;
  const int64_t frames = CaptureFrameCount(options, lengthGiven ? -1.0 : music.audibleSeconds());
  // Taken from the whole number of frames, not from the requested length, so it matches what is
  // rendered: 90 frames at 60 fps give 1.5 s.
  const double seconds = double(frames) / options.fps;

  std::unique_ptr<FrameOutput> output;
  if (options.outputKind == OutputKind::kMp4) {
    Mp4Settings s;
    s.path = options.output;
    s.fps = options.fps;
    s.scale = options.scale;
    // After a failed open that --silent-if-no-music let pass, the path is left empty, so the
    // output is not given a track that could not be read.
    s.music = music.isOpen() ? options.music : "";
    s.seconds = seconds;
    s.preset = options.preset;
    s.crf = options.crf;
    output = MakeMp4Output(s);
  } else if (options.outputKind == OutputKind::kPngFolder) {
    output = MakePngFolderOutput(options.output, options.scale);
  }

  // From here on there is output to clean up: a stop signal ends the run
  // below, not the program at once.
  ArmStopCleanup();
  OutputError failure;
  // Find out now, not after the whole run, whether the sheet can be written.
  if (!options.contactSheet.empty() && !CheckOutputFile(options.contactSheet, &failure))
    return Report(failure);
  // The sheet's path is checked first, so a bad one returns before any output has begun. Abort
  // also follows a failed Begin, so it must cope with an output that was only partly set up.
  if (output && !output->Begin(&failure)) {
    output->Abort();
    return Report(failure);
  }

  std::unique_ptr<ContactSheet> sheet;
  if (!options.contactSheet.empty()) sheet = std::make_unique<ContactSheet>();
  // Only a terminal gets the moving line; redirected to a file, it would pile up carriage returns.
  Progress progress(!options.quiet && ::isatty(STDERR_FILENO), frames);
  CaptureRun run(options.fps, &music);
  // The callback prints one line per frame and returns whether printf succeeded: frame 7 with
  // elapsed 117 begins "000007 117 ", followed by the hash as 16 hex digits.
  FrameHasher hasher(options.hashes ? FrameHasher::WorkersForThisMachine() : 0,
                     [](int64_t frame, int32_t elapsed, uint64_t hash) {
                       return std::printf("%06" PRId64 " %d %016" PRIx64 "\n", frame, elapsed,
                                          hash) >= 0;
                     });

  // Each turn renders one frame, and the output, the hasher and the sheet all take that same frame
  // before the next turn. The stop flag is read once per turn, so a signal between frames ends the
  // loop early.
  for (int64_t n = 0; n < frames; ++n) {
    if (StopSignal()) break;
    run.Next();
    if (output && !output->Write(run.frame(), &failure)) {
      progress.End();
      output->Abort();
      // A signal can itself make Write fail. It takes precedence over the error: the run then ends
      // through Interrupted with its own exit code.
      if (StopSignal()) break;
      return Report(failure);
    }
    if (options.hashes && !hasher.Add(n, run.elapsed(), run.frame())) {
      progress.End();
      if (output) output->Abort();
      std::fprintf(stderr, "capture: cannot write the hashes to standard output: %s\n",
                   std::strerror(errno));
      return kExitOutput;
    }
    if (sheet) sheet->Offer(run.elapsed(), run.drawnScene(), run.frame());
    progress.Update(n + 1);
  }
  // Catches both breaks out of the loop and a signal that came during the last frame, before any
  // output is finished.
  if (StopSignal()) return Interrupted(output.get(), &progress);
  // The hashes are completed before the output is, so that a failure here can still abort it. The
  // flush forces out buffered lines, and ferror also catches an earlier failed write.
  if (options.hashes && (!hasher.Finish() || std::fflush(stdout) != 0 || std::ferror(stdout))) {
    progress.End();
    if (output) output->Abort();
    std::fprintf(stderr, "capture: cannot write the hashes to standard output: %s\n",
                 std::strerror(errno));
    return kExitOutput;
  }
  // As in the loop, a signal outranks the error it may have caused. Once Finish has succeeded, the
  // flag is not read again: the sheet and the summary still follow.
  if (output && !output->Finish(&failure)) {
    if (StopSignal()) return Interrupted(output.get(), &progress);
    progress.End();
    output->Abort();
    return Report(failure);
  }
  progress.End();

  if (sheet) {
    const std::vector<uint32_t> image = sheet->Compose();
    // The video or folder is already finished, so a failure here sets the exit code but does not
    // abort it.
    if (!WritePngAtomically(options.contactSheet, image.data(), kSheetWidth, kSheetHeight,
                            &failure))
      return Report(failure);
    const std::vector<int> missing = sheet->missing();
    if (!missing.empty()) {
      std::string list;
      for (int k : missing) list += (list.empty() ? "" : ", ") + std::to_string(k);
      std::fprintf(stderr,
                   "capture: the run ended before the middle of scene(s) %s; the contact sheet "
                   "shows them empty (a run of 57 s or more reaches all 13)\n",
                   list.c_str());
    }
  }

  if (!options.quiet) {
    // Counted from the construction of progress: opening the music and Begin are left out,
    // finishing the output and writing the sheet are included.
    const double took = progress.Seconds();
    std::string where = options.output;
    if (!options.contactSheet.empty())
      where += (where.empty() ? "" : " and ") + options.contactSheet;
    if (where.empty()) where = "standard output";
    // The summary goes to standard error, which leaves standard output to the hash lines alone.
    std::fprintf(stderr,
                 "capture: %" PRId64 " frames (%.2f s at %d fps, %dx%d%s) to %s in %.1f s "
                 "(%.0f frames/s)\n",
                 frames, seconds, options.fps, 640 * options.scale, 480 * options.scale,
                 music.isOpen() ? "" : ", silent", where.c_str(), took,
                 took > 0 ? double(frames) / took : 0.0);
  }
  return kExitOk;
}
