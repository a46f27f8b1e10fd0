# The display, keyboard and console stand-ins.
gainchart_test(display_test
  SOURCES screenshot_test.cpp display_test.cpp keyboard_test.cpp console_test.cpp
  LIBS gainchart_display gainchart_keyboard gainchart_console gainchart_runtime gainchart_test_support util)
