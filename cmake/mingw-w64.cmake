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

# Header-only packages of the build machine serve the Windows build as they are: CLI11 and
# nlohmann-json. Their package files are offered from a directory of links that holds only
# them and their headers, so that their include directory is not the build machine's
# /usr/include, whose C library headers would take the place of the Windows ones.
if(NOT CMAKE_IN_TRY_COMPILE)
  set(zq4_host_headers ${CMAKE_BINARY_DIR}/host-headers)
  foreach(zq4_package CLI11:CLI nlohmann_json:nlohmann)
    string(REPLACE ":" ";" zq4_package ${zq4_package})
    list(GET zq4_package 0 zq4_name)
    list(GET zq4_package 1 zq4_headers)
    if(EXISTS /usr/share/cmake/${zq4_name} AND EXISTS /usr/include/${zq4_headers})
      file(MAKE_DIRECTORY ${zq4_host_headers}/share/cmake ${zq4_host_headers}/include)
      file(CREATE_LINK /usr/share/cmake/${zq4_name} ${zq4_host_headers}/share/cmake/${zq4_name}
        SYMBOLIC)
      file(CREATE_LINK /usr/include/${zq4_headers} ${zq4_host_headers}/include/${zq4_headers}
        SYMBOLIC)
      if(NOT ${zq4_name}_DIR)
        set(${zq4_name}_DIR ${zq4_host_headers}/share/cmake/${zq4_name} CACHE PATH
          "${zq4_name}'s package files, from the build machine" FORCE)
      endif()
    endif()
  endforeach()
endif()
