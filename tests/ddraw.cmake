# The DirectDraw over memory on its own, under a presenter of the test's.
show_add_test(ddraw_memory_tests SOURCES ddraw_memory_test.cpp LIBS ddraw_memory TIMEOUT 60
  LABELS display)
# The SDL presenter's scale, against its rule.
show_add_test(nearest_scale_tests SOURCES nearest_scale_test.cpp LIBS nearest_scale rowconvert TIMEOUT 60
  LABELS display)
