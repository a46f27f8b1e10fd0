# The gain chart, drawn through the graphics library at 640x480 and 640x200.
gainchart_test(gain_chart_test SOURCES chart_test.cpp LIBS gainplot_lib gainchart_test_support)
add_dependencies(gain_chart_test gainchart_bgi_data)
