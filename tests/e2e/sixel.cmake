# The display demo on a pseudo-terminal that draws sixel graphics (or says
# it does not, or never answers); the pictures decoded with libsixel.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SIXEL_TEST REQUIRED IMPORTED_TARGET libsixel)
gainchart_test(sixel_e2e_test SOURCES sixel_e2e_test.cpp LIBS gainchart_test_support PkgConfig::SIXEL_TEST)
add_dependencies(sixel_e2e_test gainchart-display-demo gainchart_sixel normchart gainplot kit_data gainchart_bgi_data sample_term)
