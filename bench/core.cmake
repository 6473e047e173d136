# The core's speed: the line field's Update and filter and the row converters,
# each measured in the same run against its plain model and a memory baseline.
list(APPEND SHOW_BENCH_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/core_bench.cpp)
list(APPEND SHOW_BENCH_LIBS linefield_model linefield rowconvert)
