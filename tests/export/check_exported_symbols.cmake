# Checks that a shared library exports exactly the symbols expected (with their versions, as
# nm -D shows them: name@@VERSION, and the version itself).
# Usage: cmake -DNM=<nm> -DLIBRARY=<library> -DEXPECTED=<names separated by commas> -P check_exported_symbols.cmake
string(REPLACE "," ";" expected "${EXPECTED}")
list(SORT expected)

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

list(SORT names)
if(NOT names STREQUAL expected)
    message(FATAL_ERROR "${LIBRARY} exports [${names}], expected exactly [${expected}]")
endif()
message(STATUS "${LIBRARY} exports exactly ${expected}")
