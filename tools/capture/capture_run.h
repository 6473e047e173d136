// One offline run of the show: the same LineField, picture set, scene
// timeline and spectrum as the show, driven by a virtual clock instead of the
// millisecond counter and by the decoded track instead of the sound card.
//
// Frame n is read at elapsed = n * 1000 / fps ms (rounded down). Its spectrum
// is MagnitudeSpectrum2048 of the 2048 mono samples (L + R) / 2 heard before
// the frame's moment n / fps s, SampleHeardAtFrame(n, fps) (audio_analysis.h),
// zeros before the track's start and after its end. Each pass is the show's
// own ShowPass: reading, spectrum, the current scene drawn, then the scene of
// the next pass from this reading (one frame late; the first pass shows
// kFirstScene).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "timeline/show_pass.h"
#include "linefield/frame_hash.h"
#include "linefield/line_field.h"
#include "pictures/pictures.h"
#include "analysis/audio_analysis.h"

// The show's spectrum (line_field.h) is the analysis's (audio_analysis.h).
static_assert(kSpectrumBins == kSpectrumWindow / 2);

// The virtual clock: the reading of frame n at `fps` frames per second.
int32_t CaptureElapsed(int64_t frame, int fps);

// The track, decoded as the readings ask for it: only a window of the last
// 2048 mono samples is kept, so a long track costs no memory. Readings are
// expected to grow; one that goes back decodes again from the start.
class MusicWindow {
 public:
  // False, with the reason, when the file is unusable; the window then stays
  // silent (all zeros).
  bool Open(const std::string& path, std::string* error);
  bool isOpen() const { return open_; }
  // The track's length in seconds, -1 when unknown or without a track.
  double lengthSeconds() const;
  // Its audible length (AudibleSeconds), -1 without a track. The first call
  // reads the whole track once and goes back to its start; ask before the
  // first SamplesHeardAt or SpectrumHeardAt.
  double audibleSeconds();

  // The 2048 mono samples heard before sample `heard` (SampleHeardAtFrame,
  // SampleHeardAtMs), oldest first.
  void SamplesHeardAt(int64_t heard, float* mono2048);
  // Their spectrum, as the audio library computes it (zeros when silent).
  void SpectrumHeardAt(int64_t heard, float* spectrum1024);

 private:
  void DecodeUpTo(int64_t end);
  OggDecoder decoder_;
  bool open_ = false;
  bool ended_ = false;
  double audible_ = -1.0;  // not yet known
  int64_t decoded_ = 0;  // samples [decoded_ - 2048, decoded_) are in ring_
  float ring_[kSpectrumWindow] = {};
  std::vector<float> scratch_;
};

// The show's drawing state: the thirteen pictures, the frame and the one
// LineField, started as the show starts it (the generator from its unseeded
// start, then Init(640, 480)).
class ShowRenderer {
 public:
  ShowRenderer();
  // The ShowPass read at `elapsed` with `spectrum`: draws the current scene
  // and picks the next pass's scene from that reading.
  void DrawPass(int32_t elapsed, const float* spectrum);
  const uint32_t* frame() const { return frame_.data(); }
  // The scene the last pass was drawn with, and the one the next pass draws.
  Scene drawnScene() const { return drawn_; }
  Scene nextScene() const { return next_; }

 private:
  std::unique_ptr<GreyPicture[]> pictures_;
  std::vector<uint32_t> frame_;
  std::unique_ptr<LineField> field_;
  Scene next_ = kFirstScene;
  Scene drawn_ = kFirstScene;
};

// A whole run: frame after frame on the virtual clock.
class CaptureRun {
 public:
  // `music` may be closed (silent). Restarts the generator.
  CaptureRun(int fps, MusicWindow* music);
  // Draws frame number frameIndex() and advances; the frame is then frame().
  void Next();
  int64_t frameIndex() const { return next_; }  // frames drawn so far
  int32_t elapsed() const { return elapsed_; }  // reading of the last frame
  const uint32_t* frame() const { return renderer_.frame(); }
  const float* spectrum() const { return spectrum_; }
  Scene drawnScene() const { return renderer_.drawnScene(); }

 private:
  int fps_;
  MusicWindow* music_;
  ShowRenderer renderer_;
  int64_t next_ = 0;
  int32_t elapsed_ = 0;
  float spectrum_[kSpectrumBins] = {};
};
