# Every third-party package is found here and nowhere else. Each becomes an
# imported target that only the module whose code calls it links.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# Boost (header-only parts, program_options for the command line, and
# Boost.Regex, whose bounded backtracking runs the text search's regular
# expressions; only PDF/Text links it, privately). Linked from Debian's
# static archives: as shared libraries they cost every process a few
# milliseconds of loading and relocation before main.
set(Boost_USE_STATIC_LIBS ON)
find_package(Boost 1.74 REQUIRED COMPONENTS program_options regex)

# stb_sprintf: printf-style formatting
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)

# xxHash: hashes of string views and objects
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)

# ICU: bidirectional reordering, Arabic shaping and character properties
find_package(ICU REQUIRED COMPONENTS uc i18n)

# zlib: Flate, raw deflate of ZIP entries, CRC-32
find_package(ZLIB REQUIRED)

# OpenSSL 3: AES (EVP), digests
find_package(OpenSSL 3 REQUIRED)

# libcurl (OpenSSL flavour): HTTP and HTTPS requests, only Common/Network/,
# which opens libcurl.so.4 when a request is first made.
find_package(CURL REQUIRED)

# brotli: the BrotliDecode filter
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)

# Start-up services (issue 10): FreeType (the font library object, only
# FontSupport/), fontconfig (the set-up, matching and provider, only
# FontSupport/), lcms2 (the colour-management
# engine) and exempi (the XMP toolkit's initialise and terminate); PDF/ and
# FontSupport/ link them privately.
find_package(Freetype REQUIRED)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
pkg_check_modules(EXEMPI REQUIRED IMPORTED_TARGET exempi-2.0)

# Anti-Grain Geometry: the scanline templates under the rasteriser; only
# PDF/Render/PDFAGG links it, privately, and no header of ours includes it.
pkg_check_modules(AGG REQUIRED IMPORTED_TARGET libagg)

# rapidjson: the parsed JSON documents behind Common/JsonDom; only Common links
# it, privately, and no header of ours includes it.
pkg_check_modules(RAPIDJSON REQUIRED IMPORTED_TARGET RapidJSON)

# cmark-gfm (with its table and strikethrough extensions): the Markdown of
# flow-layout templates; qrcodegen: the QR symbols templates place. Only
# Layout links them, privately.
pkg_check_modules(CMARKGFM REQUIRED IMPORTED_TARGET libcmark-gfm)
pkg_check_modules(QRCODEGEN REQUIRED IMPORTED_TARGET qrcodegencpp)

# Clipper (polyclipping, no version field): the boolean operations on the
# polygon sets of EMF clip regions; only PDF/EMF links it, privately, and no
# header of ours includes it.
pkg_check_modules(POLYCLIPPING REQUIRED IMPORTED_TARGET polyclipping)

# oneTBB: the task pipeline under the rasteriser's image slice pipeline; only
# PDF/Render/PDFAGG links it, privately, behind its own filter layer.
find_package(TBB REQUIRED)

# HarfBuzz: the text shaper, over FreeType faces (hb-ft); only FontSupport/
# uses it, privately: no HarfBuzz header is reachable from its headers. It
# takes the headers and opens libharfbuzz.so.0 at the first shaping.
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)

# Image codecs: libjpeg-turbo (DCT decode and JPEG compression and import),
# OpenJPEG (JPEG 2000), jbig2dec (JBIG2 decode), libpng, libtiff, giflib, and
# Leptonica under our JBIG2 encoder and the image scaling. Only the modules
# that call them link them.
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(TIFF REQUIRED)
find_package(GIF REQUIRED)
pkg_check_modules(OPENJP2 REQUIRED IMPORTED_TARGET libopenjp2)
pkg_check_modules(JBIG2DEC REQUIRED IMPORTED_TARGET jbig2dec)
pkg_check_modules(LEPT REQUIRED IMPORTED_TARGET lept)
# Leptonica from its static archive: only the few objects we call are linked,
# where the shared library would load its image codecs into every process.
find_library(KZR_LEPT_ARCHIVE NAMES liblept.a REQUIRED)
add_library(kzr_lept INTERFACE)
target_include_directories(kzr_lept INTERFACE ${LEPT_INCLUDE_DIRS})
target_link_libraries(kzr_lept INTERFACE ${KZR_LEPT_ARCHIVE} TIFF::TIFF GIF::GIF PkgConfig::OPENJP2 JPEG::JPEG PNG::PNG
                      ZLIB::ZLIB m)
# jxrlib: HD Photo import (Image/HDPhotoImage); its Cflags carry the
# -D__ANSI__ -DDISABLE_PERF_MEASUREMENT its headers need.
pkg_check_modules(JXR REQUIRED IMPORTED_TARGET libjxr)

# Static archives in place of the shared libraries that no other shared
# library of the process loads: each shared library costs every run of the
# program its mapping, relocation and page faults before main, and these
# (libtiff with the six codec libraries under it) were a third of the
# start-up. The archives come with the same -dev packages.
function(kzr_archive var file)
  find_library(${var} NAMES ${file} NO_CACHE REQUIRED)
  set(${var} ${${var}} PARENT_SCOPE)
endfunction()
foreach(_name gif jbig2dec xxhash stb openjp2 exempi tiff Lerc jbig zstd lzma deflate jpeg webp webpmux)
  kzr_archive(KZR_${_name}_ARCHIVE lib${_name}.a)
endforeach()
set_property(TARGET GIF::GIF PROPERTY IMPORTED_LOCATION ${KZR_gif_ARCHIVE})
set_property(TARGET JPEG::JPEG PROPERTY IMPORTED_LOCATION ${KZR_jpeg_ARCHIVE})
set_property(TARGET TIFF::TIFF PROPERTY IMPORTED_LOCATION ${KZR_tiff_ARCHIVE})
foreach(_config RELEASE DEBUG)
  foreach(_target GIF::GIF JPEG::JPEG TIFF::TIFF)
    get_property(_has TARGET ${_target} PROPERTY IMPORTED_LOCATION_${_config} SET)
    if(_has)
      get_property(_location TARGET ${_target} PROPERTY IMPORTED_LOCATION)
      set_property(TARGET ${_target} PROPERTY IMPORTED_LOCATION_${_config} ${_location})
    endif()
  endforeach()
endforeach()
set_property(TARGET TIFF::TIFF PROPERTY INTERFACE_LINK_LIBRARIES
  ${KZR_webp_ARCHIVE} ${KZR_Lerc_ARCHIVE} ${KZR_jbig_ARCHIVE} ${KZR_zstd_ARCHIVE} ${KZR_lzma_ARCHIVE}
  JPEG::JPEG ${KZR_deflate_ARCHIVE} ZLIB::ZLIB Threads::Threads m)
set_property(TARGET PkgConfig::JBIG2DEC PROPERTY INTERFACE_LINK_LIBRARIES ${KZR_jbig2dec_ARCHIVE})
set_property(TARGET PkgConfig::XXHASH PROPERTY INTERFACE_LINK_LIBRARIES ${KZR_xxhash_ARCHIVE})
set_property(TARGET PkgConfig::STB PROPERTY INTERFACE_LINK_LIBRARIES ${KZR_stb_ARCHIVE} m)
set_property(TARGET PkgConfig::OPENJP2 PROPERTY INTERFACE_LINK_LIBRARIES ${KZR_openjp2_ARCHIVE} Threads::Threads m)
set_property(TARGET PkgConfig::EXEMPI PROPERTY INTERFACE_LINK_LIBRARIES ${KZR_exempi_ARCHIVE} expat::expat ZLIB::ZLIB)
target_link_libraries(kzr_lept INTERFACE ${KZR_webpmux_ARCHIVE} ${KZR_webp_ARCHIVE})

# Expat: the XML reader under the XPS reader
find_package(expat CONFIG REQUIRED)

# The LZMA SDK ships as sources in lzma-dev; the decoder is built here.
# Include it as <lzma/LzmaDec.h>: adding /usr/include/lzma to the search path
# would shadow common header names (filter.h, version.h).
add_library(lzmasdk STATIC /usr/include/lzma/LzmaDec.c)
target_compile_options(lzmasdk PRIVATE -w)

# resgen: the LZMA encoder of the same SDK, single-threaded; the LZMAEncode
# filter uses it (the built-in resource PDF's streams are packed with it).
add_library(lzmasdk_enc STATIC /usr/include/lzma/LzmaEnc.c /usr/include/lzma/LzFind.c)
target_compile_definitions(lzmasdk_enc PRIVATE _7ZIP_ST)
target_compile_options(lzmasdk_enc PRIVATE -w)

# resgen: the data the built-in resource PDF is built from (fonts-urw-base35,
# python-matplotlib-data, poppler-data), read by src/PDF/gen/ResourcePdfGen.
find_path(KZR_URW_TYPE1_DIR NimbusSans-Regular.t1 PATHS /usr/share/fonts/type1/urw-base35 NO_DEFAULT_PATH REQUIRED)
find_path(KZR_CORE14_AFM_DIR Helvetica.afm PATHS /usr/share/matplotlib/mpl-data/fonts/pdfcorefonts
          NO_DEFAULT_PATH REQUIRED)
find_path(KZR_POPPLER_CMAP_DIR Identity-H PATHS /usr/share/poppler/cMap NO_DEFAULT_PATH REQUIRED)

# brotli's encoder makes the streams the decoder tests read; only the tests link it.
if(KZR_BUILD_TESTS AND NOT KZR_LIBFUZZER)
  pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
endif()

# Python runs the generators of committed tables (a ctest checks they are current)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

if(KZR_BUILD_TESTS AND NOT KZR_LIBFUZZER)
  find_package(GTest REQUIRED)
  # node-color-name: the CSS colour keywords, read by the colour table's generator
  find_file(KZR_CSS_COLOR_NAMES index.js PATHS /usr/share/nodejs/color-name NO_DEFAULT_PATH REQUIRED)
  # gperf: the perfect hash of the built-in PDF name table, run by its generator
  find_program(KZR_GPERF gperf REQUIRED)
endif()
if(KZR_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
