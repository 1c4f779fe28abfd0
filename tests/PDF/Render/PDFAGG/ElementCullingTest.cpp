/*
 * Checks how the renderer decides that an element need not be drawn, and what it does to the
 * element stream when a clipping path is dropped. The first test feeds a table of areas straight
 * to IsElementVisible. The others call CullElement with a clipping path and a scripted reader,
 * then compare the returned element, the kind, the reader's position and the context's id counter.
 * Each of those cases builds a new SkipRig, because a skip moves both the reader and the counter.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "PDF/Content/GStateImpl.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/Render/PDFAGG/ElementCulling.h"
#include "PDF/Render/PDFAGG/FillTestSupport.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"

namespace element_culling_test {

using namespace kzr::PDF;
using kzr::Int32;
using kzr::PDF::fill_testing::FillPathElement;

// An element of any kind; paths may be clipping paths.
class KindElement : public FillPathElement
{
public:
    // m_clip belongs to the base class, so it is assigned in the body; an initializer list can
    // only name a class's own members.
    explicit KindElement(int kind, bool clip = false) : m_kind(kind) { m_clip = clip; }
    int GetType() const override { return m_kind; }

private:
    int m_kind;
};

// Hands out its elements in order, then null.
class ListReader : public IElementReader
{
public:
    // Not owned here; in these tests SkipRig::owned keeps the elements alive.
    std::vector<Element*> elements;
    // Index of the element to hand out next, which is also the number handed out so far. A test
    // that finds 0 here knows that nothing was read.
    size_t next = 0;

    // The index stops at the end of the list, so further calls keep returning null.
    Element* Next() override { return next < elements.size() ? elements[next++] : nullptr; }
    // The element handed out last: with next at 2 this is elements[1]. It is null before the first
    // read, and stays at the last element once the list has run out.
    Element* Current() override { return next ? elements[next - 1] : nullptr; }
    void FormBegin() override {}
    void SoftMaskBegin(bool) override {}
    void PatternBegin(GState*, bool, bool) override {}
    void Type3FontBegin(const Type3GlyphRecord&, kzr::SDF::Obj*) override {}
    void GroupBegin() override {}
    bool End() override { return true; }
    bool IsFormEmpty() override { return true; }
    kzr::Common::Matrix2D GetPatternLevelMatrix(GState&, bool) override { return kzr::Common::Matrix2D(); }
    GState& GetGState() override { return m_gs; }

private:
    GStateImpl m_gs;
};

// The common starting point: a clip of 0 to 100 both ways on a 100 x 100 area. Modes, border
// widths and the second area keep their CullAreas defaults until a test sets them.
CullAreas Areas(const Rect& element)
{
    CullAreas a;
    a.element = element;
    a.clip = Rect(0, 0, 100, 100);
    a.width = 100;
    a.height = 100;
    return a;
}

// The visibility test, mode by mode.
TEST(ElementCulling, Visibility)
{
    // Lies within the clip of Areas, so an element at 10 to 20 is inside the clip but outside this
    // area, and shows which of the two decided.
    const Rect second(60, 60, 80, 80);
    struct Case
    {
        const char* what;
        Rect element;
        int kind;
        bool border, progressive, thin;
        // Border strip widths, measured inwards from the sides of the 100 x 100 area: a bottom of
        // 5 covers y 95 to 100, which holds the element at 95 to 99.
        double left, top, right, bottom;
        bool use_second;
        bool want;
    };
    // Some rows differ in one point only. With the thin option on, a width of 0.5 (100.5 to 101)
    // beside the clip counts as visible and 2.5 (100.5 to 103) does not. The same zero-height line
    // outside the clip is visible in plain mode and hidden in progressive mode. An element
    // starting at x 100, where the clip ends, shares no area with it and is hidden.
    const Case cases[] = {
        {"inside the clip", {10, 10, 20, 20}, Element::e_path, false, false, false, 0, 0, 0, 0, false, true},
        {"far outside", {500, 500, 600, 600}, Element::e_path, false, false, false, 0, 0, 0, 0, false, false},
        {"touching the clip's edge only", {100, 10, 120, 20}, Element::e_path, false, false, false, 0, 0, 0, 0,
         false, false},
        {"horizontal line outside", {200, 50, 300, 50}, Element::e_path, false, false, false, 0, 0, 0, 0, false,
         true},
        {"vertical line outside", {200, 50, 200, 80}, Element::e_path, false, false, false, 0, 0, 0, 0, false, true},
        {"thin element beside the clip, option off", {100.5, 10, 101, 20}, Element::e_path, false, false, false, 0,
         0, 0, 0, false, false},
        {"thin element beside the clip, option on", {100.5, 10, 101, 20}, Element::e_path, false, false, true, 0, 0,
         0, 0, false, true},
        {"wide element beside the clip, option on", {100.5, 10, 103, 20}, Element::e_path, false, false, true, 0, 0,
         0, 0, false, false},
        {"border mode, all widths 0", {10, 10, 90, 90}, Element::e_path, true, false, false, 0, 0, 0, 0, false,
         false},
        {"border mode, in the bottom strip", {40, 95, 50, 99}, Element::e_path, true, false, false, 0, 0, 0, 5, false,
         true},
        {"border mode, in the middle", {40, 40, 50, 50}, Element::e_path, true, false, false, 5, 5, 5, 5, false,
         false},
        {"border mode, in the left strip", {0, 40, 3, 50}, Element::e_path, true, false, false, 5, 0, 0, 0, false,
         true},
        {"border mode, strip outside the clip", {120, 40, 130, 50}, Element::e_path, true, false, false, 0, 0, 50, 0,
         false, false},
        {"progressive, a form far away", {500, 500, 600, 600}, Element::e_form, false, true, false, 0, 0, 0, 0, true,
         true},
        {"progressive, inside the clip but outside the second area", {10, 10, 20, 20}, Element::e_path, false, true,
         false, 0, 0, 0, 0, true, false},
        {"progressive, inside the second area", {65, 65, 70, 70}, Element::e_path, false, true, false, 0, 0, 0, 0,
         true, true},
        {"progressive, no second area: the clip", {10, 10, 20, 20}, Element::e_path, false, true, false, 0, 0, 0, 0,
         false, true},
        {"progressive, a zero-height line outside", {200, 50, 300, 50}, Element::e_path, false, true, false, 0, 0, 0,
         0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CullAreas a = Areas(c.element);
        a.border_mode = c.border;
        a.progressive_mode = c.progressive;
        a.thin_elements = c.thin;
        a.border_left = c.left;
        a.border_top = c.top;
        a.border_right = c.right;
        a.border_bottom = c.bottom;
        // Without this the pointer keeps its default, and the progressive rows are expected to
        // fall back to the clip.
        if (c.use_second) a.progressive = &second;
        EXPECT_EQ(IsElementVisible(a, c.kind), c.want);
    }
}

struct SkipRig
{
    SkipRig()
    {
        // The context holds the address of this rig's own reader, so a rig has to stay where it
        // was built.
        ctx.mp_reader = &reader;
        // Well above 11, the highest id reached in these tests.
        ctx.m_max_z_elements = 1000;
        // The counter holds the last id given, so the first skipped element takes 6.
        ctx.m_z_id = 5;
    }
    // Queues an element behind those already added and returns its address for identity checks.
    // The address stays good as the vectors grow, since they move only pointers and not the
    // elements.
    Element* Add(int kind, bool clip = false)
    {
        owned.push_back(std::make_unique<KindElement>(kind, clip));
        reader.elements.push_back(owned.back().get());
        return owned.back().get();
    }
    PageRenderContext ctx{nullptr};
    ListReader reader;
    std::vector<std::unique_ptr<KindElement>> owned;
};

// An invisible fill gives null and reads nothing; a visible element is
// itself; an invisible clipping path skips to the Q that closes its group,
// nested q/Q pairs included, and the reader goes on after it.
TEST(ElementCulling, ClippingPathSkipsItsGroup)
{
    const Rect outside(500, 500, 600, 600);
    {
        SkipRig rig;
        KindElement fill(Element::e_path);
        // Bait: if the invisible fill skipped like a clipping path, it would consume this Q and
        // next would become 1.
        rig.Add(Element::e_group_end);
        Int32 kind = Element::e_path;
        EXPECT_EQ(CullElement(rig.ctx, Areas(outside), &fill, kind, false), nullptr);
        EXPECT_EQ(rig.reader.next, 0u);
        KindElement clip(Element::e_path, true);
        EXPECT_EQ(CullElement(rig.ctx, Areas(Rect(1, 1, 9, 9)), &clip, kind, false), &clip);
        EXPECT_EQ(rig.reader.next, 0u);
    }
    {
        SkipRig rig;
        // Stays out of the reader's list, as it stands for the element already read; the list
        // starts with what follows it.
        KindElement clip(Element::e_path, true);
        rig.Add(Element::e_path);
        // Opens a nested group, so the first Q below only closes this one and the second closes
        // the clip's group. Stopping at the first Q would return a different pointer from closing.
        rig.Add(Element::e_group_begin);
        rig.Add(Element::e_text);
        rig.Add(Element::e_group_end);
        Element* closing = rig.Add(Element::e_group_end);
        Element* after = rig.Add(Element::e_path);
        Int32 kind = Element::e_path;
        EXPECT_EQ(CullElement(rig.ctx, Areas(outside), &clip, kind, false), closing);
        // The kind is passed by reference and has to follow the returned element, as it came in as
        // e_path.
        EXPECT_EQ(kind, Element::e_group_end);
        EXPECT_EQ(rig.reader.Next(), after);
        // Not progressive: no ids given.
        EXPECT_EQ(rig.ctx.m_z_id, 5);
    }
    {
        SCOPED_TRACE("the reader ends before the Q");
        SkipRig rig;
        KindElement clip(Element::e_path, true);
        // This pair is balanced, so the clip's own group is still open when the reader returns
        // null.
        rig.Add(Element::e_group_begin);
        rig.Add(Element::e_group_end);
        Int32 kind = Element::e_path;
        EXPECT_EQ(CullElement(rig.ctx, Areas(outside), &clip, kind, false), nullptr);
        // The kind is that of the last element read, although no closing Q was found; only the
        // null result tells the two endings apart.
        EXPECT_EQ(kind, Element::e_group_end);
    }
}

// In progressive mode the skipped elements take their ids, the closing Q's
// included, unless the caller asks for none.
TEST(ElementCulling, ProgressiveSkipAssignsIds)
{
    const Rect second(60, 60, 80, 80);
    for (bool no_ids : {false, true}) {
        SCOPED_TRACE(no_ids ? "no ids" : "ids");
        SkipRig rig;
        KindElement clip(Element::e_path, true);
        rig.Add(Element::e_path);
        rig.Add(Element::e_image);
        Element* closing = rig.Add(Element::e_group_end);
        // Inside the clip but outside the second area, so only the progressive test can hide it.
        CullAreas a = Areas(Rect(10, 10, 20, 20));
        a.progressive_mode = true;
        a.progressive = &second;
        Int32 kind = Element::e_path;
        EXPECT_EQ(CullElement(rig.ctx, a, &clip, kind, no_ids), closing);
        // Path 6, image 7, closing Q 8; without ids the counter stays at 5.
        EXPECT_EQ(rig.ctx.m_z_id, no_ids ? 5 : 8);
    }
}

// While skipping in progressive mode, a text run's state becomes -2 at its
// id; a state already decided, an id past the state array, the other kinds
// and a skip without ids are left alone.
TEST(ElementCulling, ProgressiveSkipMarksHiddenText)
{
    struct Case
    {
        const char* what;
        bool progressive, no_ids;
        std::vector<kzr::Int8> want;  // ids 5..11; the array holds ids 0..9
    };
    const Case cases[] = {
        {"ids given", true, false, {1, 1, -2, -5, 1, 1, 1}},
        {"no ids", true, true, {1, 1, 1, -5, 1, 1, 1}},
        {"not progressive", false, false, {1, 1, 1, -5, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SkipRig rig;
        // Two spare entries beyond the count show that nothing is written
        // past it.
        rig.ctx.m_element_state_buffer.assign(12, 1);
        // A value other than the initial 1 stands for a decided state, and it sits at the id of
        // the second text run.
        rig.ctx.m_element_state_buffer[8] = -5;
        // Taken after assign, which may reallocate the buffer and would leave an earlier pointer
        // dangling.
        rig.ctx.mp_element_states = rig.ctx.m_element_state_buffer.data();
        rig.ctx.m_element_state_count = 10;
        KindElement clip(Element::e_path, true);
        rig.Add(Element::e_path);   // 6
        rig.Add(Element::e_text);   // 7
        rig.Add(Element::e_text);   // 8, already decided
        rig.Add(Element::e_image);  // 9
        rig.Add(Element::e_text);   // 10, past the array
        Element* closing = rig.Add(Element::e_group_end);
        // Outside the clip as well, so the path is culled with or without progressive mode and all
        // three cases skip the same elements.
        CullAreas a = Areas(Rect(500, 500, 600, 600));
        a.progressive_mode = c.progressive;
        Int32 kind = Element::e_path;
        EXPECT_EQ(CullElement(rig.ctx, a, &clip, kind, c.no_ids), closing);
        // Entries 5 to 11, seven values in the order of want: the last two lie past the count of
        // 10 and must still be 1.
        const std::vector<kzr::Int8> got(rig.ctx.m_element_state_buffer.begin() + 5,
                                         rig.ctx.m_element_state_buffer.end());
        EXPECT_EQ(got, c.want);
    }
}

}  // namespace element_culling_test
