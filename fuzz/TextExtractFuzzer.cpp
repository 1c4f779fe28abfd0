// Fuzz target for text extraction: the input is the content stream of a
// page whose resources hold one font of each kind the extractor meets: the
// standard Helvetica (/F1), an embedded TrueType with the glyphs A and B
// (/F2; the FreeTypeFaceFuzzer seed "plain-unicode-bmp", written by the
// tests' font builder), a Type 3 font whose glyph shows text in itself
// (/F3), Type 0 fonts over the TrueType written horizontally (/F4) and
// vertically (/F5), and a Helvetica whose ToUnicode map turns letters into
// Hebrew and Arabic (/F6). /Fm is a form that shows text and draws itself,
// /Im an image, /GS a half-opaque state; the page is rotated and its crop
// box is inside its media box. The page is extracted with the caller's
// option word 0, or with the word of a first line "%F" and four hex digits.
// Seeds: fuzz/corpus/TextExtractFuzzer/ (plain content streams); operators
// and names for -dict=: fuzz/TextExtractFuzzer.dict.
// Contract: opening and extraction return or throw kzr::Common::Exception
// (caught here); no sanitizer report; time and memory in proportion to the
// input (capped at 64 KiB).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Apps/TextDump.h"
#include "Common/Exception.h"
#include "FuzzDocs.h"
#include "FuzzFonts.h"
#include "FuzzRender.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "PDF/Text/ExtractedText.h"
#include "PDF/Text/TextExtractor.h"

namespace {

using namespace kzr;

constexpr std::size_t kMaxInput = 64 * 1024;

const char kTrueType[] =
    "00010000000a0080000300204f532f325dc45d86000000ac00000060636d61700055007d0000010c00000034676c7966"
    "029204ba0000014000000024686561646307433d000001640000003668686561057001950000019c00000024686d7478"
    "080c0000000001c0000000106c6f636100240012000001d00000000a6d61787000060006000001dc000000206e616d65"
    "0da121a6000001fc000000c8706f737400030000000002c400000020000401f401900005000000640064006400640064"
    "00640064006400640064000000000000000000000000000000010000000000000000000000005445535400400020ffff"
    "0320ff38000003e800c8000000010000000001f402bc00000020000100000001000300010000000c0004002800000006"
    "00040001000200410042ffff000000410042ffffffc0ffc0000100000000000000010032000001c20190000300000101"
    "01010032000001900000000001900000fe7000000001000000010000e79f08395f0f3cf5000b03e80000000000000000"
    "00000000000000000000ff3803e80320000000080002000000000000000100000320ff38005a02580000000001f40001"
    "0000000000000000000000000000000401f4000001fe0000020800000212000000000000001200120012000000010000"
    "000400040001000000000002000000000000000000000000000000000000000500420003000104090001001000000003"
    "000104090002000e00100003000104090003002a001e0003000104090004002000480003000104090006001e0068004b"
    "007a0072002000540065007300740052006500670075006c006100720054006500730074003a004b007a007200200054"
    "00650073007400200052006500670075006c00610072004b007a00720020005400650073007400200052006500670075"
    "006c00610072004b007a00720054006500730074002d0052006500670075006c00610072000300000000000000000000"
    "0000000000000000000000000000000000000000";

std::string FontProgram() {
    std::string bytes;
    for (std::size_t i = 0; kTrueType[i] && kTrueType[i + 1]; i += 2)
        bytes += char(std::strtol(std::string(kTrueType + i, 2).c_str(), nullptr, 16));
    return bytes;
}

const char kToUnicode[] =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Fuzz def "
    "1 begincodespacerange <00> <FF> endcodespacerange "
    "2 beginbfrange <41> <5A> <05D0> <61> <7A> <0627> endbfrange "
    "1 beginbfchar <21> <FB01> endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";

std::vector<std::string> PageObjects(const std::string& content) {
    const std::string program = FontProgram();
    const std::string descriptor =
        "<< /Type /FontDescriptor /FontName /Seed /Flags 32 /FontBBox [0 -200 1000 800] /ItalicAngle 0 "
        "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 5 0 R >>";
    return {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /CropBox [10 10 290 390] /Rotate 90 "
        "/Resources << /Font << /F1 6 0 R /F2 7 0 R /F3 8 0 R /F4 10 0 R /F5 11 0 R /F6 13 0 R >> "
        "/XObject << /Im 14 0 R /Fm 15 0 R >> /ExtGState << /GS << /ca 0.5 /CA 0.5 >> >> >> /Contents 4 0 R >>",
        fuzz::StreamObject("", content),
        fuzz::StreamObject("/Length1 " + std::to_string(program.size()), program),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Font /Subtype /TrueType /BaseFont /Seed /FirstChar 65 /LastChar 66 /Widths [510 520] "
        "/Encoding /WinAnsiEncoding /FontDescriptor 9 0 R >>",
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /g 16 0 R >> /Encoding << /Type /Encoding /Differences [65 /g 66 /g] >> "
        "/FirstChar 65 /LastChar 66 /Widths [600 400] /Resources << /Font << /F3 8 0 R >> >> >>",
        descriptor,
        "<< /Type /Font /Subtype /Type0 /BaseFont /Seed /Encoding /Identity-H /DescendantFonts [12 0 R] >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /Seed /Encoding /Identity-V /DescendantFonts [12 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Seed /CIDSystemInfo << /Registry (Adobe) /Ordering "
        "(Identity) /Supplement 0 >> /FontDescriptor 9 0 R /DW 1000 /W [1 [510 520]] /CIDToGIDMap /Identity >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 17 0 R >>",
        fuzz::StreamObject("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                           "/ColorSpace /DeviceGray",
                           "abcd"),
        fuzz::StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [1 0 0 1 20 20] "
                           "/Resources << /Font << /F1 6 0 R >> /XObject << /Fm 15 0 R >> >>",
                           "BT /F1 10 Tf 0 0 Td (form) Tj ET /Fm Do"),
        fuzz::StreamObject("", "600 0 0 0 600 700 d1 0 0 600 700 re f BT /F3 1 Tf (A) Tj ET"),
        fuzz::StreamObject("", kToUnicode),
    };
}

// The caller's option word from a first line "%Fxxxx", else 0.
UInt32 OptionWord(const std::string& content) {
    if (content.size() < 7 || content.compare(0, 2, "%F") != 0) return 0;
    char* end = nullptr;
    const std::string digits = content.substr(2, 4);
    const unsigned long word = std::strtoul(digits.c_str(), &end, 16);
    return *end ? 0 : UInt32(word);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    fuzz::StartFontSupport();
    const std::string content(reinterpret_cast<const char*>(data), size);
    const std::string file = fuzz::FileOfObjects(PageObjects(content));
    try {
        PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size());
        PDF::Page page(doc.GetPageIterator().Current().GetSDFObj());
        PDF::TextExtractor extractor;
        extractor.Begin(page, nullptr, OptionWord(content), nullptr);
        // The result reads back whole: every record inside the number array,
        // every word's text inside the text.
        const PDF::ExtractedText& text = extractor.GetText();
        std::string lines;
        Apps::WriteTextLines(text.m_numbers, text.m_text, lines);
        if (lines.find("X\tmalformed") != std::string::npos) std::abort();
    } catch (const Common::Exception&) {
    }
    return 0;
}
