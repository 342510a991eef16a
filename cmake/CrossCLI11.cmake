# CLI11, with which qh2zarn reads its command line, is header-only, and a cross build takes the
# host's copy (Debian's libcli11-dev). It is found through a folder of the build that links to
# CLI11's headers and package files alone, so that the cross compiler sees no other host header.
function(qhzarn_link_host_cli11 mirror)
    find_path(QHZARN_HOST_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include /usr/local/include
              NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    find_path(QHZARN_HOST_CLI11_PACKAGE CLI11Config.cmake
              PATHS /usr/share/cmake/CLI11 /usr/lib/cmake/CLI11 /usr/local/share/cmake/CLI11 /usr/local/lib/cmake/CLI11
              NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(NOT QHZARN_HOST_CLI11_INCLUDE OR NOT QHZARN_HOST_CLI11_PACKAGE)
        message(FATAL_ERROR "CLI11, with which qh2zarn is built, was not found: install the Debian package libcli11-dev")
    endif()
    file(MAKE_DIRECTORY "${mirror}/include" "${mirror}/share/cmake/CLI11")
    file(CREATE_LINK "${QHZARN_HOST_CLI11_INCLUDE}/CLI" "${mirror}/include/CLI" SYMBOLIC)
    file(GLOB package_files "${QHZARN_HOST_CLI11_PACKAGE}/*.cmake")
    foreach(file IN LISTS package_files)
        get_filename_component(name "${file}" NAME)
        file(CREATE_LINK "${file}" "${mirror}/share/cmake/CLI11/${name}" SYMBOLIC)
    endforeach()
endfunction()

# CLI11's package file takes its headers from the include folder beside its share folder.
qhzarn_link_host_cli11("${PROJECT_BINARY_DIR}/host-cli11")
set(CLI11_DIR "${PROJECT_BINARY_DIR}/host-cli11/share/cmake/CLI11")
