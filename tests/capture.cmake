# The capture program: its parts in-process (against the show's own frame loop
# on the recording doubles), and the program itself as a user runs it.
set(CAPTURE_TEST_TRACK ${SHOW_SOURCE_ROOT}/st_t1.ogg CACHE FILEPATH
    "The track that the capture tests render")

# The driver's audio calls land in bass_fake; capture_core takes only the
# decoder and the FFT (audio_analysis), never the library's calls.
show_add_test(capture_tests
  SOURCES capture_test.cpp
  LIBS driver display win32_fake fake_presenter bass_fake capture_core
  TIMEOUT 300
  LABELS capture)
target_compile_definitions(capture_tests PRIVATE CAPTURE_TEST_TRACK="${CAPTURE_TEST_TRACK}")
# A back end that writes the frames it is given to files, run as the show (platform/api/README.md).
show_add_test(frame_file_backend_tests SOURCES frame_file_backend_test.cpp LIBS driver win32_windowless_calls bass_fake capture_core LABELS capture ARGS ${CAPTURE_TEST_TRACK})

# The program itself, started as a user starts it; its MP4 cases, with the
# real ffmpeg and ffprobe, are a test of their own.
find_package(PNG REQUIRED)
show_add_test(capture_cli_tests
  SOURCES capture_cli_test.cpp
  LIBS capture_core PNG::PNG
  TIMEOUT 600
  LABELS capture
  ARGS --gtest_filter=-CaptureCliFfmpegTest.*)
target_compile_definitions(capture_cli_tests PRIVATE
  CAPTURE_TEST_TRACK="${CAPTURE_TEST_TRACK}" CAPTURE_BINARY="$<TARGET_FILE:capture>")
add_dependencies(capture_cli_tests capture)
# The MP4 cases, with the real ffmpeg: skipped where it is missing.
add_test(NAME capture_cli_ffmpeg_tests
  COMMAND capture_cli_tests --gtest_filter=CaptureCliFfmpegTest.*
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(capture_cli_ffmpeg_tests PROPERTIES TIMEOUT 600 LABELS capture)
