# The display demo run as a user would: headless, under a terminal, and in a
# window on a virtual X server (skipped when Xvfb is not installed).
find_package(X11 REQUIRED)
gainchart_test(display_e2e_test SOURCES display_e2e_test.cpp LIBS gainchart_test_support e2e_xserver e2e_x11)
add_dependencies(display_e2e_test gainchart-display-demo gainchart_window)
