// An annotation's opacities carried into a graphics state.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "PDF/Annot.h"
#include "PDF/Content/GStateImpl.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"

namespace kzr::PDF {
namespace {

// Runs ApplyOpacity on a one-annotation document for each case and reads both alphas back from the
// graphics state, where /CA alone sets stroke and fill and /ca then overrides the fill.
TEST(AnnotOpacityTest, BothOpacitiesGoIntoTheGraphicsState) {
    const struct {
        const char* entries;
        double stroke;
        double fill;
    } cases[] = {{"", 1, 1}, {"/CA 0.5", 0.5, 0.5}, {"/CA 0.5 /ca 0.25", 0.5, 0.25}};
    for (const auto& c : cases) {
        PDFDoc doc = testing::OpenObjects({{2, "<< /Type /Pages /Count 0 /Kids [] >>"},
                                           {10, std::string("<< /Type /Annot /Subtype /Square ") + c.entries + " >>"}});
        GStateImpl gs;
        // Starting at 0.1, a value no case expects, shows that an annotation without entries
        // writes 1 instead of leaving the state alone.
        gs.SetStrokeAlpha(0.1);
        gs.SetFillAlpha(0.1);
        Annot(testing::ObjOf(doc, 10)).ApplyOpacity(gs);
        EXPECT_EQ(gs.GetStrokeAlpha(), c.stroke) << c.entries;
        EXPECT_EQ(gs.GetFillAlpha(), c.fill) << c.entries;
    }
}

}  // namespace
}  // namespace kzr::PDF
