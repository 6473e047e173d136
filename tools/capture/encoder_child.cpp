// The ffmpeg child fed raw frames on a pipe (see encoder_child.h).

#include "tools/capture/encoder_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "tools/capture/capture_options.h"
#include "tools/capture/stop_signals.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// How often the waits look at the stop flag and at ffmpeg's progress.
constexpr int kPollMilliseconds = 100;

}  // namespace

double FfmpegStallSeconds() {
  static const double seconds = [] {
    const char* text = std::getenv("CAPTURE_FFMPEG_STALL_SECONDS");
    char* end = nullptr;
    const double v = text ? std::strtod(text, &end) : 0;
    return text && end != text && *end == '\0' && v > 0 && v < 1e6 ? v : kFfmpegStallSeconds;
  }();
  return seconds;
}

EncoderChild::~EncoderChild() { Stop(); }

bool EncoderChild::Start(std::vector<std::string> args, const std::string& writes,
                         const std::string& shownAs, OutputError* error) {
  Stop();
  writes_ = writes;
  shownAs_ = shownAs;
  log_ = std::tmpfile();
  if (!log_) return Fail(error, kExitInternal, "cannot make a temporary file: " + ErrnoText());

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    const std::string why = ErrnoText();
    Stop();
    return Fail(error, kExitInternal, "cannot make a pipe: " + why);
  }
  ::fcntl(pipeFds[1], F_SETPIPE_SZ, 1 << 20);  // fewer, larger writes; fine if refused
  // Our end never blocks: every wait for room is a poll that can give way.
  ::fcntl(pipeFds[1], F_SETFL, ::fcntl(pipeFds[1], F_GETFL) | O_NONBLOCK);

  const std::string program = args.front();
  const int startError = Spawn(program, args, pipeFds[0], fileno(log_));
  ::close(pipeFds[0]);
  if (startError != 0) {
    ::close(pipeFds[1]);
    Stop();
    return Fail(error, kExitFfmpeg, "cannot start " + program + ": " + std::strerror(startError));
  }
  pipe_ = pipeFds[1];
  return true;
}

// Starts `program` in a process group of its own, reading `input` and
// writing its messages to `log`, dying when capture dies. 0 or an errno.
int EncoderChild::Spawn(const std::string& program, std::vector<std::string>& args, int input,
                        int log) {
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
    if (::getppid() != parent) _exit(127);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) ::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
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
  while ((n = ::read(report[0], &childError, sizeof childError)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (n == sizeof childError) {
    Reap(true);
    return childError;
  }
  return 0;
}

bool EncoderChild::Feed(const uint8_t* data, size_t size, OutputError* error) {
  if (pipe_ < 0) return Fail(error, kExitInternal, "the video output is not open");
  auto progress = Clock::now();
  while (size > 0) {
    if (StopSignal()) return Interrupted(error);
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
      return Failed(e == EPIPE ? "ffmpeg stopped reading frames" : std::strerror(e), error);
    }
    if (SecondsSince(progress) > FfmpegStallSeconds()) {
      EndProcess();
      return Stalled("it stopped reading frames", error);
    }
    pollfd room{pipe_, POLLOUT, 0};
    ::poll(&room, 1, kPollMilliseconds);
  }
  return true;
}

bool EncoderChild::Finish(OutputError* error) {
  if (pipe_ >= 0) {
    if (::close(pipe_) != 0) {
      pipe_ = -1;
      return Failed(std::string("closing the pipe: ") + ErrnoText(), error);
    }
    pipe_ = -1;
  }
  // ffmpeg now encodes what it holds and completes the file; it is making
  // progress as long as the file or its messages change.
  const int status = WaitForExit(error);
  if (status == -1) return false;
  if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) return Failed("", error, status);
  Stop();
  return true;
}

void EncoderChild::Stop() {
  if (pipe_ >= 0) ::close(pipe_);
  pipe_ = -1;
  EndProcess();
  if (log_) std::fclose(log_);
  log_ = nullptr;
}

// Waits for ffmpeg to end: its wait status, or -1 (error set) when a stop
// signal came or ffmpeg stalled; ffmpeg has then been ended.
int EncoderChild::WaitForExit(OutputError* error) {
  auto progress = Clock::now();
  std::string seen = Footprint();
  for (;;) {
    if (Reap(false)) return status_;
    if (StopSignal()) {
      Interrupted(error);
      return -1;
    }
    const std::string now = Footprint();
    if (now != seen) {
      seen = now;
      progress = Clock::now();
    } else if (SecondsSince(progress) > FfmpegStallSeconds()) {
      EndProcess();
      Stalled("it stopped writing the video after the last frame", error);
      return -1;
    }
    ::poll(nullptr, 0, kPollMilliseconds);
  }
}

// What changes while ffmpeg works: its file's and its messages' size and time.
std::string EncoderChild::Footprint() const {
  std::string print;
  struct stat st {};
  if (::stat(writes_.c_str(), &st) == 0)
    print += std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
             std::to_string(st.st_mtim.tv_nsec);
  if (log_ && ::fstat(fileno(log_), &st) == 0) print += "/" + std::to_string(st.st_size);
  return print;
}

// Collects ffmpeg's status once it has ended; `block` waits for that. What
// is left of its group is ended first, while ffmpeg's own entry, not yet
// collected, still holds the group's number: once collected, that number may
// be given to another program's group, which a kill must never reach.
bool EncoderChild::Reap(bool block) {
  if (child_ <= 0) return true;
  for (;;) {
    siginfo_t info{};
    const int r = ::waitid(P_PID, static_cast<id_t>(child_), &info,
                           WEXITED | WNOWAIT | (block ? 0 : WNOHANG));
    if (r < 0 && errno == EINTR) continue;
    if (r == 0 && info.si_pid == 0) return false;  // still running
    break;
  }
  if (group_ > 0) ::kill(-group_, SIGKILL);
  int status = 0;
  while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  child_ = -1;
  status_ = status;
  return true;
}

// Ends ffmpeg and all it started: asked first, then forced after 2 s. A
// group that was stopped (SIGSTOP, a debugger) is continued after the ask,
// so that it ends by it at once instead of waiting stopped to be forced.
void EncoderChild::EndProcess() {
  if (group_ <= 0) return;
  if (child_ > 0) {
    ::kill(-group_, SIGTERM);
    ::kill(-group_, SIGCONT);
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
  group_ = -1;  // whatever of its group outlived it was ended as it was collected
}

bool EncoderChild::Interrupted(OutputError* error) {
  Stop();
  return Fail(error, kExitInterrupted, "interrupted");
}

bool EncoderChild::Stalled(const std::string& why, OutputError* error) {
  char bound[32];
  std::snprintf(bound, sizeof bound, "%g", FfmpegStallSeconds());
  std::string message = "ffmpeg made no progress for " + std::string(bound) + " s (" + why +
                        "); it was stopped";
  const std::string said = Said();
  if (!said.empty()) message += "\nffmpeg said: " + said;
  Stop();
  return Fail(error, kExitFfmpeg, message);
}

// The last lines ffmpeg printed, at most ~600 characters.
std::string EncoderChild::Said() {
  if (!log_) return "";
  std::fflush(log_);
  std::string text;
  char buffer[4096];
  std::rewind(log_);
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, log_)) > 0) text.append(buffer, n);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.size() > 600) text = "..." + text.substr(text.size() - 600);
  return ReplaceAll(text, writes_, shownAs_);
}

bool EncoderChild::Failed(const std::string& why, OutputError* error, int status) {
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
  const std::string said = Said();
  if (!said.empty()) message += "\nffmpeg said: " + said;
  // Its reason may be that the file cannot be written: say so in the exit code.
  int code = kExitFfmpeg;
  for (const char* full : {"No space left on device", "File too large", "Disk quota exceeded",
                           "Permission denied", "Read-only file system"})
    if (said.find(full) != std::string::npos) code = kExitOutput;
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) code = kExitOutput;
  Stop();
  return Fail(error, code, message);
}
