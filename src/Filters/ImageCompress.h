#pragma once
// Whole image files from rows of raw samples: JPEG (libjpeg-turbo), PNG
// (libpng) and TIFF (libtiff). Each reads exactly height rows of
// bytes_per_row bytes from the reader, writes the complete file and flushes
// the output chain. A row the reader delivers short keeps the rest of the row
// buffer as it was (zero for the first row). The libraries never see a row
// buffer shorter than the row their header describes: the buffer is widened
// to that size. Library errors become kzr::Common::Exception; the output may
// then hold part of a file.
#include "Common/Types.h"

namespace kzr::Filters {

class Filter;
class FilterReader;
class FilterWriter;

// JPEG colour kinds: 0 gray, 1 RGB, 2 CMYK. Samples are always 8 bits
// (bits_per_component is accepted and ignored); quality -1 keeps the
// library's default; dpi > 0 sets the JFIF density in dots per inch.
void JPEGCompress(Filter& out, FilterReader& source, UInt32 height, UInt32 width, UInt64 bytes_per_row,
                  int color_kind, double dpi, int bits_per_component, int quality, bool progressive);

// PNG colour kinds: 0 gray, 1 gray+alpha, 2 RGB, 3 RGBA, 4 palette (any
// other: gray). palette: RGB triples; transparency: one alpha per entry
// (either may be null); at most 256 entries. level -1: zlib's default.
void PNGCompress(FilterWriter& out, FilterReader& source, UInt32 height, UInt32 width, UInt64 bytes_per_row,
                 int color_kind, double dpi, int bit_depth, const unsigned char* palette,
                 const unsigned char* transparency, int palette_entries, int level);

// TIFF colour kinds: 0 gray, 1 gray+alpha, 2 RGB, 3 RGBA, 4 CMYK, 5 palette
// (256 RGB triples). 1-bit samples are written as CCITT Group 4 with white
// is zero (the bytes inverted), everything else with LZW. The output filter
// must be able to seek.
void TIFFCompress(FilterWriter& out, FilterReader& source, UInt32 height, UInt32 width, UInt64 bytes_per_row,
                  int color_kind, double xdpi, double ydpi, int bits_per_sample, const unsigned char* palette);

}  // namespace kzr::Filters
