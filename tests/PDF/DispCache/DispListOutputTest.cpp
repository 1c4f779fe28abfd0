#include "PDF/DispCache/DispListOutput.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CacheFileFakes.h"
#include "Common/WarningCapture.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

using testfakes::FakeCacheSpace;
using testfakes::FakeDisp;

class DispListOutputKinds : public ::testing::TestWithParam<bool> {
protected:
    DispListOutputKinds() : m_disp(&m_cache, GetParam()) {
        m_cache.Create(m_disp.file, m_dir.File("DispCache-ContentStreams#9_0.kzr"), kContentChunkBytes, 1);
    }
    // Fills the chunk with one-byte records up to left bytes before its end.
    void FillTo(DispListOutput& out, UInt64 left) {
        while (out.GetSpaceLeft() > left) {
            out.Put(UInt8{0xEE});
            out.Commit();
        }
    }

    kzr::support::ScratchDir m_dir{"kzr-displist"};
    FakeCacheSpace m_cache;
    FakeDisp m_disp;
};

TEST_P(DispListOutputKinds, FirstFlushOpensAFirstChunk) {
    DispListOutput out(&m_disp);
    EXPECT_FALSE(out.IsCommitted());
    out.Flush();
    EXPECT_TRUE(out.IsCommitted());
    const auto segments = m_disp.file.GetSegments();
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].offset, 0u);
    EXPECT_EQ(segments[0].length, kContentChunkBytes);
    EXPECT_EQ(out.GetRoom(), static_cast<Int64>(kContentChunkBytes));
    EXPECT_EQ(out.GetCommitPoint(), 0u);
}

// Each field in native order, and the view's ranges follow the flushes.
TEST_P(DispListOutputKinds, FieldsAndPublication) {
    DispListOutput out(&m_disp);
    out.Flush();
    const double matrix[6] = {1, 0, 0, 1, 10.5, -3};
    out.Put(UInt8{7});
    out.Put(2.5f);
    out.Put(Int32{-9});
    out.PutRef(&m_disp);
    out.Put(matrix);
    out.Commit();
    const UInt64 length = 1 + 4 + 4 + 8 + 48;
    EXPECT_EQ(out.GetCommitPoint(), length);
    EXPECT_EQ(m_disp.readable, 0);  // nothing readable before publication
    out.PublishCommitted();
    EXPECT_EQ(m_disp.written, static_cast<Int64>(length));
    EXPECT_EQ(m_disp.readable, static_cast<Int64>(length));
    out.Flush();
    ASSERT_EQ(m_disp.ranges.size(), 1u);
    EXPECT_EQ(m_disp.ranges[0], std::make_pair(Int64{0}, static_cast<Int64>(length)));

    std::string expected;
    const auto add = [&](const auto& v) { expected.append(reinterpret_cast<const char*>(&v), sizeof v); };
    add(UInt8{7});
    add(2.5f);
    add(Int32{-9});
    add(reinterpret_cast<std::uintptr_t>(&m_disp));
    add(matrix);
    EXPECT_EQ(m_disp.Read(0, length), expected);
}

// 8 bytes asked with 5 left and 20 written since the commit point: the 20
// move to a fresh chunk, the old segment ends at the commit point, the 8
// follow the moved bytes.
TEST_P(DispListOutputKinds, UnfinishedRecordMovesWholeToAFreshChunk) {
    DispListOutput out(&m_disp);
    out.Flush();
    FillTo(out, 25);
    const UInt64 commit = out.GetCommitPoint();
    ASSERT_EQ(commit, kContentChunkBytes - 25);
    for (UInt8 i = 0; i < 20; ++i) out.Put(i);
    ASSERT_EQ(out.GetSpaceLeft(), 5u);
    out.Put(UInt64{0x1122334455667788ull});
    const auto segments = m_disp.file.GetSegments();
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].length, commit);
    EXPECT_EQ(segments[1].length, kContentChunkBytes);
    EXPECT_EQ(segments[1].offset, kContentChunkBytes);
    // Whole records up to the commit point were published on the way.
    EXPECT_EQ(m_disp.written, static_cast<Int64>(commit));
    EXPECT_EQ(m_disp.readable, static_cast<Int64>(commit));
    // The commit point stays before the moved bytes.
    EXPECT_EQ(out.GetCommitPoint(), commit);
    std::string moved;
    for (UInt8 i = 0; i < 20; ++i) moved += static_cast<char>(i);
    const UInt64 value = 0x1122334455667788ull;
    moved.append(reinterpret_cast<const char*>(&value), 8);
    EXPECT_EQ(m_disp.Read(commit, commit + 28), moved);
    // The moved record is in one segment: reading from its start maps the new one.
    const UInt8* begin = nullptr;
    const UInt8* end = nullptr;
    ASSERT_NE(m_disp.file.MapForReader(commit, begin, end), nullptr);
    EXPECT_EQ(static_cast<UInt64>(end - begin), kContentChunkBytes);
}

// A record larger than a chunk gets a segment of its own size plus the
// moved bytes, in whole pages; a short read of its data warns and keeps the
// length, with zeros where data was missing.
TEST_P(DispListOutputKinds, LargeRecordGetsASegmentOfItsSize) {
    DispListOutput out(&m_disp);
    out.Flush();
    out.Put(UInt8{1});
    out.Commit();
    out.Put(UInt8{2});  // a record under way
    out.Put(Int32{300000});
    const UInt64 data_size = 300000;
    std::vector<unsigned char> data(data_size - 100, 0xAB);
    Filters::ExtBufInputFilter filter(data.data(), data.size());
    Filters::FilterReader reader(&filter);
    Common::WarningCapture warnings;
    out.PutFromReader(reader, data_size);
    out.Commit();
    EXPECT_TRUE(warnings.Contains("Bad Image Data"));
    const auto segments = m_disp.file.GetSegments();
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].length, 1u);
    EXPECT_EQ(segments[1].length, RoundUpToPages(data_size + 5));
    const std::string record = m_disp.Read(1, 1 + 5 + data_size);
    ASSERT_EQ(record.size(), 5 + data_size);
    EXPECT_EQ(record[0], 2);
    EXPECT_EQ(static_cast<unsigned char>(record[5]), 0xAB);
    EXPECT_EQ(static_cast<unsigned char>(record[5 + data_size - 101]), 0xAB);
    EXPECT_EQ(record[5 + data_size - 100], 0);
    EXPECT_EQ(record.back(), 0);
    EXPECT_EQ(out.GetCommitPoint(), 1 + 5 + data_size);
}

// Records of random sizes, each committed: none crosses a segment end, and
// the logical stream holds them all in order.
TEST_P(DispListOutputKinds, RecordsAreNeverSplitAcrossChunks) {
    DispListOutput out(&m_disp);
    out.Flush();
    std::mt19937 random(1234);
    std::vector<std::pair<UInt64, UInt64>> records;
    std::string expected;
    for (int r = 0; r < 400; ++r) {
        const UInt64 fields = random() % 1500 + 1;
        const UInt64 start = out.GetPosition();
        for (UInt64 f = 0; f < fields; ++f) {
            const Int32 v = static_cast<Int32>(r * 7919 + f);
            out.Put(v);
            expected.append(reinterpret_cast<const char*>(&v), 4);
        }
        out.Commit();
        if (out.GetCount() > 250) out.PublishCommitted();
        out.SetCount(out.GetCount() + 1);
        records.emplace_back(start, start + 4 * fields);
    }
    out.PublishCommitted();
    const auto segments = m_disp.file.GetSegments();
    ASSERT_GT(segments.size(), 2u);
    std::vector<std::pair<UInt64, UInt64>> spans;
    UInt64 at = 0;
    for (const auto& s : segments) {
        spans.emplace_back(at, at + s.length);
        at += s.length;
    }
    for (const auto& record : records) {
        bool inside = false;
        for (const auto& span : spans) inside |= record.first >= span.first && record.second <= span.second;
        EXPECT_TRUE(inside) << "record [" << record.first << ", " << record.second << ") split";
    }
    // Stream order: the records back to back, with the cut-off rests of
    // segments no longer part of it.
    EXPECT_EQ(records.front().first, 0u);
    for (std::size_t i = 1; i < records.size(); ++i) EXPECT_EQ(records[i].first, records[i - 1].second);
    EXPECT_EQ(m_disp.written, static_cast<Int64>(records.back().second));
    EXPECT_EQ(m_disp.Read(0, records.back().second), expected);
}

// A refused growth is a CacheException out of the Put; whole records stay
// published and the chunk as it was.
TEST_P(DispListOutputKinds, LimitRefusalEndsAsCacheException) {
    m_cache.limit = kContentChunkBytes;
    DispListOutput out(&m_disp);
    out.Flush();
    FillTo(out, 3);
    const UInt64 commit = out.GetCommitPoint();
    out.Put(UInt8{5});
    try {
        out.Put(UInt64{1});
        ADD_FAILURE() << "grew past the limit";
    } catch (const CacheException& e) {
        EXPECT_STREQ(e.what(), "Exceeded limit, could not resize cache");
    }
    EXPECT_EQ(m_disp.written, static_cast<Int64>(commit));
    const auto segments = m_disp.file.GetSegments();
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].length, kContentChunkBytes);
    EXPECT_EQ(out.GetSpaceLeft(), 2u);
}


// A full disk while the writer grows the file: the cache's CacheException
// with the file layer's condition, and no fault.
TEST(DispListOutputDisk, FullDiskEndsAsCacheException) {
    kzr::support::ScratchDir dir("kzr-displist");
    const std::string mount = dir.File("small");
    ASSERT_EQ(::mkdir(mount.c_str(), 0700), 0);
    const auto answer = testfakes::RunOnSmallFileSystem(mount, 400, false, [&]() -> std::string {
        FakeCacheSpace cache;
        FakeDisp disp(&cache, true);
        cache.Create(disp.file, mount + "/DispCache-ContentStreams#1_0.kzr", kContentChunkBytes, 1);
        DispListOutput out(&disp);
        out.Flush();
        std::string result;
        try {
            for (int i = 0; i < 200000; ++i) {
                out.Put(Int32{i});
                out.Commit();
            }
            result = "wrote past the disk";
        } catch (const CacheException& e) {
            result = std::string(e.what()) + "|" + e.GetConditionalExpression();
        }
        return result + "|" + std::to_string(disp.file.GetSegments().size()) + "|" +
               std::to_string(disp.written);
    });
    if (!answer) GTEST_SKIP() << "no private mount namespace here to make a small file system";
    EXPECT_EQ(*answer, "Could not Resize file mapping|&interprocess_exception != 0|1|" +
                           std::to_string(kContentChunkBytes));
}

}  // namespace
}  // namespace kzr::PDF

namespace kzr::PDF {
namespace {

// A Disp whose view is read by another thread, as the cache's is: the
// published position under a mutex with a condition.
class SharedViewDisp : public iDispListTarget {
public:
    SharedViewDisp(iDispCacheSpace* cache, bool disk) : file(cache, 1, disk) {}

    ContentCacheFile file;
    std::mutex mutex;
    std::condition_variable cond;
    Int64 written = 0;  // job thread only
    Int64 readable = 0;
    bool done = false;

    ContentCacheFile& GetContentFile() override { return file; }
    Int64 GetWritten() const override { return written; }
    void SetWritten(Int64 w) override { written = w; }
    void PublishRange() override {}
    void SetReadable(Int64 r) override {
        std::lock_guard<std::mutex> lock(mutex);
        readable = r;
        cond.notify_all();
    }
    void OpenOutput(UInt8*& begin, UInt8*& end) override {
        file.GetSpace(static_cast<UInt64>(written), 0, begin, end);
    }
};

// Readers map published bytes while the job appends segments: they see
// every record whole and in order.
TEST_P(DispListOutputKinds, ReaderFollowsTheWriterOnAnotherThread) {
    SharedViewDisp disp(&m_cache, GetParam());
    m_cache.Create(disp.file, m_dir.File("DispCache-ContentStreams#11_0.kzr"), kContentChunkBytes, 1);
    disp.file.AddReader(&disp);
    constexpr Int32 kRecords = 120000;
    std::string problem;
    std::thread reader([&] {
        UInt64 at = 0;
        Int32 expected = 0;
        while (expected < kRecords && problem.empty()) {
            Int64 readable = 0;
            {
                std::unique_lock<std::mutex> lock(disp.mutex);
                disp.cond.wait(lock, [&] { return disp.readable > static_cast<Int64>(at) || disp.done; });
                readable = disp.readable;
                if (readable <= static_cast<Int64>(at)) break;
            }
            while (at < static_cast<UInt64>(readable)) {
                const UInt8* begin = nullptr;
                const UInt8* end = nullptr;
                const auto view = disp.file.MapForReader(at, begin, end);
                if (!view) {
                    problem = "position " + std::to_string(at) + " not mapped";
                    break;
                }
                const UInt64 n = std::min<UInt64>(static_cast<UInt64>(end - begin), readable - at);
                if (n % 8 != 0) {
                    problem = "a record crosses a segment end at " + std::to_string(at + n);
                    break;
                }
                for (UInt64 i = 0; i < n; i += 8, ++expected) {
                    Int32 v[2];
                    std::memcpy(v, begin + i, 8);
                    if (v[0] != expected || v[1] != ~expected) {
                        problem = "record " + std::to_string(expected) + " reads " + std::to_string(v[0]);
                        break;
                    }
                }
                at += n;
            }
        }
        if (problem.empty() && expected != kRecords) problem = "read " + std::to_string(expected) + " records";
    });
    {
        DispListOutput out(&disp);
        out.Flush();
        for (Int32 i = 0; i < kRecords; ++i) {
            out.Put(i, 8);  // the record's room is asked for at its first field
            out.Put(~i);
            out.Commit();
            if (out.GetCount() > 250) out.PublishCommitted();
            out.SetCount(out.GetCount() + 1);
        }
        out.PublishCommitted();
    }
    {
        std::lock_guard<std::mutex> lock(disp.mutex);
        disp.done = true;
        disp.cond.notify_all();
    }
    reader.join();
    EXPECT_EQ(problem, "");
    EXPECT_GT(disp.file.GetSegments().size(), 3u);
    disp.file.RemoveReader(&disp);
}

}  // namespace
}  // namespace kzr::PDF

namespace kzr::PDF {
namespace {
INSTANTIATE_TEST_SUITE_P(Storage, DispListOutputKinds, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Disk" : "Heap"; });
}  // namespace
}  // namespace kzr::PDF
