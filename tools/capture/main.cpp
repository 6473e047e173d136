// capture: renders the whole show offline, frame after frame on a virtual
// clock, to an MP4 or a folder of PNG frames, with --hashes and an optional
// contact sheet. This is the run that ties the parts together: the command
// line (capture_options.h), the track and the frames (capture_run.h), the
// output (frame_output.h), the hashes (frame_hasher.h), the sheet
// (contact_sheet.h) and the progress line (progress.h).
//
// Until the output is begun a stop signal ends the program at once
// (stop_signals.h). From then on every way the run can fail goes through one
// abort path: the progress line is ended, the output not yet in place is
// taken back (ffmpeg ended, the temporary file or folder removed), and one
// line says why: the failure, or the stop signal that came (exit code 130).
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "platform/api/standard_streams.h"
#include "show_version.h"
#include "tools/capture/atomic_output.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/capture_run.h"
#include "tools/capture/contact_sheet.h"
#include "tools/capture/frame_hasher.h"
#include "tools/capture/frame_output.h"
#include "tools/capture/progress.h"
#include "tools/capture/stop_signals.h"
#include "tools/capture/worker_threads.h"

namespace {

bool Flushed(std::FILE* f) { return std::fflush(f) == 0 && !std::ferror(f); }

std::unique_ptr<FrameOutput> MakeOutput(const CaptureOptions& options, const MusicWindow& music,
                                        double seconds) {
  switch (options.outputKind) {
    case OutputKind::kMp4: {
      Mp4Settings s;
      s.path = options.output;
      s.fps = options.fps;
      s.scale = options.scale;
      s.music = music.isOpen() ? options.music : "";
      s.seconds = seconds;
      s.preset = options.preset;
      s.crf = options.crf;
      return MakeMp4Output(s);
    }
    case OutputKind::kPngFolder:
      return MakePngFolderOutput(options.output, options.scale);
    case OutputKind::kNone:
      break;
  }
  return nullptr;
}

OutputError HashesFailed() {
  return {kExitOutput, "cannot write the hashes to standard output: " + ErrnoText()};
}

void SayMissingScenes(const ContactSheet& sheet) {
  const std::vector<int> missing = sheet.missing();
  if (missing.empty()) return;
  std::string list;
  for (int k : missing) list += (list.empty() ? "" : ", ") + std::to_string(k);
  std::fprintf(stderr,
               "capture: the run ended before the middle of scene(s) %s; the contact sheet "
               "shows them empty (a run of 57 s or more reaches all 13)\n",
               list.c_str());
}

// Without --music and without the track in the current folder, an installed
// capture plays the installed track: SHOW_TRACK_FROM_BINDIR from the folder
// the program itself lies in. In the build tree there is none, and the
// default name stays (and its message, when it is missing).
void FindInstalledTrack(CaptureOptions* options) {
  if (options->music != CaptureOptions{}.music || access(options->music.c_str(), F_OK) == 0) return;
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return;
  std::string track(self, static_cast<size_t>(n));
  const size_t slash = track.rfind('/');
  if (slash == std::string::npos) return;
  track.resize(slash + 1);
  track += SHOW_TRACK_FROM_BINDIR;
  if (access(track.c_str(), R_OK) == 0) options->music = track;
}

// Answers --help, --version and a bad command line: -1 to go on with
// *options, else the exit code to end with.
int ReadCommandLine(int argc, char** argv, CaptureOptions* options) {
  std::string error;
  const std::string program = CaptureProgramName(argc > 0 ? argv[0] : nullptr);
  switch (ParseCaptureOptions(argc, argv, options, &error)) {
    case ParseOutcome::kHelp:
      std::fputs(CaptureUsage(program).c_str(), stdout);
      return Flushed(stdout) ? kExitOk : kExitOutput;
    case ParseOutcome::kVersion:
      std::printf("capture (line-field) %s\n", kShowVersion);
      return Flushed(stdout) ? kExitOk : kExitOutput;
    case ParseOutcome::kError:
      std::fprintf(stderr, "capture: %s\nTry '%s --help'.\n", error.c_str(), program.c_str());
      return kExitBadArguments;
    case ParseOutcome::kRun:
      break;
  }
  return -1;
}

// Opens the track: -1 to go on (with it, or silently when it is unusable and
// --silent-if-no-music says so), else the exit code to end with.
int OpenMusic(const CaptureOptions& options, MusicWindow* music) {
  std::string error;
  if (music->Open(options.music, &error)) return -1;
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
  return -1;
}

// The frames go to the output, the hashes and the sheet; false, with
// *failure, at the first that fails or at a stop signal.
struct FrameSinks {
  FrameOutput* output;  // null: none
  FrameHasher* hasher;  // null: no --hashes
  ContactSheet* sheet;  // null: none
  Progress* progress;
};

bool RenderFrames(CaptureRun& run, int64_t frames, const FrameSinks& sinks, OutputError* failure) {
  const OutputError interrupted{kExitInterrupted, "interrupted"};
  for (int64_t n = 0; n < frames; ++n) {
    if (StopSignal()) return Fail(failure, interrupted.exitCode, interrupted.message);
    run.Next();
    if (sinks.output && !sinks.output->Write(run.frame(), failure)) return false;
    if (sinks.hasher && !sinks.hasher->Add(n, run.elapsed(), run.frame())) {
      *failure = HashesFailed();
      return false;
    }
    if (sinks.sheet) sinks.sheet->Offer(run.elapsed(), run.drawnScene(), run.frame());
    sinks.progress->Update(n + 1);
  }
  if (StopSignal()) return Fail(failure, interrupted.exitCode, interrupted.message);
  if (sinks.hasher && (!sinks.hasher->Finish() || !Flushed(stdout))) {
    *failure = HashesFailed();
    return false;
  }
  return true;
}

// --hashes: one line per frame on standard output, "frame elapsed_ms hash".
FrameHasher HashesToStandardOutput(int workers) {
  return FrameHasher(workers, [](int64_t frame, int32_t elapsed, uint64_t hash) {
    return std::printf("%06" PRId64 " %d %016" PRIx64 "\n", frame, elapsed, hash) >= 0;
  });
}

// Writes the contact sheet to `path` and says which scenes it shows empty.
bool WriteSheet(const ContactSheet& sheet, const std::string& path, OutputError* failure) {
  const std::vector<uint32_t> image = sheet.Compose();
  if (!WritePngAtomically(path, image.data(), kSheetWidth, kSheetHeight, failure)) return false;
  SayMissingScenes(sheet);
  return true;
}

void SaySummary(const CaptureOptions& options, int64_t frames, double seconds, bool withMusic, double took) {
  std::string where = options.output;
  if (!options.contactSheet.empty()) where += (where.empty() ? "" : " and ") + options.contactSheet;
  if (where.empty()) where = "standard output";
  std::fprintf(stderr,
               "capture: %" PRId64 " frames (%.2f s at %d fps, %dx%d%s) to %s in %.1f s "
               "(%.0f frames/s)\n",
               frames, seconds, options.fps, kFrameWidth * options.scale, kFrameHeight * options.scale,
               withMusic ? "" : ", silent", where.c_str(), took, took > 0 ? double(frames) / took : 0.0);
}

int Run(int argc, char** argv) {
  CaptureOptions options;
  const int answered = ReadCommandLine(argc, argv, &options);
  if (answered >= 0) return answered;
  FindInstalledTrack(&options);
  InstallStopSignals();
  MusicWindow music;
  const int unusable = OpenMusic(options, &music);
  if (unusable >= 0) return unusable;

  // The track is read through once for its audible length only when the
  // length is not given.
  const bool lengthGiven = options.frames > 0 || options.lengthMs > 0;
  const int64_t frames = CaptureFrameCount(options, lengthGiven ? -1.0 : music.audibleSeconds());
  const double seconds = double(frames) / options.fps;
  std::unique_ptr<FrameOutput> output = MakeOutput(options, music, seconds);

  // From here on there is output to clean up: a stop signal ends the run
  // through the abort path, not the program at once.
  ArmStopCleanup();
  Progress progress(!options.quiet && ::isatty(STDERR_FILENO), frames);
  bool complete = false;  // the output is in place, the hashes all written
  const auto abort = [&](const OutputError& failure) {
    progress.End();
    if (output && !complete) output->Abort();
    if (StopSignal() && !complete) {
      std::fprintf(stderr, "capture: interrupted (signal %d); nothing was left behind\n",
                   StopSignal());
      return int(kExitInterrupted);
    }
    std::fprintf(stderr, "capture: %s\n", failure.message.c_str());
    return failure.exitCode;
  };

  OutputError failure;
  // Find out now, not after the whole run, whether the sheet can be written.
  if (!options.contactSheet.empty() && !CheckOutputFile(options.contactSheet, &failure))
    return abort(failure);
  if (output && !output->Begin(&failure)) return abort(failure);
  progress.Start();

  std::unique_ptr<ContactSheet> sheet;
  if (!options.contactSheet.empty()) sheet = std::make_unique<ContactSheet>();
  CaptureRun run(options.fps, &music);
  FrameHasher hasher = HashesToStandardOutput(options.hashes ? WorkerThreadsForThisMachine() : 0);
  const FrameSinks sinks{output.get(), options.hashes ? &hasher : nullptr, sheet.get(), &progress};
  if (!RenderFrames(run, frames, sinks, &failure)) return abort(failure);
  if (output && !output->Finish(&failure)) return abort(failure);
  complete = true;
  progress.End();

  if (sheet && !WriteSheet(*sheet, options.contactSheet, &failure)) return abort(failure);
  if (!options.quiet) SaySummary(options, frames, seconds, music.isOpen(), progress.Seconds());
  return kExitOk;
}

}  // namespace

// What cannot be had on the way (memory, a thread) ends the run as any other
// failure does: as the run unwinds, the output not yet in place is taken
// back (ffmpeg ended, the temporary file or folder removed) and the progress
// line ended; one line says why.
// Closed standard streams become /dev/null before anything is opened: the
// hashes and messages go nowhere rather than into a frame or the track.
SHOW_OPEN_CLOSED_STANDARD_STREAMS_FIRST

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("capture: out of memory\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "capture: cannot go on: %s\n", e.what());
  }
  return kExitInternal;
}
