# The Windows build, cross-compiled with mingw-w64 into <build>/mingw:
# `cmake --build <build> --target windows` builds it alone. Without the cross
# compiler (scripts/install-deps.sh windows installs it) it is left out, and
# configuring says so. Its tests live in tests/windows.cmake, its zip in
# packaging/.
find_program(SHOW_MINGW_CXX i686-w64-mingw32-g++-posix)
set(SHOW_WINDOWS_BINARY_DIR ${CMAKE_BINARY_DIR}/mingw)
set(SHOW_WINDOWS_BUILD
  ${CMAKE_COMMAND} -DBINARY_DIR=${SHOW_WINDOWS_BINARY_DIR} -DGENERATOR=${CMAKE_GENERATOR}
  -DTREE=windows -P ${SHOW_SOURCE_ROOT}/cmake/build_tree.cmake)
if(SHOW_MINGW_CXX)
  add_custom_target(windows COMMAND ${SHOW_WINDOWS_BUILD} USES_TERMINAL
    COMMENT "Cross-building the Windows show")
else()
  message(STATUS "Windows build left out: i686-w64-mingw32-g++-posix not found "
                 "(scripts/install-deps.sh windows installs it)")
endif()
