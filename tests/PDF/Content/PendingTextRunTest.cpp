// Pending text runs of the content writer: consecutive text elements become
// one Tj or TJ, positioned runs their own TD moves and ActualText spans;
// checked by the written operators, by the glyphs mutool traces and by the
// text pdftotext extracts.
#include <cctype>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PDF/Content/ContentTestUtil.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/WriterTestUtil.h"
#include "PDF/Page.h"
#include "SDF/Array.h"
#include "SDF/Name.h"
#include "SDF/SaveTestUtil.h"
#include "SDF/Str.h"
#include "Support/Missing.h"

namespace kzr::PDF::testing {
namespace {

const double kNone = std::numeric_limits<double>::quiet_NaN();

// One text element: its bytes, adjustment, and for positioned elements the
// move (kNone: none) and the ActualText bytes.
struct RunSpec {
    const char* bytes;
    double adjustment;
    bool positioned;
    double x;
    double y;
    std::string actual;
};

PDFDoc OnePage(const std::string& font_dict) {
    return OpenObjects({{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << >> >>"},
                        {5, font_dict}});
}

// The runs written in one text object on page 1 (its content replaced).
void WriteRuns(PDFDoc& doc, ElementWriter& writer, const std::vector<RunSpec>& runs) {
    const Font font(ObjOf(doc, 5));
    Page page(ObjOf(doc, 3));
    writer.Begin(page, ElementWriter::e_replacement, true, false);
    ElementBuilder facade;
    std::vector<std::unique_ptr<SDF::Str>> actual_texts;
    writer.WriteElement(facade.CreateTextBeginWithFont(font, 10));
    for (const RunSpec& r : runs) {
        Element& e = facade.CreateTextRun(r.bytes);
        e.SetPosAdjustment(r.adjustment);
        e.SetPositionedRun(r.positioned);
        if (!std::isnan(r.x) || !std::isnan(r.y)) e.SetRunPosition(r.x, r.y);
        if (!r.actual.empty()) {
            actual_texts.push_back(std::make_unique<SDF::Str>(reinterpret_cast<const UInt8*>(r.actual.data()),
                                                              static_cast<UInt32>(r.actual.size())));
            e.SetActualText(actual_texts.back().get());
        }
        writer.WriteElement(e);
    }
    writer.WriteElement(facade.CreateTextEnd());
    writer.End();
}

std::string WrittenRuns(const std::vector<RunSpec>& runs) {
    PDFDoc doc = OnePage(UniformWidthFont(500));
    ElementWriter writer;
    WriteRuns(doc, writer, runs);
    return Lines(StreamText(ObjOf(doc, 3)->FindObj(SDF::Name("Contents"))));
}

struct PendingCase {
    const char* what;
    std::vector<RunSpec> runs;
    const char* expected;  // between "BT" and "ET"
};

const std::string kXy("\0X\0y", 4);

const PendingCase kPendingCases[] = {
    {"three unadjusted elements: one Tj", {{"a", 0, false, kNone, kNone, ""}, {"b", 0, false, kNone, kNone, ""},
                                          {"c", 0, false, kNone, kNone, ""}}, "(abc) Tj\n"},
    {"adjustments 0, -250, 120: one TJ", {{"a", 0, false, kNone, kNone, ""}, {"b", -250, false, kNone, kNone, ""},
                                         {"c", 120, false, kNone, kNone, ""}}, "[(a)-250(b)120(c)] TJ\n"},
    {"a first adjustment", {{"a", -50, false, kNone, kNone, ""}}, "[-50(a)] TJ\n"},
    {"positioned strings: a move each", {{"a", 0, true, 10, 20, ""}, {"b", 0, true, 5, -12, ""}},
     "10 20 TD\n(a) Tj\n5 -12 TD\n(b) Tj\n"},
    {"an unpositioned first string as Tj, the rest grouped",
     {{"a", 0, true, kNone, kNone, ""}, {"b", 0, true, 1, 2, ""}, {"c", 0, true, kNone, kNone, ""},
      {"d", -30, true, kNone, kNone, ""}}, "(a) Tj\n1 2 TD\n(b) Tj\n[(c)-30(d)] TJ\n"},
    {"ActualText spans the moved string", {{"ab", 0, true, 3, 4, kXy}},
     "/Span<</ActualText<FEFF00580079>>> BDC\n3 4 TD\n(ab) Tj\nEMC\n"},
    // Fault: a text with its own byte-order mark was given a second one.
    {"a marked ActualText keeps one mark", {{"ab", 0, true, 3, 4, "\xFE\xFF" + kXy}},
     "/Span<</ActualText<FEFF00580079>>> BDC\n3 4 TD\n(ab) Tj\nEMC\n"},
    // Bytes that end a string or a dictionary stay hex digits.
    {"ActualText bytes cannot end the string", {{"a", 0, true, 0, 0, std::string(">>) Tj (", 8)}},
     "/Span<</ActualText<FEFF3E3E2920546A2028>>> BDC\n0 0 TD\n(a) Tj\nEMC\n"},
    // Fault: an unmoved string with ActualText lost it.
    {"ActualText of an unmoved string", {{"a", 0, true, 1, 1, ""}, {"b", 0, true, kNone, kNone, kXy}},
     "1 1 TD\n(a) Tj\n/Span<</ActualText<FEFF00580079>>> BDC\n[(b)] TJ\nEMC\n"},
    // Fault: an adjusted first string lost its adjustment as Tj.
    {"an adjusted unmoved first string", {{"a", -40, true, kNone, kNone, ""}, {"b", 0, true, 1, 1, ""}},
     "[-40(a)] TJ\n1 1 TD\n(b) Tj\n"},
    {"non-finite moves are no moves",
     {{"a", 0, true, kNone, 5, ""}, {"b", 0, true, HUGE_VAL, 1, ""}, {"c", 0, true, 2, -HUGE_VAL, ""}},
     "(a) Tj\n[(b)(c)] TJ\n"},
    // Fault: mixed, a plain string was joined to the positioned one (and
    // the per-string state fell out of step).
    {"plain after positioned starts a new run",
     {{"a", 0, true, 7, 8, kXy}, {"b", 0, false, kNone, kNone, ""}, {"c", -10, false, kNone, kNone, ""}},
     // The TD left the leading -8: the state of c puts it back.
     "/Span<</ActualText<FEFF00580079>>> BDC\n7 8 TD\n(a) Tj\nEMC\n(b) Tj\n0 TL\n[-10(c)] TJ\n"},
    {"positioned after plain", {{"a", 0, false, kNone, kNone, ""}, {"b", 0, true, 1, 2, ""}},
     "(a) Tj\n1 2 TD\n(b) Tj\n"},
};

class PendingTextRun : public ::testing::TestWithParam<PendingCase> {};

TEST_P(PendingTextRun, WritesTheRunAsOperators) {
    const PendingCase& c = GetParam();
    EXPECT_EQ(WrittenRuns(c.runs), std::string("/F0 10 Tf\nBT\n") + c.expected + "ET\n") << c.what;
}

INSTANTIATE_TEST_SUITE_P(Runs, PendingTextRun, ::testing::ValuesIn(kPendingCases));

TEST(PendingTextRunFlush, APathBetweenTextsFlushesTheRun) {
    PDFDoc doc = OnePage(UniformWidthFont(500));
    const Font font(ObjOf(doc, 5));
    ElementWriter writer;
    writer.Begin(*doc.GetSDFDoc(), false);
    ElementBuilder facade;
    writer.WriteElement(facade.CreateTextBeginWithFont(font, 10));
    writer.WriteElement(facade.CreateTextRun("a"));
    const double points[] = {0, 0};
    const UInt8 types[] = {Element::e_moveto};
    writer.WriteElement(facade.CreatePath(points, 2, types, 1));
    writer.WriteElement(facade.CreateTextRun("b"));
    SDF::Obj* stream = writer.End();
    EXPECT_EQ(Lines(StreamText(stream)), "/F0 10 Tf\nBT\n(a) Tj\n0 0 m\nn\n(b) Tj\n");
}

// Fault: TD sets the leading as well, so a later T* would move by the
// run's last move instead of the element's leading.
TEST(PendingTextRunFlush, NewLineAfterAMoveUsesTheElementsLeading) {
    PDFDoc doc = OpenFile(ReaderFile("BT /F1 10 Tf 12 TL (a) Tj 0 -12 Td (b) Tj ET",
                                     "<< /Font << /F1 5 0 R >> >>", {{5, UniformWidthFont(500)}}));
    ElementReader reader;
    reader.Begin(doc.GetPageIterator().Current());
    ElementWriter writer;
    writer.Begin(*doc.GetSDFDoc(), false);
    bool first = true;
    while (Element* e = reader.Next()) {
        if (e->GetType() == Element::e_text && first) {
            e->SetPositionedRun(true);
            e->SetRunPosition(0, -30);
            first = false;
        }
        writer.WriteElement(*e);
    }
    EXPECT_EQ(Lines(StreamText(writer.End())),
              "BT\n12 TL\n/F0 10 Tf\n0 -30 TD\n(a) Tj\n0 -12 Td\n12 TL\n(b) Tj\nET\n");
}

TEST(PendingTextRunFlush, UsedCodesAreRecordedOnce) {
    std::string font = UniformWidthFont(500);
    font.insert(font.size() - 2, " /_Subst []");
    PDFDoc doc = OnePage(font);
    ElementWriter writer;
    WriteRuns(doc, writer, {{"aba", 0, false, kNone, kNone, ""}, {"a", 0, true, 1, 1, ""}});
    SDF::Obj* used = ObjOf(doc, 5)->FindObj(SDF::Name("_Subst"));
    ASSERT_NE(used, nullptr);
    ASSERT_EQ(used->Size(), 2u);
    EXPECT_EQ(used->GetAt(0)->GetNumber(), 4294967296.0 + double(UInt32('a') << 24));
    EXPECT_EQ(used->GetAt(1)->GetNumber(), 4294967296.0 + double(UInt32('b') << 24));
}

// The text pdftotext extracts from page 1 (ActualText in place of the
// glyphs), without white space. The mutool of Debian 12 (1.21) does not
// apply ActualText to extracted text, so poppler reads it here.
std::string ExtractedText(const SDF::test::ScratchDir& dir, const std::string& pdf) {
    const std::string path = dir.File("page.pdf");
    SDF::test::WriteFile(path, pdf);
    const support::CommandResult r =
        support::RunCommand({"pdftotext", "-f", "1", "-l", "1", path, "-"}, support::ErrorOutput::e_discard);
    EXPECT_EQ(r.status, 0);
    std::string text;
    for (char c : r.output) {
        if (!std::isspace(static_cast<unsigned char>(c))) text.push_back(c);
    }
    return text;
}

TEST(PendingTextRunTools, ToolsReadTheMovesAndTheActualText) {
    if (!support::HaveTool("mutool") || !support::HaveTool("qpdf") || !support::HaveTool("pdftotext")) {
        KZR_SKIP_MISSING("mutool, qpdf or pdftotext");
    }
    PDFDoc doc = OnePage(UniformWidthFont(500));
    ElementWriter writer;
    WriteRuns(doc, writer, {{"AB", 0, true, 50, 200, kXy}, {"CD", 0, true, 100, -30, ""},
                            {"EF", -100, true, kNone, kNone, ""}});
    SDF::test::ScratchDir dir;
    const std::string saved = SDF::test::SaveToString(*doc.GetSDFDoc(), SDF::SDFDoc::e_no_object_streams);
    EXPECT_EQ(SDF::test::QpdfCheckBytes(dir, saved), "");
    EXPECT_EQ(ExtractedText(dir, saved), "XyCDEF");
    // Glyphs 5 wide at size 10; the moves add up from the line start, and
    // -100 puts E one unit further on.
    const std::vector<std::pair<double, double>> expected = {{50, 200}, {55, 200}, {150, 170},
                                                             {155, 170}, {161, 170}, {166, 170}};
    const std::vector<std::pair<double, double>> glyphs = TraceGlyphs(MutoolTrace(saved));
    ASSERT_EQ(glyphs.size(), expected.size());
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        EXPECT_NEAR(glyphs[i].first, expected[i].first, 1e-3) << i;
        EXPECT_NEAR(glyphs[i].second, expected[i].second, 1e-3) << i;
    }
}

}  // namespace
}  // namespace kzr::PDF::testing
