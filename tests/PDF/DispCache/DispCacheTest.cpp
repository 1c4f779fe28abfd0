// The display cache: finding views, the parse loop's error rules, nested
// content, the reader's close, a locked document, tear-down, the byte limit
// and eviction.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/RecursiveSharedMutex.h"
#include "PDF/DispCache/CacheStorage.h"
#include "PDF/DispCache/DispCache.h"
#include "PDF/DispCache/DispCacheFiles.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "DispJobFakes.h"

namespace kzr::PDF::dispjob_test {

namespace {

using namespace std::chrono_literals;

// Waits (bounded) until pred holds.
template <class Pred>
bool WaitFor(Pred pred) {
    for (int i = 0; i < 5000; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return pred();
}

class DispCacheJobs : public ::testing::Test {
protected:
    void SetUp() override { Scripts::Get().Reset(); }
    void TearDown() override {
        Scripts::Get().OpenGate();
        cache.reset();
        Scripts::Get().Reset();
    }

    SDF::Obj* NewObject() { return SDF::SDFDoc::CreateIndirectDict(doc); }
    DispCache& MakeCache(Int64 limit = DispCache::kDefaultDiskLimit, bool disk = false, std::string folder = {}) {
        cache = std::make_unique<DispCache>(limit, disk, std::move(folder));
        cache->SetParseFactory(&MakeScriptedParse);
        return *cache;
    }
    // A reader's whole read of content's list.
    std::string ReadList(SDF::Obj* content, std::string* end = nullptr) {
        int reader = 0;
        DispView* view = cache->GetView(content, &reader);
        std::string bytes = ReadAll(*view, end);
        cache->ReleaseReader(&reader, view);
        return bytes;
    }
    void WaitIdle(SDF::Obj* content) {
        ASSERT_TRUE(WaitFor([&] {
            auto disp = cache->FindDisp(content);
            return disp && disp->IsDone() && cache->IsIdle(disp.get());
        }));
    }

    SDF::SDFDoc doc;
    std::unique_ptr<DispCache> cache;
};

TEST_F(DispCacheJobs, FindDispViewTellsAMissingParentFromAStreamNeverParsed) {
    MakeCache();
    SDF::Obj* page = NewObject();
    SDF::Obj* form = NewObject();
    SDF::Obj* other = NewObject();
    Scripts::Get().nested = {form};
    Scripts::Get().Set(page, {"a", "!nest:0", "b"});
    Scripts::Get().Set(form, {"f"});

    try {
        cache->FindDispView(form, page);
        FAIL() << "no parent yet";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "FindDispView failed - parent not in cache");
    }
    EXPECT_EQ(ReadList(page), "aFb");
    DispView* nested = cache->FindDispView(form, page);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(ReadAll(*nested), "f");
    try {
        cache->FindDispView(other, page);
        FAIL() << "never parsed";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Requested SDF::Obj was never parsed by DispCache!");
    }
}

TEST_F(DispCacheJobs, AReadErrorLeavesTheRestOfTheViewToTheContentStream) {
    MakeCache();
    struct Case {
        const char* name;
        std::vector<std::string> script;
        const char* list;
    };
    // The first read error ends the view as caching-failed with the records
    // before it: its readers go on from the content stream there.
    const Case cases[] = {
        {"at the start", {"!err", "a", "b"}, ""},
        {"after records", {"a", "b", "!err", "c"}, "ab"},
        {"after a turn", {"a", "!turn", "b", "!err", "c"}, "ab"},
        {"after operands", {"a", "1", "2", "!err", "c"}, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SDF::Obj* page = NewObject();
        Scripts::Get().Set(page, c.script);
        std::string end;
        EXPECT_EQ(ReadList(page, &end), c.list);
        EXPECT_EQ(end, "cache: Caching Failed for this DispView, revert to ElementReader");
        WaitIdle(page);
        DispView* view = cache->FindDispView(page, page);
        EXPECT_TRUE(view->IsCachingFailed());
        EXPECT_FALSE(view->IsFailed());
    }
}

TEST_F(DispCacheJobs, AReadErrorInANestedFormLeavesThePageGoingOn) {
    MakeCache();
    SDF::Obj* page = NewObject();
    SDF::Obj* form = NewObject();
    Scripts::Get().nested = {form};
    Scripts::Get().Set(page, {"a", "!nest:0", "b"});
    Scripts::Get().Set(form, {"x", "!err", "y"});
    std::string end;
    EXPECT_EQ(ReadList(page, &end), "aFb");
    EXPECT_EQ(end, "end");
    WaitIdle(page);
    DispView* nested = cache->FindDispView(form, page);
    ASSERT_NE(nested, nullptr);
    std::string nested_end;
    EXPECT_EQ(ReadAll(*nested, &nested_end), "x");
    EXPECT_EQ(nested_end, "cache: Caching Failed for this DispView, revert to ElementReader");
}

TEST_F(DispCacheJobs, AFailingNestedFormLeavesThePageGoingOn) {
    MakeCache();
    SDF::Obj* page = NewObject();
    SDF::Obj* form = NewObject();
    Scripts::Get().nested = {form};
    Scripts::Get().Set(page, {"a", "!nest:0", "b", "c"});
    Scripts::Get().Set(form, {"x", "y", "!fail", "z"});

    std::string end;
    EXPECT_EQ(ReadList(page, &end), "aFbc");
    EXPECT_EQ(end, "end");
    DispView* nested = cache->FindDispView(form, page);
    EXPECT_TRUE(nested->IsFailed());
    std::string nested_end;
    EXPECT_EQ(ReadAll(*nested, &nested_end), "xy");
    EXPECT_EQ(nested_end, "error: scripted dispatch error");
    // The page's records lie around the form's: two ranges of the page.
    DispView* top = cache->FindDispView(page, page);
    const auto ranges = top->GetRanges();
    ASSERT_GE(ranges.size(), 1u);
    EXPECT_EQ(ranges.front(), (std::pair<UInt64, UInt64>(0, 2)));
    EXPECT_EQ(top->GetPublished(), 4);  // after "aF" and the form's "xy"
}

TEST_F(DispCacheJobs, EndStatesOfOtherFailures) {
    MakeCache();
    struct Case {
        const char* name;
        std::vector<std::string> page;
        std::vector<std::string> form;
        const char* list;
        const char* page_end;
        const char* form_end;
    };
    const Case cases[] = {
        // A limit inside the form stops the form and every view around it.
        {"cache exception", {"a", "!nest:0", "b"}, {"x", "!cache"}, "aF", "cache: Caching Failed for this DispView, revert to ElementReader",
         "cache: Caching Failed for this DispView, revert to ElementReader"},
        // Another std::exception fails the form and the page (it goes on up).
        {"std exception", {"a", "!nest:0", "b"}, {"x", "!std"}, "aF", "error: scripted std error",
         "error: scripted std error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SDF::Obj* page = NewObject();
        SDF::Obj* form = NewObject();
        Scripts::Get().nested = {form};
        Scripts::Get().Set(page, c.page);
        Scripts::Get().Set(form, c.form);
        std::string end;
        EXPECT_EQ(ReadList(page, &end), c.list);
        EXPECT_EQ(end, c.page_end);
        std::string form_end;
        EXPECT_EQ(ReadAll(*cache->FindDispView(form, page), &form_end), "x");
        EXPECT_EQ(form_end, c.form_end);
    }
}

TEST_F(DispCacheJobs, ACancelInsideNestedContentEndsEveryOpenViewAsCachingFailed) {
    MakeCache();
    SDF::Obj* page = NewObject();
    SDF::Obj* form = NewObject();
    Scripts::Get().nested = {form};
    Scripts::Get().Set(page, {"a", "!nest:0", "b"});
    Scripts::Get().Set(form, {"x", "!wait", "y"});
    int reader = 0;
    DispView* view = cache->GetView(page, &reader);
    ASSERT_TRUE(WaitFor([] { return Scripts::Get().waiting.load() == 1; }));
    auto disp = cache->FindDisp(page);
    disp->Cancel();
    ASSERT_TRUE(WaitFor([&] { return disp->IsDone(); }));
    // Neither list may look complete, nor keep its reader waiting: both
    // readers go on from the content.
    const UInt8 no_wait = 1;
    std::string end;
    EXPECT_EQ(ReadAll(*view, &end, &no_wait), "aF");
    EXPECT_EQ(end, "cache: Caching Failed for this DispView, revert to ElementReader");
    std::string form_end;
    EXPECT_EQ(ReadAll(*cache->FindDispView(form, page), &form_end, &no_wait), "x");
    EXPECT_EQ(form_end, "cache: Caching Failed for this DispView, revert to ElementReader");
    cache->ReleaseReader(&reader, view);
}

TEST_F(DispCacheJobs, ClosingAReaderCancelsAJobOnlyWhenOthersRun) {
    MakeCache();
    SDF::Obj* first = NewObject();
    SDF::Obj* second = NewObject();
    Scripts::Get().Set(first, {"a", "!wait", "b"});
    Scripts::Get().Set(second, {"c", "!wait", "d"});

    // The only running job goes on after its reader left.
    int reader = 0;
    DispView* view = cache->GetView(first, &reader);
    ASSERT_TRUE(WaitFor([] { return Scripts::Get().waiting.load() == 1; }));
    cache->ReleaseReader(&reader, view);
    cache->AbandonView(first);
    EXPECT_NE(cache->FindDisp(first), nullptr);
    EXPECT_EQ(cache->GetRunningJobs(), 1);

    // With two running, the one whose reader left is cancelled and dropped.
    int reader2 = 0;
    DispView* view2 = cache->GetView(second, &reader2);
    ASSERT_TRUE(WaitFor([] { return Scripts::Get().waiting.load() == 2; }));
    EXPECT_EQ(cache->GetRunningJobs(), 2);
    cache->ReleaseReader(&reader2, view2);
    cache->AbandonView(second);
    EXPECT_EQ(cache->FindDisp(second), nullptr);
    EXPECT_EQ(Scripts::Get().cancelled.load(), 1);

    Scripts::Get().OpenGate();
    EXPECT_EQ(ReadList(first), "ab");
}

TEST_F(DispCacheJobs, AnExclusivelyLockedDocumentGivesCachingFailedAtOnce) {
    MakeCache();
    SDF::Obj* page = NewObject();
    Scripts::Get().Set(page, {"a", "b"});
    Common::RecursiveSharedMutex& lock = doc.GetImpl()->GetSharedMutex();
    ASSERT_TRUE(lock.timed_lock(0));
    std::string end;
    const std::string list = ReadList(page, &end);
    lock.unlock();
    EXPECT_EQ(list, "");
    EXPECT_EQ(end, "cache: Caching Failed for this DispView, revert to ElementReader");
    EXPECT_EQ(Scripts::Get().parses.load(), 0);
    WaitIdle(page);
    EXPECT_TRUE(cache->FindDispView(page, page)->IsComplete());
}

TEST_F(DispCacheJobs, DestroyingTheCacheCancelsJoinsAndRemovesTheFolder) {
    const std::string folder = ::testing::TempDir() + "dispcache-" + std::to_string(::getpid());
    std::filesystem::remove_all(folder);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    MakeCache(DispCache::kDefaultDiskLimit, true, folder);
    std::vector<SDF::Obj*> pages;
    std::vector<int> readers(3);
    for (int i = 0; i < 3; ++i) {
        pages.push_back(NewObject());
        Scripts::Get().Set(pages.back(), {"a", "!wait", "b"});
        cache->GetView(pages.back(), &readers[static_cast<std::size_t>(i)]);
    }
    ASSERT_TRUE(WaitFor([] { return Scripts::Get().waiting.load() == 3; }));
    EXPECT_TRUE(std::filesystem::exists(folder + "/DispCache-ContentStreams#" +
                                        std::to_string(pages[0]->GetObjNum()) + "_0.kzr"));
    // What no store removes goes with the folder too.
    ASSERT_EQ(::mkdir((folder + "/left").c_str(), 0700), 0);
    std::FILE* stray = std::fopen((folder + "/left/stray").c_str(), "w");
    ASSERT_NE(stray, nullptr);
    std::fclose(stray);
    cache.reset();
    EXPECT_EQ(Scripts::Get().cancelled.load(), 3);
    EXPECT_EQ(Scripts::Get().waiting.load(), 0);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// A removed folder's name goes at once, stray content and all, while its
// storage is freed on the closing thread. A child forked while descriptors
// are queued neither waits for the parent's thread nor keeps its copies of
// them, and frees its own folders through a thread of its own.
TEST(CacheFolderRemoval, NamesGoAtOnceAndAForkedChildKeepsNoQueuedFolder) {
    const std::string base = ::testing::TempDir() + "folder-removal-" + std::to_string(::getpid());
    std::filesystem::remove_all(base);
    ASSERT_TRUE(std::filesystem::create_directory(base));
    std::vector<std::string> folders;
    for (int i = 0; i < 60; ++i) {
        folders.push_back(base + "/f" + std::to_string(i));
        ASSERT_TRUE(std::filesystem::create_directory(folders.back()));
        if (i % 8 == 7) {
            ASSERT_TRUE(std::filesystem::create_directory(folders.back() + "/left"));
            std::FILE* stray = std::fopen((folders.back() + "/left/stray").c_str(), "w");
            ASSERT_NE(stray, nullptr);
            std::fclose(stray);
        }
    }
    // At once, so that descriptors are still queued at the fork.
    for (const std::string& folder : folders) RemoveCacheFolder(folder);
    for (const std::string& folder : folders) EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::alarm(20);  // a wait for the parent's thread would never end
        WaitForCacheFolderReleases();
        // Every descriptor left open names a live file or folder.
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
            if (target.compare(0, base.size(), base) == 0) ::_exit(4);
        }
#ifndef __SANITIZE_THREAD__
        // Not under the thread sanitizer: it ends a child that starts a
        // thread after its threaded parent forked.
        const std::string own = base + "/child";
        if (::mkdir(own.c_str(), 0700) != 0) ::_exit(2);
        RemoveCacheFolder(own);
        WaitForCacheFolderReleases();
        if (std::filesystem::exists(own)) ::_exit(3);
#endif
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    WaitForCacheFolderReleases();
    std::filesystem::remove_all(base);
}

// A reader's level pops its mark from the record of the cache; a record
// that is not the cache's keeps the mark (it goes with the reader), and a
// level that could not open pops nothing.
TEST_F(DispCacheJobs, ReaderLevelsPopOnlyInTheCachesRecord) {
    MakeCache();
    SDF::Obj* page = NewObject();
    Scripts::Get().Set(page, {"a", "b"});
    int reader = 0;
    DispView* view = cache->GetView(page, &reader);
    EXPECT_EQ(ReadAll(*view), "ab");
    std::shared_ptr<Disp> disp = cache->FindDisp(page);
    ContentCacheFile& file = disp->GetContentFile();
    {
        DispReaderLevel outer(*disp, &reader);
        ASSERT_TRUE(outer.IsOpen());
        const UInt8* stop = nullptr;
        const UInt8* at = file.Fetch(0, stop, &reader);
        ASSERT_NE(at, nullptr);
        EXPECT_EQ(*at, 'a');
        {
            DispReaderLevel inner(*disp, &reader);
            int stranger = 0;
            DispReaderLevel refused(*disp, &stranger);
            EXPECT_FALSE(refused.IsOpen());
            EXPECT_EQ(file.GetReaderLevels(&reader), 2u);
        }
        EXPECT_EQ(file.GetReaderLevels(&reader), 1u);
        EXPECT_EQ(file.GetReaderHeldChunks(&reader), 1u);
        outer.Release();
        outer.Release();
        EXPECT_EQ(file.GetReaderLevels(&reader), 0u);
    }
    cache->ReleaseReader(&reader, view);

    // A record of the same object that the cache does not hold.
    Disp loose(cache.get(), page, 1, "", false, 7);
    loose.GetContentFile().AddReader(&reader);
    {
        DispReaderLevel level(loose, &reader);
        ASSERT_TRUE(level.IsOpen());
    }
    EXPECT_EQ(loose.GetContentFile().GetReaderLevels(&reader), 1u);
    loose.GetContentFile().RemoveReader(&reader);
}

TEST_F(DispCacheJobs, AChangedObjectGetsAJobOfTheNextGenerationOnceIdle) {
    MakeCache();
    SDF::Obj* page = NewObject();
    Scripts::Get().Set(page, {"a", "!wait", "b"});
    int reader = 0;
    DispView* view = cache->GetView(page, &reader);
    ASSERT_TRUE(WaitFor([] { return Scripts::Get().waiting.load() == 1; }));
    auto first = cache->FindDisp(page);
    page->Put(SDF::Name("Changed"), new SDF::Number(1));
    // Invalid but in use: used on.
    int other = 0;
    EXPECT_EQ(cache->GetView(page, &other), view);
    cache->ReleaseReader(&other, view);
    Scripts::Get().OpenGate();
    EXPECT_EQ(ReadAll(*view), "ab");
    cache->ReleaseReader(&reader, view);
    WaitIdle(page);
    // Invalid and idle: replaced, with files of the next generation.
    Scripts::Get().Set(page, {"c"});
    EXPECT_EQ(ReadList(page), "c");
    auto second = cache->FindDisp(page);
    ASSERT_NE(second, first);
    EXPECT_EQ(first->GetGeneration(), 0u);
    EXPECT_EQ(second->GetGeneration(), 1u);
    EXPECT_NE(second->ContentFileName().find("_1.kzr"), std::string::npos);
    first.reset();
    // The image file gets its storage on demand, once.
    EXPECT_EQ(second->GetImageFile().GetStorage(), nullptr);
    second->EnsureImageStorage();
    CacheStorage* storage = second->GetImageFile().GetStorage();
    EXPECT_NE(storage, nullptr);
    second->EnsureImageStorage();
    EXPECT_EQ(second->GetImageFile().GetStorage(), storage);
}

TEST_F(DispCacheJobs, RefsAreKnownOnlyWhenRegistered) {
    MakeCache();
    SDF::Obj* page = NewObject();
    SDF::Obj* font = NewObject();
    Scripts::Get().Set(page, {"a"});
    EXPECT_EQ(ReadList(page), "a");
    auto disp = cache->FindDisp(page);
    EXPECT_FALSE(disp->IsKnownRef(font));
    EXPECT_FALSE(disp->IsKnownRef(UInt64{0}));
    disp->RegisterRef(font);
    EXPECT_TRUE(disp->IsKnownRef(font));
    EXPECT_TRUE(disp->IsKnownRef(static_cast<UInt64>(reinterpret_cast<std::uintptr_t>(font))));
    EXPECT_FALSE(disp->IsKnownRef(static_cast<UInt64>(reinterpret_cast<std::uintptr_t>(font)) + 8));
}

TEST_F(DispCacheJobs, AWaitingReaderAnswersInterruptedWhenItsCancelByteIsSet) {
    MakeCache();
    SDF::Obj* page = NewObject();
    Scripts::Get().Set(page, {"a", "!wait", "b"});
    int reader = 0;
    DispView* view = cache->GetView(page, &reader);
    ASSERT_TRUE(WaitFor([] { return Scripts::Get().waiting.load() == 1; }));
    UInt8 cancel = 0;
    std::thread setter([&] {
        std::this_thread::sleep_for(20ms);
        __atomic_store_n(&cancel, 1, __ATOMIC_RELAXED);
    });
    std::string end;
    EXPECT_EQ(ReadAll(*view, &end, &cancel), "a");
    setter.join();
    EXPECT_EQ(end, "interrupted");
    Scripts::Get().OpenGate();
    EXPECT_EQ(ReadAll(*view, &end), "ab");
    EXPECT_EQ(end, "end");
    cache->ReleaseReader(&reader, view);
}

// Byte limit and eviction -----------------------------------------------------

class DispCacheLimits : public DispCacheJobs {
protected:
    // An idle Disp of page, whose content file holds one chunk.
    SDF::Obj* IdleAt(Int32 page) {
        SDF::Obj* content = NewObject();
        Scripts::Get().Set(content, {"a"});
        cache->SetCurrentPage(page);
        ReadList(content);
        WaitIdle(content);
        cache->SetCurrentPage(-1);
        return content;
    }
};

TEST_F(DispCacheLimits, AFileOfMoreThanThreeQuartersOfTheLimitIsRefused) {
    MakeCache(4 * 1048576);
    ContentCacheFile exact(cache.get(), 1, false);
    cache->Create(exact, "unused", 3 * 1048576, 1);
    EXPECT_NE(exact.GetStorage(), nullptr);
    ContentCacheFile over(cache.get(), 1, false);
    try {
        cache->Create(over, "unused", 3 * 1048576 + 1, 1);
        FAIL();
    } catch (const CacheException& e) {
        EXPECT_STREQ(e.what(), "This cache file exceeds 75% of total cache limit, not worth it");
    }
    EXPECT_EQ(over.GetStorage(), nullptr);
    // Heap storages start empty and give their reservation back.
    EXPECT_EQ(cache->GetDiskSize(), 0);
}

TEST_F(DispCacheLimits, EvictionTakesTheFarthestPagesFirstAndKeepsWhereTheCursorsMeet) {
    MakeCache(1 << 30);
    SDF::Obj* p1 = IdleAt(1);
    SDF::Obj* p2 = IdleAt(2);
    SDF::Obj* p9 = IdleAt(9);
    SDF::Obj* p10 = IdleAt(10);
    const Int64 one = cache->GetDiskSize() / 4;
    ASSERT_EQ(one, 262144);

    // The limit stays exceeded: 10 (4 against 5), 1 (a tie takes the front),
    // 9 (3 against 4) go; 2, where the cursors meet, stays.
    cache->SetDiskLimit(600000);
    cache->SetCurrentPage(5);
    ContentCacheFile file(cache.get(), 5, true);
    try {
        cache->Create(file, "unused", 400000, 5);
        FAIL();
    } catch (const CacheException& e) {
        EXPECT_STREQ(e.what(), "Exceeded limit, could not create cache");
    }
    EXPECT_EQ(cache->FindDisp(p10), nullptr);
    EXPECT_EQ(cache->FindDisp(p1), nullptr);
    EXPECT_EQ(cache->FindDisp(p9), nullptr);
    EXPECT_NE(cache->FindDisp(p2), nullptr);
    EXPECT_EQ(cache->GetDiskSize(), one);
    EXPECT_EQ(file.GetStorage(), nullptr);
}

TEST_F(DispCacheLimits, WhileAPageIsDrawnTheIdleNearItAreKept) {
    MakeCache(1 << 30);
    SDF::Obj* p1 = IdleAt(1);
    SDF::Obj* p5 = IdleAt(5);
    SDF::Obj* p7 = IdleAt(7);
    SDF::Obj* p8 = IdleAt(8);
    const Int64 before = cache->GetDiskSize();
    ContentCacheFile file(cache.get(), 7, false);
    cache->Create(file, "unused", 0, 7);
    cache->SetCurrentPage(3);
    cache->SetDiskLimit(before);
    // Page 8 is 5 from page 3, farther than the file's page 7: it goes; 1, 5
    // and 7 are within 4 and stay, though the limit is still exceeded.
    try {
        cache->Resize(file, 2 * 262144);
        FAIL();
    } catch (const CacheException& e) {
        EXPECT_STREQ(e.what(), "Exceeded limit, could not resize cache");
    }
    EXPECT_EQ(cache->FindDisp(p8), nullptr);
    EXPECT_NE(cache->FindDisp(p1), nullptr);
    EXPECT_NE(cache->FindDisp(p5), nullptr);
    EXPECT_NE(cache->FindDisp(p7), nullptr);
    // The refusal leaves the account as it was but for the eviction.
    EXPECT_EQ(cache->GetDiskSize(), before - 262144);
    EXPECT_EQ(file.GetStorage()->Size(), 0u);
    // Within the limit the growth is accounted exactly.
    cache->SetDiskLimit(1 << 30);
    cache->Resize(file, 2 * 262144);
    EXPECT_EQ(cache->GetDiskSize(), before - 262144 + static_cast<Int64>(file.GetStorage()->Size()));
}

TEST_F(DispCacheLimits, MoreThanFiveHundredIdleEntriesEvictTheFarthest) {
    MakeCache(1 << 30);
    cache->SetParseFactory(&MakeFailingParse);  // no records: files stay empty
    std::vector<SDF::Obj*> contents;
    for (Int32 page = 0; page <= 500; ++page) contents.push_back(IdleAt(page));
    ASSERT_EQ(cache->GetIdleCount(), 501u);
    ASSERT_EQ(cache->GetDiskSize(), 0);
    ContentCacheFile file(cache.get(), 0, false);
    cache->Create(file, "unused", 262144, 0);
    EXPECT_EQ(cache->GetIdleCount(), 500u);
    EXPECT_EQ(cache->FindDisp(contents[500]), nullptr);
    EXPECT_NE(cache->FindDisp(contents[499]), nullptr);
    EXPECT_NE(cache->FindDisp(contents[0]), nullptr);
    EXPECT_EQ(cache->GetDiskSize(), 0);
}

TEST_F(DispCacheLimits, TheAccountIsTheSumOfTheStoragesAndDropsWithThem) {
    MakeCache(1 << 30);
    SDF::Obj* a = IdleAt(1);
    SDF::Obj* b = IdleAt(2);
    auto size_of = [&](SDF::Obj* content) {
        auto disp = cache->FindDisp(content);
        const CacheStorage* storage = disp->GetContentFile().GetStorage();
        return storage ? static_cast<Int64>(storage->Size()) : 0;
    };
    EXPECT_EQ(cache->GetDiskSize(), size_of(a) + size_of(b));
    // A limit below what is idle evicts down to it on the next request.
    cache->SetDiskLimit(262144 * 2);
    ContentCacheFile file(cache.get(), 2, false);
    cache->Create(file, "unused", 262144, 2);
    EXPECT_EQ(cache->FindDisp(a), nullptr);
    EXPECT_EQ(cache->GetDiskSize(), size_of(b));
}

}  // namespace

}  // namespace kzr::PDF::dispjob_test
