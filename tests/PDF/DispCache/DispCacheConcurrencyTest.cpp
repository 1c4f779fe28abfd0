// Readers following display lists while their jobs write them, and many jobs
// and readers under a byte limit that evicts and refuses. Run under
// ThreadSanitizer too (-DKZR_TSAN=ON).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "PDF/DispCache/CacheStorage.h"
#include "PDF/DispCache/DispCache.h"
#include "PDF/DispCache/DispCacheFiles.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "DispJobFakes.h"

namespace kzr::PDF::dispjob_test {

namespace {

using namespace std::chrono_literals;

// Reads view as a reader follows it: range by range as they are published,
// entering the nested list of every form record ('F') at once (the job is
// writing it then), as "[...]".
std::string Follow(DispCache& cache, DispView& view, const SDF::Obj* parent, const std::vector<SDF::Obj*>& forms,
                   std::size_t& next_form, std::string& end) {
    std::string out;
    DispReadPosition pos;
    ContentCacheFile& file = view.GetDisp()->GetContentFile();
    for (;;) {
        UInt64 begin = 0;
        UInt64 stop = 0;
        try {
            const DispReadStatus status = view.Next(pos, begin, stop, nullptr);
            if (status != DispReadStatus::kRange) {
                end = "end";
                return out;
            }
        } catch (const CacheException&) {
            end = "cache";
            return out;
        } catch (const Common::Exception& e) {
            end = e.GetMessage();
            return out;
        }
        for (UInt64 at = begin; at < stop;) {
            const UInt8* p = nullptr;
            const UInt8* seg_end = nullptr;
            auto keep = file.MapForReader(at, p, seg_end);
            if (!keep || !p) {
                end = "unmapped";
                return out;
            }
            const UInt64 n = std::min<UInt64>(static_cast<UInt64>(seg_end - p), stop - at);
            for (UInt64 i = 0; i < n; ++i) {
                const char c = static_cast<char>(p[i]);
                out.push_back(c);
                if (c == 'F' && next_form < forms.size()) {
                    DispView* nested = cache.FindDispView(forms[next_form++], parent);
                    std::string nested_end;
                    out += "[" + ReadAll(*nested, &nested_end) + "]";
                }
            }
            at += n;
        }
    }
}

class DispCacheConcurrency : public ::testing::Test {
protected:
    void SetUp() override { Scripts::Get().Reset(); }
    void TearDown() override {
        Scripts::Get().OpenGate();
        cache.reset();
        Scripts::Get().Reset();
    }
    SDF::Obj* NewObject() { return SDF::SDFDoc::CreateIndirectDict(doc); }

    SDF::SDFDoc doc;
    std::unique_ptr<DispCache> cache;
};

TEST_F(DispCacheConcurrency, ReadersFollowAListAndItsFormsAsTheyAreWritten) {
    cache = std::make_unique<DispCache>(DispCache::kDefaultDiskLimit, false, std::string());
    cache->SetParseFactory(&MakeScriptedParse);
    SDF::Obj* page = NewObject();
    std::vector<SDF::Obj*> forms;
    std::vector<std::string> script;
    std::string expected;
    // More than one chunk of records, turns of varied length, and forms whose
    // records lie between the page's ranges.
    for (int i = 0; i < 300000; ++i) {
        if (i % 20000 == 10000) {
            SDF::Obj* form = NewObject();
            std::vector<std::string> form_script;
            std::string form_list;
            for (int j = 0; j < 3000; ++j) {
                const std::string token(1, static_cast<char>('A' + j % 5));
                form_script.push_back(token);
                form_list += token;
            }
            Scripts::Get().Set(form, form_script);
            forms.push_back(form);
            script.push_back("!nest:" + std::to_string(forms.size() - 1));
            expected += "F[" + form_list + "]";
            continue;
        }
        if (i % 97 == 0) script.push_back("!turn");
        const std::string token(1, static_cast<char>('a' + i % 26));
        script.push_back(token);
        expected += token;
    }
    Scripts::Get().nested = forms;
    Scripts::Get().Set(page, script);

    constexpr int kReaders = 4;
    std::vector<std::string> lists(kReaders);
    std::vector<std::string> ends(kReaders);
    std::vector<std::thread> readers;
    std::vector<int> ids(kReaders);
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&, r] {
            // Readers join at different points of the job.
            std::this_thread::sleep_for(std::chrono::milliseconds(r * 3));
            DispView* view = cache->GetView(page, &ids[static_cast<std::size_t>(r)]);
            std::size_t next_form = 0;
            lists[static_cast<std::size_t>(r)] =
                Follow(*cache, *view, page, forms, next_form, ends[static_cast<std::size_t>(r)]);
            cache->ReleaseReader(&ids[static_cast<std::size_t>(r)], view);
        });
    }
    for (auto& t : readers) t.join();
    for (int r = 0; r < kReaders; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(ends[static_cast<std::size_t>(r)], "end");
        EXPECT_EQ(lists[static_cast<std::size_t>(r)].size(), expected.size());
        EXPECT_TRUE(lists[static_cast<std::size_t>(r)] == expected);
    }
}

TEST_F(DispCacheConcurrency, ManyJobsAndReadersUnderATightLimit) {
    // Room for a few content files only: running jobs are refused growth
    // (their lists end caching-failed), idle ones are evicted.
    cache = std::make_unique<DispCache>(8 * 262144, false, std::string());
    cache->SetParseFactory(&MakeScriptedParse);
    constexpr int kContents = 12;
    std::vector<SDF::Obj*> contents;
    std::vector<std::string> expected;
    for (int c = 0; c < kContents; ++c) {
        contents.push_back(NewObject());
        std::vector<std::string> script;
        std::string list;
        // Above one chunk for half of them.
        const int records = (c % 2) ? 300000 : 20000;
        for (int i = 0; i < records; ++i) {
            if (i % 500 == 0) script.push_back("!turn");
            const std::string token(1, static_cast<char>('a' + (i + c) % 26));
            script.push_back(token);
            list += token;
        }
        Scripts::Get().Set(contents.back(), script);
        expected.push_back(list);
    }

    constexpr int kThreads = 6;
    std::atomic<int> bad{0};
    std::atomic<int> complete{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t) * 7919u + 1u);
            int me = 0;
            for (int round = 0; round < 12; ++round) {
                const std::size_t c = random() % kContents;
                cache->SetCurrentPage(static_cast<Int32>(random() % 20));
                DispView* view = cache->GetView(contents[c], &me);
                std::string end;
                // Some readers leave early, as a closed page does.
                const bool early = random() % 4 == 0;
                std::string got;
                if (!early) got = ReadAll(*view, &end);
                cache->ReleaseReader(&me, view);
                if (early) {
                    cache->AbandonView(contents[c]);
                    continue;
                }
                if (expected[c].compare(0, got.size(), got) != 0) ++bad;
                if (end == "end") {
                    if (got.size() != expected[c].size()) ++bad;
                    ++complete;
                } else if (end.rfind("cache:", 0) == 0) {
                    ++failed;
                } else {
                    ++bad;
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(complete.load() + failed.load(), 0);

    // Once every job is over, the account is the sum of what is left.
    for (SDF::Obj* content : contents) {
        ASSERT_TRUE([&] {
            for (int i = 0; i < 20000; ++i) {
                auto disp = cache->FindDisp(content);
                if (!disp || disp->IsDone()) return true;
                std::this_thread::sleep_for(1ms);
            }
            return false;
        }());
    }
    EXPECT_EQ(cache->GetRunningJobs(), 0);
    Int64 sum = 0;
    for (SDF::Obj* content : contents) {
        if (auto disp = cache->FindDisp(content)) {
            if (const CacheStorage* s = disp->GetContentFile().GetStorage()) sum += static_cast<Int64>(s->Size());
            if (const CacheStorage* s = disp->GetImageFile().GetStorage()) sum += static_cast<Int64>(s->Size());
        }
    }
    EXPECT_EQ(cache->GetDiskSize(), sum);
    EXPECT_LE(cache->GetDiskSize(), cache->GetDiskLimit());
}

// A Disp can be idle while its job thread still has to take the cache's
// mutex: the job's last release comes before the MakeIdle that follows it,
// and a reader can come and go in between. Here the job lets go of its use
// early and takes the mutex once the gate opens, which it does as soon as an
// eviction is under way. Eviction must not join such a job with the mutex
// held. A deadlock cannot be undone, so the watchdog reports it and ends the
// program rather than leave ctest waiting.
TEST_F(DispCacheConcurrency, EvictingAnIdleJobThatStillWaitsForTheCacheDoesNotDeadlock) {
    cache = std::make_unique<DispCache>(DispCache::kDefaultDiskLimit, false, std::string());
    cache->SetParseFactory(&MakeScriptedParse);
    // Two idle entries where one may stay: the one far from page 1 goes.
    cache->SetMaxEntries(1);
    SDF::Obj* kept = NewObject();
    Scripts::Get().Set(kept, {"a"});
    int reader = 0;
    cache->SetCurrentPage(1);
    DispView* kept_view = cache->GetView(kept, &reader);
    EXPECT_EQ(ReadAll(*kept_view), "a");
    cache->ReleaseReader(&reader, kept_view);

    auto until = [](auto pred) {
        for (int i = 0; i < 20000 && !pred(); ++i) std::this_thread::sleep_for(1ms);
        return pred();
    };
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        Scripts::Get().CloseGate();
        SDF::Obj* victim = NewObject();
        Scripts::Get().Set(victim, {"b", "!idle", "!cachelock"});
        cache->SetCurrentPage(10);
        DispView* view = cache->GetView(victim, &reader);
        cache->ReleaseReader(&reader, view);
        cache->SetCurrentPage(-1);
        ASSERT_TRUE(until([&] {
            auto disp = cache->FindDisp(kept);
            return disp && disp->IsDone() && cache->GetIdleCount() == 2 && Scripts::Get().waiting.load() == 1;
        }));

        std::atomic<bool> created{false};
        std::thread evictor([&] {
            ContentCacheFile file(cache.get(), 1, false);
            cache->Create(file, "unused", 0, 1);
            created = true;
        });
        // The gate opens once the evictor holds the mutex or has taken the
        // victim out of the cache.
        std::recursive_mutex& mutex = cache->GetMutex();
        for (;;) {
            if (!mutex.try_lock()) break;
            const bool out = cache->GetDispCount() < 2;
            mutex.unlock();
            if (out || created) break;
            std::this_thread::sleep_for(50us);
        }
        Scripts::Get().OpenGate();

        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (!created && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        if (!created) {
            std::fprintf(stderr,
                         "[  FAILED  ] DispCacheConcurrency.EvictingAnIdleJobThatStillWaitsForTheCacheDoesNotDeadlock: "
                         "round %d: deadlock: Create has not returned after 120 s; the eviction joins a job that waits "
                         "for the cache's mutex\n",
                         round);
            std::fflush(stderr);
            std::_Exit(1);
        }
        evictor.join();
        EXPECT_EQ(cache->FindDisp(victim), nullptr);
        EXPECT_NE(cache->FindDisp(kept), nullptr);
        EXPECT_EQ(cache->GetDispCount(), 1u);
        EXPECT_EQ(cache->GetIdleCount(), 1u);
        EXPECT_EQ(cache->GetRunningJobs(), 0);
        // The victim's files left the account; the kept one's are all of it.
        const CacheStorage* storage = cache->FindDisp(kept)->GetContentFile().GetStorage();
        EXPECT_EQ(cache->GetDiskSize(), storage ? static_cast<Int64>(storage->Size()) : 0);
    }
}

}  // namespace

}  // namespace kzr::PDF::dispjob_test
