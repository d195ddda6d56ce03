# Installs, in three components that the Debian packages follow (cmake/packaging.cmake):
# - tools: qzlex and qzls, their manual pages and qzlex's problem matcher for CI runners;
# - dev: the libraries Vastrel::Util, Vastrel::Lexer and Vastrel::Diagnostics with their headers (under
#   include/vastrel, so that consumers write #include "lexer/Lexer.h"), the package that
#   find_package(Vastrel) reads, and a pkg-config file for each library;
# - vim: the Vim and Neovim files of .qz, in the system folders where Vim and Neovim look on their own.
# Each component also gets the license as its copyright file and the changelog, under share/doc.
include(CMakePackageConfigHelpers)

set(VASTREL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vastrel)
set(VASTREL_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The Debian package of each component, which names its folder under share/doc.
set(VASTREL_TOOLS_PACKAGE vastrel-tools)
set(VASTREL_DEV_PACKAGE libvastrel-dev)
set(VASTREL_VIM_PACKAGE vim-qz)

find_program(VASTREL_GZIP gzip REQUIRED)

# vastrel_gzip(OUTPUT-VARIABLE INPUT NAME): a build-time copy of INPUT compressed as Debian wants it
# (gzip -9n: no name and no time stamp in the header), written to NAME in the build tree.
function(vastrel_gzip output_variable input name)
    set(output ${PROJECT_BINARY_DIR}/compressed/${name})
    add_custom_command(OUTPUT ${output}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/compressed
                       COMMAND ${VASTREL_GZIP} -9n -c ${input} > ${output}
                       DEPENDS ${input} VERBATIM)
    set(${output_variable} ${output} PARENT_SCOPE)
endfunction()

# --- dev: libraries, headers, CMake package, pkg-config files

install(TARGETS vastrel_util vastrel_lexer vastrel_diagnostics
        EXPORT VastrelTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
        FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vastrel COMPONENT dev)

install(EXPORT VastrelTargets NAMESPACE Vastrel:: DESTINATION ${VASTREL_CMAKE_DIR} COMPONENT dev)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VastrelConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/VastrelConfig.cmake
                              INSTALL_DESTINATION ${VASTREL_CMAKE_DIR})
# Before 1.0 a minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VastrelConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VastrelConfig.cmake ${PROJECT_BINARY_DIR}/VastrelConfigVersion.cmake
        DESTINATION ${VASTREL_CMAKE_DIR} COMPONENT dev)

# The prefix as seen from the pkg-config folder, so that the files stay right under any install prefix
# (cmake --install --prefix, or a package's root).
file(RELATIVE_PATH VASTREL_PKGCONFIG_TO_PREFIX /prefix/${VASTREL_PKGCONFIG_DIR} /prefix)
string(REGEX REPLACE "/$" "" VASTREL_PKGCONFIG_TO_PREFIX "${VASTREL_PKGCONFIG_TO_PREFIX}")

# vastrel_pkgconfig(TARGET NAME DESCRIPTION [REQUIRED...]): NAME.pc for the library TARGET, requiring
# the pkg-config names REQUIRED as the target links their libraries.
function(vastrel_pkgconfig target name description)
    set(PC_NAME ${name})
    set(PC_DESCRIPTION ${description})
    set(PC_LIBRARY $<TARGET_FILE_BASE_NAME:${target}>)
    list(JOIN ARGN ", " PC_REQUIRES)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/vastrel.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc.in @ONLY)
    file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc INPUT ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc.in)
    install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc DESTINATION ${VASTREL_PKGCONFIG_DIR} COMPONENT dev)
endfunction()

vastrel_pkgconfig(vastrel_util vastrel-util "Results, file reading and text locations of the Vastrel libraries")
vastrel_pkgconfig(vastrel_lexer vastrel-lexer "The lexer of the .qz language: tokens, the tokenizer and the scanner"
                  vastrel-util)
vastrel_pkgconfig(vastrel_diagnostics vastrel-diagnostics
                  "Positions, messages and caret rendering of the .qz lexer's errors" vastrel-lexer)

# --- tools: the programs, their manual pages and the problem matcher

if(TARGET qzlex)
    install(TARGETS qzlex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
    install(FILES ${PROJECT_SOURCE_DIR}/editors/problem-matcher/qzlex.json
            DESTINATION ${CMAKE_INSTALL_DATADIR}/qzlex RENAME problem-matcher.json COMPONENT tools)
endif()

if(TARGET qzls)
    install(TARGETS qzls RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
endif()

set(compressed_files)
foreach(program IN ITEMS qzlex qzls)
    if(TARGET ${program})
        configure_file(${PROJECT_SOURCE_DIR}/man/${program}.1.in ${PROJECT_BINARY_DIR}/man/${program}.1 @ONLY)
        vastrel_gzip(page ${PROJECT_BINARY_DIR}/man/${program}.1 ${program}.1.gz)
        install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
        list(APPEND compressed_files ${page})
    endif()
endforeach()

# --- vim: where Debian's Vim (its system vimfiles) and Neovim (its system site folder) find them

foreach(folder IN ITEMS vim/vimfiles nvim/site)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/editors/vim/ DESTINATION ${CMAKE_INSTALL_DATADIR}/${folder}
            COMPONENT vim)
endforeach()

# --- every component: the license as its copyright file, and the changelog

configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
vastrel_gzip(changelog ${PROJECT_BINARY_DIR}/debian/changelog changelog.gz)
list(APPEND compressed_files ${changelog})
add_custom_target(vastrel_compressed_files ALL DEPENDS ${compressed_files})

# Debian's machine-readable copyright format, with the license text from LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE VASTREL_LICENSE_TEXT)
string(REGEX REPLACE "\n+$" "" VASTREL_LICENSE_TEXT "${VASTREL_LICENSE_TEXT}")
string(REGEX MATCH "Copyright \\(c\\) [^\n]*" VASTREL_COPYRIGHT_LINE "${VASTREL_LICENSE_TEXT}")
string(REGEX REPLACE "^Copyright \\(c\\) " "" VASTREL_COPYRIGHT_HOLDERS "${VASTREL_COPYRIGHT_LINE}")
# The text after the copyright line, each line indented by one space and a blank line as " .".
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" VASTREL_LICENSE_BODY "${VASTREL_LICENSE_TEXT}")
string(REGEX REPLACE "\n\n" "\n.\n" VASTREL_LICENSE_BODY "${VASTREL_LICENSE_BODY}")
string(REGEX REPLACE "\n" "\n " VASTREL_LICENSE_BODY " ${VASTREL_LICENSE_BODY}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)

foreach(component IN ITEMS tools dev vim)
    string(TOUPPER ${component} upper)
    set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${VASTREL_${upper}_PACKAGE})
    install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${changelog} DESTINATION ${doc_dir} COMPONENT ${component})
endforeach()
