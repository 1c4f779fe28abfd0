// The render context's page render driven with elements made here: the
// set-up's buffer and clip rules, the element loop's failures and cancel,
// and the clip levels of group begin and group end.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/Render/PDFAGG/ElementListReader.h"
#include "PDF/Render/PDFAGG/FillTestSupport.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"

namespace kzr::PDF {
namespace render_page_context_test {

using fill_testing::FillPath;
using fill_testing::FillPathElement;

class MarkerElement : public FillPathElement {
public:
    explicit MarkerElement(int type) : m_type(type) {}
    int GetType() const override { return m_type; }
    bool IsOCVisible() const override { return m_visible; }
    int m_type;
    bool m_visible = true;
};

// A path whose graphics state cannot be read.
class FailingElement : public FillPathElement {
public:
    FailingElement() : FillPathElement(FillPath().Re(0, 0, 4, 4)) {}
    GState& GetGState() const override {
        Common::ReportText({"false", __LINE__, "RenderPageContextTest", "GetGState"}, "state is gone");
    }
};

// Serves its elements in order; sets *mp_cancel after the element
// m_cancel_after (when that is not negative).
class ListReader : public fill_testing::ElementListReader {
public:
    ListReader() {
        m_before = [this](size_t k) {
            if (k == m_cancel_after && mp_cancel) *mp_cancel = 1;
        };
    }
    FillPathElement& Clip(FillPath p) {
        FillPathElement& e = Path(std::move(p));
        e.m_clip = true;
        e.m_fill = false;
        return e;
    }
    MarkerElement& Marker(int type) {
        m_elements.push_back(std::make_unique<MarkerElement>(type));
        return static_cast<MarkerElement&>(*m_elements.back());
    }
    void Failing() { m_elements.push_back(std::make_unique<FailingElement>()); }

    size_t m_cancel_after = size_t(-1);
    UInt8* mp_cancel = nullptr;
};

constexpr Int32 kW = 20;
constexpr Int32 kH = 10;

struct Page {
    std::vector<UInt8> bgra = std::vector<UInt8>(size_t(kW) * kH * 4, 255);
    std::vector<std::string> messages;
    // 255 - blue at (x, y) of memory row y.
    int Ink(Int32 x, Int32 y) const { return 255 - bgra[(size_t(y) * kW + x) * 4]; }
    int Row(Int32 y) const {
        int sum = 0;
        for (Int32 x = 0; x < kW; ++x) sum += Ink(x, y) > 128;
        return sum;
    }
    int Inked() const {
        int sum = 0;
        for (Int32 y = 0; y < kH; ++y) sum += Row(y);
        return sum;
    }
};

void Collect(const char* text, void* data) { static_cast<std::vector<std::string>*>(data)->push_back(text); }

// Renders the reader's elements in mode 0 under the matrix and clip.
void Render(Page& page, ListReader& reader, const Common::Matrix2D& m = Common::Matrix2D(),
            Rect clip = Rect(0, 0, kW, kH), Int64 stride = kW * 4, const CancelFlag* cancel = nullptr) {
    PageRenderContext ctx(nullptr);
    ctx.mp_error_proc = &Collect;
    ctx.mp_error_data = &page.messages;
    ctx.RenderContent(page.bgra.data(), kW, kH, stride, 4, 4, 0, false, &reader, m, clip, cancel, false);
}

TEST(PageRender, ANegativeStrideDrawsBottomUp) {
    ListReader reader;
    reader.Path(FillPath().Re(0, 0, kW, 2));  // device rows 0 and 1
    Page page;
    Render(page, reader, Common::Matrix2D(), Rect(0, 0, kW, kH), -Int64{kW} * 4);
    // Row 0 is the last row of the buffer's memory.
    EXPECT_EQ(page.Row(kH - 1), kW);
    EXPECT_EQ(page.Row(kH - 2), kW);
    EXPECT_EQ(page.Inked(), 2 * kW);
}

TEST(PageRender, TheClipRectangleBoundsTheDrawingAndAnEmptyOneDrawsNothing) {
    struct Case {
        const char* name;
        Rect clip;
        int inked;
    } cases[] = {
        {"whole page", Rect(0, 0, kW, kH), kW * kH},
        {"a part, rounded out", Rect(2.5, 1.5, 6.2, 3.7), 5 * 3},
        {"outside the page", Rect(30, 0, 40, 5), 0},
        {"no area", Rect(3, 3, 3, 8), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListReader reader;
        reader.Path(FillPath().Re(-5, -5, 40, 40));
        Page page;
        Render(page, reader, Common::Matrix2D(), c.clip);
        EXPECT_EQ(page.Inked(), c.inked);
    }
}

TEST(PageRender, WithoutABufferNothingIsDrawn) {
    ListReader reader;
    reader.Path(FillPath().Re(0, 0, kW, kH));
    PageRenderContext ctx(nullptr);
    EXPECT_FALSE(ctx.Initialize(nullptr, kW, kH, 0, 4, 4, 0, Common::Matrix2D(), Rect(0, 0, kW, kH), nullptr, false));
    ctx.RenderContent(nullptr, kW, kH, 0, 4, 4, 0, false, &reader, Common::Matrix2D(), Rect(0, 0, kW, kH), nullptr,
                      false);
    EXPECT_EQ(reader.m_next, 0u);
}

TEST(PageRender, ARotatedPageIsClippedByItsQuadrilateral) {
    // The clip (0, 0, 10, 10) turned by 45 degrees about its corner (0, 0)
    // and moved to (10, 0): a diamond whose box is the page's left half.
    const double k = std::sqrt(0.5);
    ListReader reader;
    reader.Path(FillPath().Re(-50, -50, 100, 100));
    Page page;
    Render(page, reader, Common::Matrix2D(k, k, -k, k, 10, -7.07), Rect(0, 0, 10, 10));
    // Inside the diamond, not in the corners of its box.
    EXPECT_GT(page.Ink(10, 5), 250);
    EXPECT_EQ(page.Ink(1, 0), 0);
    EXPECT_EQ(page.Ink(19, 0), 0);
    // A quarter turn keeps a rectangle: clipped by it alone, every pixel.
    ListReader quarter;
    quarter.Path(FillPath().Re(-50, -50, 100, 100));
    Page turned;
    Render(turned, quarter, Common::Matrix2D(0, 1, -1, 0, 10, 0), Rect(0, 0, 10, 20));
    EXPECT_EQ(turned.Inked(), kW * kH / 2);
}

TEST(PageRender, AFailingElementIsReportedAndTheNextOneDrawn) {
    ListReader reader;
    reader.Failing();
    reader.Path(FillPath().Re(0, 0, 3, 3));
    Page page;
    Render(page, reader);
    ASSERT_EQ(page.messages.size(), 1u);
    EXPECT_EQ(page.messages[0], "Error: state is gone");
    EXPECT_EQ(page.Inked(), 9);
}

// A run outside a text object is drawn up to the text end that follows it,
// so that end is not a second bad block; a text end alone is one.
TEST(PageRender, TextOutsideATextObjectIsABadTextBlock) {
    ListReader reader;
    reader.Marker(Element::e_text);
    reader.Marker(Element::e_text_new_line);
    reader.Marker(Element::e_text_end);
    reader.Marker(Element::e_text_end);
    reader.Path(FillPath().Re(0, 0, 3, 3));
    Page page;
    Render(page, reader);
    EXPECT_EQ(page.messages, (std::vector<std::string>{"Bad text block", "Bad text block"}));
    EXPECT_EQ(page.Inked(), 9);
}

TEST(PageRender, ACancelledRenderStopsAfterTheCurrentElement) {
    ListReader reader;
    reader.Path(FillPath().Re(0, 0, 2, 1));
    reader.Path(FillPath().Re(0, 5, 2, 1));
    UInt8 cancel = 0;
    reader.mp_cancel = &cancel;
    reader.m_cancel_after = 0;
    Page page;
    Render(page, reader, Common::Matrix2D(), Rect(0, 0, kW, kH), kW * 4, &cancel);
    EXPECT_EQ(page.Inked(), 2);
    EXPECT_EQ(page.Row(5), 0);
}

TEST(PageRender, GroupEndRestoresTheClipOfItsGroupBegin) {
    ListReader reader;
    reader.Marker(Element::e_group_begin);
    reader.Clip(FillPath().Re(0, 0, 5, 5));
    reader.Marker(Element::e_group_begin);
    reader.Clip(FillPath().M(0, 0).L(10, 0).L(0, 10).H());  // a triangle: a coverage clip
    reader.Path(FillPath().Re(0, 0, kW, kH));
    reader.Marker(Element::e_group_end);
    reader.Path(FillPath().Re(0, 9, kW, 1));  // clipped by the square: nothing
    reader.Marker(Element::e_group_end);
    reader.Path(FillPath().Re(19, 0, 1, kH));  // unclipped
    Page page;
    Render(page, reader);
    // The triangle's part of the square: the pixels x + y < 9 fully inside.
    EXPECT_GT(page.Ink(0, 0), 250);
    EXPECT_GT(page.Ink(4, 3), 250);
    EXPECT_GT(page.Ink(4, 4), 250);
    EXPECT_EQ(page.Ink(6, 0), 0);
    EXPECT_EQ(page.Ink(0, 6), 0);
    EXPECT_EQ(page.Row(9), 1);
    for (Int32 y = 0; y < kH; ++y) EXPECT_GT(page.Ink(19, y), 250) << y;
}

TEST(PageRender, AClipOutsideThePageLeavesNothingToPaint) {
    for (bool rectangle : {true, false}) {
        SCOPED_TRACE(rectangle ? "rectangle" : "triangle");
        ListReader reader;
        reader.Clip(rectangle ? FillPath().Re(40, 2, 5, 5) : FillPath().M(40, 0).L(50, 0).L(45, 8).H());
        reader.Path(FillPath().Re(0, 0, kW, kH));
        Page page;
        Render(page, reader);
        EXPECT_EQ(page.Inked(), 0);
        EXPECT_EQ(page.Ink(0, 0), 0);
    }
}

// A fill of closed shapes with boxes apart is drawn shape by shape. Seen
// where two shapes share an edge pixel: drawn together it is covered fully,
// drawn one after the other it is half covered twice (191).
TEST(PageRender, AFillOfShapesApartIsDrawnShapeByShape) {
    // x0..x1 by 0..4, closed after a point that is not the first (a cut),
    // or after the first point repeated (no cut).
    auto square = [](FillPath& p, double x0, double x1, bool repeat) {
        p.M(x0, 0).L(x1, 0).L(x1, 4).L(x0, 4);
        if (repeat) p.L(x0, 0);
        p.H();
    };
    struct Case {
        const char* name;
        bool repeat_first;
        bool even_odd;
        int shared_pixel;
    } cases[] = {
        {"cut into two parts", false, false, 191},
        {"closes after the first point do not cut", true, false, 255},
        {"even-odd, cut", false, true, 191},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FillPath p;
        square(p, 0, 5.5, c.repeat_first);
        square(p, 5.5, 11, c.repeat_first);
        ListReader reader;
        reader.Path(p).m_winding = !c.even_odd;
        Page page;
        Render(page, reader);
        EXPECT_NEAR(page.Ink(5, 2), c.shared_pixel, 1);
        EXPECT_EQ(page.Ink(2, 2), 255);
        EXPECT_EQ(page.Ink(8, 2), 255);
    }
}

// Shapes whose boxes overlap (one inside the other too) are filled as one
// path: under even-odd their common part stays empty.
TEST(PageRender, OverlappingShapesAreFilledTogether) {
    struct Case {
        const char* name;
        FillPath path;
    } cases[] = {
        {"overlapping squares", FillPath().M(0, 0).L(6, 0).L(6, 6).L(0, 6).H().M(3, 3).L(9, 3).L(9, 9).L(3, 9).H()},
        // The inner square, left open, is the last part.
        {"a square in a square", FillPath().M(0, 0).L(9, 0).L(9, 9).L(0, 9).H().M(3, 3).L(6, 3).L(6, 6).L(3, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListReader reader;
        reader.Path(c.path).m_winding = false;
        Page page;
        Render(page, reader);
        EXPECT_EQ(page.Ink(4, 4), 0);
        EXPECT_EQ(page.Ink(1, 1), 255);
    }
}

TEST(PageRender, EvenOddAndNonZeroClipsDiffer) {
    // Two nested squares drawn the same way round: a ring under even-odd.
    const FillPath squares = FillPath().Re(0, 0, 10, 10).Re(3, 3, 4, 4);
    for (bool winding : {true, false}) {
        SCOPED_TRACE(winding ? "non-zero" : "even-odd");
        ListReader reader;
        reader.Clip(squares).m_winding = winding;
        reader.Path(FillPath().Re(0, 0, kW, kH));
        Page page;
        Render(page, reader);
        EXPECT_EQ(page.Inked(), winding ? 100 : 100 - 16);
        EXPECT_EQ(page.Ink(5, 5) > 128, winding);
    }
}

// While text is not drawn, a text object is still read to its end: its
// elements other than text are drawn and the elements after it stay in
// step. A hidden text object is read the same way; hidden q and Q still
// push and pop their clip level.
TEST(PageRender, TextObjectsAreReadToTheirEnd) {
    for (bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden" : "visible");
        ListReader reader;
        reader.Marker(Element::e_text_begin).m_visible = !hidden;
        reader.Marker(Element::e_text);
        reader.Path(FillPath().Re(0, 0, 2, 1));
        reader.Marker(Element::e_text_new_line);
        reader.Marker(Element::e_text);
        reader.Marker(Element::e_text_end);
        reader.Marker(Element::e_group_begin).m_visible = !hidden;
        reader.Clip(FillPath().Re(0, 0, 1, 1));
        reader.Marker(Element::e_group_end).m_visible = !hidden;
        reader.Path(FillPath().Re(0, 5, kW, 1));
        Page page;
        Render(page, reader);
        EXPECT_TRUE(page.messages.empty()) << page.messages[0];
        EXPECT_EQ(page.Row(0), 2);
        EXPECT_EQ(page.Row(5), kW);
        EXPECT_EQ(page.Inked(), 2 + kW);
    }
}

}  // namespace render_page_context_test
}  // namespace kzr::PDF
