# The 32-bit Windows form of the export: QhToZarnDLL.dll, exporting only the decorated name
# listed in the module-definition file, with its module entry and version resource, and with
# the GCC run-time linked in so that it needs nothing but Windows system DLLs.
set(qhzarn_export_dir "${PROJECT_SOURCE_DIR}/src/export")

enable_language(RC)

target_sources(QhToZarnDLL PRIVATE
    "${qhzarn_export_dir}/dll_main.cpp"
    "${qhzarn_export_dir}/QhToZarnDLL.def"
    "${qhzarn_export_dir}/version.rc")
set_target_properties(QhToZarnDLL PROPERTIES
    PREFIX ""
    IMPORT_PREFIX ""
    OUTPUT_NAME QhToZarnDLL)
# -static also keeps out libwinpthread-1.dll when the posix flavour of the compiler is selected.
# Release builds carry no symbol table or debug sections (those of the static run-time included).
target_link_options(QhToZarnDLL PRIVATE
    -static -static-libgcc -static-libstdc++
    $<$<CONFIG:Release,MinSizeRel>:-s>)
