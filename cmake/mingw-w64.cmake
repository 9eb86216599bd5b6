# Cross-builds for Windows with Debian's mingw-w64 compilers, for the processor that the
# including toolchain file sets in CMAKE_SYSTEM_PROCESSOR (x86_64 or i686). The -posix
# compilers carry the thread model std::thread needs; the runtime is linked statically, so the
# programs need nothing but system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(zq4_mingw_triple ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${zq4_mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${zq4_mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${zq4_mingw_triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${zq4_mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
