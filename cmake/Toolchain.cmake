# Compiler flags, sanitizers and ccache, in one place.

# Build-time facts the error report quotes.
set(KZR_VERSION_TEXT "${PROJECT_VERSION}")
# Where the start-up's locale failure sends the user for help.
set(KZR_LOCALE_HELP_ADDRESS "https://tesselink.org/kb/invalid-locale" CACHE STRING
    "Address of the help article quoted when the environment's locale is unusable")
# It lands in a C string: no quotes, backslashes or blanks.
if(NOT KZR_LOCALE_HELP_ADDRESS MATCHES "^https?://[A-Za-z0-9._~:/?#@!$&'()*+,;=%-]+$")
  message(FATAL_ERROR "KZR_LOCALE_HELP_ADDRESS is no plain http(s) address: ${KZR_LOCALE_HELP_ADDRESS}")
endif()

# ccache keyed on paths relative to the checkout, so another clone on the same
# machine (CI) hits the cache that development builds warmed.
find_program(KZR_CCACHE ccache)
if(KZR_CCACHE)
  set(_launcher ${CMAKE_COMMAND} -E env
      CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true CCACHE_SLOPPINESS=pch_defines,time_macros
      ${KZR_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
endif()

add_compile_options(
  -Wall -Wextra -Wno-unused-parameter
  -fdebug-prefix-map=${CMAKE_SOURCE_DIR}=.
  -fdebug-prefix-map=${CMAKE_BINARY_DIR}=.)

if(KZR_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  add_compile_options(${_san} -O1 -g -fno-omit-frame-pointer)
  add_link_options(${_san})
endif()

# ThreadSanitizer cannot share a process with AddressSanitizer.
if(KZR_TSAN)
  if(KZR_SANITIZE OR KZR_LIBFUZZER)
    message(FATAL_ERROR "KZR_TSAN excludes KZR_SANITIZE and KZR_LIBFUZZER")
  endif()
  add_compile_options(-fsanitize=thread -O1 -g -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(KZR_LIBFUZZER)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KZR_LIBFUZZER needs clang")
  endif()
  set(_san -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
  add_compile_options(${_san} -O1 -g -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(NOT CMAKE_BUILD_TYPE AND NOT KZR_SANITIZE AND NOT KZR_TSAN)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "" FORCE)
endif()
