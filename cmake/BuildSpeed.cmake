# Build time. Much of a library source's compile is the standard and project
# headers it includes, so the libraries share one precompiled header of the
# standard headers (built once, for kzr_Common), and the modules listed in
# KZR_UNITY_MODULES compile their sources in batches, each batch one
# translation unit. The batch files are ours, not CMake's: they include each
# source by its path under src/ through the module's include root, so a batch
# compiles to the same object in any checkout and hits ccache from another
# clone (CI's, a second worktree); CMake's own batches name the sources by
# absolute path and never would.
# A module is batched only when none of its sources defines a file-local name
# (in an unnamed namespace or static) that another of its sources defines too,
# but for the sources listed in KZR_UNITY_OWN_SOURCES, which compile on their
# own: a new module, or a new source that clashes, shows as a redefinition in
# its batch and goes on that list (or the module off the other).
# The test programs' own sources are batched the same way (included by their
# path under tests/): most of a small test source's compile is reading its
# headers, which a batch does once for eight. The test programs share a
# precompiled header of their own (GoogleTest and the standard headers, built
# once for the first test program), and their own sources carry line tables
# only (-g1): full debug information of the code the assertion macros expand
# to is a fifth of their compile and most of what their links read, and a
# sanitizer report still names the test's file and line. The libraries keep
# full debug information.
# Call kzr_speed_up_build() once, after every target is defined.
option(KZR_UNITY_BUILD "Compile the modules of KZR_UNITY_MODULES and the test programs in batches of sources" ON)
set(KZR_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch")
set(KZR_UNITY_MODULES Common Filters XMLParserGen ZIP SDF CMS PDF_Function PDF_Color PDF_Shading Image PDF_Image
  FontSupport PDF PDF_Font PDF_Content PDF_Annots PDF_Render_PDFAGG PDF_Render PDF_Layout XPS Tesselink PDF_Startup Apps)

set(KZR_PCH_STD_HEADERS
  <algorithm> <atomic> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
  <functional> <limits> <map> <memory> <mutex> <set> <stdexcept> <string>
  <thread> <unordered_map> <utility> <vector>)

set(KZR_TEST_PCH_HEADERS <gtest/gtest.h> ${KZR_PCH_STD_HEADERS}
  <filesystem> <fstream> <random> <sstream>)

# The linker: mold, else lld, else the compiler's default. A sanitized test
# program links every library below it with full debug information; the
# default linker spends most of a one-file rebuild relinking them.
# -DKZR_LINKER=default keeps the compiler's choice.
set(KZR_LINKER auto CACHE STRING "Linker for every program: auto (mold, then lld), mold, lld or default")
if(NOT KZR_LINKER STREQUAL "default")
  include(CheckLinkerFlag)
  set(_kzr_linkers ${KZR_LINKER})
  if(KZR_LINKER STREQUAL "auto")
    set(_kzr_linkers mold lld)
  endif()
  foreach(_ld ${_kzr_linkers})
    check_linker_flag(CXX -fuse-ld=${_ld} KZR_HAS_LINKER_${_ld})
    if(KZR_HAS_LINKER_${_ld})
      add_link_options(-fuse-ld=${_ld})
      break()
    endif()
  endforeach()
endif()

# Sources that define a file-local name (in an unnamed namespace or static)
# that another source of the same target defines too: batched together they
# would clash, so they compile on their own. So do NorvanceResources.cpp,
# whose object depends on the resource file it links in, and the sources
# whose classes hold members of file-local types (JBIG2Encode, JPXDecode,
# TesselinkResources), which a batch would warn about. The renderer factory's
# kind dispatch (ImageSliceRendererCreate.cpp) names every pool creator, so it
# stays out of a batch that a program links for other reasons. JsonDom.cpp
# and JsonTextWriter.cpp carry a sanitizer option of their own (src/Common/CMakeLists.txt).
# HDPhotoImage.cpp includes jxrlib, whose headers define min, max and Report.
set(KZR_UNITY_OWN_SOURCES
  src/Common/JsonDom.cpp
  src/Common/JsonTextWriter.cpp
  src/Filters/JBIG2Encode.cpp
  src/Filters/JPXDecode.cpp
  src/Image/HDPhotoImage.cpp
  src/Image/PhotoshopResources.cpp
  src/Image/TIFFImage.cpp
  src/PDF/Annots/TextMarkup.cpp
  src/PDF/Color/DeviceSpaces.cpp
  src/PDF/Color/ICC.cpp
  src/PDF/Color/Separation.cpp
  src/PDF/Content/ElementBuilderImplColor.cpp
  src/PDF/Content/ElementReaderImpl.cpp
  src/PDF/Content/ElementReaderImplLevels.cpp
  src/PDF/Content/ElementReaderImplOprDispatch.cpp
  src/PDF/Content/ElementWriterImpl.cpp
  src/PDF/Content/ElementWriterImplGState.cpp
  src/PDF/Content/ElementWriterImplOutput.cpp
  src/PDF/Content/PageForm.cpp
  src/PDF/Font/CMapWriter.cpp
  src/PDF/Font/NorvanceResources.cpp
  src/PDF/Font/StringTables.cpp
  src/PDF/Font/TType/CIDCFFGenerator.cpp
  src/PDF/Font/TType/OpenTypeCreator.cpp
  src/PDF/Image/ImageExport.cpp
  src/PDF/Linearization.cpp
  src/PDF/Render/PDFAGG/ImageSliceRendererCreate.cpp
  src/PDF/Render/PDFAGG/RenderPage.cpp
  src/PDF/LinearizedWrite.cpp
  src/PDF/Shading/PatchMesh.cpp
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
  src/SDF/XRefRebuilder.cpp
  src/Tesselink/OrderedParts.cpp
  src/Tesselink/ProcessText.cpp
  src/Tesselink/TesselinkResources.cpp
  src/XPS/Color.cpp
  src/XPS/PageReader.cpp
  src/XPS/URI.cpp
  src/XPS/XPSFont.cpp
  # Test sources: file-local helpers or fixtures whose names another test
  # source of their program, or a header it includes, uses too.
  tests/Apps/InputWalkTest.cpp
  tests/Common/BinaryKeyValueSerializerTest.cpp
  tests/Common/PresentationFormsTest.cpp
  tests/Common/UStringTest.cpp
  tests/Common/WorkerVarTest.cpp
  tests/Filters/CCITTFaxTest.cpp
  tests/Filters/CryptoFilterTest.cpp
  tests/Filters/DCTDecodeTest.cpp
  tests/Filters/LZMAEncodeTest.cpp
  tests/Filters/LZWDecodeTest.cpp
  tests/Filters/MemoryFilterTest.cpp
  tests/Filters/PngDeferralTest.cpp
  tests/Filters/StridedBitmapFilterTest.cpp
  tests/PDF/ActionTest.cpp
  tests/PDF/AnnotTest.cpp
  tests/PDF/Annots/LinearizedSigningTest.cpp
  tests/PDF/Annots/SigningTest.cpp
  tests/PDF/Color/Corpus/ColorSpaceCorpusTest.cpp
  tests/PDF/Color/SeparationTest.cpp
  tests/PDF/Content/Corpus/Type3CorpusTest.cpp
  tests/PDF/Content/Corpus/WriterCorpusTest.cpp
  tests/PDF/Content/ElementBBoxTest.cpp
  tests/PDF/Content/OptionalContentTest.cpp
  tests/PDF/Corpus/CorpusPagesTest.cpp
  tests/PDF/Corpus/CorpusSaveTest.cpp
  tests/PDF/DamagedRepairTest.cpp
  tests/PDF/DestinationTest.cpp
  tests/PDF/DocSupportTest.cpp
  tests/PDF/FieldReadersTest.cpp
  tests/PDF/FieldTest.cpp
  tests/PDF/Font/Corpus/CorpusRebuildTest.cpp
  tests/PDF/Font/Corpus/CorpusTextTest.cpp
  tests/PDF/Font/FontCMapTest.cpp
  tests/PDF/Font/FontFromDataTest.cpp
  tests/PDF/Function/SampledTest.cpp
  tests/PDF/Image/ImageConvertersTest.cpp
  tests/PDF/LinearizationOrderTest.cpp
  tests/PDF/LinearizedSaveTest.cpp
  tests/PDF/NumberRenderSaveTest.cpp
  tests/PDF/PDFDocTest.cpp
  tests/PDF/PageEditTest.cpp
  tests/PDF/PageIteratorTest.cpp
  tests/PageModel/ZQWriteTest.cpp
  # Compiled with their own sanitizer options (tests/PDF/Render/PDFAGG).
  tests/PDF/Render/PDFAGG/AGGMaskRendererTest.cpp
  tests/PDF/Render/PDFAGG/AggRasterizerVsAggTest.cpp
  tests/PDF/Render/PDFAGG/AggSpanGouraudGenerateTest.cpp
  # Its page helper SoftMask() meets the render context's SoftMask class.
  tests/PDF/Render/ImageRenderPageTest.cpp
  tests/PDF/Shading/PatchShadingTest.cpp
  tests/PDF/Shading/ShadingModelTest.cpp
  tests/PDF/Shading/ShadingPopplerTest.cpp
  tests/PDF/Startup/Corpus/SubstitutionCorpusTest.cpp
  tests/SDF/CustomSecurityTest.cpp
  tests/SDF/GlyphBboxCacheTest.cpp
  tests/SDF/ObjBuilderTest.cpp
  tests/SDF/ObjLoadTest.cpp
  tests/SDF/SDFDocSecurityTest.cpp
  tests/SDF/RectTest.cpp
  tests/SDF/SaveFailureTest.cpp
  tests/SDF/StrRawBufferTest.cpp
  tests/SDF/TempFileTest.cpp
  tests/Tesselink/Corpus/CorpusGlyphTextTest.cpp
  tests/Tesselink/Corpus/ShadingRenderTest.cpp
  tests/Tesselink/Corpus/SoftMaskRenderTest.cpp
  tests/Tesselink/OrderedPartsTest.cpp
  tests/Tesselink/PatternTest.cpp
  tests/Tesselink/TesselinkRenderTest.cpp
  tests/Tesselink/TesselinkTest.cpp
  tests/Tesselink/TextTest.cpp
  tests/Tesselink/VerticalTextTest.cpp
  tests/XPS/ColorTest.cpp
  tests/XPS/ReaderTest.cpp
  tests/XPS/XPSBrushRenderTest.cpp
  tests/XPS/XPSPackageRenderTest.cpp)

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
  set(_tests)
  foreach(_target ${_targets})
    get_target_property(_type ${_target} TYPE)
    if(_type STREQUAL "EXECUTABLE" AND _target MATCHES "Tests$")
      list(APPEND _tests ${_target})
    endif()
  endforeach()
  if(_tests)
    set_property(TARGET ${_tests} APPEND PROPERTY COMPILE_OPTIONS -g1)
    list(POP_FRONT _tests _first)
    target_precompile_headers(${_first} PRIVATE ${KZR_TEST_PCH_HEADERS})
    if(_tests)
      set_target_properties(${_tests} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${_first})
    endif()
  endif()
  if(KZR_UNITY_BUILD)
    foreach(_module ${KZR_UNITY_MODULES})
      if(TARGET kzr_${_module})
        _kzr_batch_sources(kzr_${_module} src)
      endif()
    endforeach()
    foreach(_test ${_first} ${_tests})
      _kzr_batch_sources(${_test} tests)
    endforeach()
  endif()
endfunction()

# Replaces the sources of <target> under <root>/ (src or tests; but
# KZR_UNITY_OWN_SOURCES) with batch files of KZR_UNITY_BATCH_SIZE sources
# each, in path order, which include them by their path under <root>/ (an
# include root of the target). A batch is rewritten only when its list
# changes, so a reconfigure rebuilds nothing.
function(_kzr_batch_sources target root)
  get_target_property(_sources ${target} SOURCES)
  get_target_property(_dir ${target} SOURCE_DIR)
  set(_own ${KZR_UNITY_OWN_SOURCES})
  list(TRANSFORM _own PREPEND ${PROJECT_SOURCE_DIR}/)
  set(_batched)
  foreach(_src ${_sources})
    if(NOT IS_ABSOLUTE ${_src})
      set(_src ${_dir}/${_src})
    endif()
    string(FIND "${_src}" "${PROJECT_SOURCE_DIR}/${root}/" _at)
    if(_at EQUAL 0 AND _src MATCHES "\\.cpp$" AND NOT _src IN_LIST _own)
      list(APPEND _batched ${_src})
    endif()
  endforeach()
  list(SORT _batched)
  list(LENGTH _batched _count)
  if(_count LESS 2)
    return()
  endif()
  set(_out ${PROJECT_BINARY_DIR}/batches/${target})
  set(_batch 0)
  set(_in_batch 0)
  set(_content "")
  set(_files)
  foreach(_src ${_batched})
    file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR}/${root} ${_src})
    string(APPEND _content "#include \"${_rel}\"\n")
    math(EXPR _in_batch "${_in_batch} + 1")
    if(_in_batch EQUAL KZR_UNITY_BATCH_SIZE)
      file(CONFIGURE OUTPUT ${_out}/Batch${_batch}.cpp CONTENT "${_content}")
      list(APPEND _files ${_out}/Batch${_batch}.cpp)
      math(EXPR _batch "${_batch} + 1")
      set(_in_batch 0)
      set(_content "")
    endif()
  endforeach()
  if(_in_batch GREATER 0)
    file(CONFIGURE OUTPUT ${_out}/Batch${_batch}.cpp CONTENT "${_content}")
    list(APPEND _files ${_out}/Batch${_batch}.cpp)
  endif()
  set_source_files_properties(${_batched} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${_files})
endfunction()
