// Text runs made from Unicode input: the UTF-16 bytes, high byte first, as
// written into a content stream and read back from it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PDF/Content/ContentTestUtil.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/GState.h"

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

}  // namespace
}  // namespace kzr::PDF::testing
