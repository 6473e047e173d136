# Runs the tree's install rules (all of them live in packaging/) and writes
# the list of the files installed to MANIFEST, as `cmake --install` writes
# install_manifest.txt, but to a place of the caller's choosing: a staged
# install (the tests) leaves the record of a real one alone.
#
#   DESTDIR=... cmake -DBUILD_DIR=<tree> -DCMAKE_INSTALL_PREFIX=<prefix> \
#     -DMANIFEST=<file> [-DSTRIP=OFF] -P packaging/install.cmake
foreach(var BUILD_DIR CMAKE_INSTALL_PREFIX MANIFEST)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
include(${BUILD_DIR}/packaging/cmake_install.cmake)
# The installed programs without their debug information and notes (what
# Debian's tools strip), unless STRIP is OFF. The Debian package build
# installs with `cmake --install` instead and strips through debhelper,
# which keeps the debug information in a -dbgsym package.
if(NOT DEFINED STRIP OR STRIP)
  load_cache(${BUILD_DIR} READ_WITH_PREFIX build_ CMAKE_STRIP)
  foreach(file ${CMAKE_INSTALL_MANIFEST_FILES})
    set(path "$ENV{DESTDIR}${file}")
    if(IS_SYMLINK "${path}" OR NOT EXISTS "${path}")
      continue()
    endif()
    file(READ "${path}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      if(NOT build_CMAKE_STRIP)
        message(FATAL_ERROR "no strip program in ${BUILD_DIR} to strip ${path}")
      endif()
      execute_process(COMMAND ${build_CMAKE_STRIP} --remove-section=.comment --remove-section=.note
                              --strip-unneeded "${path}" RESULT_VARIABLE stripped)
      if(NOT stripped EQUAL 0)
        message(FATAL_ERROR "strip failed on ${path}")
      endif()
    endif()
  endforeach()
endif()
# The files as they lie on disk, DESTDIR and all: what uninstalling removes.
set(files ${CMAKE_INSTALL_MANIFEST_FILES})
list(TRANSFORM files PREPEND "$ENV{DESTDIR}")
list(JOIN files "\n" files)
file(WRITE ${MANIFEST} "${files}\n")
