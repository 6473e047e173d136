# The core's tests that every build of the show runs, whatever the system:
# the line field with its conformance run, the fast code against the plain
# model, converters, timeline, pictures and the resources. The Windows tree
# runs them under Wine, the web tree under Node.js and in the browser.
set(SHOW_CORE_TEST_SOURCES
  ${SHOW_SOURCE_ROOT}/tests/line_field_test.cpp
  ${SHOW_SOURCE_ROOT}/tests/line_field_conformance_test.cpp
  ${SHOW_SOURCE_ROOT}/tests/row_converter_test.cpp
  ${SHOW_SOURCE_ROOT}/tests/scene_timeline_test.cpp
  ${SHOW_SOURCE_ROOT}/tests/pictures_stream_test.cpp
  ${SHOW_SOURCE_ROOT}/tests/pictures_decoder_test.cpp
  ${SHOW_SOURCE_ROOT}/tests/pictures_set_test.cpp
  ${SHOW_SOURCE_ROOT}/tests/fast_filter_test.cpp
  ${SHOW_SOURCE_ROOT}/tests/fast_converter_test.cpp
  ${SHOW_SOURCE_ROOT}/tests/fast_linefield_test.cpp
  ${SHOW_SOURCE_ROOT}/tests/fast_alloc_test.cpp
  ${SHOW_SOURCE_ROOT}/tests/driver_resources_test.cpp)
set(SHOW_CORE_TEST_LIBRARIES linefield_model linefield timeline rowconvert pictures resources)

# GoogleTest built from Debian's sources with the tree's own compiler (a
# cross build cannot link the machine's libgtest), without threads.
macro(show_add_googletest)
  set(GTEST_SOURCE_DIR /usr/src/googletest/googletest CACHE PATH "GoogleTest sources")
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${GTEST_SOURCE_DIR} googletest EXCLUDE_FROM_ALL)
  # Its own sources are not ours to warn about.
  target_compile_options(gtest PRIVATE -w)
  target_compile_options(gtest_main PRIVATE -w)
endmacro()
