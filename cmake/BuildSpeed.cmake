# Build time. Much of a library source's compile is the standard headers it
# includes, so the libraries share one precompiled header of them (built once,
# for kzr_Common) and compile their sources in batches (unity builds), each
# batch one translation unit. The test programs keep one source per
# translation unit: their compile is mostly code generation, which batching
# does not save, and their file-local helpers would clash.
# Batching is off by default: CMake's batch files include the sources by
# absolute path, so batched objects never hit ccache from another checkout
# (CI's clone, a second worktree), and every new module would need its clashing
# sources listed below. Turn it on for a one-off cold build.
# Call kzr_speed_up_build() once, after every target is defined.
option(KZR_UNITY_BUILD "Compile the libraries in batches of sources" OFF)
set(KZR_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of a unity build")

set(KZR_PCH_STD_HEADERS
  <algorithm> <atomic> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
  <functional> <limits> <map> <memory> <mutex> <set> <stdexcept> <string>
  <thread> <unordered_map> <utility> <vector>)

# Sources that define a file-local name (in an unnamed namespace or static)
# that another source of the same target defines too: batched together they
# would clash, so they compile on their own.
set(KZR_UNITY_OWN_SOURCES
  src/PDF/Linearization.cpp
  src/PDF/LinearizedWrite.cpp
  src/SDF/DirectPath.cpp
  src/SDF/FileStream.cpp
  src/SDF/FileStreamCreate.cpp
  src/SDF/NNTreeIterator.cpp
  src/SDF/ObjImport.cpp
  src/SDF/ObjParser.cpp
  src/SDF/ObjParserCompressed.cpp
  src/SDF/ObjStmParser.cpp
  src/SDF/Parser.cpp
  src/SDF/ReplacingFile.cpp
  src/SDF/SDFDocImpl.cpp
  src/SDF/SDFDocIncremental.cpp
  src/SDF/SDFDocOpen.cpp
  src/SDF/SDFDocSave.cpp
  src/SDF/StrRawBuffer.cpp
  src/SDF/StreamDecode.cpp
  src/SDF/XRefParser.cpp
  src/SDF/XRefRebuilder.cpp)

# Every target defined under <dir>, its subfolders included.
function(_kzr_targets_under dir out)
  get_property(_found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_sub ${_subdirs})
    _kzr_targets_under(${_sub} _more)
    list(APPEND _found ${_more})
  endforeach()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

function(kzr_speed_up_build)
  _kzr_targets_under(${PROJECT_SOURCE_DIR} _targets)
  set(_libs)
  foreach(_target ${_targets})
    get_target_property(_type ${_target} TYPE)
    if(_type STREQUAL "STATIC_LIBRARY" AND _target MATCHES "^kzr_" AND NOT _target STREQUAL "kzr_test_support")
      list(APPEND _libs ${_target})
    endif()
  endforeach()

  if(TARGET kzr_Common)
    target_precompile_headers(kzr_Common PRIVATE ${KZR_PCH_STD_HEADERS})
    foreach(_lib ${_libs})
      if(NOT _lib STREQUAL "kzr_Common")
        set_target_properties(${_lib} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM kzr_Common)
      endif()
    endforeach()
  endif()
  if(KZR_UNITY_BUILD)
    set_target_properties(${_libs} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KZR_UNITY_BATCH_SIZE})
    list(TRANSFORM KZR_UNITY_OWN_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
    set_source_files_properties(${KZR_UNITY_OWN_SOURCES} DIRECTORY ${PROJECT_SOURCE_DIR}/src/PDF ${PROJECT_SOURCE_DIR}/src/SDF
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()
