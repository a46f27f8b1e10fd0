# The graphics library stand-in, against the driver and font files the build makes.
gainchart_test(graph_test SOURCES graph_test.cpp LIBS gainchart_graph gainchart_test_support)
add_dependencies(graph_test gainchart_bgi_data)
