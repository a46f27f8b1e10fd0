# The window's scaling rule, without a window.
gainchart_test(window_scale_test SOURCES window_scale_test.cpp LIBS gainchart_window_scale)
