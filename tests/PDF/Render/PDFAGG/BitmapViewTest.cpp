// The 5-byte view of a pixel buffer: in place or to be copied, by width and
// pitch.
#include "PDF/Render/PDFAGG/BitmapView.h"

#include <gtest/gtest.h>

namespace bitmap_view_test {

using namespace kzr;
using namespace kzr::PDF;

TEST(MakePix5View, InPlaceOnlyForFiveBytesAPixel)
{
    UInt8 bytes[64] = {};
    struct Case { UInt32 w; Int32 pitch; bool in_place; Int32 want_pitch; };
    // Pitches 8 and 12 for widths 1 and 2 stay in place: they are the 5 and 10 row bytes rounded
    // up to a multiple of 4. Width 4 with pitch 24 does not.
    const Case cases[] = {
        {4, 20, true, 20},    {4, 16, false, 20},  {4, 23, true, 23},   // 23 / 4 = 5
        {4, 24, false, 20},   {4, -20, true, -20}, {1, 8, true, 8},     {2, 12, true, 12},
        {2, 8, false, 10},    {3, 12, false, 15},  {0, 20, false, 0},   {4, 0, false, 20},
    };
    for (const Case& c : cases) {
        BitmapView buffer;
        buffer.data = bytes;
        buffer.width = c.w;
        buffer.height = 3;
        buffer.stride = c.pitch;
        BitmapView out;
        // Starts as true, so the copy cases prove that the call clears the flag.
        bool in_place = true;
        const BitmapView got = MakePix5View(out, buffer, &in_place);
        EXPECT_EQ(in_place, c.in_place) << c.w << " " << c.pitch;
        // A view that needs a copy has null data and a tight pitch of 5 bytes a pixel, 15 for
        // width 3, leaving the caller to supply the memory.
        EXPECT_EQ(got.data, c.in_place ? bytes : nullptr) << c.w << " " << c.pitch;
        EXPECT_EQ(got.stride, c.want_pitch) << c.w << " " << c.pitch;
        EXPECT_EQ(got.width, c.w);
        EXPECT_EQ(got.height, 3u);
        EXPECT_EQ(out.data, got.data);
    }
    BitmapView buffer;
    buffer.width = 3;
    // 9 bytes cannot hold three 5-byte pixels, so this takes the copy path.
    buffer.stride = 9;
    BitmapView out;
    EXPECT_EQ(MakePix5View(out, buffer, nullptr).stride, 15);  // no flag to set
}

}  // namespace bitmap_view_test
