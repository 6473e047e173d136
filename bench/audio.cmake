# The audio library: the per-frame spectrum fetch, the spectrum alone, and
# decoding with and without rate conversion (on tracks encoded at start).
list(APPEND SHOW_BENCH_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/audio_bench.cpp)
list(APPEND SHOW_BENCH_LIBS test_tracks bass)
