/*
 * Writes rendered frames to disk, either as a video through an ffmpeg child process or as numbered
 * PNG files made by worker threads, and writes single files too. The data first goes under a
 * unique partial name beside the target and is renamed to the target once complete. The two frame
 * outputs are used as Begin, Write per frame, then Finish; Abort cleans up from any point and also
 * runs in their destructors. Partial names carry their maker's pid, by which a later run finds and
 * removes those left by a process that is gone.
 */
#include "tools/capture/frame_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "linefield/line_field.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/yuv420.h"
#include "tools/capture/stop_signals.h"
#include "tools/pngwriter/png_writer.h"

extern char** environ;

namespace {

// Fills in *error if there is one and returns false, so a failing path is a single return
// statement.
bool Fail(OutputError* error, int code, const std::string& message) {
  if (error) {
    error->exitCode = code;
    error->message = message;
  }
  return false;
}

// Has to be read before another call can change errno, which is why some paths below store the
// text before they call Abort.
std::string Errno() { return std::strerror(errno); }

// Replaces every `from` in text by `to`.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // An empty `from` matches at every position, so the loop would not move on as intended.
  if (from.empty()) return text;
  // The search goes on behind the inserted text, so a `to` that contains `from` is not replaced
  // again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

using Clock = std::chrono::steady_clock;

// Measured on the steady clock: setting the system time cannot make ffmpeg look stalled.
double SecondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// The folder part of a path, with its slash ("" for a bare name).
std::string FolderOf(const std::string& path) {
  // Keeping the slash lets callers append a name directly: "out/a.mp4" gives "out/", and "a.mp4"
  // gives "".
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// A name no other run picks: "PID-RANDOM".
std::string UniqueTag() {
  // Separates two tags made in this process even when the clock reads the same for both.
  static std::atomic<uint64_t> counter{0};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t x = uint64_t(now.tv_nsec) ^ (uint64_t(now.tv_sec) << 30) ^
               (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(::getpid()) << 40);
  // Spreads the high bits downwards, because the digits below are taken from the low end.
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // The plain pid in front is the part MakerOf reads back.
  std::string tag = std::to_string(::getpid()) + "-";
  for (int i = 0; i < 8; ++i, x /= 36) tag += kDigits[x % 36];
  return tag;
}

// Creates `prefix` + tag + `suffix` exclusively, as a file (fd returned) or a
// folder (0 returned); -1 with errno on failure.
int CreateExclusive(const PartialName& name, bool folder, std::string* made) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = name.prefix + UniqueTag() + name.suffix;
    // Both calls fail with EEXIST when the name is taken instead of reusing it, so a success means
    // the entry is new and ours. A folder returns 0, which is not a descriptor and must not be
    // closed.
    const int fd = folder ? ::mkdir(path.c_str(), 0777)
                          : ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      *made = path;
      return fd;
    }
    // A taken name is worth another tag; any other error would come back with each new name.
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

// The process that made a temporary name, from its "PID-" part; 0 if none.
pid_t MakerOf(const std::string& name, const PartialName& pattern) {
  // Folder entries are bare names, so they are compared with the last part of the prefix.
  const size_t slash = pattern.prefix.find_last_of('/');
  const std::string base = slash == std::string::npos ? pattern.prefix : pattern.prefix.substr(slash + 1);
  if (name.compare(0, base.size(), base) != 0) return 0;
  // The length is tested first, so the prefix and suffix cannot overlap and the subtraction cannot
  // wrap below zero.
  if (name.size() < base.size() + pattern.suffix.size() ||
      name.compare(name.size() - pattern.suffix.size(), pattern.suffix.size(), pattern.suffix) != 0)
    return 0;
  long long pid = 0;
  size_t at = base.size();
  // With prefix ".clip.partial-" and suffix ".mp4", ".clip.partial-4711-abcd2345.mp4" gives 4711.
  // The bound in the loop stops a long run of digits before it overflows.
  for (; at < name.size() && name[at] >= '0' && name[at] <= '9' && pid < (1ll << 31); ++at)
    pid = pid * 10 + (name[at] - '0');
  // A pid of 0 has to be refused, since kill would take it as the caller's own process group.
  if (at == base.size() || at >= name.size() || name[at] != '-' || pid <= 0 || pid >= (1ll << 31))
    return 0;
  return pid_t(pid);
}

// Calls `remove` on each temporary name of `pattern` whose maker no longer
// runs (what a killed capture left behind). Live runs' names are left alone.
template <typename Remove>
void RemoveStalePartials(const PartialName& pattern, Remove remove) {
  const std::string folder = FolderOf(pattern.prefix);
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  // Collected first and removed after closedir, so the folder does not change while it is being
  // read.
  std::vector<std::string> stale;
  while (dirent* e = readdir(dir)) {
    const pid_t maker = MakerOf(e->d_name, pattern);
    // Signal 0 sends nothing and only tests for the process. EPERM means that it exists under
    // another user, so ESRCH alone counts as gone. A pid in use again by another process keeps its
    // file.
    if (maker > 0 && ::kill(maker, 0) != 0 && errno == ESRCH) stale.push_back(folder + e->d_name);
  }
  closedir(dir);
  for (const std::string& path : stale) remove(path);
}

void RemoveStaleFile(const std::string& path) {
  // lstat does not follow links, so a link or folder that happens to match the pattern stays.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
}

// Whether `target` may be replaced by rename: a regular file or nothing.
bool Replaceable(const std::string& target, std::string* why) {
  struct stat st {};
  // Asked just before the rename, as the target may have changed since the output began. A link
  // counts as not replaceable, because rename would replace the link itself.
  if (::lstat(target.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    *why = Errno();
    return false;
  }
  if (S_ISREG(st.st_mode)) return true;
  *why = "it is no longer a regular file";
  return false;
}

bool IsFramePng(const char* name) {
  // frame_ + digits + .png
  if (std::strncmp(name, "frame_", 6) != 0) return false;
  // Any number of digits is accepted, as frame 1000000 has seven; "frame_.png" has none and is
  // refused.
  const char* p = name + 6;
  if (!*p) return false;
  while (*p >= '0' && *p <= '9') ++p;
  return p != name + 6 && std::strcmp(p, ".png") == 0;
}

// Removes a folder that holds only frame PNGs (what a PNG capture leaves
// when it is killed). False, leaving it alone, when it holds anything else.
bool RemoveFrameFolder(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  // A folder that is already gone counts as removed.
  if (!dir) return errno == ENOENT;
  std::vector<std::string> frames;
  bool foreign = false;
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (IsFramePng(e->d_name)) {
      frames.push_back(e->d_name);
    } else {
      foreign = true;
    }
  }
  closedir(dir);
  // Decided before the first unlink, so a folder with other content keeps its frames as well.
  if (foreign) return false;
  for (const std::string& f : frames) ::unlink((folder + "/" + f).c_str());
  // rmdir refuses a folder that still holds something, such as a frame that could not be removed.
  return ::rmdir(folder.c_str()) == 0;
}

// ---- MP4 through ffmpeg -------------------------------------------------------

// How often the waits look at the stop flag and at ffmpeg's progress.
constexpr int kPollMilliseconds = 100;

// Feeds raw frames through a pipe to an ffmpeg child that writes the partial file. Each resource
// has a member that says whether it is held: created_, log_, pipe_, child_ and group_. Abort
// releases what is held and clears the member, so it can follow a failure halfway through Begin
// and can run twice.
class Mp4Output : public FrameOutput {
 public:
  explicit Mp4Output(const Mp4Settings& s) : s_(s) {}
  ~Mp4Output() override { Abort(); }

  bool Begin(OutputError* error) override {
    const std::string ffmpeg = FindOnPath("ffmpeg");
    if (ffmpeg.empty())
      return Fail(error, kExitFfmpeg,
                  "ffmpeg is not on PATH: install it (scripts/install-deps.sh does), or write "
                  "PNG frames with -o FOLDER");
    // Behind a link, target_ is the file it points to, so the final rename replaces that file and
    // keeps the link.
    if (!ResolveOutputFile(s_.path, &target_, error)) return false;
    // Make the temporary file ourselves first: a folder that is missing or
    // cannot be written shows up here, before anything is rendered.
    const PartialName name = PartialNameFor(target_);
    RemoveStalePartials(name, RemoveStaleFile);
    const int made = CreateExclusive(name, false, &partial_);
    if (made < 0) return Fail(error, kExitOutput, "cannot write '" + s_.path + "': " + Errno());
    ::close(made);
    created_ = true;

    // ffmpeg's messages go to an unnamed temporary file, read when it fails.
    log_ = std::tmpfile();
    if (!log_) return Fail(error, kExitInternal, "cannot make a temporary file: " + Errno());

    int pipeFds[2];
    // Close-on-exec matters for the writing end: if ffmpeg inherited it, closing ours would not
    // give it an end of input and it would wait for ever.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
      return Fail(error, kExitInternal, "cannot make a pipe: " + Errno());
    ::fcntl(pipeFds[1], F_SETPIPE_SZ, 1 << 20);  // fewer, larger writes; fine if refused
    // Our end never blocks: every wait for room is a poll that can give way.
    ::fcntl(pipeFds[1], F_SETFL, ::fcntl(pipeFds[1], F_GETFL) | O_NONBLOCK);

    const int width = kFrameWidth * s_.scale, height = kFrameHeight * s_.scale;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", s_.seconds);
    // -y is needed because the partial file already exists, made above.
    std::vector<std::string> args = {
        ffmpeg, "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
        "-f", "rawvideo", "-pix_fmt", s_.yuv420 ? "yuv420p" : "rgb24",
        "-video_size", std::to_string(width) + "x" + std::to_string(height),
        "-framerate", std::to_string(s_.fps), "-i", "pipe:0"};
    // Options before -i belong to that input, so -t cuts the music to the video's length. The
    // "file:" prefix keeps a name with a colon from being taken for a protocol.
    if (!s_.music.empty()) {
      args.insert(args.end(), {"-t", seconds, "-i", "file:" + s_.music});
    }
    // Streams are chosen by hand, so a cover picture inside the music file cannot end up as the
    // video.
    args.insert(args.end(), {"-map", "0:v:0"});
    if (!s_.music.empty()) args.insert(args.end(), {"-map", "1:a:0"});
    if (!s_.yuv420)
      args.insert(args.end(), {"-vf", "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p"});
    // These tags declare BT.709 in limited range. The filter above makes RGB input match;
    // ready-made YUV gets no filter, so ConvertToYuv420 has to deliver that form itself.
    args.insert(args.end(),
                {"-c:v", "libx264", "-preset", s_.preset, "-crf", std::to_string(s_.crf),
                 "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709",
                 "-color_trc", "bt709", "-color_range", "tv"});
    if (!s_.music.empty()) args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k"});
    // faststart moves the index to the front once encoding is done, so work remains after the last
    // frame. The format is named because the partial file may have no extension.
    args.insert(args.end(), {"-movflags", "+faststart", "-f", "mp4", "file:" + partial_});

    // Our reading end is closed right after this. While it stayed open, writing to a dead ffmpeg
    // would find a full pipe instead of a broken one.
    const int startError = Spawn(ffmpeg, args, pipeFds[0], fileno(log_));
    ::close(pipeFds[0]);
    if (startError != 0) {
      ::close(pipeFds[1]);
      return Fail(error, kExitFfmpeg, "cannot start " + ffmpeg + ": " + std::strerror(startError));
    }
    pipe_ = pipeFds[1];
    // Holds one converted frame, which each Write fills again: 640 * 480 * 3 = 921600 bytes for
    // RGB at scale 1.
    rgb_.resize(s_.yuv420 ? Yuv420Bytes(s_.scale) : size_t(width) * height * 3);
    return true;
  }

  bool Write(const uint32_t* frame, OutputError* error) override {
    if (pipe_ < 0) return Fail(error, kExitInternal, "the video output is not open");
    if (s_.yuv420) {
      ConvertToYuv420(frame, s_.scale, rgb_.data());
    } else {
      UpscaleToRgb24(frame, s_.scale, rgb_.data());
    }
    return Send(rgb_.data(), rgb_.size(), error);
  }

  bool Finish(OutputError* error) override {
    // Closing the pipe is how ffmpeg learns that no frame follows, so it has to come before the
    // wait.
    if (pipe_ >= 0) {
      if (::close(pipe_) != 0) {
        pipe_ = -1;
        return FfmpegFailed(std::string("closing the pipe: ") + Errno(), error);
      }
      pipe_ = -1;
    }
    // ffmpeg now encodes what it holds and completes the file; it is making
    // progress as long as the file or its messages change.
    const int status = WaitForExit(error);
    // WaitForExit has already set the error and cleaned up.
    if (status == -1) return false;
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) return FfmpegFailed("", error, status);
    struct stat st {};
    // Begin made this file empty, so its existence proves nothing; the size has to be looked at.
    if (::stat(partial_.c_str(), &st) != 0 || st.st_size == 0)
      return Fail(error, kExitFfmpeg, "ffmpeg finished but wrote nothing to '" + s_.path + "'");
    std::string why;
    if (!Replaceable(target_, &why) || ::rename(partial_.c_str(), target_.c_str()) != 0) {
      // An empty reason means that the rename failed. Its errno is turned into text before Abort
      // makes further system calls.
      if (why.empty()) why = Errno();
      Abort();
      return Fail(error, kExitOutput, "cannot rename the finished video to '" + s_.path + "': " +
                                          why);
    }
    // The partial name is gone, so Abort in the destructor has nothing to unlink.
    created_ = false;
    if (log_) std::fclose(log_);
    log_ = nullptr;
    return true;
  }

  void Abort() override {
    if (pipe_ >= 0) ::close(pipe_);
    pipe_ = -1;
    // ffmpeg is ended before the unlink, so it cannot go on writing to the file or create it
    // again.
    Stop();
    if (created_) ::unlink(partial_.c_str());
    created_ = false;
    if (log_) std::fclose(log_);
    log_ = nullptr;
  }

 private:
  // Starts `program` in a process group of its own, reading `input` and
  // writing its messages to `log`, dying when capture dies. 0 or an errno.
  int Spawn(const std::string& program, std::vector<std::string>& args, int input, int log) {
    // Built before the fork, because allocating in the child of a threaded process can deadlock.
    // The pointers lead into args, which must not change until the exec.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    int report[2];  // the child's errno when exec fails; closed by a good exec
    if (null < 0 || ::pipe2(report, O_CLOEXEC) != 0) {
      const int e = errno;
      if (null >= 0) ::close(null);
      return e;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
      // The child: only calls that are safe after fork.
      ::setpgid(0, 0);  // a Ctrl-C at the terminal reaches capture alone
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      // The death signal covers a parent that dies after the prctl; a changed parent pid shows
      // that it died before.
      if (::getppid() != parent) _exit(127);
      // Ignored signals and the signal mask survive an exec, so ffmpeg would otherwise inherit
      // them from capture.
      for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) ::signal(sig, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      // The copies dup2 makes are not close-on-exec, so descriptors 0, 1 and 2 stay open in ffmpeg
      // while the originals close.
      if (::dup2(input, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(log, 2) < 0) {
        const int e = errno;
        ssize_t ignored = ::write(report[1], &e, sizeof e);
        (void)ignored;
        _exit(127);
      }
      ::execve(program.c_str(), argv.data(), environ);
      const int e = errno;
      ssize_t ignored = ::write(report[1], &e, sizeof e);
      (void)ignored;
      _exit(127);
    }
    const int forkError = pid < 0 ? errno : 0;
    ::close(null);
    ::close(report[1]);
    if (pid < 0) {
      ::close(report[0]);
      return forkError;
    }
    child_ = pid;
    group_ = pid;
    ::setpgid(pid, pid);  // also from this side, so the group exists before any kill
    int childError = 0;
    ssize_t n;
    // Blocks until the exec closes the child's end, which reads as 0 bytes, or until an errno
    // arrives. It can end because our own writing end was closed above.
    while ((n = ::read(report[0], &childError, sizeof childError)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (n == sizeof childError) {
      // The child exits right after reporting, so this wait is short and leaves no zombie.
      Reap(true);
      return childError;
    }
    return 0;
  }

  // Writes all of `size` bytes to ffmpeg. Gives way to a stop signal, and
  // ends ffmpeg when it takes nothing for the stall bound.
  bool Send(const uint8_t* data, size_t size, OutputError* error) {
    // Reset whenever bytes are accepted, so the bound measures standstill and not the time a frame
    // takes.
    auto progress = Clock::now();
    while (size > 0) {
      if (StopSignal()) return Interrupted(error);
      // May take part of the data, as the pipe does not block. A reader that has gone shows as
      // EPIPE only while this process ignores SIGPIPE.
      const ssize_t n = ::write(pipe_, data, size);
      if (n > 0) {
        data += n;
        size -= size_t(n);
        progress = Clock::now();
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) {
        const int e = errno;
        ::close(pipe_);
        pipe_ = -1;
        return FfmpegFailed(e == EPIPE ? "ffmpeg stopped reading frames" : std::strerror(e), error);
      }
      if (SecondsSince(progress) > FfmpegStallSeconds()) {
        // Ended before Stalled reads the log, so its last messages are included.
        Stop();
        return Stalled("it stopped reading frames", error);
      }
      // Wakes as soon as there is room. The timeout limits how late a stop signal or a stall is
      // noticed.
      pollfd room{pipe_, POLLOUT, 0};
      ::poll(&room, 1, kPollMilliseconds);
    }
    return true;
  }

  // Waits for ffmpeg to end: its wait status, or -1 (error set) when a stop
  // signal came or ffmpeg stalled, ffmpeg then ended and the output removed.
  int WaitForExit(OutputError* error) {
    auto progress = Clock::now();
    std::string seen = Footprint();
    for (;;) {
      // Asked before the stop flag, so an ffmpeg that has already ended is judged by its result.
      if (Reap(false)) return status_;
      if (StopSignal()) {
        Interrupted(error);
        return -1;
      }
      const std::string now = Footprint();
      // Any difference counts as progress, not just growth.
      if (now != seen) {
        seen = now;
        progress = Clock::now();
      } else if (SecondsSince(progress) > FfmpegStallSeconds()) {
        Stop();
        Stalled("it stopped writing the video after the last frame", error);
        return -1;
      }
      ::poll(nullptr, 0, kPollMilliseconds);
    }
  }

  // What changes while ffmpeg works: its file's and its messages' size and time.
  std::string Footprint() const {
    // The time is included to the nanosecond because ffmpeg can rewrite parts of the file without
    // changing its size.
    std::string print;
    struct stat st {};
    if (::stat(partial_.c_str(), &st) == 0)
      print += std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
               std::to_string(st.st_mtim.tv_nsec);
    if (log_ && ::fstat(fileno(log_), &st) == 0) print += "/" + std::to_string(st.st_size);
    return print;
  }

  // Collects ffmpeg's status once it has ended; `block` waits for that.
  bool Reap(bool block) {
    // True also when there is nothing to wait for; status_ then keeps the status collected last.
    if (child_ <= 0) return true;
    int status = 0;
    for (;;) {
      const pid_t r = ::waitpid(child_, &status, block ? 0 : WNOHANG);
      // With WNOHANG, 0 means that the child still runs.
      if (r == 0) return false;
      if (r < 0 && errno == EINTR) continue;
      break;
    }
    // Cleared at once, since the system may give a collected pid to another process.
    child_ = -1;
    status_ = status;
    return true;
  }

  // Ends ffmpeg and all it started: asked first, then forced after 2 s.
  void Stop() {
    if (group_ <= 0) return;
    // A negative pid addresses the whole group, so helpers started by ffmpeg get the signal too.
    if (child_ > 0) {
      ::kill(-group_, SIGTERM);
      const auto asked = Clock::now();
      while (!Reap(false)) {
        if (SecondsSince(asked) > 2) {
          ::kill(-group_, SIGKILL);
          Reap(true);
          break;
        }
        ::poll(nullptr, 0, 20);
      }
    }
    ::kill(-group_, SIGKILL);  // whatever of its group outlived it
    // Makes a second Stop do nothing, so it cannot hit a later group with the same number.
    group_ = -1;
  }

  bool Interrupted(OutputError* error) {
    Abort();
    return Fail(error, kExitInterrupted, "interrupted");
  }

  bool Stalled(const std::string& why, OutputError* error) {
    char bound[32];
    std::snprintf(bound, sizeof bound, "%g", FfmpegStallSeconds());
    std::string message = "ffmpeg made no progress for " + std::string(bound) + " s (" + why +
                          "); it was stopped";
    // Read before Abort, which closes the log and with it deletes the temporary file.
    const std::string log = FfmpegLog();
    if (!log.empty()) message += "\nffmpeg said: " + log;
    Abort();
    return Fail(error, kExitFfmpeg, message);
  }

  // The last lines ffmpeg printed, at most ~600 characters.
  std::string FfmpegLog() {
    if (!log_) return "";
    std::fflush(log_);
    std::string text;
    char buffer[4096];
    // ffmpeg's error output shares its file position with log_, so rewinding would disturb a
    // running ffmpeg; both callers come here after it has ended.
    std::rewind(log_);
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, log_)) > 0) text.append(buffer, n);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // The end is kept, since the last lines are closest to the failure: 1000 characters become
    // "..." and the final 600.
    if (text.size() > 600) text = "..." + text.substr(text.size() - 600);
    // Shows the path the user gave instead of the temporary name.
    return Replace(text, partial_, s_.path);
  }

  bool FfmpegFailed(const std::string& why, OutputError* error, int status = -1) {
    // -1 stands for a status not yet collected, as when a write or the closing of the pipe failed.
    if (status == -1) {
      // It failed on its own: give it the stall bound to end, as in Finish.
      status = WaitForExit(error);
      if (status == -1) return false;
    }
    std::string message = "ffmpeg failed";
    if (WIFEXITED(status)) {
      message += " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    } else if (WIFSIGNALED(status)) {
      message += std::string(" (killed by signal ") + std::to_string(WTERMSIG(status)) + ")";
    }
    if (!why.empty()) message += ": " + why;
    const std::string log = FfmpegLog();
    if (!log.empty()) message += "\nffmpeg said: " + log;
    // Its reason may be that the file cannot be written: say so in the exit code.
    int code = kExitFfmpeg;
    // ffmpeg's exit status does not tell these cases apart, so its messages are searched for the
    // system's error texts.
    for (const char* full : {"No space left on device", "File too large", "Disk quota exceeded",
                             "Permission denied", "Read-only file system"})
      if (log.find(full) != std::string::npos) code = kExitOutput;
    // This signal means that the file size limit was hit, and ffmpeg may die of it without
    // printing anything.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) code = kExitOutput;
    Abort();
    return Fail(error, code, message);
  }

  Mp4Settings s_;
  std::string target_;   // the file the output names (through a symlink)
  std::string partial_;  // our temporary file beside it
  bool created_ = false;
  FILE* log_ = nullptr;
  // Set while ffmpeg has not been collected, otherwise -1.
  pid_t child_ = -1;
  // Stays set after child_ is cleared, so Stop can still reach helpers that outlived ffmpeg.
  pid_t group_ = -1;
  // A wait status, to be read with WIFEXITED and its kin once Reap has returned true.
  int status_ = 0;
  int pipe_ = -1;
  // Packed RGB or planar YUV, depending on s_.yuv420.
  std::vector<uint8_t> rgb_;
};

// ---- Folder of PNG files ------------------------------------------------------

class PngFolderOutput : public FrameOutput {
 public:
  // Write queues a copy of each frame, and the workers started by Begin turn the copies into files
  // inside the partial folder. mutex_ guards the queue and the failure shared between them. A
  // worker's failure reaches the caller at the next Write or at Finish.
  PngFolderOutput(const std::string& folder, int scale) : folder_(folder), scale_(scale) {}
  ~PngFolderOutput() override { Abort(); }

  bool Begin(OutputError* error) override {
    struct stat st {};
    target_ = folder_;
    if (::stat(folder_.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode))
        return Fail(error, kExitOutput, "cannot write frames into '" + folder_ +
                                            "': it exists and is not a folder");
      // Besides protecting existing files, this is what the final rename needs: it can replace a
      // folder only if that is empty.
      if (!IsEmptyFolder(folder_))
        return Fail(error, kExitOutput, "'" + folder_ +
                                            "' already holds files: give a new or empty folder");
      // A link to a folder: the folder it names is the one filled.
      if (::lstat(folder_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // A folder cannot be renamed onto a link, so target_ becomes the real path. realpath
        // allocates its result, which is freed once copied.
        char* real = ::realpath(folder_.c_str(), nullptr);
        if (!real) return Fail(error, kExitOutput, "cannot write frames into '" + folder_ + "': " + Errno());
        target_ = real;
        std::free(real);
      }
    }
    // With the slash left on, "out/" would put the partial folder inside the target, which would
    // then no longer be empty.
    std::string base = target_;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const PartialName name{base + ".partial-", ""};
    // The result is ignored: an old folder that holds other files simply stays.
    RemoveStalePartials(name, [](const std::string& path) { RemoveFrameFolder(path); });
    if (CreateExclusive(name, true, &partial_) < 0)
      return Fail(error, kExitOutput, "cannot write frames into '" + folder_ + "': " + Errno());
    created_ = true;
    // hardware_concurrency may return 0 when it does not know. 0 or 1 core gives one worker, 4
    // give 3, and 16 give 8.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned workers = std::clamp(cores - 1, 1u, 8u);
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
    return true;
  }

  bool Write(const uint32_t* frame, OutputError* error) override {
    Job job;
    // Numbered on the calling thread, so file names follow the order of the Write calls whichever
    // worker finishes first.
    job.index = written_++;
    job.pixels.assign(frame, frame + kFramePixels);
    std::unique_lock<std::mutex> lock(mutex_);
    // Limits the frames waiting in memory: 8 workers allow 16, about 20 MB at 1228800 bytes each.
    // A failure also ends the wait.
    roomy_.wait(lock, [this] { return queue_.size() < 2 * threads_.size() || failed_; });
    if (failed_) {
      // Copied under the lock, which is then released because Abort takes it again and joins
      // workers that need it.
      const OutputError e = failure_;
      lock.unlock();
      Abort();
      return Fail(error, e.exitCode, e.message);
    }
    queue_.push_back(std::move(job));
    ready_.notify_one();
    return true;
  }

  bool Finish(OutputError* error) override {
    // The workers empty the queue before they end, so afterwards each frame is written or a
    // failure is recorded, and failed_ can be read without the lock.
    Stop();
    if (failed_) {
      const OutputError e = failure_;
      Abort();
      return Fail(error, e.exitCode, e.message);
    }
    // Fails if something was put into the target folder in the meantime, instead of mixing it with
    // the frames.
    if (::rename(partial_.c_str(), target_.c_str()) != 0) {
      const std::string why = Errno();
      Abort();
      return Fail(error, kExitOutput, "cannot rename the frames' folder to '" + folder_ + "': " +
                                          why);
    }
    created_ = false;
    return true;
  }

  void Abort() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Dropping the waiting frames means that Stop waits only for the files already being
      // written.
      queue_.clear();
    }
    Stop();
    // Comes after the join, so no worker can add a file while the folder is being removed.
    if (created_) RemoveFrameFolder(partial_);
    created_ = false;
  }

 private:
  struct Job {
    int64_t index = 0;
    std::vector<uint32_t> pixels;
  };

  static bool IsEmptyFolder(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    // A folder that cannot be read is treated as not empty and so refused.
    if (!dir) return false;
    bool empty = true;
    while (dirent* e = readdir(dir))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) empty = false;
    closedir(dir);
    return empty;
  }

  void Work() {
    // Kept across jobs, so each worker allocates its enlarged picture once.
    std::vector<uint32_t> scaled;
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return !queue_.empty() || stopping_; });
        // Tests the queue and not stopping_, so frames queued before Finish are still written.
        if (queue_.empty()) return;
        job = std::move(queue_.front());
        queue_.pop_front();
        roomy_.notify_one();
        // After a failure the remaining jobs are taken off and thrown away.
        if (failed_) continue;
      }
      const uint32_t* pixels = job.pixels.data();
      if (scale_ > 1) {
        scaled.resize(size_t(kFramePixels) * scale_ * scale_);
        UpscaleWords(job.pixels.data(), scale_, scaled.data());
        pixels = scaled.data();
      }
      char name[32];
      // Six digits are a minimum: 42 gives frame_000042.png, and 1000000 is written in full.
      std::snprintf(name, sizeof name, "/frame_%06lld.png", static_cast<long long>(job.index));
      std::string why;
      if (!WritePngRgb(partial_ + name, pixels, kFrameWidth * scale_, kFrameHeight * scale_,
                       &why)) {
        // Saved before the lines below can change it.
        const int e = errno;
        std::lock_guard<std::mutex> lock(mutex_);
        // The first failure is the one reported; later ones are often its consequences.
        if (!failed_) {
          failed_ = true;
          failure_.exitCode = kExitOutput;
          failure_.message = "cannot write frames into '" + folder_ + "': " +
                             Replace(why, partial_, folder_);
          // Adds the system's reason for a full disk or a size limit if the writer's message lacks
          // it.
          if (why.find(std::strerror(e)) == std::string::npos && (e == ENOSPC || e == EFBIG))
            failure_.message += " (" + std::string(std::strerror(e)) + ")";
        }
        roomy_.notify_all();
      }
    }
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Set under the lock, so a worker between testing its condition and going to sleep cannot
      // miss the wake-up.
      stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : threads_) t.join();
    // With no threads left, a second Stop has nothing to join, as when Abort follows Finish.
    threads_.clear();
    stopping_ = false;
  }

  std::string folder_;   // as given
  std::string target_;   // the folder it names (through a symlink)
  std::string partial_;  // our temporary folder beside it
  int scale_;
  bool created_ = false;
  // Used by the calling thread alone, so it needs no lock.
  int64_t written_ = 0;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable ready_, roomy_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  bool failed_ = false;
  OutputError failure_;
};

}  // namespace

std::unique_ptr<FrameOutput> MakeMp4Output(const Mp4Settings& settings) {
  return std::make_unique<Mp4Output>(settings);
}

std::unique_ptr<FrameOutput> MakePngFolderOutput(const std::string& folder, int scale) {
  return std::make_unique<PngFolderOutput>(folder, scale);
}

std::string FindOnPath(const std::string& program) {
  auto executable = [](const std::string& path) {
    struct stat st {};
    // stat follows links, so a linked program counts. The file type is tested because folders
    // usually carry the execute bit too.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
  };
  // A name with a slash is a path already and is not searched for.
  if (program.find('/') != std::string::npos) return executable(program) ? program : "";
  const char* env = std::getenv("PATH");
  std::string path;
  if (env) {
    path = env;
  } else {
    // Without PATH the system's default search path is used.
    char buffer[256] = {};
    ::confstr(_CS_PATH, buffer, sizeof buffer);
    path = buffer;
  }
  size_t start = 0;
  for (;;) {
    const size_t colon = path.find(':', start);
    std::string dir = path.substr(start, colon == std::string::npos ? std::string::npos
                                                                    : colon - start);
    // An empty entry, as in "/usr/bin::/bin", means the current folder.
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + program;
    if (executable(candidate)) return candidate;
    if (colon == std::string::npos) return "";
    start = colon + 1;
  }
}

PartialName PartialNameFor(const std::string& path) {
  const std::string dir = FolderOf(path);
  const std::string base = path.substr(dir.size());
  const size_t dot = base.find_last_of('.');
  // "out/clip.mp4" gives "out/.clip.partial-" and ".mp4". A name without a dot, or with just a
  // leading one, goes whole into the prefix. Staying in the target's folder keeps the rename
  // within one file system, where it is atomic.
  if (dot == std::string::npos || dot == 0) return {dir + "." + base + ".partial-", ""};
  return {dir + "." + base.substr(0, dot) + ".partial-", base.substr(dot)};
}

double FfmpegStallSeconds() {
  static const double seconds = [] {
    const char* text = std::getenv("CAPTURE_FFMPEG_STALL_SECONDS");
    char* end = nullptr;
    const double v = text ? std::strtod(text, &end) : 0;
    // The whole text has to be a positive number below a million: "30" is taken, while "30s", "0"
    // and "nan" fall back to the default. The value is read once per process.
    return text && end != text && *end == '\0' && v > 0 && v < 1e6 ? v : kFfmpegStallSeconds;
  }();
  return seconds;
}

bool ResolveOutputFile(const std::string& path, std::string* target, OutputError* error) {
  const std::string cannot = "cannot write '" + path + "': ";
  struct stat st {};
  // stat follows links, so a link to a missing file ends up in the ENOENT part below.
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Fail(error, kExitOutput, cannot + "it is a folder");
    if (!S_ISREG(st.st_mode))
      return Fail(error, kExitOutput,
                  cannot + "it is not a regular file (a device, a pipe or a socket); give a file");
    *target = path;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      char* real = ::realpath(path.c_str(), nullptr);
      if (!real) return Fail(error, kExitOutput, cannot + Errno());
      *target = real;
      std::free(real);
    }
    return true;
  }
  if (errno != ENOENT) return Fail(error, kExitOutput, cannot + Errno());
  // Nothing there: a free name, or a link to a file still to be made.
  std::string at = path;
  // The limit ends a circle of links, which is then reported as ELOOP.
  for (int links = 0; links < 40; ++links) {
    // Nothing there, or not a link: this is the name to create. A missing folder shows up later,
    // when the partial file is made.
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *target = at;
      return true;
    }
    // Some file systems report 0 as a link's size, hence the fallback. readlink adds no
    // terminating zero, so the length comes from n.
    std::vector<char> buffer(size_t(st.st_size > 0 ? st.st_size : 255) + 2);
    const ssize_t n = ::readlink(at.c_str(), buffer.data(), buffer.size() - 1);
    if (n < 0) return Fail(error, kExitOutput, cannot + Errno());
    const std::string link(buffer.data(), size_t(n));
    // A relative link starts from the folder it lies in: "out/a.mp4" pointing to "b.mp4" gives
    // "out/b.mp4".
    at = !link.empty() && link[0] == '/' ? link : FolderOf(at) + link;
  }
  return Fail(error, kExitOutput, cannot + std::strerror(ELOOP));
}

bool CheckOutputFile(const std::string& path, OutputError* error) {
  std::string target, probe;
  if (!ResolveOutputFile(path, &target, error)) return false;
  // Tries the same kind of name a real write would use, so folder permissions are tested without
  // touching the target.
  const int fd = CreateExclusive(PartialNameFor(target), false, &probe);
  if (fd < 0) return Fail(error, kExitOutput, "cannot write '" + path + "': " + Errno());
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

void UpscaleToRgb24(const uint32_t* frame, int scale, uint8_t* rgb) {
  const size_t outWidth = size_t(kFrameWidth) * scale;
  for (int y = 0; y < kFrameHeight; ++y) {
    const uint32_t* src = frame + size_t(y) * kFrameWidth;
    // Each source row fills `scale` output rows: at scale 2, row 1 starts at byte 1 * 2 * 1280 * 3
    // = 7680.
    uint8_t* row = rgb + size_t(y) * scale * outWidth * 3;
    uint8_t* out = row;
    for (int x = 0; x < kFrameWidth; ++x) {
      const uint32_t v = src[x];
      const uint8_t r = uint8_t(v >> 16), g = uint8_t(v >> 8), b = uint8_t(v);
      for (int k = 0; k < scale; ++k) {
        *out++ = r;
        *out++ = g;
        *out++ = b;
      }
    }
    // The first output row is built pixel by pixel and the others are copies of it; at scale 1
    // there are none.
    for (int k = 1; k < scale; ++k) std::memcpy(row + k * outWidth * 3, row, outWidth * 3);
  }
}

void UpscaleWords(const uint32_t* frame, int scale, uint32_t* out) {
  const size_t outWidth = size_t(kFrameWidth) * scale;
  for (int y = 0; y < kFrameHeight; ++y) {
    const uint32_t* src = frame + size_t(y) * kFrameWidth;
    uint32_t* row = out + size_t(y) * scale * outWidth;
    uint32_t* o = row;
    // The top byte is cleared, so the words hold colour alone.
    for (int x = 0; x < kFrameWidth; ++x)
      for (int k = 0; k < scale; ++k) *o++ = src[x] & 0x00FFFFFFu;
    // The offset counts words and the size counts bytes, hence the factor 4 in one place.
    for (int k = 1; k < scale; ++k) std::memcpy(row + k * outWidth, row, outWidth * 4);
  }
}

bool WritePngAtomically(const std::string& path, const uint32_t* pixels, int width, int height,
                        OutputError* error) {
  return WriteFileAtomically(
      path,
      [&](const std::string& partial, std::string* why) {
        return WritePngRgb(partial, pixels, width, height, why);
      },
      error);
}

bool WriteFileAtomically(const std::string& path,
                         const std::function<bool(const std::string& partial, std::string* why)>& write,
                         OutputError* error) {
  std::string target, partial;
  if (!ResolveOutputFile(path, &target, error)) return false;
  const PartialName name = PartialNameFor(target);
  RemoveStalePartials(name, RemoveStaleFile);
  const int fd = CreateExclusive(name, false, &partial);
  if (fd < 0) return Fail(error, kExitOutput, "cannot write '" + path + "': " + Errno());
  ::close(fd);
  std::string why;
  // `write` fills an existing empty file by name and must be done with it when it returns, since
  // the rename follows directly.
  if (!write(partial, &why)) {
    ::unlink(partial.c_str());
    // The message already names the path, so the temporary name is cut out of the reason.
    return Fail(error, kExitOutput, "cannot write '" + path + "': " + Replace(why, partial + ": ", ""));
  }
  // The target is checked again because it may have changed while `write` ran.
  if (!Replaceable(target, &why) || ::rename(partial.c_str(), target.c_str()) != 0) {
    if (why.empty()) why = Errno();
    ::unlink(partial.c_str());
    return Fail(error, kExitOutput, "cannot write '" + path + "': " + why);
  }
  return true;
}
