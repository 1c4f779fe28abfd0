// The page render driver of the render context: the delivery of a render
// into its own image (mode 2) through the output conversion, the set-up's
// size refusal and row padding, the flattener's buffers and element limit,
// the hinted page quadrilateral, cancelling with a flush in between, and
// the page begin and end of a context driven from outside.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Render/PDFAGG/ElementListReader.h"
#include "PDF/Render/PDFAGG/FillTestSupport.h"
#include "PDF/Render/PDFAGG/LegacyPathHinter.h"
#include "PDF/Render/PDFAGG/FillPaintSetup.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "PDF/Render/PDFAGG/ParallelImageRenderer.h"

namespace kzr::PDF {
namespace {

using fill_testing::FillPath;
using fill_testing::FillPathElement;

constexpr Int32 kDW = 8;
constexpr Int32 kDH = 4;

using DriverReader = fill_testing::ElementListReader;

void DriverCollect(const char* text, void* data) { static_cast<std::vector<std::string>*>(data)->push_back(text); }

UInt32 DriverMul255(UInt32 x, UInt32 y) {
    const UInt32 t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}

// A caller's buffer of kDH rows, |stride| bytes apart (components x kDW
// for 0), every byte prefill; Pixel finds device row y, also bottom-up.
struct DriverBuffer {
    DriverBuffer(Int32 comps, Int64 row_stride, UInt8 prefill)
        : components(comps), stride(row_stride),
          bytes(size_t(std::llabs(row_stride != 0 ? row_stride : Int64{comps} * kDW)) * kDH, prefill) {}
    Int64 RowBytes() const { return std::llabs(stride != 0 ? stride : Int64{components} * kDW); }
    const UInt8* Pixel(Int32 x, Int32 y) const {
        const Int32 memory_row = stride < 0 ? kDH - 1 - y : y;
        return &bytes[size_t(memory_row * RowBytes() + Int64{x} * components)];
    }
    Int32 components;
    Int64 stride;
    std::vector<UInt8> bytes;
};

void DriverRenderMode2(PageRenderContext& ctx, DriverReader& reader, DriverBuffer& out, Int32 internal,
                       const CancelFlag* cancel = nullptr, bool demultiply = false) {
    ctx.RenderContent(out.bytes.data(), kDW, kDH, out.stride, out.components, internal, 2, demultiply, &reader,
                      Common::Matrix2D(), Rect(0, 0, kDW, kDH), cancel, false);
}

// --- Delivery of mode 2 ----------------------------------------------------------

// The pixel formats of caller and own image: the conversion runs for every
// pair, not only BGRA onto BGRA, and the stride rules hold for the caller.
TEST(RenderDriver, ModeTwoDeliversEveryFormatPairWithTheCallersStride) {
    struct Case {
        const char* name;
        Int32 components;
        Int32 internal;
        Int64 stride;
        UInt8 prefill;
        std::function<void(const DriverBuffer&)> check;
    } cases[] = {
        {"BGRA from BGRA", 4, 4, kDW * 4, 255,
         [](const DriverBuffer& b) {
             EXPECT_EQ(b.Pixel(0, 0)[0], 0);
             EXPECT_EQ(b.Pixel(0, 0)[3], 255);
             EXPECT_EQ(b.Pixel(6, 0)[0], 255);
         }},
        {"stride 0 is components x width", 4, 4, 0, 255,
         [](const DriverBuffer& b) {
             EXPECT_EQ(b.Pixel(1, 1)[0], 0);
             EXPECT_EQ(b.Pixel(1, 2)[0], 255);
         }},
        {"a negative stride is bottom-up", 4, 4, -kDW * 4, 255,
         [](const DriverBuffer& b) {
             // Device row 0 is the last row in memory.
             EXPECT_EQ(b.bytes[size_t(3 * kDW * 4)], 0);
             EXPECT_EQ(b.bytes[0], 255);
             EXPECT_EQ(b.Pixel(0, 1)[0], 0);
             EXPECT_EQ(b.Pixel(0, 2)[0], 255);
         }},
        {"a padded stride", 4, 4, kDW * 4 + 12, 255,
         [](const DriverBuffer& b) {
             EXPECT_EQ(b.Pixel(3, 1)[0], 0);
             EXPECT_EQ(b.Pixel(3, 2)[0], 255);
         }},
        {"CMYK from BGRA", 5, 4, kDW * 5, 0,
         [](const DriverBuffer& b) {
             const UInt8* p = b.Pixel(0, 0);
             EXPECT_EQ(p[4], 255);
             EXPECT_GE(p[0] + p[1] + p[2] + p[3], 255);  // black is ink
             for (int c = 0; c < 5; ++c) EXPECT_EQ(b.Pixel(6, 0)[c], 0) << c;
         }},
        {"BGRA from CMYKA", 4, 5, kDW * 4, 255,
         [](const DriverBuffer& b) {
             const UInt8* p = b.Pixel(0, 0);
             for (int c = 0; c < 3; ++c) EXPECT_LT(p[c], 80) << c;
             EXPECT_EQ(p[3], 255);
             EXPECT_EQ(b.Pixel(6, 0)[0], 255);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverReader reader;
        reader.Path(FillPath().Re(0, 0, 4, 2));  // columns 0..3 of device rows 0 and 1
        PageRenderContext ctx(nullptr);
        DriverBuffer out(c.components, c.stride, c.prefill);
        DriverRenderMode2(ctx, reader, out, c.internal);
        c.check(out);
        EXPECT_TRUE(ctx.m_output_complete);
        EXPECT_FALSE(ctx.m_rows_pending);
    }
}

// A pixel half covered by black paint over the caller's opaque pixel shows
// the background of the rasterizer's settings through the other half.
TEST(RenderDriver, ModeTwoCompositesOnTheBackgroundOfTheSettings) {
    struct Case {
        const char* name;
        UInt8 background[4];  // red, green, blue, alpha
        bool checkerboard;
        Int32 checker_x;
        // Blue, green, red of pixel (0, 0) for the paint's alpha sa.
        std::function<std::vector<UInt32>(UInt32 sa)> expected;
    } cases[] = {
        {"white", {255, 255, 255, 255}, false, 0, [](UInt32 sa) { return std::vector<UInt32>(3, 255 - sa); }},
        {"opaque blue", {0, 0, 255, 255}, false, 0,
         [](UInt32 sa) { return std::vector<UInt32>{DriverMul255(255, 255 - sa), 0, 0}; }},
        // The colour is premultiplied by its alpha first.
        {"translucent red", {255, 0, 0, 128}, false, 0,
         [](UInt32 sa) { return std::vector<UInt32>{0, 0, DriverMul255(128, 255 - sa)}; }},
        {"checkerboard, light square", {255, 255, 255, 255}, true, 3,
         [](UInt32 sa) { return std::vector<UInt32>(3, DriverMul255(253, 255 - sa)); }},
        {"checkerboard, dark square", {255, 255, 255, 255}, true, 0,
         [](UInt32 sa) { return std::vector<UInt32>(3, DriverMul255(204, 255 - sa)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverReader reader;
        reader.Path(FillPath().Re(0.5, 0, 3.5, kDH));
        PageRenderContext ctx(nullptr);
        for (int k = 0; k < 4; ++k) ctx.m_background[k] = c.background[k];
        ctx.m_checkerboard = c.checkerboard;
        ctx.m_checkerboard_x = c.checker_x;
        DriverBuffer out(4, kDW * 4, 255);
        DriverRenderMode2(ctx, reader, out, 4);
        // The paint's alpha as drawn into the own image.
        const UInt32 sa = ctx.m_rbuf.RowPtr(0)[3];
        ASSERT_GT(sa, 100u);
        ASSERT_LT(sa, 155u);
        const std::vector<UInt32> want = c.expected(sa);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(out.Pixel(0, 0)[k], want[k]) << k;
        EXPECT_EQ(out.Pixel(0, 0)[3], 255);
        EXPECT_EQ(out.Pixel(2, 0)[0], 0);
    }
}

// Demultiplied: a translucent orange over an empty caller pixel keeps its
// own colour divided by its alpha.
TEST(RenderDriver, ModeTwoDemultipliesOnRequest) {
    for (bool demultiply : {false, true}) {
        SCOPED_TRACE(demultiply ? "demultiplied" : "premultiplied");
        DriverReader reader;
        FillPathElement& e = reader.Path(FillPath().Re(0, 0, kDW, kDH));
        e.m_gs.SetFillColorSpace(ColorSpace::CreateDeviceRGB());
        e.m_gs.SetFillColor(Common::ColorComponents(1, 0.5, 0, 0));
        e.m_gs.SetFillAlpha(0.5);
        PageRenderContext ctx(nullptr);
        DriverBuffer out(4, kDW * 4, 0);
        DriverRenderMode2(ctx, reader, out, 4, nullptr, demultiply);
        const UInt8* p = out.Pixel(3, 2);
        const UInt8* s = ctx.m_rbuf.RowPtr(2) + 3 * 4;
        ASSERT_GT(s[3], 0);
        ASSERT_LT(s[3], 255);
        EXPECT_EQ(p[3], s[3]);
        for (int k = 0; k < 3; ++k) {
            const UInt32 want = demultiply ? std::min<UInt32>(255, s[k] * 255u / s[3]) : s[k];
            EXPECT_EQ(p[k], want) << k;
        }
        if (demultiply) EXPECT_EQ(p[2], 255);  // full red again
    }
}

// Mode 1 draws into the caller's buffer and, with demultiply, divides its
// colours by their alpha at the end: the translucent orange becomes full
// red and half green again.
TEST(RenderDriver, ModeOneDemultipliesTheCallersBuffer) {
    for (bool demultiply : {false, true}) {
        SCOPED_TRACE(demultiply ? "demultiplied" : "premultiplied");
        DriverReader reader;
        FillPathElement& e = reader.Path(FillPath().Re(0, 0, kDW, kDH));
        e.m_gs.SetFillColorSpace(ColorSpace::CreateDeviceRGB());
        e.m_gs.SetFillColor(Common::ColorComponents(1, 0.5, 0, 0));
        e.m_gs.SetFillAlpha(0.5);
        PageRenderContext ctx(nullptr);
        std::vector<UInt8> bgra(size_t(kDW) * kDH * 4, 0);
        ctx.RenderContent(bgra.data(), kDW, kDH, kDW * 4, 4, 4, 1, demultiply, &reader, Common::Matrix2D(),
                          Rect(0, 0, kDW, kDH), nullptr, false);
        const UInt8* p = &bgra[(size_t(2) * kDW + 3) * 4];
        ASSERT_GT(p[3], 0);
        ASSERT_LT(p[3], 255);
        if (demultiply) {
            EXPECT_EQ(p[2], 255);
            EXPECT_NEAR(p[1], 128, 1);
            EXPECT_EQ(p[0], 0);
        } else {
            EXPECT_EQ(p[2], p[3]);
        }
    }
}

// A flush while the render goes on delivers what was drawn so far; a cancel
// then leaves the buffer as that flush left it, and the output complete.
TEST(RenderDriver, CancellingModeTwoKeepsTheLastFlush) {
    DriverReader reader;
    reader.Path(FillPath().Re(0, 0, 2, kDH));
    reader.Path(FillPath().Re(4, 0, 2, kDH));
    PageRenderContext ctx(nullptr);
    UInt8 cancel = 0;
    bool flushed = false;
    reader.m_before = [&](size_t k) {
        if (k != 1) return;
        flushed = ctx.FlushOutput(true, false, false, false);
        cancel = 1;  // the second element is still drawn, then the loop stops
    };
    DriverBuffer out(4, kDW * 4, 255);
    DriverRenderMode2(ctx, reader, out, 4, &cancel);
    EXPECT_TRUE(flushed);
    EXPECT_EQ(out.Pixel(1, 1)[0], 0);
    EXPECT_EQ(out.Pixel(4, 1)[0], 255);
    EXPECT_EQ(ctx.m_rbuf.RowPtr(1)[4 * 4 + 3], 255);  // drawn, not delivered
    EXPECT_TRUE(ctx.m_output_complete);
    EXPECT_FALSE(ctx.m_rows_pending);
    cancel = 0;
    EXPECT_FALSE(ctx.FlushOutput(true, false, true, false));
    EXPECT_EQ(out.Pixel(4, 1)[0], 255);
}

TEST(RenderDriver, AFlushOutsideAModeTwoRenderConvertsNothing) {
    PageRenderContext ctx(nullptr);
    EXPECT_FALSE(ctx.FlushOutput(true, false, true, false));
    // Mode 0 draws into the caller's buffer: there is no own image.
    DriverReader reader;
    reader.Path(FillPath().Re(0, 0, 2, 2));
    std::vector<UInt8> bgra(size_t(kDW) * kDH * 4, 255);
    ctx.RenderContent(bgra.data(), kDW, kDH, kDW * 4, 4, 4, 0, false, &reader, Common::Matrix2D(),
                      Rect(0, 0, kDW, kDH), nullptr, false);
    EXPECT_FALSE(ctx.FlushOutput(true, false, true, false));
}

// --- Set-up -----------------------------------------------------------------------

TEST(RenderDriver, TheOwnImagePadsItsRowsAndRefusesSizesAbove32Bits) {
    struct Case {
        Int32 width;
        Int32 height;
        Int32 internal;
        Int64 stride;  // 0: refused
    } cases[] = {
        {3, 2, 5, 16},  // 15 bytes a row, padded to 16
        {5, 2, 4, 20},
        {3, 2, 2, 8},
        {65536, 16385, 4, 0},  // 4295229440 bytes
        {0x7FFFFFFF, 3, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " x " << c.internal);
        PageRenderContext ctx(nullptr);
        UInt8 caller[4] = {};
        if (c.stride == 0) {
            try {
                ctx.Initialize(caller, c.width, c.height, 0, 4, c.internal, 2, Common::Matrix2D(),
                               Rect(0, 0, 1, 1), nullptr, false);
                ADD_FAILURE() << "no refusal";
            } catch (const Common::Exception& e) {
                EXPECT_STREQ(e.GetMessage(), "Requested output dimensions too high.");
                EXPECT_STREQ(e.GetFunction(), "Initialize");
                EXPECT_STREQ(e.GetConditionalExpression(), "img_buf_sz <= UInt32_Max");
            }
            // The mutex is free again and nobody is marked as waiting.
            EXPECT_TRUE(ctx.m_output_mutex.try_lock());
            ctx.m_output_mutex.unlock();
            EXPECT_EQ(ctx.m_lock_request, 0);
            EXPECT_EQ(ctx.m_output_image.GetData(), nullptr);
            continue;
        }
        ASSERT_TRUE(ctx.Initialize(caller, c.width, c.height, 0, 4, c.internal, 2, Common::Matrix2D(),
                                   Rect(0, 0, c.width, c.height), nullptr, false));
        EXPECT_EQ(ctx.m_rbuf.stride, c.stride);
        EXPECT_EQ(ctx.m_output_image.GetSize(), UInt64(c.stride) * c.height);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(ctx.m_output_image.GetData()) % 64, 0u);
        EXPECT_FALSE(ctx.m_output_complete);
        EXPECT_TRUE(ctx.m_rows_pending);
    }
}

// A path that notes the z-id of the context whenever it is drawn.
class ZIdNotingElement : public FillPathElement {
public:
    ZIdNotingElement(FillPath p, const PageRenderContext& ctx, Int32 index, std::map<Int32, Int32>& drawn)
        : FillPathElement(std::move(p)), m_ctx(ctx), m_index(index), m_drawn(drawn) {}
    GState& GetGState() const override {
        m_drawn[m_index] = m_ctx.m_z_id;
        return FillPathElement::GetGState();
    }
    const PageRenderContext& m_ctx;
    Int32 m_index;
    std::map<Int32, Int32>& m_drawn;
};

// In flattener mode the first N outer elements are drawn with the z-ids 0
// to N - 1; every further one fails the limit and is not drawn.
TEST(RenderDriver, TheFlattenerNumbersElementsUpToItsLimit) {
    for (Int32 limit : {1, 3}) {
        SCOPED_TRACE(limit);
        PageRenderContext ctx(nullptr);
        std::map<Int32, Int32> drawn;
        DriverReader reader;
        for (Int32 k = 0; k < 5; ++k) {
            reader.m_elements.push_back(
                std::make_unique<ZIdNotingElement>(FillPath().Re(k, 0, 1, kDH), ctx, k, drawn));
        }
        std::vector<std::string> messages;
        ctx.mp_error_proc = &DriverCollect;
        ctx.mp_error_data = &messages;
        ctx.m_flattener_mode = true;
        ctx.m_max_z_elements = limit;
        std::vector<UInt8> bgra(size_t(kDW) * kDH * 4, 255);
        ctx.RenderContent(bgra.data(), kDW, kDH, kDW * 4, 4, 4, 0, false, &reader, Common::Matrix2D(),
                          Rect(0, 0, kDW, kDH), nullptr, false);
        EXPECT_EQ(messages, std::vector<std::string>(size_t(5 - limit),
                                                     "Error: Document has too many elements for flattener"));
        std::map<Int32, Int32> want;
        for (Int32 k = 0; k < limit; ++k) want[k] = k;
        EXPECT_EQ(drawn, want);
        EXPECT_EQ(ctx.m_z_id, 4);  // each failing id stays counted
        EXPECT_EQ(ctx.m_element_ids.size(), size_t(kDW) * kDH);
        EXPECT_EQ(ctx.m_element_state_count, UInt64(limit));
    }
}

TEST(RenderDriver, TheFlattenerBuffersAreSizedZeroedAndKeepTheirStorage) {
    PageRenderContext ctx(nullptr);
    ctx.m_flattener_mode = true;
    std::vector<UInt8> bgra(size_t(kDW) * kDH * 4, 255);
    ASSERT_TRUE(ctx.Initialize(bgra.data(), kDW, kDH, 0, 4, 4, 0, Common::Matrix2D(), Rect(0, 0, kDW, kDH),
                               nullptr, false));
    // No limit set: 10485760 elements.
    EXPECT_EQ(ctx.m_max_z_elements, 10485760);
    EXPECT_EQ(ctx.m_element_state_count, 10485760u);
    EXPECT_EQ(ctx.m_element_values_a.size(), 10485760u);
    EXPECT_EQ(ctx.m_element_values_b.size(), 10485760u);
    EXPECT_EQ(ctx.m_element_pixel_bytes.size(), size_t(kDW) * kDH);
    EXPECT_EQ(ctx.m_pixf.m_owner, ctx.m_element_ids.data());
    EXPECT_EQ(ctx.m_pixf.m_states, ctx.mp_element_states);
    EXPECT_EQ(ctx.m_pixf.m_element_count, 10485760);

    ctx.m_max_z_elements = 4;
    ASSERT_TRUE(ctx.Initialize(bgra.data(), kDW, kDH, 0, 4, 4, 0, Common::Matrix2D(), Rect(0, 0, kDW, kDH),
                               nullptr, false));
    ASSERT_EQ(ctx.m_element_ids.size(), size_t(kDW) * kDH);
    ASSERT_EQ(ctx.m_element_state_count, 4u);
    ASSERT_EQ(ctx.m_element_values_a.size(), 4u);
    ASSERT_EQ(ctx.m_element_pixel_bytes.size(), size_t(kDW) * kDH);
    const Int32* ids = ctx.m_element_ids.data();
    const Int8* states = ctx.mp_element_states;
    ctx.m_element_ids[5] = 2;
    ctx.mp_element_states[1] = -3;
    ctx.m_element_values_a[2] = 9;
    ctx.m_element_pixel_bytes[3] = 255;
    ctx.m_overlaps[1].insert(0);
    ASSERT_TRUE(ctx.Initialize(bgra.data(), kDW, kDH, 0, 4, 4, 0, Common::Matrix2D(), Rect(0, 0, kDW, kDH),
                               nullptr, false));
    EXPECT_EQ(ctx.m_element_ids.data(), ids);
    EXPECT_EQ(ctx.mp_element_states, states);
    EXPECT_EQ(ctx.m_element_ids[5], -1);
    EXPECT_EQ(ctx.mp_element_states[1], 0);
    EXPECT_EQ(ctx.m_element_values_a[2], 0u);
    EXPECT_EQ(ctx.m_element_pixel_bytes[3], 0);
    EXPECT_TRUE(ctx.m_overlaps.empty());
    EXPECT_EQ(ctx.m_z_id, -1);

    // Outside the analysis the pixel format has no z-id map.
    ctx.m_flattener_mode = false;
    ASSERT_TRUE(ctx.Initialize(bgra.data(), kDW, kDH, 0, 4, 4, 0, Common::Matrix2D(), Rect(0, 0, kDW, kDH),
                               nullptr, false));
    EXPECT_EQ(ctx.m_pixf.m_owner, nullptr);
    EXPECT_EQ(ctx.m_pixf.m_states, nullptr);
}

// A page clip outside the buffer: nothing is drawn, except in the analysis,
// which still numbers every element.
TEST(RenderDriver, AnEmptyPageClipStillNumbersTheFlattenersElements) {
    for (bool flattener : {false, true}) {
        SCOPED_TRACE(flattener ? "flattener" : "plain");
        DriverReader reader;
        reader.Path(FillPath().Re(0, 0, kDW, kDH));
        reader.Path(FillPath().Re(0, 0, kDW, kDH));
        PageRenderContext ctx(nullptr);
        ctx.m_flattener_mode = flattener;
        std::vector<UInt8> bgra(size_t(kDW) * kDH * 4, 255);
        ctx.RenderContent(bgra.data(), kDW, kDH, kDW * 4, 4, 4, 0, false, &reader, Common::Matrix2D(),
                          Rect(20, 20, 30, 30), nullptr, false);
        EXPECT_EQ(reader.m_next, flattener ? 2u : 0u);
        if (flattener) EXPECT_EQ(ctx.m_z_id, 1);
        for (UInt8 b : bgra) ASSERT_EQ(b, 255);
    }
}

// In the analysis the base clip level's bounds are the page clip in device
// space, also where it reaches beyond the buffer; its drawing rectangle
// stays within the buffer.
TEST(RenderDriver, TheFlattenersBaseBoundsAreThePageClip) {
    struct Case {
        const char* what;
        Rect clip;
        Rect bounds;
        Rect drawn;
    };
    const Case cases[] = {
        {"inside", Rect(1, 0.5, 6.5, 3.2), Rect(1, 0, 7, 4), Rect(1, 0, 7, 4)},
        {"beyond the buffer", Rect(-5, -4, kDW + 7, kDH + 2), Rect(-5, -4, kDW + 7, kDH + 2),
         Rect(0, 0, kDW, kDH)},
        {"outside", Rect(kDW + 10, 0, kDW + 20, 5), Rect(kDW + 10, 0, kDW + 20, 5), Rect(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PageRenderContext ctx(nullptr);
        ctx.m_flattener_mode = true;
        std::vector<UInt8> bgra(size_t(kDW) * kDH * 4, 255);
        ctx.Initialize(bgra.data(), kDW, kDH, kDW * 4, 4, 4, 0, Common::Matrix2D(), c.clip, nullptr, false);
        ASSERT_GE(ctx.m_clip_stack.BoundsCount(), 1u);
        const Rect& b = ctx.m_clip_stack.BoundsAt(0);
        EXPECT_EQ(b.x1, c.bounds.x1);
        EXPECT_EQ(b.y1, c.bounds.y1);
        EXPECT_EQ(b.x2, c.bounds.x2);
        EXPECT_EQ(b.y2, c.bounds.y2);
        const Rect r = ctx.m_clip_stack.TopRect();
        EXPECT_EQ(r.Width() * r.Height(), c.drawn.Width() * c.drawn.Height());
        if (c.drawn.Width() > 0) {
            EXPECT_EQ(r.x1, c.drawn.x1);
            EXPECT_EQ(r.x2, c.drawn.x2);
        }
    }
}

// A render starts with an empty paint channel table, whatever the last
// paint of an earlier one left in it.
TEST(RenderDriver, ARenderStartsWithNoPaintChannels) {
    PageRenderContext ctx(nullptr);
    PaintChannelTable& table = ctx.m_separations.table;
    table.planes.push_back(nullptr);
    table.process.push_back(2);
    table.used.push_back(1);
    table.order.push_back(0);
    table.all_none = false;
    DriverReader reader;
    std::vector<UInt8> bgra(size_t(kDW) * kDH * 4, 255);
    ctx.RenderContent(bgra.data(), kDW, kDH, kDW * 4, 4, 4, 0, false, &reader, Common::Matrix2D(),
                      Rect(0, 0, kDW, kDH), nullptr, false);
    EXPECT_TRUE(table.planes.empty());
    EXPECT_TRUE(table.process.empty());
    EXPECT_TRUE(table.used.empty());
    EXPECT_TRUE(table.order.empty());
    EXPECT_TRUE(table.all_none);
}

// A hinter that records the quadrilaterals it is asked to hint and can
// square them to their box.
class QuadSpyHinter : public LegacyPathHinter {
public:
    bool HintQuad(double* c) override {
        m_quads.emplace_back(c, c + 8);
        if (!m_square) return false;
        const double x1 = std::min({c[0], c[2], c[4], c[6]}), x2 = std::max({c[0], c[2], c[4], c[6]});
        const double y1 = std::min({c[1], c[3], c[5], c[7]}), y2 = std::max({c[1], c[3], c[5], c[7]});
        const double square[8] = {x1, y1, x2, y1, x2, y2, x1, y2};
        std::copy(square, square + 8, c);
        return true;
    }
    void BeginPage() override { ++m_pages; }
    bool IsStrokeMode() const override { return false; }
    std::vector<std::vector<double>> m_quads;
    bool m_square = false;
    int m_pages = 0;
};

// The page's device quadrilateral is hinted before the clip is chosen: a
// rectangle clips alone, any other shape adds its rasterised coverage.
TEST(RenderDriver, TheHintedPageQuadrilateralChoosesTheClip) {
    const double a = 30 * std::acos(-1.0) / 180;
    struct Case {
        const char* name;
        Common::Matrix2D m;
        bool square;
        bool coverage_clip;
    } cases[] = {
        {"upright", Common::Matrix2D(1, 0, 0, 1, 0, 0), false, false},
        {"a quarter turn", Common::Matrix2D(0, 1, -1, 0, 4, 0), false, false},
        {"turned by 30 degrees", Common::Matrix2D(std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 3, 0), false,
         true},
        {"turned, squared by the hinter", Common::Matrix2D(std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 3, 0),
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageRenderContext ctx(nullptr);
        QuadSpyHinter spy;
        spy.m_square = c.square;
        ctx.mp_hinter = &spy;
        std::vector<UInt8> bgra(size_t(kDW) * kDH * 4, 255);
        ASSERT_TRUE(ctx.Initialize(bgra.data(), kDW, kDH, 0, 4, 4, 0, c.m, Rect(0, 0, 4, 4), nullptr, false));
        ASSERT_EQ(spy.m_quads.size(), 1u);
        // The corners (x1, y1), (x2, y1), (x2, y2), (x1, y2) under the matrix.
        double x = 4, y = 0;
        c.m.Mult(x, y);
        EXPECT_DOUBLE_EQ(spy.m_quads[0][2], x);
        EXPECT_DOUBLE_EQ(spy.m_quads[0][3], y);
        const bool coverage = ctx.m_clip_stack.CurrentMask() != nullptr || ctx.m_clip_stack.DeferredCount() > 0;
        EXPECT_EQ(coverage, c.coverage_clip);
    }
}

// Driven from outside: BeginPage empties the render transforms and starts
// the hinter's page; EndPage drops the top transform, silently when none.
TEST(RenderDriver, BeginAndEndPageOfAContextDrivenFromOutside) {
    PageRenderContext ctx(nullptr);
    QuadSpyHinter spy;
    ctx.mp_hinter = &spy;
    PushRenderTfmMatrix(ctx, Common::Matrix2D(2, 0, 0, 2, 0, 0));
    PushRenderTfmMatrix(ctx, Common::Matrix2D(3, 0, 0, 3, 0, 0));
    ctx.BeginPage();
    EXPECT_TRUE(ctx.m_render_transforms.empty());
    EXPECT_EQ(spy.m_pages, 1);
    PushRenderTfmMatrix(ctx, Common::Matrix2D(2, 0, 0, 2, 0, 0));
    Common::WarningCapture warnings;
    ctx.EndPage();
    EXPECT_TRUE(ctx.m_render_transforms.empty());
    ctx.EndPage();
    EXPECT_EQ(warnings.Count(), 0u);
    // The pop of the page driver warns on an empty stack.
    PopRenderTfmMatrix(ctx);
    EXPECT_TRUE(warnings.Contains("bad pop"));
}

// The image renderer's settings: its flags and its thread count, taken at
// every set-up (no renderer is built yet).
TEST(RenderDriver, EverySetUpTakesTheImageRenderersSettings) {
    struct Case {
        const char* name;
        bool smoothing, overprint, flattener, parallel;
        Int32 threads;
        UInt32 flags;
        Int32 thread_count;
    } cases[] = {
        {"defaults", true, false, false, false, 0, 1, 2},
        {"no smoothing, overprint", false, true, false, false, 3, 2, 3},
        {"flattener, parallel render", true, false, true, true, 5, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageRenderContext ctx(nullptr);
        ctx.m_image_smoothing = c.smoothing;
        ctx.m_separation_planes = c.overprint;
        ctx.m_flattener_mode = c.flattener;
        ctx.m_parallel_render = c.parallel;
        ctx.m_thread_count = c.threads;
        ctx.m_max_z_elements = 4;
        std::vector<UInt8> bgra(size_t(kDW) * kDH * 4, 255);
        ASSERT_TRUE(ctx.Initialize(bgra.data(), kDW, kDH, 0, 4, 4, 0, Common::Matrix2D(), Rect(0, 0, kDW, kDH),
                                   nullptr, false));
        EXPECT_EQ(ctx.m_image_renderer_flags, c.flags);
        EXPECT_EQ(ctx.m_image_thread_count, c.thread_count);
        ASSERT_NE(ctx.mp_own_image_renderer, nullptr);
        EXPECT_EQ(ctx.mp_image_renderer, ctx.mp_own_image_renderer.get());
        EXPECT_EQ(ctx.mp_own_image_renderer->GetFlags(), c.flags);
        EXPECT_EQ(ctx.mp_own_image_renderer->GetThreadCount(), c.thread_count);
    }
}

}  // namespace
}  // namespace kzr::PDF
