# Warning flags for every target of this project.
add_compile_options(-Wall -Wextra -Wpedantic)
if(ZQ4_WERROR)
  add_compile_options(-Werror)
endif()
# GCC 12 reports a false -Wrestrict inside std::string's operator+ when optimising (GCC bug
# 105651); the mingw-w64 builds inline deeper and trip over it.
if(MINGW AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
