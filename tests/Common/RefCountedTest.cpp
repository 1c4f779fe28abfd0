#include "Common/RefCounted.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kzr {
namespace {

// Records its destruction, and what an AddRef made during it answers.
class Probe final : public RefCountedObject {
public:
    explicit Probe(int* destroyed, RefCountedObject** late_add_ref = nullptr)
        : m_destroyed(destroyed), m_late_add_ref(late_add_ref) {}
    ~Probe() override {
        ++*m_destroyed;
        if (m_late_add_ref) {
            m_count_in_destructor = GetRefCount();
            *m_late_add_ref = AddRef();
        }
    }
    const char* RefCountedClassName() const override { return "Probe"; }

    static Int32 m_count_in_destructor;

private:
    int* m_destroyed;
    RefCountedObject** m_late_add_ref;
};
Int32 Probe::m_count_in_destructor = 0;

TEST(RefCountedObject, CountsFromZeroAndTheLastReleaseDestroys) {
    int destroyed = 0;
    auto* p = new Probe(&destroyed);
    EXPECT_EQ(p->GetRefCount(), 0);
    EXPECT_EQ(p->AddRef(), p);
    EXPECT_EQ(p->AddRef(), p);
    EXPECT_EQ(p->GetRefCount(), 2);
    EXPECT_EQ(p->Release(), p);
    EXPECT_EQ(p->GetRefCount(), 1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(p->Release(), nullptr);
    EXPECT_EQ(destroyed, 1);
}

TEST(RefCountedObject, AddRefOnADyingObjectFails) {
    int destroyed = 0;
    RefCountedObject* late = reinterpret_cast<RefCountedObject*>(1);
    auto* p = new Probe(&destroyed, &late);
    p->AddRef();
    EXPECT_EQ(p->Release(), nullptr);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(Probe::m_count_in_destructor, RefCountedObject::kDyingCount);
    EXPECT_EQ(RefCountedObject::kDyingCount, static_cast<Int32>(0xFFED2979u));
    EXPECT_EQ(late, nullptr);
}

TEST(RefCountedObject, ReferencesFromManyThreadsBalance) {
    int destroyed = 0;
    auto* p = new Probe(&destroyed);
    p->AddRef();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([p] {
            for (int i = 0; i < 20000; ++i) {
                ASSERT_EQ(p->AddRef(), p);
                ASSERT_EQ(p->Release(), p);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(p->GetRefCount(), 1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(p->Release(), nullptr);
    EXPECT_EQ(destroyed, 1);
}

TEST(RefCountedObject, TwoThreadsDroppingTheLastTwoReferencesDeleteOnce) {
    // Races the two final releases many times; each object must die exactly once.
    for (int round = 0; round < 2000; ++round) {
        std::atomic<int> destroyed{0};
        int plain = 0;
        auto* p = new Probe(&plain);
        p->AddRef();
        p->AddRef();
        std::atomic<int> ready{0};
        auto drop = [&] {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            if (p->Release() == nullptr) destroyed.fetch_add(1);
        };
        std::thread a(drop), b(drop);
        a.join();
        b.join();
        ASSERT_EQ(destroyed.load(), 1) << "round " << round;
        ASSERT_EQ(plain, 1);
    }
}

TEST(RefCountedBuffer, DataFollowsTheHeaderInOneBlock) {
    for (UInt32 size : {0u, 1u, 100u, 65536u}) {
        RefCountedBuffer* b = RefCountedBuffer::Create(size);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetRefCount(), 1);
        EXPECT_EQ(b->GetSize(), size);
        EXPECT_STREQ(b->RefCountedClassName(), "RefCountedBuffer");
        EXPECT_EQ(b->GetData(), reinterpret_cast<unsigned char*>(b) + 16);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % 16, 0u);
        std::memset(b->GetData(), 0x5A, size);  // the whole size is usable
        EXPECT_EQ(b->Release(), nullptr);        // freed with free: no leak, no mismatch
    }
}

TEST(RefCountedLargeBuffer, DataIs16ByteAlignedBehindTheHeader) {
    for (UInt64 size : {UInt64{0}, UInt64{3}, UInt64{1} << 20}) {
        RefCountedLargeBuffer* b = RefCountedLargeBuffer::Create(size);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetSize(), size);
        EXPECT_STREQ(b->RefCountedClassName(), "RefCountedLargeBuffer");
        EXPECT_EQ(b->GetData(), reinterpret_cast<unsigned char*>(b) + 32);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b->GetData()) % 16, 0u);
        std::memset(b->GetData(), 0xA5, static_cast<std::size_t>(size));
        b->AddRef();
        EXPECT_EQ(b->Release(), b);
        EXPECT_EQ(b->Release(), nullptr);
    }
}

TEST(RefCountedLargeBuffer, SizePastTheAddressSpaceGivesNull) {
    EXPECT_EQ(RefCountedLargeBuffer::Create(~UInt64{0}), nullptr);
    EXPECT_EQ(RefCountedLargeBuffer::Create(~UInt64{0} - RefCountedLargeBuffer::kHeaderSize + 1), nullptr);
}

}  // namespace
}  // namespace kzr
