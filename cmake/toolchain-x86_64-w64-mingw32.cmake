# Cross build for 64-bit Windows with Debian's mingw-w64 x86-64 toolchain (g++-mingw-w64-x86-64);
# its programs run under Wine in a 64-bit prefix.
set(QHZARN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

include("${CMAKE_CURRENT_LIST_DIR}/MinGWToolchain.cmake")
