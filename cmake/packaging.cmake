# CPack's Debian generator: one binary package for each install component of cmake/install-rules.cmake,
# following Debian's conventions (sections, Depends from dpkg-shlibdeps, stripped programs, the copyright
# file and changelog that the install rules put under share/doc). scripts/package.sh builds them.
set(CPACK_PACKAGE_NAME vastrel)
set(CPACK_PACKAGE_VENDOR "the Vastrel authors")
# Each package's description below starts with its own synopsis; an empty summary keeps CPack from
# putting the project's description in front of it.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_PACKAGE_CONTACT "${VASTREL_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tools dev vim)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_SOURCE vastrel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${VASTREL_TOOLS_PACKAGE})
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SUGGESTS ${VASTREL_VIM_PACKAGE})
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "command-line lexer and language server of the .qz language
qzlex tokenizes .qz source files and reports every lexical error in the
form that compilers use and editors parse, or as JSON; qzlex --check suits
CI jobs and pre-commit hooks, and a problem matcher for CI runners comes
with it. qzls is a language server (LSP 3.17) for .qz files: diagnostics,
semantic tokens and folding ranges.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${VASTREL_DEV_PACKAGE})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION "static libraries of the .qz language's lexer
The C++20 libraries Vastrel::Util (results, file reading, text locations),
Vastrel::Lexer (tokens, the tokenizer and a pull scanner) and
Vastrel::Diagnostics (32-bit positions, messages and caret rendering of
lexical errors), with their headers, a CMake package for find_package(Vastrel)
and pkg-config files.")

set(CPACK_DEBIAN_VIM_PACKAGE_NAME ${VASTREL_VIM_PACKAGE})
set(CPACK_DEBIAN_VIM_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_VIM_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_VIM_PACKAGE_ENHANCES "vim, neovim")
set(CPACK_DEBIAN_VIM_DESCRIPTION "Vim and Neovim support of the .qz language
File type detection, highlighting by the language's lexical rules (lexical
errors included), comments and bracket pairs of .qz source files, found by
Vim and Neovim with no set-up.")

include(CPack)
