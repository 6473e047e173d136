# Configures (once) and builds the web build.
#   cmake -DBINARY_DIR=<dir> [-DGENERATOR=Ninja] -P web/build.cmake
# The source tree is the one this script lives in.
get_filename_component(root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
if(NOT BINARY_DIR)
  message(FATAL_ERROR "BINARY_DIR is not set")
endif()
if(NOT GENERATOR)
  set(GENERATOR Ninja)
endif()
if(NOT EXISTS ${BINARY_DIR}/CMakeCache.txt)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${root}/web -B ${BINARY_DIR} -G ${GENERATOR}
            -DCMAKE_TOOLCHAIN_FILE=${root}/cmake/emscripten.cmake
    RESULT_VARIABLE configured)
  if(NOT configured EQUAL 0)
    file(REMOVE ${BINARY_DIR}/CMakeCache.txt)
    message(FATAL_ERROR "configuring the web build failed")
  endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "building the web build failed")
endif()
