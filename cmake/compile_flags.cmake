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

# Hardening, as Debian's build flags harden its packages (dpkg-buildflags with
# hardening=+all): a canary on every stack frame that holds an array, the C
# library's checked copies of memcpy, sprintf and the like, format strings
# checked, the relocations read-only and bound at start; and what Debian's
# later releases add and hardening-check looks for, the stack probed page by
# page as it grows and, on x86, the branch targets marked for control-flow
# protection. Position independent executables are the compiler's default
# here. None of it touches arithmetic:
# the floats stay as above. On the Linux build only (mingw and emscripten
# have their own libraries), in every build type but Debug (the checked
# copies need the optimizer), and not beside the sanitizers, which check the
# same and more. The package build gets the same flags from dpkg-buildflags:
# a _FORTIFY_SOURCE given already (the user's or the distribution's) is left
# as it is.
if(NOT WIN32 AND NOT EMSCRIPTEN AND NOT SHOW_SANITIZE AND NOT SHOW_FUZZ)
  add_compile_options(-fstack-protector-strong -fstack-clash-protection -Wformat
                      -Werror=format-security)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
    add_compile_options(-fcf-protection)
  endif()
  if(NOT "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS} $ENV{CPPFLAGS}" MATCHES "_FORTIFY_SOURCE")
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  endif()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()

# No path of the machine that built it in what is built: the source and
# build folders are "." in the debug information and in __FILE__, so the
# same sources built in two folders give the same bytes (the Linux build;
# the Windows tree stamps and strips its own).
if(NOT WIN32 AND NOT EMSCRIPTEN)
  add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)
endif()
