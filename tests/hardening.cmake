# Hostile input and failures: a soak of the line field under hostile spectra
# and state (guard pages around every buffer), and the faults a user can meet
# with the real program and the real audio layer.
show_add_test(soak_tests
  SOURCES soak_linefield.cpp linefield_model.cpp
  LIBS linefield
  TIMEOUT 900
  LABELS hardening)
