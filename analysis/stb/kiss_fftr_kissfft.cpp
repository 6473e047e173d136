// KissFFT's real-input transform (kiss_fftr.h), for the Windows build, over
// KissFFT's own header-only C++ implementation (kissfft.hh): Debian ships the
// C library built for Linux only, and its headers, this one included, for
// every system. The audio library's spectrum code calls the C interface on
// both systems.
//
// A plan made here is one block from malloc, so kiss_fftr_free (free) releases
// it as with the C library. It points to a transform object shared by every
// plan of the same size and kept until the process ends; the transform is
// const and allocates nothing for sizes made of the factors 2, 3, 4 and 5, so
// plans may be used on several threads at once.
#include <kiss_fftr.h>
#include <kissfft.hh>

#include <complex>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

struct kiss_fftr_state {
  const kissfft<kiss_fft_scalar>* half;  // the complex transform of nfft / 2 points
  int nfft;
};

static_assert(sizeof(std::complex<kiss_fft_scalar>) == sizeof(kiss_fft_cpx),
              "kiss_fft_cpx and std::complex share their layout");

namespace {

const kissfft<kiss_fft_scalar>* SharedTransform(int half) {
  static std::mutex lock;
  static auto* transforms = new std::map<int, std::unique_ptr<kissfft<kiss_fft_scalar>>>;
  std::lock_guard<std::mutex> guard(lock);
  auto& slot = (*transforms)[half];
  if (!slot) slot = std::make_unique<kissfft<kiss_fft_scalar>>(size_t(half), false);
  return slot.get();
}

}  // namespace

extern "C" {

kiss_fftr_cfg kiss_fftr_alloc(int nfft, int inverse_fft, void* mem, size_t* lenmem) {
  // Only what the audio library asks for: a forward transform of an even
  // size, allocated here.
  if (nfft <= 0 || nfft % 2 != 0 || inverse_fft != 0 || mem != nullptr || lenmem != nullptr)
    return nullptr;
  auto* plan = static_cast<kiss_fftr_state*>(std::malloc(sizeof(kiss_fftr_state)));
  if (plan == nullptr) return nullptr;
  try {
    plan->half = SharedTransform(nfft / 2);
  } catch (...) {
    std::free(plan);
    return nullptr;
  }
  plan->nfft = nfft;
  return plan;
}

void kiss_fftr(kiss_fftr_cfg cfg, const kiss_fft_scalar* timedata, kiss_fft_cpx* freqdata) {
  if (cfg == nullptr || timedata == nullptr || freqdata == nullptr) return;
  const int half = cfg->nfft / 2;
  auto* out = reinterpret_cast<std::complex<kiss_fft_scalar>*>(freqdata);
  // transform_real leaves bins 1 .. half-1 in place and packs the two real
  // bins 0 and half into the first one's real and imaginary parts.
  cfg->half->transform_real(timedata, out);
  const kiss_fft_scalar dc = out[0].real(), nyquist = out[0].imag();
  freqdata[0].r = dc;
  freqdata[0].i = 0;
  freqdata[half].r = nyquist;
  freqdata[half].i = 0;
}

}  // extern "C"
