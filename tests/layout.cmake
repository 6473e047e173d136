# The layout of the sources: which folder may include which, no circles
# between modules, the sample rate written in one file. Reads the tree only.
show_add_test(layout_tests
  SOURCES layout_test.cpp
  LABELS lint)
target_compile_definitions(layout_tests PRIVATE SHOW_SOURCE_ROOT="${SHOW_SOURCE_ROOT}")
