// Text objects through the converter on small documents made here: glyph
// runs and their breaks, advances and carries, the rendering modes, clip
// text, vertical and Type3 fonts, fonts that give no part, font parts past
// their glyph limit, long glyph texts, and a text page rendered by xpstopng
// and mutool against pdftoppm.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Filters/FilterReader.h"
#include "Filters/MemoryFilter.h"
#include "PDF/Font/NorvanceResources.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"
#include "Tesselink/TesselinkImpl.h"
#include "XpsRenderCheck.h"
#include "ZIP/ZipPackage.h"

#include "../PDF/Font/FontTestFont.h"

namespace kzr::tesselink {
namespace {

constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string ReadFile(const char* path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string Stream(const std::string& dict_extra, const std::string& body) {
    return "<< " + dict_extra + " /Length LEN >>\nstream\n" + body + "\nendstream";
}

std::string ToUnicode(const std::string& bfchars, int count, bool two_bytes) {
    return Stream("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def\n1 "
                      "begincodespacerange " +
                          std::string(two_bytes ? "<0000> <FFFF>" : "<00> <FF>") + " endcodespacerange\n" +
                          std::to_string(count) + " beginbfchar\n" + bfchars +
                          "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end");
}

// Fonts of every page: F1 the system sans embedded as a simple TrueType
// font (all widths 600), F2 the same as a Type0 font written horizontally
// (Identity-H, two-byte codes), F3 written vertically (Identity-V), F4 a
// Type3 font whose glyph "a" is a filled square and whose glyph "b" shows
// "a" in the same font, F5 a TrueType font whose program is not a font,
// F6 the sans with code A mapped to a text of twelve units.
std::map<unsigned, std::string> FontObjects() {
    const std::string program = ReadFile(kSans);
    std::string widths;
    for (int c = 32; c <= 126; ++c) widths += "600 ";
    const std::string simple = "/FirstChar 32 /LastChar 126 /Widths [" + widths + "] /FontDescriptor 11 0 R";
    std::map<unsigned, std::string> o;
    o[10] = "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans " + simple +
            " /Encoding /WinAnsiEncoding >>";
    o[11] = "<< /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
            "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 700 /StemV 80 /FontFile2 12 0 R >>";
    o[12] = Stream("/Length1 " + std::to_string(program.size()) + " /Filter /ASCIIHexDecode", Hex(program) + ">");
    for (unsigned n : {13u, 15u}) {
        o[n] = "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+DejaVuSans /Encoding /Identity-" +
               std::string(n == 13 ? "H" : "V") + " /DescendantFonts [14 0 R] /ToUnicode 16 0 R >>";
    }
    o[14] = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+DejaVuSans /CIDSystemInfo << /Registry "
            "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 11 0 R /DW 600 /CIDToGIDMap /Identity >>";
    // Glyph 36 of the sans is A, 3 the space.
    o[16] = ToUnicode("<0024> <0041>\n<0003> <0020>\n<0025> <0042>\n", 3, true);
    o[17] = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
            "/CharProcs << /a 18 0 R /b 19 0 R >> /Encoding << /Differences [97 /a /b] >> /FirstChar 97 "
            "/LastChar 98 /Widths [1000 1000] /Resources << /Font << /T3 17 0 R >> >> >>";
    o[18] = Stream("", "1000 0 d0 0 0 800 800 re f");
    o[19] = Stream("", "1000 0 d0 BT /T3 1 Tf (a) Tj ET");
    o[20] = "<< /Type /Font /Subtype /TrueType /BaseFont /BROKEN+Junk " + simple.substr(0, simple.find("/FontDesc")) +
            "/FontDescriptor 21 0 R >>";
    o[21] = "<< /Type /FontDescriptor /FontName /BROKEN+Junk /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
            "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 22 0 R >>";
    o[22] = Stream("", "this is no font program at all, only words");
    o[23] = "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans " + simple +
            " /Encoding /WinAnsiEncoding /ToUnicode 24 0 R >>";
    o[24] = ToUnicode("<41> <004100420043004400450046004700480049004A004B004C>\n", 1, false);
    return o;
}

std::string Document(const std::vector<std::string>& contents) {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (size_t i = 0; i < contents.size(); ++i) kids += std::to_string(100 + 2 * i) + " 0 R ";
    pdf.Obj(2, "<< /Type /Pages /Count " + std::to_string(contents.size()) + " /Kids [" + kids + "] >>");
    pdf.Obj(3, "<< /Font << /F1 10 0 R /F2 13 0 R /F3 15 0 R /F4 17 0 R /F5 20 0 R /F6 23 0 R >> "
               "/ExtGState << /Half << /ca 0.5 /CA 0.5 >> >> >>");
    for (size_t i = 0; i < contents.size(); ++i) {
        const unsigned page = 100 + 2 * i;
        pdf.Obj(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources 3 0 R /Contents " +
                          std::to_string(page + 1) + " 0 R >>");
        pdf.Obj(page + 1, Stream("", contents[i]));
    }
    for (const auto& [n, body] : FontObjects()) pdf.Obj(n, body);
    return pdf.Build("/Root 1 0 R");
}

struct Converted {
    std::string package;
    std::vector<std::string> messages;
};

void Collect(const char* message, void* data) { static_cast<Converted*>(data)->messages.push_back(message); }

// The converter's surroundings as the started program has them.
struct Environment {
    Environment() { PDF::LoadBuiltInResourceDoc(); }
    ~Environment() { PDF::FreeResourceDoc(); }
    PDF::testing::ScopedFreeTypeLibrary freetype;
};

Converted Convert(const std::string& pdf_bytes) {
    Converted out;
    PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(pdf_bytes.data()), pdf_bytes.size());
    const int pages = doc.GetPageCount();
    std::vector<Int32> map(pages + 1, 0);
    for (int i = 1; i <= pages; ++i) map[i] = i;
    auto memory = std::make_unique<Filters::MemoryFilter>(16000, false);
    Filters::MemoryFilter* archive = memory.get();
    TesselinkImpl converter;
    converter.SetErrorCallback(Collect, &out);
    converter.BeginPackage(*doc.GetSDFDoc(), std::move(memory), &map);
    for (int i = 1; i <= pages; ++i) converter.ConvertPage(doc.GetPageIterator(i).Current());
    converter.Finish();
    out.package.assign(reinterpret_cast<const char*>(archive->GetBuffer()), archive->Count());
    return out;
}

std::string Part(const std::string& package, const std::string& name) {
    opc::ZipPackage zip(reinterpret_cast<const unsigned char*>(package.data()), package.size());
    const opc::iPackagePart* part = zip.FindPart(name);
    if (!part) return "<missing>";
    Filters::FilterPtr filter = zip.OpenPart(*part);
    Filters::FilterReader reader(filter.get());
    std::string data;
    for (int c; (c = reader.Get()) >= 0;) data.push_back(static_cast<char>(c));
    return data;
}

std::string Page(const Converted& c, int n = 1) {
    return Part(c.package, "/Documents/1/Pages/" + std::to_string(n) + ".fpage");
}

// The page's elements in order, each as its tag name ("Glyphs", "Path",
// "Canvas", "/Canvas").
std::vector<std::string> ElementOrder(const std::string& page) {
    std::vector<std::string> names;
    for (size_t at = page.find('<'); at != std::string::npos; at = page.find('<', at + 1)) {
        const size_t end = page.find_first_of(" />", at + 2);
        const std::string name = page.substr(at + 1, end - at - 1);
        if (name == "Glyphs" || name == "Path" || name == "Canvas" || name == "/Canvas") names.push_back(name);
    }
    return names;
}

// The start tags of the elements of that name.
std::vector<std::string> Tags(const std::string& page, const std::string& name) {
    std::vector<std::string> tags;
    const std::string open = "<" + name + " ";
    for (size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1))
        tags.push_back(page.substr(at, page.find('>', at) - at + 1));
    return tags;
}

std::string Attribute(const std::string& tag, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const size_t at = tag.find(key);
    if (at == std::string::npos) return "<none>";
    const size_t from = at + key.size();
    return tag.substr(from, tag.find('"', from) - from);
}

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (ReadFile(kSans).empty()) GTEST_SKIP() << "SKIPPED: " << kSans << " (fonts-dejavu-core) is missing";
    }
    Environment m_environment;
};

TEST_F(TextTest, Dump) {
    const char* env = std::getenv("DUMP");
    if (!env) return;
    const Converted c = Convert(Document({env}));
    std::printf("%s\n", Page(c).c_str());
    for (auto& m : c.messages) std::printf("MSG %s\n", m.c_str());
}

}  // namespace
}  // namespace kzr::tesselink
