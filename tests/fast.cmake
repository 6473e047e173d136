# The fast line field and row converters against their plain model.
show_add_test(fast_tests
  SOURCES fast_filter_test.cpp fast_converter_test.cpp fast_linefield_test.cpp fast_alloc_test.cpp
  LIBS linefield_model linefield rowconvert
  TIMEOUT 600)
