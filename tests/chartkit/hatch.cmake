# Hatching worked out row by row against the clip and the stepper.
gainchart_test(chartkit_hatch_rows_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/hatch_rows_test.cpp LIBS kit1_support)
# Error texts taken from the reader's buffer a run at a time.
gainchart_test(chartkit_error_lines_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/error_lines_test.cpp LIBS kit1_support)
# Columns stored a pair of rows at a time, against the general walk.
gainchart_test(chartkit_column_step_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/column_step_test.cpp LIBS kit1_support)
