# The Windows form of the export: QhToZarnDLL.dll, exporting only the decorated name listed in
# the module-definition file of the target's bitness, with its module entry and version resource,
# and with the GCC run-time linked in so that it needs nothing but Windows system DLLs.
#
# Beside the DLL lie its two import libraries: the linker's file (libQhToZarnDLL.dll.a), remade
# for GNU hosts, whose compiler calls the GNU-mangled name, and QhToZarnDLL.lib for hosts that
# an MSVC-compatible compiler builds, which call the decorated name itself. Both import the
# decorated name. The C interface, qhzarn.dll, is built the same way (qhzarn_windows_c_library).
find_program(QHZARN_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14)
if(NOT QHZARN_LLVM_DLLTOOL)
    message(FATAL_ERROR "llvm-dlltool, which writes the DLL's import library for MSVC hosts, was not found: "
                        "install the Debian package llvm")
endif()

# What differs between the two bitnesses: the module-definition file and llvm-dlltool's machine.
# QHZARN_WINDOWS (win32, win64) is the name that the tests and the zip package carry.
math(EXPR QHZARN_WINDOWS_BITS "8 * ${CMAKE_SIZEOF_VOID_P}")
set(QHZARN_WINDOWS win${QHZARN_WINDOWS_BITS})
if(QHZARN_WINDOWS_BITS EQUAL 64)
    set(QHZARN_EXPORT_DEF "${PROJECT_SOURCE_DIR}/src/export/QhToZarnDLL.win64.def")
    set(QHZARN_LLVM_MACHINE i386:x86-64)
else()
    set(QHZARN_EXPORT_DEF "${PROJECT_SOURCE_DIR}/src/export/QhToZarnDLL.def")
    set(QHZARN_LLVM_MACHINE i386)
endif()

# Reads the module name and the exports ("decorated" = internal @ordinal) of the DLL's
# module-definition file: QHZARN_DECORATED_EXPORTS lists the decorated names. Writes the import
# libraries' definition files from them into the build folder: QhToZarnDLL-import-gnu.def maps
# each internal name to its decorated one, QhToZarnDLL-import-msvc.def lists the decorated names.
function(qhzarn_read_export_definitions def)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${def}")
    file(STRINGS "${def}" lines)
    set(module "")
    set(decorated_names "")
    set(gnu_exports "")
    set(msvc_exports "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^LIBRARY[ \t]+([^ \t]+)")
            set(module "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^[ \t]*\"([^\"]+)\"[ \t]*=[ \t]*([A-Za-z0-9_]+)[ \t]+@([0-9]+)")
            list(APPEND decorated_names "${CMAKE_MATCH_1}")
            string(APPEND gnu_exports "    ${CMAKE_MATCH_2} @${CMAKE_MATCH_3} == \"${CMAKE_MATCH_1}\"\n")
            string(APPEND msvc_exports "    \"${CMAKE_MATCH_1}\" @${CMAKE_MATCH_3}\n")
        endif()
    endforeach()
    if(NOT module OR NOT decorated_names)
        message(FATAL_ERROR "${def}: no LIBRARY line or no export of the form \"name\" = internal @ordinal")
    endif()
    file(WRITE "${QHZARN_IMPORT_DEFINITIONS}-gnu.def" "LIBRARY ${module}\nEXPORTS\n${gnu_exports}")
    file(WRITE "${QHZARN_IMPORT_DEFINITIONS}-msvc.def" "LIBRARY ${module}\nEXPORTS\n${msvc_exports}")
    set(QHZARN_DECORATED_EXPORTS "${decorated_names}" PARENT_SCOPE)
endfunction()

set(QHZARN_IMPORT_DEFINITIONS "${PROJECT_BINARY_DIR}/QhToZarnDLL-import")
qhzarn_read_export_definitions("${QHZARN_EXPORT_DEF}")

# Links the GCC run-time into a DLL or program, so that it needs nothing but Windows system DLLs.
function(qhzarn_windows_static_runtime target)
    # -static also keeps out libwinpthread-1.dll when the posix flavour of the compiler is selected.
    # Release builds carry no symbol table or debug sections (those of the static run-time included).
    target_link_options(${target} PRIVATE
        -static -static-libgcc -static-libstdc++
        $<$<CONFIG:Release,MinSizeRel>:-s>)
endfunction()

# Writes the import library <name> for MSVC hosts from the module-definition file def after each
# link of target, beside the target's GNU import library; the target's property
# QHZARN_MSVC_IMPORT_LIBRARY names it.
function(qhzarn_msvc_import_library target def name)
    set(library "${CMAKE_CURRENT_BINARY_DIR}/${name}")
    set_target_properties(${target} PROPERTIES
        ARCHIVE_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
        QHZARN_MSVC_IMPORT_LIBRARY "${library}")
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND "${QHZARN_LLVM_DLLTOOL}" -m ${QHZARN_LLVM_MACHINE} -D "$<TARGET_FILE_NAME:${target}>" -d "${def}"
                -l "${library}"
        BYPRODUCTS "${library}"
        COMMENT "Import library of ${target} for MSVC hosts"
        VERBATIM)
endfunction()

function(qhzarn_win32_dll target)
    set(dir "${PROJECT_SOURCE_DIR}/src/export")
    target_sources(${target} PRIVATE "${dir}/dll_main.cpp" "${QHZARN_EXPORT_DEF}" "${dir}/version.rc")
    set_target_properties(${target} PROPERTIES
        PREFIX ""
        OUTPUT_NAME QhToZarnDLL)
    qhzarn_windows_static_runtime(${target})
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND "${CMAKE_DLLTOOL}" -d "${QHZARN_IMPORT_DEFINITIONS}-gnu.def" -l "$<TARGET_LINKER_FILE:${target}>"
        COMMENT "Import library of ${target} for GNU hosts"
        VERBATIM)
    qhzarn_msvc_import_library(${target} "${QHZARN_IMPORT_DEFINITIONS}-msvc.def" QhToZarnDLL.lib)
endfunction()

# qhzarn.dll, the C interface: it exports the functions that qhzarn_c.h marks for export. Its
# GNU import library (libqhzarn.dll.a) is the linker's, as C names are the same for every host;
# qhzarn.lib is made from the list of exports that the linker writes. Installed with its header.
function(qhzarn_windows_c_library target)
    set_target_properties(${target} PROPERTIES PREFIX "")
    qhzarn_windows_static_runtime(${target})
    set(exports "${CMAKE_CURRENT_BINARY_DIR}/${target}-exports.def")
    target_link_options(${target} PRIVATE "LINKER:--output-def,${exports}")
    qhzarn_msvc_import_library(${target} "${exports}" qhzarn.lib)
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
    install(FILES "$<TARGET_PROPERTY:${target},QHZARN_MSVC_IMPORT_LIBRARY>" DESTINATION ${CMAKE_INSTALL_LIBDIR})
    install(FILES "${PROJECT_SOURCE_DIR}/include/qhzarn/qhzarn_c.h" DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qhzarn)
endfunction()

enable_language(RC)
