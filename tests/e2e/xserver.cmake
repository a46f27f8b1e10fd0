# The virtual X server the window tests share: Xvfb and xdotool, waited on.
add_library(e2e_xserver STATIC ${CMAKE_CURRENT_LIST_DIR}/xserver.cpp)
target_link_libraries(e2e_xserver PUBLIC gainchart_test_support)
# Xlib questions of the window tests: windows, pictures, names, icons, hints.
find_package(X11 REQUIRED)
add_library(e2e_x11 STATIC ${CMAKE_CURRENT_LIST_DIR}/display_x11.cpp)
target_link_libraries(e2e_x11 PUBLIC gainchart_test_support X11::X11)
