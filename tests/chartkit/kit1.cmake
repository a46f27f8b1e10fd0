# Raster and ink, kit errors, windows and worlds, lines and clipping, and the
# video adapter under them.
add_library(kit1_support STATIC ${CMAKE_CURRENT_LIST_DIR}/kit1_support.cpp)
target_link_libraries(kit1_support PUBLIC chartkit gainchart_test_support)
target_include_directories(kit1_support PUBLIC ${PROJECT_SOURCE_DIR})

gainchart_test(chartkit_raster_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/raster_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_test.cpp LIBS kit1_support)
gainchart_test(chartkit_errors_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/errors_test.cpp LIBS kit1_support)
gainchart_test(chartkit_windows_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/windows_test.cpp LIBS kit1_support)
gainchart_test(chartkit_lines_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/lines_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/guard_test.cpp LIBS kit1_support)
