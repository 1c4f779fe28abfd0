// Fuzz target for page rendering with text and images: the input chooses a
// page's content stream, the program of the font /F0 and the data of the
// image XObject /Im0. A one-page file is built around them in memory and
// drawn by PDFDraw at 18 dpi (a 36 x 36 buffer for the 144-point page).
//
// Input: byte 0 the kind of /F0 (TrueType, Type1C, OpenType, Type0 over a
// CIDFontType2 or a CIDFontType0C, Type3 whose glyph procedure is the
// program bytes, or Type1); bytes 1 and 2 the image's width and height
// (1 to 64); byte 3 its bits per component, colour space, filter and
// image-mask flag; byte 4 the render switches (anti-aliasing off, glyph
// cache off, interpolation, 16 bits per component); bytes 5-6 the content
// length and 7-9 the program length (low byte first); then the content,
// the program and, to the end, the image data. /F1 is the standard
// Helvetica, /GS0 a half-opaque state. The seeds are written by
// fuzz/corpus/RenderPageFuzzer/make-seeds.py.
// Contract: opening returns or throws kzr::Common::Exception (caught by
// fuzz::DrawFirstPage); DrawPage returns (a page's errors go to the message
// callback); nothing else escapes, no sanitizer report, time and memory
// bounded by the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzDocs.h"
#include "FuzzFonts.h"
#include "FuzzRender.h"

namespace {

using namespace kzr;

constexpr std::size_t kMaxInput = 256 * 1024;
constexpr std::size_t kHeader = 10;

using fuzz::StreamObject;

std::string Widths() {
    std::string w = "/FirstChar 32 /LastChar 127 /Widths [";
    for (int c = 32; c <= 127; ++c) w += c % 3 ? "600 " : "450 ";
    return w + "]";
}

std::string Descriptor(const char* program_key) {
    return std::string("<< /Type /FontDescriptor /FontName /Seed /Flags 32 /FontBBox [0 -200 1000 800] "
                       "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /") +
           program_key + " 5 0 R >>";
}

// The objects of the page's file, numbered from 1.
std::vector<std::string> PageObjects(const uint8_t* data, std::size_t size) {
    const unsigned kind = data[0] % 7;
    const unsigned width = 1 + data[1] % 64;
    const unsigned height = 1 + data[2] % 64;
    const unsigned image = data[3];
    const unsigned flags = data[4];
    std::size_t content_size = data[5] | (data[6] << 8);
    std::size_t program_size = data[7] | (data[8] << 8) | (std::size_t(data[9]) << 16);
    const char* at = reinterpret_cast<const char*>(data) + kHeader;
    std::size_t rest = size - kHeader;
    if (content_size > rest) content_size = rest;
    const std::string content(at, content_size);
    at += content_size;
    rest -= content_size;
    if (program_size > rest) program_size = rest;
    const std::string program(at, program_size);
    const std::string pixels(at + program_size, rest - program_size);

    std::string font;
    std::string program_dict = "/Length1 " + std::to_string(program.size());
    const char* key = "FontFile2";
    std::string descendant = "<< >>";
    switch (kind) {
        case 0:
            font = "<< /Type /Font /Subtype /TrueType /BaseFont /Seed " + Widths() +
                   " /Encoding /WinAnsiEncoding /FontDescriptor 9 0 R >>";
            break;
        case 1:
            key = "FontFile3";
            program_dict = "/Subtype /Type1C";
            font = "<< /Type /Font /Subtype /Type1 /BaseFont /Seed " + Widths() + " /FontDescriptor 9 0 R >>";
            break;
        case 2:
            key = "FontFile3";
            program_dict = "/Subtype /OpenType";
            font = "<< /Type /Font /Subtype /TrueType /BaseFont /Seed " + Widths() +
                   " /Encoding /WinAnsiEncoding /FontDescriptor 9 0 R >>";
            break;
        case 3:
        case 4:
            if (kind == 4) {
                key = "FontFile3";
                program_dict = "/Subtype /CIDFontType0C";
            }
            font = "<< /Type /Font /Subtype /Type0 /BaseFont /Seed /Encoding /Identity-H /DescendantFonts [10 0 R] >>";
            descendant = std::string("<< /Type /Font /Subtype /") + (kind == 3 ? "CIDFontType2" : "CIDFontType0") +
                         " /BaseFont /Seed /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                         " /FontDescriptor 9 0 R /DW 600 /W [1 [500 700] 3 10 450] /CIDToGIDMap /Identity >>";
            break;
        case 5:
            // The glyph procedure may show text in /F0 itself.
            font = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                   "/CharProcs << /g 11 0 R /h 12 0 R >> /Encoding << /Type /Encoding /Differences [65 /g /h] >> " +
                   Widths() + " /Resources << /Font << /F0 6 0 R /F1 7 0 R >> >> >>";
            break;
        default:
            key = "FontFile";
            program_dict = "/Length1 " + std::to_string(program.size()) + " /Length2 0 /Length3 0";
            font = "<< /Type /Font /Subtype /Type1 /BaseFont /Seed " + Widths() + " /FontDescriptor 9 0 R >>";
            break;
    }

    static const char* const kSpaces[] = {"/DeviceGray", "/DeviceRGB", "/DeviceCMYK",
                                          "[/Indexed /DeviceRGB 3 <ff000000ff000000ff00ffff>]"};
    static const char* const kFilters[] = {"",           "/Filter /FlateDecode",     "/Filter /DCTDecode",
                                           "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 16 >>",
                                           "/Filter /RunLengthDecode", "/Filter /JBIG2Decode",
                                           "/Filter /JPXDecode",       "/Filter /LZWDecode"};
    static const int kBits[] = {1, 2, 4, 8};
    std::string image_dict = "/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                             std::to_string(height) + " " + kFilters[(image >> 4) & 7];
    if (image & 0x80) {
        image_dict += " /ImageMask true /BitsPerComponent 1";
    } else {
        image_dict += std::string(" /ColorSpace ") + kSpaces[(image >> 2) & 3] + " /BitsPerComponent " +
                      std::to_string(flags & 8 ? 16 : kBits[image & 3]);
    }
    if (flags & 4) image_dict += " /Interpolate true";

    return {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 144] /Resources << /Font << /F0 6 0 R /F1 7 0 R >> "
        "/XObject << /Im0 8 0 R >> /ExtGState << /GS0 << /ca 0.5 /CA 0.5 >> >> >> /Contents 4 0 R >>",
        StreamObject("", content),
        StreamObject(program_dict, program),
        font,
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        StreamObject(image_dict, pixels),
        Descriptor(key),
        descendant,
        StreamObject("", program),
        StreamObject("", "500 0 d0 0 0 500 500 re f"),
    };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader || size > kMaxInput) return 0;
    fuzz::StartFontSupport();
    const std::string file = fuzz::FileOfObjects(PageObjects(data, size));
    fuzz::DrawFirstPage(file, 18, (data[4] & 1) != 0, (data[4] & 2) != 0);
    return 0;
}
