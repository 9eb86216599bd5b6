# zq4_header_only_package(PACKAGE TARGET FOLDER): find_package(PACKAGE REQUIRED), whose
# imported TARGET holds the headers under FOLDER (CLI11: CLI11::CLI11 and CLI/).
#
# A cross build (mingw-w64) looks for packages under the target's root only, where Debian puts
# no header-only library; their headers are the same for every target, so they come from the
# build machine. Only their own folder goes on the include path, linked into the build tree:
# the build machine's /usr/include as a whole would put its C library's headers before
# mingw-w64's.
function(zq4_header_only_package package target folder)
  if(NOT CMAKE_CROSSCOMPILING)
    find_package(${package} REQUIRED)
    return()
  endif()
  if(TARGET ${target})
    return()
  endif()
  find_path(zq4_${package}_headers ${folder} PATHS /usr/include /usr/local/include
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(staged ${CMAKE_BINARY_DIR}/host-headers/${package})
  file(MAKE_DIRECTORY ${staged})
  file(CREATE_LINK ${zq4_${package}_headers}/${folder} ${staged}/${folder} SYMBOLIC)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${target} SYSTEM INTERFACE ${staged})
endfunction()
