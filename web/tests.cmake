# The core's unit tests compiled to WebAssembly: run under Node.js by ctest
# in this tree (the emulator that cmake/emscripten.cmake sets), and in the
# browser by the page tests (web/tests/), whose test page
# tests-site/conformance.html runs the line field's conformance run in
# Chromium. The tests-site folder is not part of the page.
include(${SHOW_SOURCE_ROOT}/cmake/core_tests.cmake)
show_add_googletest()
set(core_test_sources ${SHOW_CORE_TEST_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/tests/canvas_row_test.cpp)
if(SHOW_WEB_SIMD)
  list(APPEND core_test_sources ${CMAKE_CURRENT_SOURCE_DIR}/tests/simd_conversion_test.cpp)
endif()
set(SHOW_TESTS_SITE_DIR ${CMAKE_BINARY_DIR}/tests-site)
add_executable(show_core_tests ${core_test_sources})
target_include_directories(show_core_tests PRIVATE ${SHOW_SOURCE_ROOT} ${SHOW_SOURCE_ROOT}/tests)
target_link_libraries(show_core_tests PRIVATE ${SHOW_CORE_TEST_LIBRARIES} gtest gtest_main)
target_link_options(show_core_tests PRIVATE -sENVIRONMENT=web,node -sALLOW_MEMORY_GROWTH=1
                    -sINITIAL_MEMORY=67108864 -sEXIT_RUNTIME=1)
set_target_properties(show_core_tests PROPERTIES SUFFIX ".js"
                      OUTPUT_NAME show_core_tests${SHOW_PROGRAM_SUFFIX}
                      RUNTIME_OUTPUT_DIRECTORY ${SHOW_TESTS_SITE_DIR})
# The test pages, and the script that picks the SIMD or the plain program
# as the page does, copied into tests-site as they are.
show_copy_file(tests/conformance.html ${SHOW_TESTS_SITE_DIR})
show_copy_file(page/engine.js ${SHOW_TESTS_SITE_DIR})
add_custom_target(tests_site ALL DEPENDS ${SHOW_TESTS_SITE_DIR}/conformance.html
                  ${SHOW_TESTS_SITE_DIR}/engine.js show_core_tests)
if(SHOW_WEB_SIMD)
  add_dependencies(tests_site plain_programs)
endif()

enable_testing()
add_test(NAME web_core_tests_node COMMAND show_core_tests)
set_tests_properties(web_core_tests_node PROPERTIES TIMEOUT 600)

# The table of call sequences (tests/layer_answers_test.cpp) through the
# page's Win32 layer and presenter, run in a browser on layer_answers.html
# (web/tests/layer_answers.mjs).
add_executable(layer_answers ${SHOW_SOURCE_ROOT}/tests/layer_answers_test.cpp)
target_link_libraries(layer_answers PRIVATE win32_web page_presenter gtest gtest_main)
show_web_program(layer_answers)
set_target_properties(layer_answers PROPERTIES SUFFIX ".js"
                      RUNTIME_OUTPUT_DIRECTORY ${SHOW_TESTS_SITE_DIR})
show_copy_file(tests/layer_answers.html ${SHOW_TESTS_SITE_DIR})
add_custom_target(layer_answers_site ALL DEPENDS ${SHOW_TESTS_SITE_DIR}/layer_answers.html
                  layer_answers)

# The plain build's (no SIMD) core tests, beside the SIMD build's.
if(SHOW_WEB_SIMD)
  add_test(NAME web_core_tests_plain_node
           COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${SHOW_TESTS_SITE_DIR}/show_core_tests-plain.js)
  set_tests_properties(web_core_tests_plain_node PROPERTIES TIMEOUT 600)
endif()
