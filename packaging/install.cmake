# Runs the tree's install rules (all of them live in packaging/) and writes
# the list of the files installed to MANIFEST, as `cmake --install` writes
# install_manifest.txt, but to a place of the caller's choosing: a staged
# install (the Debian package, the tests) leaves the record of a real one alone.
#
#   DESTDIR=... cmake -DBUILD_DIR=<tree> -DCMAKE_INSTALL_PREFIX=<prefix> \
#     -DMANIFEST=<file> -P packaging/install.cmake
foreach(var BUILD_DIR CMAKE_INSTALL_PREFIX MANIFEST)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
include(${BUILD_DIR}/packaging/cmake_install.cmake)
# The files as they lie on disk, DESTDIR and all: what uninstalling removes.
set(files ${CMAKE_INSTALL_MANIFEST_FILES})
list(TRANSFORM files PREPEND "$ENV{DESTDIR}")
list(JOIN files "\n" files)
file(WRITE ${MANIFEST} "${files}\n")
