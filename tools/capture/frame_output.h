// Where captured frames go: an MP4 made by the ffmpeg program from raw frames
// on a pipe, or a folder of PNG files. Both write under a temporary name next
// to the output (".NAME.partial.mp4", "DIR.partial/") and rename it into place
// only when everything was written, so a failed or interrupted capture leaves
// nothing that looks complete.
#pragma once

#include <cstdint>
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

// ---- Helpers, also for the tests ----------------------------------------------

// The full path of an executable `program` in $PATH, or "" when there is none.
std::string FindOnPath(const std::string& program);
// "dir/name.ext" -> "dir/.name.partial.ext".
std::string PartialPathFor(const std::string& path);
// Frame words to packed RGB bytes, each pixel repeated scale x scale times.
void UpscaleToRgb24(const uint32_t* frame, int scale, uint8_t* rgb);
// Frame words repeated scale x scale times, top byte cleared.
void UpscaleWords(const uint32_t* frame, int scale, uint32_t* out);
// Writes a PNG under a temporary name and renames it to `path`.
bool WritePngAtomically(const std::string& path, const uint32_t* pixels, int width, int height,
                        OutputError* error);
