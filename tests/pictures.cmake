show_add_test(pictures_tests
  SOURCES pictures_stream_test.cpp pictures_decoder_test.cpp pictures_set_test.cpp
  LIBS pictures
  TIMEOUT 120)

# pcxgen draws the committed pictures byte for byte (skipped where pcxgen is
# not built: no cairo or freetype).
if(TARGET pcxgen)
  add_test(NAME pcxgen_reproduces_pictures
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/regenerated_assets.sh pictures $<TARGET_FILE:pcxgen>
                   ${SHOW_SOURCE_ROOT}/pictures)
else()
  add_test(NAME pcxgen_reproduces_pictures COMMAND sh -c "echo 'pcxgen is not built (cairo or freetype2 missing)'; exit 77")
  set_tests_properties(pcxgen_reproduces_pictures PROPERTIES SKIP_RETURN_CODE 77)
endif()
set_tests_properties(pcxgen_reproduces_pictures PROPERTIES TIMEOUT 300 LABELS pictures)

# pcxgen writes its pictures only when complete and says in one line what it
# cannot write.
if(TARGET pcxgen)
  add_test(NAME pcxgen_cli
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/asset_generators_cli.sh pictures $<TARGET_FILE:pcxgen>)
else()
  add_test(NAME pcxgen_cli COMMAND sh -c "echo 'pcxgen is not built (cairo or freetype2 missing)'; exit 77")
  set_tests_properties(pcxgen_cli PROPERTIES SKIP_RETURN_CODE 77)
endif()
set_tests_properties(pcxgen_cli PROPERTIES TIMEOUT 120 LABELS pictures)
