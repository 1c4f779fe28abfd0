#include "Filters/ExtBufInputFilter.h"

#include <climits>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/FlexVector.h"
#include "Common/RefCounted.h"
#include "FilterTestUtil.h"
#include "TestFilters.h"

namespace kzr::Filters {
namespace {

using testing::CatchReport;
using testing::ReadAll;

const unsigned char kTen[] = "0123456789";

TEST(ExtBufInputFilter, EmptyBlockSeeksOnlyToZero) {
    ExtBufInputFilter f(nullptr, 0);
    EXPECT_EQ(f.Size(), 0u);
    EXPECT_EQ(f.Tell(), 0);
    EXPECT_NO_THROW(f.Seek(0, e_begin));
    const auto r = CatchReport([&] { f.Seek(1, e_begin); });
    ASSERT_TRUE(r.thrown);
    EXPECT_EQ(r.message, "seek failed");
    EXPECT_EQ(r.condition, "offset <= (mp_buf_end - mp_buf_begin) && new_pos<=mp_buf_end && mp_buf_begin<=new_pos");
    EXPECT_EQ(r.function, "Seek");
    EXPECT_EQ(r.file, "ExtBufInputFilter.cpp");
    EXPECT_EQ(r.line, 85);
    EXPECT_STREQ(f.GetName(), "ExtBufFlt");
    EXPECT_EQ(f.FileSize(), 0);
}

struct SeekCase {
    const char* what;
    Int64 start;  // position before the seek
    Int64 offset;
    int origin;
    bool ok;
    Int64 tell;  // after a successful seek
};

const SeekCase kSeekCases[] = {
    {"last byte from the end", 0, -1, e_end, true, 9},
    {"the end itself", 3, 0, e_end, true, 10},
    {"forward from the cursor", 3, 4, e_cur, true, 7},
    {"back to the start from the cursor", 6, -6, e_cur, true, 0},
    {"one past the end", 0, 11, e_begin, false, 0},
    {"before the start", 0, -11, e_end, false, 0},
    {"before the start from the cursor", 2, -3, e_cur, false, 0},
    {"unknown origin", 0, 0, 3, false, 0},
    {"offset that would wrap", 5, LLONG_MAX, e_cur, false, 0},
    {"most negative offset", 5, LLONG_MIN, e_cur, false, 0},
};

TEST(ExtBufInputFilter, SeekStaysInsideTheBlock) {
    for (const SeekCase& c : kSeekCases) {
        SCOPED_TRACE(c.what);
        ExtBufInputFilter f(kTen, 10);
        f.Seek(c.start, e_begin);
        f.Consume(0);
        const auto r = CatchReport([&] { f.Seek(c.offset, c.origin); });
        EXPECT_EQ(r.thrown, !c.ok);
        if (c.ok) {
            EXPECT_EQ(f.Tell(), c.tell);
            EXPECT_EQ(f.Size(), static_cast<UInt64>(10 - c.tell));
            EXPECT_EQ(f.Count(), 0u);
        } else {
            EXPECT_EQ(r.message, "seek failed");
            EXPECT_EQ(f.Tell(), c.start);  // unchanged
            EXPECT_EQ(f.Size(), static_cast<UInt64>(10 - c.start));
        }
    }
}

TEST(ExtBufInputFilter, StreamLengthLimitsReadingEvenAfterASeek) {
    ExtBufInputFilter f(kTen, 10);
    f.SetStreamLength(3);
    EXPECT_EQ(f.Size(), 3u);
    EXPECT_EQ(ReadAll(f), "012");
    EXPECT_EQ(f.GetRemainingLength(), 0u);
    f.Seek(0, e_begin);
    EXPECT_EQ(f.Size(), 0u);  // the remaining length stays 0
    f.SetStreamLength(100);
    EXPECT_EQ(ReadAll(f), "0123456789");
}

TEST(ExtBufInputFilter, CursorStaysAtTheEndOfTheData) {
    ExtBufInputFilter f(kTen, 10);
    f.SetStreamLength(4);
    EXPECT_EQ(ReadAll(f), "0123");
    EXPECT_EQ(f.Size(), 0u);
    EXPECT_EQ(f.Tell(), 4);  // asking for more does not move back to the start
    f.SetStreamLength(2);
    EXPECT_EQ(ReadAll(f), "45");
    f.SetStreamLength(~UInt64{0});
    EXPECT_EQ(ReadAll(f), "6789");
    EXPECT_EQ(f.Size(), 0u);
    EXPECT_EQ(f.Tell(), 10);
    EXPECT_EQ(f.CreateInputIterator()->Tell(), 10);
}

TEST(ExtBufInputFilter, SetCountKeepsCountPlusRemaining) {
    ExtBufInputFilter f(kTen, 10);
    f.SetStreamLength(100);
    EXPECT_EQ(f.SetCount(5), 0u);
    EXPECT_EQ(f.GetRemainingLength(), 95u);
    EXPECT_EQ(f.Count(), 5u);
    EXPECT_EQ(f.SetCount(2), 5u);
    EXPECT_EQ(f.GetRemainingLength(), 98u);
    const auto r = CatchReport([&] { f.SetCount(~UInt64{0}); });
    ASSERT_TRUE(r.thrown);
    EXPECT_EQ(r.message, "Count out of range");
    EXPECT_EQ(r.condition, "new_count < Size_Max");
    EXPECT_EQ(r.function, "SetCount");
    EXPECT_EQ(r.line, 116);
    EXPECT_EQ(f.Count(), 2u);
}

TEST(ExtBufInputFilter, IteratorStartsWhereTheFilterStandsAndMovesAlone) {
    ExtBufInputFilter f(kTen, 10);
    f.SetStreamLength(8);
    EXPECT_EQ(ReadAll(f, 4), "0123");
    FilterPtr it = f.CreateInputIterator();
    EXPECT_STREQ(it->GetName(), "ExtBufFlt");
    EXPECT_EQ(it->Tell(), 4);
    EXPECT_EQ(it->Count(), 4u);
    EXPECT_EQ(static_cast<ExtBufInputFilter&>(*it).GetRemainingLength(), 4u);
    EXPECT_EQ(ReadAll(*it), "4567");
    EXPECT_EQ(f.Tell(), 4);
    EXPECT_EQ(ReadAll(f), "4567");
    it->Seek(0, e_begin);
    EXPECT_EQ(f.Tell(), 8);
    EXPECT_EQ(f.FileSize(), 10);
    EXPECT_EQ(f.Tell(), 8);
}

TEST(ExtBufInputFilter, ResetReportsNoDataUntilASeek) {
    ExtBufInputFilter f(kTen, 10);
    f.ResetBuffer();
    EXPECT_EQ(f.Size(), 0u);
    f.Seek(2, e_begin);
    EXPECT_EQ(ReadAll(f), "23456789");
}

TEST(ExtSharedBufInputFilter, HoldsTheBlockForItsLife) {
    RefCountedLargeBuffer* block = RefCountedLargeBuffer::Create(6);
    std::memcpy(block->GetData(), "abcdef", 6);
    {
        ExtSharedBufInputFilter f(block);
        EXPECT_EQ(block->GetRefCount(), 2);
        FilterPtr it = f.CreateInputIterator();
        EXPECT_STREQ(it->GetName(), "ExtSharedBufInputFilter");
        EXPECT_EQ(block->GetRefCount(), 3);
        ASSERT_EQ(block->Release(), block);  // the creator's reference goes first
        EXPECT_EQ(ReadAll(f), "abcdef");
        EXPECT_EQ(ReadAll(*it), "abcdef");
        block->AddRef();
    }
    EXPECT_EQ(block->GetRefCount(), 1);
    // The last holder frees the block (a leak would show under the sanitizer).
    ExtSharedBufInputFilter* last = new ExtSharedBufInputFilter(block);
    EXPECT_EQ(block->Release(), block);
    delete last;
}

TEST(ExtSharedBufInputFilter, ExplicitSizeIsClippedToTheBlock) {
    RefCountedLargeBuffer* block = RefCountedLargeBuffer::Create(6);
    std::memcpy(block->GetData(), "abcdef", 6);
    ExtSharedBufInputFilter part(block, 4);
    ExtSharedBufInputFilter whole(block, 0);
    ExtSharedBufInputFilter beyond(block, 1000);
    block->Release();
    EXPECT_EQ(ReadAll(part), "abcd");
    EXPECT_EQ(ReadAll(*part.CreateInputIterator()), "");  // made at the end
    part.Seek(1, e_begin);
    EXPECT_EQ(ReadAll(*part.CreateInputIterator()), "bcd");
    EXPECT_EQ(ReadAll(whole), "abcdef");
    EXPECT_EQ(beyond.FileSize(), 6);
    ExtSharedBufInputFilter none(nullptr);
    EXPECT_EQ(none.Size(), 0u);
    EXPECT_EQ(none.CreateInputIterator()->Size(), 0u);
}

TEST(IdentityCMap, DecodesToTheOneByteIdentityResource) {
    FilterPtr block = OpenIdentityCMap();
    ASSERT_STREQ(block->GetName(), "ExtBufFlt");
    const std::string packed = ReadAll(*block);
    FilterPtr text_filter =
        OpenCompressedBlock(reinterpret_cast<const unsigned char*>(packed.data()), static_cast<UInt32>(packed.size()));
    EXPECT_STREQ(text_filter->GetName(), "FlateDecode");
    const std::string text = ReadAll(*text_filter);
    for (const char* line : {"/CMapName /Identity def", "/CMapType 1 def", "/WMode 0 def", "/XUID [1 10 25404 9999] def",
                             "/Registry (Vantrel) def", "/Ordering (Identity) def", "/Supplement 0 def",
                             "1 begincodespacerange\n<00> <FF>\nendcodespacerange",
                             "1 begincidrange\n<00> <ff> 0\nendcidrange"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(ReadAll(*OpenCompressedBlock(nullptr, 0)), "");
}

TEST(ReadFilterIntoVector, ReadsEverythingInSteps) {
    for (std::size_t length : {std::size_t{0}, std::size_t{2048}, std::size_t{5000}}) {
        SCOPED_TRACE(length);
        std::string data(length, '\0');
        for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<char>(i * 7);
        testing::ChunkSource source(data, 700);
        FlexVector<unsigned char, 0> out;
        out.Resize(10);  // replaced
        EXPECT_EQ(ReadFilterIntoVector(source, out), length);
        ASSERT_EQ(out.size(), length);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), out.size()), data);
    }
}

}  // namespace
}  // namespace kzr::Filters
