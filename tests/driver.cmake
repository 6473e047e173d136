show_add_test(driver_resources_tests
  SOURCES driver_resources_test.cpp
  LIBS resources)

show_add_test(driver_tests
  SOURCES driver_test.cpp
  LIBS driver win32_fake bass_fake)
