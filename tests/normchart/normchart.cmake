# The normal gain chart drawn into the raster, checked pixel by pixel.
gainchart_test(normchart_chart_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/normal_chart_test.cpp
  LIBS normchart_chart kit2_test_support)
