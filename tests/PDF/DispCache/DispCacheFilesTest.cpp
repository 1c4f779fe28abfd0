#include "PDF/DispCache/DispCacheFiles.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "CacheFileFakes.h"
#include "PDF/DispCache/DispListLimits.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

using kzr::support::ScratchDir;
using testfakes::FakeCacheSpace;

TEST(DispCacheFileNames, NameObjectAndGeneration) {
    EXPECT_EQ(ContentCacheFileName("/t/c", 12, 0), "/t/c/DispCache-ContentStreams#12_0.kzr");
    EXPECT_EQ(ImageCacheFileName("/t/c", 7, 3), "/t/c/DispCache-Images#7_3.kzr");
}

// Storage kinds the files are run over: memory-mapped file and heap.
class DispCacheFileKinds : public ::testing::TestWithParam<bool> {
protected:
    ScratchDir m_dir{"kzr-cachefile"};
    FakeCacheSpace m_cache;
    std::string Name(const char* name) const { return m_dir.File(name); }
};

TEST_P(DispCacheFileKinds, ContentSpaceAppendsPageAlignedSegments) {
    ContentCacheFile file(&m_cache, 1, GetParam());
    m_cache.Create(file, Name("DispCache-ContentStreams#1_0.kzr"), kContentChunkBytes, 1);
    UInt8* begin = nullptr;
    UInt8* end = nullptr;
    // An empty file: a first segment of 256 KiB at offset 0.
    file.GetSpace(0, 0, begin, end);
    ASSERT_EQ(file.GetSegments().size(), 1u);
    EXPECT_EQ(file.GetSegments()[0].offset, 0u);
    EXPECT_EQ(static_cast<UInt64>(end - begin), kContentChunkBytes);
    // Inside the segment: the rest of it.
    UInt8* mid = nullptr;
    file.GetSpace(1000, 0, mid, end);
    EXPECT_EQ(mid, begin + 1000);
    // Exactly at the end of the last segment: a new one.
    file.GetSpace(kContentChunkBytes, 0, begin, end);
    auto segments = file.GetSegments();
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[1].offset, kContentChunkBytes);
    EXPECT_EQ(file.GetLogicalSize(), 2 * kContentChunkBytes);
    // A cut with a need above a chunk: the stream ends at the cut, the new
    // segment holds the need rounded up to pages.
    file.GetSpace(kContentChunkBytes + 10, 300001, begin, end);
    segments = file.GetSegments();
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[1].length, 10u);
    EXPECT_EQ(segments[2].length, RoundUpToPages(300001));
    EXPECT_EQ(segments[2].offset % CachePageSize(), 0u);
    if (GetParam()) {
        EXPECT_EQ(segments[2].offset, kContentChunkBytes + CachePageSize());
    }
    EXPECT_EQ(file.GetLogicalSize(), kContentChunkBytes + 10 + RoundUpToPages(300001));
    // Segments never overlap in the storage.
    for (std::size_t i = 1; i < segments.size(); ++i) {
        EXPECT_GE(segments[i].offset, segments[i - 1].offset + RoundUpToPages(segments[i - 1].length));
    }
    EXPECT_GE(file.GetStorage()->Size(), segments[2].offset + segments[2].length);
}

TEST_P(DispCacheFileKinds, RefusedGrowthLeavesTheSegments) {
    ContentCacheFile file(&m_cache, 1, GetParam());
    m_cache.Create(file, Name("DispCache-ContentStreams#2_0.kzr"), kContentChunkBytes, 1);
    m_cache.limit = kContentChunkBytes;
    UInt8* begin = nullptr;
    UInt8* end = nullptr;
    file.GetSpace(0, 0, begin, end);  // a heap store starts empty: its first growth just fits
    try {
        file.GetSpace(100, 1, begin, end);
        ADD_FAILURE() << "grew past the limit";
    } catch (const CacheException& e) {
        EXPECT_STREQ(e.what(), "Exceeded limit, could not resize cache");
    }
    const auto segments = file.GetSegments();
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].length, kContentChunkBytes);
}

// The mapping goes with the last user and comes back with the next; the
// bytes stay.
TEST_P(DispCacheFileKinds, CloseAndOpenKeepTheBytes) {
    testfakes::FakeDisp disp(&m_cache, GetParam());
    m_cache.Create(disp.file, Name("DispCache-ContentStreams#3_0.kzr"), kContentChunkBytes, 1);
    UInt8* begin = nullptr;
    UInt8* end = nullptr;
    disp.file.GetSpace(0, 0, begin, end);
    std::memcpy(begin, "records", 7);
    disp.file.AddReader(&disp);
    EXPECT_EQ(disp.Read(0, 7), "records");
    disp.file.Close();
    EXPECT_EQ(disp.file.GetStorage()->IsOpen(), !GetParam());  // a heap store is always open
    disp.file.Open();
    EXPECT_TRUE(disp.file.GetStorage()->IsOpen());
    EXPECT_EQ(disp.Read(0, 7), "records");
    // The writer's view is made again on demand.
    UInt8* again = nullptr;
    disp.file.GetSpace(7, 0, again, end);
    EXPECT_EQ(std::memcmp(again - 7, "records", 7), 0);
    ASSERT_NE(disp.file.GetReadState(&disp), nullptr);
    disp.file.RemoveReader(&disp);
    EXPECT_EQ(disp.file.GetReadState(&disp), nullptr);
}

// Readers of the segment the writer has mapped read the writer's bytes
// through the same mapping, also once the segment is cut; after Close the
// segment is mapped on its own again, with the same bytes.
TEST_P(DispCacheFileKinds, ReadersShareTheWritersSegment) {
    ContentCacheFile file(&m_cache, 1, GetParam());
    m_cache.Create(file, Name("DispCache-ContentStreams#4_0.kzr"), kContentChunkBytes, 1);
    UInt8* begin = nullptr;
    UInt8* end = nullptr;
    file.GetSpace(0, 0, begin, end);
    std::memcpy(begin, "first", 5);
    const UInt8* read = nullptr;
    const UInt8* read_end = nullptr;
    auto shared = file.MapForReader(2, read, read_end);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(read, begin + 2);
    EXPECT_EQ(read_end, end);
    // A cut at 5 and a fresh segment: the first one keeps its bytes.
    file.GetSpace(5, 1, begin, end);
    std::memcpy(begin, "second", 6);
    ASSERT_NE(file.MapForReader(0, read, read_end), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(read), static_cast<std::size_t>(read_end - read)), "first");
    ASSERT_NE(file.MapForReader(5, read, read_end), nullptr);
    EXPECT_EQ(read, begin);
    file.Close();
    file.Open();
    ASSERT_NE(file.MapForReader(5, read, read_end), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(read), 6), "second");
    // The view handed out before Close still reads the bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(shared->Ptr(0)), 5), "first");
}

// Each open level of a reader holds what it fetched last, across Close and
// until it fetches again or is popped; levels of readers that are not
// registered are refused, and the stack is capped.
TEST_P(DispCacheFileKinds, ReaderLevelsHoldWhatTheyFetched) {
    ContentCacheFile file(&m_cache, 1, GetParam());
    m_cache.Create(file, Name("DispCache-ContentStreams#4_0.kzr"), kContentChunkBytes, 1);
    UInt8* begin = nullptr;
    UInt8* end = nullptr;
    file.GetSpace(0, 0, begin, end);
    std::memcpy(begin, "outer", 5);
    file.GetSpace(kContentChunkBytes, 0, begin, end);
    std::memcpy(begin, "inner", 5);
    const int reader = 0;
    const UInt8* stop = nullptr;

    // Not registered: no level, no fetch, nothing to pop.
    EXPECT_FALSE(file.PushReaderMark(&reader));
    EXPECT_EQ(file.Fetch(0, stop, &reader), nullptr);
    file.PopReaderChunk(&reader);
    EXPECT_EQ(file.GetReaderLevels(&reader), 0u);

    file.AddReader(&reader);
    EXPECT_EQ(file.Fetch(0, stop, &reader), nullptr) << "no open level";
    ASSERT_TRUE(file.PushReaderMark(&reader));
    const UInt8* outer = file.Fetch(2, stop, &reader);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(stop - outer, static_cast<std::ptrdiff_t>(kContentChunkBytes - 2));
    ASSERT_TRUE(file.PushReaderMark(&reader));
    EXPECT_EQ(file.GetReaderHeldChunks(&reader), 1u) << "a new level holds nothing yet";
    const UInt8* inner = file.Fetch(kContentChunkBytes, stop, &reader);
    ASSERT_NE(inner, nullptr);
    // Past the stream: nothing, and the level keeps what it held.
    EXPECT_EQ(file.Fetch(3 * kContentChunkBytes, stop, &reader), nullptr);
    EXPECT_EQ(file.GetReaderLevels(&reader), 2u);
    EXPECT_EQ(file.GetReaderHeldChunks(&reader), 2u);

    // The file lets its own views go; the levels' bytes stay mapped.
    file.Close();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(outer), 3), "ter");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(inner), 5), "inner");
    file.PopReaderChunk(&reader);
    EXPECT_EQ(file.GetReaderLevels(&reader), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(outer), 3), "ter");
    file.PopReaderChunk(&reader);
    file.PopReaderChunk(&reader);
    EXPECT_EQ(file.GetReaderLevels(&reader), 0u);

    for (std::size_t i = 0; i < kMaxReaderChunkLevels; ++i) ASSERT_TRUE(file.PushReaderMark(&reader));
    EXPECT_FALSE(file.PushReaderMark(&reader));
    EXPECT_EQ(file.GetReaderLevels(&reader), kMaxReaderChunkLevels);
    file.RemoveReader(&reader);
    EXPECT_EQ(file.GetReaderLevels(&reader), 0u);
}

INSTANTIATE_TEST_SUITE_P(Storage, DispCacheFileKinds, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Disk" : "Heap"; });

struct PyramidCase {
    const char* name;
    MipMapImage image;
    UInt64 size;
};

const PyramidCase kPyramids[] = {
    {"rgb 10x10 level 0: rows of 30 bytes padded to 32", {nullptr, 0, 10, 10, 3, 0, 0}, 320},
    {"bitonal 1000x1000 levels 0-1", {nullptr, 0x2, 1000, 1000, 1, 0, 1}, 1000 * 128 + 500 * 512},
    {"gray 1000x1000 levels 0-1 at 8 bits", {nullptr, 0, 1000, 1000, 1, 0, 1}, 1000 * 1008 + 500 * 512},
    {"levels 1-2 only, odd sides round up", {nullptr, 0, 5, 5, 1, 1, 2}, 3 * 16 + 2 * 16},
    {"first level above the last", {nullptr, 0, 64, 64, 4, 3, 2}, 0},
    {"zero width", {nullptr, 0, 0, 100, 3, 0, 0}, 0},
    {"huge image saturates", {nullptr, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0}, ~UInt64{0}},
    {"levels far past 64 are counted, not walked", {nullptr, 0, 2, 2, 1, 0, 0xFFFFFFF0u},
     2 * 16 + 1 * 16 + (0xFFFFFFF0ull - 1) * 16},
};

TEST(DispCacheImageFile, PyramidSizes) {
    for (const PyramidCase& c : kPyramids) EXPECT_EQ(MipMapBufferSize(c.image), c.size) << c.name;
}

TEST_P(DispCacheFileKinds, SmallPyramidsStayOnTheHeap) {
    ImageCacheFile file(&m_cache, 1, GetParam());
    m_cache.Create(file, Name("DispCache-Images#4_0.kzr"), 0, 1);
    int source = 0;
    const MipMapImage image{&source, 0, 10, 10, 3, 0, 0};
    UInt8* first = file.GetMipMapBuffer(image, true, this);
    ASSERT_NE(first, nullptr);
    first[319] = 0x42;
    EXPECT_EQ(file.GetMipMapBuffer(image, false, this), first);
    // The variant bit keys another buffer.
    MipMapImage variant = image;
    variant.flags = 0x200;
    EXPECT_NE(file.GetMipMapBuffer(variant, false, this), first);
    EXPECT_EQ(file.GetSmallCount(), 2u);
    EXPECT_EQ(file.GetTotal(), 0u);
}

TEST_P(DispCacheFileKinds, LargePyramidsTakePagesOfTheStorage) {
    ImageCacheFile file(&m_cache, 1, GetParam());
    m_cache.Create(file, Name("DispCache-Images#5_0.kzr"), 0, 1);
    int source = 0;
    const MipMapImage image{&source, 0x2, 1000, 1000, 1, 0, 1};
    UInt8* buffer = file.GetMipMapBuffer(image, true, this);
    EXPECT_EQ(file.GetTotal(), RoundUpToPages(384000));  // 385024 with 4 KiB pages
    std::memset(buffer, 0x3C, 384000);
    // Served again from the same bytes (a view of its own).
    int other_reader = 0;
    UInt8* again = file.GetMipMapBuffer(image, false, &other_reader);
    EXPECT_EQ(again[0], 0x3C);
    EXPECT_EQ(again[383999], 0x3C);
    // Fresh: new space after the first.
    file.GetMipMapBuffer(image, true, this);
    EXPECT_EQ(file.GetTotal(), 2 * RoundUpToPages(384000));
    EXPECT_GE(file.GetStorage()->Size(), file.GetTotal());
    file.RemoveReader(&other_reader);
    file.Close();
}

// Reopening an image file reopens its storage (a disk store maps its file
// again, a heap store has nothing to do); without a storage it is a no-op.
TEST_P(DispCacheFileKinds, ImageFileReopensItsStorage) {
    ImageCacheFile file(&m_cache, 1, GetParam());
    file.Open();
    EXPECT_EQ(file.GetStorage(), nullptr);
    m_cache.Create(file, Name("DispCache-Images#9_0.kzr"), 0, 1);
    int source = 0;
    const MipMapImage image{&source, 0x2, 1000, 1000, 1, 0, 1};
    std::memset(file.GetMipMapBuffer(image, true, this), 0x5A, 384000);
    file.Close();
    EXPECT_EQ(file.GetStorage()->IsOpen(), !GetParam());
    file.Open();
    EXPECT_TRUE(file.GetStorage()->IsOpen());
    const UInt8* again = file.GetMipMapBuffer(image, false, this);
    EXPECT_EQ(again[0], 0x5A);
    EXPECT_EQ(again[383999], 0x5A);
    file.Close();
}

TEST_P(DispCacheFileKinds, FullSmallMapSendsPyramidsToTheStorage) {
    ImageCacheFile file(&m_cache, 1, GetParam());
    m_cache.Create(file, Name("DispCache-Images#6_0.kzr"), 0, 1);
    static char sources[kMaxSmallPyramids];
    for (std::size_t i = 0; i < kMaxSmallPyramids; ++i) {
        file.GetMipMapBuffer(MipMapImage{&sources[i], 0, 4, 4, 1, 0, 0}, true, this);
    }
    EXPECT_EQ(file.GetSmallCount(), kMaxSmallPyramids);
    EXPECT_EQ(file.GetTotal(), 0u);
    int source = 0;
    file.GetMipMapBuffer(MipMapImage{&source, 0, 10, 10, 1, 0, 0}, true, this);  // 160 bytes
    EXPECT_EQ(file.GetTotal(), CachePageSize());
    try {
        file.GetMipMapBuffer(MipMapImage{&source, 0, 0, 0, 1, 0, 0}, true, this);
        ADD_FAILURE() << "a zero-size pyramid was mapped";
    } catch (const CacheException& e) {
        EXPECT_STREQ(e.what(), "cannot map a zero size buffer");
        EXPECT_STREQ(e.GetConditionalExpression(), "total_size == 0");
        EXPECT_EQ(e.GetLineNumber(), 448);
    }
    // A pyramid past the limit is refused and takes nothing.
    m_cache.limit = 2 * CachePageSize();
    EXPECT_THROW(file.GetMipMapBuffer(MipMapImage{&source, 0, 4096, 4096, 4, 0, 0}, true, this), CacheException);
    EXPECT_EQ(file.GetTotal(), CachePageSize());
    EXPECT_THROW(file.GetMipMapBuffer(MipMapImage{&source, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 255, 0, 0}, true, this),
                 CacheException);
}

}  // namespace
}  // namespace kzr::PDF
