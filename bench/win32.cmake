# One frame through the SDL window layer (lock, convert, unlock, present) per
# pixel format, on SDL's offscreen video driver.
list(APPEND SHOW_BENCH_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/win32_bench.cpp)
list(APPEND SHOW_BENCH_LIBS win32_sdl sdl_presenter rowconvert)
