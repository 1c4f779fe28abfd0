/*
 * Reads scratch files through MappedFile and the MappingManager behind it, which keeps a limited
 * number of file chunks in slots. The tests Seek, look at the window that Begin and Size describe,
 * and Consume it, then compare the bytes with what was written at the same offset. Iterators made
 * from a filter keep their own position and stream length, and the threaded tests run them side by
 * side over one file. Refusals arrive as exceptions, which CatchReport turns into a record of
 * message and condition to compare.
 */
#include "Filters/MappedFile.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Common/UString.h"
#include "FilterTestUtil.h"

namespace kzr::Filters {
namespace {

using testing::CatchReport;
using testing::Pattern;
using testing::PatternByte;
using testing::ReadAll;
using testing::ReadFile;
using testing::ScratchDir;

constexpr UInt64 kChunk = MappingManager::kMaxChunkSize;

// The expected conditions are the literal text of the checked expressions, so rewording a check in
// the mapping code means changing these strings too.
TEST(MappedFile, OpenFailuresNameThePath) {
    ScratchDir dir;
    const std::string missing = dir.File("missing.pdf");
    auto r = CatchReport([&] { MappedFile f(missing.c_str(), 0); });
    EXPECT_EQ(r.message, "MappingManager file not found: " + missing);
    EXPECT_EQ(r.condition, "PathOps::Exists(filename)");
    r = CatchReport([&] { MappedFile f(dir.Path().c_str(), 0); });
    EXPECT_EQ(r.message, "MappingManager expected file but got a folder: " + dir.Path().string());
    EXPECT_EQ(r.condition, "!PathOps::IsDirectory(filename)");
}

TEST(MappedFile, EmptyFile) {
    ScratchDir dir;
    const std::string path = dir.Write("empty.bin", "");
    MappedFile f(UString(StringRef(path)), 0);
    EXPECT_STREQ(f.GetName(), "MappedFile");
    EXPECT_EQ(f.GetFilePath().ConvertToUtf8(), path);
    EXPECT_EQ(f.CreateInputIterator()->GetFilePath().ConvertToUtf8(), path);
    // Offset 0 is both start and end of an empty file, so seeking there is allowed while offset 1
    // is already refused.
    f.Seek(0, e_begin);
    EXPECT_EQ(f.Size(), 0u);
    EXPECT_EQ(f.FileSize(), 0);
    EXPECT_TRUE(CatchReport([&] { f.Seek(1, e_begin); }).thrown);
}

TEST(MappedFile, SeekStaysInsideTheFile) {
    ScratchDir dir;
    const std::string data = Pattern(1000);
    MappedFile f(dir.Write("d.bin", data).c_str(), 0);
    // The end itself is a valid position: with 1000 bytes, offset 1000 is accepted and simply has
    // nothing left to read.
    f.Seek(1000, e_begin);
    EXPECT_EQ(f.Size(), 0u);
    // Each pair lands outside 0 to 1000: 1 from the end is 1001 and -1001 from the end is -1.
    // LLONG_MAX from position 1000 does not fit in Int64 and must still be refused rather than
    // wrap into the valid range.
    for (auto [offset, origin] : {std::pair<Int64, int>{1001, e_begin}, {-1, e_begin}, {1, e_end}, {-1001, e_end},
                                  {LLONG_MAX, e_cur}}) {
        const auto r = CatchReport([&] { f.Seek(offset, origin); });
        EXPECT_EQ(r.message, "File seek failed");
        EXPECT_EQ(r.condition, "tmp_offset >= 0 && tmp_offset <= static_cast<Int64>(m_entire_file_size)");
    }
    // Five refused seeks have left the position where the last accepted one put it.
    EXPECT_EQ(f.Tell(), 1000);
    f.Seek(7, 9);  // an unknown origin keeps the position
    EXPECT_EQ(f.Tell(), 1000);
    // 1000 - 300 gives 700, and reading 5 bytes moves on to 705. The stream length set next counts
    // from there, so the read yields bytes 705 to 714 and then ends, although the file goes on.
    f.Seek(-300, e_cur);
    EXPECT_EQ(ReadAll(f, 5), data.substr(700, 5));
    f.SetStreamLength(10);
    EXPECT_EQ(ReadAll(f), data.substr(705, 10));
    f.Seek(0, e_begin);
    EXPECT_EQ(f.Size(), 0u);  // the stream length stays used up
}

TEST(MappedFile, ReadsStopAtChunkEnds) {
    ScratchDir dir;
    const std::string data = Pattern(kChunk + 5000);
    MappedFile f(dir.Write("d.bin", data).c_str(), 0);
    f.Seek(kChunk - 100, e_begin);
    EXPECT_EQ(f.Size(), 100u);  // the first window ends at the boundary
    std::string got(reinterpret_cast<const char*>(f.Begin()), 100);
    // The window has to be copied before it is consumed, because the next Size call moves on to
    // the following chunk. A reader that wants 5100 bytes here must loop over windows: 100 first,
    // then 5000.
    f.Consume(100);
    EXPECT_EQ(f.Size(), 5000u);
    got.append(reinterpret_cast<const char*>(f.Begin()), 5000);
    f.Consume(5000);
    EXPECT_EQ(f.Size(), 0u);
    EXPECT_EQ(got, data.substr(kChunk - 100));
    EXPECT_EQ(f.Tell(), static_cast<Int64>(data.size()));

    FilterPtr it = f.CreateInputIterator();
    EXPECT_EQ(it->Tell(), 0);  // iterators start at the beginning
    EXPECT_EQ(ReadAll(*it, 3), data.substr(0, 3));
}

TEST(MappedFile, FiveChunksMapFirstLastSecondThirdThenEvictInTurn) {
    ScratchDir dir;
    // Five full chunks are one more than the four slots looked at below, so chunk 3 is the one
    // left unmapped after opening.
    const std::string path = dir.Write("big.bin", Pattern(5 * kChunk));
    MappedFile f(path.c_str(), 0);
    MappingManager& m = f.GetMappingManager();
    EXPECT_EQ(m.SlotChunk(0), 0);
    EXPECT_EQ(m.SlotChunk(1), 4);
    EXPECT_EQ(m.SlotChunk(2), 1);
    EXPECT_EQ(m.SlotChunk(3), 2);
    EXPECT_EQ(m.NextSlot(), 0);
    std::FILE* handle_of_chunk0 = m.SlotHandle(0);
    // Reading in chunk 3 misses all slots and evicts the one NextSlot names. Slot 0 then holds
    // chunk 3 in place of chunk 0, and the turn passes to slot 1.
    f.Seek(3 * kChunk + 10, e_begin);
    EXPECT_EQ(ReadAll(f, 20), Pattern(3 * kChunk + 30).substr(3 * kChunk + 10));
    EXPECT_EQ(m.SlotChunk(0), 3);
    EXPECT_EQ(m.SlotHandle(0), handle_of_chunk0);  // reused, not reopened
    EXPECT_EQ(m.NextSlot(), 1);
}

TEST(MappedFile, FileSizeChangesAreSeenThroughSetFileSize) {
    ScratchDir dir;
    const std::string path = dir.Write("g.bin", Pattern(100));
    MappedFile f(path.c_str(), 0);
    {
        std::FILE* out = std::fopen(path.c_str(), "ab");
        std::fputs("grown", out);
        std::fclose(out);
    }
    // The filter goes by the size it learned when opened, 100, so offset 105 is refused even
    // though the file already holds 105 bytes.
    EXPECT_TRUE(CatchReport([&] { f.Seek(105, e_begin); }).thrown);
    f.SetFileSize(105);
    f.Seek(100, e_begin);
    EXPECT_EQ(ReadAll(f), "grown");
    // A size below the real one acts as a limit: offset 50 becomes the end, and reading from 45
    // yields 5 bytes.
    f.SetFileSize(50);
    EXPECT_TRUE(CatchReport([&] { f.Seek(51, e_begin); }).thrown);
    f.Seek(45, e_begin);
    EXPECT_EQ(ReadAll(f), Pattern(50).substr(45));
    f.SetFileSize(1000000);  // never more than the file holds
    EXPECT_EQ(f.FileSize(), 105);
}

TEST(MappedFile, ClosedMappingsReopenOnTheNextRead) {
    ScratchDir dir;
    const std::string path = dir.Write("c.bin", Pattern(3000));
    MappedFile f(path.c_str(), 0);
    // Closing drops the file handles but not the filter: the seek and read that follow bring back
    // the last 10 bytes without any explicit reopening.
    f.CloseMappings();
    EXPECT_EQ(f.GetMappingManager().SlotHandle(0), nullptr);
    f.Seek(2990, e_begin);
    EXPECT_EQ(ReadAll(f), Pattern(3000).substr(2990));
}

TEST(MappedFile, ShrunkFileFailsCleanly) {
    ScratchDir dir;
    const std::string path = dir.Write("s.bin", Pattern(50000));
    MappedFile f(path.c_str(), 0);
    ASSERT_EQ(truncate(path.c_str(), 1000), 0);
    // Seek checks only the remembered size of 50000, so it accepts 20000. The failure shows when
    // Size has to fetch the window from a file that now ends at 1000.
    f.Seek(20000, e_begin);
    const auto r = CatchReport([&] { f.Size(); });
    ASSERT_TRUE(r.thrown);
    EXPECT_EQ(r.message, "File read failed");
    f.Seek(10, e_begin);
    EXPECT_TRUE(CatchReport([&] { f.Size(); }).thrown);  // a whole window is no longer there
    f.SetFileSize(50000);  // measured again: 1000 bytes
    EXPECT_EQ(f.FileSize(), 1000);
    EXPECT_TRUE(CatchReport([&] { f.Seek(20000, e_begin); }).thrown);
    f.Seek(10, e_begin);
    EXPECT_EQ(ReadAll(f), Pattern(1000).substr(10));
}

// Several threads read one file through iterators of one manager, with more
// chunks than slots so that misses and evictions race with reads.
TEST(MappedFile, AnIteratorIsNotLimitedByWhatItsSourceHasRead) {
    ScratchDir dir;
    const std::string data = Pattern(1000);
    MappedFile f(dir.Write("d.bin", data).c_str(), 0);
    // The limit of 10 belongs to the source alone. The iterator starts at 0 and reads bytes 100 to
    // 149, and afterwards the source still has the remaining 6 of its 10 bytes, from offset 4 on.
    f.SetStreamLength(10);
    EXPECT_EQ(ReadAll(f, 4), data.substr(0, 4));
    FilterPtr it = f.CreateInputIterator();
    EXPECT_EQ(it->Tell(), 0);
    it->Seek(100, e_begin);
    EXPECT_EQ(ReadAll(*it, 50), data.substr(100, 50));
    EXPECT_EQ(ReadAll(f), data.substr(4, 6));
}

// The document's own input is read under its load lock while other threads
// make iterators from it to read streams: making one reads nothing that
// reading changes (ThreadSanitizer sees it).
TEST(MappedFileThreads, IteratorsAreMadeWhileTheSourceIsRead) {
    ScratchDir dir;
    // More than three buffers of data make the reader thread refill its window several times per
    // round, ending in a short one of 17 bytes.
    const std::string data = Pattern(3 * MappedFile::kBufferSize + 17);
    MappedFile f(dir.Write("d.bin", data).c_str(), 0);
    // The flag is shared by both threads and therefore atomic; the two counters below are touched
    // by this thread alone.
    std::atomic<bool> done{false};
    std::thread reader([&] {
        for (int round = 0; round < 50; ++round) {
            f.Seek(0, e_begin);
            while (f.Size() != 0) f.Consume(1);
        }
        done = true;
    });
    int made = 0, wrong = 0;
    // The second condition guarantees at least one iterator even if the reader finishes all its
    // rounds before this loop starts.
    while (!done || made == 0) {
        FilterPtr it = f.CreateInputIterator();
        it->Seek(static_cast<Int64>(MappedFile::kBufferSize), e_begin);
        if (ReadAll(*it, 64) != data.substr(MappedFile::kBufferSize, 64)) ++wrong;
        ++made;
    }
    reader.join();
    EXPECT_GT(made, 0);
    EXPECT_EQ(wrong, 0);
}

TEST(MappedFileThreads, ConcurrentReadersGetEveryByteRight) {
    ScratchDir dir;
    // Six chunks and a bit make seven, so the threads cannot all find their chunks mapped at once.
    constexpr UInt64 kSize = 6 * kChunk + 12345;
    {
        // The file is written in blocks of 1 MiB, so its whole content need not be held in memory.
        // PatternByte gives the expected byte from the offset alone, which lets readers check any
        // range without a copy.
        std::string block(1 << 20, '\0');
        std::FILE* out = std::fopen(dir.File("t.bin").c_str(), "wb");
        for (UInt64 base = 0; base < kSize; base += block.size()) {
            const std::size_t n = static_cast<std::size_t>(std::min<UInt64>(block.size(), kSize - base));
            for (std::size_t i = 0; i < n; ++i) block[i] = PatternByte(base + i);
            std::fwrite(block.data(), 1, n, out);
        }
        std::fclose(out);
    }
    MappedFile f(dir.File("t.bin").c_str(), 0);
    constexpr int kThreads = 6;
    std::vector<FilterPtr> readers;
    // Each thread gets an iterator of its own, made before any thread starts, since a filter's
    // position and window belong to one reader.
    for (int t = 0; t < kThreads; ++t) readers.push_back(f.CreateInputIterator());
    std::atomic<UInt64> bad{0}, checked{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // An exception that left the thread function would end the whole test program, so it
            // is counted as a failure instead.
            try {
                Filter& r = *readers[t];
                // A different seed per thread gives each its own repeatable sequence of ranges.
                UInt64 state = 0x9E3779B97F4A7C15ull * (t + 1);
                for (int round = 0; round < 40; ++round) {
                    state = state * 6364136223846793005ull + 1442695040888963407ull;
                    // The low bits of such a generator repeat quickly, so start and length are
                    // taken from higher ones. The length is 1 to 200000, cut at the end of the
                    // file; as start is below kSize, at least one byte remains.
                    const UInt64 start = (state >> 11) % kSize;
                    const UInt64 length = std::min<UInt64>((state >> 40) % 200000 + 1, kSize - start);
                    r.Seek(static_cast<Int64>(start), e_begin);
                    UInt64 pos = start;
                    while (pos < start + length) {
                        UInt64 n = r.Size();
                        // An early end leaves the loop rather than spinning; pos then falls short
                        // of the range and the round counts as a failure.
                        if (n == 0) break;
                        // The window may reach past the requested range, so only the part inside
                        // it is compared and consumed.
                        n = std::min(n, start + length - pos);
                        const unsigned char* p = r.Begin();
                        for (UInt64 i = 0; i < n; ++i) {
                            if (static_cast<char>(p[i]) != PatternByte(pos + i)) ++bad;
                        }
                        r.Consume(n);
                        pos += n;
                    }
                    checked += pos - start;
                    if (pos != start + length) ++failures;
                }
            } catch (...) {
                ++failures;
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(bad.load(), 0u);
    // Guards against a run that reports no errors because nothing was read.
    EXPECT_GT(checked.load(), 0u);
}

}  // namespace
}  // namespace kzr::Filters
