# Every third-party package is found here and nowhere else. Each becomes an
# imported target that only the module whose code calls it links.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# Boost (header-only parts and program_options for the command line)
find_package(Boost 1.74 REQUIRED COMPONENTS program_options)

# stb_sprintf: printf-style formatting
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)

# xxHash: hashes of string views and objects
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)

# ICU: bidirectional reordering, Arabic shaping and character properties
find_package(ICU REQUIRED COMPONENTS uc i18n)

# Python runs the generators of committed tables (a ctest checks they are current)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

if(KZR_BUILD_TESTS AND NOT KZR_LIBFUZZER)
  find_package(GTest REQUIRED)
  # node-color-name: the CSS colour keywords, read by the colour table's generator
  find_file(KZR_CSS_COLOR_NAMES index.js PATHS /usr/share/nodejs/color-name NO_DEFAULT_PATH REQUIRED)
endif()
if(KZR_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
