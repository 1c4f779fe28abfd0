/*
 * Computes the strides and level sizes of a cached image, and from them how an image is cut into
 * slices and what memory those slices take. PlanImageSlices is the centre: it has ChooseRows
 * propose a row count, totals the buffers this needs, and repeats with smaller settings until the
 * total is acceptable and the pool delivers, or throws. The size helpers saturate, so an absurd
 * image ends up as a total over the limit rather than a small wrapped one. The rest serves the
 * stages that work on the slices: tables that expand one-bit samples to bytes, and the window that
 * keeps the previous slice's reduced rows next to the current ones.
 */
#include "PDF/Image/ImageSlicePlan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "Common/Allocators.h"
#include "Common/ColorComponents.h"
#include "Common/Exception.h"
#include "PDF/Image/CachedImage.h"
#include "SDF/Obj.h"

namespace kzr::PDF::parallel_pipeline {

namespace {

constexpr UInt64 kMax64 = std::numeric_limits<UInt64>::max();

// Tests by division because the product itself could wrap: 2^33 times 2^32 gives kMax64, not 2.
// The test for 0 guards the division.
UInt64 SatMul(UInt64 x, UInt64 y) noexcept {
    if (x != 0 && y > kMax64 / x) return kMax64;
    return x * y;
}

UInt64 SatAdd(UInt64 x, UInt64 y) noexcept { return x > kMax64 - y ? kMax64 : x + y; }

// Works for any step but 0, not just powers of two: 100 with step 16 leaves 4 and gives 112. Near
// the top of the range the result is kMax64, which need not be a multiple of step.
UInt64 RoundUp(UInt64 n, UInt64 step) noexcept {
    const UInt64 rest = n % step;
    return rest == 0 ? n : SatAdd(n, step - rest);
}

UInt64 NonNegative(int n) noexcept { return n > 0 ? static_cast<UInt64>(n) : 0; }

bool IsOneBit(const CachedImage& image) noexcept { return (image.m_flags & CachedImage::e_one_bit) != 0; }

// The clamp to 0..63 keeps later shifts of 64-bit values defined, whatever level the image names.
UInt32 LevelShift(int level) noexcept {
    return level <= 0 ? 0 : std::min<UInt32>(static_cast<UInt32>(level), kMaxLevelShift);
}

// Bytes of n pixels of channels components of bits each, rounded up to 16.
UInt64 StrideOf(UInt64 bits, UInt64 channels, UInt64 n) noexcept {
    // Adding 7 before dividing rounds bits up to whole bytes: 100 one-bit pixels are 107 / 8 = 13
    // bytes, and 16 after rounding.
    return RoundUp(SatAdd(SatMul(SatMul(bits, channels), n), 7) / 8, 16);
}

}  // namespace

Int32 NormalizeBitsPerComponent(int bits) noexcept {
    switch (bits) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
        return bits;
    default:
        return -16;
    }
}

// Components are packed without gaps inside a row, so only the row's end is rounded: 10 pixels of
// 3 one-bit components are 30 bits, or 4 bytes. A saturated bit count still comes out as 2^61 - 1
// bytes, far above the default plan limit.
UInt64 GetRawRowBytes(const CachedImage& image) noexcept {
    return SatAdd(SatMul(SatMul(NonNegative(image.m_raw_bits_per_comp), NonNegative(image.m_components)),
                         NonNegative(image.m_width)),
                  7) /
           8;
}

UInt64 GetRawRowStride(const CachedImage& image) noexcept { return RoundUp(GetRawRowBytes(image), 16); }

UInt64 GetConvertedRowStride(const CachedImage& image) noexcept {
    const UInt64 w = NonNegative(image.m_width);
    if (IsOneBit(image)) return RoundUp(w, 16);
    return RoundUp(SatMul(NonNegative(image.m_output_channels), w), 16);
}

UInt64 GetLevelSize(UInt64 n, UInt32 level) noexcept {
    // A shift by 64 or more is undefined, so these levels are answered directly.
    if (level >= 64) return n == 0 ? 0 : 1;
    // Looks at the bits shifted out instead of adding 2^level - 1 first, which could wrap. For n =
    // 13 and level 2 the low bits are 1, so the result is 3 + 1 = 4.
    const UInt64 low = n & ((UInt64{1} << level) - 1);
    return (n >> level) + (low != 0 ? 1 : 0);
}

UInt64 GetLevelStride(const CachedImage& image, UInt32 level) noexcept {
    const UInt64 bits = (level == 0 && IsOneBit(image)) ? 1 : 8;
    return StrideOf(bits, NonNegative(image.m_output_channels), GetLevelSize(NonNegative(image.m_width), level));
}

UInt64 GetLevelBufferSize(const CachedImage& image, UInt32 level, UInt64 rows) noexcept {
    if (rows == 0) rows = NonNegative(image.m_height);
    return SatMul(GetLevelStride(image, level), GetLevelSize(rows, level));
}

UInt64 GetLevelStoreOffset(const CachedImage& image, UInt32 level, UInt64 row) noexcept {
    const UInt64 height = NonNegative(image.m_height);
    UInt64 offset = 0;
    // Skips over the stored levels below the wanted one. For a 100 x 50 image with one 8-bit
    // channel, stored from level 0, that level takes 50 * 112 = 5600 bytes; row 20 of level 1 is
    // its row 10 at stride 64, so it lies at 6240.
    for (UInt32 l = LevelShift(image.m_first_level); l < level && l <= kMaxLevelShift; ++l)
        offset = SatAdd(offset, SatMul(GetLevelSize(height, l), GetLevelStride(image, l)));
    const UInt32 shift = std::min(level, kMaxLevelShift);
    return SatAdd(offset, SatMul(row >> shift, GetLevelStride(image, level)));
}

UInt64 GetLevelStoreSize(const CachedImage& image) noexcept {
    const UInt32 first = LevelShift(image.m_first_level);
    // May be as high as 63, which makes last + 1 equal to 64; the offset loop stops at
    // kMaxLevelShift and GetLevelSize accepts 64, so that stays defined.
    const UInt32 last = std::max(first, LevelShift(image.m_last_level));
    // The store starts at the first stored level; the size is where the
    // level after the last would start.
    return GetLevelStoreOffset(image, last + 1, 0);
}

double GetDeviceRowExtent(const Common::Matrix2D& m) noexcept {
    // An extent of 0 makes the target in ChooseRows 0, so such a placement keeps the basic chunk
    // of rows.
    for (double e : {m.a, m.b, m.c, m.d, m.h, m.v})
        if (!std::isfinite(e)) return 0.0;
    // A determinant of 0 (also one that underflows there) has no inverse.
    if (m.Determinant() == 0.0) return 0.0;
    // Maps the unit square's corners back through the inverse and takes the span of their y
    // values. A plain scale to 200 by 100 device units gives 1/100.
    const Common::Matrix2D inv = m.Inverse();
    double lo = 0.0;
    double hi = 0.0;
    bool first = true;
    for (const auto& p : {std::pair<double, double>{0, 0}, {1, 0}, {1, 1}, {0, 1}}) {
        const double y = inv.Mult(p).second;
        // The first corner sets both bounds; starting from 0 would stretch the span of a
        // translated square that does not reach 0.
        if (first || y < lo) lo = y;
        if (first || y > hi) hi = y;
        first = false;
    }
    return hi - lo;
}

UInt32 GetPipelineTokenLimitFor(const char* vendor, UInt32 cores, UInt32 requested_threads) noexcept {
    // Compares exactly 12 bytes, so vendor needs no terminator but must have 12 readable bytes.
    const bool known = vendor != nullptr &&
                       (std::memcmp(vendor, "GenuineIntel", 12) == 0 || std::memcmp(vendor, "AuthenticAMD", 12) == 0);
    const UInt32 cap = known && cores > 1 ? 2 : 1;
    // A request of 0 means no preference. With a cap of 2, requests of 0, 1 and 16 give 2, 1 and
    // 2.
    if (requested_threads == 0 || requested_threads >= cap) return cap;
    return requested_threads;
}

namespace {

// The processor's vendor and core count, read once: CPUID traps to the
// hypervisor on virtual machines, which costs more than a small image.
struct ProcessorCores {
    char vendor[13] = {};
    UInt32 cores = 1;
    ProcessorCores() noexcept {
#if defined(__x86_64__) || defined(__i386__)
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
            const unsigned max_leaf = eax;
            // CPUID leaf 0 returns the vendor text in the order ebx, edx, ecx.
            std::memcpy(vendor, &ebx, 4);
            std::memcpy(vendor + 4, &edx, 4);
            std::memcpy(vendor + 8, &ecx, 4);
            // __cpuid_count does not check that a leaf exists, hence the comparison with max_leaf;
            // __get_cpuid does so itself.
            if (std::memcmp(vendor, "GenuineIntel", 12) == 0 && max_leaf >= 4) {
                __cpuid_count(4, 0, eax, ebx, ecx, edx);
                // The field holds the count less one, so 7 means 8.
                cores = ((eax >> 26) & 0x3F) + 1;
            } else if (std::memcmp(vendor, "AuthenticAMD", 12) == 0 &&
                       __get_cpuid(0x80000008, &eax, &ebx, &ecx, &edx)) {
                cores = (ecx & 0xF) + 1;
            }
        }
#endif
    }
};

}  // namespace

UInt32 GetPipelineTokenLimit(UInt32 requested_threads) noexcept {
    static const ProcessorCores processor;
    return GetPipelineTokenLimitFor(processor.vendor, processor.cores, requested_threads);
}

namespace {

constexpr const char* kPlanFile = "PDF/ParallelImagePipelineImpl";
constexpr int kLineNoSmallerPlan = 411;
constexpr int kLineNoChunking = 430;

[[noreturn]] void ReportNoPlan(ImageSlicePlan& plan, UInt64 total, int line) {
    // Cleared before the report because that call does not return.
    plan = ImageSlicePlan();
    Common::ReportText<Common::BadAllocException>({"image render buffers != 0", line, kPlanFile, ""},
                                                  "Bad Allocation", static_cast<int>(static_cast<UInt32>(total)));
}

struct PlanInput {
    const CachedImage& image;
    UInt64 height;
    UInt64 level0_stride;
    UInt64 raw_stride;
    UInt64 converted_stride;
    UInt32 last_level;
    double extent;
    double skew;  // |b|
    bool one_bit;
    bool has_store;
};

UInt64 ChooseRows(const PlanInput& in, UInt32 cap, bool chunked) noexcept {
    const UInt64 whole = SatMul(in.level0_stride, in.height);
    const UInt64 n = whole / kSliceChunkBytes;
    const UInt64 r = whole % kSliceChunkBytes;
    UInt64 chunk = in.height;
    // Up to just under two chunks the image stays one slice. Beyond that the rows are spread
    // evenly: a stride of 1024 and 100 rows are 6 chunks and a rest, so 100 / 7 = 14 rows.
    if (!(n == 0 || (n == 1 && r != 0))) {
        chunk = std::max<UInt64>(in.height / (r != 0 ? n + 1 : n), 1);
        // A multiple of 2^last_level makes every slice start on a whole row of each level, which
        // the row shift in GetLevelStoreOffset relies on. With last level 2, 14 rows become 16.
        // Doubling below keeps this property.
        chunk = RoundUp(chunk, in.last_level >= 63 ? kMax64 : UInt64{1} << in.last_level);
    }
    UInt64 rows = chunk;
    if (!chunked && chunk != in.height) {
        const double factor = std::min(static_cast<double>(cap), std::max(2.0, in.skew));
        // The image rows that factor device rows reach: height 4000, extent 0.002 and factor 2 ask
        // for 16 rows. The cap matters only when |b| is larger than it.
        const double target = static_cast<double>(in.height) * in.extent * factor;
        while (rows < in.height && static_cast<double>(rows) < target) {
            if (SatMul(SatMul(in.level0_stride, 2), SatMul(2, rows)) > kImageSliceBudgetBytes) break;
            rows *= 2;
        }
    }
    // Rounding or doubling can pass the image's end, so the height is the last word.
    return std::min(rows, in.height);
}

}  // namespace

void PlanImageSlices(ImageSlicePlan& plan, const CachedImage& image, LargeBufferPool& pool,
                     const Common::Matrix2D& matrix, UInt32 requested_threads, UInt64 limit) {
    plan = ImageSlicePlan();
    plan.m_first_level = LevelShift(image.m_first_level);
    const PlanInput in{image,
                       NonNegative(image.m_height),
                       GetLevelStride(image, 0),
                       GetRawRowStride(image),
                       GetConvertedRowStride(image),
                       std::max(plan.m_first_level, LevelShift(image.m_last_level)),
                       GetDeviceRowExtent(matrix),
                       std::isfinite(matrix.b) ? std::fabs(matrix.b) : 0.0,
                       IsOneBit(image),
                       image.m_level_store != nullptr};

    // Without a level store the reduced rows go through one pair of level buffers that carries
    // rows from slice to slice, so only one slice may be in flight.
    UInt32 tokens = in.has_store ? GetPipelineTokenLimit(requested_threads) : 1;
    UInt32 cap = (std::fabs(matrix.a) >= 0.005 && std::fabs(matrix.b) >= 0.005) ? 128 : 16;
    // Both totals start at the maximum, so any first total that has not saturated counts as
    // progress.
    UInt64 previous_total = kMax64;
    UInt64 failed_total = kMax64;
    bool chunked = false;

    for (;;) {
        const UInt64 rows = ChooseRows(in, cap, chunked);
        plan.m_rows_per_slice = static_cast<UInt32>(std::min<UInt64>(rows, 0xFFFFFFFFu));
        plan.m_chunked = chunked;
        // Happens only for a height of 0; returning here also keeps the division below from
        // dividing by 0.
        if (rows == 0) {
            plan.m_slice_count = 0;
            plan.m_tokens = 0;
            return;
        }
        const UInt64 slices = (in.height + rows - 1) / rows;
        plan.m_slice_count = static_cast<UInt32>(std::min<UInt64>(slices, 0xFFFFFFFFu));
        plan.m_tokens = static_cast<UInt32>(std::min<UInt64>(tokens, slices));
        const bool single = plan.m_tokens == 1;

        plan.m_raw_slice_bytes = SatMul(in.raw_stride, rows);
        plan.m_converted_slice_bytes = SatMul(in.converted_stride, rows);
        const UInt64 widest = std::max(in.raw_stride, in.converted_stride);
        // A lone token gets a spare row because it converts within one buffer, raw rows at the
        // back and converted rows at the front. With strides no wider than widest, converted row r
        // then ends at or before the start of raw row r, so a front-to-back conversion does not
        // overwrite raw rows still to come.
        const UInt64 buffer_bytes =
            RoundUp(SatMul(SatMul(in.one_bit ? 2 : 1, single ? rows + 1 : rows), widest), 64);
        UInt64 a = 0;
        UInt64 b = 0;
        if (!in.has_store) {
            // Level 0 of a one-bit image is sized by the converted stride, one byte per pixel, and
            // not by the packed stride GetLevelStride would give. The factor 2 leaves room for the
            // previous slice beside the current one.
            a = (plan.m_first_level == 0 && in.one_bit) ? SatMul(SatMul(in.converted_stride, rows), 2)
                                                         : SatMul(GetLevelBufferSize(image, plan.m_first_level, rows), 2);
            if (plan.m_first_level < in.last_level)
                b = SatMul(GetLevelBufferSize(image, plan.m_first_level + 1, rows), 2);
        }
        const UInt64 per_token = plan.m_tokens >= 2 ? 2 : 1;
        // Level buffers exist once per plan, yet multiplying them by the tokens is right: a and b
        // are nonzero only without a store, where there is one token.
        const UInt64 total = SatMul(plan.m_tokens, SatAdd(SatAdd(SatMul(per_token, buffer_bytes), a), b));
        plan.m_total_bytes = total;

        // Shrink towards the target first: a smaller cap, then one token.
        bool acquire = false;
        // A halved cap often leaves the rows as they were. At 30 MiB with cap 16 the next pass
        // uses 8; if the total is 30 MiB again it is no longer below previous_total, and the plan
        // goes on to one token.
        if (total > kSlicePlanTargetBytes && cap > 4) {
            if (total < previous_total) {
                cap /= 2;
                previous_total = total;
                continue;
            }
        } else if (total < previous_total) {
            acquire = true;
        }
        if (!acquire && plan.m_tokens >= 2) {
            tokens = 1;
            continue;
        }

        // Such an image needs only the numbers of the plan; no buffer is taken.
        if (image.m_flags & CachedImage::e_fully_cached) return;
        try {
            // A plan over the limit is memory the pool cannot give.
            if (total > limit) ReportBadAlloc(KZR_SITE("total <= limit", "PlanImageSlices"), total);
            // Buffers of an earlier, larger pass serve again; smaller ones
            // stay with the pool until it is released.
            FlexVector<ImageSlicePlan::Buffer, 4> kept;
            for (const ImageSlicePlan::Buffer& held : plan.m_slice_buffers)
                if (held.m_size >= buffer_bytes) kept.PushBack(held);
            plan.m_slice_buffers = kept;
            const UInt64 wanted = plan.m_tokens * per_token;
            while (plan.m_slice_buffers.size() > wanted) plan.m_slice_buffers.PopBack();
            while (plan.m_slice_buffers.size() < wanted) {
                // Each block enters the plan at once, so if a later request fails the next pass
                // can still use it. The block's own size is stored, not the requested one.
                const LargeBufferPool::Block block = pool.Acquire(buffer_bytes);
                plan.m_slice_buffers.PushBack({block.data, block.size});
            }
            if (a == 0) plan.m_level_buffer_a = {};
            if (b == 0) plan.m_level_buffer_b = {};
            if (a != 0 && plan.m_level_buffer_a.m_size < a) {
                const LargeBufferPool::Block block = pool.Acquire(a);
                plan.m_level_buffer_a = {block.data, block.size};
            }
            if (b != 0 && plan.m_level_buffer_b.m_size < b) {
                const LargeBufferPool::Block block = pool.Acquire(b);
                plan.m_level_buffer_b = {block.data, block.size};
            }
            return;
        } catch (const Common::BadAllocException&) {
            bool may_chunk = false;
            // Only a stencil or mask placed with b equal to 0 may fall back to the chunk rule.
            // Others give up as soon as a retry needs no less than the last failure.
            if (matrix.b == 0.0) {
                may_chunk = (image.m_flags & (CachedImage::e_stencil | CachedImage::e_mask_image)) != 0;
                if (total >= failed_total && (!may_chunk || chunked)) ReportNoPlan(plan, total, kLineNoSmallerPlan);
            } else if (total >= failed_total) {
                ReportNoPlan(plan, total, kLineNoSmallerPlan);
            }
            if (total == 0) ReportNoPlan(plan, total, kLineNoSmallerPlan);
            // Retreats one step per failure: first to one token, then by halving the cap down to
            // 4, last to the chunk rule. Since a total that has not shrunk after chunking is
            // reported above, the loop ends.
            if (plan.m_tokens < 2) {
                if (cap > 4) {
                    cap /= 2;
                } else {
                    if (!may_chunk) ReportNoPlan(plan, total, kLineNoChunking);
                    chunked = true;
                }
            } else {
                tokens = 1;
            }
            previous_total = failed_total = total;
        }
    }
}

void OneBitSampleBytes(bool stencil, const ColorSpace& cs, SDF::Obj* array, UInt8 out[2]) {
    double decode[2] = {0.0, 1.0};
    if (array != nullptr && array->IsArray() && array->Size() >= 2) {
        for (UInt32 k = 0; k < 2; ++k) {
            SDF::Obj* v = array->GetAt(k);
            // An entry that is not a number keeps its default, 0 for the first and 1 for the
            // second.
            decode[k] = SDF::Obj::IsNumber(v) ? v->GetNumber() : static_cast<double>(k);
        }
    }
    // Fractions are cut when the byte is stored, so 127.5 becomes 127, and a NaN fails the test
    // for being above 0 and gives 0.
    for (int k = 0; k < 2; ++k) {
        double byte = 0.0;
        if (stencil) {
            // A stencil paints where the decoded sample is 0, so with the default Decode a 0 bit
            // gives 255 and a 1 bit gives 0.
            byte = (1.0 - decode[k]) * 255.0;
        } else if (cs.IsEmpty()) {
            byte = decode[k] * 255.0;
        } else if (cs.GetType() == ColorSpace::e_indexed) {
            const UInt8* lookup = cs.GetLookupTable();
            // Rounded to the nearest entry and checked while still a double, because casting an
            // out-of-range value to int is undefined.
            const double index = std::floor(decode[k] + 0.5);
            const double high = static_cast<double>(std::max(cs.GetHighVal(), 0));
            byte = (lookup != nullptr && index >= 0.0 && index <= high) ? lookup[static_cast<int>(index)] : 0.0;
        } else {
            Common::ColorComponents in(decode[k], 0, 0, 0);
            Common::ColorComponents gray;
            cs.Convert2Gray(in, gray);
            byte = gray[0] * 255.0;
        }
        // The Decode array is the file's: a byte is what it can give.
        out[k] = !(byte > 0.0) ? 0 : byte >= 255.0 ? 255 : static_cast<UInt8>(byte);
    }
}

UInt8* MakeBitExpansionTable(const CachedImage& image) {
    UInt8 value[2];
    OneBitSampleBytes((image.m_flags & CachedImage::e_stencil) != 0, image.m_cs, image.m_decode, value);
    // 4096 is 256 entries of 16 bytes and also a multiple of 64, as aligned_alloc requires; the
    // memory goes back through std::free.
    auto* table = static_cast<UInt8*>(std::aligned_alloc(64, 4096));
    if (table == nullptr) ReportBadAlloc(KZR_SITE("table != 0", "MakeBitExpansionTable"), 4096);
    // The value for a 1 bit comes first, the reverse of the order in value.
    FillBitExpandTable(table, value[1], value[0]);
    return table;
}

void FreeBitExpansionTable(UInt8* table) noexcept { std::free(table); }

void FillBitExpandTable(UInt8* table, UInt8 one_value, UInt8 zero_value) noexcept {
    for (UInt32 i = 0; i < 256; ++i) {
        UInt8* entry = table + 16 * i;
        // Pixel k takes bit 7 - k: entry 0xA0 starts with one, zero, one, followed by five zero
        // values, and its second half repeats them.
        for (UInt32 k = 0; k < 8; ++k) entry[k] = entry[k + 8] = ((i >> (7 - k)) & 1) ? one_value : zero_value;
    }
}

const UInt8* GetFixedBitExpandTable(int index) {
    struct FixedTables {
        alignas(64) UInt8 m_tables[4][4096];
        FixedTables() noexcept {
            const UInt8 pairs[4][2] = {{255, 0}, {0, 255}, {1, 0}, {0, 1}};
            for (int k = 0; k < 4; ++k) FillBitExpandTable(m_tables[k], pairs[k][0], pairs[k][1]);
        }
    };
    // The language initialises a local static once even when threads race to the first call, and
    // the tables are only read afterwards.
    static const FixedTables fixed;
    return (index >= 0 && index < 4) ? fixed.m_tables[index] : nullptr;
}

LevelWindow ShiftLevelWindow(const LevelWindowState& state, UInt32 slice_rows, UInt64 stride,
                             const ImageSlicePlan::Buffer& buffer, UInt32 level) noexcept {
    // With 16-row slices at level 1 and stride 64, a slice takes 512 bytes. The first goes to 0,
    // the second to 512; for the third, bytes 512 to 1023 move to 0 and it goes to 512 again, so
    // 1024 bytes are enough.
    const UInt64 keep = SatMul(GetLevelSize(state.m_previous_rows, level), stride);
    const UInt64 earlier = SatMul(GetLevelSize(state.m_before_previous_rows, level), stride);
    const UInt64 rows = SatMul(GetLevelSize(slice_rows, level), stride);
    // Tests both the end of the new rows and the end of the rows to be moved, so neither the
    // window nor the move leaves the buffer.
    if (buffer.mp_data == nullptr || SatAdd(keep, rows) > buffer.m_size || SatAdd(earlier, keep) > buffer.m_size)
        return {};
    // The previous slice's rows move to the start, before the current ones.
    if (earlier != 0 && keep != 0) std::memmove(buffer.mp_data, buffer.mp_data + earlier, keep);
    return {buffer.mp_data + keep, buffer.mp_data + keep + rows};
}

}  // namespace kzr::PDF::parallel_pipeline
