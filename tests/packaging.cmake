# Installing the show: a staged `make install` and `make uninstall`, and the
# Debian package installed for real (needs root, as CI runs; skipped with a
# message otherwise). The Windows zip's run under Wine is in windows.cmake.
# Not in the sanitizer and fuzzer trees: what is packaged is the normal build.
if(SHOW_SANITIZE OR SHOW_FUZZ)
  return()
endif()
# The packaging scripts and the launcher, read by shellcheck.
find_program(SHOW_SHELLCHECK shellcheck)
if(SHOW_SHELLCHECK)
  file(GLOB packaging_scripts ${SHOW_SOURCE_ROOT}/packaging/*.sh ${SHOW_SOURCE_ROOT}/packaging/icon/*.sh
       ${SHOW_SOURCE_ROOT}/bench/*.sh)
  add_test(NAME packaging_scripts_shellcheck
    COMMAND ${SHOW_SHELLCHECK} -x -P SCRIPTDIR ${packaging_scripts})
  add_test(NAME launcher_shellcheck
    COMMAND ${SHOW_SHELLCHECK} -s sh ${SHOW_SOURCE_ROOT}/packaging/line-field.in)
  set_tests_properties(packaging_scripts_shellcheck launcher_shellcheck PROPERTIES
    TIMEOUT 120 LABELS "lint;package")
else()
  show_skipped_test(packaging_scripts_shellcheck "lint;package" "shellcheck missing (scripts/install-deps.sh)")
endif()

# The icon's rendering script: the size asked, and an output that is a
# folder refused and left as it was.
add_test(NAME render_icon COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/render_icon_test.sh)
set_tests_properties(render_icon PROPERTIES TIMEOUT 60 LABELS package)

show_missing_tools(package_missing desktop-file-validate appstreamcli lintian dpkg-deb
  dpkg-shlibdeps identify Xvfb xdotool)
if(package_missing)
  show_skipped_test(package_tests package "${package_missing}")
  return()
endif()

add_test(NAME package_install
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package_install.sh ${SHOW_SOURCE_ROOT} ${CMAKE_BINARY_DIR})
set_tests_properties(package_install PROPERTIES TIMEOUT 300 LABELS package)

add_test(NAME package_deb
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package_deb.sh ${SHOW_SOURCE_ROOT} ${CMAKE_BINARY_DIR}
          $<TARGET_FILE:show_e2e_probe>)
set_tests_properties(package_deb PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77
                     LABELS "package;xvfb")
