# Tests under Wine. Each test has a Wine prefix of its own
# (BUILD/wineprefixes/NAME, a quick copy of the template that tools/wine-prefix
# makes), so that tests run side by side: a test's Wine session
# (tools/e2e-session) starts by ending whatever still runs in its prefix, and
# checks the prefix's registry before and after.
# A test skipped because 32-bit programs cannot run here exits 77. Wine's
# menu builder stays off: it would write desktop menu entries into the home
# folder at every start of a Wine session.
#   vnx_wine_test(NAME [PROPERTY VALUE]...)
# Under the 32-bit emulator a fault in a process of two threads reaches
# Wine's handlers on the other thread's stack of exception handlers, so the
# 32-bit vnxcam runs without the thread that watches its library calls
# (VNXCAM_CALL_TIMEOUT=0); the win64 runs and the fixture table test it.
function(vnx_wine_test name)
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 ${ARGN})
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT VNX_WINE_PREFIX=${PROJECT_BINARY_DIR}/wineprefixes/${name}
                                                      WINEDLLOVERRIDES=winemenubuilder.exe=d)
  if(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT VNXCAM_CALL_TIMEOUT=0)
  endif()
endfunction()
