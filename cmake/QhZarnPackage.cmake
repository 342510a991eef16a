# Installs the C++ API and the C library as a CMake package (find_package(QhZarn), targets
# QhZarn::qhzarn and QhZarn::qhzarn_c) and pkg-config files (qhzarn.pc, qhzarn_c.pc); a build
# tree can be used the same way through QhZarn_DIR.
include(CMakePackageConfigHelpers)

set(QHZARN_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/QhZarn")

install(TARGETS qhzarn EXPORT QhZarnTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(TARGET qhzarn_c)
    install(TARGETS qhzarn_c EXPORT QhZarnTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endif()
install(DIRECTORY include/qhzarn DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
install(EXPORT QhZarnTargets NAMESPACE QhZarn:: DESTINATION ${QHZARN_CMAKE_DIR})

configure_package_config_file(cmake/QhZarnConfig.cmake.in "${PROJECT_BINARY_DIR}/package/QhZarnConfig.cmake"
    INSTALL_DESTINATION ${QHZARN_CMAKE_DIR})
write_basic_package_version_file("${PROJECT_BINARY_DIR}/QhZarnConfigVersion.cmake"
    COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/package/QhZarnConfig.cmake" "${PROJECT_BINARY_DIR}/QhZarnConfigVersion.cmake"
    DESTINATION ${QHZARN_CMAKE_DIR})

# The build tree as a package: QhZarn_DIR=<build dir>.
export(EXPORT QhZarnTargets NAMESPACE QhZarn:: FILE "${PROJECT_BINARY_DIR}/QhZarnTargets.cmake")
configure_package_config_file(cmake/QhZarnConfig.cmake.in "${PROJECT_BINARY_DIR}/QhZarnConfig.cmake"
    INSTALL_DESTINATION "${PROJECT_BINARY_DIR}" INSTALL_PREFIX "${PROJECT_BINARY_DIR}")

# pkg-config: the prefix is found from where qhzarn.pc lies, so the install can move.
set(QHZARN_PKGCONFIG_DIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
file(RELATIVE_PATH QHZARN_PC_TO_PREFIX "/${QHZARN_PKGCONFIG_DIR}" "/")
string(REGEX REPLACE "/$" "" QHZARN_PC_TO_PREFIX "${QHZARN_PC_TO_PREFIX}")
foreach(dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
        set(QHZARN_PC_${dir} "${CMAKE_INSTALL_${dir}}")
    else()
        set(QHZARN_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
    endif()
endforeach()
foreach(pc qhzarn qhzarn_c)
    configure_file(cmake/${pc}.pc.in "${PROJECT_BINARY_DIR}/${pc}.pc" @ONLY)
    install(FILES "${PROJECT_BINARY_DIR}/${pc}.pc" DESTINATION ${QHZARN_PKGCONFIG_DIR})
endforeach()
