# The zip package of a Windows build: `cpack -G ZIP` in the build folder writes
# qhzarn-<version>-win32.zip or qhzarn-<version>-win64.zip, holding one folder of that name with
# what the build installs (bin/, lib/, include/) and a README.txt for Windows users.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME qhzarn)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
# QHZARN_PACKAGE_FILE_NAME keeps the name: including CPack leaves CPACK_PACKAGE_FILE_NAME at
# the name of the source package.
set(QHZARN_PACKAGE_FILE_NAME "qhzarn-${PROJECT_VERSION}-${QHZARN_WINDOWS}")
set(CPACK_PACKAGE_FILE_NAME "${QHZARN_PACKAGE_FILE_NAME}")

# The decorated name that a host binds with GetProcAddress, for the README.
list(JOIN QHZARN_DECORATED_EXPORTS " " QHZARN_README_EXPORT)
configure_file("${CMAKE_CURRENT_LIST_DIR}/windows-readme.txt.in" "${PROJECT_BINARY_DIR}/README.txt"
               @ONLY NEWLINE_STYLE CRLF)
install(FILES "${PROJECT_BINARY_DIR}/README.txt" DESTINATION .)

include(CPack)
