# Signals during key waits on a pseudo-terminal, broken standard output,
# fifty runs at once, unwritable screenshot paths.
gainchart_test(endings_e2e_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/endings_test.cpp
  LIBS gainchart_test_support gainchart_runtime util)
add_dependencies(endings_e2e_test gainplot normchart gainchart_bgi_data kit_data)
