// Shared resources: the sharing chain of handles, borrowed handles, and a
// document's registry with its eviction, erasure and clearing. A small test
// resource stands in for fonts and colour spaces.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SharedResource.h"
#include "SDF/SharedResourceRegistry.h"

namespace kzr::SDF {
namespace {

// Deletions in order, by resource name.
using DeleteLog = std::vector<std::string>;

class TestResource : public SharedResource {
public:
    TestResource(Obj* obj, std::string name, DeleteLog* log) : m_obj(obj), m_name(std::move(name)), m_log(log) {}
    ~TestResource() override {
        if (m_on_delete) m_on_delete();
        m_log->push_back(m_name);
    }
    Obj* GetSDFObj() const override { return m_obj; }
    SDFDoc* GetDoc() const override { return m_obj ? m_obj->GetDoc() : nullptr; }

    // A handle the resource keeps on another one (as an indexed colour
    // space keeps its base).
    ResourceHandle m_base;
    std::function<void()> m_on_delete;

private:
    Obj* m_obj;
    std::string m_name;
    DeleteLog* m_log;
};

// The handles of a chain from its head.
std::vector<const ResourceHandle*> Chain(const ResourceHandle& member) {
    const ResourceHandle* head = &member;
    while (head->Prev()) head = head->Prev();
    std::vector<const ResourceHandle*> chain;
    for (const ResourceHandle* h = head; h; h = h->Next()) chain.push_back(h);
    return chain;
}

TEST(ResourceHandle, APrivateResourceLivesUntilItsLastHandle) {
    DeleteLog log;
    Dict dict;  // no document: no registry, no locking
    {
        ResourceHandle a;
        a.OwnAlone(new TestResource(&dict, "r", &log));
        ResourceHandle b(a);
        EXPECT_EQ(b.Get(), a.Get());
        EXPECT_EQ(Chain(a), (std::vector<const ResourceHandle*>{&a, &b}));
        ResourceHandle c(a);  // right after its source
        EXPECT_EQ(Chain(a), (std::vector<const ResourceHandle*>{&a, &c, &b}));
        a.Release();
        c = ResourceHandle();
        EXPECT_TRUE(a.IsEmpty() && c.IsEmpty());
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(Chain(b), (std::vector<const ResourceHandle*>{&b}));
    }
    EXPECT_EQ(log, DeleteLog{"r"});
}

TEST(ResourceHandle, EmptyBorrowedAndSelfAssignment) {
    DeleteLog log;
    Dict dict;
    TestResource standard(&dict, "standard", &log);  // nothing may delete it

    ResourceHandle empty;
    empty.Release();
    EXPECT_TRUE(empty.IsEmpty());

    ResourceHandle borrowed = ResourceHandle::MakeBorrowed(&standard);
    borrowed.Release();  // changes nothing
    EXPECT_EQ(borrowed.Get(), &standard);
    EXPECT_TRUE(borrowed.IsBorrowed());
    ResourceHandle copy(borrowed);
    EXPECT_TRUE(copy.IsBorrowed());
    EXPECT_EQ(copy.Next(), nullptr);

    ResourceHandle target;
    target = borrowed;  // empty target: borrowed, no chain
    EXPECT_TRUE(target.IsBorrowed());
    EXPECT_EQ(target.Get(), &standard);

    ResourceHandle owner;
    owner.OwnAlone(new TestResource(&dict, "owned", &log));
    owner = owner;  // itself: nothing
    EXPECT_TRUE(log.empty());
    owner = borrowed;  // the old resource goes first
    EXPECT_EQ(log, DeleteLog{"owned"});
    EXPECT_TRUE(owner.IsBorrowed());
    EXPECT_EQ(owner.Get(), &standard);

    // Assigning an owning handle over a borrowed one joins the chain.
    ResourceHandle other;
    other.OwnAlone(new TestResource(&dict, "other", &log));
    owner = other;
    EXPECT_FALSE(owner.IsBorrowed());
    EXPECT_EQ(Chain(other).size(), 2u);
}

TEST(ResourceHandle, ReleasingAResourceReleasesTheHandlesItHolds) {
    DeleteLog log;
    Dict dict;
    ResourceHandle base;
    base.OwnAlone(new TestResource(&dict, "base", &log));
    auto* indexed = new TestResource(&dict, "indexed", &log);
    indexed->m_base = base;
    base.Release();
    EXPECT_TRUE(log.empty());
    {
        ResourceHandle h;
        h.OwnAlone(indexed);
    }
    EXPECT_EQ(log, (DeleteLog{"indexed", "base"}));
}

// A document with n indirect dictionaries to build resources from.
struct DocFixture {
    explicit DocFixture(int n) {
        for (int i = 0; i < n; ++i) objs.push_back(SDFDoc::CreateIndirectDict(doc));
    }
    SharedResourceRegistry& Registry() { return doc.GetImpl()->m_caches.m_resources; }
    TestResource* Make(int i) { return new TestResource(objs[i], "r" + std::to_string(i), &log); }
    // Registers resource i into handle h (which must be empty).
    void Register(ResourceHandle& h, int i) { ASSERT_TRUE(h.Register(Make(i))); }

    DeleteLog log;
    SDFDoc doc;
    std::vector<Indirect*> objs;
};

TEST(SharedResourceRegistry, ARegisteredResourceOutlivesItsUsersAndIsFoundAgain) {
    DocFixture f(2);
    ResourceHandle probe;
    probe.AttachRegistered(f.objs[0]);
    EXPECT_TRUE(probe.IsEmpty());
    probe.AttachRegistered(nullptr);
    EXPECT_TRUE(probe.IsEmpty());

    TestResource* r0 = f.Make(0);
    {
        ResourceHandle user;
        ASSERT_TRUE(user.Register(r0));
        EXPECT_EQ(user.Get(), r0);
        // The registry's anchor heads the chain.
        ASSERT_NE(user.Prev(), nullptr);
        EXPECT_EQ(user.Prev()->Prev(), nullptr);
        EXPECT_EQ(Chain(user).size(), 2u);
    }
    EXPECT_TRUE(f.log.empty());
    EXPECT_EQ(f.Registry().Size(), 1u);

    // Found by the reference and by the dictionary it stands for.
    ResourceHandle by_ref, by_dict;
    by_ref.AttachRegistered(f.objs[0]);
    by_dict.AttachRegistered(f.objs[0]->Resolve(false));
    EXPECT_EQ(by_ref.Get(), r0);
    EXPECT_EQ(by_dict.Get(), r0);
    EXPECT_EQ(Chain(by_ref).size(), 3u);

    // A second resource for the same object: the handle takes the first,
    // the newcomer is deleted.
    ResourceHandle late;
    EXPECT_TRUE(late.Register(new TestResource(f.objs[0], "late", &f.log)));
    EXPECT_EQ(late.Get(), r0);
    EXPECT_EQ(f.log, DeleteLog{"late"});
    EXPECT_EQ(f.Registry().Size(), 1u);
}

TEST(SharedResourceRegistry, AnObjectWithoutDocumentIsNotRegistered) {
    DeleteLog log;
    Dict loose;
    auto* r = new TestResource(&loose, "loose", &log);
    ResourceHandle h;
    EXPECT_FALSE(h.Register(r));
    EXPECT_TRUE(h.IsEmpty());
    h.OwnAlone(r);  // what the facades do then
    h.Release();
    EXPECT_EQ(log, DeleteLog{"loose"});
}

TEST(SharedResourceRegistry, AnUnloadedReferenceFindsNothingAndLoadsNothing) {
    DocFixture f(1);
    ResourceHandle user;
    f.Register(user, 0);
    // An entry without object in a document without file: loading it
    // would fail.
    Indirect* unloaded = f.doc.GetImpl()->AddObj(nullptr);
    ASSERT_FALSE(unloaded->IsLoaded());
    ResourceHandle probe;
    EXPECT_NO_THROW(probe.AttachRegistered(unloaded));
    EXPECT_TRUE(probe.IsEmpty());
}

TEST(SharedResourceRegistry, EvictionTakesTheLongestIdleEntryOnlyAboveTwentyEntries) {
    constexpr int kMany = 24;
    // 20 entries, all idle: nothing evicted on the way, nor for a 21st.
    {
        DocFixture f(kMany);
        for (int i = 0; i <= 20; ++i) {
            ResourceHandle h;
            f.Register(h, i);
        }
        EXPECT_EQ(f.Registry().Size(), 21u);
        EXPECT_TRUE(f.log.empty());
    }
    // 21 entries in use: a 22nd evicts nothing.
    {
        DocFixture f(kMany);
        std::vector<ResourceHandle> users(kMany);
        for (int i = 0; i <= 21; ++i) f.Register(users[i], i);
        EXPECT_EQ(f.Registry().Size(), 22u);
        EXPECT_TRUE(f.log.empty());
    }
    // Idle entries lose one age per pass; the lowest goes, the first in key
    // order among equals.
    {
        DocFixture f(kMany);
        std::vector<ResourceHandle> users(kMany);
        for (int i = 0; i <= 20; ++i) f.Register(users[i], i);
        // The first four entries in key order (object addresses).
        std::vector<int> order(21);
        for (int i = 0; i <= 20; ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            return std::less<const Obj*>()(f.objs[a]->Resolve(false), f.objs[b]->Resolve(false));
        });
        auto name = [&](int k) { return "r" + std::to_string(order[k]); };
        users[order[1]].Release();
        users[order[2]].Release();
        f.Register(users[21], 21);  // k1 and k2 both at 0: k1, first in key order, goes
        EXPECT_EQ(f.log, DeleteLog{name(1)});
        users[order[0]].Release();
        users[order[3]].Release();
        f.Register(users[22], 22);  // k0 0, k2 -1, k3 0: k2, idle longest, goes
        EXPECT_EQ(f.log.back(), name(2));
        // A lookup makes k0 young again: k0 0, k3 -1.
        ResourceHandle again;
        again.AttachRegistered(f.objs[order[0]]);
        again.Release();
        f.Register(users[23], 23);
        EXPECT_EQ(f.log.back(), name(3));
        EXPECT_EQ(f.log.size(), 3u);
    }
}

TEST(SharedResourceRegistry, ReleasingTheObjectErasesItsEntry) {
    DocFixture f(2);
    {
        ResourceHandle h;
        f.Register(h, 0);
    }
    ResourceHandle user;
    f.Register(user, 1);
    SDFDocImpl& impl = *f.doc.GetImpl();
    impl.FreeObj(f.objs[0]);  // idle: deleted at once
    EXPECT_EQ(f.log, DeleteLog{"r0"});
    impl.FreeObj(f.objs[1]);  // in use: its user keeps it
    EXPECT_EQ(f.Registry().Size(), 0u);
    EXPECT_EQ(f.log.size(), 1u);
    EXPECT_EQ(Chain(user).size(), 1u);
    user.Release();
    EXPECT_EQ(f.log, (DeleteLog{"r0", "r1"}));
}

TEST(SharedResourceRegistry, ClearingEmptiesEveryUserThenDeletesLastFirst) {
    DocFixture f(3);
    std::vector<ResourceHandle> users(3);
    for (int i = 0; i < 3; ++i) f.Register(users[i], i);
    ResourceHandle second_user(users[1]);
    // r2 keeps a handle on r0; when r2 goes, the registry is already empty.
    auto* r2 = static_cast<TestResource*>(users[2].Get());
    r2->m_base = users[0];
    UInt32 size_seen = 99;
    r2->m_on_delete = [&] { size_seen = f.Registry().Size(); };

    f.Registry().Clear();
    for (const ResourceHandle& h : users) EXPECT_TRUE(h.IsEmpty());
    EXPECT_TRUE(second_user.IsEmpty());
    EXPECT_EQ(size_seen, 0u);
    EXPECT_EQ(f.log.size(), 3u);
    // The handles outlive their resources harmlessly.
    users.clear();
    second_user.Release();
    EXPECT_EQ(f.log.size(), 3u);
}

TEST(SharedResourceRegistry, TheDocumentClearsItWhenItGoes) {
    DeleteLog log;
    ResourceHandle survivor;
    {
        SDFDoc doc;
        Indirect* obj = SDFDoc::CreateIndirectDict(doc);
        ASSERT_TRUE(survivor.Register(new TestResource(obj, "r", &log)));
    }
    EXPECT_EQ(log, DeleteLog{"r"});
    EXPECT_TRUE(survivor.IsEmpty());
}

TEST(SharedResourceRegistry, HandlesOfOneResourceMayBeCopiedFromManyThreads) {
    DocFixture f(1);
    ResourceHandle main;
    f.Register(main, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            ResourceHandle mine(main);
            for (int i = 0; i < 2000; ++i) {
                ResourceHandle a(mine);
                ResourceHandle b;
                b = a;
                b.AttachRegistered(f.objs[0]);
                a.Release();
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_TRUE(f.log.empty());
    EXPECT_EQ(Chain(main).size(), 2u);  // the anchor and main
}

}  // namespace
}  // namespace kzr::SDF
