#pragma once
// Writing one image of a document as a PNG, TIFF or JPEG file into a
// FilterWriter, carrying the PDF transparency model into the file: a soft
// mask or /Mask of the image's size becomes an alpha channel (black /Matte
// colours un-premultiplied), a stencil mask a two-entry palette with
// transparency, an Indexed image keeps its palette (remapped through
// /Decode), and images of at most 256 colours in other spaces become
// palettes.
//
// Sizes are checked in 64 bits (CheckedImageDataSize) before a whole image
// is held in memory. Failures are kzr::Common::Exception; a failure while a
// mask is read or merged is a warning report and the export goes on without
// the mask. The writer may hold part of a file after a failure.
#include "Common/Types.h"

namespace kzr::Filters {
class FilterWriter;
}

namespace kzr::SDF {
class Obj;
}

namespace kzr::PDF {

class Image;
class ImageBase;

// Export format codes.
enum ImageExportFormat : int { e_export_png = 0, e_export_tiff = 1, e_export_jpeg = 2 };

// The image as a PNG file. mask: apply /SMask and /Mask; stencil_rgb: the
// colour of a stencil mask's painted samples (null: black); opacity_mask:
// the samples become the alpha of black pixels; luminosity: the colours'
// luminosity becomes the alpha of black pixels. A width or height of 0 fails
// with "Image width and height must be greater than zero.".
void ExportAsPng(const ImageBase& image, Filters::FilterWriter& writer, bool mask, const UInt8* stencil_rgb,
                 bool opacity_mask, bool luminosity, double dpi);

// The image as a TIFF file: gray, RGB or CMYK samples, RGBA with a soft
// mask or mask of the image's size (not for CMYK), 1-bit gray as Group 4.
// A writer that cannot seek gets the file by way of a temporary file.
void ExportAsTiff(const ImageBase& image, Filters::FilterWriter& writer, double dpi);

// The two-entry palette (RGB triples) and transparency of a stencil mask.
void ConvertPaletteEntryForExport(UInt8 transparency[2], UInt8 palette[6], const UInt8* stencil_rgb, bool invert,
                                  bool luminosity);

// The format an image XObject is best exported in (JPEG for JPEG and JPEG
// 2000 streams with a colour space, TIFF for CMYK and bilevel gray, PNG
// otherwise and for every image with a soft mask), and, with a writer, the
// file written in it. A JPEG whose colours need no conversion is copied
// with its JFIF density set and its EXIF and Photoshop segments dropped.
int ExportImage(const Image& image, Filters::FilterWriter* writer, bool progressive, double dpi);

// The filter tests of the format choice.
bool HasDCTDecode(SDF::Obj* filter, bool& in_array);
bool HasJPXDecode(SDF::Obj* filter);
bool IsNonDefaultDecode(SDF::Obj* decode, int components);

}  // namespace kzr::PDF
