# The committed music track, decoded and analysed the way the show does it:
# its format and peak, and a level curve that keeps the show's look (quiet
# scenes where the pictures glow, loud ones, accents in the jitter scenes).
if(TARGET music_level)
  show_add_test(music_tests
    SOURCES music_track_test.cpp
    LIBS music_level audio_analysis
    TIMEOUT 300
    LABELS music)
  target_compile_definitions(music_tests PRIVATE SHOW_MUSIC_FILE="${SHOW_SOURCE_ROOT}/st_t1.ogg")
endif()

# The visual activity of the captured show beside the level, on fixtures and
# on the committed track and pictures.
if(TARGET show_activity)
  show_add_test(activity_tests
    SOURCES activity_test.cpp
    LIBS show_activity
    TIMEOUT 300
    LABELS music)
  target_compile_definitions(activity_tests PRIVATE SHOW_MUSIC_FILE="${SHOW_SOURCE_ROOT}/st_t1.ogg")
endif()
