# The files of the current folder matching the globs, without those under a
# subfolder that has its own CMakeLists.txt (a module or suite of its own).
function(_kzr_glob_own out)
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS ${ARGN})
  file(GLOB_RECURSE _lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  set(_own)
  foreach(_file ${_files})
    set(_keep TRUE)
    foreach(_list ${_lists})
      get_filename_component(_dir ${_list} DIRECTORY)
      string(FIND "${_file}" "${_dir}/" _at)
      if(_at EQUAL 0)
        set(_keep FALSE)
      endif()
    endforeach()
    if(_keep)
      list(APPEND _own ${_file})
    endif()
  endforeach()
  set(${out} ${_own} PARENT_SCOPE)
endfunction()

# The include root of each module: <build>/inc/kzr_<Name>/ holds the module's
# folder under its path in src/ and nothing else, so that a target's include
# path, made of the roots of the modules it links (PUBLIC links passed on,
# PRIVATE ones not), reaches only the headers of those modules. Includes stay
# rooted at src/ ("SDF/Obj.h" is inc/kzr_SDF/SDF/Obj.h). The links point at the
# sources, so an edited header is the same file and the compiler and debugger
# see the source's own name at the end of the path.
#   _kzr_expose(<source path> <path in the root>)
# links a file or a folder without modules below it as one link (headers added
# to it are there at once); a folder with modules below it becomes a real
# folder linking each entry but those modules, and is listed again at every
# build (CONFIGURE_DEPENDS) so an added file re-runs the configure step.
function(_kzr_expose from to)
  set(_lists)
  if(IS_DIRECTORY ${from})
    file(GLOB_RECURSE _lists ${from}/*/CMakeLists.txt)
  endif()
  if(NOT _lists)
    get_filename_component(_parent ${to} DIRECTORY)
    file(MAKE_DIRECTORY ${_parent})
    file(CREATE_LINK ${from} ${to} SYMBOLIC)
    return()
  endif()
  file(MAKE_DIRECTORY ${to})
  file(GLOB _entries CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${from} ${from}/*)
  foreach(_entry ${_entries})
    if(NOT _entry STREQUAL "CMakeLists.txt" AND NOT EXISTS ${from}/${_entry}/CMakeLists.txt)
      _kzr_expose(${from}/${_entry} ${to}/${_entry})
    endif()
  endforeach()
endfunction()

# One static library per module folder of src/ (the top folders, and the
# folders under PDF/ that cmake/Layers.txt lists), sources globbed so that
# parallel work adds files without touching CMakeLists.
#   kzr_add_module(<Name> [EXCLUDE regex] [PUBLIC deps...] [PRIVATE deps...])
# creates the library kzr_<Name> from the folder's **/*.cpp, leaving out
# subfolders that are modules of their own and the files whose path matches
# the EXCLUDE regex (program entry points). <Name> is the folder's path under
# src/ with "_" for "/" (PDF_Font for src/PDF/Font).
function(kzr_add_module name)
  cmake_parse_arguments(M "" "EXCLUDE" "PUBLIC;PRIVATE" ${ARGN})
  _kzr_glob_own(_srcs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(M_EXCLUDE)
    list(FILTER _srcs EXCLUDE REGEX "${M_EXCLUDE}")
  endif()
  file(RELATIVE_PATH _folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(_root ${PROJECT_BINARY_DIR}/inc/kzr_${name})
  file(REMOVE_RECURSE ${_root})
  _kzr_expose(${CMAKE_CURRENT_SOURCE_DIR} ${_root}/${_folder})
  add_library(kzr_${name} STATIC ${_srcs})
  target_include_directories(kzr_${name} PUBLIC ${_root})
  target_link_libraries(kzr_${name} PUBLIC ${M_PUBLIC} PRIVATE ${M_PRIVATE})
  # For kzr_check_module_includes: the folder under src/ and the files to check.
  _kzr_glob_own(_files ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c
                ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.inc)
  set_target_properties(kzr_${name} PROPERTIES KZR_MODULE_FOLDER ${_folder} KZR_MODULE_FILES "${_files}")
  set_property(GLOBAL APPEND PROPERTY KZR_MODULES kzr_${name})
endfunction()

# The module folders whose headers <target> sees: those of the modules it
# links (PUBLIC or PRIVATE) and, through them, of the modules they link
# PUBLIC, as CMake passes include folders on.
function(_kzr_linked_modules target out)
  get_target_property(_queue ${target} LINK_LIBRARIES)
  set(_seen)
  set(_folders)
  while(_queue)
    list(POP_FRONT _queue _lib)
    if(NOT TARGET ${_lib} OR _lib IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_lib})
    get_target_property(_folder ${_lib} KZR_MODULE_FOLDER)
    if(_folder)
      list(APPEND _folders ${_folder})
      get_target_property(_next ${_lib} INTERFACE_LINK_LIBRARIES)
      foreach(_item ${_next})
        if(NOT _item MATCHES "^\\$<LINK_ONLY:")
          list(APPEND _queue ${_item})
        endif()
      endforeach()
    endif()
  endwhile()
  set(${out} ${_folders} PARENT_SCOPE)
endfunction()

# Every module's library builds only after its includes are checked against
# the modules it links (cmake/ModuleIncludeCheck.py): an include of a module
# it does not declare, upward or sideways, fails the build. Includes stay
# rooted at src/; the check runs again when one of the module's files changes.
# Call once, after every module is defined.
function(kzr_check_module_includes)
  get_property(_modules GLOBAL PROPERTY KZR_MODULES)
  foreach(_target ${_modules})
    get_target_property(_folder ${_target} KZR_MODULE_FOLDER)
    get_target_property(_files ${_target} KZR_MODULE_FILES)
    _kzr_linked_modules(${_target} _linked)
    set(_stamp ${PROJECT_BINARY_DIR}/module-includes/${_target}.checked)
    add_custom_command(
      OUTPUT ${_stamp}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/module-includes
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/ModuleIncludeCheck.py
              ${PROJECT_SOURCE_DIR}/cmake/Layers.txt ${PROJECT_SOURCE_DIR}/src ${_folder} ${_stamp} ${_linked}
      DEPENDS ${_files} ${PROJECT_SOURCE_DIR}/cmake/ModuleIncludeCheck.py ${PROJECT_SOURCE_DIR}/cmake/LayerCheck.py
              ${PROJECT_SOURCE_DIR}/cmake/Layers.txt
      COMMENT "Checking the includes of ${_folder}/ against the modules it links"
      VERBATIM)
    add_custom_target(${_target}_includes DEPENDS ${_stamp})
    add_dependencies(${_target} ${_target}_includes)
  endforeach()
endfunction()

# How a test executable runs under ctest. GoogleTest's own sharding splits its
# cases over SHARDS processes (GTEST_TOTAL_SHARDS/GTEST_SHARD_INDEX), so a
# suite's set-up runs once per process, not once per case, and ctest -j spreads
# the shards over the cores. The output of a failing entry names the failing
# cases ([  FAILED  ] lines); --gtest_brief keeps passing cases out of it.
# The data folders come through the environment, not a compile definition, so
# that objects do not depend on where the checkout lies (ccache across clones).
# The development corpus of third-party PDF files is ../shared/corpus beside
# the checkout, or KZR_CORPUS_DIR from the environment (tests/CorpusManifest.h).
# A test program that skipped a case for a missing prerequisite (the corpus,
# a tool) and failed none ends with 77, which ctest counts as skipped
# (tests/Support/Missing.h).
# The time-out only catches hangs: whole-corpus round trips under sanitizers
# on a loaded machine take several minutes.
set(KZR_TEST_TIMEOUT 1800)
# One ctest entry running <exe> [args...] with the data folders, the given
# extra environment ("VAR=value" items) and a label.
function(_kzr_add_test test label env exe)
  add_test(NAME ${test} COMMAND ${exe} --gtest_brief=1 ${ARGN})
  set(_env "KZR_TEST_DATA_DIR=${PROJECT_SOURCE_DIR}/tests/data" ${env})
  set_tests_properties(${test} PROPERTIES TIMEOUT ${KZR_TEST_TIMEOUT} LABELS ${label} SKIP_RETURN_CODE 77
    ENVIRONMENT "${_env}"
    ENVIRONMENT_MODIFICATION "GTEST_SHUFFLE=unset:;GTEST_FILTER=unset:")
endfunction()

function(_kzr_test_executable exe srcs deps)
  add_executable(${exe} ${srcs})
  target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${exe} PRIVATE ${deps} kzr_test_support GTest::gtest GTest::gmock)
  # The precompiled header of GoogleTest is shared by every test program
  # (kzr_speed_up_build).
  # Most of a test source's compile is optimising the code the assertion
  # macros expand to; test code is not optimised (the libraries under test
  # keep their flags), which nearly halves it.
  if(KZR_SANITIZE OR KZR_TSAN)
    target_compile_options(${exe} PRIVATE -O0)
  endif()
endfunction()

# One GoogleTest executable per module folder of tests/, mirroring src/
# (corpus tests apart, below).
#   kzr_add_test_suite(<Name> [SHARDS n] deps...)
# builds <Name>Tests from tests/<folder>/**/*.cpp except Corpus/ subfolders
# and subfolders with their own CMakeLists.txt, and registers it as ctest
# entries <Name>.<i>of<n>.
function(kzr_add_test_suite name)
  cmake_parse_arguments(T "" "SHARDS" "" ${ARGN})
  if(NOT T_SHARDS)
    set(T_SHARDS 2)
  endif()
  _kzr_glob_own(_srcs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER _srcs EXCLUDE REGEX "/Corpus/")
  _kzr_test_executable(${name}Tests "${_srcs}" "${T_UNPARSED_ARGUMENTS}")
  math(EXPR _last "${T_SHARDS} - 1")
  foreach(_i RANGE ${_last})
    _kzr_add_test(${name}.${_i}of${T_SHARDS} unit "GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${_i}"
                  ${name}Tests)
  endforeach()
endfunction()

# The tests that walk the whole development corpus: tests/<folder>/Corpus/*.cpp
# become <Name>CorpusTests, labelled `corpus` (ctest -L corpus / -LE corpus).
#   kzr_add_corpus_suite(<Name> [FILE_SHARDS n] [SHARDED suites...] DEPS deps...)
# Each SHARDED GoogleTest suite runs as n entries, each over every n-th file of
# the corpus manifest (KZR_CORPUS_SHARD=<i>/<n>, read by tests/CorpusManifest.h);
# the other suites, whose checks count over the whole corpus, run as one entry.
function(kzr_add_corpus_suite name)
  cmake_parse_arguments(T "" "FILE_SHARDS" "SHARDED;DEPS" ${ARGN})
  if(NOT T_FILE_SHARDS)
    set(T_FILE_SHARDS 4)
  endif()
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Corpus/*.cpp)
  set(_exe ${name}CorpusTests)
  _kzr_test_executable(${_exe} "${_srcs}" "${T_DEPS}")
  set(_others)
  math(EXPR _last "${T_FILE_SHARDS} - 1")
  foreach(_suite ${T_SHARDED})
    foreach(_i RANGE ${_last})
      _kzr_add_test(${name}Corpus.${_suite}.${_i}of${T_FILE_SHARDS} corpus "KZR_CORPUS_SHARD=${_i}/${T_FILE_SHARDS}"
                    ${_exe} --gtest_filter=${_suite}.*)
    endforeach()
    list(APPEND _others "${_suite}.*")
  endforeach()
  set(_filter)
  if(_others)
    list(JOIN _others ":" _others)
    set(_filter --gtest_filter=-${_others})
  endif()
  _kzr_add_test(${name}Corpus.whole corpus "" ${_exe} ${_filter})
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
