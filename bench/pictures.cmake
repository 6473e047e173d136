# Start-up's slow part: decoding the thirteen embedded pictures.
list(APPEND SHOW_BENCH_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pictures_bench.cpp)
list(APPEND SHOW_BENCH_LIBS pictures)
