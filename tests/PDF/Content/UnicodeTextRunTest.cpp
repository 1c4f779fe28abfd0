// Text runs made from Unicode input: the UTF-16 bytes, high byte first, as
// written into a content stream and read back from it; and text in the codes
// of a simple or a composite font, read back by pdftotext.
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PDF/Content/ContentTestUtil.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/GState.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Page.h"
#include "SDF/SaveTestUtil.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::PDF::testing {
namespace {

struct ReadRun {
    std::string bytes;
    double size;
};

TEST(UnicodeTextRunTest, CodePointsAndUnitsSurviveAWrittenStream) {
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Kids [] /Count 0 >>"}, {5, UniformWidthFont(500)}});
    const Font font(ObjOf(doc, 5));
    ElementBuilder build;
    ElementWriter writer;
    writer.Begin(*doc.GetSDFDoc(), false);
    writer.WriteElement(build.CreateTextBeginWithFont(font, 10));
    const UInt32 code_points[] = {0x41, 0x20AC, 0x1F600, 0x10FFFF, 0x110000};
    for (UInt32 cp : code_points) writer.WriteElement(build.CreateCodePointTextRun(cp));
    const UInt16 units[] = {0x0627, 0xD83D, 0xDE00};
    writer.WriteElement(build.CreateUTF16TextRunWithFont(units, 3, font, 14));
    writer.WriteElement(build.CreateTextEnd());
    SDF::Obj* stream = writer.End();

    ElementReader reader;
    reader.Begin(stream, nullptr);
    std::vector<ReadRun> runs;
    while (Element* e = reader.Next()) {
        if (e->GetType() != Element::e_text) continue;
        runs.push_back({std::string(reinterpret_cast<const char*>(e->GetTextData()), e->GetTextDataSize()),
                        e->GetGState().GetFontSize()});
    }
    reader.End();
    // The writer joins the runs of one font and size into one string: A,
    // the euro sign, U+1F600 as a surrogate pair, U+10FFFF, and U+FFFD for
    // the number beyond it.
    const std::vector<ReadRun> want = {
        {std::string("\x00\x41\x20\xAC\xD8\x3D\xDE\x00\xDB\xFF\xDF\xFF\xFF\xFD", 14), 10},
        {std::string("\x06\x27\xD8\x3D\xDE\x00", 6), 14},
    };
    ASSERT_EQ(runs.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(runs[i].bytes, want[i].bytes) << i;
        EXPECT_EQ(runs[i].size, want[i].size) << i;
    }
}

// Object 5 a simple font with WinAnsi codes, 6 ZapfDingbats, 7 a composite
// font of two-byte codes with a ToUnicode map that gives each code back.
PDFDoc FontsPage() {
    // The standard fonts' widths come from tables the toolkit builds at start.
    static const bool widths = (Fnt::BuildBase14WidthTables(), true);
    (void)widths;
    const std::string to_unicode =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Back def /CMapType 2 def\n"
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
        "3 beginbfrange <0000> <00FF> <0000> <0400> <04FF> <0400> <4E00> <4EFF> <4E00> endbfrange\n"
        "endcmap CMapName currentdict /CMap defineresource pop end end";
    return OpenObjects(
        {{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << >> >>"},
         {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
         {6, "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>"},
         {7, "<< /Type /Font /Subtype /Type0 /BaseFont /Wide /Encoding /Identity-H /DescendantFonts [8 0 R] "
             "/ToUnicode 9 0 R >>"},
         {8, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Wide /CIDSystemInfo << /Registry (Adobe) "
             "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 10 0 R /DW 1000 /CIDToGIDMap /Identity >>"},
         {9, "<< /Length LEN >>\nstream\n" + to_unicode + "\nendstream"},
         {10, "<< /Type /FontDescriptor /FontName /Wide /Flags 4 /FontBBox [0 -200 1000 800] /ItalicAngle 0 "
              "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>"}});
}

const Int32 kNoLength = -100;

struct FromUnicodeCase {
    const char* what;
    UInt32 font;  // object number in FontsPage
    const char* text;  // UTF-8
    Int32 length;  // kNoLength: TjFromUnicode
    std::string bytes;
    const char* extracted;  // what pdftotext reads back; null: not asked
};

const FromUnicodeCase kFromUnicodeCases[] = {
    // The euro sign is 0x80 in WinAnsi, not its low byte 0xAC.
    {"simple font: the codes of its encoding", 5, u8"A\u20AC\u00E9", kNoLength, "A\x80\xE9", u8"A\u20AC\u00E9"},
    {"simple font: a unit it cannot encode is byte 0", 5, u8"A\u4E2DB", -1, std::string("A\0B", 3), nullptr},
    {"the first length units", 5, "ABC", 2, "AB", "AB"},
    {"a length beyond the text takes the text", 5, "ABC", 50, "ABC", "ABC"},
    {"a negative length takes the text", 5, "ABC", -1, "ABC", "ABC"},
    {"empty text: a run of no bytes", 5, "", kNoLength, "", ""},
    // ZapfDingbats codes are given as units: 0x34 is the heavy check mark,
    // also when the unit is that mark's own code point.
    {"ZapfDingbats: the unit's low byte", 6, "4", kNoLength, "\x34", u8"\u2714"},
    {"ZapfDingbats: the low byte, not a mapping", 6, u8"\u2734", -1, "\x34", u8"\u2714"},
    {"composite font: two bytes a unit, high first", 7, u8"A\u0434\u4E2D", kNoLength, std::string("\0A\x04\x34\x4E\x2D", 6),
     u8"A\u0434\u4E2D"},
    {"composite font: the first length units", 7, u8"A\u0434\u4E2D", 2, std::string("\0A\x04\x34", 4),
     u8"A\u0434"},
};

// The text pdftotext reads from page 1, without white space.
std::string Extracted(const std::string& pdf) {
    SDF::test::ScratchDir dir;
    const support::CommandResult r = support::RunCommand({"pdftotext", dir.Write("page.pdf", pdf), "-"},
                                                         support::ErrorOutput::e_discard);
    EXPECT_EQ(r.status, 0);
    std::string text;
    for (char c : r.output) {
        if (!std::isspace(static_cast<unsigned char>(c)) && c != '\f') text.push_back(c);
    }
    return text;
}

TEST(TextFromUnicodeTest, RunsInTheCodesOfTheFont) {
    const bool tools = support::HaveTool("pdftotext") && support::HaveTool("qpdf");
    for (const FromUnicodeCase& c : kFromUnicodeCases) {
        SCOPED_TRACE(c.what);
        PDFDoc doc = FontsPage();
        const Font font(ObjOf(doc, c.font));
        ElementWriter writer;
        writer.Begin(Page(ObjOf(doc, 3)), ElementWriter::e_replacement, true, false);
        ElementBuilder build;
        writer.WriteElement(build.CreateTextBeginWithFont(font, 12));
        const UString text = UString::FromStdStringUtf8(c.text);
        Element& run = c.length == kNoLength ? build.TjFromUnicode(text, font)
                                             : build.TjFromUnicodeN(text, font, c.length);
        run.SetTextMatrix(1, 0, 0, 1, 20, 150);
        ASSERT_EQ(run.GetType(), Element::e_text);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(run.GetTextData()), run.GetTextDataSize()), c.bytes);
        writer.WriteElement(run);
        writer.WriteElement(build.CreateTextEnd());
        writer.End();
        if (!tools || !c.extracted) continue;
        const std::string saved = SDF::test::SaveToString(*doc.GetSDFDoc(), SDF::SDFDoc::e_no_object_streams);
        SDF::test::ScratchDir dir;
        EXPECT_EQ(SDF::test::QpdfCheckBytes(dir, saved), "");
        EXPECT_EQ(Extracted(saved), c.extracted);
    }
    if (!tools) KZR_SKIP_MISSING("pdftotext or qpdf");
}

}  // namespace
}  // namespace kzr::PDF::testing
