# Hostile input and failures: a soak of the line field under hostile spectra
# and state (guard pages around every buffer), and the faults a user can meet
# with the real program and the real audio layer.
show_add_test(soak_tests
  SOURCES soak_linefield.cpp
  LIBS linefield_model linefield
  TIMEOUT 900
  LABELS hardening)

# The music file and the sound device on the real audio layer: unreadable
# files, other codecs, a 30-minute track, the device lost.
show_add_test(hardening_audio_tests
  SOURCES hardening_audio.cpp
  LIBS test_tracks bass PkgConfig::AUDIO_TEST_DEPS
  TIMEOUT 300
  LABELS "hardening;audio")

# The real show under Xvfb with every fault a user can meet (see the script).
find_package(X11 REQUIRED)
add_executable(hardening_xclient hardening_xclient.cpp)
target_link_libraries(hardening_xclient PRIVATE X11::X11)
if(TARGET show AND TARGET show_e2e_probe)
  add_test(NAME hardening_show
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/hardening_show.sh $<TARGET_FILE:show>
                   $<TARGET_FILE:show_e2e_probe> $<TARGET_FILE:hardening_xclient>)
  set_tests_properties(hardening_show PROPERTIES TIMEOUT 900 LABELS "hardening;xvfb")
endif()

# The capture tool where its surroundings fail or fight it (see the script):
# full and read-only disks (root only: a private mount namespace with tmpfs
# mounts), outputs that are no plain file, a fake ffmpeg that stalls, signals,
# two captures to one output, a track padded with gigabytes of zeros.
if(TARGET capture)
  add_test(NAME hardening_capture
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/hardening_capture.sh $<TARGET_FILE:capture>)
  set_tests_properties(hardening_capture PROPERTIES TIMEOUT 600
                       LABELS "hardening;capture")
endif()

# The show, its launcher and capture started with standard input, output and
# error closed (see the script): the launcher from an install of this tree.
if(TARGET show AND TARGET capture)
  add_test(NAME closed_streams
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/closed_streams.sh $<TARGET_FILE:show>
                   $<TARGET_FILE:capture> ${CMAKE_BINARY_DIR})
  set_tests_properties(closed_streams PROPERTIES TIMEOUT 300 LABELS "hardening;xvfb")
endif()
