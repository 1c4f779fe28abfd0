#include "Filters/FilterPool.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "TestFilters.h"

namespace kzr::Filters {
namespace {

// A source whose iterators share one log of creations and destructions.
struct Log {
    int made = 0;
    std::vector<int> destroyed;  // ids, in order of destruction
};

class LoggedSource : public testing::ChunkSource {
public:
    LoggedSource(Log* log, int id) : ChunkSource("data", 4), m_log(log), m_id(id) {}
    ~LoggedSource() override { m_log->destroyed.push_back(m_id); }
    FilterPtr CreateInputIterator() override {
        ++m_log->made;
        return FilterPtr(new LoggedSource(m_log, m_id * 10 + m_log->made));
    }
    int Id() const { return m_id; }

private:
    Log* m_log;
    int m_id;
};

int IdOf(Filter* f) { return static_cast<LoggedSource*>(f)->Id(); }

// The pool is counted: the test holds one reference and drops it at the end.
struct PoolRef {
    FilterPool* pool = new FilterPool;
    PoolRef() { pool->AddRef(); }
    ~PoolRef() {
        if (pool) pool->Release();
    }
    void Drop() {
        pool->Release();
        pool = nullptr;
    }
};

TEST(FilterPool, AcquireMakesIteratorsOnlyWhenNothingIsFree) {
    Log log;
    PoolRef ref;
    FilterPool& pool = *ref.pool;
    EXPECT_STREQ(pool.RefCountedClassName(), "FilterPool");

    Filter* source = pool.Register(FilterPtr(new LoggedSource(&log, 1)));
    EXPECT_EQ(IdOf(source), 1);
    EXPECT_EQ(pool.GetFreeCount(), 0u);  // a registered filter is in use

    Filter* a = pool.Acquire(*source);
    Filter* b = pool.Acquire(*source);
    EXPECT_EQ(log.made, 2);
    EXPECT_NE(a, b);
    EXPECT_EQ(pool.GetFilterCount(), 3u);

    // Released filters come back last-freed first, without new iterators.
    pool.Release(a);
    pool.Release(b);
    EXPECT_EQ(pool.Acquire(*source), b);
    EXPECT_EQ(pool.Acquire(*source), a);
    EXPECT_EQ(log.made, 2);
    EXPECT_EQ(pool.Acquire(*source)->GetName(), std::string("ChunkSource"));
    EXPECT_EQ(log.made, 3);
}

TEST(FilterPool, ReleaseIgnoresStrangersAndSecondReleases) {
    Log log;
    PoolRef ref;
    FilterPool& pool = *ref.pool;
    Filter* source = pool.Register(FilterPtr(new LoggedSource(&log, 1)));
    Filter* a = pool.Acquire(*source);

    LoggedSource stranger(&log, 99);
    pool.Release(&stranger);
    pool.Release(nullptr);
    EXPECT_EQ(pool.GetFreeCount(), 0u);

    // Twice on the free list would give one filter to two readers.
    pool.Release(a);
    pool.Release(a);
    EXPECT_EQ(pool.GetFreeCount(), 1u);
    EXPECT_EQ(pool.Acquire(*source), a);
    EXPECT_NE(pool.Acquire(*source), a);
}

TEST(FilterPool, LastReferenceDestroysEveryFilterLastFirst) {
    Log log;
    PoolRef ref;
    FilterPool& pool = *ref.pool;
    Filter* source = pool.Register(FilterPtr(new LoggedSource(&log, 1)));
    // Beyond the eight inline slots, some free and some in use.
    std::vector<Filter*> taken;
    for (int i = 0; i < 11; ++i) taken.push_back(pool.Acquire(*source));
    for (int i = 0; i < 11; i += 2) pool.Release(taken[i]);
    EXPECT_EQ(pool.GetFilterCount(), 12u);
    EXPECT_EQ(pool.GetFreeCount(), 6u);

    pool.AddRef();
    EXPECT_NE(pool.Release(), nullptr);  // another reference still holds it
    EXPECT_TRUE(log.destroyed.empty());

    std::vector<int> expected;
    for (int i = 10; i >= 0; --i) expected.push_back(IdOf(taken[i]));
    expected.push_back(1);
    ref.Drop();
    EXPECT_EQ(log.destroyed, expected);
}

TEST(FilterPool, RegisterRefusesNull) {
    PoolRef ref;
    EXPECT_THROW(ref.pool->Register(nullptr), Common::Exception);
    EXPECT_EQ(ref.pool->GetFilterCount(), 0u);
}

TEST(FilterPool, IteratorFailureLeavesThePoolAsItWas) {
    PoolRef ref;
    FilterPool& pool = *ref.pool;
    // ChunkSource has no iterators: the Filter default throws.
    Filter* source = pool.Register(FilterPtr(new testing::ChunkSource("x", 1)));
    EXPECT_THROW(pool.Acquire(*source), Common::Exception);
    EXPECT_EQ(pool.GetFilterCount(), 1u);
    EXPECT_EQ(pool.GetFreeCount(), 0u);
}

}  // namespace
}  // namespace kzr::Filters
