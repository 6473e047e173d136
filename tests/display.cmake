show_add_test(display_tests
  SOURCES display_test.cpp
  LIBS display win32_fake fake_presenter)
