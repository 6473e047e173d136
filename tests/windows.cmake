# The Windows build, cross-compiled with mingw-w64 into <build>/mingw, and its
# runs under Wine. `cmake --build <build> --target windows` builds it alone.
# Without the cross compiler or Wine (scripts/install-deps.sh installs both)
# these tests are left out, and configuring says so.
find_program(SHOW_MINGW_CXX i686-w64-mingw32-g++-posix)
find_program(SHOW_WINE wine)
find_program(SHOW_XVFB Xvfb)
if(NOT SHOW_MINGW_CXX OR NOT SHOW_WINE OR NOT SHOW_XVFB)
  message(STATUS "Windows build and Wine tests left out: i686-w64-mingw32-g++-posix, wine "
                 "or Xvfb not found (scripts/install-deps.sh windows installs them)")
  return()
endif()

set(SHOW_WINDOWS_BINARY_DIR ${CMAKE_BINARY_DIR}/mingw)
set(show_windows_build
  ${CMAKE_COMMAND} -DBINARY_DIR=${SHOW_WINDOWS_BINARY_DIR} -DGENERATOR=${CMAKE_GENERATOR}
  -P ${SHOW_SOURCE_ROOT}/windows/build.cmake)
add_custom_target(windows COMMAND ${show_windows_build} USES_TERMINAL
  COMMENT "Cross-building the Windows show")

# The build is the fixture every Wine run needs.
add_test(NAME windows_build COMMAND ${show_windows_build})
set_tests_properties(windows_build PROPERTIES
  FIXTURES_SETUP windows_exe TIMEOUT 1500 LABELS windows)

add_test(NAME windows_core_tests_wine
  COMMAND ${SHOW_SOURCE_ROOT}/windows/wine-test.sh ${SHOW_WINDOWS_BINARY_DIR}/show_core_tests.exe)
set_tests_properties(windows_core_tests_wine PROPERTIES
  FIXTURES_REQUIRED windows_exe TIMEOUT 600 LABELS "windows;wine")
