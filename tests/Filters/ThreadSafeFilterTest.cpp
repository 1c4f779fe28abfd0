#include "Filters/ThreadSafeFilter.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Common/UString.h"
#include "Filters/MemoryFilter.h"
#include "Filters/StdFile.h"
#include "FilterTestUtil.h"
#include "TestFilters.h"

namespace kzr::Filters {
namespace {

using testing::CatchReport;
using testing::Pattern;
using testing::PatternByte;
using testing::ReadAll;
using testing::ReadFile;
using testing::ScratchDir;

FilterPtr MemoryOf(const std::string& bytes) {
    auto f = std::make_unique<MemoryFilter>(bytes.size(), true);
    if (!bytes.empty()) std::memcpy(f->GetBuffer(), bytes.data(), bytes.size());
    return f;
}

TEST(ThreadSafeFilter, RefusesSourcesThatCannotSeekOrAreOutputs) {
    std::vector<FilterPtr> sources;
    sources.push_back(std::make_unique<testing::ChunkSource>("abc", 2));
    sources.push_back(std::make_unique<MemoryFilter>(16, false));
    for (FilterPtr& source : sources) {
        const auto r = CatchReport([&] { ThreadSafeFilter f(std::move(source), nullptr); });
        EXPECT_EQ(r.message, "Provided filter is not a seekable input filter");
        EXPECT_EQ(r.condition, "m_base_filter->CanSeek() && m_base_filter->IsInputFilter()");
    }
}

TEST(ThreadSafeFilter, NameSizeAndSeekLimits) {
    ThreadSafeFilter f(MemoryOf(Pattern(5000)), nullptr);
    EXPECT_STREQ(f.GetName(), "ThreadSafeFilter: MemoryFilter");
    EXPECT_EQ(f.GetBaseSize(), 5000);
    EXPECT_EQ(f.FileSize(), 5000);
    f.Seek(5000, e_begin);
    EXPECT_EQ(f.Size(), 0u);
    for (auto [offset, origin] : {std::pair<Int64, int>{5001, e_begin}, {-1, e_begin}, {1, e_end}}) {
        const auto r = CatchReport([&] { f.Seek(offset, origin); });
        EXPECT_EQ(r.message, "Seek failed");
        EXPECT_EQ(r.condition, "tmp_offset >= 0 && tmp_offset <= (Int64)m_base_size");
    }
    f.Seek(-4100, e_end);
    EXPECT_EQ(ReadAll(f), Pattern(5000).substr(900));
    EXPECT_EQ(f.Tell(), 5000);
}

TEST(ThreadSafeFilter, MembersKeepTheirOwnPositions) {
    ThreadSafeFilter a(MemoryOf(Pattern(10000)), nullptr);
    FilterPtr b = a.CreateInputIterator();
    EXPECT_EQ(b->Tell(), 0);
    EXPECT_STREQ(b->GetName(), a.GetName());
    a.Seek(6000, e_begin);
    EXPECT_EQ(ReadAll(a, 10), Pattern(10000).substr(6000, 10));
    EXPECT_EQ(ReadAll(*b, 5000), Pattern(10000).substr(0, 5000));
    EXPECT_EQ(ReadAll(a), Pattern(10000).substr(6010));
}

TEST(ThreadSafeFilter, ReleasedPooledFiltersAreReused) {
    ThreadSafeFilter family(MemoryOf(Pattern(100)), nullptr);
    FilterPool* pool = family.GetPool();
    FilterPtr first = family.CreateInputIterator();
    EXPECT_EQ(pool->GetFilterCount(), 2u);
    first.reset();
    EXPECT_EQ(pool->GetFreeCount(), 1u);
    FilterPtr second = family.CreateInputIterator();
    EXPECT_EQ(pool->GetFilterCount(), 2u);  // no new iterator of the source
    EXPECT_EQ(ReadAll(*second), Pattern(100));
}

TEST(ThreadSafeFilter, PoolOutlivesTheFamilyWhileSomeoneHoldsIt) {
    FilterPool* pool = new FilterPool;
    pool->AddRef();
    {
        ThreadSafeFilter family(MemoryOf("x"), pool);
        FilterPtr member = family.CreateInputIterator();
        EXPECT_EQ(pool->GetRefCount(), 3);
    }
    EXPECT_EQ(pool->GetRefCount(), 1);
    EXPECT_EQ(pool->GetFilterCount(), 2u);
    pool->Release();
}

TEST(ThreadSafeFilter, StreamLengthCountsWindowsHandedOut) {
    ThreadSafeFilter f(MemoryOf(Pattern(10000)), nullptr);
    f.SetStreamLength(100);
    EXPECT_EQ(ReadAll(f), Pattern(10000).substr(0, 100));
    EXPECT_EQ(f.Size(), 0u);
    f.SetStreamLength(200);
    EXPECT_EQ(ReadAll(f), Pattern(10000).substr(100, 200));
    f.SetStreamLength(0);
    EXPECT_EQ(f.Size(), 0u);
    f.Seek(0, e_begin);
    EXPECT_EQ(f.Size(), 0u);  // a seek does not restore the length

    // Lowered in the middle of a window: exactly n more bytes.
    ThreadSafeFilter g(MemoryOf(Pattern(10000)), nullptr);
    EXPECT_EQ(g.Size(), 4096u);
    g.Consume(10);
    g.SetStreamLength(5);
    EXPECT_EQ(ReadAll(g), Pattern(10000).substr(10, 5));
    g.SetStreamLength(3);
    EXPECT_EQ(ReadAll(g), Pattern(10000).substr(15, 3));
}

TEST(ThreadSafeFilter, TruncateReachesTheSource) {
    ThreadSafeFilter f(MemoryOf("abc"), nullptr);
    const auto r = CatchReport([&] { f.Truncate(1); });
    EXPECT_EQ(r.message, "Truncate cannot be applied to read-only filters");
}

// Members on several threads read one file whose pooled iterators share one
// open stream, so every fill must be serialised by the family's mutex.
TEST(ThreadSafeFilterThreads, MembersOnManyThreadsReadTheirOwnBytes) {
    ScratchDir dir;
    constexpr UInt64 kSize = 3 << 20;
    std::string data(kSize, '\0');
    for (UInt64 i = 0; i < kSize; ++i) data[i] = PatternByte(i);
    const std::string path = dir.Write("shared.bin", data);
    ThreadSafeFilter family(std::make_unique<StdFile>(path.c_str(), StdFile::e_read_mode, 8192), nullptr);
    EXPECT_EQ(family.GetFilePath().ConvertToUtf8(), path);
    EXPECT_STREQ(family.GetName(), "ThreadSafeFilter: StdFile");
    constexpr int kThreads = 8;
    std::atomic<UInt64> bad{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            try {
                FilterPtr member = family.CreateInputIterator();  // concurrently with the others
                UInt64 state = 0x2545F4914F6CDD1Dull * (t + 1);
                for (int round = 0; round < 60; ++round) {
                    state = state * 6364136223846793005ull + 1442695040888963407ull;
                    const UInt64 start = (state >> 13) % kSize;
                    const UInt64 length = std::min<UInt64>((state >> 41) % 60000 + 1, kSize - start);
                    member->Seek(static_cast<Int64>(start), e_begin);
                    UInt64 pos = start;
                    while (pos < start + length) {
                        UInt64 n = member->Size();
                        if (n == 0) break;
                        n = std::min(n, start + length - pos);
                        const unsigned char* p = member->Begin();
                        for (UInt64 i = 0; i < n; ++i) {
                            if (static_cast<char>(p[i]) != PatternByte(pos + i)) ++bad;
                        }
                        member->Consume(n);
                        pos += n;
                    }
                    if (pos != start + length) ++failures;
                    if (round % 20 == 19) member = family.CreateInputIterator();  // back to the pool and out again
                }
            } catch (...) {
                ++failures;
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(bad.load(), 0u);
}

}  // namespace
}  // namespace kzr::Filters
