# The web build with Debian's emscripten: WebAssembly with SIMD (the SSE2
# intrinsics map onto it), bit-exact like the native builds.
#
# Two things about this machine's Node.js live here rather than in anyone's
# head: the compiler's JavaScript passes find their `acorn` module only
# through NODE_PATH pointing at the folder where Debian installs Node.js
# modules (found from the node-acorn package), and the Node.js loader that
# emscripten writes must run with --no-experimental-fetch (else it fetches the
# .wasm as a URL). Every compile and link of the tree goes through
# `cmake -E env NODE_PATH=...`, and programs run under Node.js (the tree's
# tests) get the flag through the cross-compiling emulator.
find_file(SHOW_EMSCRIPTEN_PLATFORM Emscripten.cmake
  PATHS /usr/share/emscripten/cmake/Modules/Platform NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT SHOW_EMSCRIPTEN_PLATFORM)
  message(FATAL_ERROR "emscripten not found: run scripts/install-deps.sh web")
endif()

# Debian's Node.js module folder: the one holding acorn/package.json.
execute_process(COMMAND dpkg -L node-acorn OUTPUT_VARIABLE acorn_files ERROR_QUIET)
string(REGEX MATCH "[^\n]*/acorn/package.json" acorn_package "${acorn_files}")
if(NOT acorn_package)
  message(FATAL_ERROR "node-acorn is not installed: run scripts/install-deps.sh web")
endif()
get_filename_component(acorn_dir ${acorn_package} DIRECTORY)
get_filename_component(SHOW_NODE_MODULES ${acorn_dir} DIRECTORY)
set(ENV{NODE_PATH} ${SHOW_NODE_MODULES})

find_program(SHOW_NODE node REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(CMAKE_CROSSCOMPILING_EMULATOR ${SHOW_NODE} --no-experimental-fetch
    CACHE STRING "Runs a program of this tree" FORCE)

include(${SHOW_EMSCRIPTEN_PLATFORM})

foreach(lang C CXX)
  set(CMAKE_${lang}_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${SHOW_NODE_MODULES})
  set(CMAKE_${lang}_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${SHOW_NODE_MODULES})
endforeach()
