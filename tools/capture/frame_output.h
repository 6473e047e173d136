// Where captured frames go: an MP4 made by the ffmpeg program from the
// frames on a pipe (encoder_child.h), or a folder of PNG files
// (png_writer_pool.h). Either is written under a temporary name of its own
// and appears only when complete (atomic_output.h): a failed or
// interrupted capture leaves nothing behind.
//
// Begin makes the temporary output (and starts ffmpeg), Write hands over a
// frame, Finish completes the output and renames it into place, Abort takes
// back whatever was made. Every failure says why in an OutputError, and an
// output that failed has already taken itself back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/capture/output_error.h"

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
// DIR/frame_000000.png ..., written by a few threads at once. DIR may be a
// new folder, an empty one, or a link to an empty one (whose folder is
// filled); anything else is refused.
std::unique_ptr<FrameOutput> MakePngFolderOutput(const std::string& folder, int scale);

// The full path of an executable `program` in $PATH, or "" when there is none.
std::string FindOnPath(const std::string& program);
