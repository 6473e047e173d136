// One offline run of the show on a virtual clock (see capture_run.h).

#include "tools/capture/capture_run.h"

#include <algorithm>
#include <cstring>

int32_t CaptureElapsed(int64_t frame, int fps) {
  if (frame <= 0 || fps <= 0) return 0;
  // Computed from the frame number and not by adding up a rounded step, so rounding does not pile
  // up: at 60 fps frames 1, 2 and 3 read 16, 33 and 50.
  return static_cast<int32_t>(frame * 1000 / fps);
}

// ---- MusicWindow ------------------------------------------------------------

bool MusicWindow::Open(const std::string& path, std::string* error) {
  open_ = false;
  ended_ = false;
  decoded_ = 0;
  std::fill(std::begin(ring_), std::end(ring_), 0.0f);
  std::string reason;
  if (!decoder_.Open(path.c_str(), &reason)) {
    if (error) *error = reason.empty() ? "cannot be decoded" : reason;
    return false;
  }
  // A file that opens but yields no sound at all is as good as none.
  float probe[2] = {};
  // The probe uses up one sample pair, so the rewind belongs to the test: without it decoding
  // would start one sample late while decoded_ says 0.
  if (decoder_.Read(probe, 1) != 1 || !decoder_.Rewind()) {
    decoder_.Close();
    if (error) *error = "holds no sound that can be decoded";
    return false;
  }
  // Forgets the length measured for a track opened earlier.
  audible_ = -1.0;
  open_ = true;
  return true;
}

double MusicWindow::audibleSeconds() {
  if (!open_) return -1.0;
  if (audible_ < 0.0) {
    // One pass through the whole track, then back to its start as Open left it.
    audible_ = AudibleSeconds(decoder_);
    // Measuring moved the decoder, so the count and the ring start over with it.
    decoded_ = 0;
    ended_ = false;
    std::fill(std::begin(ring_), std::end(ring_), 0.0f);
    if (!decoder_.Rewind()) ended_ = true;  // then it plays as silence from here
  }
  return audible_;
}

double MusicWindow::lengthSeconds() const { return open_ ? decoder_.lengthSeconds() : -1.0; }

void MusicWindow::DecodeUpTo(int64_t end) {
  constexpr size_t kChunk = 4096;
  if (scratch_.size() < kChunk * 2) scratch_.resize(kChunk * 2);
  while (decoded_ < end && !ended_) {
    const size_t want = size_t(std::min<int64_t>(end - decoded_, kChunk));
    const size_t got = decoder_.Read(scratch_.data(), want);
    for (size_t f = 0; f < got; ++f)
      ring_[size_t(decoded_ + int64_t(f)) % kSpectrumWindow] =
          MonoMix(scratch_[f * 2], scratch_[f * 2 + 1]);
    decoded_ += int64_t(got);
    if (got < want) ended_ = true;
  }
  if (decoded_ < end) {
    // After the end of the track: silence, of which the window holds 2048 at most.
    for (int64_t i = std::max(decoded_, end - kSpectrumWindow); i < end; ++i)
      ring_[size_t(i) % kSpectrumWindow] = 0.0f;
    decoded_ = end;
  }
}

void MusicWindow::SamplesHeardAt(int64_t end, float* mono2048) {
  if (!open_ || end <= 0) {
    std::memset(mono2048, 0, sizeof(float) * kSpectrumWindow);
    return;
  }
  if (end < decoded_) {
    // Back in time: start again from the top of the track.
    if (!decoder_.Rewind()) {
      std::memset(mono2048, 0, sizeof(float) * kSpectrumWindow);
      return;
    }
    decoded_ = 0;
    ended_ = false;
    std::fill(std::begin(ring_), std::end(ring_), 0.0f);
  }
  DecodeUpTo(end);
  HeardWindow(end, 0, end, mono2048, [this](int64_t j) { return ring_[size_t(j) % kSpectrumWindow]; });
}

void MusicWindow::SpectrumHeardAt(int64_t heard, float* spectrum1024) {
  if (!open_) {
    std::memset(spectrum1024, 0, sizeof(float) * kSpectrumBins);
    return;
  }
  float mono[kSpectrumWindow];
  SamplesHeardAt(heard, mono);
  MagnitudeSpectrum2048(mono, spectrum1024);
}

// ---- ShowRenderer -----------------------------------------------------------

ShowRenderer::ShowRenderer()
    : pictures_(new GreyPicture[kPictureCount]()),
      frame_(size_t(kFramePixels), 0u),
      field_(new LineField()) {
  DecodePictureSet(pictures_.get());
  // Reset before Init, so a run does not depend on what an earlier one left in the generator.
  SetRuntimeRandState(RuntimeRandState{});
  field_->Init(kFrameWidth, kFrameHeight);
}

void ShowRenderer::DrawPass(int32_t elapsed, const float* spectrum) {
  // Saved first, because ShowPass returns the following scene into next_.
  drawn_ = next_;
  next_ = ShowPass(*field_, frame_.data(), pictures_.get(), spectrum, elapsed, next_);
}

// ---- CaptureRun -------------------------------------------------------------

CaptureRun::CaptureRun(int fps, MusicWindow* music) : fps_(fps), music_(music) {}

void CaptureRun::Next() {
  elapsed_ = CaptureElapsed(next_, fps_);
  if (music_ && music_->isOpen()) {
    music_->SpectrumHeardAt(SampleHeardAtFrame(next_, fps_), spectrum_);
  } else {
    std::memset(spectrum_, 0, sizeof spectrum_);
  }
  renderer_.DrawPass(elapsed_, spectrum_);
  ++next_;
}
