# SPDX-License-Identifier: GPL-2.0-or-later
# Installation and the Debian packages.
#
# Layout under the prefix: bin/ the programs, lib/gainchart/ the window and
# terminal modules, share/gainchart/ the driver, font and kit data files,
# share/man/man1/ the manual pages (gzip -9n), share/doc/<package>/ the
# copyright file and the changelog. The programs find the modules and the
# data from their own location (<bin>/../lib/gainchart), so the modules go to
# lib/gainchart literally: CMAKE_INSTALL_LIBDIR may be a multiarch folder
# (lib/x86_64-linux-gnu) with a prefix of /usr.
#
# Two components, one package each: gainchart (everything a headless or
# terminal run needs) and window (the SDL2 module alone), so that a server
# install pulls no SDL2 and, through it, no X or Wayland library.
include(GNUInstallDirs)

set(GAINCHART_INSTALL_MODULEDIR lib/gainchart)
set(GAINCHART_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/gainchart)
set(GAINCHART_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
# Folders as Debian wants them, whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The changelog's latest entry names the version the packages carry.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog gainchart_changelog_head LIMIT_COUNT 1)
if(NOT gainchart_changelog_head MATCHES "^gainchart \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with \"${gainchart_changelog_head}\", "
    "not with an entry for version ${PROJECT_VERSION}")
endif()

# Programs land as their targets appear in the tree.
set(GAINCHART_PACKAGE_FILES_gainchart)
set(GAINCHART_PACKAGE_FILES_window)
foreach(program gainplot normchart gainchart-csv gainchart-setup)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT gainchart)
    list(APPEND GAINCHART_PACKAGE_FILES_gainchart "$<TARGET_FILE:${program}>")
  endif()
endforeach()

# The modules, loaded at run time only: the terminal's (libsixel) goes with
# the programs, the window's (SDL2) alone.
foreach(module gainchart_sixel:gainchart gainchart_window:window)
  string(REPLACE ":" ";" module "${module}")
  list(GET module 0 target)
  list(GET module 1 component)
  if(TARGET ${target})
    install(TARGETS ${target} LIBRARY DESTINATION ${GAINCHART_INSTALL_MODULEDIR} COMPONENT ${component})
    list(APPEND GAINCHART_PACKAGE_FILES_${component} "$<TARGET_FILE:${target}>")
  endif()
endforeach()

# Whatever the data tools made in the build tree's share folder.
install(DIRECTORY ${GAINCHART_SHARE_DIR}/ DESTINATION ${GAINCHART_INSTALL_DATADIR} COMPONENT gainchart)

# Manual pages and the changelog compressed as Debian wants them: gzip -9n
# keeps no name and no time, so the result depends on the text alone.
find_program(GAINCHART_GZIP gzip REQUIRED)
function(gainchart_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "\"$1\" -9n -c \"$2\" >\"$3.new\" && mv \"$3.new\" \"$3\"" sh ${GAINCHART_GZIP} ${source} ${output}
    DEPENDS ${source} VERBATIM)
endfunction()
file(GLOB GAINCHART_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1)
set(gainchart_compressed ${GAINCHART_PACKAGING_DIR}/changelog.gz)
gainchart_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${GAINCHART_PACKAGING_DIR}/changelog.gz)
foreach(page IN LISTS GAINCHART_MAN_PAGES)
  get_filename_component(name ${page} NAME)
  gainchart_gzip(${page} ${GAINCHART_PACKAGING_DIR}/man1/${name}.gz)
  install(FILES ${GAINCHART_PACKAGING_DIR}/man1/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT gainchart)
  list(APPEND gainchart_compressed ${GAINCHART_PACKAGING_DIR}/man1/${name}.gz)
endforeach()
file(MAKE_DIRECTORY ${GAINCHART_PACKAGING_DIR}/man1)
add_custom_target(gainchart_packaging_files ALL DEPENDS ${gainchart_compressed})

# Every package carries the copyright file and the changelog.
foreach(package gainchart:gainchart gainchart-window:window)
  string(REPLACE ":" ";" package "${package}")
  list(GET package 0 name)
  list(GET package 1 component)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${GAINCHART_PACKAGING_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${name} COMPONENT ${component})
  # lintian overrides, each with its reason in a comment above it.
  if(EXISTS ${PROJECT_SOURCE_DIR}/packaging/${name}.lintian-overrides)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/${name}.lintian-overrides
      DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${name} COMPONENT ${component})
  endif()
endforeach()

# Debian packages: cpack -G DEB in the build folder.
# The default names no person and no real mailbox (example.org is reserved
# for that); whoever publishes the packages sets their own.
set(GAINCHART_PACKAGE_MAINTAINER "gainchart developers <gainchart@example.org>" CACHE STRING
  "Maintainer of the Debian packages, as \"Name <address>\"")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME gainchart)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "gainchart")
set(CPACK_PACKAGE_CONTACT "${GAINCHART_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL gainchart window)
set(CPACK_DEBIAN_GAINCHART_PACKAGE_NAME gainchart)
set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME gainchart-window)
set(CPACK_COMPONENT_WINDOW_DEPENDS gainchart)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_GAINCHART_PACKAGE_RECOMMENDS gainchart-window)
# The first line is the synopsis; every line stays within 80 columns.
set(CPACK_DEBIAN_GAINCHART_DESCRIPTION [=[
weight gain chart of a term and the normal weight gain chart
gainplot draws a person's weight gain over the 280 days of a term from
the files of an old diary program (gbw.cfg, evday.dat); normchart draws
the reference chart Normal Weight Gain. Both show their chart headless as
a PNG screenshot, in a terminal that draws sixel graphics, or in a window
with gainchart-window installed. gainchart-setup prepares a folder,
gainchart-csv moves the weights to and from CSV.]=])
set(CPACK_DEBIAN_WINDOW_DESCRIPTION [=[
window display of the gainchart programs (SDL2)
The module that shows the charts of gainplot and normchart in a window on
an X11 or Wayland desktop. The programs load it only when a window opens;
without it they run headless or in a sixel terminal.]=])

# Depends are worked out when cpack runs, by dpkg-shlibdeps over the
# component's built files (cmake/deb-package.cmake). CPack's own scan would
# see the modules under usr/lib and add ldconfig calls for them, though
# they are not on the loader's path.
file(GENERATE OUTPUT ${GAINCHART_PACKAGING_DIR}/package-files.cmake CONTENT
  "set(gainchart_files_gainchart \"${GAINCHART_PACKAGE_FILES_gainchart}\")\nset(gainchart_files_window \"${GAINCHART_PACKAGE_FILES_window}\")\n")
find_program(GAINCHART_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_package(Git QUIET)
set(CPACK_GAINCHART_FILES_SCRIPT ${GAINCHART_PACKAGING_DIR}/package-files.cmake)
set(CPACK_GAINCHART_SHLIBDEPS "${GAINCHART_DPKG_SHLIBDEPS}")
set(CPACK_GAINCHART_WORK_DIR ${GAINCHART_PACKAGING_DIR}/shlibdeps)
set(CPACK_GAINCHART_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_GAINCHART_GIT "${GIT_EXECUTABLE}")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/deb-package.cmake)
include(CPack)
