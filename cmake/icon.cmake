# The show's icon, drawn once (packaging/icon/line-field.svg) and rendered at
# build time by packaging/icon/render-icon.sh (librsvg's rsvg-convert, and
# icoutils' icotool for .ico files). Any tree includes this file:
#
#   show_icon_png(OUTPUT <file.png> SIZE <pixels> [MASKABLE])
#   show_icon_ico(OUTPUT <file.ico> SIZES <pixels>...)
#
# Each adds the command that makes OUTPUT (a target depending on it builds
# it); MASKABLE gives the icon in the middle 72% on its tile's colour to the
# edges, for platforms that cut their own shape out of it. SHOW_ICON_SVG is
# the drawing itself (the scalable icon).
include_guard(GLOBAL)
# (In the cache: the first folder to include this sets them for every folder.)
set(icon_path ${CMAKE_CURRENT_LIST_DIR}/../packaging/icon/line-field.svg)
cmake_path(NORMAL_PATH icon_path)
set(SHOW_ICON_SVG ${icon_path} CACHE INTERNAL "the show's icon, drawn")
set(icon_path ${CMAKE_CURRENT_LIST_DIR}/../packaging/icon/render-icon.sh)
cmake_path(NORMAL_PATH icon_path)
set(SHOW_ICON_RENDER ${icon_path} CACHE INTERNAL "the show's icon, rendered")
unset(icon_path)

function(show_icon_png)
  cmake_parse_arguments(PARSE_ARGV 0 arg "MASKABLE" "OUTPUT;SIZE" "")
  if(NOT arg_OUTPUT OR NOT arg_SIZE)
    message(FATAL_ERROR "show_icon_png: OUTPUT and SIZE are needed")
  endif()
  set(kind png)
  if(arg_MASKABLE)
    set(kind maskable)
  endif()
  get_filename_component(dir ${arg_OUTPUT} DIRECTORY)
  add_custom_command(OUTPUT ${arg_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${SHOW_ICON_RENDER} ${kind} ${arg_SIZE} ${arg_OUTPUT}
    DEPENDS ${SHOW_ICON_SVG} ${SHOW_ICON_RENDER} VERBATIM)
endfunction()

function(show_icon_ico)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "OUTPUT" "SIZES")
  if(NOT arg_OUTPUT OR NOT arg_SIZES)
    message(FATAL_ERROR "show_icon_ico: OUTPUT and SIZES are needed")
  endif()
  get_filename_component(dir ${arg_OUTPUT} DIRECTORY)
  add_custom_command(OUTPUT ${arg_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${SHOW_ICON_RENDER} ico ${arg_OUTPUT} ${arg_SIZES}
    DEPENDS ${SHOW_ICON_SVG} ${SHOW_ICON_RENDER} VERBATIM)
endfunction()
