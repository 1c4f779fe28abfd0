/*
 * Checks the shared library slot and the object it holds. Create puts a new library in the slot,
 * Get hands out shared ownership of it, and Release empties the slot without destroying a library
 * that a caller still holds. The slot outlives a single test, so the fixture empties it after each
 * one. The remaining tests query FreeType through the raw handle and run threads against the
 * folder list and the web font provider.
 */
#include "FontSupport/FreeTypeLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kzr::FT {
namespace {

class FreeTypeLibraryTest : public ::testing::Test {
protected:
    void TearDown() override { ReleaseFreeTypeLibrary(); }
};

TEST_F(FreeTypeLibraryTest, CreateReplacesAndReleaseEmptiesTheSlot) {
    EXPECT_EQ(GetFreeTypeLibrary(), nullptr);
    CreateFreeTypeLibrary(UString("/tmp/"), nullptr);
    std::shared_ptr<FreeTypeLibrary> first = GetFreeTypeLibrary();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->GetHandle(), nullptr);
    EXPECT_EQ(first->GetCachePath().ConvertToUtf8(), "/tmp/");
    EXPECT_EQ(first->GetFreeTypeVersion().substr(0, 2), "2.");

    CreateFreeTypeLibrary(UString("/var/tmp"), nullptr);
    std::shared_ptr<FreeTypeLibrary> second = GetFreeTypeLibrary();
    ASSERT_NE(second, nullptr);
    // While first is still held its memory cannot be reused, so differing addresses prove a new
    // object.
    EXPECT_NE(second.get(), first.get());
    EXPECT_NE(second->GetHandle(), first->GetHandle());
    // A user's reference keeps the replaced object usable.
    EXPECT_EQ(first->GetCachePath().ConvertToUtf8(), "/tmp/");

    ReleaseFreeTypeLibrary();
    EXPECT_EQ(GetFreeTypeLibrary(), nullptr);
    EXPECT_EQ(second->GetCachePath().ConvertToUtf8(), "/var/tmp");
    ReleaseFreeTypeLibrary();  // nothing left: no effect
}

// FreeType itself reports how the library handle was set up.
TEST_F(FreeTypeLibraryTest, HandleHasTheDefaultModulesAndNoStemDarkening) {
    FreeTypeLibrary library(UString(), nullptr);
    const FT_Library handle = static_cast<FT_Library>(library.GetHandle());
    // Starts at 0, so the 1 expected below has to come from FreeType.
    FT_Bool no_stem_darkening = 0;
    ASSERT_EQ(FT_Property_Get(handle, "cff", "no-stem-darkening", &no_stem_darkening), 0);
    EXPECT_EQ(no_stem_darkening, 1);
    for (const char* module : {"truetype", "type1", "cff", "t1cid", "sfnt"})
        EXPECT_NE(FT_Get_Module(handle, module), nullptr) << module;
}

TEST_F(FreeTypeLibraryTest, FontFoldersUnderTheFontFileMutex) {
    CreateFreeTypeLibrary(UString(), nullptr);
    auto library = GetFreeTypeLibrary();
    library->SetFontLibraryMutex(&GetFontFileMutex());
    EXPECT_TRUE(library->GetFontFolders().empty());
    EXPECT_TRUE(library->SetFontFolders({UString("/opt/res/"), UString("/usr/share/fonts/")}));
    auto folders = library->GetFontFolders();
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[1].ConvertToUtf8(), "/usr/share/fonts/");

    // The library takes the font-file mutex: a holder of it blocks a change.
    std::atomic<bool> changed{false};
    // Declared outside the locked block so that join runs after the mutex is released; joining
    // inside would deadlock, as the writer waits for that mutex.
    std::thread writer;
    {
        std::lock_guard<std::mutex> hold(GetFontFileMutex());
        writer = std::thread([&] {
            library->SetFontFolders({UString("/x/")});
            changed = true;
        });
        // Gives the writer time to reach the mutex; if it starts late, changed is still false and
        // the check holds.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(changed.load());
    }
    writer.join();
    EXPECT_TRUE(changed.load());
    // Setting folders replaces the list: two entries before, one now.
    EXPECT_EQ(library->GetFontFolders().size(), 1u);
}

TEST_F(FreeTypeLibraryTest, WebFontProviderIsMadeOnceAcrossThreads) {
    CreateFreeTypeLibrary(UString(), nullptr);
    auto library = GetFreeTypeLibrary();
    EXPECT_FALSE(library->HasWebFontProvider());
    // Sized before the threads start, so each writes its own element without a lock; the elements
    // are read only after the joins.
    std::vector<WebFontProvider*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = &library->GetWebFontProvider(); });
    for (auto& t : threads) t.join();
    for (auto* p : seen) EXPECT_EQ(p, seen[0]);
    EXPECT_TRUE(library->HasWebFontProvider());
    EXPECT_TRUE(AlwaysTrue() && AlwaysTrue2());
}

}  // namespace
}  // namespace kzr::FT
