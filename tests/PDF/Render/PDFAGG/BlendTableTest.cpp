// The pixel blend functions against tables that tests/data/PDF/Render/
// blend-table.py works out with numpy from the integer formulas: every
// premultiplied (backdrop, source) byte pair for a set of alpha pairs (all
// 256 x 256 pairs when both are opaque), and hue on random pixels. The wide
// (16 channels and more) vector forms against the channel-by-channel ones.
#include "PDF/Render/PDFAGG/BlendFunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace blend_table_test {

using namespace kzr;
using namespace kzr::PDF;

namespace {

// The table's order of alphas and modes.
const unsigned kTableAlphas[] = {0, 1, 2, 17, 64, 127, 128, 129, 200, 254, 255};

struct TableMode {
    const char* name;
    BlendFunction fn;
};

const TableMode kTableModes[] = {
    {"source over", BlendPixSrcOver1}, {"multiply", BlendPixMultiply},      {"screen", BlendPixScreen},
    {"overlay", BlendPixOverlay},      {"darken", BlendPixDarken},          {"lighten", BlendPixLighten},
    {"color dodge", BlendPixColorDodge}, {"color burn", BlendPixColorBurn}, {"hard light", BlendPixHardLight},
    {"difference", BlendPixDifference}, {"exclusion", BlendPixExclusion},
};

// Runs the table script with the arguments before the output file and
// answers the file's bytes; empty (and the case skipped) when numpy or the
// data folder is missing.
std::string RunBlendTable(const std::vector<std::string>& args)
{
    const char* data = std::getenv("KZR_TEST_DATA_DIR");
    if (!data) return {};
    support::ScratchDir dir("kzr-blend");
    const std::string out = dir.File("table.bin");
    std::vector<std::string> argv = {support::Python(),
                                     (std::filesystem::path(data) / "PDF" / "Render" / "blend-table.py").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(out);
    const support::CommandResult r = support::RunCommand(argv);
    if (!r.ran || r.status != 0) {
        ADD_FAILURE() << "blend-table.py failed: " << r.output;
        return {};
    }
    return support::ReadFile(out);
}

bool HaveNumpy()
{
    const support::CommandResult r = support::RunCommand({support::Python(), "-c", "import numpy"});
    return r.ran && r.status == 0;
}

}  // namespace

TEST(BlendTable, SeparableFunctionsMatchTheNumpyTable)
{
    if (!std::getenv("KZR_TEST_DATA_DIR")) KZR_SKIP_MISSING("the test data folder (KZR_TEST_DATA_DIR)");
    if (!HaveNumpy()) KZR_SKIP_MISSING("python3-numpy");
    const std::string table = RunBlendTable({"separable"});
    size_t want_size = 0;
    for (unsigned ab : kTableAlphas)
        for (unsigned as : kTableAlphas) want_size += (ab + 1) * (as + 1);
    want_size *= std::size(kTableModes);
    ASSERT_EQ(table.size(), want_size);

    size_t at = 0;
    for (const TableMode& m : kTableModes) {
        for (unsigned ab : kTableAlphas) {
            for (unsigned as : kTableAlphas) {
                for (unsigned cb = 0; cb <= ab; ++cb) {
                    for (unsigned cs = 0; cs <= as; ++cs, ++at) {
                        UInt8 dst[2] = {UInt8(cb), UInt8(ab)}, src[2] = {UInt8(cs), UInt8(as)};
                        m.fn(dst, src, 1);
                        ASSERT_EQ(int(dst[0]), int(UInt8(table[at])))
                            << m.name << " backdrop " << cb << "/" << ab << " source " << cs << "/" << as;
                        ASSERT_EQ(dst[1], ab) << m.name << ": the alpha is the caller's";
                    }
                }
            }
        }
    }
    // The generic source over and the 3- and 4-channel forms agree with the
    // table through its first mode.
    at = 0;
    for (unsigned ab : kTableAlphas) {
        for (unsigned as : kTableAlphas) {
            for (unsigned cb = 0; cb <= ab; ++cb) {
                for (unsigned cs = 0; cs <= as; ++cs, ++at) {
                    for (UInt32 n : {2u, 3u, 4u}) {
                        UInt8 dst[5], src[5];
                        for (UInt32 k = 0; k < n; ++k) dst[k] = UInt8(cb), src[k] = UInt8(cs);
                        dst[n] = UInt8(ab), src[n] = UInt8(as);
                        GetBlendRowFunction(e_blend_normal, n)(dst, src, n);
                        for (UInt32 k = 0; k < n; ++k) ASSERT_EQ(int(dst[k]), int(UInt8(table[at]))) << "n " << n;
                    }
                }
            }
        }
    }
}

TEST(BlendTable, HueMatchesTheNumpyTable)
{
    if (!std::getenv("KZR_TEST_DATA_DIR")) KZR_SKIP_MISSING("the test data folder (KZR_TEST_DATA_DIR)");
    if (!HaveNumpy()) KZR_SKIP_MISSING("python3-numpy");
    constexpr unsigned kCount = 40000;
    const std::string table = RunBlendTable({"hue", std::to_string(kCount)});
    ASSERT_EQ(table.size(), size_t(kCount) * (3 * 4 + 3 * 5));
    size_t at = 0;
    for (UInt32 n : {3u, 4u}) {
        for (unsigned i = 0; i < kCount; ++i, at += 3 * (n + 1)) {
            UInt8 dst[5], src[5], want[5];
            for (UInt32 k = 0; k <= n; ++k) {
                dst[k] = UInt8(table[at + k]);
                src[k] = UInt8(table[at + n + 1 + k]);
                want[k] = UInt8(table[at + 2 * (n + 1) + k]);
            }
            UInt8 src_before[5];
            std::copy(src, src + n + 1, src_before);
            GetBlendRowFunction(e_blend_hue, n)(dst, src, n);
            for (UInt32 k = 0; k <= n; ++k) {
                ASSERT_EQ(int(dst[k]), int(want[k]))
                    << "n " << n << " case " << i << " channel " << k << " backdrop " << int(table[at]) << ","
                    << int(table[at + 1]) << "," << int(table[at + 2]) << " alpha " << int(table[at + n]);
                ASSERT_EQ(src[k], src_before[k]) << "the source is left as it was";
            }
        }
    }
}

// Wide pixels take the vector steps when they are apart in memory and the
// channel loop when they overlap; both give the channel formulas' bytes.
TEST(BlendTable, WideVectorFormsMatchTheChannelForms)
{
    struct Fn {
        const char* name;
        BlendFunction fn;
    };
    const Fn fns[] = {{"source over", BlendPixSrcOver},
                      {"multiply", BlendPixMultiply},
                      {"screen", BlendPixScreen},
                      {"difference", BlendPixDifference}};
    std::mt19937 rng(7);
    for (const Fn& f : fns) {
        for (UInt32 n : {15u, 16u, 17u, 31u, 32u, 33u, 40u}) {
            for (int trial = 0; trial < 400; ++trial) {
                const UInt8 ab = trial % 7 == 0 ? 255 : UInt8(rng()), as = trial % 5 == 0 ? 255 : UInt8(rng());
                std::vector<UInt8> dst(n + 1), src(n + 1);
                for (UInt32 k = 0; k < n; ++k) {
                    dst[k] = UInt8(rng() % (ab + 1u));
                    src[k] = UInt8(rng() % (as + 1u));
                }
                dst[n] = ab, src[n] = as;
                // Channel by channel: the one-channel function on each.
                std::vector<UInt8> want(dst);
                if (f.fn == BlendPixMultiply && ab == 0) want[0] = 0;
                for (UInt32 k = 0; k < n; ++k) {
                    UInt8 d1[2] = {want[k], ab}, s1[2] = {src[k], as};
                    if (f.fn == BlendPixSrcOver) BlendPixSrcOver1(d1, s1, 1);
                    else f.fn(d1, s1, 1);
                    want[k] = d1[0];
                }
                std::vector<UInt8> got(dst);
                f.fn(got.data(), src.data(), n);
                ASSERT_EQ(got, want) << f.name << " n " << n << " trial " << trial;

                // The same pixels overlapping in one buffer: the source one
                // byte after the destination.
                std::vector<UInt8> buf(n + 2);
                std::copy(dst.begin(), dst.end(), buf.begin());
                std::vector<UInt8> ref(buf);
                f.fn(buf.data(), buf.data() + 1, n);
                // Reference: channel by channel in order, each reading the
                // source byte as it is then (the loop's own order).
                const UInt8 sa = ref[n + 1];
                if (f.fn == BlendPixMultiply && ref[n] == 0) ref[0] = 0;
                for (UInt32 k = 0; k < n; ++k) {
                    UInt8 d1[2] = {ref[k], ref[n]}, s1[2] = {ref[k + 1], sa};
                    if (f.fn == BlendPixSrcOver) {
                        if (sa == 0) break;
                        BlendPixSrcOver1(d1, s1, 1);
                    } else {
                        f.fn(d1, s1, 1);
                    }
                    ref[k] = d1[0];
                }
                ASSERT_EQ(buf, ref) << f.name << " overlapping, n " << n << " trial " << trial;
            }
        }
    }
}

TEST(BlendTable, GenericSourceOverLeavesTheDestinationUnderATransparentSource)
{
    std::vector<UInt8> dst(21, 90), src(21, 40);
    src[20] = 0;  // not premultiplied: the colour bytes are not 0
    const std::vector<UInt8> before(dst);
    BlendPixSrcOver(dst.data(), src.data(), 20);
    EXPECT_EQ(dst, before);
}

}  // namespace blend_table_test
