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
target_link_options(QhToZarnDLL PRIVATE -static -static-libgcc -static-libstdc++)
