# Cross-compiles to WebAssembly (wasm32-wasi) with Debian's clang, lld, wasi-libc and the wasm32 libc++:
# the lexer and the diagnostics for the playground, without exceptions.
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)

find_program(VASTREL_WASM_CLANG NAMES clang++-14 clang++ REQUIRED)
set(CMAKE_CXX_COMPILER ${VASTREL_WASM_CLANG})
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# Debian installs wasi-libc and libc++ for wasm32 under /usr/include/wasm32-wasi and /usr/lib/wasm32-wasi.
set(CMAKE_SYSROOT /usr)
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
