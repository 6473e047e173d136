# The capture program's parts: one pass on the virtual clock (spectrum and
# drawing), the sliding window of the track, scaling a frame up for the
# encoder, the frame hash and the contact sheet's thumbnail.
list(APPEND SHOW_BENCH_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/capture_bench.cpp)
list(APPEND SHOW_BENCH_LIBS capture_core)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/capture_bench.cpp PROPERTIES
  COMPILE_DEFINITIONS "CAPTURE_BENCH_TRACK=\"${SHOW_SOURCE_ROOT}/st_t1.ogg\"")
