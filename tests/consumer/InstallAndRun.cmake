# Installs the build tree into a fresh prefix, then configures, builds and runs the consumer project
# against it, and builds and runs it once more with nothing but the compiler and the installed
# pkg-config files. Run with cmake -P, given BUILD_DIR, WORK_DIR, CXX_COMPILER and GENERATOR, and optionally the
# CXX_FLAGS, LINKER_FLAGS and BUILD_TYPE of the installed build (sanitizer flags must reach the consumer too),
# and WITH_QZLEX when the build has the program.
foreach(variable BUILD_DIR WORK_DIR CXX_COMPILER GENERATOR)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "${variable} is not set")
    endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} COMMAND_ERROR_IS_FATAL ANY
                OUTPUT_QUIET)
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
                        -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_PREFIX_PATH=${prefix}
                        "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}"
                        -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
                COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
# Not quiet: a warning in an installed header must show in the test's output.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/build COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${WORK_DIR}/build/consumer COMMAND_ERROR_IS_FATAL ANY)

# The same consumer from the pkg-config files alone, which must give every flag it needs. Only the
# prefix's files are searched: an installed package of the same name must not stand in for them.
find_program(PKG_CONFIG pkg-config REQUIRED)
file(GLOB_RECURSE pc_file ${prefix}/vastrel-diagnostics.pc)
if(NOT pc_file)
    message(FATAL_ERROR "vastrel-diagnostics.pc was not installed under ${prefix}")
endif()
get_filename_component(pc_dir ${pc_file} DIRECTORY)
set(ENV{PKG_CONFIG_LIBDIR} ${pc_dir})
unset(ENV{PKG_CONFIG_PATH})
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs vastrel-diagnostics OUTPUT_VARIABLE pc_flags
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(build_flags UNIX_COMMAND "${CXX_FLAGS}")
separate_arguments(link_flags UNIX_COMMAND "${LINKER_FLAGS}")
execute_process(COMMAND ${CXX_COMPILER} ${build_flags} ${CMAKE_CURRENT_LIST_DIR}/Consumer.cpp ${pc_flags} ${link_flags}
                        -o ${WORK_DIR}/consumer-pkg-config
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${WORK_DIR}/consumer-pkg-config COMMAND_ERROR_IS_FATAL ANY)

# The program, when built, is installed too, and runs from the prefix.
if(WITH_QZLEX)
    execute_process(COMMAND ${prefix}/bin/qzlex --version COMMAND_ERROR_IS_FATAL ANY OUTPUT_VARIABLE version)
    message(STATUS "installed ${version}")
endif()
