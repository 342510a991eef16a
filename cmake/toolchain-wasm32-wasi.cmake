# Cross build for WebAssembly (wasm32-wasi) with Debian's clang and lld, the sysroot of Debian's
# wasi-libc and its libc++ for wasm32 (packages clang-14 lld-14 wasi-libc libc++-14-dev-wasm32
# libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32). Clang 14 finds none of them by itself,
# so the include folders are named here; no Emscripten.
set(CMAKE_SYSTEM_NAME WASI)
list(APPEND CMAKE_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}")  # Platform/WASI.cmake
set(CMAKE_SYSTEM_PROCESSOR wasm32)

set(QHZARN_WASM_TRIPLE wasm32-wasi)
set(QHZARN_LLVM_ROOT /usr/lib/llvm-14)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET ${QHZARN_WASM_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${QHZARN_WASM_TRIPLE})
set(CMAKE_SYSROOT /usr)

set(QHZARN_WASI_INCLUDES
    "-isystem ${QHZARN_LLVM_ROOT}/lib/clang/14.0.6/include -isystem /usr/include/${QHZARN_WASM_TRIPLE}")
# WebAssembly SIMD: every current browser and Node from 16 on run it.
set(CMAKE_C_FLAGS_INIT "-msimd128 -nostdinc ${QHZARN_WASI_INCLUDES}")
# Exceptions are left on for the language, so that try blocks compile; wasi-libc's C++ library
# has no unwinder, so handlers never run and a failed allocation traps instead.
set(CMAKE_CXX_FLAGS_INIT
    "-msimd128 -nostdinc -nostdinc++ -isystem ${QHZARN_LLVM_ROOT}/include/${QHZARN_WASM_TRIPLE}/c++/v1 ${QHZARN_WASI_INCLUDES}")
# The compile flags above reach the link line too, where clang would warn that they are unused.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wno-unused-command-line-argument")

# Nothing of the build machine is found, programs aside.
set(CMAKE_FIND_ROOT_PATH /usr/lib/${QHZARN_WASM_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
