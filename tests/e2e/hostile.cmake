# Hostile inputs end to end: each data file of both programs replaced by a
# folder, a fifo, a device, a broken link, nothing, huge or damaged bytes.
gainchart_test(hostile_e2e_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/hostile_test.cpp
  LIBS gainchart_test_support gainchart_runtime)
add_dependencies(hostile_e2e_test gainplot normchart gainchart_bgi_data kit_data)

# The cases of huge files (read whole) run alone, so their time is theirs.
add_executable(hostile_huge_e2e_test ${CMAKE_CURRENT_LIST_DIR}/hostile_test.cpp)
set_target_properties(hostile_huge_e2e_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_include_directories(hostile_huge_e2e_test PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(hostile_huge_e2e_test PRIVATE gainchart_test_support gainchart_runtime GTest::gtest GTest::gtest_main)
target_compile_definitions(hostile_huge_e2e_test PRIVATE HOSTILE_HUGE_FILES
  GAINCHART_BIN_DIR="${GAINCHART_BIN_DIR}" GAINCHART_SHARE_DIR="${GAINCHART_SHARE_DIR}"
  GAINCHART_SAMPLE_DIR="${GAINCHART_SAMPLE_DIR}" GAINCHART_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(hostile_huge_e2e_test gainplot normchart gainchart_bgi_data kit_data)
gtest_discover_tests(hostile_huge_e2e_test TEST_PREFIX "Huge" DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE)
