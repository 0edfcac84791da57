# Tests under Wine. A test starts by ending whatever still runs in its Wine
# prefix and checks the prefix's registry before and after, so the tests of
# one prefix run one at a time; tests of different prefixes run side by side.
# A test skipped because 32-bit programs cannot run here exits 77.
#   vnx_wine_test(NAME PREFIX_BUILD_DIR [PROPERTY VALUE]...)
# PREFIX_BUILD_DIR is the directory whose wineprefix the test uses.
function(vnx_wine_test name prefix_build)
  set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "wineprefix:${prefix_build}" SKIP_RETURN_CODE 77 ${ARGN})
endfunction()
