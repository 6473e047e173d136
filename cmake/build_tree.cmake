# Configures (once) and builds one of the show's other trees, cross-compiled
# with its toolchain: windows/ (mingw-i686.cmake) or web/ (emscripten.cmake).
#   cmake -DTREE=windows|web -DBINARY_DIR=<dir> [-DGENERATOR=Ninja] -P cmake/build_tree.cmake
# The source tree is the one this script lives in.
get_filename_component(root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
if(TREE STREQUAL "windows")
  set(toolchain mingw-i686.cmake)
  set(what "the Windows build")
elseif(TREE STREQUAL "web")
  set(toolchain emscripten.cmake)
  set(what "the web build")
else()
  message(FATAL_ERROR "TREE is windows or web, not '${TREE}'")
endif()
if(NOT BINARY_DIR)
  message(FATAL_ERROR "BINARY_DIR is not set")
endif()
if(NOT GENERATOR)
  set(GENERATOR Ninja)
endif()
if(NOT EXISTS ${BINARY_DIR}/CMakeCache.txt)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${root}/${TREE} -B ${BINARY_DIR} -G ${GENERATOR}
            -DCMAKE_TOOLCHAIN_FILE=${root}/cmake/${toolchain}
    RESULT_VARIABLE configured)
  if(NOT configured EQUAL 0)
    file(REMOVE ${BINARY_DIR}/CMakeCache.txt)
    message(FATAL_ERROR "configuring ${what} failed")
  endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "building ${what} failed")
endif()
