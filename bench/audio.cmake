# The audio library: the per-frame spectrum fetch, the spectrum alone, and
# decoding with and without rate conversion (on tracks encoded at start).
find_package(PkgConfig REQUIRED)
pkg_check_modules(AUDIO_BENCH_DEPS REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
list(APPEND SHOW_BENCH_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/audio_bench.cpp
  ${SHOW_SOURCE_ROOT}/tests/audio_test_files.cpp)
list(APPEND SHOW_BENCH_LIBS bass PkgConfig::AUDIO_BENCH_DEPS)
