#include "tools/capture/frame_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "linefield/line_field.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/yuv420.h"
#include "tools/pngwriter/png_writer.h"

extern char** environ;

namespace {

bool Fail(OutputError* error, int code, const std::string& message) {
  if (error) {
    error->exitCode = code;
    error->message = message;
  }
  return false;
}

std::string Errno() { return std::strerror(errno); }

// Replaces every `from` in text by `to`.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Writes all of `size` bytes, retrying after signals; false with errno set.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= size_t(n);
  }
  return true;
}

bool IsFramePng(const char* name) {
  // frame_ + digits + .png
  if (std::strncmp(name, "frame_", 6) != 0) return false;
  const char* p = name + 6;
  if (!*p) return false;
  while (*p >= '0' && *p <= '9') ++p;
  return p != name + 6 && std::strcmp(p, ".png") == 0;
}

// Removes a folder that holds only frame PNGs (what a PNG capture leaves
// when it is killed). False, leaving it alone, when it holds anything else.
bool RemoveFrameFolder(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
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
  if (foreign) return false;
  for (const std::string& f : frames) ::unlink((folder + "/" + f).c_str());
  return ::rmdir(folder.c_str()) == 0;
}

// ---- MP4 through ffmpeg -------------------------------------------------------

class Mp4Output : public FrameOutput {
 public:
  explicit Mp4Output(const Mp4Settings& s) : s_(s), partial_(PartialPathFor(s.path)) {}
  ~Mp4Output() override { Abort(); }

  bool Begin(OutputError* error) override {
    const std::string ffmpeg = FindOnPath("ffmpeg");
    if (ffmpeg.empty())
      return Fail(error, kExitFfmpeg,
                  "ffmpeg is not on PATH: install it (scripts/install-deps.sh does), or write "
                  "PNG frames with -o FOLDER");
    struct stat st {};
    if (::stat(s_.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      return Fail(error, kExitOutput, "cannot write '" + s_.path + "': it is a folder");
    // Make the temporary file ourselves first: a folder that is missing or
    // cannot be written shows up here, before anything is rendered.
    const int probe = ::open(partial_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (probe < 0)
      return Fail(error, kExitOutput, "cannot write '" + s_.path + "': " + Errno());
    ::close(probe);
    created_ = true;

    // ffmpeg's messages go to an unnamed temporary file, read when it fails.
    log_ = std::tmpfile();
    if (!log_) return Fail(error, kExitInternal, "cannot make a temporary file: " + Errno());

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
      return Fail(error, kExitInternal, "cannot make a pipe: " + Errno());
    ::fcntl(pipeFds[1], F_SETPIPE_SZ, 1 << 20);  // fewer, larger writes; fine if refused

    const int width = kFrameWidth * s_.scale, height = kFrameHeight * s_.scale;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", s_.seconds);
    std::vector<std::string> args = {
        ffmpeg, "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
        "-f", "rawvideo", "-pix_fmt", s_.yuv420 ? "yuv420p" : "rgb24",
        "-video_size", std::to_string(width) + "x" + std::to_string(height),
        "-framerate", std::to_string(s_.fps), "-i", "pipe:0"};
    if (!s_.music.empty()) {
      args.insert(args.end(), {"-t", seconds, "-i", "file:" + s_.music});
    }
    args.insert(args.end(), {"-map", "0:v:0"});
    if (!s_.music.empty()) args.insert(args.end(), {"-map", "1:a:0"});
    if (!s_.yuv420)
      args.insert(args.end(), {"-vf", "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p"});
    args.insert(args.end(),
                {"-c:v", "libx264", "-preset", s_.preset, "-crf", std::to_string(s_.crf),
                 "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709",
                 "-color_trc", "bt709", "-color_range", "tv"});
    if (!s_.music.empty()) args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k"});
    args.insert(args.end(), {"-movflags", "+faststart", "-f", "mp4", "file:" + partial_});

    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fileno(log_), 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGXFSZ}) sigaddset(&defaults, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    // Its own process group: a Ctrl-C at the terminal stops capture, which then
    // ends ffmpeg and removes the partial file.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    const int rc = ::posix_spawn(&child_, ffmpeg.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(pipeFds[0]);
    if (rc != 0) {
      ::close(pipeFds[1]);
      child_ = -1;
      return Fail(error, kExitFfmpeg, "cannot start " + ffmpeg + ": " + std::strerror(rc));
    }
    pipe_ = pipeFds[1];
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
    if (WriteAll(pipe_, rgb_.data(), rgb_.size())) return true;
    const int e = errno;
    ::close(pipe_);
    pipe_ = -1;
    const std::string why = e == EPIPE ? "ffmpeg stopped reading frames" : std::strerror(e);
    return FfmpegFailed(why, error);
  }

  bool Finish(OutputError* error) override {
    if (pipe_ >= 0) {
      if (::close(pipe_) != 0) {
        pipe_ = -1;
        return FfmpegFailed(std::string("closing the pipe: ") + Errno(), error);
      }
      pipe_ = -1;
    }
    const int status = Wait();
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) return FfmpegFailed("", error, status);
    struct stat st {};
    if (::stat(partial_.c_str(), &st) != 0 || st.st_size == 0)
      return Fail(error, kExitFfmpeg, "ffmpeg finished but wrote nothing to '" + s_.path + "'");
    if (::rename(partial_.c_str(), s_.path.c_str()) != 0)
      return Fail(error, kExitOutput, "cannot rename the finished video to '" + s_.path + "': " +
                                          Errno());
    created_ = false;
    if (log_) std::fclose(log_);
    log_ = nullptr;
    return true;
  }

  void Abort() override {
    if (pipe_ >= 0) ::close(pipe_);
    pipe_ = -1;
    if (child_ > 0) {
      ::kill(child_, SIGTERM);
      Wait();
    }
    if (created_) ::unlink(partial_.c_str());
    created_ = false;
    if (log_) std::fclose(log_);
    log_ = nullptr;
  }

 private:
  // Waits for ffmpeg (once) and returns its wait status.
  int Wait() {
    if (child_ <= 0) return status_;
    int status = 0;
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
    status_ = status;
    return status_;
  }

  // The last lines ffmpeg printed, at most ~600 characters.
  std::string FfmpegLog() {
    if (!log_) return "";
    std::fflush(log_);
    std::string text;
    char buffer[4096];
    std::rewind(log_);
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, log_)) > 0) text.append(buffer, n);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.size() > 600) text = "..." + text.substr(text.size() - 600);
    return Replace(text, partial_, s_.path);
  }

  bool FfmpegFailed(const std::string& why, OutputError* error, int status = -1) {
    if (status == -1) status = Wait();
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
    for (const char* full : {"No space left on device", "File too large", "Disk quota exceeded",
                             "Permission denied", "Read-only file system"})
      if (log.find(full) != std::string::npos) code = kExitOutput;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) code = kExitOutput;
    Abort();
    return Fail(error, code, message);
  }

  Mp4Settings s_;
  std::string partial_;
  bool created_ = false;
  FILE* log_ = nullptr;
  pid_t child_ = -1;
  int status_ = 0;
  int pipe_ = -1;
  std::vector<uint8_t> rgb_;
};

// ---- Folder of PNG files ------------------------------------------------------

class PngFolderOutput : public FrameOutput {
 public:
  PngFolderOutput(const std::string& folder, int scale)
      : folder_(folder), partial_(folder + ".partial"), scale_(scale) {}
  ~PngFolderOutput() override { Abort(); }

  bool Begin(OutputError* error) override {
    struct stat st {};
    if (::stat(folder_.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode))
        return Fail(error, kExitOutput, "cannot write frames into '" + folder_ +
                                            "': it exists and is not a folder");
      if (!IsEmptyFolder(folder_))
        return Fail(error, kExitOutput, "'" + folder_ +
                                            "' already holds files: give a new or empty folder");
    }
    if (::lstat(partial_.c_str(), &st) == 0 && !RemoveFrameFolder(partial_))
      return Fail(error, kExitOutput, "'" + partial_ + "' is in the way: remove it first");
    if (::mkdir(partial_.c_str(), 0755) != 0)
      return Fail(error, kExitOutput, "cannot write frames into '" + folder_ + "': " + Errno());
    created_ = true;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned workers = std::clamp(cores - 1, 1u, 8u);
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
    return true;
  }

  bool Write(const uint32_t* frame, OutputError* error) override {
    Job job;
    job.index = written_++;
    job.pixels.assign(frame, frame + kFramePixels);
    std::unique_lock<std::mutex> lock(mutex_);
    roomy_.wait(lock, [this] { return queue_.size() < 2 * threads_.size() || failed_; });
    if (failed_) {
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
    Stop();
    if (failed_) {
      const OutputError e = failure_;
      Abort();
      return Fail(error, e.exitCode, e.message);
    }
    if (::rename(partial_.c_str(), folder_.c_str()) != 0) {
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
      queue_.clear();
    }
    Stop();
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
    if (!dir) return false;
    bool empty = true;
    while (dirent* e = readdir(dir))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) empty = false;
    closedir(dir);
    return empty;
  }

  void Work() {
    std::vector<uint32_t> scaled;
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return !queue_.empty() || stopping_; });
        if (queue_.empty()) return;
        job = std::move(queue_.front());
        queue_.pop_front();
        roomy_.notify_one();
        if (failed_) continue;
      }
      const uint32_t* pixels = job.pixels.data();
      if (scale_ > 1) {
        scaled.resize(size_t(kFramePixels) * scale_ * scale_);
        UpscaleWords(job.pixels.data(), scale_, scaled.data());
        pixels = scaled.data();
      }
      char name[32];
      std::snprintf(name, sizeof name, "/frame_%06lld.png", static_cast<long long>(job.index));
      std::string why;
      if (!WritePngRgb(partial_ + name, pixels, kFrameWidth * scale_, kFrameHeight * scale_,
                       &why)) {
        const int e = errno;
        std::lock_guard<std::mutex> lock(mutex_);
        if (!failed_) {
          failed_ = true;
          failure_.exitCode = kExitOutput;
          failure_.message = "cannot write frames into '" + folder_ + "': " +
                             Replace(why, partial_, folder_);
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
      stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    stopping_ = false;
  }

  std::string folder_, partial_;
  int scale_;
  bool created_ = false;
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
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
  };
  if (program.find('/') != std::string::npos) return executable(program) ? program : "";
  const char* env = std::getenv("PATH");
  std::string path;
  if (env) {
    path = env;
  } else {
    char buffer[256] = {};
    ::confstr(_CS_PATH, buffer, sizeof buffer);
    path = buffer;
  }
  size_t start = 0;
  for (;;) {
    const size_t colon = path.find(':', start);
    std::string dir = path.substr(start, colon == std::string::npos ? std::string::npos
                                                                    : colon - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + program;
    if (executable(candidate)) return candidate;
    if (colon == std::string::npos) return "";
    start = colon + 1;
  }
}

std::string PartialPathFor(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = base.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return dir + "." + base + ".partial";
  return dir + "." + base.substr(0, dot) + ".partial" + base.substr(dot);
}

void UpscaleToRgb24(const uint32_t* frame, int scale, uint8_t* rgb) {
  const size_t outWidth = size_t(kFrameWidth) * scale;
  for (int y = 0; y < kFrameHeight; ++y) {
    const uint32_t* src = frame + size_t(y) * kFrameWidth;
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
    for (int k = 1; k < scale; ++k) std::memcpy(row + k * outWidth * 3, row, outWidth * 3);
  }
}

void UpscaleWords(const uint32_t* frame, int scale, uint32_t* out) {
  const size_t outWidth = size_t(kFrameWidth) * scale;
  for (int y = 0; y < kFrameHeight; ++y) {
    const uint32_t* src = frame + size_t(y) * kFrameWidth;
    uint32_t* row = out + size_t(y) * scale * outWidth;
    uint32_t* o = row;
    for (int x = 0; x < kFrameWidth; ++x)
      for (int k = 0; k < scale; ++k) *o++ = src[x] & 0x00FFFFFFu;
    for (int k = 1; k < scale; ++k) std::memcpy(row + k * outWidth, row, outWidth * 4);
  }
}

bool WritePngAtomically(const std::string& path, const uint32_t* pixels, int width, int height,
                        OutputError* error) {
  const std::string partial = PartialPathFor(path);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return Fail(error, kExitOutput, "cannot write '" + path + "': it is a folder");
  std::string why;
  if (!WritePngRgb(partial, pixels, width, height, &why)) {
    ::unlink(partial.c_str());
    return Fail(error, kExitOutput, "cannot write '" + path + "': " + Replace(why, partial + ": ", ""));
  }
  if (::rename(partial.c_str(), path.c_str()) != 0) {
    const std::string e = Errno();
    ::unlink(partial.c_str());
    return Fail(error, kExitOutput, "cannot write '" + path + "': " + e);
  }
  return true;
}
