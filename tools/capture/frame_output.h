// Where captured frames go: an MP4 made by the ffmpeg program from raw frames
// on a pipe, or a folder of PNG files. Both write under a temporary name of
// their own next to the output (".NAME.partial-PID-RANDOM.mp4",
// "DIR.partial-PID-RANDOM/", made exclusively, so two captures to one output
// never share one) and rename it into place only when everything was written:
// a failed or interrupted capture leaves nothing that looks complete, and of
// two captures to one output the one that finishes last wins. A symbolic link
// as the output is followed and the file it names is written; a folder, a
// device, a pipe or a socket is refused (exit code 4) and never replaced.
//
// ffmpeg runs in its own process group and dies with capture (also when
// capture is killed outright). Each write to it and the wait for it to end
// give way to a stop signal (stop_signals.h), and ffmpeg is ended when it
// makes no progress for kFfmpegStallSeconds (it stops reading, or stops
// writing its file after the last frame): exit code 5.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct OutputError {
  int exitCode = 0;  // a CaptureExit
  std::string message;
};

class FrameOutput {
 public:
  virtual ~FrameOutput() = default;
  // Makes the temporary output (and starts ffmpeg). False on failure.
  virtual bool Begin(OutputError* error) = 0;
  // One 640x480 frame of 0x00RRGGBB words (the top byte is ignored).
  virtual bool Write(const uint32_t* frame, OutputError* error) = 0;
  // Completes the output and renames it into place.
  virtual bool Finish(OutputError* error) = 0;
  // Removes whatever was written; safe at any time, also after Finish failed.
  virtual void Abort() = 0;
};

struct Mp4Settings {
  std::string path;   // NAME.mp4
  int fps = 60;
  int scale = 1;      // 640*scale x 480*scale
  std::string music;  // muxed as the audio track; empty: no audio
  double seconds = 0; // the video's length, to which the audio is cut
  std::string preset = "veryfast";
  int crf = 20;
  // Frames go to ffmpeg as the video's own YUV 4:2:0 (yuv420.h); false:
  // as RGB, converted by ffmpeg's scaler.
  bool yuv420 = true;
};

// An MP4 through the `ffmpeg` program found on PATH (libx264, yuv420p, AAC).
std::unique_ptr<FrameOutput> MakeMp4Output(const Mp4Settings& settings);
// DIR/frame_000000.png ..., written by a few threads at once.
std::unique_ptr<FrameOutput> MakePngFolderOutput(const std::string& folder, int scale);

// How long ffmpeg may make no progress before it is ended. For tests,
// CAPTURE_FFMPEG_STALL_SECONDS sets another bound (seconds, > 0).
inline constexpr double kFfmpegStallSeconds = 30;
double FfmpegStallSeconds();

// ---- Helpers, also for the tests ----------------------------------------------

// Where a file output really goes: `path` itself, or for a symbolic link the
// file it names (which may not exist yet). False, with exit code 4 and the
// reason, for a folder, anything that is not a regular file, or a path that
// cannot be looked at.
bool ResolveOutputFile(const std::string& path, std::string* target, OutputError* error);
// Whether the file output `path` can be made: resolved as above, and a
// temporary file can be created beside it (it is removed again).
bool CheckOutputFile(const std::string& path, OutputError* error);

// The full path of an executable `program` in $PATH, or "" when there is none.
std::string FindOnPath(const std::string& program);
// "dir/name.ext" -> "dir/.name.partial-" and ".ext": the temporary file is the
// two around "PID-RANDOM".
struct PartialName {
  std::string prefix, suffix;
};
PartialName PartialNameFor(const std::string& path);
// Frame words to packed RGB bytes, each pixel repeated scale x scale times.
void UpscaleToRgb24(const uint32_t* frame, int scale, uint8_t* rgb);
// Frame words repeated scale x scale times, top byte cleared.
void UpscaleWords(const uint32_t* frame, int scale, uint32_t* out);
// Has `write` make the file under a temporary name beside `path` (resolved
// as ResolveOutputFile says; the name is made empty first) and renames it to
// `path` when `write` returned true. On failure the temporary file is
// removed, `path` is left as it was, and the reason, which `write` gives in
// *why, is in *error (exit code 4).
bool WriteFileAtomically(const std::string& path,
                         const std::function<bool(const std::string& partial, std::string* why)>& write,
                         OutputError* error);
// Writes a PNG under a temporary name and renames it to `path` (resolved as
// ResolveOutputFile says).
bool WritePngAtomically(const std::string& path, const uint32_t* pixels, int width, int height,
                        OutputError* error);
