# 64-bit Windows with Debian's MinGW-w64 cross compilers, POSIX threads
# (g++-mingw-w64-x86-64-posix); programs and tests run under wine (wine64). The C and C++
# runtimes are linked in statically, so that the DLL and the programs need no other DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# GCC cannot align the Windows stack to 32 or 64 bytes; vector spills are encoded as unaligned
# moves, so that AVX code cannot fault on them.
set(CMAKE_C_FLAGS_INIT -Wa,-muse-unaligned-vector-move)
set(CMAKE_CXX_FLAGS_INIT -Wa,-muse-unaligned-vector-move)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
find_program(WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(WINE64 NAMES wine64 wine)
set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE64})
