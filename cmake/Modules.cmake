# One static library per top folder of src/, sources globbed so that parallel
# work adds files without touching CMakeLists.
#   kzr_add_module(<Name> [EXCLUDE regex] [PUBLIC deps...] [PRIVATE deps...])
# creates the library kzr_<Name> from src/<Name>/**/*.cpp, leaving out the
# files whose path matches the EXCLUDE regex (program entry points).
function(kzr_add_module name)
  cmake_parse_arguments(M "" "EXCLUDE" "PUBLIC;PRIVATE" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(M_EXCLUDE)
    list(FILTER _srcs EXCLUDE REGEX "${M_EXCLUDE}")
  endif()
  add_library(kzr_${name} STATIC ${_srcs})
  target_include_directories(kzr_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(kzr_${name} PUBLIC ${M_PUBLIC} PRIVATE ${M_PRIVATE})
endfunction()

set(KZR_CORPUS_DIR "/work/shared/corpus" CACHE PATH
    "Folder of third-party PDF files (with MANIFEST.tsv) that corpus tests open")

# One GoogleTest executable per top folder of tests/.
#   kzr_add_test_suite(<Name> deps...)
function(kzr_add_test_suite name)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name}Tests ${_srcs})
  target_include_directories(${name}Tests PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name}Tests PRIVATE ${ARGN} kzr_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_precompile_headers(${name}Tests PRIVATE <gtest/gtest.h>)
  include(GoogleTest)
  # The data folders come through the environment, not a compile definition, so
  # that objects do not depend on where the checkout lies (ccache across clones).
  # KZR_CORPUS_DIR: the development corpus of third-party PDF files; tests that
  # need it skip when the folder is absent.
  # The time-out only catches hangs: whole-corpus round trips under sanitizers
  # on a loaded machine take several minutes.
  gtest_discover_tests(${name}Tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES TIMEOUT 900 ENVIRONMENT "KZR_TEST_DATA_DIR=${PROJECT_SOURCE_DIR}/tests/data"
      ENVIRONMENT_MODIFICATION "KZR_CORPUS_DIR=set:${KZR_CORPUS_DIR}")
endfunction()

# A committed table and the generator that wrote it:
#   kzr_generated_table(<test-name> <generator.py> <committed-output> [inputs...])
# adds a ctest that runs the generator into the build tree and fails when the
# result differs from the committed copy. The generator takes its output path
# as its last argument, after the inputs.
function(kzr_generated_table name generator output)
  if(NOT KZR_BUILD_TESTS OR KZR_LIBFUZZER)
    return()
  endif()
  get_filename_component(_file ${output} NAME)
  set(_fresh ${CMAKE_CURRENT_BINARY_DIR}/regenerated/${_file})
  string(REPLACE ";" "|" _inputs "${ARGN}")
  add_test(NAME generated.${name}
           COMMAND ${CMAKE_COMMAND}
             -DPYTHON=${Python3_EXECUTABLE} -DGENERATOR=${generator}
             -DINPUTS=${_inputs} -DFRESH=${_fresh} -DCOMMITTED=${output}
             -P ${PROJECT_SOURCE_DIR}/cmake/CheckGenerated.cmake)
endfunction()
