// The paragraph mark of the hidden-marks display, laid out into a result
// box on the document's measuring core and read back from the handler: the
// signal always, the pilcrow only with hidden marks shown, after or before
// the pen, in the colour of the tracked change's author.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/Model/Group.h"
#include "Layout/Model/MutableParagraph.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationFonts.h"
#include "Layout/Paginate/ParagraphMark.h"
#include "Layout/Paginate/PoolSet.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Stream/BoundingBoxFinder.h"
#include "Layout/Stream/PromiseStream.h"
#include "Layout/Style/SimpleParagraphStyle.h"

namespace kzr::Layout {
namespace {

// Signals, the glyphs' code points with their left and right edges from the
// pen where the mark began, and the fill colour of the text.
class MarkRecorder : public BBoxFindingStream {
public:
    void Signal(const StringRef& text) override { signals.push_back(text.ToString()); }
    void SetTextState(const TextState& state) override {
        fill = state.m_fill_color;
        BBoxFindingStream::SetTextState(state);
    }
    void AddGlyphs(const PositionedGlyphSpan& glyphs) override {
        for (UInt32 i = 0; i < glyphs.m_count; ++i) {
            const PositionedGlyph& g = glyphs.m_data[i];
            characters.push_back(g.m_character);
            left = CurrentX() + g.m_x;
            right = left + g.m_advance;
            if (characters.size() == 1) first_left = left;
        }
        BBoxFindingStream::AddGlyphs(glyphs);
    }
    std::vector<std::string> signals;
    std::vector<Int32> characters;
    Int64 left = 0, right = 0, first_left = 0;
    UInt32 fill = 0;
};

struct MarkRun {
    MarkRecorder recorder;
    bool shown = false;
    Int64 pen_after = 0;
    PaddingX4 padding_before, padding_after;
};

// Draws with `draw` (the working paragraph, the context, the root box) at
// the pen where a paragraph ended.
template <class Draw>
void DrawMarkWith(SimpleFlowDocument& document, SimpleParagraph& source, MarkRun& out, Draw&& draw) {
    PaginationContextCore& core = document.GetMeasuringContext();
    core.Fonts();
    core.m_pools = &document.StandalonePools();
    PaginationContext context(core);
    context.m_available.m_extent[eRightDir] = 400 * 40;
    context.m_available.m_extent[eDownDir] = 400 * 40;
    PromiseStream stream(&out.recorder, &context);
    {
        ResultBox root;
        root.InitRoot(stream, &out.recorder);
        iMutableElement* working = source.AsMutable(nullptr, context);
        ASSERT_TRUE(working && working->IsKind(TypeId::kMutableParagraph));
        root.Block().MoveTo(4000, 800);  // the pen where the paragraph ended
        out.padding_before = root.Block().m_padding;
        out.shown = draw(*static_cast<MutableParagraph*>(working), context, root);
        out.padding_after = root.Block().m_padding;
        root.FinalizeContent(false);
    }
    out.pen_after = out.recorder.CurrentX();
    document.StandalonePools().Sweep();
    core.m_pools = nullptr;
}

void DrawMark(SimpleFlowDocument& document, SimpleParagraph& source, bool before, MarkRun& out) {
    DrawMarkWith(document, source, out, [before](MutableParagraph& paragraph, PaginationContext& context, ResultBox& box) {
        return DrawParagraphMark(paragraph, context, box, before);
    });
}

SimpleParagraph& MarkParagraph(SimpleFlowDocument& document) {
    SimpleParagraph& para = document.AddParagraph();
    StyleHandle style = document.StyleManager().NewTextStyle();
    style.TextStyle()->SetFontFace("Liberation Serif");
    style.TextStyle()->SetFontSize(12);
    para.InsertTextRun("text", style, ChildPosition::End());
    para.GetOrCreateTextStyle()->SetFontFace("Liberation Serif").SetFontSize(12).SetUnderlineStyle(1);
    return para;
}

TEST(ParagraphMark, OnlyTheSignalWithHiddenMarksOff) {
    SimpleFlowDocument document;
    SimpleParagraph& para = MarkParagraph(document);
    MarkRun run;
    DrawMark(document, para, false, run);
    EXPECT_FALSE(run.shown);
    EXPECT_EQ(run.recorder.signals, std::vector<std::string>({"{{ParagraphMark}}"}));
    EXPECT_TRUE(run.recorder.characters.empty());
}

TEST(ParagraphMark, PilcrowAfterOrEndingAtThePenLeavingThePaddings) {
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "before" : "after");
        SimpleFlowDocument document;
        document.PaginationOptions().SetShowHiddenMarks(true);
        SimpleParagraph& para = MarkParagraph(document);
        MarkRun run;
        DrawMark(document, para, before, run);
        EXPECT_TRUE(run.shown);
        // The drawn pilcrow is a text piece: its text follows as a signal.
        EXPECT_EQ(run.recorder.signals, std::vector<std::string>({"{{ParagraphMark}}", "\xC2\xB6"}));
        ASSERT_EQ(run.recorder.characters, std::vector<Int32>({0xB6}));
        EXPECT_GT(run.recorder.right, run.recorder.left);
        if (before) {
            // Ends at the pen, which comes back there.
            EXPECT_EQ(run.recorder.right, 4000);
        } else {
            EXPECT_EQ(run.recorder.left, 4000);
        }
        EXPECT_TRUE(run.padding_after == run.padding_before);
    }
}

TEST(ParagraphMark, TrackedChangesShownMarkedColourTheMarkByItsAuthor) {
    struct Case {
        const char* what;
        Int32 mode;
        bool changed;
        bool coloured;
    };
    const Case cases[] = {
        {"marked, changed", 2, true, true},
        {"marked, unchanged", 2, false, false},
        {"not marked", 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimpleFlowDocument document;
        document.PaginationOptions().SetShowHiddenMarks(true);
        document.PaginationOptions().SetTrackedChangesMode(c.mode);
        SimpleParagraph& para = MarkParagraph(document);
        SimpleTrackChangesManager& changes = document.TrackChangesManager();
        iAuthorManager::Author* author = changes.FindOrAddAuthor("Ann");
        if (c.changed) changes.AddChange(e_change_insertion, &para, author, 1);
        PaginationContext context(document.GetMeasuringContext());
        EXPECT_EQ(TrackedChangeAuthorColor(&para, context), c.coloured ? author->GetColor() : 0u);
        MarkRun run;
        DrawMark(document, para, false, run);
        ASSERT_EQ(run.recorder.characters.size(), 1u);
        if (c.coloured) EXPECT_EQ(run.recorder.fill, author->GetColor());
        else EXPECT_NE(run.recorder.fill, author->GetColor());
    }
}

// The section a paragraph ends: for the last paragraph of a body section only (inside a group too),
// whose following section gives the break (the line builder's NextSectionValue).
TEST(ParagraphMark, SectionBreakAfterTheLastParagraphOfASection) {
    SimpleFlowDocument document;
    DocumentSection& one = document.CurrentSection();
    SimpleParagraph& first = document.AddParagraph();
    SimpleParagraph& last = document.AddParagraph();
    DocumentSection& two = document.AddSection();
    two.SetPageBreakType(4);
    SimpleGroup* group = two.AddChild<SimpleGroup>(ChildPosition::End());
    ASSERT_NE(group, nullptr);
    SimpleParagraph* in_group = group->AddChild<SimpleParagraph>(ChildPosition::End());
    DocumentSection& three = document.AddSection();
    three.SetPageBreakType(5);
    SimpleParagraph* final_paragraph = three.AddChild<SimpleParagraph>(ChildPosition::End());
    DocumentSection* header = document.CurrentSection().CreateHeaderFooter(eHeaderSection, eOddPages);
    ASSERT_TRUE(header && in_group && final_paragraph);
    SimpleParagraph* in_header = header->AddChild<SimpleParagraph>(ChildPosition::End());
    EXPECT_EQ(SectionEndedBy(&first), nullptr);
    EXPECT_EQ(SectionEndedBy(&last), &one);
    EXPECT_EQ(SectionEndedBy(in_group), &two);
    EXPECT_EQ(SectionEndedBy(final_paragraph), &three);
    EXPECT_EQ(SectionEndedBy(in_header), nullptr);
    EXPECT_EQ(SectionEndedBy(nullptr), nullptr);
}

}  // namespace
}  // namespace kzr::Layout
