# The web build, compiled with emscripten into <build>/web, and the page in a
# real headless Chromium (puppeteer-core from web/package-lock.json, the
# system's browser), and in Firefox ESR and WebKitGTK beside it. `cmake --build <build> --target web` builds it alone.
# Without emscripten, Chromium or the npm packages (scripts/install-deps.sh
# web installs them) one skipped test stands for them and names what is
# missing.
find_program(SHOW_EMCC em++)
find_program(SHOW_CHROMIUM NAMES chromium chromium-browser)
find_program(SHOW_NODE node)
# The page server (what `make serve` runs) under hostile requests: Node.js alone.
if(SHOW_NODE)
  add_test(NAME web_serve_hostile COMMAND ${SHOW_NODE} ${SHOW_SOURCE_ROOT}/web/tests/serve_test.mjs)
  set_tests_properties(web_serve_hostile PROPERTIES TIMEOUT 120 LABELS web)
else()
  show_skipped_test(web_serve_hostile web "node missing (scripts/install-deps.sh web)")
endif()
set(web_missing "")
foreach(need "SHOW_EMCC;em++" "SHOW_CHROMIUM;chromium" "SHOW_NODE;node")
  list(GET need 0 found)
  list(GET need 1 tool)
  if(NOT ${found})
    list(APPEND web_missing ${tool})
  endif()
endforeach()
if(NOT EXISTS ${SHOW_SOURCE_ROOT}/web/node_modules/puppeteer-core/package.json)
  list(APPEND web_missing "web/node_modules (npm ci)")
endif()
if(web_missing)
  list(JOIN web_missing ", " web_missing)
  show_skipped_test(web_tests "web;browser" "${web_missing} missing (scripts/install-deps.sh web)")
  return()
endif()

set(SHOW_WEB_BINARY_DIR ${CMAKE_BINARY_DIR}/web)
set(show_web_build
  ${CMAKE_COMMAND} -DBINARY_DIR=${SHOW_WEB_BINARY_DIR} -DGENERATOR=${CMAKE_GENERATOR}
  -DTREE=web -P ${SHOW_SOURCE_ROOT}/cmake/build_tree.cmake)
add_custom_target(web COMMAND ${show_web_build} USES_TERMINAL COMMENT "Building the web page")

add_test(NAME web_build COMMAND ${show_web_build})
set_tests_properties(web_build PROPERTIES FIXTURES_SETUP web_site TIMEOUT 1200 LABELS web)

# The core's tests compiled to WebAssembly, under Node.js.
add_test(NAME web_core_tests_node
  COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${SHOW_WEB_BINARY_DIR} --output-on-failure)
set_tests_properties(web_core_tests_node PROPERTIES
  FIXTURES_REQUIRED web_site TIMEOUT 600 LABELS web)

# The table of call sequences through the page's layer, in Chromium (the
# recording double's and the SDL layer's runs are tests/win32.cmake's).
add_test(NAME web_layer_answers
  COMMAND ${SHOW_NODE} ${SHOW_SOURCE_ROOT}/web/tests/layer_answers.mjs
          --tests-site ${SHOW_WEB_BINARY_DIR}/tests-site)
set_tests_properties(web_layer_answers PROPERTIES
  FIXTURES_REQUIRED web_site TIMEOUT 300 LABELS "web;browser")

# The page in Chromium, served by web/serve.mjs (what `make serve` runs).
# Each scenario starts its own server and browser.
foreach(scenario page show windowed cancel no-track damaged-track audio-refused output-clock no-simd phone
                 phone-leave app app-broken-worker)
  add_test(NAME web_page_${scenario}
    COMMAND ${SHOW_NODE} ${SHOW_SOURCE_ROOT}/web/tests/page_test.mjs ${scenario}
            --site ${SHOW_WEB_BINARY_DIR}/site --tests-site ${SHOW_WEB_BINARY_DIR}/tests-site
            --probe $<TARGET_FILE:show_e2e_probe> --out ${CMAKE_CURRENT_BINARY_DIR}/web_page_${scenario})
  set_tests_properties(web_page_${scenario} PROPERTIES
    FIXTURES_REQUIRED web_site TIMEOUT 300 PROCESSORS 2 LABELS "web;browser")
endforeach()

# The page's tests that matter to a viewer in each of the three engines
# (web/tests/engine_test.mjs): Chromium and Firefox ESR through puppeteer-core,
# WebKitGTK through its WebKitWebDriver on an Xvfb of the test's own, each
# with a PulseAudio null sink of its own. An engine that cannot run here (not
# installed, no driver, no X or sound server) makes its tests say skipped.
# WebKitGTK's driver has no touch screen (its taps arrive as clicks): the
# phone's taps are Chromium's and Firefox's.
set(show_engine_scenarios_chromium dialog conformance show windowed phone offline)
set(show_engine_scenarios_firefox dialog conformance show windowed phone offline)
set(show_engine_scenarios_webkit dialog conformance show windowed offline)
foreach(engine chromium firefox webkit)
  foreach(scenario ${show_engine_scenarios_${engine}})
    add_test(NAME web_engine_${engine}_${scenario}
      COMMAND ${SHOW_NODE} ${SHOW_SOURCE_ROOT}/web/tests/engine_test.mjs ${engine} ${scenario}
              --site ${SHOW_WEB_BINARY_DIR}/site --tests-site ${SHOW_WEB_BINARY_DIR}/tests-site
              --probe $<TARGET_FILE:show_e2e_probe>
              --out ${CMAKE_CURRENT_BINARY_DIR}/web_engine_${engine}_${scenario})
    set_tests_properties(web_engine_${engine}_${scenario} PROPERTIES
      FIXTURES_REQUIRED web_site TIMEOUT 300 PROCESSORS 2 SKIP_RETURN_CODE 77 LABELS "web;browser")
  endforeach()
endforeach()
