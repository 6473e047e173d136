# The layout of the sources: which folder may include which, no circles
# between modules by their includes or their calls (the object files'
# symbols, read with nm), the sample rate written in one file. Reads the tree
# and the build's object files, built first.
show_add_test(layout_tests
  SOURCES layout_test.cpp
  LABELS lint)
target_compile_definitions(layout_tests PRIVATE SHOW_SOURCE_ROOT="${SHOW_SOURCE_ROOT}"
                           SHOW_BINARY_ROOT="${CMAKE_BINARY_DIR}")
add_dependencies(layout_tests display driver win32_sdl sdl_presenter bass win32_fake fake_presenter
                 bass_fake win32_windowless win32_windowless_calls ddraw_memory capture_core)
