# ZQ4_SANITIZE=address builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# ZQ4_SANITIZE=thread with ThreadSanitizer.
if(ZQ4_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(ZQ4_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT ZQ4_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ZQ4_SANITIZE must be address, thread or empty")
endif()
