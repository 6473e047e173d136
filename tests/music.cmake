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

# level_curve's plots replace their file only when complete, and say in one
# line what cannot be plotted.
if(TARGET level_curve)
  add_test(NAME level_curve_cli
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/level_curve_cli.sh $<TARGET_FILE:level_curve>
                   ${SHOW_SOURCE_ROOT}/st_t1.ogg)
  set_tests_properties(level_curve_cli PROPERTIES TIMEOUT 120 LABELS music)
endif()

# music_synth renders the committed track byte for byte.
if(TARGET music_synth)
  add_test(NAME music_synth_reproduces_track
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/regenerated_assets.sh music $<TARGET_FILE:music_synth>
                   ${SHOW_SOURCE_ROOT}/st_t1.ogg)
  set_tests_properties(music_synth_reproduces_track PROPERTIES TIMEOUT 120 LABELS music)
endif()

# music_synth writes its files only when complete and says in one line what
# it cannot write.
if(TARGET music_synth)
  add_test(NAME music_synth_cli
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/asset_generators_cli.sh music $<TARGET_FILE:music_synth>)
  set_tests_properties(music_synth_cli PROPERTIES TIMEOUT 120 LABELS music)
endif()
