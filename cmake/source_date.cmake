# The time every dated file of a build carries (the manual pages, the
# changelog, the AppStream release, the packages' members): the same on every
# build of the same sources, so that two builds give the same bytes.
# SOURCE_DATE_EPOCH when the environment sets it (dpkg-buildpackage sets it
# from debian/changelog), else the time of the sources' last commit, else, in
# a source tarball (`make dist`), the time written into it as
# packaging/source-date-epoch, else the time of configuring (with a note).
# Sets SHOW_SOURCE_DATE_EPOCH, and the environment's SOURCE_DATE_EPOCH for
# string(TIMESTAMP).
set(SHOW_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if(NOT SHOW_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  set(SHOW_SOURCE_DATE_EPOCH "")
  find_package(Git QUIET)
  if(GIT_FOUND AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/.git)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
      OUTPUT_VARIABLE SHOW_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE git_failed ERROR_QUIET)
    if(git_failed OR NOT SHOW_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
      set(SHOW_SOURCE_DATE_EPOCH "")
    endif()
    # A new commit dates the files anew: the tree configures again after one
    # (the checkout's log of HEAD changes with every commit and checkout).
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE git_dir
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE not_git)
    if(NOT not_git AND EXISTS ${git_dir}/logs/HEAD)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${git_dir}/logs/HEAD)
    endif()
  endif()
endif()
if(NOT SHOW_SOURCE_DATE_EPOCH AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/source-date-epoch)
  file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/source-date-epoch SHOW_SOURCE_DATE_EPOCH
       LIMIT_COUNT 1 REGEX "^[0-9]+$")
endif()
if(NOT SHOW_SOURCE_DATE_EPOCH)
  string(TIMESTAMP SHOW_SOURCE_DATE_EPOCH "%s" UTC)
  message(STATUS "No SOURCE_DATE_EPOCH, commit or packaging/source-date-epoch: "
                 "the files are dated today")
endif()
set(ENV{SOURCE_DATE_EPOCH} ${SHOW_SOURCE_DATE_EPOCH})
