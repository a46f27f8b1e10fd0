# gainplot run as a user runs it, headless with screenshots, and in a window
# on a virtual X server (skipped when Xvfb is not installed).
gainchart_test(gainplot_e2e_test SOURCES gainplot_e2e_test.cpp LIBS gainchart_test_support e2e_xserver gainchart_runtime)
add_dependencies(gainplot_e2e_test gainplot gainchart_bgi_data gainchart_window)
