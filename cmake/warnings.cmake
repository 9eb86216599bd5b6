# Warning flags for every target of this project.
add_compile_options(-Wall -Wextra -Wpedantic)
if(ZQ4_WERROR)
  add_compile_options(-Werror)
endif()
