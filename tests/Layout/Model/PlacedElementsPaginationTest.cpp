// Boxes and images through the whole pagination: what the page receives
// from them, where and in which order.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/Model/MutableBox.h"
#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/SimpleImage.h"
#include "Layout/Style/ImageDescription.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleSignal.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Stream/BoundingBoxFinder.h"
#include "PlacedElementsFixture.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/TabStops.h"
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
            const StyleHandle style = PlacedElementsPage(document);
            SimpleBox* box = document.CurrentSection().AddBox(ChildPosition::End());
            box->SetWidth(100);
            box->SetHeight(50);
            box->SetHorizontalScalability(h);
            box->SetVerticalScalability(v);
            box->SetBackground(kBoxBackground);
            box->AddParagraph(ChildPosition::End())->InsertTextRun("inside", style, ChildPosition::End());
            BoxOrderRecorder recorder;
            ASSERT_TRUE(PlacedElementsPaginate(document, recorder));
            EXPECT_EQ(recorder.m_events, (std::vector<std::string>{"fill", "text"}));
        }
    }
}

// Where images and text are drawn: the image's rectangle (it is drawn
// right and down of the pen) and each run's first glyph.
class ImageSpaceRecorder : public BBoxFindingStream {
public:
    struct Run {
        std::string text;
        Int64 x, y;
    };
    void OnImage(const ImageDescription& image) override {
        m_image = LayoutRect{SaturateToInt32(CurrentX()), SaturateToInt32(CurrentY()), image.m_width, image.m_height};
        BBoxFindingStream::OnImage(image);
    }
    void AddGlyphs(const PositionedGlyphSpan& glyphs) override {
        Run run{{}, CurrentX() + glyphs.m_data[0].m_x, CurrentY() + glyphs.m_data[0].m_y};
        for (UInt32 i = 0; i < glyphs.m_count; ++i) run.text.push_back(char(glyphs.m_data[i].m_character));
        m_runs.push_back(run);
        BBoxFindingStream::AddGlyphs(glyphs);
    }
    const Run* Find(const std::string& text) const {
        for (const Run& run : m_runs)
            if (run.text == text) return &run;
        return nullptr;
    }
    LayoutRect m_image{};
    std::vector<Run> m_runs;
};

// An image takes its size where it is placed: the paragraph after an image
// of the flow starts below it, and the text after an image in a line starts
// past it, with the next line below it. (The image took no space, and the
// text after it was drawn over it.)
TEST(ImagePagination, AnImageTakesItsSizeInTheFlowAndInItsLine) {
    for (const bool inline_image : {false, true}) {
        SCOPED_TRACE(inline_image ? "in a line" : "in the flow");
        SimpleFlowDocument document;
        const StyleHandle style = PlacedElementsPage(document);
        SimpleParagraph& first = document.AddParagraph();
        first.InsertTextRun("before", style, ChildPosition::End());
        SimpleImage* image = inline_image ? first.AddImage(ChildPosition::End())
                                          : document.CurrentSection().AddImage(ChildPosition::End());
        ASSERT_NE(image, nullptr);
        image->SetWidth(100);
        image->SetHeight(80);
        if (inline_image) first.InsertTextRun("tail", style, ChildPosition::End());
        document.AddParagraph().InsertTextRun("after", style, ChildPosition::End());
        ImageSpaceRecorder recorder;
        ASSERT_TRUE(PlacedElementsPaginate(document, recorder));
        ASSERT_EQ(recorder.m_image.width, 4000);
        ASSERT_EQ(recorder.m_image.height, 3200);
        const ImageSpaceRecorder::Run* before = recorder.Find("before");
        const ImageSpaceRecorder::Run* after = recorder.Find("after");
        ASSERT_TRUE(before && after);
        // 11 pt text reaches about 10 pt (392 units) above its baseline.
        EXPECT_GE(after->y - 392, Int64{recorder.m_image.y} + recorder.m_image.height);
        if (inline_image) {
            const ImageSpaceRecorder::Run* tail = recorder.Find("tail");
            ASSERT_TRUE(tail);
            EXPECT_GE(recorder.m_image.x, before->x + 1);
            EXPECT_GE(tail->x, Int64{recorder.m_image.x} + recorder.m_image.width);
            EXPECT_EQ(tail->y, before->y);
        } else {
            EXPECT_GE(recorder.m_image.y, before->y);
        }
    }
}

// A negative size from the document takes no room: the paragraph after
// the image is not pulled up over the one before it.
TEST(ImagePagination, ANegativeSizeTakesNoRoom) {
    SimpleFlowDocument document;
    const StyleHandle style = PlacedElementsPage(document);
    document.AddParagraph().InsertTextRun("before", style, ChildPosition::End());
    SimpleImage* image = document.CurrentSection().AddImage(ChildPosition::End());
    image->SetWidth(-100);
    image->SetHeight(-80);
    document.AddParagraph().InsertTextRun("after", style, ChildPosition::End());
    ImageSpaceRecorder recorder;
    ASSERT_TRUE(PlacedElementsPaginate(document, recorder));
    const ImageSpaceRecorder::Run* before = recorder.Find("before");
    const ImageSpaceRecorder::Run* after = recorder.Find("after");
    ASSERT_TRUE(before && after);
    EXPECT_GT(after->y, before->y);
}

}  // namespace
}  // namespace kzr::Layout

namespace kzr::Layout {
namespace {

// The fill of a leader: the text state it starts with, its glyphs, and
// where the text after the tab begins.
class LeaderRecorder : public BBoxFindingStream {
public:
    void SetTextState(const TextState& state) override {
        m_state = state;
        m_font_since_state = false;
        BBoxFindingStream::SetTextState(state);
    }
    void SetFont(FontRequest& request, const Int32 metrics[3], FreeTypeFace* face) override {
        m_font_since_state = true;
        BBoxFindingStream::SetFont(request, metrics, face);
    }
    void Signal(const StringRef& text) override {
        const std::string signal(text.data(), text.size());
        if (signal == "{{ExpectFillText}}1") {
            m_in_fill = true;
            m_fill_state = m_state;
            m_fill_font = m_font_since_state;
        }
        if (signal == "{{ExpectFillText}}0") m_in_fill = false;
        BBoxFindingStream::Signal(text);
    }
    void AddGlyphs(const PositionedGlyphSpan& glyphs) override {
        if (glyphs.m_count > 0) {
            const Int64 x = CurrentX() + glyphs.m_data[0].m_x;
            if (m_in_fill) {
                m_fill_x = x;
                m_fill_count += glyphs.m_count;
                m_fill_advance = glyphs.m_data[0].m_advance;
            } else if (glyphs.m_data[0].m_character == '1') {
                m_after_x = x;
            }
        }
        BBoxFindingStream::AddGlyphs(glyphs);
    }
    TextState m_state{};
    TextState m_fill_state{};
    bool m_in_fill = false;
    bool m_font_since_state = false;
    bool m_fill_font = false;
    Int64 m_fill_x = -1, m_after_x = -1;
    UInt32 m_fill_count = 0;
    Int32 m_fill_advance = 0;
};

// A dotted leader up to a left stop: whole dots end to end, drawn with the
// face they were shaped with, and its text state records the part of the
// gap that no whole dot covers.
TEST(LeaderPagination, TheLeadersTextStateAndFontComeBeforeItsCopies) {
    for (const Int32 stop_pt : {200, 203, 211}) {
        SCOPED_TRACE(stop_pt);
        SimpleFlowDocument document;
        const StyleHandle style = PlacedElementsPage(document);
        SimpleParagraphStyle paragraph_style;
        Tab stop;
        stop.SetPosition(stop_pt * 40);
        stop.SetFillString(".");
        paragraph_style.AddTab(stop);
        SimpleParagraph& paragraph = document.AddParagraph(&paragraph_style);
        paragraph.InsertTextRun("Chapter", style, ChildPosition::End());
        paragraph.InsertSignal(SignalTab, ChildPosition::End());
        paragraph.InsertTextRun("17", style, ChildPosition::End());
        LeaderRecorder recorder;
        ASSERT_TRUE(PlacedElementsPaginate(document, recorder));
        ASSERT_GT(recorder.m_fill_count, 10u);
        ASSERT_GT(recorder.m_fill_advance, 0);
        ASSERT_GT(recorder.m_after_x, recorder.m_fill_x);
        const Int64 gap = recorder.m_after_x - recorder.m_fill_x;
        EXPECT_EQ(recorder.m_fill_count, UInt32(gap / recorder.m_fill_advance));
        EXPECT_EQ(recorder.m_fill_state.m_unused, Int32(gap % recorder.m_fill_advance));
        EXPECT_TRUE(recorder.m_fill_font);
    }
}

}  // namespace
}  // namespace kzr::Layout

namespace kzr::Layout {
namespace {

// Where the glyph runs begin and end, across the page.
class RunSpanRecorder : public BBoxFindingStream {
public:
    void AddGlyphs(const PositionedGlyphSpan& glyphs) override {
        if (glyphs.m_count > 0) {
            const PositionedGlyph& last = glyphs.m_data[glyphs.m_count - 1];
            m_start = std::min(m_start, CurrentX() + glyphs.m_data[0].m_x);
            m_end = std::max(m_end, CurrentX() + last.m_x + last.m_advance);
        }
        BBoxFindingStream::AddGlyphs(glyphs);
    }
    Int64 m_start = INT64_MAX;
    Int64 m_end = INT64_MIN;
};

// A box that centres its content centres its paragraph's lines: a long
// paragraph fills the box from its left edge and stays inside it, a short
// one sits in its middle. (The paragraph, which reports its width as its
// margin, started at the box's middle and ran past its right edge.)
TEST(BoxPagination, ACentredBoxCentresItsParagraphsLines) {
    struct Case {
        const char* text;
        bool long_text;
    };
    const Case cases[] = {
        {"one two three four five six seven eight nine ten eleven twelve thirteen fourteen", true},
        {"short", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SimpleFlowDocument document;
        const StyleHandle style = PlacedElementsPage(document);
        SimpleBox* box = document.CurrentSection().AddBox(ChildPosition::End());
        box->SetWidth(200);
        box->SetHeight(100);
        box->SetHorizontalJustification(2);
        box->AddParagraph(ChildPosition::End())->InsertTextRun(c.text, style, ChildPosition::End());
        RunSpanRecorder recorder;
        ASSERT_TRUE(PlacedElementsPaginate(document, recorder));
        // The box spans 20 pt to 220 pt of the page.
        const Int64 left = 20 * 40, right = 220 * 40;
        EXPECT_GE(recorder.m_start, left);
        EXPECT_LE(recorder.m_end, right);
        if (c.long_text) {
            EXPECT_LT(recorder.m_start, left + 10 * 40);
        } else {
            // As far from either edge, to a unit of rounding.
            EXPECT_NEAR(recorder.m_start - left, right - recorder.m_end, 2);
        }
    }
}

}  // namespace
}  // namespace kzr::Layout
