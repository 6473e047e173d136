# Builds the plain programs (SHOW_WEB_SIMD=OFF: the same frames, no
# WebAssembly SIMD) in a tree of their own beside the SIMD one, and copies
# them where the page and the test page load them for a browser without
# SIMD (web/page/engine.js): show-plain.js and .wasm into the site,
# show_core_tests-plain.js and .wasm into the tests' site.
#   cmake -DSOURCE=<web> -DBINARY_DIR=<dir> -DTOOLCHAIN=<file> -DGENERATOR=<g>
#         -DBUILD_TYPE=<type> -DSITE=<dir> -DTESTS_SITE=<dir> -P plain_build.cmake
cmake_minimum_required(VERSION 3.25)
foreach(v SOURCE BINARY_DIR TOOLCHAIN GENERATOR BUILD_TYPE SITE TESTS_SITE)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "plain_build.cmake: ${v} is not set")
  endif()
endforeach()
if(NOT EXISTS ${BINARY_DIR}/CMakeCache.txt)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY_DIR} -G ${GENERATOR}
            -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DSHOW_WEB_SIMD=OFF
    OUTPUT_QUIET RESULT_VARIABLE configured)
  if(NOT configured EQUAL 0)
    file(REMOVE ${BINARY_DIR}/CMakeCache.txt)
    message(FATAL_ERROR "configuring the plain web build failed")
  endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --target show show_core_tests
                RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "building the plain web build failed")
endif()
foreach(f show-plain.js show-plain.wasm)
  file(COPY_FILE ${BINARY_DIR}/site/${f} ${SITE}/${f} ONLY_IF_DIFFERENT)
endforeach()
foreach(f show_core_tests-plain.js show_core_tests-plain.wasm)
  file(COPY_FILE ${BINARY_DIR}/tests-site/${f} ${TESTS_SITE}/${f} ONLY_IF_DIFFERENT)
endforeach()
