// The input stage of the image slice pipeline: slice records and their
// buffers, the rows read per slice, short and broken data, rows an earlier
// draw already stored, and the cancel byte.
#include "PDF/Image/ImageSliceInputFilter.h"

#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "PDF/Image/CachedImage.h"
#include "PDF/Image/ImageSliceTestSupport.h"

namespace kzr::PDF::parallel_pipeline {
namespace {

using testing::HandPlan;
using testing::MakePatternImage;
using testing::PatternSample;
using testing::SliceSource;

// Row r of the slice's raw block as bytes.
std::vector<UInt8> RawRow(const ImageSlice& slice, UInt32 r, UInt32 bytes) {
    // Rows lie m_stride bytes apart, not `bytes` apart: a 10-byte gray row has a stride of 16.
    // Callers may ask for up to the stride, and so also see the padding after the samples.
    const UInt8* row = slice.m_raw.mp_data + r * slice.m_raw.m_stride;
    return std::vector<UInt8>(row, row + bytes);
}

// Component 0 only, so it matches gray images. PatternSample casts to UInt8, so the values wrap at
// 256: x = 9, y = 20 gives 63 + 260 = 323, stored as 67.
std::vector<UInt8> PatternRow(int width, int y) {
    std::vector<UInt8> row;
    for (int x = 0; x < width; ++x) row.push_back(PatternSample(x, y, 0));
    return row;
}

TEST(ImageSliceInputFilter, ReadsSlicesIntoTheirRecords) {
    LargeBufferPool pool;
    CachedImagePtr image = MakePatternImage(10, 7);
    // 7 rows in slices of 3 make (7 + 3 - 1) / 3 = 3 slices of 3, 3 and 1 rows. Two tokens get 2 *
    // 2 = 4 buffers.
    ImageSlicePlan plan = HandPlan(*image, pool, 2, 3);
    ImageSliceInputFilter input(*image, plan, nullptr, 1);
    // There is one record per token, not per slice: two records serve all three slices.
    ASSERT_EQ(input.GetSlices().size(), 2u);
    // Two tokens: record k reads into buffer 2k and converts into 2k + 1.
    EXPECT_EQ(input.GetSlices()[1].m_raw.mp_data, plan.m_slice_buffers[2].mp_data);
    EXPECT_EQ(input.GetSlices()[1].m_converted.mp_data, plan.m_slice_buffers[3].mp_data);
    // 10 converted gray bytes, rounded up to the next multiple of 16.
    EXPECT_EQ(input.GetSlices()[0].m_converted.m_stride, 16u);

    std::vector<UInt32> first_rows;
    for (UInt32 n = 0; n < 3; ++n) {
        ImageSlice* slice = input.NextSlice();
        ASSERT_NE(slice, nullptr) << n;
        EXPECT_EQ(slice->m_slice_number, n);
        EXPECT_EQ(slice->m_record_index, 0u);  // the first free record, given back each time
        EXPECT_FALSE(slice->m_skip);
        first_rows.push_back(slice->m_first_row);
        for (UInt32 r = 0; r < slice->m_raw.m_rows; ++r)
            EXPECT_EQ(RawRow(*slice, r, 10), PatternRow(10, static_cast<int>(slice->m_first_row + r)));
        if (n == 2) {
            // The last slice has the one row left, in both blocks.
            EXPECT_EQ(slice->m_raw.m_rows, 1u);
            EXPECT_EQ(slice->m_converted.m_rows, 1u);
        }
        // Giving the record back is what lets the loop go past two slices. With both records still
        // held, the third NextSlice would throw, as EveryRecordInUseIsALogicError shows.
        ImageSliceInputFilter::ReleaseSlice(*slice);
    }
    EXPECT_EQ(first_rows, (std::vector<UInt32>{0, 3, 6}));
    EXPECT_EQ(input.NextSlice(), nullptr);
    // Running out of slices is the normal end and leaves the state at e_reading. The e_ended
    // states are for data that stopped before the last slice was full.
    EXPECT_EQ(input.GetState(), ImageSliceInputFilter::e_reading);
}

TEST(ImageSliceInputFilter, OneTokenSharesOneBuffer) {
    LargeBufferPool pool;
    // 40 RGB pixels are 120 bytes a row, so the raw and converted strides are both 128 and a raw
    // slice of 4 rows takes 512 bytes.
    CachedImagePtr image = MakePatternImage(40, 8, 3);
    ImageSlicePlan plan = HandPlan(*image, pool, 1, 4);
    ImageSliceInputFilter input(*image, plan, nullptr, 1);
    const ImageSlice& record = input.GetSlices()[0];
    const ImageSlicePlan::Buffer& buffer = plan.m_slice_buffers[0];
    EXPECT_EQ(record.m_converted.mp_data, buffer.mp_data);
    // The raw block sits at the very end of the buffer and the converted block at its start.
    // HandPlan asks for 4 + 1 rows, 5 * 128 = 640 bytes, so in a block of that size the raw rows
    // begin 640 - 512 = 128 bytes in, one row ahead of the converted ones.
    EXPECT_EQ(record.m_raw.mp_data, buffer.mp_data + buffer.m_size - plan.m_raw_slice_bytes);
    EXPECT_EQ(record.m_raw.m_channels, 3u);
    EXPECT_EQ(record.m_raw.m_bits, 8);
    EXPECT_EQ(record.m_converted.m_stride, 128u);
}

TEST(ImageSliceInputFilter, EveryRecordInUseIsALogicError) {
    LargeBufferPool pool;
    CachedImagePtr image = MakePatternImage(10, 7);
    ImageSlicePlan plan = HandPlan(*image, pool, 2, 3);
    ImageSliceInputFilter input(*image, plan, nullptr, 1);
    // Neither slice is released, so both records stay in use when the third call comes, although
    // the plan still has a slice left to read.
    ASSERT_NE(input.NextSlice(), nullptr);
    ASSERT_NE(input.NextSlice(), nullptr);
    try {
        input.NextSlice();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Abort image pipeline: ran out of slices (logic error: should never happen)");
    }
}

TEST(ImageSliceInputFilter, PlanWithoutRoomForTheSlices) {
    LargeBufferPool pool;
    CachedImagePtr image = MakePatternImage(10, 7);
    for (UInt32 tokens : {1u, 2u}) {
        ImageSlicePlan plan = HandPlan(*image, pool, tokens, 3);
        // One byte less than a raw slice needs: 47 instead of 3 * 16 = 48. With one token this is
        // the shared buffer; with two it is buffer 3, a converted one, so the check has to cover
        // more than the buffers read into. Only the size recorded in the plan changes.
        plan.m_slice_buffers[plan.m_slice_buffers.size() - 1].m_size = plan.m_raw_slice_bytes - 1;
        try {
            ImageSliceInputFilter input(*image, plan, nullptr, 1);
            // ADD_FAILURE does not return from the test, so the other token count is still tried.
            ADD_FAILURE() << "no error with " << tokens << " tokens";
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetMessage(), "Image slice plan has no buffers");
        }
        // A plan with no buffers at all has to be refused by the constructor too, before any
        // record points into one.
        plan.m_slice_buffers.Clear();
        EXPECT_THROW(ImageSliceInputFilter(*image, plan, nullptr, 1), Common::Exception);
    }
}

TEST(ImageSliceInputFilter, ImageWithoutSourceData) {
    LargeBufferPool pool;
    CachedImagePtr image = MakePatternImage(10, 7);
    ImageSlicePlan plan = HandPlan(*image, pool, 1, 7);
    // HandPlan uses only the image's sizes and flags, so the plan stays valid without a filter and
    // the constructor is what has to throw.
    image->m_decode_filter.reset();
    try {
        ImageSliceInputFilter input(*image, plan, nullptr, 1);
        FAIL() << "no error";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Image does not have any source data");
        EXPECT_STREQ(e.GetConditionalExpression(), "m_source_filter");
        EXPECT_STREQ(e.GetFunction(), "ImageSliceInputFilter");
        // The expected line is a literal, part of the error report together with the text,
        // condition and function checked above. It does not follow the position of the throwing
        // code.
        EXPECT_EQ(e.GetLineNumber(), 46);
    }
}

TEST(ImageSliceInputFilter, ShortAndBrokenData) {
    // Both cases stop at byte 95, five samples into row 9. A quiet end fills the rest with 0xFF, a
    // decode error with 0xCF, and each leaves its own state.
    const struct {
        const char* what;
        UInt64 fail_at;  // bytes served
        bool quiet;      // ends instead of throwing
        UInt8 fill;
        ImageSliceInputFilter::State state;
    } cases[] = {
        {"half the last slice, then the end", 10 * 8 + 10 + 5, true, 0xFF, ImageSliceInputFilter::e_ended_short},
        {"half the last slice, then an error", 10 * 8 + 10 + 5, false, 0xCF,
         ImageSliceInputFilter::e_ended_on_error},
    };
    for (const auto& c : cases) {
        LargeBufferPool pool;
        CachedImagePtr image = MakePatternImage(10, 10, 1, c.fail_at, c.quiet);
        // 10 rows in slices of 4 make slices of 4, 4 and 2 rows, so the loop below takes the two
        // whole ones.
        ImageSlicePlan plan = HandPlan(*image, pool, 1, 4);
        ImageSliceInputFilter input(*image, plan, nullptr, 1);
        for (int n = 0; n < 2; ++n) {
            ImageSlice* slice = input.NextSlice();
            ASSERT_NE(slice, nullptr) << c.what;
            ImageSliceInputFilter::ReleaseSlice(*slice);
        }
        // Slice 2 (rows 8 and 9) has row 8 whole and half of row 9: both
        // are drawn as far as they came, the rest filled.
        ImageSlice* last = input.NextSlice();
        ASSERT_NE(last, nullptr) << c.what;
        EXPECT_EQ(last->m_raw.m_rows, 2u);
        EXPECT_EQ(RawRow(*last, 0, 10), PatternRow(10, 8)) << c.what;
        std::vector<UInt8> half = PatternRow(5, 9);
        // Compared up to 16 bytes, the full stride: the fill runs on through the row's padding,
        // not just its 10 samples.
        half.resize(16, c.fill);
        EXPECT_EQ(RawRow(*last, 1, 16), half) << c.what;
        EXPECT_EQ(input.GetState(), c.state) << c.what;
        ImageSliceInputFilter::ReleaseSlice(*last);
        EXPECT_EQ(input.NextSlice(), nullptr) << c.what;
    }

    // A slice whose data ends inside its first row is drawn with the bytes
    // it has (data shorter than one row of the dictionary's size, a 1 x 1
    // JPEG under /Width 200, was not drawn at all); one without a byte is
    // dropped.
    for (const UInt64 fail_at : {UInt64{10 * 4 + 3}, UInt64{10 * 4}}) {
        SCOPED_TRACE(fail_at);
        LargeBufferPool pool;
        // Slice 1 starts at byte 40. Stopping at 43 leaves it three samples of row 4; stopping at
        // 40 leaves it nothing. The source throws in both cases.
        CachedImagePtr image = MakePatternImage(10, 10, 1, fail_at, false);
        ImageSlicePlan plan = HandPlan(*image, pool, 1, 4);
        ImageSliceInputFilter input(*image, plan, nullptr, 1);
        ImageSlice* first = input.NextSlice();
        ASSERT_NE(first, nullptr);
        ImageSliceInputFilter::ReleaseSlice(*first);
        ImageSlice* cut = input.NextSlice();
        if (fail_at % 10 == 0) {
            EXPECT_EQ(cut, nullptr);
        } else {
            ASSERT_NE(cut, nullptr);
            std::vector<UInt8> part = PatternRow(3, 4);
            part.resize(10, 0xCF);
            EXPECT_EQ(RawRow(*cut, 0, 10), part);
            // Row 5 got no data at all, yet it is filled like the rest of row 4, so no bytes of
            // the previous slice show through in the reused buffer.
            EXPECT_EQ(RawRow(*cut, 1, 10), std::vector<UInt8>(10, 0xCF));
            ImageSliceInputFilter::ReleaseSlice(*cut);
            EXPECT_EQ(input.NextSlice(), nullptr);
        }
        EXPECT_EQ(input.GetState(), ImageSliceInputFilter::e_ended_on_error);
        EXPECT_FALSE(input.GetError().empty());
        // This matters most for the dropped slice: NextSlice returned null, so the caller has
        // nothing to release and the input must have given the record back itself.
        EXPECT_EQ(input.GetSlices()[0].m_in_use.load(), 0);
    }
}

TEST(ImageSliceInputFilter, RowsStoredByAnEarlierDrawAreSkipped) {
    LargeBufferPool pool;
    CachedImagePtr image = MakePatternImage(10, 12);
    // The first draw read two and a half slices of 2 rows.
    Filters::FilterReader reader(image->m_decode_filter.get());
    std::vector<UInt8> scratch(50);
    ASSERT_EQ(reader.Read(scratch.data(), 50), 50u);
    reader.Commit();
    // The first filter already stands at byte 50, past the start of slice 2 at byte 40, so the
    // half-read slice can't be completed from it. This second source starts again at byte 0.
    image->m_second_decode_filter =
        std::make_shared<SliceSource>(testing::PatternRows(10, 12, 1));
    ImageSlicePlan plan = HandPlan(*image, pool, 1, 2);
    ImageSliceInputFilter input(*image, plan, nullptr, 1);
    // Counted in rows and only for whole slices: 50 bytes / 20 per slice = 2 slices, 2 * 2 = 4
    // rows. The half slice doesn't count.
    EXPECT_EQ(input.GetSkipCount(), 4u);
    for (UInt32 n = 0; n < 6; ++n) {
        ImageSlice* slice = input.NextSlice();
        ASSERT_NE(slice, nullptr) << n;
        // Skipped slices are still handed out in order and take a record, so they need releasing
        // like any other. Their raw rows are not compared.
        EXPECT_EQ(slice->m_skip, n < 2) << n;
        if (!slice->m_skip) {
            EXPECT_EQ(RawRow(*slice, 0, 10), PatternRow(10, static_cast<int>(2 * n))) << n;
        }
        ImageSliceInputFilter::ReleaseSlice(*slice);
    }
    EXPECT_EQ(input.NextSlice(), nullptr);

    // Whole slices read: the same filter reads on.
    CachedImagePtr whole = MakePatternImage(10, 12);
    Filters::FilterReader whole_reader(whole->m_decode_filter.get());
    // 40 bytes are exactly two slices, so the filter stands at the first byte still needed and no
    // second filter is set on this image.
    ASSERT_EQ(whole_reader.Read(scratch.data(), 40), 40u);
    whole_reader.Commit();
    ImageSlicePlan whole_plan = HandPlan(*whole, pool, 1, 2);
    ImageSliceInputFilter whole_input(*whole, whole_plan, nullptr, 1);
    EXPECT_EQ(whole_input.GetSkipCount(), 4u);
    ImageSlice* slice = whole_input.NextSlice();
    ASSERT_NE(slice, nullptr);
    EXPECT_TRUE(slice->m_skip);
    ImageSliceInputFilter::ReleaseSlice(*slice);
    slice = whole_input.NextSlice();
    ImageSliceInputFilter::ReleaseSlice(*slice);
    slice = whole_input.NextSlice();
    ASSERT_NE(slice, nullptr);
    // The third slice starts at row 4, byte 40, just where the earlier draw stopped.
    EXPECT_EQ(RawRow(*slice, 0, 10), PatternRow(10, 4));
}

TEST(ImageSliceInputFilter, Cancel) {
    // 200 rows: abandoned between two rows, not drawn.
    LargeBufferPool pool;
    UInt8 cancel = 0;
    CachedImagePtr tall = MakePatternImage(10, 400);
    // The source sets the byte from inside its own Process call, so the cancel arrives in the
    // middle of NextSlice without a second thread. With 7-byte windows that happens at byte 504,
    // the first multiple of 7 not below 500, in row 50.
    static_cast<SliceSource*>(tall->m_decode_filter.get())->CancelAt(&cancel, 10 * 50);
    ImageSlicePlan plan = HandPlan(*tall, pool, 1, 200);
    ImageSliceInputFilter input(*tall, plan, &cancel, 1);
    EXPECT_EQ(input.NextSlice(), nullptr);
    // Fewer than the slice's 2000 bytes were taken, which shows that reading stopped early and the
    // slice was not just thrown away after being read.
    EXPECT_LT(tall->m_decode_filter->Count(), 10u * 200);
    EXPECT_EQ(input.GetSlices()[0].m_in_use.load(), 0);

    // 100 rows: read whole and passed on; the input ends at the next slice.
    cancel = 0;
    CachedImagePtr shorter = MakePatternImage(10, 400);
    static_cast<SliceSource*>(shorter->m_decode_filter.get())->CancelAt(&cancel, 10 * 50);
    ImageSlicePlan short_plan = HandPlan(*shorter, pool, 1, 100);
    ImageSliceInputFilter short_input(*shorter, short_plan, &cancel, 1);
    ImageSlice* slice = short_input.NextSlice();
    ASSERT_NE(slice, nullptr);
    // Row 99 lies well after the cancel in row 50, so a match here proves that the shorter slice
    // was read to its end.
    EXPECT_EQ(RawRow(*slice, 99, 10), PatternRow(10, 99));
    ImageSliceInputFilter::ReleaseSlice(*slice);
    EXPECT_EQ(short_input.NextSlice(), nullptr);
}

}  // namespace
}  // namespace kzr::PDF::parallel_pipeline
