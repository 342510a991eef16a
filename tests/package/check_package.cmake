# Installs the built project into a folder of its own, or builds the consumer project (a C++
# and a C program) against it, and runs what it built. Run with cmake -P and:
#   STEP          install, find_package, build_tree or pkg_config
#   BUILD_DIR     the project's build folder
#   WORK_DIR      this test's folder; the install goes to WORK_DIR/prefix
#   CONSUMER_DIR  the consumer project
#   CONFIG, GENERATOR, CC, C_FLAGS, CXX, CXX_FLAGS, LINKER_FLAGS, BINDIR, LIBDIR, INCLUDEDIR, MANDIR,
#   PKG_CONFIG
#   TOOLCHAIN_FILE, EMULATOR  those of a cross build, or empty: the consumer is built with the
#                 same toolchain, and the programs run under the emulator

function(run_checked)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "failed (${status}): ${command}")
    endif()
endfunction()

set(prefix "${WORK_DIR}/prefix")

function(install_project)
    file(REMOVE_RECURSE "${prefix}")
    run_checked("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}" --config "${CONFIG}")
    foreach(installed
            "${BINDIR}/qh2zarn"
            "${MANDIR}/man1/qh2zarn.1"
            "${INCLUDEDIR}/qhzarn/qhzarn.h"
            "${INCLUDEDIR}/qhzarn/qhzarn_c.h"
            "${LIBDIR}/libqhzarn.a"
            "${LIBDIR}/libqhzarn.so"
            "${LIBDIR}/libqhzarn.so.1"
            "${LIBDIR}/cmake/QhZarn/QhZarnConfig.cmake"
            "${LIBDIR}/cmake/QhZarn/QhZarnConfigVersion.cmake"
            "${LIBDIR}/cmake/QhZarn/QhZarnTargets.cmake"
            "${LIBDIR}/pkgconfig/qhzarn.pc"
            "${LIBDIR}/pkgconfig/qhzarn_c.pc")
        if(NOT EXISTS "${prefix}/${installed}")
            message(FATAL_ERROR "not installed: ${installed}")
        endif()
    endforeach()
    run_checked(${EMULATOR} "${prefix}/${BINDIR}/qh2zarn" --version)
endfunction()

# Builds the consumers with CMake, finding the package through the options that follow `build`,
# and runs them.
function(build_consumer build)
    file(REMOVE_RECURSE "${build}")
    run_checked("${CMAKE_COMMAND}" -S "${CONSUMER_DIR}" -B "${build}" -G "${GENERATOR}"
        "-DCMAKE_BUILD_TYPE=${CONFIG}" "-DCMAKE_C_COMPILER=${CC}" "-DCMAKE_CXX_COMPILER=${CXX}"
        "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}"
        "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF ${ARGN})
    run_checked("${CMAKE_COMMAND}" --build "${build}" --config "${CONFIG}")
    run_checked(${EMULATOR} "${build}/consumer")
    run_checked(${EMULATOR} "${build}/c_consumer")
endfunction()

# Compiles `source` with `compiler` and the flags that pkg-config gives for `package`, and runs it
# (finding shared libraries in the install).
function(build_with_pkg_config build package compiler compiler_flags source)
    set(ENV{PKG_CONFIG_PATH} "${prefix}/${LIBDIR}/pkgconfig")
    execute_process(COMMAND "${PKG_CONFIG}" --cflags --libs ${package}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND "${PKG_CONFIG}" --modversion ${package}
        OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    message(STATUS "pkg-config: ${package} ${version}: ${flags}")
    separate_arguments(flags UNIX_COMMAND "${flags}")
    separate_arguments(compiler_flags UNIX_COMMAND "${compiler_flags} ${LINKER_FLAGS}")
    file(REMOVE_RECURSE "${build}")
    file(MAKE_DIRECTORY "${build}")
    run_checked("${compiler}" ${compiler_flags} "${CONSUMER_DIR}/${source}" ${flags} -o "${build}/consumer")
    set(ENV{LD_LIBRARY_PATH} "${prefix}/${LIBDIR}")
    run_checked(${EMULATOR} "${build}/consumer")
endfunction()

if(STEP STREQUAL "install")
    install_project()
elseif(STEP STREQUAL "find_package")
    # A cross build looks for packages under its root folders only: the prefix becomes one of them.
    set(find_options "-DCMAKE_PREFIX_PATH=${prefix}")
    if(TOOLCHAIN_FILE)
        list(APPEND find_options "-DCMAKE_FIND_ROOT_PATH=${prefix}")
    endif()
    build_consumer("${WORK_DIR}/find_package" ${find_options})
elseif(STEP STREQUAL "build_tree")
    build_consumer("${WORK_DIR}/build_tree" "-DQhZarn_DIR=${BUILD_DIR}")
elseif(STEP STREQUAL "pkg_config")
    build_with_pkg_config("${WORK_DIR}/pkg_config" qhzarn "${CXX}" "-std=c++20 ${CXX_FLAGS}" main.cpp)
    build_with_pkg_config("${WORK_DIR}/pkg_config_c" qhzarn_c "${CC}" "-std=c99 ${C_FLAGS}" main.c)
else()
    message(FATAL_ERROR "unknown STEP: ${STEP}")
endif()
