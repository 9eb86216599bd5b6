# ZQ4_SANITIZE=address builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# ZQ4_SANITIZE=thread with ThreadSanitizer, ZQ4_SANITIZE=fuzzer for the libFuzzer targets.
if(ZQ4_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # GCC's flow analysis misfires on instrumented standard library code (std::regex, std::function)
  # and reports maybe-uninitialized where nothing is; the sanitizer itself checks the real thing.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
elseif(ZQ4_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(ZQ4_SANITIZE STREQUAL "fuzzer")
  # Coverage instrumentation for libFuzzer targets (clang only), with ASan and UBSan.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(NOT ZQ4_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ZQ4_SANITIZE must be address, thread, fuzzer or empty")
endif()
