// The element decisions of the page pass: which elements clip and which
// paint, and the move of a character by a TJ adjustment.
#include <string>

#include <gtest/gtest.h>

#include "PDF/Content/ContentTestUtil.h"
#include "PDF/Content/ReaderTestUtil.h"
#include "PDF/Text/TextExtractorFilters.h"

namespace kzr::PDF::testing {
namespace extractor_filters_test {

const char* const kResources =
    "<< /Font << /F1 7 0 R >> "
    "/XObject << /Fm 5 0 R /Im 6 0 R >> "
    "/Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] "
    "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> >> >>";

std::map<unsigned, std::string> Objects() {
    return {{5, StreamBody("", "/Type /XObject /Subtype /Form /BBox [0 0 10 10]")},
            {6, StreamBody("x", "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                                "/ColorSpace /DeviceGray")},
            {7, UniformWidthFont(500)}};
}

// Each element of the page as kind:clips,paints (text with its render
// mode), joined by spaces.
std::string Decisions(const std::string& content) {
    PDFDoc doc = OpenFile(ReaderFile(content, kResources, Objects()));
    ElementReader reader;
    reader.Begin(doc.GetPageIterator().Current());
    std::string out;
    while (Element* e = reader.Next()) {
        if (!out.empty()) out += ' ';
        out += KindName(e->GetType());
        if (e->GetType() == Element::e_text) out += std::to_string(e->GetGState().GetTextRenderMode());
        out += AddsToClip(*e) ? ":c" : ":-";
        out += PaintsSomething(*e) ? "p" : "-";
    }
    reader.End();
    return out;
}

TEST(TextExtractorFilters, ClipAndPaintByKindAndRenderMode) {
    EXPECT_EQ(Decisions("0 0 9 9 re f 0 0 9 9 re S 0 0 9 9 re n 0 0 9 9 re W n 0 0 9 9 re W f"),
              "path:-p path:-p path:-- path:c- path:cp");
    // Mode 5 strokes and clips, yet does not count as adding to the clip.
    EXPECT_EQ(Decisions("BT /F1 12 Tf 0 Tr (a) Tj 3 Tr (a) Tj 4 Tr (a) Tj 5 Tr (a) Tj 6 Tr (a) Tj 7 Tr (a) Tj ET"),
              "BT:-- text0:-p text3:-- text4:cp text5:-p text6:cp text7:c- ET:--");
    EXPECT_EQ(Decisions("/Im Do /Sh sh /Fm Do BI /W 1 /H 1 /BPC 8 /CS /G ID x EI q Q /Span BMC EMC"),
              "image:-p shading:-p form:-p inline:-p q:-- Q:-- BMC:-- EMC:--");
}

TEST(TextExtractorFilters, PositionAdjustmentMovesAlongTheWritingDirection) {
    PDFDoc doc = OpenFile(ReaderFile("BT /F1 12 Tf 50 Tz [250 (a)] TJ ET", kResources, Objects()));
    ElementReader reader;
    reader.Begin(doc.GetPageIterator().Current());
    Element* text = nullptr;
    while (Element* e = reader.Next()) {
        if (e->GetType() == Element::e_text) {
            text = e;
            break;
        }
    }
    ASSERT_NE(text, nullptr);
    ASSERT_DOUBLE_EQ(text->GetPosAdjustment(), 250);
    const GState& gs = text->GetGState();
    double x = 10, y = 20;
    ApplyPosAdjustment(&x, &y, gs, true, gs.GetHorizontalScale() / 100, *text);
    EXPECT_DOUBLE_EQ(x, 10 - 1.5);
    EXPECT_DOUBLE_EQ(y, 20);
    x = 10;
    ApplyPosAdjustment(&x, &y, gs, false, gs.GetHorizontalScale() / 100, *text);
    EXPECT_DOUBLE_EQ(x, 10);
    EXPECT_DOUBLE_EQ(y, 20 - 3);
    reader.End();
}

}  // namespace extractor_filters_test
}  // namespace kzr::PDF::testing
