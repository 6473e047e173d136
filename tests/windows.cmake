# The Windows build's runs under Wine (the build itself: cmake/windows_cross.cmake).
# Without the cross compiler, Wine, Xvfb or ffmpeg (scripts/install-deps.sh
# installs them) one skipped test stands for them and names what is missing.
show_missing_tools(windows_missing i686-w64-mingw32-g++-posix wine Xvfb ffmpeg)
if(windows_missing)
  show_skipped_test(windows_tests "windows;wine" "${windows_missing}")
  return()
endif()

# What a Wine run showed and played, measured here.
add_executable(wine_run_check ${SHOW_SOURCE_ROOT}/windows/tests/wine_run_check.cpp)
target_link_libraries(wine_run_check PRIVATE pictures)

# The build is the fixture every Wine run needs.
add_test(NAME windows_build COMMAND ${SHOW_WINDOWS_BUILD})
set_tests_properties(windows_build PROPERTIES
  FIXTURES_SETUP windows_exe TIMEOUT 1500 LABELS windows)

set(wine_env WINE_RUN_CHECK=$<TARGET_FILE:wine_run_check>)

find_program(SHOW_MINGW_OBJDUMP i686-w64-mingw32-objdump)
add_test(NAME windows_show_imports
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${SHOW_MINGW_OBJDUMP}
          -DPROGRAM=${SHOW_WINDOWS_BINARY_DIR}/show.exe -P ${SHOW_SOURCE_ROOT}/windows/check-imports.cmake)
set_tests_properties(windows_show_imports PROPERTIES
  FIXTURES_REQUIRED windows_exe TIMEOUT 60 LABELS windows)

add_test(NAME windows_core_tests_wine
  COMMAND ${SHOW_SOURCE_ROOT}/windows/wine-test.sh ${SHOW_WINDOWS_BINARY_DIR}/show_core_tests.exe)
set_tests_properties(windows_core_tests_wine PROPERTIES
  FIXTURES_REQUIRED windows_exe TIMEOUT 600 LABELS "windows;wine")

# The audio back end on generated tones; the sound device must have received them.
set(windows_audio_files ${CMAKE_CURRENT_BINARY_DIR}/windows_audio_files)
add_test(NAME windows_audio_files
  COMMAND ${SHOW_SOURCE_ROOT}/windows/make-audio-files.sh ${windows_audio_files})
set_tests_properties(windows_audio_files PROPERTIES
  FIXTURES_SETUP windows_audio_files TIMEOUT 120 LABELS windows)
add_test(NAME windows_audio_tests_wine
  COMMAND ${SHOW_SOURCE_ROOT}/windows/wine-test.sh ${SHOW_WINDOWS_BINARY_DIR}/show_audio_tests.exe)
set_tests_properties(windows_audio_tests_wine PROPERTIES
  FIXTURES_REQUIRED "windows_exe;windows_audio_files" TIMEOUT 600 LABELS "windows;wine"
  ENVIRONMENT "${wine_env};WINE_TEST_FILES=${windows_audio_files};WINE_TEST_AUDIO=sound")
# The same on a machine set up as a desktop with PulseAudio and PipeWire (their
# ALSA hooks in /etc/alsa/conf.d, for this run alone): the Wine runs' sound
# path is their own, so the device receives the same.
add_test(NAME windows_audio_tests_wine_desktop
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/desktop_sound.sh ${CMAKE_CURRENT_SOURCE_DIR}/desktop-alsa
          ${SHOW_SOURCE_ROOT}/windows/wine-test.sh ${SHOW_WINDOWS_BINARY_DIR}/show_audio_tests.exe)
set_tests_properties(windows_audio_tests_wine_desktop PROPERTIES
  FIXTURES_REQUIRED "windows_exe;windows_audio_files" TIMEOUT 600 LABELS "windows;wine"
  SKIP_RETURN_CODE 77
  ENVIRONMENT "${wine_env};WINE_TEST_FILES=${windows_audio_files};WINE_TEST_AUDIO=sound")

# The show itself, run as a person would, with the project's music track
# (or, until there is one, the test tone).
if(EXISTS ${SHOW_SOURCE_ROOT}/st_t1.ogg)
  set(windows_track ${SHOW_SOURCE_ROOT}/st_t1.ogg)
else()
  set(windows_track ${windows_audio_files}/tone_stereo.ogg)
endif()
foreach(scenario windowed fullscreen32 fullscreen16 cancel)
  add_test(NAME windows_show_${scenario}_wine
    COMMAND ${SHOW_SOURCE_ROOT}/windows/wine-show-test.sh ${scenario}
            ${SHOW_WINDOWS_BINARY_DIR}/show.exe $<TARGET_FILE:wine_run_check> ${windows_track})
  set_tests_properties(windows_show_${scenario}_wine PROPERTIES
    FIXTURES_REQUIRED "windows_exe;windows_audio_files" TIMEOUT 600 LABELS "windows;wine")
endforeach()

# The zip a Windows user downloads, unzipped, and its show.exe under Wine.
find_program(SHOW_ZIP zip)
find_program(SHOW_UNZIP unzip)
if(SHOW_ZIP AND SHOW_UNZIP)
  add_test(NAME package_windows_zip_wine
    COMMAND bash ${SHOW_SOURCE_ROOT}/tests/package_windows_zip.sh ${SHOW_SOURCE_ROOT}
            ${CMAKE_BINARY_DIR} ${SHOW_WINDOWS_BINARY_DIR}/show.exe $<TARGET_FILE:wine_run_check>)
  set_tests_properties(package_windows_zip_wine PROPERTIES
    FIXTURES_REQUIRED windows_exe TIMEOUT 600 LABELS "windows;wine;package")
else()
  show_skipped_test(package_windows_zip_wine "windows;wine;package"
    "zip or unzip missing (scripts/install-deps.sh package)")
endif()

# The installer a Windows user downloads, installed, started from its
# shortcut, installed again and uninstalled under Wine; built twice the same.
find_program(SHOW_MAKENSIS makensis)
find_program(SHOW_ICOTOOL icotool)
find_program(SHOW_RSVG_CONVERT rsvg-convert)
if(SHOW_ZIP AND SHOW_UNZIP AND SHOW_MAKENSIS AND SHOW_ICOTOOL AND SHOW_RSVG_CONVERT)
  add_test(NAME package_windows_installer_wine
    COMMAND bash ${SHOW_SOURCE_ROOT}/tests/package_windows_installer.sh ${SHOW_SOURCE_ROOT}
            ${CMAKE_BINARY_DIR} ${SHOW_WINDOWS_BINARY_DIR}/show.exe $<TARGET_FILE:wine_run_check>)
  set_tests_properties(package_windows_installer_wine PROPERTIES
    FIXTURES_REQUIRED windows_exe TIMEOUT 900 LABELS "windows;wine;package")
else()
  show_skipped_test(package_windows_installer_wine "windows;wine;package"
    "makensis, icotool, rsvg-convert, zip or unzip missing (scripts/install-deps.sh package)")
endif()
