// What line signals and line acceptance compute without a line builder:
// tag and caption texts, separator widths, comment areas, page labels, the
// space before a paragraph and the acceptance of a line.
#include "Layout/Paginate/LineSignals.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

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
    EXPECT_EQ(area.m_y, -100);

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
        {"mode 1 with the text-height option: R + S + T", text_height, 500, 400},
        {"other modes: R + S + T", make(0, 30, 500, 400), 930, 400},
        {"S + T negative: R", negative, 30, 100},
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
    TopOfPageInput first_page = top;
    first_page.m_page_counter = 1;
    EXPECT_FALSE(SuppressesSpaceBefore(first_page));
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
    TopOfPageInput mode2 = top;
    mode2.m_layout_mode = 2;
    EXPECT_FALSE(SuppressesSpaceBefore(mode2));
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

}  // namespace
}  // namespace kzr::Layout
