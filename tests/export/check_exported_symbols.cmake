# Checks that the shared library exports exactly one symbol, the export under its C++ name.
# Usage: cmake -DNM=<nm> -DLIBRARY=<libQhToZarnDLL.so> -P check_exported_symbols.cmake
set(expected "_Z16CovQh315ZarnFuncPcS_ii")

execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
    OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${errors}")
endif()

# Lines are "<address> <type> <name>"; keep the names.
string(REPLACE "\n" ";" lines "${listing}")
set(names "")
foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] (.+)$")
        list(APPEND names "${CMAKE_MATCH_1}")
    endif()
endforeach()

if(NOT names STREQUAL expected)
    message(FATAL_ERROR "${LIBRARY} exports [${names}], expected exactly [${expected}]")
endif()
message(STATUS "${LIBRARY} exports exactly ${expected}")
