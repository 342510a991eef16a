# Warnings for the project's own code.
add_library(qhzarn_warnings INTERFACE)
target_compile_options(qhzarn_warnings INTERFACE
    $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion>)
