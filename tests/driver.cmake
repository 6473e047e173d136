show_add_test(driver_resources_tests
  SOURCES driver_resources_test.cpp
  LIBS resources)
