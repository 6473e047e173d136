show_add_test(linefield_tests
  SOURCES line_field_test.cpp line_field_conformance_test.cpp
  LIBS linefield_model linefield)
