// The change tracker: changes of objects reach the registered listeners as
// (entry, changed object) pairs through the owner links, only while a
// listener is registered, and never outlive the objects they name.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "SDF/Array.h"
#include "SDF/ChangeTracker.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::SDF {
namespace {

// Compares addresses and reads through none of them, so it may be asked about an object already
// freed. A null changed matches just the pair recorded for the entry as a whole.
bool Has(const ChangeLog& log, const Obj* entry, const Obj* changed) {
    for (const ChangePair& p : log.Changes()) {
        if (static_cast<const Obj*>(p.indirect) == entry && p.changed == changed) return true;
    }
    return false;
}

TEST(ChangeTracker, PairsAreOrderedByEntryThenChangedObjectNullFirst) {
    ChangePairLess less;
    // Made-up addresses with no object behind them: ordering and logging must go by the pointer
    // values alone.
    const auto* a = reinterpret_cast<const Indirect*>(std::uintptr_t{0x100});
    const auto* b = reinterpret_cast<const Indirect*>(std::uintptr_t{0x200});
    const auto* x = reinterpret_cast<const Obj*>(std::uintptr_t{0x10});
    // The entry decides first: 0x100 goes before 0x200 although the second pair's object is null.
    EXPECT_TRUE(less({a, x}, {b, nullptr}));
    EXPECT_TRUE(less({a, nullptr}, {a, x}));
    EXPECT_FALSE(less({a, x}, {a, x}));
    ChangeLog log;
    log.OnChange({a, x});
    log.OnChange({a, x});
    EXPECT_EQ(log.Changes().size(), 1u);
}

TEST(ChangeTracker, RecordsChangesOfNestedObjectsOnlyWhileAListenerIsRegistered) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    Indirect* page = SDFDoc::CreateIndirectDict(doc);
    auto* kids = static_cast<Array*>(page->Put(Name("Kids"), new Array())->second);

    ChangeLog log;
    EXPECT_EQ(impl.m_caches.m_invalidator.RecordingCount(), 0u);
    kids->PushBack(new Number(1));  // nobody listens: no trace
    impl.m_caches.m_invalidator.Register(&log);
    impl.m_caches.m_invalidator.Register(&log);  // once only
    EXPECT_EQ(impl.m_caches.m_invalidator.RecordingCount(), 1u);
    EXPECT_TRUE(log.Changes().empty());

    kids->PushBack(new Number(2));
    Obj* count = page->Put(Name("Count"), new Number(3))->second;
    // The number is held directly by the page, so its change travels up the owner link and is
    // logged under the page's entry.
    count->SetNumber(4);
    page->SetDirty(true, nullptr);
    EXPECT_TRUE(Has(log, page, kids));
    EXPECT_TRUE(Has(log, page, count));
    EXPECT_TRUE(Has(log, page, nullptr));
    EXPECT_EQ(log.Changes().begin()->changed, nullptr);

    // One call is enough although the log was registered twice.
    impl.m_caches.m_invalidator.Unregister(&log);
    EXPECT_EQ(impl.m_caches.m_invalidator.RecordingCount(), 0u);
    const size_t before = log.Changes().size();
    kids->PushBack(new Number(5));
    EXPECT_EQ(log.Changes().size(), before);
}

TEST(ChangeTracker, ReleasedObjectsAndDestroyedEntriesLeaveTheLog) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    ChangeLog log;
    impl.m_caches.m_invalidator.Register(&log);
    Indirect* a = SDFDoc::CreateIndirectDict(doc);
    Obj* dict = a->Resolve(false);
    a->SetDirty(true, dict);
    a->SetDirty(true, nullptr);
    ASSERT_TRUE(Has(log, a, dict));

    // The object goes: pairs naming it go too (its address may be reused).
    impl.FreeObj(a);
    EXPECT_FALSE(Has(log, a, dict));
    // The entry itself is still in the table, so the pair for it as a whole remains until the
    // table is cleared.
    EXPECT_TRUE(Has(log, a, nullptr));

    // The entries go with the table: nothing names them afterwards.
    impl.m_xref.Clear();
    EXPECT_TRUE(log.Changes().empty());
    // The log is declared after doc and so destroyed before it; it has to leave the tracker first,
    // or a pointer to a dead listener would stay behind.
    impl.m_caches.m_invalidator.Unregister(&log);
}

TEST(ChangeTracker, ListenersMayComeAndGoWhileOtherThreadsRecord) {
    ChangeTracker tracker;
    std::atomic<bool> stop{false};
    const auto* entry = reinterpret_cast<const Indirect*>(std::uintptr_t{0x1000});
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            std::uintptr_t i = 0;
            while (!stop.load()) {
                // Multiples of 16 plus t keep the four writers' addresses apart: i = 1 gives 18
                // for t = 2. At most 4 * 64 = 256 different pairs come up, so a log stays small
                // however long the writers run.
                tracker.RecordChange(entry, reinterpret_cast<const Obj*>((++i % 64) * 16 + t));
            }
        });
    }
    for (int round = 0; round < 200; ++round) {
        ChangeLog log;
        tracker.Register(&log);
        std::this_thread::yield();
        // Once this returns, no writer may still be adding to the log: the loop below reads it
        // without a lock, and it is destroyed at the end of the round.
        tracker.Unregister(&log);
        for (const ChangePair& p : log.Changes()) EXPECT_EQ(p.indirect, entry);
    }
    stop = true;
    for (auto& w : writers) w.join();
    EXPECT_EQ(tracker.RecordingCount(), 0u);
}

}  // namespace
}  // namespace kzr::SDF
