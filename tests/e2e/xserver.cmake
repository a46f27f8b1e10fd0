# The virtual X server the window tests share: Xvfb and xdotool, waited on.
add_library(e2e_xserver STATIC ${CMAKE_CURRENT_LIST_DIR}/xserver.cpp)
target_link_libraries(e2e_xserver PUBLIC gainchart_test_support)
