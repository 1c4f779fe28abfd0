// Fuzz target for shadings, patterns, soft masks and transparency groups in
// page rendering: the input gives the page's content stream, the content
// shared by every form, pattern cell, soft-mask group and Type 3 glyph of
// the file, and optionally the data of one mesh shading. A one-page file
// is built around them in memory and drawn by PDFDraw.
//
// Input: byte 0 the switches (bit 0 anti-aliasing off, bit 1 glyph cache
// off, bits 2-3 the mesh shading the data goes to, types 4 to 7, bit 4 72
// dpi rather than 36); bytes 1-2 the page content length and 3-4 the form
// content length (low byte first); then the page content, the form content
// and, to the end, the mesh data (none keeps the built-in mesh). The page
// is 96 points square. Every form shares one resource dictionary, so forms,
// patterns and soft masks may draw themselves; the reader's depth limits
// cut such loops. The resources:
//   /Shading  /S1 ... /S7 one of each type (function, axial, radial, the
//             four meshes; /S5's colours through a function)
//   /Pattern  /P1 coloured tiling of the form content, /P2 /P3 shading
//             patterns (axial, free-form mesh), /P4 uncoloured tiling,
//             /P5 tiling steps 0.001 and 1e-30, /P6 steps 0 with a skewed
//             matrix
//   /ExtGState /A alpha 0.5, /Ma /Ml alpha and luminosity soft masks of
//             the form content (/Ml with a backdrop and transfer
//             function), /Mn no soft mask, /B0 ... /B15 every blend mode,
//             /K text knockout, /O overprint
//   /XObject  /Gi isolated RGB group, /Gk knockout CMYK group, /Gb
//             isolated knockout group, /Gf a form with no group, /Im an
//             image with a soft mask
//   /ColorSpace /PR uncoloured pattern over RGB, /Sp a separation
//   /Font     /F1 Helvetica, /T3 a Type 3 font whose glyph "a" is the form
//             content.
// The seeds are written by fuzz/corpus/RenderTransparencyFuzzer/make-seeds.py.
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

constexpr std::size_t kMaxInput = 128 * 1024;
constexpr std::size_t kHeader = 5;

using fuzz::StreamObject;

std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values) out += char(v);
    return out;
}

// The built-in meshes, 8 bits per flag, coordinate and component, the
// coordinates decoded to 0..96.
std::string FreeFormMesh() {
    return Bytes({0, 10, 10, 255, 0, 0, 0, 240, 20, 0, 255, 0, 0, 120, 240, 0, 0, 255, 1, 250, 250, 255, 255, 0});
}
std::string LatticeMesh() {  // x, y, t; three vertices a row
    return Bytes({0, 0, 0, 128, 0, 128, 255, 0, 255, 0, 255, 255, 128, 200, 128, 255, 255, 0});
}
std::string PatchMesh(bool tensor) {
    std::string out = Bytes({0, 10, 10, 10, 90, 10, 170, 10, 245, 90, 255, 170, 235, 245, 245, 235, 170, 245, 90, 245,
                             10, 170, 20, 90, 0});
    if (tensor) out += Bytes({90, 90, 90, 170, 170, 170, 170, 90});
    return out + Bytes({255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0});
}

std::string GroupForm(const std::string& group, const std::string& content) {
    return StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 96 96] /Resources 5 0 R" +
                      (group.empty() ? std::string() : " /Group << /S /Transparency " + group + " >>"),
                  content);
}

std::string Tiling(int paint, const std::string& rest, const std::string& content) {
    return StreamObject("/Type /Pattern /PatternType 1 /PaintType " + std::to_string(paint) + " /TilingType 1 " + rest,
                  content);
}

// The objects of the page's file, numbered from 1.
std::vector<std::string> PageObjects(const uint8_t* data, std::size_t size) {
    const unsigned flags = data[0];
    std::size_t page_size = data[1] | (data[2] << 8);
    std::size_t form_size = data[3] | (data[4] << 8);
    const char* at = reinterpret_cast<const char*>(data) + kHeader;
    std::size_t rest = size - kHeader;
    if (page_size > rest) page_size = rest;
    const std::string page(at, page_size);
    at += page_size;
    rest -= page_size;
    if (form_size > rest) form_size = rest;
    const std::string form(at, form_size);
    const std::string tail(at + form_size, rest - form_size);

    std::string meshes[4] = {FreeFormMesh(), LatticeMesh(), PatchMesh(false), PatchMesh(true)};
    if (!tail.empty()) meshes[(flags >> 2) & 3] = tail;
    const std::string mesh_bits = "/BitsPerCoordinate 8 /BitsPerComponent 8 ";
    const std::string rgb_decode = "/Decode [0 96 0 96 0 1 0 1 0 1]";

    std::string blend;
    static const char* const kModes[] = {"Normal",    "Multiply",  "Screen",     "Overlay",   "Darken",
                                         "Lighten",   "ColorDodge", "ColorBurn", "HardLight", "SoftLight",
                                         "Difference", "Exclusion", "Hue",       "Saturation", "Color",
                                         "Luminosity"};
    for (int i = 0; i < 16; ++i) blend += "/B" + std::to_string(i) + " << /BM /" + kModes[i] + " /ca 0.8 >> ";

    return {
        // 1-5: catalog, pages, page, its content, the shared resources.
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 96 96] /Resources 5 0 R /Contents 4 0 R >>",
        StreamObject("", page),
        "<< /Shading << /S1 6 0 R /S2 7 0 R /S3 8 0 R /S4 9 0 R /S5 10 0 R /S6 11 0 R /S7 12 0 R >>"
        " /Pattern << /P1 13 0 R /P2 14 0 R /P3 15 0 R /P4 16 0 R /P5 17 0 R /P6 18 0 R >>"
        " /ExtGState << /A << /ca 0.5 /CA 0.5 >> /Ma << /SMask << /S /Alpha /G 19 0 R >> >>"
        " /Ml << /SMask << /S /Luminosity /G 19 0 R /BC [0.3 0.3 0.3] /TR 24 0 R >> >> /Mn << /SMask /None >> " +
            blend +
            "/K << /TK true >> /O << /OP true /op true /OPM 1 >> >>"
            " /XObject << /Gi 20 0 R /Gk 21 0 R /Gb 22 0 R /Gf 23 0 R /Im 25 0 R >>"
            " /ColorSpace << /PR [/Pattern /DeviceRGB] /Sp [/Separation /Spot /DeviceCMYK 26 0 R] >>"
            " /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> /T3 27 0 R >> >>",
        // 6-12: shadings of types 1 to 7.
        "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [96 0 0 96 0 0] /Function 29 0 R >>",
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 96 96] /Extend [true true]"
        " /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>",
        "<< /ShadingType 3 /ColorSpace /DeviceCMYK /Coords [30 30 5 60 60 40] /Extend [false true]"
        " /Background [0 0 0 0.2] /Function << /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1]"
        " /Functions [<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0 0] /C1 [0 1 0 0] /N 1 >>"
        " << /FunctionType 2 /Domain [0 1] /C0 [0 1 0 0] /C1 [0 0 1 0] /N 2 >>] >> >>",
        StreamObject("/ShadingType 4 /ColorSpace /DeviceRGB " + mesh_bits + "/BitsPerFlag 8 " + rgb_decode, meshes[0]),
        StreamObject("/ShadingType 5 /ColorSpace /DeviceRGB " + mesh_bits +
                   "/VerticesPerRow 3 /Decode [0 96 0 96 0 1]"
                   " /Function << /FunctionType 2 /Domain [0 1] /C0 [0 1 0] /C1 [1 0 1] /N 1 >>",
               meshes[1]),
        StreamObject("/ShadingType 6 /ColorSpace /DeviceRGB " + mesh_bits + "/BitsPerFlag 8 " + rgb_decode, meshes[2]),
        StreamObject("/ShadingType 7 /ColorSpace /DeviceRGB " + mesh_bits + "/BitsPerFlag 8 " + rgb_decode, meshes[3]),
        // 13-18: patterns.
        Tiling(1, "/BBox [0 0 12 12] /XStep 12 /YStep 12 /Resources 5 0 R", form),
        "<< /Type /Pattern /PatternType 2 /Shading 7 0 R /Matrix [0.5 0 0 0.5 10 10] >>",
        "<< /Type /Pattern /PatternType 2 /Shading 9 0 R >>",
        Tiling(2, "/BBox [0 0 8 8] /XStep 10 /YStep 10 /Resources << >>", "0 0 5 5 re f"),
        Tiling(1, "/BBox [0 0 1 1] /XStep 0.001 /YStep 1e-30 /Resources 5 0 R", form),
        Tiling(1, "/BBox [0 0 10 10] /XStep 0 /YStep 0 /Matrix [0.01 0.02 -0.02 0.01 0 0] /Resources 5 0 R", form),
        // 19-23: the soft-mask group and the forms.
        GroupForm("/CS /DeviceRGB", form),
        GroupForm("/CS /DeviceRGB /I true", form),
        GroupForm("/CS /DeviceCMYK /K true", form),
        GroupForm("/I true /K true", form),
        GroupForm("", form),
        // 24-29: transfer function, image and its mask, tint transform,
        // Type 3 font, the function of /S1.
        "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>",
        StreamObject("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8"
               " /SMask 28 0 R",
               Bytes({255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0})),
        "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 1 0] /N 1 >>",
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.01 0 0 0.01 0 0]"
        " /CharProcs << /a 30 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >>"
        " /FirstChar 97 /LastChar 97 /Widths [1000] /Resources 5 0 R >>",
        StreamObject("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
               Bytes({255, 128, 64, 0})),
        StreamObject("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 2 copy mul }"),
        StreamObject("", "100 0 d0 " + form),
    };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader || size > kMaxInput) return 0;
    fuzz::StartFontSupport();
    const std::string file = fuzz::FileOfObjects(PageObjects(data, size));
    fuzz::DrawFirstPage(file, data[0] & 16 ? 72 : 36, (data[0] & 1) != 0, (data[0] & 2) != 0);
    return 0;
}
