# Text and frames, bar chart and hatching, graphics start.
add_library(kit2_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/kit2_support.cpp)
target_include_directories(kit2_test_support PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kit2_test_support PUBLIC chartkit gainchart_test_support)
target_compile_definitions(kit2_test_support PRIVATE GAINCHART_SHARE_DIR="${GAINCHART_SHARE_DIR}")
add_dependencies(kit2_test_support kit_data)

gainchart_test(chartkit_text_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_test.cpp LIBS kit2_test_support)
gainchart_test(chartkit_bars_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/bars_test.cpp LIBS kit2_test_support)
gainchart_test(chartkit_start_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/start_test.cpp LIBS kit2_test_support)
gainchart_test(chartkit_kit_data_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/kit_data_test.cpp LIBS kit2_test_support)
target_compile_definitions(chartkit_kit_data_test PRIVATE KITDATA_TOOL="$<TARGET_FILE:kitdata>")
add_dependencies(chartkit_kit_data_test kitdata)
