// Which instruction set the line field's vector code uses, internal to the
// line field: the widest that this build and this processor run, unless a
// test narrows it to exercise the narrower code on a processor that has more.
#pragma once

namespace linefield {

enum class Isa : int { kPlain = 0, kSse2 = 1, kAvx2 = 2 };

// Whether this processor (and its operating system) runs AVX2 code.
bool HasAvx2();

// The widest set this build and this processor run.
Isa BestIsa();

// The set in use: BestIsa() unless narrowed.
Isa ActiveIsa();

// Uses at most `widest` from now on (never more than BestIsa()); for tests.
void LimitIsa(Isa widest);

}  // namespace linefield
