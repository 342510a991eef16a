# Cross build for 64-bit Windows with Debian's mingw-w64 x86-64 toolchain (g++-mingw-w64-x86-64);
# its programs run under Wine in a 64-bit prefix.
set(QHZARN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

include("${CMAKE_CURRENT_LIST_DIR}/MinGWToolchain.cmake")

# GCC keeps 64-bit Windows stacks aligned to 16 bytes only, yet may spill 32- and 64-byte vector
# registers with aligned moves: the assembler writes every aligned vector move as an unaligned one.
set(CMAKE_C_FLAGS_INIT -Wa,-muse-unaligned-vector-move)
set(CMAKE_CXX_FLAGS_INIT -Wa,-muse-unaligned-vector-move)
