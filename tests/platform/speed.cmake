# What the speed work changed underneath: reads through the block read ahead,
# lines stepped instead of divided per pixel, six-byte reals on the bits of
# doubles.
gainchart_test(readahead_test SOURCES readahead_test.cpp LIBS gainchart_runtime gainchart_test_support)
gainchart_test(line_steps_test SOURCES line_steps_test.cpp LIBS gainchart_graph gainchart_test_support)
add_dependencies(line_steps_test gainchart_bgi_data)
gainchart_test(real6_rounding_test SOURCES real6_rounding_test.cpp LIBS gainchart_runtime)
