# SPDX-License-Identifier: GPL-2.0-or-later
# Read by cpack before it makes the packages (CPACK_PROJECT_CONFIG_FILE).
#
# Reproducible: every time stamp in the packages is the date of the last
# commit, so two builds of one commit give the same bytes wherever and
# whenever they run. An explicit SOURCE_DATE_EPOCH wins.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND CPACK_GAINCHART_GIT)
  execute_process(COMMAND ${CPACK_GAINCHART_GIT} -C ${CPACK_GAINCHART_SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE git_status ERROR_QUIET)
  if(git_status EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
  endif()
endif()
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  message(WARNING "no SOURCE_DATE_EPOCH and no git history: the packages carry today's time stamps")
endif()

# Depends of each package: the shared libraries its own files link, with
# the versions dpkg-shlibdeps reads from the installed library packages.
# CPack's scan would do the same, but would also add ldconfig calls for the
# modules under usr/lib/gainchart, which are not on the loader's path.
if(CPACK_GENERATOR STREQUAL "DEB")
  include(${CPACK_GAINCHART_FILES_SCRIPT})
  foreach(component gainchart window)
    string(TOUPPER ${component} upper)
    if(NOT gainchart_files_${component})
      set(CPACK_DEBIAN_${upper}_PACKAGE_DEPENDS "")
    elseif(CPACK_GAINCHART_SHLIBDEPS)
      # dpkg-shlibdeps wants a debian/control in its working folder.
      file(MAKE_DIRECTORY ${CPACK_GAINCHART_WORK_DIR}/debian)
      file(WRITE ${CPACK_GAINCHART_WORK_DIR}/debian/control "")
      execute_process(COMMAND ${CPACK_GAINCHART_SHLIBDEPS} -O ${gainchart_files_${component}}
        WORKING_DIRECTORY ${CPACK_GAINCHART_WORK_DIR}
        OUTPUT_VARIABLE depends OUTPUT_STRIP_TRAILING_WHITESPACE
        ERROR_VARIABLE errors RESULT_VARIABLE status)
      if(NOT status EQUAL 0 OR NOT depends MATCHES "^shlibs:Depends=")
        message(FATAL_ERROR "dpkg-shlibdeps failed for ${component}: ${errors}")
      endif()
      string(REGEX REPLACE "^shlibs:Depends=" "" depends "${depends}")
      set(CPACK_DEBIAN_${upper}_PACKAGE_DEPENDS "${depends}")
    elseif(component STREQUAL "window")
      set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "libc6, libsdl2-2.0-0")
    else()
      set(CPACK_DEBIAN_GAINCHART_PACKAGE_DEPENDS
        "libc6, libgcc-s1, libpng16-16, libsixel1, libstdc++6, zlib1g")
    endif()
  endforeach()
endif()
