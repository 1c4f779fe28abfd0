// Line signals and line acceptance: tag and caption texts, separator
// widths, comment areas, page labels, the space before a paragraph and the
// acceptance of a line; then what each signal does to a paragraph's line
// builder.
#include "Layout/Paginate/LineSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "Common/Exception.h"
#include "Layout/Model/CommentMarker.h"
#include "Layout/Model/LineTextServices.h"
#include "Layout/Model/MutableLeafElements.h"
#include "Layout/Model/MutableParagraph.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleSignal.h"
#include "Layout/Model/TextShaping.h"
#include "Layout/Model/WorkingElements.h"
#include "Layout/Paginate/LineBuilder.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Stream/PromiseStream.h"
#include "Layout/Stream/StreamTestLog.h"
#include "Layout/Style/LineMetrics.h"
#include "Layout/Style/SimpleListItemInfo.h"
#include "Layout/Style/SimpleListStyle.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/SimpleTextStyle.h"

namespace kzr::Layout {
namespace {

TEST(LineSignalTexts, ReferenceTargetsLeaveGeneratedNamesOut) {
    EXPECT_EQ(ReferenceTargetTagText(7, "_Toc1"), "<<#NonStruct::7>>");
    EXPECT_EQ(ReferenceTargetTagText(7, "intro"), "<<#NonStruct::7>>intro");
    EXPECT_EQ(ReferenceTargetTagText(7, ""), "<<#NonStruct::7>>");
}

TEST(LineSignalTexts, CaptionsUseNoBreakSpacesButThePlainOne) {
    EXPECT_EQ(std::string(kPageBreakCaption), "Page\xC2\xA0" "Break");
    EXPECT_EQ(SectionBreakCaption(1), "Section\xC2\xA0" "Break\xC2\xA0(Next\xC2\xA0Page)");
    EXPECT_EQ(SectionBreakCaption(5), "Section\xC2\xA0" "Break\xC2\xA0(Next\xC2\xA0" "Column)");
    for (Int32 kind = 1; kind <= 5; ++kind)
        EXPECT_EQ(std::string(SectionBreakCaption(kind)).find(' '), std::string::npos) << kind;
    EXPECT_EQ(SectionBreakCaption(0), "Section Break");
    EXPECT_EQ(SectionBreakCaption(9), "Section Break");
}

TEST(LineSignalTexts, SeparatorsAndPageLabels) {
    // A 500-point column.
    EXPECT_EQ(SeparatorWidth(500 * 40, false), 5760);
    EXPECT_EQ(SeparatorWidth(500 * 40, true), 20000);
    EXPECT_EQ(SeparatorWidth(100 * 40, false), 4000);
    EXPECT_EQ(SeparatorWidth(-30, true), 0);
    EXPECT_EQ(SeparatorWidth(Int64(INT32_MAX) * 4, true), INT32_MAX);
    EXPECT_EQ(ReferencePageLabel("", "12"), "12");
    EXPECT_EQ(ReferencePageLabel("3", "iv"), "3-iv");
}

TEST(LineCommentArea, EmptyAndAnchoredAreas) {
    // A comment that begins and ends at one point of a line 400 units high.
    CommentAreaInput point;
    point.m_closing = true;
    point.m_has_anchor = true;
    point.m_default_upper = 300;
    point.m_default_lower = 100;
    CommentArea area = ComputeCommentArea(point);
    ASSERT_TRUE(area.m_emit);
    EXPECT_EQ(area.m_width, kEmptyCommentWidth);
    EXPECT_EQ(area.m_height, 400);
    EXPECT_EQ(area.m_x, -kEmptyCommentWidth);
    EXPECT_EQ(area.m_y, -300);  // from the line's top

    // Not closing on an empty range: nothing.
    CommentAreaInput open;
    open.m_extent[2] = 500;
    EXPECT_FALSE(ComputeCommentArea(open).m_emit);

    // Anchored 200 units into a line that now reaches 900: the area covers
    // from the anchor on.
    CommentAreaInput anchored;
    anchored.m_extent[1] = 300;
    anchored.m_extent[2] = 900;
    anchored.m_extent[3] = 100;
    anchored.m_has_anchor = true;
    anchored.m_anchor = 200;
    area = ComputeCommentArea(anchored);
    EXPECT_EQ(area.m_width, 700);
    EXPECT_EQ(area.m_x, -700);
    anchored.m_reordering = true;
    EXPECT_EQ(ComputeCommentArea(anchored).m_width, 700);

    // Extreme extents saturate instead of wrapping.
    CommentAreaInput huge;
    huge.m_extent[0] = INT32_MAX;
    huge.m_extent[2] = INT32_MAX;
    huge.m_extent[3] = 10;
    huge.m_closing = true;
    area = ComputeCommentArea(huge);
    EXPECT_EQ(area.m_width, INT32_MAX);
    EXPECT_EQ(area.m_x, INT32_MIN);
}

TEST(LineSpaceBefore, Formula) {
    struct Case {
        const char* name;
        SpaceBeforeInput in;
        Int32 value;
        Int32 out;  // -1: no out value
    };
    auto make = [](Int32 mode, Int32 R, Int32 S, Int32 T) {
        SpaceBeforeInput in;
        in.m_layout_mode = mode;
        in.m_border_top = R;
        in.m_space_before = S;
        in.m_text_height = T;
        in.m_has_predecessor = true;
        return in;
    };
    SpaceBeforeInput suppressed = make(1, 30, 500, 400);
    suppressed.m_suppressed = true;
    SpaceBeforeInput kept = suppressed;
    kept.m_keeps_space_before = true;
    SpaceBeforeInput automatic_first = make(2, 0, 560, 400);
    automatic_first.m_automatic = true;
    automatic_first.m_has_predecessor = false;
    SpaceBeforeInput text_height = make(1, 0, 100, 400);
    text_height.m_text_height_option = true;
    SpaceBeforeInput negative = make(0, 30, -500, 100);
    SpaceBeforeInput carried = make(2, 0, 200, 100);
    carried.m_carried = 40;
    const Case cases[] = {
        {"mode 2: S + R", make(2, 30, 500, 400), 530, 400},
        {"small S below the text height with a border: T", make(2, 30, 100, 400), 430, 400},
        {"small S without a border stays", make(2, 0, 100, 400), 100, 100},
        {"carried spacing", carried, 240, 100},
        {"top of page: only the border", suppressed, 30, -1},
        {"kept at the top of the page", kept, 530, 400},
        {"automatic, first paragraph: S is 0", automatic_first, 0, 0},
        // The line brings its own height: the text height is not added.
        {"mode 1 with the text-height option: R + S", text_height, 100, 400},
        {"other modes: R + S", make(0, 30, 500, 400), 530, 400},
        {"S negative: R", negative, 30, 100},
    };
    for (const Case& c : cases) {
        const SpaceBefore got = ComputeSpaceBeforeValue(c.in);
        EXPECT_EQ(got.m_value, c.value) << c.name;
        EXPECT_EQ(got.m_has_out ? got.m_out : -1, c.out) << c.name;
    }
}

TEST(LineSpaceBefore, TopOfPageSuppression) {
    TopOfPageInput top;
    top.m_layout_mode = 1;
    top.m_layout_version = 14;
    top.m_page_counter = 2;
    top.m_nothing_placed = true;
    top.m_section_page_index = 1;
    EXPECT_TRUE(SuppressesSpaceBefore(top));
    // Mode 1 keeps it on the first page and on a section's first page, and
    // below anything placed on the page.
    TopOfPageInput first_page = top;
    first_page.m_page_counter = 1;
    EXPECT_FALSE(SuppressesSpaceBefore(first_page));
    TopOfPageInput section_start = top;
    section_start.m_section_page_index = 0;
    EXPECT_FALSE(SuppressesSpaceBefore(section_start));
    TopOfPageInput placed = top;
    placed.m_nothing_placed = false;
    EXPECT_FALSE(SuppressesSpaceBefore(placed));
    TopOfPageInput header = top;
    header.m_flags = 0x400;
    EXPECT_FALSE(SuppressesSpaceBefore(header));
    TopOfPageInput own = top;
    own.m_own_flag = true;
    EXPECT_FALSE(SuppressesSpaceBefore(own));
    own.m_layout_version = 15;
    EXPECT_TRUE(SuppressesSpaceBefore(own));
    TopOfPageInput mode3;
    mode3.m_layout_mode = 3;
    EXPECT_TRUE(SuppressesSpaceBefore(mode3));
    mode3.m_has_predecessor = true;
    EXPECT_FALSE(SuppressesSpaceBefore(mode3));
    // Modes 0 and 2 never drop it.
    for (const Int32 mode : {0, 2}) {
        TopOfPageInput other = top;
        other.m_layout_mode = mode;
        EXPECT_FALSE(SuppressesSpaceBefore(other)) << "mode " << mode;
    }
}

TEST(LineAcceptance, FitsForcedOversizeAndNoRoom) {
    struct Case {
        const char* name;
        LineAcceptInput in;
        bool accepted;
    };
    auto make = [](bool fits, UInt32 flags, Int64 remaining) {
        LineAcceptInput in;
        in.m_fits = fits;
        in.m_block_flags = flags;
        in.m_remaining_block_extent = remaining;
        return in;
    };
    LineAcceptInput oversize = make(false, 0, 0);
    oversize.m_placed_oversize = true;
    LineAcceptInput forbidden = oversize;
    forbidden.m_core_forbids_oversize = true;
    LineAcceptInput mode3 = make(false, 0x105, 0);
    mode3.m_layout_mode = 3;
    const Case cases[] = {
        {"fits", make(true, 0, 0), true},
        {"does not fit", make(false, 0, 100), false},
        {"placed whatever (0x200)", make(false, 0x200, 0), true},
        {"oversize", oversize, true},
        {"oversize forbidden", forbidden, false},
        {"forced (0x1 and 0x100)", make(false, 0x101, 0), true},
        {"forced, only 0x1", make(false, 0x1, 0), false},
        {"forced in a fixed block without room", make(false, 0x105, 0), false},
        {"forced in a fixed block with room", make(false, 0x105, 1), true},
        {"forced in a growing block", make(false, 0x4000105, 0), true},
        {"forced without room, layout mode 3", mode3, true},
    };
    for (const Case& c : cases) EXPECT_EQ(AcceptsLine(c.in), c.accepted) << c.name;
}


// A paragraph's line builder in a context 500 points wide, fed signals of
// any kind.
class LineSignalTest : public ::testing::Test {
protected:
    LineSignalTest() {
        m_paragraph.GetStyleHandle() = m_document.StyleManager().NewParagraphStyle();
        m_context.m_available.m_extent[eRightDir] = 500 * 40;
        m_context.m_available.m_extent[eDownDir] = 700 * 40;
        m_box.InitRoot(*m_core.Promise(), nullptr);
        m_working = static_cast<MutableParagraph*>(m_paragraph.AsMutable(nullptr, m_context));
        m_builder = m_working ? m_working->Builder() : nullptr;
        if (m_builder) m_builder->SetParentContext(&m_context, &m_box);
    }
    PooledSignal* Signal(Int32 kind, iMutableElement* prev = nullptr) {
        return PooledSignal::Make(m_context, prev, nullptr, nullptr, kind);
    }
    iParagraphStyle& Style() { return *m_paragraph.GetStyleHandle().ParagraphStyle(); }
    // `node` as an item of `list`, made into a working paragraph.
    MutableParagraph* ListParagraph(SimpleParagraph& node, const StyleHandle& list) {
        auto item = std::make_unique<SimpleListItemInfo>(nullptr);
        item->SetListStyleOverride(list);
        node.SetListItemInfo(std::move(item));
        return static_cast<MutableParagraph*>(node.AsMutable(nullptr, m_context));
    }

    SimpleFlowDocument m_document;
    SimpleParagraph& m_paragraph = m_document.AddParagraph();
    PaginationSettings m_settings;
    PaginationContextCore m_core{&m_document, &m_document.CurrentDescription(), nullptr, nullptr, m_settings};
    PaginationContext m_context{m_core};
    ResultBox m_box;
    MutableParagraph* m_working = nullptr;
    LineBuilder* m_builder = nullptr;
};

TEST_F(LineSignalTest, LineBreaksEndTheLineUnlessTheRuleForbidsThem) {
    ASSERT_NE(m_builder, nullptr);
    // Without ranges beside floats the clearing breaks are plain new lines.
    for (Int32 kind : {SignalNewLine, SignalCarriageReturn, SignalNewLineClearAll, SignalNewLineClearLeft,
                       SignalNewLineClearRight}) {
        for (bool none : {false, true}) {
            Style().SetLineBreakingRule(none ? 5 : 0);
            m_builder->SetEndReason(LineEndReason::None);
            PooledSignal* signal = Signal(kind);
            PooledSignal* after = Signal(SignalZeroWidthNoBreakSpace, signal);
            iMutableElement* result = m_builder->HandleSignal(signal, m_context);
            if (none) {
                EXPECT_EQ(result, after) << kind;
                EXPECT_EQ(m_builder->EndReason(), LineEndReason::None) << kind;
            } else {
                EXPECT_EQ(result, nullptr) << kind;
                EXPECT_EQ(m_builder->EndReason(), LineEndReason::Ordinary) << kind;
                EXPECT_EQ(m_builder->CurrentElement(), after) << kind;
            }
        }
    }
}

TEST_F(LineSignalTest, NewLineIfNotEmptyOnAnEmptyLineIsANoBreakSpace) {
    ASSERT_NE(m_builder, nullptr);
    PooledSignal* signal = Signal(SignalNewLineIfNotEmpty);
    PooledSignal* after = Signal(SignalRefTarget, signal);
    const UInt32 before = m_context.m_flags[0];
    EXPECT_EQ(m_builder->HandleSignal(signal, m_context), after);
    EXPECT_EQ(m_builder->EndReason(), LineEndReason::None);
    EXPECT_EQ(m_context.m_flags[0], before | 0x1u);
}

TEST_F(LineSignalTest, APageBreakGoesBehindTrailingMarkers) {
    ASSERT_NE(m_builder, nullptr);
    PooledSignal* brk = Signal(SignalPageBreak);
    PooledSignal* tag = Signal(SignalEndStructureTag, brk);
    PooledSignal* target = Signal(SignalRefTarget, tag);
    EXPECT_EQ(m_builder->HandleSignal(brk, m_context), tag);
    EXPECT_EQ(target->NextElement(), brk);
    EXPECT_EQ(brk->NextElement(), nullptr);
    EXPECT_EQ(m_builder->EndReason(), LineEndReason::None);

    // At the end of the last paragraph the break leaves an empty line for
    // the next page.
    EXPECT_EQ(m_builder->HandleSignal(brk, m_context), nullptr);
    EXPECT_EQ(m_builder->EndReason(), LineEndReason::PageBreak);
    ASSERT_NE(m_builder->CurrentElement(), nullptr);
    EXPECT_EQ(m_builder->CurrentElement()->GetTypeId(), NullElement::kTypeId);
    EXPECT_EQ(m_builder->ItemsPlaced(), 1);
    EXPECT_FALSE(m_builder->IsBreakOnly());
}

TEST_F(LineSignalTest, APageBreakBeforeAnotherParagraphLeavesNoEmptyLine) {
    ASSERT_NE(m_builder, nullptr);
    m_document.AddParagraph();
    PooledSignal* brk = Signal(SignalPageBreak);
    EXPECT_EQ(m_builder->HandleSignal(brk, m_context), nullptr);
    EXPECT_EQ(m_builder->EndReason(), LineEndReason::PageBreak);
    EXPECT_EQ(m_builder->CurrentElement(), nullptr);
    // Nothing follows the break: the line is an ordinary one.
    EXPECT_FALSE(m_builder->IsBreakOnly());
}

// With the document's break-only option, a page break first on its line makes the line hold only the
// break even when nothing follows it.
TEST_F(LineSignalTest, TheBreakOnlyOptionMakesALonePageBreakBreakOnly) {
    ASSERT_NE(m_builder, nullptr);
    m_document.AddParagraph();
    m_document.PaginationOptions().SetLayoutFlag6(true);
    EXPECT_EQ(m_builder->HandleSignal(Signal(SignalPageBreak), m_context), nullptr);
    EXPECT_EQ(m_builder->EndReason(), LineEndReason::PageBreak);
    EXPECT_TRUE(m_builder->IsBreakOnly());
}

// The break-only page-break option and the three text switches are separate options: turning one on
// leaves the page-break rule and the text rules of the others as they were.
TEST(DocumentOptionsTest, EachOptionChangesOnlyItsOwnRule) {
    using Setter = void (iPaginationOptions::*)(bool);
    struct Case {
        const char* name;
        Setter set;
        bool break_only, auto_hyphenation, no_break_at_hyphens, east_asian;
    };
    const Case cases[] = {
        {"none", nullptr, false, false, false, false},
        {"break-only page break", &iPaginationOptions::SetLayoutFlag6, true, false, false, false},
        {"auto-hyphenation", &iPaginationOptions::SetAutoHyphenation, false, true, false, false},
        {"no break at hyphens", &iPaginationOptions::SetNoBreakAtHyphens, false, false, true, false},
        {"East-Asian punctuation", &iPaginationOptions::SetEastAsianPunctuationClasses, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimpleFlowDocument document;
        SimpleParagraph& paragraph = document.AddParagraph();
        paragraph.GetStyleHandle() = document.StyleManager().NewParagraphStyle();
        // A paragraph follows, so without the option a lone page break ends an ordinary line.
        document.AddParagraph();
        if (c.set) (document.PaginationOptions().*c.set)(true);
        PaginationContextCore core(&document, &document.CurrentDescription(), nullptr, nullptr, PaginationSettings{});
        EXPECT_EQ(core.m_text.auto_hyphenation, c.auto_hyphenation);
        EXPECT_EQ(core.m_text.no_break_at_hyphens, c.no_break_at_hyphens);
        EXPECT_EQ(core.m_text.east_asian_punctuation, c.east_asian);

        PaginationContext context(core);
        context.m_available.m_extent[eRightDir] = 500 * 40;
        context.m_available.m_extent[eDownDir] = 700 * 40;
        ResultBox box;
        box.InitRoot(*core.Promise(), nullptr);
        auto* working = static_cast<MutableParagraph*>(paragraph.AsMutable(nullptr, context));
        LineBuilder* builder = working ? working->Builder() : nullptr;
        ASSERT_NE(builder, nullptr);
        builder->SetParentContext(&context, &box);
        PooledSignal* brk = PooledSignal::Make(context, nullptr, nullptr, nullptr, SignalPageBreak);
        EXPECT_EQ(builder->HandleSignal(brk, context), nullptr);
        EXPECT_EQ(builder->EndReason(), LineEndReason::PageBreak);
        EXPECT_EQ(builder->IsBreakOnly(), c.break_only);
    }
}

// In layout mode 1 the document's text-height option makes the paragraph's text height the part of
// the space before that the first line holds; the space itself stays.
TEST_F(LineSignalTest, TheTextHeightOptionGivesTheTextHeightWithTheSpaceBefore) {
    ASSERT_NE(m_builder, nullptr);
    m_document.BeginLayoutMode1();
    Style().SetSpaceBefore(5);
    PaginationContext line = m_context;
    m_builder->ResetLine(line);
    const Int32 text = m_builder->DefaultExtents().Height();
    ASSERT_GT(text, 200);
    Int32 held = -1;
    EXPECT_EQ(m_builder->ComputeSpaceBefore(m_context, &held), 200);
    EXPECT_EQ(held, 200);
    m_document.PaginationOptions().SetLayoutFlag3(true);
    EXPECT_EQ(m_builder->ComputeSpaceBefore(m_context, &held), 200);
    EXPECT_EQ(held, text);
    m_builder->DiscardLine(line);
    m_document.EndLayoutMode1();
}

TEST_F(LineSignalTest, SeparatorsAreAsWideAsTheRoomUpTo144Points) {
    ASSERT_NE(m_builder, nullptr);
    for (bool continuation : {false, true}) {
        PooledSignal* signal = Signal(continuation ? SignalContinuationSeparator : SignalSeparator);
        PooledSignal* after = Signal(SignalRefTarget, signal);
        iMutableElement* result = m_builder->HandleSignal(signal, m_context);
        ASSERT_NE(result, nullptr);
        ASSERT_EQ(result->GetTypeId(), FlexibleSpace::kTypeId);
        const auto* space = static_cast<FlexibleSpace*>(result);
        EXPECT_EQ(space->MinLength(), continuation ? 20000 : 5760);
        EXPECT_EQ(space->MaxLength(), space->MinLength());
        EXPECT_EQ(space->FillString(), " ");
        ASSERT_NE(space->GetTextStyle(), nullptr);
        EXPECT_TRUE(space->GetTextStyle()->GetStrikeThrough());
        EXPECT_EQ(space->NextElement(), after);
    }
}

// A line-height hint in a paragraph of line-height multiple below 1 takes off the next box's top what
// its text's single-spaced line loses at that multiple; above 1 it raises the line's hint extents instead.
TEST_F(LineSignalTest, LineHeightHintsByTheParagraphsMultiple) {
    ASSERT_NE(m_builder, nullptr);
    StyleHandle hint = m_document.StyleManager().NewTextStyle();
    hint.TextStyle()->SetFontSize(20);
    for (const double multiple : {0.5, 1.0, 1.5}) {
        SCOPED_TRACE(multiple);
        Style().SetLineHeightMultiple(multiple);
        m_builder->SetPendingUpperOffset(0);
        m_builder->SetHintExtents(BoxExtent{});
        PooledSignal* signal = Signal(SignalLineHeightHint);
        signal->SetStyle(hint.TextStyle());
        Signal(SignalRefTarget, signal);
        m_builder->HandleSignal(signal, m_context);
        // Below 1 the offset is what the multiple takes from the hint's single-spaced line (its value
        // against the face's tables is the line metrics' own test): less than the line, never more.
        const Int32 line = LineMetricsWithoutFace(20).ascent + LineMetricsWithoutFace(20).descent;
        if (multiple < 1.0) {
            EXPECT_LT(m_builder->PendingUpperOffset(), 0);
            EXPECT_GT(m_builder->PendingUpperOffset(), -line);
        } else {
            EXPECT_EQ(m_builder->PendingUpperOffset(), 0);
        }
        EXPECT_EQ(m_builder->HintExtents().Height() > 0, multiple > 1.0);
    }
}

TEST_F(LineSignalTest, ReferenceTargetsWaitForTheirPageLabel) {
    ASSERT_NE(m_builder, nullptr);
    SimpleSignal node(&m_paragraph, SignalRefTarget);
    ElementStructureProps* props = node.CreateStructureProps();
    props->m_id = 7;
    props->m_alias = "_Toc1";
    PooledSignal* signal = PooledSignal::Make(m_context, nullptr, nullptr, &node, SignalRefTarget);
    m_builder->HandleSignal(signal, m_context);
    EXPECT_EQ(m_builder->PendingReferenceIds(), (std::vector<Int32>{7}));
    // A context that keeps no targets (header or footer copies).
    m_context.m_flags[1] = 0x400000;
    m_builder->HandleSignal(PooledSignal::Make(m_context, nullptr, nullptr, &node, SignalRefTarget), m_context);
    EXPECT_EQ(m_builder->PendingReferenceIds().size(), 1u);
}

TEST_F(LineSignalTest, FailuresAreLayoutAssertions) {
    ASSERT_NE(m_builder, nullptr);
    try {
        m_builder->HandleSignal(Signal(SignalNone), m_context);
        FAIL() << "no exception";
    } catch (const LayoutAssertException& e) {
        EXPECT_STREQ(e.GetConditionalExpression(), "(!\"unexpected case\")");
    }
    m_builder->SetParentContext(nullptr, &m_box);
    try {
        m_builder->ParentContext(m_context, m_box);
        FAIL() << "no exception";
    } catch (const LayoutAssertException& e) {
        EXPECT_STREQ(e.GetMessage(), "Context should never be null");
    }
    EXPECT_THROW(m_builder->FinalizeOverstackLine(), LayoutAssertException);
}

TEST_F(LineSignalTest, AClosingLineBreakGivesOneMoreEmptyLine) {
    ASSERT_NE(m_builder, nullptr);
    PooledSignal* text = Signal(SignalZeroWidthNoBreakSpace);
    PooledSignal* new_line = Signal(SignalNewLine, text);
    EXPECT_EQ(m_builder->HandleSignal(new_line, m_context), nullptr);
    // The break itself starts the last line, cut from what it followed.
    EXPECT_EQ(m_builder->CurrentElement(), new_line);
    EXPECT_EQ(text->NextElement(), nullptr);
    EXPECT_EQ(m_builder->ItemsPlaced(), 1);
    // On that line it ends the paragraph: no third line.
    EXPECT_EQ(m_builder->HandleSignal(new_line, m_context), nullptr);
    EXPECT_EQ(m_builder->CurrentElement(), nullptr);
}

// Fonts without faces: the current style alone sizes a line.
class StyleOnlyFonts final : public iTextFontState {
public:
    void SetCurrentTextStyle(const iTextStyle& style, bool) override { m_style = &style; }
    const iTextStyle* CurrentStyle() const override { return m_style; }
    FT::FreeTypeFace* CurrentFace() override { return nullptr; }
    bool CurrentFaceOS2(OS2Metrics&) override { return false; }
    FT::FreeTypeFace* FallbackFace(const iTextStyle&) override { return nullptr; }
    const iTextStyle* m_style = nullptr;
};

TEST_F(LineSignalTest, AnEmptyLineIsAsHighAsTheStyleLeftCurrentNotTheParagraphs) {
    ASSERT_NE(m_builder, nullptr);
    StyleOnlyFonts fonts;
    m_core.m_text.fonts = &fonts;
    SimpleTextStyle large;
    large.SetFontSize(30.0);
    // The height of an empty line ended by a new line: `current` is the style the text before it left
    // current, `own` the break's own style.
    auto height = [&](const iTextStyle* current, const iTextStyle* own) {
        LineBuilder* builder = LineBuilder::Make(m_context, m_working, nullptr);
        builder->SetParentContext(&m_context, &m_box);
        builder->RangeBox().InitRoot(*m_core.Promise(), nullptr);
        fonts.m_style = current;
        PooledSignal* signal = Signal(SignalNewLine);
        signal->SetStyle(own);
        Signal(SignalZeroWidthNoBreakSpace, signal);
        EXPECT_EQ(builder->HandleSignal(signal, m_context), nullptr);
        const BoxExtent extents = builder->RangeBox().BlockExtent();
        return Int64(extents.m_extent[eUpDir]) + extents.m_extent[eDownDir];
    };
    const Int64 paragraph = height(nullptr, nullptr);
    const Int64 own = height(nullptr, &large);
    EXPECT_GT(own, paragraph);
    EXPECT_EQ(height(&large, nullptr), own);
    // The break's own style comes first.
    EXPECT_EQ(height(&large, &Style()), paragraph);
    m_core.m_text.fonts = nullptr;
}

TEST_F(LineSignalTest, ALineBreakBeforeOnlyBreaksGoesAfterThem) {
    ASSERT_NE(m_builder, nullptr);
    PooledSignal* new_line = Signal(SignalNewLine);
    PooledSignal* column = Signal(SignalColumnBreak, new_line);
    m_builder->HandleSignal(new_line, m_context);
    EXPECT_EQ(m_builder->CurrentElement(), column);
    EXPECT_EQ(column->NextElement(), new_line);
    EXPECT_EQ(new_line->NextElement(), nullptr);
}

TEST_F(LineSignalTest, RuleAndTabSpaces) {
    ASSERT_NE(m_builder, nullptr);
    PooledSignal* signal = Signal(SignalSeparator);
    PooledSignal* following = Signal(SignalRefTarget, signal);
    FlexibleSpace* rule = MakeRuleSpace(*m_builder, *signal, 5760, following, m_context);
    ASSERT_NE(rule, nullptr);
    // Cut from the signal, before the element it was given.
    EXPECT_EQ(signal->NextElement(), nullptr);
    EXPECT_EQ(rule->NextElement(), following);
    EXPECT_EQ(rule->MinLength(), 5760);
    EXPECT_EQ(rule->FillString(), " ");
    ASSERT_NE(rule->GetTextStyle(), nullptr);
    EXPECT_TRUE(rule->GetTextStyle()->GetStrikeThrough());
    EXPECT_FALSE(rule->GetTextStyle()->GetDoubleStrikeThrough());
    EXPECT_EQ(rule->LineStyle(), m_paragraph.GetStyleHandle().ParagraphStyle());

    FlexibleSpace* tab = MakeTabSpace(*m_builder, m_context, 720, nullptr);
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(tab->IsTab());
    EXPECT_EQ(tab->MaxLength(), 720);
    EXPECT_TRUE(tab->FillString().empty());
}

TEST_F(LineSignalTest, ListLabelsOfRightOrCentredJustificationInstallAStop) {
    ASSERT_NE(m_builder, nullptr);
    EXPECT_EQ(m_builder->LabelStopAtReset(m_context, 0), 0) << "not a list item";
    struct Case {
        UInt8 justification;
        Int32 first;
        Int32 alignment;
        Int32 position;
    };
    const Case cases[] = {{1, 0, 0, 0}, {2, 288000, 2, 288000}, {3, 288000, 3, 576000}};
    for (const Case& c : cases) {
        SimpleParagraph& node = m_document.AddParagraph();
        StyleHandle list = m_document.StyleManager().NewListStyle();
        list.ListStyle()->GetOrCreateLevel(0).SetJustification(c.justification);
        MutableParagraph* working = ListParagraph(node, list);
        ASSERT_NE(working, nullptr);
        LineBuilder& builder = *working->Builder();
        EXPECT_EQ(builder.LabelStopAtReset(m_context, 0), c.first) << int(c.justification);
        EXPECT_EQ(builder.CurrentTab().GetPosition(), c.position) << int(c.justification);
        if (c.justification == 1) {
            EXPECT_FALSE(builder.TabPending()) << "a left label installs nothing";
            continue;
        }
        EXPECT_EQ(builder.CurrentTab().GetAlignment(), c.alignment) << int(c.justification);
        // Later lines take the offsets the label left, first in first out.
        builder.PendingLabelOffsets() = {1000, 2000};
        EXPECT_EQ(builder.LabelStopAtReset(m_context, 0), 287000);
        EXPECT_EQ(builder.LabelStopAtReset(m_context, 0), 286000);
        EXPECT_EQ(builder.LabelStopAtReset(m_context, 0), 0);
    }
}

TEST_F(LineSignalTest, LinePairsWaitWhileTheRecordedOnesReplay) {
    ASSERT_NE(m_builder, nullptr);
    m_context.m_flags[0] = 0;
    m_builder->PushLinePair(m_context, 1, 2);
    EXPECT_EQ(m_builder->LinePairs().size(), 1u);
    EXPECT_EQ(m_context.m_flags[0] & 0x1u, 0x1u);
    // Replaying from the start: the recorded pair is still to come.
    m_builder->SetLinePairReplay(0);
    m_builder->PushLinePair(m_context, 3, 4);
    EXPECT_EQ(m_builder->LinePairs().size(), 1u);
    m_builder->SetLinePairReplay(1);
    m_builder->PushLinePair(m_context, 3, 4);
    EXPECT_EQ(m_builder->LinePairs().size(), 2u);
}

TEST_F(LineSignalTest, PotentialBreaksOnlyWherePagePlacementAsks) {
    ASSERT_NE(m_builder, nullptr);
    // The paragraph is empty: this is its end.
    auto signals = [&](bool asked, bool keep_with_next) {
        Style().SetKeepLinesTogether(true).SetKeepWithNext(keep_with_next);
        PaginationContext parent = m_context;
        parent.m_flags[1] = asked ? kPotentialBreakStateBit : 0;
        stream_test::CallLog log;
        {
            ResultBox line;
            line.InitRoot(*m_core.Promise(), &log);
            m_builder->SignalPotentialParaBreak(m_context, parent, line);
            line.SetPreMove();
            line.FinalizeContent();
            line.ReleaseContent();
        }
        size_t count = 0;
        for (const std::string& call : log.calls) count += call == "Signal '{{PotentialParaBreak}}'";
        return count;
    };
    EXPECT_EQ(signals(false, false), 0u);
    EXPECT_EQ(signals(true, false), 1u);
    EXPECT_EQ(signals(true, true), 0u) << "kept with the next paragraph";
}

TEST_F(LineSignalTest, TheLineBreakMarkIsDrawnOnlyWithHiddenMarksShown) {
    ASSERT_NE(m_builder, nullptr);
    Style().SetFontSize(10);
    for (bool shown : {false, true}) {
        m_document.PaginationOptions().SetShowHiddenMarks(shown);
        stream_test::CallLog log;
        bool drawn = false;
        {
            ResultBox line;
            line.InitRoot(*m_core.Promise(), &log);
            drawn = m_builder->DrawLineBreakMark(&Style(), m_context, line);
            line.SetPreMove();
            line.FinalizeContent(false);
            line.ReleaseContent();
        }
        EXPECT_EQ(drawn, shown);
        std::vector<std::string> kept;
        for (const std::string& call : log.calls)
            if (call.rfind("Signal", 0) == 0 || call.rfind("SetLineWidth", 0) == 0 || call.rfind("LineTo", 0) == 0 ||
                call.rfind("ClosePath", 0) == 0 || call == "MoveTo 210 -154" || call == "MoveTo -210 154")
                kept.push_back(call);
        if (!shown) {
            EXPECT_EQ(kept, (std::vector<std::string>{"Signal '{{NL}}'"}));
            continue;
        }
        // 10 pt: e = 0.35, 14 layout units per step of the arrow.
        ASSERT_GE(kept.size(), 14u);
        EXPECT_EQ(kept[0], "Signal '{{NL}}'");
        EXPECT_EQ(kept[1], "SetLineWidth 14");
        EXPECT_EQ(kept[2], "MoveTo 210 -154");
        EXPECT_EQ(kept[3], "LineTo 0 98");
        EXPECT_EQ(std::count(kept.begin(), kept.end(), "ClosePath"), 1);
        EXPECT_EQ(kept.back(), "MoveTo -210 154");
    }
}

TEST_F(LineSignalTest, SpaceBeforeStartsFromTheTopBorder) {
    ASSERT_NE(m_builder, nullptr);
    iBoxBorder& borders = Style().GetBordersForWrite();
    borders.SetSideOffset(eUpDir, 100);
    borders.SetSideThickness(eUpDir, 10);
    // A double line covers five times its thickness: half of it counts.
    borders.SetSideStyle(eUpDir, 2);
    Style().SetSpaceBefore(0);
    EXPECT_EQ(m_builder->ComputeSpaceBefore(m_context), 125);
    Style().SetSpaceBefore(10);
    EXPECT_EQ(m_builder->ComputeSpaceBefore(m_context), 125 + 400);
}

TEST_F(LineSignalTest, SavedChainsGoBackInFrontOfTheirElement) {
    PooledSignal* before = Signal(SignalNone);
    PooledSignal* element = Signal(SignalRefTarget, before);
    PooledSignal* a = Signal(SignalRefTarget);
    PooledSignal* b = Signal(SignalEndStructureTag);
    SavedChain saved;
    EXPECT_EQ(RestoreSavedChain(saved), nullptr);
    saved.m_elements = {a, b, a};
    saved.m_before = element;
    saved.m_flag = true;
    EXPECT_EQ(RestoreSavedChain(saved), a);
    EXPECT_EQ(before->NextElement(), nullptr) << "cut from its predecessor";
    EXPECT_EQ(a->NextElement(), b);
    EXPECT_EQ(b->NextElement(), element);
    EXPECT_EQ(element->ConstPrev(), b);
    EXPECT_TRUE(saved.m_elements.empty());
    EXPECT_EQ(saved.m_before, nullptr);
    EXPECT_FALSE(saved.m_flag);
    // Nothing is skipped outside a false condition.
    EXPECT_EQ(FirstNonSkippable(a, m_context), a);
    EXPECT_EQ(FirstNonSkippable(nullptr, m_context), nullptr);
}

// The pools go in their own order when the pagination ends: a line's
// collected copies must not be released by the line builder after their
// pool has gone (the sanitizer sees a use after free otherwise).
TEST(LineSignalTeardown, CollectedCopiesGoWithTheirPools) {
    SimpleFlowDocument document;
    SimpleParagraph& node = document.AddParagraph();
    PaginationSettings settings;
    auto core = std::make_unique<PaginationContextCore>(&document, &document.CurrentDescription(), nullptr,
                                                        nullptr, settings);
    PaginationContext context(*core);
    auto* working = static_cast<MutableParagraph*>(node.AsMutable(nullptr, context));
    ASSERT_NE(working, nullptr);
    PooledSignal* signal = PooledSignal::Make(context, nullptr, nullptr, nullptr, SignalRefTarget);
    working->Builder()->RangeTexts().AddElement(context, *signal);
    EXPECT_EQ(working->Builder()->RangeTexts().CurrentEntry().m_elements.size(), 1u);
    core.reset();
}

TEST_F(LineSignalTest, TabsGoToTheNextStop) {
    ASSERT_NE(m_builder, nullptr);
    Style().SetDefaultTabStop(36);
    // At the line's start a left (default) stop gives a space to it.
    PooledSignal* tab = Signal(SignalTab);
    PooledSignal* after = Signal(SignalRefTarget, tab);
    iMutableElement* result = m_builder->HandleSignal(tab, m_context);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->GetTypeId(), FlexibleSpace::kTypeId);
    const auto* space = static_cast<FlexibleSpace*>(result);
    EXPECT_TRUE(space->IsTab());
    EXPECT_EQ(space->MinLength(), 36 * 40);
    EXPECT_EQ(space->NextElement(), after);

    // A right stop first on an empty line still takes what follows behind
    // it: the line goes on, the stop pending.
    Tab right;
    right.SetAlignment(2);
    right.SetPosition(200 * 40);
    Style().AddTab(right);
    PooledSignal* second = Signal(SignalTab);
    PooledSignal* text = Signal(SignalRefTarget, second);
    EXPECT_EQ(m_builder->HandleSignal(second, m_context), text);
    EXPECT_EQ(m_builder->EndReason(), LineEndReason::None);
    EXPECT_TRUE(m_builder->TabPending());
    EXPECT_EQ(m_builder->CurrentTab().GetAlignment(), 2);
}

// The space of a list label's tab is label content, without the element flag that on a space means
// white space; a plain tab's space is not.
TEST_F(LineSignalTest, ALabelsTabSpaceIsLabelContent) {
    ASSERT_NE(m_builder, nullptr);
    Style().SetDefaultTabStop(36);
    for (const bool label : {false, true}) {
        m_builder->SetEndReason(LineEndReason::None);
        PooledSignal* tab = Signal(SignalTab);
        if (label) tab->AddFlags(0x8);
        Signal(SignalRefTarget, tab);
        iMutableElement* result = m_builder->HandleSignal(tab, m_context);
        ASSERT_NE(result, nullptr) << label;
        ASSERT_EQ(result->GetTypeId(), FlexibleSpace::kTypeId) << label;
        const auto* space = static_cast<FlexibleSpace*>(result);
        EXPECT_EQ(space->IsListLabel(), label);
        EXPECT_EQ(space->GetState() & 0x8u, 0u) << label;
        // A copy of the line keeps the mark.
        iMutableElement* copy = result->Clone(m_context, nullptr);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(static_cast<FlexibleSpace*>(copy)->IsListLabel(), label);
    }
}

TEST_F(LineSignalTest, LegacyListSpacingPlacesTheFirstTabOfALine) {
    // A list paragraph's first tab goes to max(pen + Space, StartIndent +
    // Indent); a later tab of the line, or a level without legacy spacing,
    // to the next ordinary stop (every 20 pt here).
    struct Case {
        const char* name;
        bool legacy;
        double space, start_indent;
        Int32 first, second;
    };
    const Case cases[] = {
        {"the indent is farther", true, 12, 36, 36 * 40, 20 * 40},
        {"the space is farther", true, 12, 6, 12 * 40, 20 * 40},
        {"no legacy spacing", false, 12, 36, 20 * 40, 20 * 40},
    };
    for (const Case& c : cases) {
        SimpleParagraph& node = m_document.AddParagraph();
        node.GetStyleHandle() = m_document.StyleManager().NewParagraphStyle();
        node.GetStyleHandle().ParagraphStyle()->SetDefaultTabStop(20);
        node.GetStyleHandle().ParagraphStyle()->SetStartIndent(c.start_indent);
        StyleHandle list = m_document.StyleManager().NewListStyle();
        if (c.legacy) list.ListStyle()->GetOrCreateLevel(0).SetLegacySpacing(true, c.space, 0);
        MutableParagraph* working = ListParagraph(node, list);
        ASSERT_NE(working, nullptr);
        LineBuilder& builder = *working->Builder();
        for (const Int32 expected : {c.first, c.second}) {
            PooledSignal* tab = Signal(SignalTab);
            Signal(SignalRefTarget, tab);
            iMutableElement* result = builder.HandleSignal(tab, m_context);
            ASSERT_NE(result, nullptr) << c.name;
            ASSERT_EQ(result->GetTypeId(), FlexibleSpace::kTypeId) << c.name;
            EXPECT_EQ(static_cast<FlexibleSpace*>(result)->MinLength(), expected) << c.name;
        }
    }
}

// The document's tab values in layout mode 1 and the indent of a hanging
// first line: a tab before the indent goes to it (unless it is the second
// tab kind); a list label's tab at the indent is no tab unless the list-tab
// option is on; an older document lets a right stop beyond the line's end
// lengthen the line.
TEST_F(LineSignalTest, TabsFollowTheIndentAndTheDocumentsTabValues) {
    ASSERT_NE(m_builder, nullptr);
    struct Case {
        const char* name;
        bool mode1;
        bool list_tab_option;
        Int32 version;
        double start_indent, text_indent;
        Int32 kind;
        bool label;
        Int32 width;  // the tab space's width; 0: no space (the tab gives what follows)
    } cases[] = {
        {"hanging line to its indent", false, false, 15, 36, -36, SignalTab, false, 36 * 40},
        {"second tab kind keeps its stop", false, false, 15, 36, -36, SignalTempTab, false, 20 * 40},
        {"past the indent: the next stop", false, false, 15, 10, 0, SignalTab, false, 10 * 40},
        {"label tab at the indent", true, false, 15, 0, 0, SignalTab, true, 0},
        {"label tab at the indent, list-tab option", true, true, 15, 0, 0, SignalTab, true, 20 * 40},
        {"label tab before the indent", true, false, 15, 36, -36, SignalTab, true, 36 * 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.mode1) {
            m_document.BeginLayoutMode1();
        } else {
            m_document.EndLayoutMode1();
        }
        m_core.m_list_tab_option = c.list_tab_option;
        m_core.m_tab_compat_version = c.version;
        Style().SetDefaultTabStop(20);
        Style().SetStartIndent(c.start_indent);
        Style().SetTextIndent(c.text_indent);
        PaginationContext line = m_context;
        m_builder->ResetLine(line);
        PooledSignal* tab = Signal(c.kind);
        if (c.label) tab->AddFlags(0x8);
        PooledSignal* after = Signal(SignalRefTarget, tab);
        iMutableElement* result = m_builder->HandleSignal(tab, line);
        // The line's boxes go before the fixture's stream does.
        m_builder->DiscardLine(line);
        ASSERT_NE(result, nullptr);
        if (c.width == 0) {
            EXPECT_EQ(result, after);
            continue;
        }
        ASSERT_EQ(result->GetTypeId(), FlexibleSpace::kTypeId);
        EXPECT_EQ(static_cast<FlexibleSpace*>(result)->MinLength(), c.width);
    }

    // Version 14: a right stop past the line's end lengthens the line by the
    // difference; version 15 leaves the line as it is.
    m_document.BeginLayoutMode1();
    Style().SetStartIndent(0);
    Style().SetTextIndent(0);
    Tab far;
    far.SetAlignment(2);
    far.SetPosition(600 * 40);
    Style().AddTab(far);
    for (const Int32 version : {14, 15}) {
        SCOPED_TRACE(version);
        m_core.m_tab_compat_version = version;
        PaginationContext line = m_context;
        m_builder->ResetLine(line);
        const Int32 length = m_builder->LineLength();
        PooledSignal* tab = Signal(SignalTab);
        Signal(SignalRefTarget, tab);
        m_builder->HandleSignal(tab, line);
        EXPECT_EQ(m_builder->LineLength(), version == 14 ? length + 100 * 40 : length);
        m_builder->DiscardLine(line);
    }
    m_document.EndLayoutMode1();
}

// Comment marks on a line whose range box writes into a call log.
class CommentLineTest : public LineSignalTest {
protected:
    CommentLineTest() {
        if (m_builder) m_builder->RangeBox().InitRoot(*m_core.Promise(), &m_log);
    }
    // The range holds text from 0 to `right`, 400 up and 100 down.
    void RangeReaches(Int32 right) { m_builder->RangeBox().Block().m_padding = PaddingX4(0, 400, right, 100); }
    std::vector<std::string> Marks() {
        ResultBox& range = m_builder->RangeBox();
        range.SetPreMove();
        range.FinalizeContent(false);
        range.ReleaseContent();
        std::vector<std::string> kept;
        for (const std::string& call : m_log.calls)
            if (call.rfind("Signal", 0) == 0 || call.rfind("OnBoundingBox", 0) == 0) kept.push_back(call);
        return kept;
    }
    stream_test::CallLog m_log;
};

// The markers of a paragraph drive the same marks: a start marker that
// reaches the line opens its comment and anchors it (placing it alone opens
// nothing), its end marker closes it with the area; elements of other
// kinds, hidden contexts and a start after its end on the line mark nothing.
TEST_F(CommentLineTest, MarkersOpenAnchorAndCloseTheirComment) {
    ASSERT_NE(m_builder, nullptr);
    MutableCommentMarker* start = MutableCommentMarker::Make(m_context, nullptr, nullptr, nullptr, 3, false);
    MutableCommentMarker* end = MutableCommentMarker::Make(m_context, nullptr, nullptr, nullptr, 3, true);
    ASSERT_TRUE(start && end);
    EXPECT_TRUE(start->IsMarker());
    EXPECT_EQ(AsCommentMarker(Signal(SignalRefTarget)), nullptr);

    ResultBox placed;
    start->PlaceContent(m_context, placed);
    EXPECT_TRUE(placed.Has(ResultBox::ZeroSizeContent));
    EXPECT_EQ(placed.m_next, nullptr);
    EXPECT_EQ(m_core.FindOpenComment(3), nullptr);
    // In a header's copy, the start opens nothing.
    m_context.m_flags[1] = 0x400000;
    m_builder->TrackCommentAnchor(m_context, start);
    m_context.m_flags[1] = 0;
    EXPECT_EQ(m_core.FindOpenComment(3), nullptr);

    RangeReaches(2000);
    m_builder->TrackCommentAnchor(m_context, start);
    EXPECT_NE(m_core.FindOpenComment(3), nullptr);
    RangeReaches(5000);
    m_builder->TrackCommentAnchor(m_context, Signal(SignalRefTarget));
    m_builder->TrackCommentAnchor(m_context, end);
    EXPECT_EQ(m_core.FindOpenComment(3), nullptr);
    m_builder->TrackCommentAnchor(m_context, start);
    EXPECT_EQ(m_core.FindOpenComment(3), nullptr);
    EXPECT_EQ(Marks(), (std::vector<std::string>{"Signal '{{comment_bb}}3'", "OnBoundingBox -3000 -400 3000 500 16"}));
}

// A line built again meets its end markers again: the comments it closed
// are open once more (once each), and the closed list starts empty.
TEST_F(CommentLineTest, ADiscardedLineOpensTheCommentsItClosed) {
    ASSERT_NE(m_builder, nullptr);
    m_core.OpenComment(4);
    m_core.OpenComment(6);
    RangeReaches(3000);
    m_builder->TrackCommentMark(m_context, 4, true);
    m_builder->TrackCommentMark(m_context, 6, true);
    m_core.OpenComment(6);
    ASSERT_EQ(m_builder->ClosedCommentIds(), (std::vector<Int32>{4, 6}));
    m_builder->DiscardPlacedLineContent(m_context, true);
    EXPECT_TRUE(m_builder->ClosedCommentIds().empty());
    ASSERT_EQ(m_core.m_open_comments.size(), 2u);
    EXPECT_EQ(m_core.m_open_comments[0].m_id, 6);
    EXPECT_EQ(m_core.m_open_comments[1].m_id, 4);
    EXPECT_FALSE(m_core.m_open_comments[1].m_closed || m_core.m_open_comments[1].m_suppressed);
}

// Begun at the range's end (the paragraph's last element, say): the range
// holds nothing of it, so it gets no area there; its next line does.
TEST_F(CommentLineTest, ACommentBegunAtTheRangesEndMarksNothingThere) {
    ASSERT_NE(m_builder, nullptr);
    m_core.OpenComment(8);
    RangeReaches(5000);
    m_builder->TrackCommentMark(m_context, 8, false);
    m_builder->EmitOpenCommentAreas(m_context);
    EXPECT_TRUE(Marks().empty());
    ASSERT_NE(m_core.FindOpenComment(8), nullptr);
}

TEST_F(CommentLineTest, ACommentClosedOnItsLineCoversTheTextFromItsStart) {
    ASSERT_NE(m_builder, nullptr);
    m_core.OpenComment(3);
    RangeReaches(2000);
    m_builder->TrackCommentMark(m_context, 3, false);
    RangeReaches(5000);
    m_builder->TrackCommentMark(m_context, 3, true);
    EXPECT_TRUE(m_core.m_open_comments.empty());
    EXPECT_EQ(m_builder->ClosedCommentIds(), (std::vector<Int32>{3}));
    // From the anchor (2000) to the pen (5000), the range's height from its top.
    EXPECT_EQ(Marks(), (std::vector<std::string>{"Signal '{{comment_bb}}3'", "OnBoundingBox -3000 -400 3000 500 16"}));
}

TEST_F(CommentLineTest, APointCommentIsFiftyUnitsWide) {
    ASSERT_NE(m_builder, nullptr);
    m_core.OpenComment(4);
    RangeReaches(5000);
    m_builder->TrackCommentMark(m_context, 4, false);
    m_builder->TrackCommentMark(m_context, 4, true);
    EXPECT_EQ(Marks(), (std::vector<std::string>{"Signal '{{comment_bb}}4'", "OnBoundingBox -50 -400 50 500 16"}));
}

TEST_F(CommentLineTest, OpenCommentsCoverTheWholeRangeAndOthersNothing) {
    ASSERT_NE(m_builder, nullptr);
    // Begun on an earlier line (no anchor here); one suppressed; one closed
    // on a line whose range is empty.
    m_core.OpenComment(1);
    m_core.OpenComment(2, true);
    RangeReaches(6000);
    m_builder->EmitOpenCommentAreas(m_context);
    // Not open, or suppressed: nothing; and a header's copy keeps no areas.
    m_builder->TrackCommentMark(m_context, 9, true);
    m_builder->TrackCommentMark(m_context, 2, true);
    m_context.m_flags[0] = 0x400;
    m_builder->TrackCommentMark(m_context, 1, true);
    EXPECT_EQ(m_core.m_open_comments.size(), 2u);
    EXPECT_TRUE(m_builder->ClosedCommentIds().empty());
    EXPECT_EQ(Marks(), (std::vector<std::string>{"Signal '{{comment_bb}}1'", "OnBoundingBox -6000 -400 6000 500 16"}));
}

TEST_F(CommentLineTest, AnEmptyRangeGetsAnAreaOnlyWhereACommentCloses) {
    ASSERT_NE(m_builder, nullptr);
    m_core.OpenComment(5);
    RangeReaches(0);
    m_builder->EmitOpenCommentAreas(m_context);
    EXPECT_TRUE(Marks().empty());
}

}  // namespace
}  // namespace kzr::Layout
