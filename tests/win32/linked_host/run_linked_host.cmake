# Runs qhzarn_run_linked_host (LinkedHost.cmake) from CTest; every argument of that function is
# a -D variable of the same name, DLLS, EMULATOR and CASES being lists.
#
# cmake -DCOMPILER=msvc|gnu -DBITS=32|64 -DINCLUDE_DIR=... -DLIB_DIR=... "-DDLLS=..." -DWORK_DIR=...
#       -DGNU_CXX=... "-DEMULATOR=..." "-DCASES=..." -P run_linked_host.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/LinkedHost.cmake")
qhzarn_run_linked_host(COMPILER "${COMPILER}" BITS "${BITS}" INCLUDE_DIR "${INCLUDE_DIR}" LIB_DIR "${LIB_DIR}"
                       DLLS ${DLLS} WORK_DIR "${WORK_DIR}" GNU_CXX "${GNU_CXX}" EMULATOR ${EMULATOR} CASES ${CASES})
