# SPDX-License-Identifier: GPL-2.0-or-later
# Test of the floor: it must write the very PNG that gainplot's headless
# screenshot of the sample term is, taken now as bench/compare takes it.
#   cmake -DGAINPLOT=exe -DFLOOR=exe -DFOLDER=dir -DFILES=a|b|... -P floor_check.cmake
set(OUT "${FOLDER}/screen.png")
include(${CMAKE_CURRENT_LIST_DIR}/floor_screenshot.cmake)
execute_process(COMMAND "${FLOOR}" "${FOLDER}/floor.png" INPUT_FILE /dev/null RESULT_VARIABLE status
  ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the floor failed (exit ${status}): ${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUT}" "${FOLDER}/floor.png" RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  file(SIZE "${OUT}" gainplot_size)
  file(SIZE "${FOLDER}/floor.png" floor_size)
  message(FATAL_ERROR "the floor's PNG (${floor_size} bytes) is not gainplot's screenshot (${gainplot_size} bytes): "
    "rebuild gainchart-floor, or see what gainplot's screenshot writes beyond the floor (${FOLDER})")
endif()
file(REMOVE_RECURSE "${FOLDER}")
