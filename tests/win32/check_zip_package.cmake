# Makes the zip package of a Windows build with cpack, unpacks it into a scratch folder, checks
# its file list, builds and runs the MSVC-mode linked host from the unpacked files alone, and
# has the unpacked qh2zarn.exe convert a file with a Chinese name as the Linux tool does.
#
# cmake -DCPACK=<cpack> -DBUILD_DIR=<build folder> -DPACKAGE=<package file name without .zip>
#       -DWORK_DIR=<scratch folder> -DBITS=<32 or 64> "-DEMULATOR=<command>" "-DCASES=<case files>"
#       -DSAMPLE=<Qh315 text> -DLINUX_QH2ZARN=<the Linux qh2zarn> -P check_zip_package.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/linked_host/LinkedHost.cmake")

set(expected_files
    README.txt
    bin/QhToZarnDLL.dll
    bin/qh2zarn.exe
    bin/qhzarn.dll
    include/QhToZarnDLL.h
    include/qhzarn/qhzarn_c.h
    lib/QhToZarnDLL.lib
    lib/libQhToZarnDLL.dll.a
    lib/libqhzarn.dll.a
    lib/qhzarn.lib)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND "${CPACK}" -G ZIP --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK_DIR}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
set(zip "${WORK_DIR}/${PACKAGE}.zip")
if(NOT status EQUAL 0 OR NOT EXISTS "${zip}")
    message(FATAL_ERROR "cpack did not write ${zip} (${status}):\n${output}")
endif()

set(unpacked "${WORK_DIR}/unpacked")
file(ARCHIVE_EXTRACT INPUT "${zip}" DESTINATION "${unpacked}")
set(root "${unpacked}/${PACKAGE}")
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
list(SORT files)
list(SORT expected_files)
if(NOT files STREQUAL expected_files)
    file(GLOB_RECURSE everything RELATIVE "${unpacked}" "${unpacked}/*")
    message(FATAL_ERROR "${PACKAGE}.zip holds\n  ${everything}\nexpected under ${PACKAGE}/\n  ${expected_files}")
endif()

qhzarn_run_linked_host(COMPILER msvc BITS "${BITS}" INCLUDE_DIR "${root}/include" LIB_DIR "${root}/lib"
                       DLLS "${root}/bin/QhToZarnDLL.dll" "${root}/bin/qhzarn.dll" WORK_DIR "${WORK_DIR}/msvc_linked_host"
                       EMULATOR ${EMULATOR} CASES ${CASES})
set(tool_dir "${WORK_DIR}/qh2zarn")
file(MAKE_DIRECTORY "${tool_dir}")
file(COPY_FILE "${SAMPLE}" "${tool_dir}/藏文样本.txt")
execute_process(COMMAND "${LINUX_QH2ZARN}" "藏文样本.txt" WORKING_DIRECTORY "${tool_dir}"
                OUTPUT_FILE "${tool_dir}/linux.zarn" RESULT_VARIABLE linux_status)
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 ${EMULATOR} "${root}/bin/qh2zarn.exe" "藏文样本.txt"
                WORKING_DIRECTORY "${tool_dir}" OUTPUT_FILE "${tool_dir}/windows.zarn" ERROR_FILE "${tool_dir}/errors.txt"
                RESULT_VARIABLE windows_status)
file(READ "${tool_dir}/errors.txt" errors)
file(SHA256 "${tool_dir}/linux.zarn" linux_result)
file(SHA256 "${tool_dir}/windows.zarn" windows_result)
if(NOT linux_status EQUAL 0 OR NOT windows_status EQUAL 0 OR NOT windows_result STREQUAL linux_result)
    message(FATAL_ERROR "the unpacked qh2zarn.exe (${windows_status}) does not convert 藏文样本.txt as the Linux tool "
                        "(${linux_status}) does: ${errors}")
endif()
message(STATUS "${PACKAGE}.zip: ${files}")
