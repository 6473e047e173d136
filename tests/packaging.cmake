# Installing the show: a staged `make install` and `make uninstall`, and the
# Debian package installed for real (needs root, as CI runs; skipped with a
# message otherwise). The Windows zip's run under Wine is in windows.cmake.
# Not in the sanitizer and fuzzer trees: what is packaged is the normal build.
if(SHOW_SANITIZE OR SHOW_FUZZ)
  return()
endif()
# The packaging scripts, the tree's own (scripts/, the CI entry) and the
# launcher, read by shellcheck.
find_program(SHOW_SHELLCHECK shellcheck)
if(SHOW_SHELLCHECK)
  file(GLOB packaging_scripts ${SHOW_SOURCE_ROOT}/packaging/*.sh ${SHOW_SOURCE_ROOT}/packaging/icon/*.sh
       ${SHOW_SOURCE_ROOT}/bench/*.sh ${SHOW_SOURCE_ROOT}/scripts/*.sh)
  list(APPEND packaging_scripts ${SHOW_SOURCE_ROOT}/.ci/run)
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

# The Debian packages as a distribution makes and checks them (each says
# skipped, naming what it lacks): the source package lintian-clean, its
# tarball make dist's, its Build-Depends install-deps.sh's groups; two builds
# in two folders at two times byte for byte the same; the source package
# built in a clean system from its Build-Depends alone, offline, by an
# unprivileged user, into make deb's bytes; piuparts' install, purge and
# upgrade in a clean chroot (the last two: root and a Debian mirror in apt's
# configuration).
foreach(name package_source package_reproducible package_clean_build package_piuparts)
  add_test(NAME ${name}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/${name}.sh ${SHOW_SOURCE_ROOT} ${CMAKE_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES TIMEOUT 1800 SKIP_RETURN_CODE 77 LABELS package)
endforeach()
# The clean systems are fetched from the mirror: the tests that need the network.
set_tests_properties(package_clean_build package_piuparts PROPERTIES LABELS "package;network")

# The staged install and the Debian package installed for real; each says
# skipped, naming the tool it lacks, as the tests above do.
add_test(NAME package_install
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package_install.sh ${SHOW_SOURCE_ROOT} ${CMAKE_BINARY_DIR})
set_tests_properties(package_install PROPERTIES TIMEOUT 300 LABELS package)

add_test(NAME package_deb
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package_deb.sh ${SHOW_SOURCE_ROOT} ${CMAKE_BINARY_DIR}
          $<TARGET_FILE:show_e2e_probe>)
set_tests_properties(package_deb PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77
                     LABELS "package;xvfb")
