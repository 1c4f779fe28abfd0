/*
 * Finds where two renders differ and copies those places, with a margin, from the first render
 * into an overlay. CompareRenders does it in one pass over the rows with a small ring of column
 * marks; CompareRendersBySquares works outward from each differing pixel. Both return the box of
 * what they wrote, which ClearOverlayBox uses to zero the overlay again. The overlay must be all
 * zero before each comparison, and the box must be cleared with the same w, since rows are packed
 * by w.
 */
#include "Tesselink/FallbackCompare.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kzr::tesselink {
// Named rather than unnamed: the module compiles its sources in batches.
namespace fallback_compare {

// 5 rows: the overlay row being written, two above it and two below.
constexpr Int64 kBand = 2 * kOverlayMargin + 1;

bool Differs(const UInt8* a, const UInt8* b) { return std::memcmp(a, b, 3) != 0; }

UInt8* OverlayOf(RenderBuffer& overlay, UInt64 bytes) {
    if (overlay.size() < bytes) {
        // The old storage is given up before the new is requested, so the two are not held at
        // once.
        RenderBuffer().swap(overlay);
        overlay.resize(static_cast<size_t>(bytes));
    }
    return overlay.data();
}

void CopyPixel(UInt8* p, const UInt8* q) {
    // Alpha is 255 even for a black pixel, so a copied pixel is never all zero;
    // CompareRendersBySquares relies on this to tell it from an untouched one.
    p[0] = q[2];
    p[1] = q[1];
    p[2] = q[0];
    p[3] = 255;
}

}  // namespace fallback_compare

using namespace fallback_compare;

OverlayBox CompareRenders(const UInt8* first, const UInt8* second, UInt32 w, UInt32 h, RenderBuffer& overlay) {
    const Int64 W = w, H = h;
    const UInt64 stride = UInt64(w) * 4;
    OverlayBox box;
    box.min_x = W;
    box.min_y = H;
    if (W == 0 || H == 0) return box;
    // Row y marks the columns within the margin of a differing pixel of
    // its own (ring slot y % kBand, for the rows the margin reaches); an
    // overlay row takes the union of the marks of the rows around it.
    std::vector<UInt8> marks(static_cast<size_t>(kBand * W));
    std::vector<UInt8> united(static_cast<size_t>(W));
    bool marked[kBand] = {};
    UInt8* out = nullptr;
    // Overlay row y - 2 is written once row y is marked, so the loop runs two rows past the end to
    // finish the last ones. In a large enough render, a difference at (10, 7) marks columns 8 to
    // 12 in slot 7 % 5 = 2; that slot serves overlay rows 5 to 9 and is reused at row 12.
    for (Int64 y = 0; y < H + kOverlayMargin; ++y) {
        const Int64 slot = y % kBand;
        marked[slot] = false;
        if (y < H) {
            const UInt8* a = first + UInt64(y) * stride;
            const UInt8* b = second + UInt64(y) * stride;
            // memcmp also sees alpha, which Differs ignores: a row that differs in alpha alone
            // gets past this test but leaves marked[slot] false.
            if (std::memcmp(a, b, static_cast<size_t>(stride)) != 0) {
                UInt8* m = marks.data() + slot * W;
                std::memset(m, 0, static_cast<size_t>(W));
                for (Int64 x = 0; x < W; ++x) {
                    // Runs of 8 pixels equal in every byte are passed at once.
                    if ((x & 7) == 0 && x + 8 <= W && std::memcmp(a + 4 * x, b + 4 * x, 32) == 0) {
                        x += 7;
                        continue;
                    }
                    if (!Differs(a + 4 * x, b + 4 * x)) continue;
                    const Int64 x0 = std::max<Int64>(0, x - kOverlayMargin);
                    const Int64 x1 = std::min<Int64>(W - 1, x + kOverlayMargin);
                    std::memset(m + x0, 1, static_cast<size_t>(x1 - x0 + 1));
                    marked[slot] = true;
                }
            }
        }
        const Int64 row = y - kOverlayMargin;
        if (row < 0) continue;
        const UInt8* mask = nullptr;
        for (Int64 r = std::max<Int64>(0, row - kOverlayMargin); r <= std::min(H - 1, row + kOverlayMargin); ++r) {
            const Int64 s = r % kBand;
            if (!marked[s]) continue;
            const UInt8* m = marks.data() + s * W;
            if (!mask) {
                mask = m;
            } else {
                // The first marked row is used in place and copied only when a second one must be
                // merged, because its own marks are still needed for later overlay rows.
                if (mask != united.data()) {
                    std::memcpy(united.data(), mask, static_cast<size_t>(W));
                    mask = united.data();
                }
                for (Int64 x = 0; x < W; ++x) united[x] |= m[x];
            }
        }
        if (!mask) continue;
        if (!out) out = OverlayOf(overlay, stride * UInt64(h));
        UInt8* o = out + UInt64(row) * stride;
        const UInt8* f = first + UInt64(row) * stride;
        Int64 lo = W, hi = -1;
        for (Int64 x = 0; x < W; ++x) {
            if (!mask[x]) continue;
            CopyPixel(o + 4 * x, f + 4 * x);
            ++box.copied;
            lo = std::min(lo, x);
            hi = x;
        }
        box.min_x = std::min(box.min_x, lo);
        box.max_x = std::max(box.max_x, hi);
        box.min_y = std::min(box.min_y, row);
        box.max_y = row;
    }
    return box;
}

OverlayBox CompareRendersBySquares(const UInt8* first, const UInt8* second, UInt32 w, UInt32 h,
                                   RenderBuffer& overlay) {
    const Int64 W = w, H = h;
    const UInt64 stride = UInt64(w) * 4;
    OverlayBox box;
    box.min_x = W;
    box.min_y = H;
    UInt8* out = nullptr;
    for (Int64 y = 0; y < H; ++y) {
        const UInt8* a = first + UInt64(y) * stride;
        const UInt8* b = second + UInt64(y) * stride;
        for (Int64 x = 0; x < W; ++x) {
            if (!Differs(a + 4 * x, b + 4 * x)) continue;
            if (!out) out = OverlayOf(overlay, stride * UInt64(h));
            const Int64 y0 = std::max<Int64>(0, y - kOverlayMargin), y1 = std::min<Int64>(H - 1, y + kOverlayMargin);
            const Int64 x0 = std::max<Int64>(0, x - kOverlayMargin), x1 = std::min<Int64>(W - 1, x + kOverlayMargin);
            for (Int64 yy = y0; yy <= y1; ++yy) {
                UInt8* o = out + UInt64(yy) * stride;
                const UInt8* f = first + UInt64(yy) * stride;
                for (Int64 xx = x0; xx <= x1; ++xx) {
                    UInt8* p = o + 4 * xx;
                    // Squares overlap, and this keeps a pixel from being counted twice. In a large
                    // enough render, a lone difference away from the edges copies 25 pixels and
                    // one in a corner copies 9.
                    if (p[0] | p[1] | p[2] | p[3]) continue;
                    CopyPixel(p, f + 4 * xx);
                    ++box.copied;
                    box.min_x = std::min(box.min_x, xx);
                    box.max_x = std::max(box.max_x, xx);
                    box.min_y = std::min(box.min_y, yy);
                    box.max_y = std::max(box.max_y, yy);
                }
            }
        }
    }
    return box;
}

void ClearOverlayBox(RenderBuffer& overlay, const OverlayBox& box, UInt32 w) {
    // With nothing copied, min_x is still the width and max_x is -1, so the box gives no usable
    // range to clear.
    if (box.copied == 0) return;
    const UInt64 stride = UInt64(w) * 4;
    const size_t bytes = static_cast<size_t>(box.max_x - box.min_x + 1) * 4;
    for (Int64 y = box.min_y; y <= box.max_y; ++y)
        std::memset(overlay.data() + UInt64(y) * stride + UInt64(box.min_x) * 4, 0, bytes);
}

}  // namespace kzr::tesselink
