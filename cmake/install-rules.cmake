# Installs qzlex, the libraries Vastrel::Util, Vastrel::Lexer and Vastrel::Diagnostics with their headers (under include/vastrel,
# so that consumers write #include "lexer/Lexer.h"), and the package that find_package(Vastrel) reads.
include(CMakePackageConfigHelpers)

set(VASTREL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vastrel)

install(TARGETS vastrel_util vastrel_lexer vastrel_diagnostics
        EXPORT VastrelTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vastrel)

if(TARGET qzlex)
    install(TARGETS qzlex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

if(TARGET qzls)
    install(TARGETS qzls RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT VastrelTargets NAMESPACE Vastrel:: DESTINATION ${VASTREL_CMAKE_DIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VastrelConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/VastrelConfig.cmake
                              INSTALL_DESTINATION ${VASTREL_CMAKE_DIR})
# Before 1.0 a minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VastrelConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VastrelConfig.cmake ${PROJECT_BINARY_DIR}/VastrelConfigVersion.cmake
        DESTINATION ${VASTREL_CMAKE_DIR})
