# Both programs in a real xterm in VT340 mode on a virtual X server, the
# display chosen automatically: the X server's picture of the terminal
# holds the chart fitted to it (skipped when xterm or Xvfb is not installed).
find_package(X11 REQUIRED)
gainchart_test(sixel_xterm_e2e_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sixel_xterm_test.cpp
  LIBS gainchart_test_support e2e_xserver X11::X11)
add_dependencies(sixel_xterm_e2e_test gainplot normchart gainchart_sixel gainchart_bgi_data kit_data sample_term)
