# The compile options of every tree of the show (the Linux tree, windows/ and
# web/ include this file before they add a library).
#
# The effect must be bit-exact: no fused multiply-add, no fast-math, and on
# 32-bit x86 SSE2 arithmetic instead of the x87 stack's extended precision,
# so that every build computes the same floats and doubles as the 64-bit one
# (WebAssembly, which emscripten calls x86, has no x87 stack: web/ chooses
# its SIMD itself).
add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math)
if(NOT EMSCRIPTEN AND (CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$" OR
   (CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "86")))
  add_compile_options(-msse2 -mfpmath=sse)
endif()
