# The solid-line walk against the general one.
gainchart_test(chartkit_solid_step_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/solid_step_test.cpp LIBS kit1_support)
