show_add_test(pictures_tests
  SOURCES pictures_stream_test.cpp pictures_decoder_test.cpp pictures_set_test.cpp
  LIBS pictures
  TIMEOUT 120)

# pcxgen draws the committed pictures byte for byte, and writes them only
# when complete, saying in one line what it cannot write (both skipped where
# pcxgen is not built: no cairo or freetype).
if(TARGET pcxgen)
  add_test(NAME pcxgen_reproduces_pictures
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/regenerated_assets.sh pictures $<TARGET_FILE:pcxgen>
                   ${SHOW_SOURCE_ROOT}/pictures)
  set_tests_properties(pcxgen_reproduces_pictures PROPERTIES TIMEOUT 300 LABELS pictures)
  add_test(NAME pcxgen_cli
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/asset_generators_cli.sh pictures $<TARGET_FILE:pcxgen>)
  set_tests_properties(pcxgen_cli PROPERTIES TIMEOUT 120 LABELS pictures)
else()
  foreach(name pcxgen_reproduces_pictures pcxgen_cli)
    show_skipped_test(${name} pictures
      "pcxgen is not built: cairo or freetype2 missing (scripts/install-deps.sh)")
  endforeach()
endif()
