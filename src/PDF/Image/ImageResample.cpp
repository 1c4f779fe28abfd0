/*
 * Resizes interleaved samples one component at a time: each is unpacked into a Leptonica plane,
 * scaled, and packed back into its place in the output. Large enlargements first pass through
 * ReplicatePixels, which rewrites the source buffer and the working layout together, so the scale
 * factors must be computed after it. The packed-sample helpers are used on the source, the planes
 * and the output alike, and rely on the depth checks made by ImageResample. The first scaled plane
 * fixes the output's size and depth, and later planes must agree with it.
 */
#include "PDF/Image/ImageResample.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <leptonica/allheaders.h>

#include "Common/Exception.h"
#include "PDF/Image/ImageBase.h"
#include "PDF/Image/ImageLimits.h"

namespace kzr::PDF {
namespace {

constexpr const char* kResampleFile = "Common/ImageResample";
constexpr const char* kResampleFunction = "ImageResampleImpl";

struct PixDeleter {
    // pixDestroy clears the pointer it is given; here that is the by-value parameter, so the
    // handle itself is not touched.
    void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixHandle = std::unique_ptr<PIX, PixDeleter>;

[[noreturn]] void FailResample() {
    Common::ReportText({"pout", __LINE__, kResampleFile, kResampleFunction}, "Failed to downsample image.");
}

// Samples below 8 bits do not straddle bytes, as 1, 2 and 4 divide 8. For 2 bits and index 5, bit
// is 10, so byte 1 is shifted right by 8 - 2 - 2 = 4.
UInt32 GetPackedSample(const UInt8* row, UInt64 index, int bpc) {
    if (bpc == 8) return row[index];
    if (bpc == 16) return (UInt32{row[2 * index]} << 8) | row[2 * index + 1];
    const UInt64 bit = index * static_cast<UInt64>(bpc);
    const int shift = 8 - bpc - static_cast<int>(bit & 7);
    return (row[bit >> 3] >> shift) & ((1u << bpc) - 1);
}

void PutPackedSample(UInt8* row, UInt64 index, int bpc, UInt32 value) {
    if (bpc == 8) {
        row[index] = static_cast<UInt8>(value);
        return;
    }
    if (bpc == 16) {
        row[2 * index] = static_cast<UInt8>(value >> 8);
        row[2 * index + 1] = static_cast<UInt8>(value);
        return;
    }
    const UInt64 bit = index * static_cast<UInt64>(bpc);
    const int shift = 8 - bpc - static_cast<int>(bit & 7);
    const UInt32 mask = ((1u << bpc) - 1) << shift;
    UInt8& byte = row[bit >> 3];
    // The other samples in the byte are kept. Writing 0xA at index 1 with 4 bits turns 0x30 into
    // 0x3A.
    byte = static_cast<UInt8>((byte & ~mask) | ((value << shift) & mask));
}

// Every pixel becomes an m by m block. Rows are first packed (padding
// would grow m times over), then the buffer grows once and rows are rebuilt
// from the last one up, each from the right, so that no sample is
// overwritten before it is read: with m above 3 the block of row y starts
// past the end of packed row y for every y above 0, and row 0 widens in
// place.
void ReplicatePixels(std::vector<UInt8>& data, ImageBufferInfo& layout, int m) {
    const int comps = layout.components;
    const int bpc = layout.bpc;
    const UInt64 stride = static_cast<UInt64>(layout.stride);
    const UInt64 row = CheckedImageDataSize(layout.w, 1, bpc, comps);
    const UInt64 new_row = CheckedImageDataSize(Int64{layout.w} * m, 1, bpc, comps);
    const UInt64 new_h = static_cast<UInt64>(layout.h) * static_cast<UInt64>(m);
    // Called for its check alone: the whole enlarged buffer must be within limits before anything
    // is moved or resized.
    CheckedImageDataSize(Int64{layout.w} * m, static_cast<Int64>(new_h), bpc, comps);
    // The new row size ends up in layout.stride, which is an int.
    if (new_row > 0x7FFFFFFFu) {
        Common::ReportText({"new_row <= INT_MAX", __LINE__, kResampleFile, kResampleFunction}, "Bad image size");
    }
    UInt8* base = data.data();
    // Row 0 is already in place. Going upwards is right here, since each row moves towards the
    // start and lands on data already moved; memmove is needed because a row can overlap its old
    // position.
    for (UInt64 y = 1; y < static_cast<UInt64>(layout.h) && row != stride; ++y) {
        std::memmove(base + y * row, base + y * stride, static_cast<std::size_t>(row));
    }
    data.resize(static_cast<std::size_t>(new_row * new_h));
    // The resize may have moved the buffer, so the pointer is fetched again.
    base = data.data();
    UInt32 pixel[ImageLimits::kMaxImageComponents];
    for (Int64 y = layout.h - 1; y >= 0; --y) {
        const UInt8* src = base + static_cast<UInt64>(y) * row;
        UInt8* dst = base + static_cast<UInt64>(y) * m * new_row;
        for (Int64 x = layout.w - 1; x >= 0; --x) {
            // The whole pixel is read before its block is written, because in row 0 the block of
            // pixel 0 covers pixel 0 itself. With m = 4, pixel 2 goes to 8-11, pixel 1 to 4-7 and
            // pixel 0 to 0-3.
            for (int c = 0; c < comps; ++c) pixel[c] = GetPackedSample(src, static_cast<UInt64>(x) * comps + c, bpc);
            for (Int64 k = m - 1; k >= 0; --k) {
                const UInt64 first = static_cast<UInt64>(x * m + k) * comps;
                for (int c = comps - 1; c >= 0; --c) PutPackedSample(dst, first + c, bpc, pixel[c]);
            }
        }
        // The rows below are copies of the first one. For y = 0 they cover packed rows that have
        // already been read.
        for (int k = 1; k < m; ++k) std::memcpy(dst + k * new_row, dst, static_cast<std::size_t>(new_row));
    }
    layout.w *= m;
    layout.h *= m;
    layout.stride = static_cast<int>(new_row);
}

}  // namespace

void ImageResample(std::vector<UInt8>& source, ImageBufferInfo& info, int stride, int components,
                   int output_width, int output_height, std::vector<UInt8>& output) {
    // The work is done on a copy, so info is unchanged if a step fails; source and output may have
    // changed by then.
    ImageBufferInfo layout = info;
    layout.stride = stride;
    layout.components = components;
    const int bpc = layout.bpc;
    if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16) {
        Common::ReportText({"bpc == 1 || bpc == 2 || bpc == 4 || bpc == 8 || bpc == 16", __LINE__, kResampleFile,
                            kResampleFunction},
                           "Unsupported bits per component");
    }
    // The upper bound also keeps the pixel array in ReplicatePixels large enough.
    if (components < 1 || components > ImageLimits::kMaxImageComponents) {
        Common::ReportText({"components >= 1", __LINE__, kResampleFile, kResampleFunction}, "Bad image size");
    }
    // The scaler refuses an empty plane or a factor of 0.
    if (layout.w <= 0 || layout.h <= 0 || output_width <= 0 || output_height <= 0) FailResample();
    const UInt64 row_bytes = CheckedImageDataSize(layout.w, 1, bpc, components);
    // Depths below 8 are counted as 8, since the scaler may widen them.
    CheckedImageDataSize(output_width, output_height, bpc < 8 ? 8 : bpc, components);
    // A stride of 0 fails the row test first, so the division is defined. Dividing avoids an
    // overflowing product: 1000 bytes at stride 300 hold 3 rows, so h = 4 fails.
    if (stride < 0 || static_cast<UInt64>(stride) < row_bytes ||
        UInt64(source.size()) / static_cast<UInt64>(stride) < static_cast<UInt64>(layout.h)) {
        Common::ReportText({"source.size() >= stride * h", __LINE__, kResampleFile, kResampleFunction},
                           "Image buffer shorter than its rows");
    }

    // The smaller ratio keeps the blocks within the requested size both ways. From 100 x 50 to
    // 1000 x 450, m is min(9, 10) = 9; the layout becomes 900 x 450 and the scaler is left with
    // about 1.11 and 1.
    const int m = std::min(output_height / layout.h, output_width / layout.w);
    if (m > 3) ReplicatePixels(source, layout, m);
    const float scale_x = static_cast<float>(static_cast<double>(output_width) / layout.w);
    const float scale_y = static_cast<float>(static_cast<double>(output_height) / layout.h);

    int out_w = 0, out_h = 0, out_bpc = 0;
    UInt64 out_row = 0;
    for (int c = 0; c < components; ++c) {
        PixHandle plane(pixCreate(layout.w, layout.h, bpc));
        if (!plane) FailResample();
        UInt8* plane_data = reinterpret_cast<UInt8*>(pixGetData(plane.get()));
        const UInt64 plane_stride = UInt64{static_cast<UInt32>(pixGetWpl(plane.get()))} * 4;
        for (Int64 y = 0; y < layout.h; ++y) {
            const UInt8* src = source.data() + static_cast<UInt64>(y) * static_cast<UInt64>(layout.stride);
            UInt8* dst = plane_data + static_cast<UInt64>(y) * plane_stride;
            for (Int64 x = 0; x < layout.w; ++x) {
                PutPackedSample(dst, static_cast<UInt64>(x), bpc,
                                GetPackedSample(src, static_cast<UInt64>(x) * components + c, bpc));
            }
        }
        // Leptonica keeps pixels in 32-bit words, leftmost in the highest bits, while the loop
        // above wrote plain byte order. The swap converts on little-endian machines, and the one
        // after scaling converts back.
        pixEndianByteSwap(plane.get());
        PixHandle scaled(pixScale(plane.get(), scale_x, scale_y));
        if (!scaled) FailResample();
        plane.reset();
        pixEndianByteSwap(scaled.get());
        const int w = pixGetWidth(scaled.get());
        const int h = pixGetHeight(scaled.get());
        const int d = pixGetDepth(scaled.get());
        if (d != 1 && d != 2 && d != 4 && d != 8 && d != 16) FailResample();
        if (c == 0) {
            out_w = w;
            out_h = h;
            out_bpc = d;
            out_row = CheckedImageDataSize(out_w, 1, out_bpc, components);
            CheckedImageDataSize(out_w, out_h, out_bpc, components);
            // Sized from the scaled plane, not from the request. Zero filling also clears old
            // contents and the unused bits at the row ends.
            output.assign(static_cast<std::size_t>(out_row * static_cast<UInt64>(out_h)), 0);
        } else if (w != out_w || h != out_h || d != out_bpc) {
            FailResample();
        }
        const UInt8* scaled_data = reinterpret_cast<const UInt8*>(pixGetData(scaled.get()));
        const UInt64 scaled_stride = UInt64{static_cast<UInt32>(pixGetWpl(scaled.get()))} * 4;
        for (Int64 y = 0; y < out_h; ++y) {
            const UInt8* src = scaled_data + static_cast<UInt64>(y) * scaled_stride;
            UInt8* dst = output.data() + static_cast<UInt64>(y) * out_row;
            for (Int64 x = 0; x < out_w; ++x) {
                // Sample index in the output row: with 3 components, pixel 2 of component 1 is
                // sample 7.
                PutPackedSample(dst, static_cast<UInt64>(x) * components + c, out_bpc,
                                GetPackedSample(src, static_cast<UInt64>(x), out_bpc));
            }
        }
    }
    info.w = out_w;
    info.h = out_h;
    info.bpc = out_bpc;
}

}  // namespace kzr::PDF
