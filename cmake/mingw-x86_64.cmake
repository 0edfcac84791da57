# Cross compiling for Windows with mingw-w64 (x86_64).
set(VNX_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake)
