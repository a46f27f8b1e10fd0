# normchart end to end: headless runs in temporary folders, on a terminal,
# and in a window on a virtual X server (skipped when Xvfb is missing).
gainchart_test(normchart_e2e_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/normchart_e2e_test.cpp
  LIBS gainchart_test_support e2e_xserver normchart_chart kit_test_support)
add_dependencies(normchart_e2e_test normchart kit_data gainchart_window)
