# Tools that time the real show on an X server: start-up to the dialog (a
# probe that times a program to its first mapped window of a class, run warm
# and cold by bench/startup.sh).
find_package(X11 REQUIRED)
add_executable(startup_probe ${CMAKE_CURRENT_SOURCE_DIR}/startup_probe.cpp)
target_link_libraries(startup_probe PRIVATE X11::X11 X11::Xtst X11::Xdamage)
# The floor it is measured against: a minimal GTK 3 dialog.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FLOOR_GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
add_executable(startup_floor ${CMAKE_CURRENT_SOURCE_DIR}/startup_floor.c)
target_link_libraries(startup_floor PRIVATE PkgConfig::FLOOR_GTK3)

# The floor of one presented frame: a bare XShmPutImage (bench/show_rate.sh).
add_executable(xshm_put ${CMAKE_CURRENT_SOURCE_DIR}/xshm_put.cpp)
target_link_libraries(xshm_put PRIVATE X11::X11 X11::Xext)

# Heap allocations of a whole process, preloaded (ALLOCATIONS=1 bench/show_rate.sh).
add_library(alloc_count MODULE ${CMAKE_CURRENT_SOURCE_DIR}/alloc_count.cpp)

# The lag between picture 2 on screen and the drop it belongs to heard at the
# show's output (bench/scene_lag.sh).
add_executable(scene_lag_probe ${CMAKE_CURRENT_SOURCE_DIR}/scene_lag_probe.cpp)
target_link_libraries(scene_lag_probe PRIVATE X11::X11 pictures audio_analysis)
target_include_directories(scene_lag_probe PRIVATE ${SHOW_SOURCE_ROOT})
