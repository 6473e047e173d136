# The Win32 and DirectDraw stand-ins: the recording double, and the real layer
# over SDL2 and GTK 3 under an Xvfb that the tests start themselves.
show_add_test(win32_fake_tests SOURCES win32_fake_test.cpp LIBS win32_fake fake_presenter TIMEOUT 60 LABELS win32)

# The real layer, each binary under an Xvfb it starts itself.
find_package(X11 REQUIRED)
show_add_test(win32_sdl_tests SOURCES win32_sdl_test.cpp win32_lsan.cpp
  LIBS win32_sdl sdl_presenter rowconvert X11::X11 TIMEOUT 240 LABELS "win32;xvfb")
# Once more with each renderer forced (the first run chooses by itself).
foreach(renderer software accelerated)
  add_test(NAME win32_sdl_tests_${renderer} COMMAND win32_sdl_tests
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(win32_sdl_tests_${renderer} PROPERTIES TIMEOUT 240
    LABELS "win32;xvfb" ENVIRONMENT SHOW_RENDERER=${renderer})
endforeach()
show_add_test(win32_dialog_tests SOURCES win32_dialog_test.cpp win32_lsan.cpp
  LIBS win32_sdl sdl_presenter resources X11::X11 TIMEOUT 240 LABELS "win32;xvfb")
show_add_test(win32_nodisplay_tests SOURCES win32_nodisplay_test.cpp
  LIBS win32_sdl sdl_presenter TIMEOUT 60 LABELS win32)
# One table of call sequences and their answers, through the recording double
# and through the SDL layer under an Xvfb (the page's run is the web tree's).
show_add_test(layer_answers_fake_tests SOURCES layer_answers_test.cpp
  LIBS win32_fake fake_presenter TIMEOUT 60 LABELS win32)
show_add_test(layer_answers_sdl_tests SOURCES layer_answers_test.cpp layer_answers_xvfb.cpp
  win32_lsan.cpp LIBS win32_sdl sdl_presenter X11::X11 TIMEOUT 120 LABELS "win32;xvfb")
# The same answers from the renderer path.
add_test(NAME layer_answers_sdl_tests_accelerated COMMAND layer_answers_sdl_tests
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(layer_answers_sdl_tests_accelerated PROPERTIES TIMEOUT 120
  LABELS "win32;xvfb" ENVIRONMENT SHOW_RENDERER=accelerated)
