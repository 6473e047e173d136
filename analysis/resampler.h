// Sample-rate conversion of interleaved stereo float frames (internal to the
// audio library).
//
// A windowed-sinc interpolator: each output sample is the input convolved
// with a Kaiser-windowed sinc centred on the output's exact position in the
// input (tracked as an exact fraction, so long tracks do not drift). The
// kernel's cut-off sits just below the lower of the two Nyquist frequencies,
// so downsampling does not alias. Output sample n lies at input time
// n * inRate / outRate: the conversion adds no delay, and a track of N input
// frames gives ceil(N * outRate / inRate) output frames.
// With equal rates the samples pass through unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class StereoResampler {
 public:
  // Starts a new conversion; drops everything buffered. Rates must be > 0.
  void Reset(int inRate, int outRate);

  // Appends input frames.
  void Push(const float* interleaved, size_t frames);
  // No more input will come: the tail of the output becomes available.
  void Finish();

  // Writes up to maxFrames output frames and returns how many were written.
  size_t Pull(float* interleaved, size_t maxFrames);
  // True once Finish() was called and every output frame has been pulled.
  bool Drained() const;

  bool passthrough() const { return inRate_ == outRate_; }

 private:
  void Compact();

  int inRate_ = 1;
  int outRate_ = 1;
  uint64_t step_ = 1;     // inRate / gcd
  uint64_t den_ = 1;      // outRate / gcd: output position = posNum_ / den_ input frames
  int half_ = 0;          // kernel taps on each side
  int phases_ = 0;        // rows of the kernel table (plus one for interpolation)
  std::vector<float> kernel_;  // (phases_ + 1) rows of 2 * half_ taps

  // The input, padded in front with half_ - 1 zero frames; buffer_[0] is
  // padded frame base_ (the frames before it were consumed and dropped).
  std::vector<float> buffer_;
  size_t bufferFrames_ = 0;   // frames held in buffer_
  uint64_t base_ = 0;
  uint64_t inputFrames_ = 0;  // real input frames pushed
  uint64_t outputFrames_ = 0; // output frames pulled
  uint64_t outputLimit_ = 0;  // total output frames, known after Finish()
  bool finished_ = false;
};
