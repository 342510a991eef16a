# The Debian package of this build, made by CPack from the install rules:
#     cpack --config <build>/CPackConfig.cmake -G DEB    ->  qhzarn_<version>_<arch>.deb
# It holds whatever the build installs (libraries in the multiarch folder, qh2zarn and its man
# page, the headers, the CMake package, the pkg-config files), under /usr, and depends on the
# packages of the shared libraries that its programs and libraries link (dpkg-shlibdeps).
set(CPACK_PACKAGE_NAME qhzarn)
set(CPACK_PACKAGE_VENDOR "QhToZarn")
set(CPACK_PACKAGE_CONTACT "QhToZarn maintainers <maintainers@users.noreply.c-seed-2b7ab8a2.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converter from Qh315 text to Zarn text")
set(CPACK_PACKAGE_DESCRIPTION "The qh2zarn tool, which converts Qh315 text to Zarn text as iconv \
converts between character sets; the C library libqhzarn.so.1 with its header, the C++20 library \
libqhzarn.a, the Python module qhzarn, and libQhToZarnDLL.so, which exports the function of the Windows \
DLL QhToZarnDLL.dll.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_SOURCE_DIR}/cmake/debian/prerm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
