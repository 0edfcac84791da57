# Tests under Wine. Each test has a Wine prefix of its own
# (BUILD/wineprefixes/NAME, a quick copy of the template that tools/wine-prefix
# makes), so that tests run side by side: a test's Wine session
# (tools/e2e-session) starts by ending whatever still runs in its prefix, and
# checks the prefix's registry before and after.
# A test skipped because 32-bit programs cannot run here exits 77. Wine's
# menu builder stays off: it would write desktop menu entries into the home
# folder at every start of a Wine session.
#   vnx_wine_test(NAME [PROPERTY VALUE]...)
function(vnx_wine_test name)
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 ${ARGN})
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT VNX_WINE_PREFIX=${PROJECT_BINARY_DIR}/wineprefixes/${name}
                                                      WINEDLLOVERRIDES=winemenubuilder.exe=d)
endfunction()
