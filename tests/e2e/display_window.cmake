# The window as a desktop user meets it, on virtual X servers (skipped where
# Xvfb is not installed; the desktop case also where openbox is not).
gainchart_test(display_window_e2e_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/display_window_test.cpp
  LIBS gainchart_test_support e2e_xserver e2e_x11)
add_dependencies(display_window_e2e_test gainplot normchart gainchart-display-demo gainchart_window
  gainchart_bgi_data kit_data sample_term)
