# The WASI platform for CMake versions that do not know it: programs are WebAssembly modules.
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
