show_add_test(driver_resources_tests
  SOURCES driver_resources_test.cpp
  LIBS resources)

show_add_test(driver_tests
  SOURCES driver_test.cpp
  LIBS driver win32_fake bass_fake)

# The real program under Xvfb: a generated Ogg track, key presses through
# xdotool, a screenshot and the captured audio measured by the probe.
add_executable(show_e2e_probe show_e2e_probe.cpp)
target_link_libraries(show_e2e_probe PRIVATE pictures)
target_include_directories(show_e2e_probe PRIVATE ${SHOW_SOURCE_ROOT})
if(TARGET show)
  add_test(NAME show_e2e
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/show_e2e.sh $<TARGET_FILE:show>
                   $<TARGET_FILE:show_e2e_probe>)
  set_tests_properties(show_e2e PROPERTIES TIMEOUT 300 LABELS "e2e;xvfb")
endif()
