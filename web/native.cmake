# SPDX-License-Identifier: GPL-2.0-or-later
# The browser build takes what build-time tools make from a native build of
# the same checkout (GAINCHART_NATIVE_BUILD, built first): the tool that
# writes the built-in font's source, and the driver, font and kit files,
# which the page builds into each program.
set(GAINCHART_NATIVE_BUILD "" CACHE PATH "A native build tree of this checkout, built")
if(NOT EXISTS "${GAINCHART_NATIVE_BUILD}/tools/bgidata/bgidata")
  message(FATAL_ERROR "GAINCHART_NATIVE_BUILD must name a built native tree (scripts/web-build makes one)")
endif()
add_executable(bgidata IMPORTED GLOBAL)
set_target_properties(bgidata PROPERTIES
  IMPORTED_LOCATION "${GAINCHART_NATIVE_BUILD}/tools/bgidata/bgidata" CROSSCOMPILING_EMULATOR "")

set(GAINCHART_NATIVE_SHARE "${GAINCHART_NATIVE_BUILD}/share/gainchart")
set(GAINCHART_BGI_FILES CGA.BGI EGAVGA.BGI IBM8514.BGI HERC.BGI ATT.BGI PC3270.BGI SANS.CHR GOTH.CHR)
set(GAINCHART_KIT_FILES 4x6.fon 8x8.FON Error.msg)
foreach(name IN LISTS GAINCHART_BGI_FILES GAINCHART_KIT_FILES)
  if(NOT EXISTS "${GAINCHART_NATIVE_SHARE}/${name}")
    message(FATAL_ERROR "${GAINCHART_NATIVE_SHARE}/${name} is missing: build the native tree first")
  endif()
endforeach()
# The names the programs' targets depend on in a native build.
add_custom_target(gainchart_bgi_data)
add_custom_target(kit_data)
