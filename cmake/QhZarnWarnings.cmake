# Warnings for the project's own code: QHZARN_WARNING_FLAGS for targets that are installed,
# the interface target qhzarn_warnings for everything else. GCC before 13 warns wrongly about
# "literal" + std::string (-Wrestrict inside libstdc++), so that warning is off there.
set(QHZARN_WARNING_FLAGS
    $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion>
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)
add_library(qhzarn_warnings INTERFACE)
target_compile_options(qhzarn_warnings INTERFACE ${QHZARN_WARNING_FLAGS})
