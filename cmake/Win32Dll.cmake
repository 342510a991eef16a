# The 32-bit Windows form of the export: QhToZarnDLL.dll, exporting only the decorated name
# listed in the module-definition file, with its module entry and version resource, and with
# the GCC run-time linked in so that it needs nothing but Windows system DLLs.
function(qhzarn_win32_dll target)
    set(dir "${PROJECT_SOURCE_DIR}/src/export")
    target_sources(${target} PRIVATE "${dir}/dll_main.cpp" "${dir}/QhToZarnDLL.def" "${dir}/version.rc")
    set_target_properties(${target} PROPERTIES
        PREFIX ""
        IMPORT_PREFIX ""
        OUTPUT_NAME QhToZarnDLL)
    # -static also keeps out libwinpthread-1.dll when the posix flavour of the compiler is selected.
    # Release builds carry no symbol table or debug sections (those of the static run-time included).
    target_link_options(${target} PRIVATE
        -static -static-libgcc -static-libstdc++
        $<$<CONFIG:Release,MinSizeRel>:-s>)
endfunction()

enable_language(RC)
