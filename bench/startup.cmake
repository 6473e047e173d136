# Start-up to the dialog: a probe that times a program to its first mapped
# window of a class (bench/startup.sh runs it warm and cold).
find_package(X11 REQUIRED)
add_executable(startup_probe ${CMAKE_CURRENT_SOURCE_DIR}/startup_probe.cpp)
target_link_libraries(startup_probe PRIVATE X11::X11)
