# The WASI platform for CMake versions that do not know it: WASI is set, as WIN32 is on Windows,
# and programs are WebAssembly modules.
set(WASI 1)
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
