# SPDX-License-Identifier: GPL-2.0-or-later
# Build step of the floor: gainplot's headless screenshot of the sample term,
# taken as bench/compare takes it (a folder holding the sample term and the
# data files, standard input empty, so the key wait ends at once).
#   cmake -DGAINPLOT=exe -DFOLDER=dir -DFILES=a|b|... -DOUT=png -P floor_screenshot.cmake
string(REPLACE "|" ";" files "${FILES}")
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
file(COPY ${files} DESTINATION "${FOLDER}")
file(REMOVE "${OUT}")
# The screenshot's settings are these alone, whatever the builder's are.
foreach(name GAINCHART_SCREENSHOT_SCALE GAINCHART_SCALE)
  unset(ENV{${name}})
endforeach()
set(ENV{GAINCHART_DISPLAY} headless)
set(ENV{GAINCHART_SCREENSHOT} "${OUT}")
execute_process(COMMAND "${GAINPLOT}" WORKING_DIRECTORY "${FOLDER}" INPUT_FILE /dev/null RESULT_VARIABLE status
  OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR NOT EXISTS "${OUT}")
  message(FATAL_ERROR "gainplot's screenshot for the floor failed (exit ${status}): ${output}")
endif()
