// OneBitBoxReduce against Pillow's Image.reduce (box averages over the
// pixels a box holds) of the same bi-level image read as grey with the two
// values. Pillow divides in fixed point, so an average of exactly half a
// level may come out one lower there than our rounding half up.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Common/Exception.h"
#include "DecodeTestUtil.h"
#include "Filters/OneBitBoxReduce.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::Filters {
namespace {

using testing::DecodeAll;
using testing::Source;

std::string Reduce(const std::string& rows, UInt32 width, UInt32 height, UInt32 factor, UInt8 zero, UInt8 one) {
    OneBitBoxReduce f(Source(rows, 7), width, height, factor, zero, one);
    EXPECT_EQ(f.GetOutputWidth(), (width + factor - 1) / factor);
    EXPECT_EQ(f.GetOutputHeight(), (height + factor - 1) / factor);
    return DecodeAll(f);
}

// Rows of one bit a pixel, the padding bits set (they must count for nothing).
std::string RandomRows(UInt32 width, UInt32 height, unsigned seed) {
    std::mt19937 rng(seed);
    std::string rows(static_cast<std::size_t>((width + 7) / 8) * height, '\0');
    for (char& c : rows) c = static_cast<char>(rng());
    return rows;
}

// Pillow's reduction of the rows as grey, each bit `one` or `zero`.
std::string PillowReduce(const std::string& rows, UInt32 width, UInt32 height, UInt32 factor, int zero, int one,
                         support::ScratchDir& dir) {
    const std::string script =
        "import sys\n"
        "from PIL import Image\n"
        "w, h, f, zero, one = map(int, sys.argv[2:7])\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "row = (w + 7) // 8\n"
        "im = Image.new('L', (w, h))\n"
        "im.putdata([one if data[y * row + x // 8] >> (7 - x % 8) & 1 else zero for y in range(h) for x in range(w)])\n"
        "sys.stdout.buffer.write(im.reduce(f).tobytes())\n";
    const support::CommandResult r =
        support::RunCommand({support::Python(), "-c", script, dir.Write("rows", rows), std::to_string(width),
                             std::to_string(height), std::to_string(factor), std::to_string(zero),
                             std::to_string(one)},
                            support::ErrorOutput::e_discard);
    return r.status == 0 ? r.output : "";
}

TEST(OneBitBoxReduce, BoxAveragesAsPillowReduces) {
    support::ScratchDir dir;
    const struct {
        UInt32 width, height, factor;
        int zero, one;
    } cases[] = {
        {37, 23, 2, 0, 255},     // boxes inside a byte, a partial last box each way
        {37, 23, 4, 255, 0},     // inverted values
        {70, 41, 8, 30, 200},    // a box a byte
        {150, 61, 16, 0, 255},   // two bytes a box, the last one short
        {9, 5, 32, 0, 255},      // one box, larger than the image
    };
    int compared = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " by " + std::to_string(c.factor));
        const std::string rows = RandomRows(c.width, c.height, c.width * c.factor);
        const std::string ours = Reduce(rows, c.width, c.height, c.factor, static_cast<UInt8>(c.zero),
                                        static_cast<UInt8>(c.one));
        const std::string theirs = PillowReduce(rows, c.width, c.height, c.factor, c.zero, c.one, dir);
        if (theirs.empty()) continue;
        ++compared;
        ASSERT_EQ(ours.size(), theirs.size());
        for (std::size_t i = 0; i < ours.size(); ++i) {
            ASSERT_NEAR(static_cast<unsigned char>(ours[i]), static_cast<unsigned char>(theirs[i]), 1) << i;
        }
    }
    if (compared == 0) KZR_SKIP_MISSING("python3-pil");
}

TEST(OneBitBoxReduce, ShortSourcesAndRefusedSizes) {
    // Ten rows claimed, three given (all set): one output row from three rows.
    const std::string rows(3, '\xFF');
    EXPECT_EQ(Reduce(rows, 8, 10, 4, 0, 255), std::string(2, '\xFF'));
    EXPECT_EQ(Reduce("", 8, 10, 4, 0, 255), "");
    for (UInt32 factor : {0u, 3u, 8192u}) {
        SCOPED_TRACE(factor);
        EXPECT_THROW(OneBitBoxReduce(Source(rows), 8, 10, factor, 0, 255), Common::Exception);
    }
    // A row wider than a row of samples may be.
    EXPECT_THROW(OneBitBoxReduce(Source(rows), 0xFFFFFFFFu, 10, 2, 0, 255), Common::Exception);
}

}  // namespace
}  // namespace kzr::Filters
