show_add_test(pictures_tests
  SOURCES pictures_stream_test.cpp pictures_decoder_test.cpp pictures_set_test.cpp
  LIBS pictures
  TIMEOUT 120)
