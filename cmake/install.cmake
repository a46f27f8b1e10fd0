# Installation and the Debian package.
#
# Layout under the prefix: bin/ the programs, lib/gainchart/ the window
# module, share/gainchart/ the driver, font and kit data files,
# share/man/man1/ the manual pages. The programs find the module and the
# data from their own location (<bin>/../lib/gainchart), so the module goes to
# lib/gainchart literally: CMAKE_INSTALL_LIBDIR may be a multiarch folder
# (lib/x86_64-linux-gnu) with a prefix of /usr.
include(GNUInstallDirs)

set(GAINCHART_INSTALL_MODULEDIR lib/gainchart)
set(GAINCHART_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/gainchart)

# Programs land as their targets appear in the tree.
foreach(program gainplot normchart gainchart-csv gainchart-setup)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The window (SDL2) and terminal (libsixel) modules, loaded at run time only.
foreach(module gainchart_window gainchart_sixel)
  if(TARGET ${module})
    install(TARGETS ${module} LIBRARY DESTINATION ${GAINCHART_INSTALL_MODULEDIR})
  endif()
endforeach()

# Whatever the data tools made in the build tree's share folder.
install(DIRECTORY ${GAINCHART_SHARE_DIR}/ DESTINATION ${GAINCHART_INSTALL_DATADIR})

file(GLOB GAINCHART_MAN_PAGES ${PROJECT_SOURCE_DIR}/man/*.1)
install(FILES ${GAINCHART_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Debian package: cpack -G DEB in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME gainchart)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "gainchart")
set(CPACK_PACKAGE_CONTACT "gainchart developers <gainchart@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "weight gain chart of a term and the normal weight gain chart")
set(CPACK_PACKAGE_DESCRIPTION
  "gainplot draws a person's weight gain over the 280 days of a term from the files\n"
  "of an old diary program (gbw.cfg, evday.dat); normchart draws the reference chart\n"
  "Normal Weight Gain. Both show their chart in a window or headless as a PNG\n"
  "screenshot. gainchart-setup prepares a folder, gainchart-csv moves the weights\n"
  "to and from CSV.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the programs and the module link (SDL2 through the
# module, libpng, the C++ run time) become dependencies with their versions;
# without dpkg-shlibdeps the list is given by hand.
find_program(GAINCHART_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(GAINCHART_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libpng16-16, libsdl2-2.0-0, libsixel1")
endif()
include(CPack)
