// The vector row blend and byte copy against byte-by-byte references, over
// block counts and lengths that are odd, unaligned pointers (copy), and the
// edge values 0 and 255 and edge weights; guard bytes around each output
// must stay untouched. The box reductions are tested with the level builder.
#include "PDF/Render/PDFAGG/SimdRows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "PDF/Render/PDFAGG/MipReduction.h"

using namespace kzr;
using namespace kzr::PDF;

namespace {

constexpr UInt8 kSimdGuard = 0xA5;

// A buffer whose Data() + offset starts at offset bytes past a 16-byte boundary.
struct SimdBuffer {
    explicit SimdBuffer(size_t n, UInt8 fill = kSimdGuard) : bytes(n + 64, fill) {}
    UInt8* Data(size_t offset = 0) {
        auto p = reinterpret_cast<std::uintptr_t>(bytes.data()) + 16;
        return reinterpret_cast<UInt8*>((p + 15) & ~std::uintptr_t{15}) + offset;
    }
    std::vector<UInt8> bytes;
};

UInt8 LerpReference(UInt8 a, UInt32 wa, UInt8 b, UInt32 wb) {
    const UInt32 sum = ((wa & 0xFFFFu) * a + (wb & 0xFFFFu) * b) & 0xFFFFu;
    return static_cast<UInt8>(sum >> 8);
}

// Rows mixing random bytes with runs of 0 and 255.
void FillEdgy(UInt8* p, size_t n, std::mt19937& rng) {
    for (size_t i = 0; i < n; ++i) {
        const UInt32 r = rng();
        p[i] = (r % 5 == 0) ? 0 : (r % 5 == 1) ? 255 : static_cast<UInt8>(r >> 8);
    }
}

}  // namespace

TEST(SimdRows, HasSSE2OnThisBuild) {
#if defined(__SSE2__)
    EXPECT_TRUE(HasSSE2());
#else
    GTEST_SKIP() << "built without SSE2";
#endif
}

TEST(SimdRows, LerpRowsMatchesScalarReference) {
    if (!HasSSE2()) GTEST_SKIP() << "no SSE2";
    struct Weights {
        UInt32 wa, wb;
    };
    // Weights summing to 256, the ends, and pairs whose products wrap the
    // 16-bit lanes (the result is then taken modulo 65536 too).
    const Weights table[] = {{256, 0}, {0, 256}, {128, 128}, {255, 1}, {1, 255}, {77, 179},
                             {300, 200}, {65536 + 3, 253}, {1000, 1000}, {0, 0}};
    std::mt19937 rng(1234);
    for (const Weights& w : table) {
        for (UInt64 blocks : {1u, 2u, 3u, 7u, 33u}) {
            const size_t n = blocks * 16;
            SimdBuffer a(n), b(n), out(n);
            FillEdgy(a.Data(), n, rng);
            FillEdgy(b.Data(), n, rng);
            LerpRows32(a.Data(), w.wa, b.Data(), w.wb, out.Data(), blocks);
            for (size_t k = 0; k < n; ++k)
                ASSERT_EQ(out.Data()[k], LerpReference(a.Data()[k], w.wa, b.Data()[k], w.wb))
                    << "wa " << w.wa << " wb " << w.wb << " blocks " << blocks << " byte " << k;
            for (size_t k = n; k < n + 16; ++k) ASSERT_EQ(out.Data()[k], kSimdGuard) << "past the blocks";
            ASSERT_EQ(out.Data()[-1], kSimdGuard);
        }
    }
}

TEST(SimdRows, LerpRowsNamedCasesAndInPlace) {
    if (!HasSSE2()) GTEST_SKIP() << "no SSE2";
    SimdBuffer a(32), b(32), out(32);
    for (int k = 0; k < 32; ++k) {
        a.Data()[k] = static_cast<UInt8>(k * 8 + 7);
        b.Data()[k] = static_cast<UInt8>(k % 2 ? 255 : 0);
    }
    LerpRows32(a.Data(), 256, b.Data(), 0, out.Data(), 2);
    EXPECT_EQ(0, std::memcmp(out.Data(), a.Data(), 32)) << "256/0 returns row A";
    LerpRows32(a.Data(), 128, b.Data(), 128, out.Data(), 2);
    for (int k = 0; k < 32; ++k) EXPECT_EQ(out.Data()[k], (a.Data()[k] + b.Data()[k]) >> 1) << k;

    // A step count of 0 writes nothing; the output may be one of the inputs.
    SimdBuffer untouched(16);
    LerpRows32(a.Data(), 128, b.Data(), 128, untouched.Data(), 0);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(untouched.Data()[k], kSimdGuard);
    std::vector<UInt8> expect(32);
    for (int k = 0; k < 32; ++k) expect[k] = LerpReference(a.Data()[k], 200, b.Data()[k], 56);
    LerpRows32(a.Data(), 200, b.Data(), 56, b.Data(), 2);
    EXPECT_EQ(0, std::memcmp(b.Data(), expect.data(), 32));
}

TEST(SimdRows, CopyBytesMatchesPlainCopyAtEveryAlignment) {
    if (!HasSSE2()) GTEST_SKIP() << "no SSE2";
    std::mt19937 rng(99);
    const size_t lengths[] = {0, 1, 7, 15, 16, 17, 31, 32, 33, 47, 63, 65, 127, 255, 1001};
    for (size_t n : lengths) {
        for (size_t so = 0; so < 16; so += 1) {
            for (size_t dof : {0u, 1u, 3u, 8u, 15u}) {
                SimdBuffer src(n + 16), dst(n + 16);
                FillEdgy(src.Data(so), n, rng);
                CopyBytesSSE2(dst.Data(dof), src.Data(so), n);
                ASSERT_EQ(0, std::memcmp(dst.Data(dof), src.Data(so), n))
                    << "length " << n << " src offset " << so << " dst offset " << dof;
                for (size_t k = 0; k < dof; ++k) ASSERT_EQ(dst.Data()[k], kSimdGuard) << "before";
                for (size_t k = dof + n; k < dof + n + 16; ++k) ASSERT_EQ(dst.Data()[k], kSimdGuard) << "after";
            }
        }
    }
}

// The box kernels on the values where rounding and lane packing go wrong
// first: 0, 1, 254, 255 in every channel (so alpha 0 and full alpha for the
// 2- and 4-byte layouts), against the rule avg(avg(u0, l0), avg(u1, l1)).
TEST(SimdRows, BoxKernelsOnEdgeValues) {
    if (!HasSSE2()) GTEST_SKIP() << "no SSE2";
    using Kernel = void (*)(const UInt8*, const UInt8*, UInt8*, UInt64);
    const Kernel kernels[] = {HalfDownsample1SSE2, HalfDownsample2SSE2, HalfDownsample3SSE2, HalfDownsample4SSE2};
    const UInt8 edge[] = {0, 1, 254, 255};
    const auto avg = [](unsigned x, unsigned y) { return (x + y + 1) >> 1; };
    for (UInt32 p = 1; p <= 4; ++p) {
        const UInt64 in_bytes = (p == 1 || p == 3) ? 32 * p : 16 * p;  // per row and step
        for (UInt64 steps : {1u, 3u}) {
            const size_t n = steps * in_bytes;
            SimdBuffer upper(n), lower(n), out(n);
            std::mt19937 rng(p * 7 + static_cast<unsigned>(steps));
            for (size_t i = 0; i < n; ++i) {
                upper.Data()[i] = edge[rng() % 4];
                lower.Data()[i] = edge[rng() % 4];
            }
            // The named pairs: (0, 1) over (1, 1) and (0, 0) over (0, 1) both give 1.
            const UInt8 named[2][4] = {{0, 1, 1, 1}, {0, 0, 0, 1}};
            for (int c = 0; c < 2; ++c) {
                upper.Data()[c * 2 * p] = named[c][0];
                upper.Data()[c * 2 * p + p] = named[c][1];
                lower.Data()[c * 2 * p] = named[c][2];
                lower.Data()[c * 2 * p + p] = named[c][3];
            }
            kernels[p - 1](upper.Data(), lower.Data(), out.Data(), steps);
            const UInt8* u = upper.Data();
            const UInt8* l = lower.Data();
            for (size_t j = 0; j < n / 2 / p; ++j)
                for (UInt32 c = 0; c < p; ++c) {
                    const size_t a = 2 * j * p + c, b = a + p;
                    ASSERT_EQ(out.Data()[j * p + c], avg(avg(u[a], l[a]), avg(u[b], l[b])))
                        << "p" << p << " steps " << steps << " pixel " << j << " channel " << c;
                }
            EXPECT_EQ(out.Data()[0], 1);
            EXPECT_EQ(out.Data()[p], 1);
            EXPECT_EQ(out.Data()[n / 2], kSimdGuard) << "p" << p;
        }
    }
}
