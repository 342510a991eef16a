# Cross build for 32-bit Windows with Debian's mingw-w64 i686 toolchain (g++-mingw-w64-i686).
set(QHZARN_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)

# Every 32-bit Windows that runs the DLL has SSE2; nothing newer is assumed.
set(CMAKE_C_FLAGS_INIT -msse2)
set(CMAKE_CXX_FLAGS_INIT -msse2)

include("${CMAKE_CURRENT_LIST_DIR}/MinGWToolchain.cmake")
