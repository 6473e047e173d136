# The audio library on real files (generated Ogg Vorbis tracks, through SDL's
# disk and dummy drivers and the silent output), and its recording double.
find_package(PkgConfig REQUIRED)
pkg_check_modules(AUDIO_TEST_DEPS REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)

show_add_test(audio_tests
  SOURCES audio_decoder_test.cpp audio_library_test.cpp
          audio_alloc_test.cpp audio_resampler_test.cpp
  LIBS test_tracks bass PkgConfig::AUDIO_TEST_DEPS
  TIMEOUT 120
  LABELS audio
  ARGS --gtest_filter=-AudioPipe.*)
# The output's moments against the clock (when BASS_ChannelPlay returns, how
# long the device waits for a write): a loaded machine can delay the
# listening thread past a bound, so these run in the pass that tries a
# failing test once more (label timing; a real fault fails both runs).
add_test(NAME audio_timing_tests COMMAND audio_tests --gtest_filter=AudioPipe.*
         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(audio_timing_tests PROPERTIES TIMEOUT 120 LABELS "audio;timing")

show_add_test(audio_fake_tests
  SOURCES audio_fake_test.cpp
  LIBS bass_fake)

# The stb_vorbis decoder (the one of the Windows build) on the same files,
# where this system builds it (analysis/). It plays only the first
# section of a chained file.
if(TARGET audio_analysis_stb)
  show_add_test(audio_stb_tests
    SOURCES audio_decoder_test.cpp
    LIBS test_tracks audio_analysis_stb PkgConfig::AUDIO_TEST_DEPS
    ARGS --gtest_filter=-OggDecoder.ChainedSectionsOfDifferentRates
    TIMEOUT 120
    LABELS audio)
else()
  show_skipped_test(audio_stb_tests audio "stb_vorbis.h missing (libstb-dev, scripts/install-deps.sh)")
endif()
