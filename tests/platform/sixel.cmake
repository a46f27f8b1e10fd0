# The terminal display: the device-attributes question, the pictures it
# sends, and its refreshes during key waits (on a pseudo-terminal).
find_package(PkgConfig REQUIRED)
pkg_check_modules(SIXEL_UNIT REQUIRED IMPORTED_TARGET libsixel)
gainchart_test(sixel_test SOURCES sixel_test.cpp
  LIBS gainchart_display gainchart_keyboard gainchart_runtime gainchart_test_support util PkgConfig::SIXEL_UNIT)
add_dependencies(sixel_test gainchart_sixel)
