# The replace-file module through its system-call seam.
gainchart_test(replace_file_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/replace_file_test.cpp
  LIBS gainchart_runtime gainchart_test_support)
# The screenshot writer's use of it.
gainchart_test(screenshot_files_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/screenshot_files_test.cpp
  LIBS gainchart_display gainchart_runtime gainchart_test_support)
