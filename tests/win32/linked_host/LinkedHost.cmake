# Builds linked_host.cpp the way an application links QhToZarnDLL.dll and qhzarn.dll, from a
# folder with the headers and a folder with the import libraries, and runs it under Wine on case
# files with the DLLs beside it.
#
#   qhzarn_run_linked_host(COMPILER msvc|gnu BITS 32|64 INCLUDE_DIR <dir> LIB_DIR <dir>
#                          DLLS <QhToZarnDLL.dll> <qhzarn.dll> WORK_DIR <dir>
#                          GNU_CXX <MinGW g++ of that bitness> EMULATOR <command...> CASES <file...>)
#
# msvc: clang in MSVC mode compiles, lld-link links against QhToZarnDLL.lib, qhzarn.lib and a
# kernel32.lib made from kernel32.def. gnu: MinGW's g++ compiles and links against
# libQhToZarnDLL.dll.a, libqhzarn.dll.a and MinGW's kernel32. Checked: the object refers to the
# export by exactly one name (the decorated name for msvc, the GNU-mangled one for gnu) and
# otherwise only to the C interface's functions it calls and to kernel32's; the program imports
# the decorated name from QhToZarnDLL.dll and those functions from qhzarn.dll; every case passes.
set(QHZARN_LINKED_HOST_DIR "${CMAKE_CURRENT_LIST_DIR}")

function(qhzarn_linked_host_fail message)
    message(FATAL_ERROR "linked host (${ARG_COMPILER}, ${ARG_BITS}-bit): ${message}")
endfunction()

function(qhzarn_linked_host_run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        list(JOIN ARGN " " command)
        qhzarn_linked_host_fail("${command} failed (${status}):\n${output}")
    endif()
endfunction()

# The kernel32 functions of kernel32.def as "Name@N" (32-bit stdcall) or "Name" (64-bit).
function(qhzarn_linked_host_kernel32_names bits out)
    file(STRINGS "${QHZARN_LINKED_HOST_DIR}/kernel32.def" lines REGEX "^[ \t]+[A-Za-z]+@[0-9]+$")
    set(names "")
    foreach(line IN LISTS lines)
        string(STRIP "${line}" name)
        if(bits EQUAL 64)
            string(REGEX REPLACE "@[0-9]+$" "" name "${name}")
        endif()
        list(APPEND names "${name}")
    endforeach()
    set(${out} "${names}" PARENT_SCOPE)
endfunction()

# Checks that the program imports exactly the names (sorted) from the module, as llvm-readobj
# lists its imports.
function(qhzarn_linked_host_expect_imports imports module names)
    string(REPLACE "." "\\." module_pattern "${module}")
    if(NOT imports MATCHES "Name: ${module_pattern}\n[^}]*}")
        qhzarn_linked_host_fail("the program imports nothing from ${module}:\n${imports}")
    endif()
    string(REGEX MATCHALL "Symbol: [^ \n]+" imported "${CMAKE_MATCH_0}")
    list(TRANSFORM imported REPLACE "^Symbol: " "")
    list(SORT imported)
    if(NOT imported STREQUAL names)
        qhzarn_linked_host_fail("the program imports from ${module}\n  ${imported}\nexpected\n  ${names}")
    endif()
endfunction()

function(qhzarn_run_linked_host)
    cmake_parse_arguments(PARSE_ARGV 0 ARG "" "COMPILER;BITS;INCLUDE_DIR;LIB_DIR;WORK_DIR;GNU_CXX" "DLLS;EMULATOR;CASES")
    set(decorated_32 "?CovQh315ZarnFunc@@YAXPAD0HH@Z")
    set(decorated_64 "?CovQh315ZarnFunc@@YAXPEAD0HH@Z")
    set(gnu_mangled "_Z16CovQh315ZarnFuncPcS_ii")
    set(c_functions qhzarn_convert qhzarn_max_converted_size)
    set(decorated "${decorated_${ARG_BITS}}")
    if(NOT decorated OR NOT ARG_COMPILER MATCHES "^(msvc|gnu)$")
        qhzarn_linked_host_fail("COMPILER must be msvc or gnu and BITS 32 or 64")
    endif()
    find_program(LLVM_NM NAMES llvm-nm llvm-nm-14 REQUIRED)
    find_program(LLVM_READOBJ NAMES llvm-readobj llvm-readobj-14 REQUIRED)
    file(REMOVE_RECURSE "${ARG_WORK_DIR}")
    file(MAKE_DIRECTORY "${ARG_WORK_DIR}")
    set(object "${ARG_WORK_DIR}/linked_host.obj")
    set(program "${ARG_WORK_DIR}/linked_host.exe")
    set(flags -std=c++20 -O2 -ffreestanding -fno-exceptions -fno-rtti -fno-stack-protector
              -Wall -Wextra -Wconversion -Werror "-I${ARG_INCLUDE_DIR}")

    # On 32-bit Windows a C symbol carries a leading underscore.
    qhzarn_linked_host_kernel32_names(${ARG_BITS} kernel32)
    set(c_prefix "")
    if(ARG_BITS EQUAL 32)
        set(c_prefix "_")
    endif()
    if(ARG_COMPILER STREQUAL "msvc")
        set(export_symbol "__imp_${decorated}")
    else()
        set(export_symbol "__imp_${c_prefix}${gnu_mangled}")
    endif()
    set(expected_symbols "${export_symbol}")
    foreach(name IN LISTS c_functions kernel32)
        list(APPEND expected_symbols "__imp_${c_prefix}${name}")
    endforeach()

    if(ARG_COMPILER STREQUAL "msvc")
        find_program(CLANGXX NAMES clang++ clang++-14 REQUIRED)
        find_program(LLD_LINK NAMES lld-link lld-link-14 REQUIRED)
        find_program(LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
        set(target_32 i686-pc-windows-msvc)
        set(target_64 x86_64-pc-windows-msvc)
        set(machine_32 x86)
        set(machine_64 x64)
        set(dlltool_32 -m i386 -k)
        set(dlltool_64 -m i386:x86-64)
        qhzarn_linked_host_run("${CLANGXX}" "--target=${target_${ARG_BITS}}" ${flags}
                               -c "${QHZARN_LINKED_HOST_DIR}/linked_host.cpp" -o "${object}")
        list(TRANSFORM kernel32 PREPEND "    ")
        list(JOIN kernel32 "\n" exports)
        file(WRITE "${ARG_WORK_DIR}/kernel32.def" "LIBRARY kernel32.dll\nEXPORTS\n${exports}\n")
        qhzarn_linked_host_run("${LLVM_DLLTOOL}" ${dlltool_${ARG_BITS}} -d "${ARG_WORK_DIR}/kernel32.def"
                               -l "${ARG_WORK_DIR}/kernel32.lib")
        qhzarn_linked_host_run("${LLD_LINK}" /nologo "/machine:${machine_${ARG_BITS}}" /entry:HostMain
                               /subsystem:console /nodefaultlib "/out:${program}" "${object}"
                               "${ARG_LIB_DIR}/QhToZarnDLL.lib" "${ARG_LIB_DIR}/qhzarn.lib" "${ARG_WORK_DIR}/kernel32.lib")
    else()
        qhzarn_linked_host_run("${ARG_GNU_CXX}" ${flags} -fno-asynchronous-unwind-tables
                               -c "${QHZARN_LINKED_HOST_DIR}/linked_host.cpp" -o "${object}")
        qhzarn_linked_host_run("${ARG_GNU_CXX}" -nostdlib "-Wl,--entry,${c_prefix}HostMain"
                               -Wl,--subsystem,console -o "${program}" "${object}"
                               "${ARG_LIB_DIR}/libQhToZarnDLL.dll.a" "${ARG_LIB_DIR}/libqhzarn.dll.a" -lkernel32)
    endif()

    execute_process(COMMAND "${LLVM_NM}" --undefined-only --format=just-symbols "${object}"
                    OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
    string(REGEX REPLACE "\n$" "" symbols "${symbols}")
    string(REPLACE "\n" ";" symbols "${symbols}")
    list(SORT symbols)
    list(SORT expected_symbols)
    if(NOT status EQUAL 0 OR NOT symbols STREQUAL expected_symbols)
        qhzarn_linked_host_fail("the object refers to\n  ${symbols}\nexpected\n  ${expected_symbols}")
    endif()

    execute_process(COMMAND "${LLVM_READOBJ}" --coff-imports "${program}" OUTPUT_VARIABLE imports RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        qhzarn_linked_host_fail("${LLVM_READOBJ} cannot read ${program}")
    endif()
    qhzarn_linked_host_expect_imports("${imports}" QhToZarnDLL.dll "${decorated}")
    qhzarn_linked_host_expect_imports("${imports}" qhzarn.dll "${c_functions}")

    # Wine finds the DLLs in the program's folder, as Windows does; its output goes to a file,
    # which Wine lets go of sooner than a pipe.
    file(COPY ${ARG_DLLS} DESTINATION "${ARG_WORK_DIR}")
    execute_process(COMMAND ${ARG_EMULATOR} "${program}" ${ARG_CASES} WORKING_DIRECTORY "${ARG_WORK_DIR}"
                    OUTPUT_FILE "${ARG_WORK_DIR}/output.txt" ERROR_FILE "${ARG_WORK_DIR}/errors.txt"
                    RESULT_VARIABLE status)
    file(READ "${ARG_WORK_DIR}/output.txt" output)
    file(READ "${ARG_WORK_DIR}/errors.txt" errors)
    if(NOT status EQUAL 0)
        qhzarn_linked_host_fail("${program} exited with ${status}:\n${output}${errors}")
    endif()
    message(STATUS "linked host (${ARG_COMPILER}, ${ARG_BITS}-bit), ${decorated} through ${export_symbol}: ${output}")
endfunction()
