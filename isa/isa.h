// Which instruction set the show's vector code uses (the line field's walk
// and filter, the display's row converters): the widest that this build and
// this processor run, unless a test narrows it to exercise the narrower code
// on a processor that has more. Library `isa`, below both.
//
// What a build has is known from the compiler alone: SSE2 code where the
// compiler targets SSE2 (__SSE2__), and AVX2 code, chosen at run time, where
// it also targets x86 with GCC's target attributes and processor check
// (ISA_AVX2_BUILT). Everything else runs the plain code.
#pragma once

#include <type_traits>

#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ISA_AVX2_BUILT 1
#endif

// A form of a routine where this build has it, null where it does not:
// ISA_SSE2_FORM(FilterPassSse2), ISA_AVX2_FORM(&kAvx2Kernels).
#if defined(__SSE2__)
#define ISA_SSE2_FORM(form) (form)
#else
#define ISA_SSE2_FORM(form) nullptr
#endif
#if defined(ISA_AVX2_BUILT)
#define ISA_AVX2_FORM(form) (form)
#else
#define ISA_AVX2_FORM(form) nullptr
#endif

namespace linefield {

enum class Isa : int { kPlain = 0, kSse2 = 1, kAvx2 = 2 };

// Whether this build has AVX2 code and this processor (and its operating
// system) runs it.
bool HasAvx2();

// The widest set this build and this processor run.
Isa BestIsa();

// The set in use: BestIsa() unless narrowed.
Isa ActiveIsa();

// Uses at most `widest` from now on (never more than BestIsa()); for tests.
void LimitIsa(Isa widest);

// The processor-feature switch, written once: of a routine's forms (function
// or table pointers; sse2 and avx2 null where this build lacks them, see
// ISA_SSE2_FORM), the widest that ActiveIsa() allows and the build has.
template <typename Form>
Form FormForActiveIsa(Form plain, std::type_identity_t<Form> sse2, std::type_identity_t<Form> avx2) {
  switch (ActiveIsa()) {
    case Isa::kAvx2:
      if (avx2) return avx2;
      [[fallthrough]];
    case Isa::kSse2:
      if (sse2) return sse2;
      [[fallthrough]];
    default:
      return plain;
  }
}

}  // namespace linefield
