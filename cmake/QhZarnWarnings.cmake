# Warnings for the project's own code: QHZARN_WARNING_FLAGS for targets that are installed,
# the interface target qhzarn_warnings for everything else.
set(QHZARN_WARNING_FLAGS
    $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion>)
add_library(qhzarn_warnings INTERFACE)
target_compile_options(qhzarn_warnings INTERFACE ${QHZARN_WARNING_FLAGS})
