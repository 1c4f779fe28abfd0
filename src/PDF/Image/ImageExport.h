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
#include <vector>

#include "Common/Types.h"
#include "PDF/Image/ImageResample.h"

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

// The image as a PNG file of the palette, RGB or RGBA colour types only:
// gray of 1, 4 or 8 bits becomes a palette of gray entries, 16-bit and
// 2-bit images are converted, the opacity mask and the luminosity are RGBA
// alpha of black. A stream whose /Filter is /PNGCompress (a whole PNG file)
// is copied unchanged. With mask set, a soft mask or /Mask of any size is
// merged (the smaller of image and mask resampled to the larger), and its
// failures pass out. There is no zero-size check of its own.
void ExportAsPngBasic(const ImageBase& image, Filters::FilterWriter& writer, const UInt8* stencil_rgb,
                      bool opacity_mask, bool luminosity, bool mask, double dpi);

// Resamples the 8-bit interleaved samples (laid out as info says) to width
// by height in place and updates the info's size and stride. Fails when
// the result is not of that size ("Error case encountered when resampling
// image to match soft mask.") or would exceed
// ImageLimits::kMaxResampledImageBytes.
void ResampleAndUpdateImage(ImageBufferInfo& info, std::vector<UInt8>& samples, int width, int height);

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
