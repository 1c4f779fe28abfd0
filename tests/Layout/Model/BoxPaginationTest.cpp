// Boxes through the whole pagination: what the page receives from a box
// with a background, in the order the output draws it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/Model/MutableBox.h"
#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Stream/BoundingBoxFinder.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {
namespace {

constexpr UInt32 kBoxBackground = 0xFF808080u;

// The drawing order: "fill" where the background's colour is set, "text"
// for each glyph run.
class BoxOrderRecorder : public BBoxFindingStream {
public:
    void SetFillColor(UInt32 color) override {
        if (color == kBoxBackground) m_events.push_back("fill");
        BBoxFindingStream::SetFillColor(color);
    }
    void AddGlyphs(const PositionedGlyphSpan& glyphs) override {
        m_events.push_back("text");
        BBoxFindingStream::AddGlyphs(glyphs);
    }
    std::vector<std::string> m_events;
};

// A box sized later on an axis (it expands or is distributed there, and its
// group positions it afterwards) knows its size only in the second pass; its
// background still goes under its text, not over it.
TEST(BoxPagination, TheBackgroundGoesUnderTheTextWhateverTheSizingModes) {
    const UInt8 modes[] = {eBoxSizeFixed, eBoxExpandToFillStrict, eBoxExpandToFill, eBoxExpandToContents,
                           eBoxDistribute};
    for (const UInt8 h : modes) {
        for (const UInt8 v : {UInt8(eBoxSizeFixed), UInt8(eBoxExpandToContents)}) {
            SCOPED_TRACE("horizontal " + std::to_string(h) + ", vertical " + std::to_string(v));
            SimpleFlowDocument document;
            iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
            d.SetPageSize(400, 400);
            d.SetMargins(20, 20, 20, 20);
            SimpleBox* box = document.CurrentSection().AddBox(ChildPosition::End());
            box->SetWidth(100);
            box->SetHeight(50);
            box->SetHorizontalScalability(h);
            box->SetVerticalScalability(v);
            box->SetBackground(kBoxBackground);
            StyleHandle style = document.StyleManager().NewTextStyle();
            style.TextStyle()->SetFontFace("Liberation Serif");
            style.TextStyle()->SetFontSize(11);
            box->AddParagraph(ChildPosition::End())->InsertTextRun("inside", style, ChildPosition::End());
            PaginationSettings settings;
            settings.SetFontData(BuiltInFontData());
            BoxOrderRecorder recorder;
            ASSERT_TRUE(PaginateAll(document, document.CurrentDescription(), recorder, settings));
            EXPECT_EQ(recorder.m_events, (std::vector<std::string>{"fill", "text"}));
        }
    }
}

}  // namespace
}  // namespace kzr::Layout
