#include "isa/isa.h"

namespace linefield {
namespace {

Isa Detect() {
  if (HasAvx2()) return Isa::kAvx2;
#if defined(__SSE2__)
  return Isa::kSse2;
#else
  return Isa::kPlain;
#endif
}

Isa gActive = Detect();

}  // namespace

bool HasAvx2() {
#if defined(ISA_AVX2_BUILT)
  // GCC's check includes the operating system's support for the wide registers.
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
#else
  return false;
#endif
}

Isa BestIsa() {
  static const Isa best = Detect();
  return best;
}

Isa ActiveIsa() { return gActive; }

void LimitIsa(Isa widest) {
  gActive = static_cast<int>(widest) < static_cast<int>(BestIsa()) ? widest : BestIsa();
}

}  // namespace linefield
