// The mastering stage (see master.h) on dsp.h's filters: the K-weighting
// and the gated block loudness, the 4x interpolated peak envelope, and the
// limiter's look-ahead gain that follows it.

#include "master.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

#include "dsp.h"

namespace music {

void HighPassInPlace(Stereo& audio, double hz) {
  for (std::vector<float>* ch : {&audio.left, &audio.right}) {
    Biquad f = Biquad::HighPass(hz, 0.7071);
    for (float& s : *ch) s = static_cast<float>(f.Process(s));
  }
}

namespace {

// The two K-weighting stages (a high shelf for the head, a high-pass for the
// low end) for the track's sample rate.
void KWeighting(Biquad* shelf, Biquad* highPass) {
  const double fs = kSampleRate;
  double f0 = 1681.974450955533, g = 3.999843853973347, q = 0.7071752369554196;
  double k = std::tan(kPi * f0 / fs);
  double vh = std::pow(10.0, g / 20.0);
  double vb = std::pow(vh, 0.4996667741545416);
  double a0 = 1.0 + k / q + k * k;
  *shelf = Biquad::Make((vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0,
                        (vh - vb * k / q + k * k) / a0, 1.0, 2.0 * (k * k - 1.0) / a0,
                        (1.0 - k / q + k * k) / a0);
  f0 = 38.13547087602444;
  q = 0.5003270373238773;
  k = std::tan(kPi * f0 / fs);
  a0 = 1.0 + k / q + k * k;
  *highPass = Biquad::Make(1.0, -2.0, 1.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0);
}

// Interpolation kernel for the true-peak estimate: windowed sinc, 16 taps on
// each side.
constexpr int kTaps = 16;
double Kernel(double t) {
  if (std::fabs(t) >= kTaps) return 0.0;
  double sinc = t == 0.0 ? 1.0 : std::sin(kPi * t) / (kPi * t);
  double w = 0.5 + 0.5 * std::cos(kPi * t / kTaps);
  return sinc * w;
}

// Per-frame peak: the largest magnitude of the samples and of the three
// interpolated points that follow each sample, over both channels.
std::vector<float> PeakEnvelope(const Stereo& audio) {
  const size_t n = audio.Frames();
  std::vector<float> peak(n, 0.0f);
  double h[3][2 * kTaps];
  for (int p = 0; p < 3; ++p) {
    double frac = (p + 1) / 4.0;
    for (int k = -kTaps + 1; k <= kTaps; ++k) h[p][k + kTaps - 1] = Kernel(k - frac);
  }
  for (const std::vector<float>* ch : {&audio.left, &audio.right}) {
    const std::vector<float>& x = *ch;
    for (size_t i = 0; i < n; ++i) {
      double m = std::fabs(x[i]);
      for (int p = 0; p < 3; ++p) {
        double acc = 0.0;
        for (int k = -kTaps + 1; k <= kTaps; ++k) {
          long j = static_cast<long>(i) + k;
          if (j < 0 || j >= static_cast<long>(n)) continue;
          acc += x[static_cast<size_t>(j)] * h[p][k + kTaps - 1];
        }
        m = std::max(m, std::fabs(acc));
      }
      peak[i] = std::max(peak[i], static_cast<float>(m));
    }
  }
  return peak;
}

}  // namespace

double IntegratedLoudness(const Stereo& audio) {
  const size_t n = audio.Frames();
  std::vector<double> power(n, 0.0);
  for (const std::vector<float>* ch : {&audio.left, &audio.right}) {
    Biquad shelf, hp;
    KWeighting(&shelf, &hp);
    for (size_t i = 0; i < n; ++i) {
      double y = hp.Process(shelf.Process((*ch)[i]));
      power[i] += y * y;
    }
  }
  const size_t block = static_cast<size_t>(0.4 * kSampleRate);
  const size_t step = block / 4;
  std::vector<double> blocks;
  for (size_t start = 0; start + block <= n; start += step) {
    double sum = 0.0;
    for (size_t i = start; i < start + block; ++i) sum += power[i];
    blocks.push_back(sum / static_cast<double>(block));
  }
  auto lufs = [](double z) { return -0.691 + 10.0 * std::log10(z); };
  double sum = 0.0;
  size_t count = 0;
  for (double z : blocks) {
    if (z > 0.0 && lufs(z) > -70.0) { sum += z; ++count; }
  }
  if (count == 0) return -std::numeric_limits<double>::infinity();
  double relativeGate = lufs(sum / static_cast<double>(count)) - 10.0;
  sum = 0.0;
  count = 0;
  for (double z : blocks) {
    if (z > 0.0 && lufs(z) > -70.0 && lufs(z) > relativeGate) { sum += z; ++count; }
  }
  if (count == 0) return -std::numeric_limits<double>::infinity();
  return lufs(sum / static_cast<double>(count));
}

double TruePeak(const Stereo& audio) {
  std::vector<float> peak = PeakEnvelope(audio);
  double m = 0.0;
  for (float p : peak) m = std::max(m, static_cast<double>(p));
  return m;
}

double SamplePeak(const Stereo& audio) {
  double m = 0.0;
  for (const std::vector<float>* ch : {&audio.left, &audio.right})
    for (float s : *ch) m = std::max(m, std::fabs(static_cast<double>(s)));
  return m;
}

Stereo GainAndLimit(const Stereo& audio, double gain, double ceiling, double releaseSeconds) {
  const size_t n = audio.Frames();
  Stereo scaled(n);
  for (size_t i = 0; i < n; ++i) {
    scaled.left[i] = static_cast<float>(audio.left[i] * gain);
    scaled.right[i] = static_cast<float>(audio.right[i] * gain);
  }
  std::vector<float> peak = PeakEnvelope(scaled);
  std::vector<double> required(n);
  for (size_t i = 0; i < n; ++i) required[i] = peak[i] > ceiling ? ceiling / peak[i] : 1.0;

  // Look-ahead minimum over the next `ahead` frames (monotonic queue).
  const size_t ahead = 96;
  std::vector<double> lookMin(n);
  std::deque<size_t> q;
  size_t next = 0;
  for (size_t i = 0; i < n; ++i) {
    while (next < n && next <= i + ahead) {
      while (!q.empty() && required[q.back()] >= required[next]) q.pop_back();
      q.push_back(next++);
    }
    while (q.front() < i) q.pop_front();
    lookMin[i] = required[q.front()];
  }
  // Release towards unity; any need for less gain is taken at once.
  const double rel = 1.0 - std::exp(-1.0 / (releaseSeconds * kSampleRate));
  std::vector<double> held(n);
  double g = 1.0;
  for (size_t i = 0; i < n; ++i) {
    g = std::min(lookMin[i], g + (1.0 - g) * rel);
    held[i] = g;
  }
  // A moving average over ahead+1 frames turns the steps into ramps; since
  // every value in the window before a peak is already at or below the gain
  // that peak needs, the average is too.
  Stereo out(n);
  double acc = 0.0;
  for (size_t i = 0; i < n; ++i) {
    acc += held[i];
    if (i > ahead) acc -= held[i - ahead - 1];
    double count = static_cast<double>(std::min(i + 1, ahead + 1));
    double padded = (acc + (ahead + 1 - count) * held[0]) / static_cast<double>(ahead + 1);
    out.left[i] = static_cast<float>(scaled.left[i] * padded);
    out.right[i] = static_cast<float>(scaled.right[i] * padded);
  }
  return out;
}

}  // namespace music
