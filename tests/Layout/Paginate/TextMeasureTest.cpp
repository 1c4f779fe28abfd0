// Measuring a text in a style on the pagination context: the extents of the
// style's line, the advance against hb-shape on the same font file, and the
// core's one-entry cache.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include "Common/StringRef.h"
#include "Common/UString.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Layout/Paginate/LayoutFontFixture.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Style/LineMetrics.h"
#include "Layout/Style/SimpleTextStyle.h"
#include "Support/Command.h"
#include "Support/HbShape.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::Layout {
namespace {

constexpr const char* kMeasureSerifFile = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

class TextMeasureTest : public test::BuiltInFontsFixture {
protected:
    void SetUp() override {
        test::BuiltInFontsFixture::SetUp();
        if (!Ready()) return;
        m_core = std::make_unique<PaginationContextCore>(&m_document, &m_document.CurrentDescription(), nullptr,
                                                         nullptr, CoreSettings());
    }
    static SimpleTextStyle Serif(double size) {
        SimpleTextStyle style;
        style.SetFontFace("Liberation Serif");
        style.SetFontSize(size);
        style.SetKerning(false);
        style.SetStandardLigatures(false);
        return style;
    }

    std::unique_ptr<PaginationContextCore> m_core;
};

// The advance is what hb-shape gives the same text on the same file at the
// style's size in layout units (40 to the point); the extents are the face's.
TEST_F(TextMeasureTest, AdvanceAgreesWithHbShapeAndExtentsAreTheFacesLine) {
    KZR_REQUIRE_TOOL("hb-shape");
    if (!std::ifstream(kMeasureSerifFile)) KZR_SKIP_MISSING("fonts-liberation2");
    const std::string text = "Measured words of a line";
    PaginationContext context(*m_core);
    const SimpleTextStyle style = Serif(11);
    const TextMeasurement measured = context.MeasureText(text, style);

    const support::HbShapeResult r = support::RunHbShape({kMeasureSerifFile, text, 440, "-kern,-liga"});
    ASSERT_TRUE(r.ok) << r.output;
    const Int64 tool = r.TotalAdvance();
    EXPECT_GT(measured.m_advance, 0);
    EXPECT_LE(std::llabs(Int64(measured.m_advance) - tool), 2) << "ours " << measured.m_advance << " tool " << tool;

    m_core->m_text.fonts->SetCurrentTextStyle(style, false);
    const LineMetrics metrics = GetLineMetrics(context);
    EXPECT_EQ(measured.m_upper, metrics.ascent);
    EXPECT_EQ(measured.m_lower, metrics.descent);
    EXPECT_GT(measured.m_upper, measured.m_lower);
}

// One entry: the same text in an equal style (another object) is answered
// without shaping; a new text or size shapes, and the entry then holds it.
TEST_F(TextMeasureTest, TheSameTextInAnEqualStyleIsShapedOnce) {
    PaginationContext context(*m_core);
    const SimpleTextStyle style = Serif(11);
    const TextMeasurement first = context.MeasureText("cached", style);
    EXPECT_EQ(m_core->m_measure_shapings, 1u);
    SimpleTextStyle equal = Serif(11);
    equal.SetName("another name");
    const TextMeasurement again = context.MeasureText("cached", equal);
    EXPECT_EQ(m_core->m_measure_shapings, 1u);
    EXPECT_EQ(again.m_advance, first.m_advance);
    EXPECT_EQ(again.m_upper, first.m_upper);

    const TextMeasurement larger = context.MeasureText("cached", Serif(22));
    EXPECT_EQ(m_core->m_measure_shapings, 2u);
    EXPECT_NEAR(larger.m_advance, 2 * first.m_advance, 2);
    context.MeasureText("cached!", Serif(22));
    EXPECT_EQ(m_core->m_measure_shapings, 3u);
    // The entry was replaced: the first answer is shaped again.
    EXPECT_EQ(context.MeasureText("cached", style).m_advance, first.m_advance);
    EXPECT_EQ(m_core->m_measure_shapings, 4u);
    // An empty text has no advance but the style's line.
    const TextMeasurement empty = context.MeasureText("", style);
    EXPECT_EQ(empty.m_advance, 0);
    EXPECT_EQ(empty.m_upper, first.m_upper);
}

}  // namespace
}  // namespace kzr::Layout
