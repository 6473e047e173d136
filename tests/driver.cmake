show_add_test(driver_resources_tests
  SOURCES driver_resources_test.cpp
  LIBS resources)

show_add_test(driver_tests
  SOURCES driver_test.cpp exit_codes_test.cpp
  LIBS driver win32_fake fake_presenter bass_fake)
# The seam: start-up and a frame with an allocator failing at each
# allocation in turn; no exception crosses into the show.
show_add_test(seam_tests SOURCES seam_test.cpp LIBS driver win32_fake fake_presenter bass_fake
  TIMEOUT 300)
target_compile_definitions(driver_tests PRIVATE SHOW_README="${SHOW_SOURCE_ROOT}/README.md")

# The real program under Xvfb: a generated Ogg track, key presses through
# xdotool, a screenshot and the captured audio measured by the probe.
find_package(PNG REQUIRED)
add_executable(show_e2e_probe show_e2e_probe.cpp)
target_link_libraries(show_e2e_probe PRIVATE pictures PNG::PNG)
target_include_directories(show_e2e_probe PRIVATE ${SHOW_SOURCE_ROOT})
if(TARGET show)
  add_test(NAME show_e2e
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/show_e2e.sh $<TARGET_FILE:show>
                   $<TARGET_FILE:show_e2e_probe>)
  set_tests_properties(show_e2e PROPERTIES TIMEOUT 300 LABELS "e2e;xvfb")
  # The way its pictures take to the screen at each size and depth, and the
  # pixels on screen in each case against the rule (present_pixels).
  add_executable(present_pixels present_pixels.cpp)
  target_link_libraries(present_pixels PRIVATE win32_sdl sdl_presenter X11)
  target_include_directories(present_pixels PRIVATE ${SHOW_SOURCE_ROOT})
  add_test(NAME present_paths
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/present_paths.sh $<TARGET_FILE:show>
                   $<TARGET_FILE:present_pixels>)
  set_tests_properties(present_paths PROPERTIES TIMEOUT 300 LABELS "e2e;xvfb;display")
  # The exclusive full-screen mode switch, on Xorg with the dummy driver.
  # (and, in that mode, the window layer given a stop signal no key poll sees)
  add_executable(fullscreen_stop_probe fullscreen_stop_probe.cpp)
  target_link_libraries(fullscreen_stop_probe PRIVATE win32_sdl sdl_presenter)
  target_include_directories(fullscreen_stop_probe PRIVATE ${SHOW_SOURCE_ROOT})
  add_test(NAME fullscreen_xorg
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/fullscreen_xorg.sh $<TARGET_FILE:show>
                   $<TARGET_FILE:show_e2e_probe> $<TARGET_FILE:hardening_xclient>
                   $<TARGET_FILE:fullscreen_stop_probe>)
  set_tests_properties(fullscreen_xorg PROPERTIES TIMEOUT 300 LABELS "e2e;xvfb;xorg"
                       SKIP_RETURN_CODE 77)
endif()

# What the desktop knows the show's windows by (X class, icon), against the
# desktop entry and the icon that the package installs.
if(TARGET show AND TARGET package_files)
  add_test(NAME window_identity
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/window_identity.sh $<TARGET_FILE:show>
                   ${CMAKE_BINARY_DIR}/packaging/line-field.desktop ${CMAKE_BINARY_DIR}/packaging/icons)
  set_tests_properties(window_identity PROPERTIES TIMEOUT 120 LABELS "e2e;xvfb")
endif()

# The X server helper those scripts share (tests/lib/xshow.sh): its servers
# take the caller's options and end on demand and at exit.
add_test(NAME xshow_lib COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/xshow_lib_test.sh)
set_tests_properties(xshow_lib PROPERTIES TIMEOUT 120 LABELS "xvfb")

# What `make test` lists as skipped at its end, from a small CTest project
# run with this tree's CTest settings.
add_test(NAME test_skips
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/test_skips_test.sh ${SHOW_SOURCE_ROOT} ${CMAKE_BINARY_DIR})
set_tests_properties(test_skips PROPERTIES TIMEOUT 120 LABELS lint)

# The scripts that drive the show, read by shellcheck.
find_program(SHOW_SHELLCHECK shellcheck)
if(SHOW_SHELLCHECK)
  file(GLOB show_harness_scripts ${CMAKE_CURRENT_SOURCE_DIR}/*.sh ${CMAKE_CURRENT_SOURCE_DIR}/lib/*.sh
       ${SHOW_SOURCE_ROOT}/windows/*.sh)
  add_test(NAME harness_scripts_shellcheck
           COMMAND ${SHOW_SHELLCHECK} -x -P SCRIPTDIR ${show_harness_scripts})
  set_tests_properties(harness_scripts_shellcheck PROPERTIES TIMEOUT 120 LABELS lint)
else()
  show_skipped_test(harness_scripts_shellcheck lint "shellcheck missing (scripts/install-deps.sh)")
endif()

# The real program on Wayland: a headless weston per case, with a module of
# ours (tests/weston/test_seat.c) that gives its seat a keyboard and presses
# the test's keys.
find_package(PkgConfig REQUIRED)
find_program(SHOW_WESTON weston)
pkg_check_modules(SHOW_LIBWESTON IMPORTED_TARGET libweston-10 libweston-desktop-10 pixman-1
                  wayland-server)
if(TARGET show AND SHOW_WESTON AND SHOW_LIBWESTON_FOUND)
  add_library(test_seat MODULE weston/test_seat.c)
  target_link_libraries(test_seat PRIVATE PkgConfig::SHOW_LIBWESTON)
  # Loaded into weston, which is not built with the sanitizers: the module
  # is built without them in every tree.
  set_target_properties(test_seat PROPERTIES PREFIX "" COMPILE_OPTIONS "" LINK_OPTIONS "")
  add_test(NAME show_wayland
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/show_wayland.sh $<TARGET_FILE:show>
                   $<TARGET_FILE:show_e2e_probe> $<TARGET_FILE:test_seat>)
  set_tests_properties(show_wayland PROPERTIES TIMEOUT 300 LABELS "e2e;wayland")
else()
  show_skipped_test(show_wayland "e2e;wayland"
    "weston or libweston-10-dev missing (scripts/install-deps.sh)")
endif()
