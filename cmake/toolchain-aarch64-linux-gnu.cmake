# Cross build for 64-bit ARM Linux with Debian's toolchain (g++-aarch64-linux-gnu). When Debian's
# qemu-user is installed, programs built for the target run under qemu-aarch64, wherever CMake
# or CTest runs one.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(QHZARN_AARCH64_TRIPLE aarch64-linux-gnu)
set(QHZARN_AARCH64_ROOT /usr/${QHZARN_AARCH64_TRIPLE})
set(CMAKE_C_COMPILER ${QHZARN_AARCH64_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QHZARN_AARCH64_TRIPLE}-g++)

# Appended to, so that a consumer can add the folder it installed this project into.
list(APPEND CMAKE_FIND_ROOT_PATH ${QHZARN_AARCH64_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CLI11 is header-only, so the host's package serves the target as well; its headers are in
# /usr/include, which this compiler searches after its own folders.
set(CLI11_DIR /usr/share/cmake/CLI11)

# The loader and libraries of the target are where the cross packages put them.
find_program(QHZARN_QEMU_AARCH64 qemu-aarch64)
if(QHZARN_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QHZARN_QEMU_AARCH64} -L ${QHZARN_AARCH64_ROOT})
endif()
