/*
 * Exercises BlendColorHSpan, which blends one colour record per pixel along a row under a single
 * coverage byte. The first test turns fast copy on and compares pixels with expected bytes,
 * including the untouched pixel left of the run. The second never turns fast copy on and takes
 * BlendHLine on a twin page as its reference, so the two calls have to change together.
 */
#include <gtest/gtest.h>

#include <vector>

#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PixFmtTestPage.h"

namespace kzr { namespace PDF {
namespace {

using testing::PixFmtTestPage;

// BlendColorHSpan in fast copy mode against the plain arithmetic.
TEST(PixFmtColorSpanTest, BlendColorHSpanFastMode)
{
    // Pixels and records hold the colour bytes first and alpha last. The one coverage byte holds
    // for the whole run.
    struct SpanCase {
        const char* what;
        std::vector<UInt8> under, record;
        UInt8 cover;
        std::vector<UInt8> result;
    };
    const SpanCase cases[] = {
        {"opaque record at full cover replaces", {1, 2, 3, 200}, {9, 8, 7, 255}, 255, {9, 8, 7, 255}},
        {"record of alpha 0 leaves", {1, 2, 3, 200}, {9, 8, 7, 0}, 255, {1, 2, 3, 200}},
        {"cover 0 leaves", {1, 2, 3, 200}, {9, 8, 7, 255}, 0, {1, 2, 3, 200}},
        {"empty pixel gets the cover-scaled record",
         {50, 60, 70, 0},
         {100, 80, 60, 200},
         128,
         {UInt8(testing::RefMul(100, 128)), UInt8(testing::RefMul(80, 128)), UInt8(testing::RefMul(60, 128)),
          UInt8(testing::RefMul(200, 128))}},
        {"opaque record at a partial cover is composited",
         {0, 0, 0, 255},
         {200, 200, 200, 255},
         128,
         {UInt8(testing::RefMul(200, 128)), UInt8(testing::RefMul(200, 128)), UInt8(testing::RefMul(200, 128)), 255}},
    };
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.what);
        PixFmtTestPage page(3, 1, 3);
        for (Int32 x = 0; x < 3; ++x) page.SetPixel(x, 0, c.under);
        page.pf.UpdateFastRowMode(true);
        // If fast copy stayed off, the cases could pass through the full blend and say nothing
        // about the fast path.
        ASSERT_TRUE(page.pf.m_fast_copy);
        // The span reads a record for each pixel, so a run of two needs the bytes twice, packed at
        // the template argument's size.
        std::vector<UInt8> records = c.record;
        records.insert(records.end(), c.record.begin(), c.record.end());
        page.pf.BlendColorHSpan<4>(1, 0, 2, records.data(), c.cover);
        EXPECT_EQ(page.Pixel(0, 0), c.under);
        EXPECT_EQ(page.Pixel(1, 0), c.result);
        EXPECT_EQ(page.Pixel(2, 0), c.result);
    }
    PixFmtTestPage page(2, 1, 4);
    page.pf.UpdateFastRowMode(true);
    const std::vector<UInt8> before = page.pixels;
    const UInt8 record[5] = {1, 2, 3, 4, 255};
    page.pf.BlendColorHSpan<5>(0, 0, 0, record, 255);
    EXPECT_EQ(page.pixels, before) << "a count of 0 leaves the target";
    page.pf.BlendColorHSpan<5>(1, 0, 1, record, 255);
    EXPECT_EQ(page.Pixel(1, 0), (std::vector<UInt8>{1, 2, 3, 4, 255}));
}

// Without fast copy every record takes the full pixel blend, as a run of
// one colour does.
TEST(PixFmtColorSpanTest, BlendColorHSpanMatchesBlendHLine)
{
    const std::vector<UInt8> record = {30, 60, 90, 120, 150};
    for (UInt8 cover : {UInt8(255), UInt8(77)}) {
        PixFmtTestPage a(2, 1, 4), b(2, 1, 4);
        for (auto* p : {&a, &b}) {
            // One partly transparent pixel and one empty one, so the comparison covers both kinds
            // of backdrop.
            p->SetPixel(0, 0, {10, 20, 30, 40, 50});
            p->SetPixel(1, 0, {0, 0, 0, 0, 0});
            p->pf.m_const_alpha = 200;
            // With the flag off the constant alpha of 200 is not yet in the record, so both calls
            // have to apply it themselves.
            p->pf.m_alpha_in_colour = false;
        }
        std::vector<UInt8> records = record;
        records.insert(records.end(), record.begin(), record.end());
        a.pf.BlendColorHSpan<5>(0, 0, 2, records.data(), cover);
        const NColor colour = testing::MakeColour(record);
        b.pf.BlendHLine(0, 0, 2, &colour, cover);
        EXPECT_EQ(a.pixels, b.pixels) << int(cover);
    }
}

}  // namespace
}}  // namespace kzr::PDF
