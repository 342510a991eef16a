// The C++ run-time's two entry points of a throw, for wasm32-wasi, whose C++ library has no
// unwinder. Code is compiled with exceptions on, so that try blocks build; a throw, which no
// handler could catch here, ends the module's call with a trap (a RuntimeError in JavaScript),
// as a failed allocation inside the C++ library does.
#include <cstddef>

extern "C" {

void* __cxa_allocate_exception(std::size_t) { __builtin_trap(); }

[[noreturn]] void __cxa_throw(void*, void*, void (*)(void*)) { __builtin_trap(); }

}
