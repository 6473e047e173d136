// The MP4 and PNG-folder outputs of the captured frames (see frame_output.h).

#include "tools/capture/frame_output.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "linefield/line_field.h"
#include "tools/capture/atomic_output.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/encoder_child.h"
#include "tools/capture/png_writer_pool.h"
#include "tools/capture/upscale.h"
#include "tools/capture/worker_threads.h"
#include "tools/capture/yuv420.h"

namespace {

// ---- MP4 through ffmpeg -------------------------------------------------------

class Mp4Output : public FrameOutput {
 public:
  explicit Mp4Output(const Mp4Settings& s) : s_(s) {}
  // An output dropped half-way, by an exception for instance, is taken back here. This also runs
  // after a successful Finish, so Stop and Discard must leave a video already in place alone.
  ~Mp4Output() override { Abort(); }

  bool Begin(OutputError* error) override {
    const std::string ffmpeg = FindOnPath("ffmpeg");
    if (ffmpeg.empty())
      return Fail(error, kExitFfmpeg,
                  "ffmpeg is not on PATH: install it (scripts/install-deps.sh does), or write "
                  "PNG frames with -o FOLDER");
    if (!ResolveOutputFile(s_.path, &target_, error)) return false;
    // Make the temporary file ourselves first: a folder that is missing or
    // cannot be written shows up here, before anything is rendered.
    if (!partial_.MakeFile(PartialNameFor(target_)))
      return Fail(error, kExitOutput, "cannot write '" + s_.path + "': " + ErrnoText());
    if (!encoder_.Start(Arguments(ffmpeg), partial_.path(), s_.path, error)) {
      Abort();
      return false;
    }
    // The cast comes first so that the product is worked out in size_t. At scale 2 a frame has
    // 307200 * 4 = 1228800 pixels, or 3686400 bytes as RGB. Sizing the buffer is the last step of
    // Begin, and Write takes an empty one to mean that Begin did not succeed.
    const size_t pixels = size_t(kFramePixels) * s_.scale * s_.scale;
    frame_.resize(s_.yuv420 ? Yuv420Bytes(s_.scale) : pixels * 3);
    return true;
  }

  bool Write(const uint32_t* frame, OutputError* error) override {
    if (frame_.empty()) return Fail(error, kExitInternal, "the video output is not open");
    if (s_.yuv420) {
      ConvertToYuv420(frame, s_.scale, frame_.data());
    } else {
      UpscaleToRgb24(frame, s_.scale, frame_.data());
    }
    if (encoder_.Feed(frame_.data(), frame_.size(), error)) return true;
    Abort();
    return false;
  }

  bool Finish(OutputError* error) override {
    if (!encoder_.Finish(error)) {
      Abort();
      return false;
    }
    struct stat st {};
    // Begin created this file empty, so its existence proves nothing and its size has to be
    // checked. That waits until the encoder has finished, as +faststart has ffmpeg rewrite the
    // file after the last frame.
    if (::stat(partial_.path().c_str(), &st) != 0 || st.st_size == 0) {
      Abort();
      return Fail(error, kExitFfmpeg, "ffmpeg finished but wrote nothing to '" + s_.path + "'");
    }
    std::string why;
    if (!partial_.MoveTo(target_, &why)) {
      Abort();
      return Fail(error, kExitOutput, "cannot rename the finished video to '" + s_.path + "': " +
                                          why);
    }
    return true;
  }

  void Abort() override {
    // ffmpeg is ended before its file is removed, so that it is not still writing when the name
    // goes.
    encoder_.Stop();
    partial_.Discard();
  }

 private:
  // ffmpeg's command line: raw frames from its standard input (and the
  // track, cut to the video's length) to H.264 (and AAC) in the temporary file.
  std::vector<std::string> Arguments(const std::string& ffmpeg) const {
    // Raw video has no headers: ffmpeg cuts the pipe into frames by this size and the pixel format
    // alone, so both must agree with the bytes Begin reserves for frame_. Scale 2 gives 1280x960.
    const int width = kFrameWidth * s_.scale, height = kFrameHeight * s_.scale;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", s_.seconds);
    std::vector<std::string> args = {
        ffmpeg, "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
        "-f", "rawvideo", "-pix_fmt", s_.yuv420 ? "yuv420p" : "rgb24",
        "-video_size", std::to_string(width) + "x" + std::to_string(height),
        "-framerate", std::to_string(s_.fps), "-i", "pipe:0"};
    if (!s_.music.empty()) {
      // Placed before its -i, -t limits how much of the track is read. The file: prefix keeps a
      // colon in the name from being taken for a protocol.
      args.insert(args.end(), {"-t", seconds, "-i", "file:" + s_.music});
    }
    // Inputs count from 0 in the order given: the pipe is 0, the track 1. Explicit maps keep a
    // cover picture in the music file out of the video.
    args.insert(args.end(), {"-map", "0:v:0"});
    if (!s_.music.empty()) args.insert(args.end(), {"-map", "1:a:0"});
    // RGB frames still need converting, with the same matrix and range that the colour options
    // below declare. Frames from ConvertToYuv420 skip the filter, so they must already match that
    // declaration.
    if (!s_.yuv420)
      args.insert(args.end(), {"-vf", "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p"});
    args.insert(args.end(),
                {"-c:v", "libx264", "-preset", s_.preset, "-crf", std::to_string(s_.crf),
                 "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709",
                 "-color_trc", "bt709", "-color_range", "tv"});
    if (!s_.music.empty()) args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k"});
    // The format is named outright so that it does not depend on how the temporary name ends.
    args.insert(args.end(), {"-movflags", "+faststart", "-f", "mp4", "file:" + partial_.path()});
    return args;
  }

  Mp4Settings s_;
  std::string target_;     // the file the output names (through a symlink)
  PartialOutput partial_;  // our temporary file beside it
  EncoderChild encoder_;
  std::vector<uint8_t> frame_;  // one frame as ffmpeg takes it
};

// ---- Folder of PNG files ------------------------------------------------------

bool IsEmptyFolder(const std::string& path) {
  // A folder that cannot be listed counts as not empty, so Begin refuses it.
  DIR* dir = opendir(path.c_str());
  if (!dir) return false;
  bool empty = true;
  while (dirent* e = readdir(dir))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) empty = false;
  closedir(dir);
  return empty;
}

class PngFolderOutput : public FrameOutput {
 public:
  PngFolderOutput(const std::string& folder, int scale) : folder_(folder), scale_(scale) {}
  ~PngFolderOutput() override { Abort(); }

  bool Begin(OutputError* error) override {
    const std::string cannot = "cannot write frames into '" + folder_ + "': ";
    struct stat st {};
    target_ = folder_;
    if (::stat(folder_.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return Fail(error, kExitOutput, cannot + "it exists and is not a folder");
      if (!IsEmptyFolder(folder_))
        return Fail(error, kExitOutput, "'" + folder_ +
                                            "' already holds files: give a new or empty folder");
      // A link to a folder: the folder it names is the one filled.
      if (::lstat(folder_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Finish needs the folder itself, since a folder cannot be renamed over a link. With a
        // null buffer realpath allocates the result, hence the free.
        char* real = ::realpath(folder_.c_str(), nullptr);
        if (!real) return Fail(error, kExitOutput, cannot + ErrnoText());
        target_ = real;
        std::free(real);
      }
    }
    // Without this, "out/" would give "out/.partial-", a name inside the target instead of beside
    // it. A lone "/" is kept.
    std::string base = target_;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (!partial_.MakeFolder({base + ".partial-", ""}, IsFramePng))
      return Fail(error, kExitOutput, cannot + ErrnoText());
    // The threads write under the temporary path, while messages name the folder as given. A null
    // pool_ is how Write and Finish tell that nothing is open.
    pool_ = std::make_unique<PngWriterPool>(partial_.path(), folder_, scale_);
    pool_->Start(WorkerThreadsForThisMachine());
    return true;
  }

  bool Write(const uint32_t* frame, OutputError* error) override {
    if (!pool_) return Fail(error, kExitInternal, "the frames' folder is not open");
    if (pool_->Add(frame, error)) return true;
    Abort();
    return false;
  }

  bool Finish(OutputError* error) override {
    if (!pool_) return Fail(error, kExitInternal, "the frames' folder is not open");
    // This joins the threads, so no file is still being written under the temporary path when
    // MoveTo renames the folder.
    if (!pool_->Finish(error)) {
      Abort();
      return false;
    }
    std::string why;
    if (!partial_.MoveTo(target_, &why)) {
      Abort();
      return Fail(error, kExitOutput, "cannot rename the frames' folder to '" + folder_ + "': " +
                                          why);
    }
    pool_.reset();
    return true;
  }

  void Abort() override {
    // The pool goes first, so that no thread can add a file while Discard removes the folder.
    pool_.reset();  // the frames still queued are dropped
    partial_.Discard();
  }

 private:
  std::string folder_;     // as given
  std::string target_;     // the folder it names (through a symlink)
  int scale_;
  PartialOutput partial_;  // our temporary folder beside it
  std::unique_ptr<PngWriterPool> pool_;
};

}  // namespace

std::unique_ptr<FrameOutput> MakeMp4Output(const Mp4Settings& settings) {
  return std::make_unique<Mp4Output>(settings);
}

std::unique_ptr<FrameOutput> MakePngFolderOutput(const std::string& folder, int scale) {
  return std::make_unique<PngFolderOutput>(folder, scale);
}

std::string FindOnPath(const std::string& program) {
  // Folders usually carry the execute bit too, so access alone would accept one named like the
  // program.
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
    // An unset PATH falls back to the system's default search path. The zeroed buffer reads as an
    // empty string if confstr gives nothing.
    char buffer[256] = {};
    ::confstr(_CS_PATH, buffer, sizeof buffer);
    path = buffer;
  }
  size_t start = 0;
  for (;;) {
    const size_t colon = path.find(':', start);
    // An empty entry means the current folder: "/usr/bin::/bin" is tried as /usr/bin, then ".",
    // then /bin. The last entry has no colon after it and runs to the end of the string.
    std::string dir = path.substr(start, colon == std::string::npos ? std::string::npos
                                                                    : colon - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + program;
    if (executable(candidate)) return candidate;
    if (colon == std::string::npos) return "";
    start = colon + 1;
  }
}
