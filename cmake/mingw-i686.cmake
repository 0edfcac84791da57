# Cross compiling for Windows with mingw-w64 (i686).
set(VNX_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake)
