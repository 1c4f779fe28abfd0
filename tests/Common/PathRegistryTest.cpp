/*
 * Exercises the registry of resource, cache, settings and temporary folders, from the counted
 * search list up to the process-wide slot and the lookup of a loaded library's folder. The plain
 * registry tests build a local PathRegistry, so they share no state. The free functions work on
 * the one registry of the process, so the tests of them run in a child process through EXPECT_EXIT
 * and report back by exit status alone. Within those helpers the order counts: TMPDIR is set
 * before the first EnsureDefaultPaths, which reads it. The library lookup is fed with handwritten
 * maps files in a temporary file.
 */
#include "Common/PathRegistry.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Common/ClientInfoFetcher.h"
#include "Common/UnicodeUtils.h"
#include "ThreadTestUtil.h"

namespace kzr {
namespace {

UString U(const char* utf8) { return UString(StringRef(utf8)); }

// UTF-8 strings compare by plain vector equality and are readable when a failed check prints them.
std::vector<std::string> Utf8List(const std::vector<UString>& list) {
    std::vector<std::string> out;
    for (const UString& s : list) out.push_back(s.ConvertToUtf8());
    return out;
}

using List = std::vector<std::string>;

// Search list ---------------------------------------------------------------------

TEST(SearchPathSetTest, CountsKeepAFolderAtItsFirstPlaceUntilTheLastRemoval) {
    SearchPathSet set;
    set.Add(U("/a/"));
    set.Add(U("/b/"));
    // A duplicate raises the count of the entry instead of making a second one: /a/ now stands at
    // 2 and keeps its place before /b/.
    set.Add(U("/a/"));
    EXPECT_EQ(Utf8List(set.GetList()), (List{"/a/", "/b/"}));
    EXPECT_EQ(set.GetCount(U("/a/")), 2u);

    // The count falls from 2 to 1, so the entry stays where it was; the next removal takes it to 0
    // and drops it.
    set.Remove(U("/a/"));
    EXPECT_EQ(Utf8List(set.GetList()), (List{"/a/", "/b/"}));
    set.Remove(U("/a/"));
    EXPECT_EQ(Utf8List(set.GetList()), (List{"/b/"}));
    EXPECT_EQ(set.GetCount(U("/a/")), 0u);

    // Removing what is not there changes nothing; adding again goes last.
    set.Remove(U("/a/"));
    set.Remove(U("/never/"));
    set.Add(U("/a/"));
    EXPECT_EQ(Utf8List(set.GetList()), (List{"/b/", "/a/"}));
}

TEST(SearchPathSetTest, ListPastItsInlineEntriesKeepsOrderAndRemovesFromTheMiddle) {
    SearchPathSet set;
    List expected;
    // Forty folders make the list outgrow a small inline store, and the order of adding has to
    // survive that growth.
    for (int i = 0; i < 40; ++i) {
        const std::string folder = "/f" + std::to_string(i) + "/";
        set.Add(U(folder.c_str()));
        expected.push_back(folder);
    }
    set.Remove(U("/f0/"));
    set.Remove(U("/f17/"));
    // The later index is erased first. Erasing the front first would move /f17/ to index 16, and
    // this line would then drop /f18/.
    expected.erase(expected.begin() + 17);
    expected.erase(expected.begin());
    EXPECT_EQ(Utf8List(set.GetList()), expected);
}

TEST(SearchPathSetTest, ConcurrentAddsAndRemovesBalanceOut) {
    SearchPathSet set;
    // An entry that no thread touches shows that the churn around it neither drops nor repeats it.
    set.Add(U("/kept/"));
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop variable changes while the
        // thread runs; the set is captured by reference and outlives the threads, which are joined
        // below.
        threads.emplace_back([&set, t] {
            const std::string own = "/own" + std::to_string(t) + "/";
            for (int i = 0; i < 200; ++i) {
                // Each thread pairs its adds with the same number of removes, so the counts return
                // to 0 however the threads interleave. Since /shared/ can be held by up to 8
                // threads at once, a lost update would leave it on the list or remove it too
                // early.
                set.Add(U("/shared/"));
                set.Add(U(own.c_str()));
                set.Remove(U("/shared/"));
                set.Remove(U(own.c_str()));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(Utf8List(set.GetList()), (List{"/kept/"}));
}

// One registry ----------------------------------------------------------------------

TEST(PathRegistryTest, StartsWithoutTheCurrentFolderOrAnyPath) {
    // The braces matter: with round brackets around UString() the line would declare a function.
    // The empty library folder means that no add-on folders are put on the list.
    PathRegistry r{UString()};
    EXPECT_TRUE(r.GetResourceSearchPaths().empty());
    EXPECT_TRUE(r.GetResourcesPath().Empty());
    EXPECT_TRUE(r.GetCachePath().Empty());
    EXPECT_TRUE(r.GetSettingsFolder().Empty());
    EXPECT_TRUE(r.GetTempPath().Empty());
}

TEST(PathRegistryTest, FilePathAddsItselfAndItsFolderAndRemovesBoth) {
    PathRegistry r{UString()};
    r.AddResourceSearchPath(U("/opt/res/fonts.res"));
    EXPECT_EQ(Utf8List(r.GetResourceSearchPaths()), (List{"/opt/res/fonts.res", "/opt/res/"}));
    r.AddResourceSearchPath(U("/opt/res/"));  // the folder now counts twice
    // Removing the file takes one count from the file and one from its folder. The file goes from
    // 1 to 0 and leaves; the folder goes from 2 to 1 and stays.
    r.RemoveResourceSearchPath(U("/opt/res/fonts.res"));
    EXPECT_EQ(Utf8List(r.GetResourceSearchPaths()), (List{"/opt/res/"}));
    r.RemoveResourceSearchPath(U("/opt/res/"));
    EXPECT_TRUE(r.GetResourceSearchPaths().empty());
}

TEST(PathRegistryTest, PathsAreNormalisedAndEmptyOnesIgnored) {
    struct Case {
        const char* added;
        List list;
    };
    // An added path is cleaned before it is listed: in the second case ".." cancels "a" and "."
    // disappears, and backslashes turn into slashes. An extension marks a file, which brings its
    // folder along; a bare file name has "./" as its folder.
    const Case cases[] = {
        {"", {}},
        {"/opt/a/../b/./fonts/", {"/opt/b/fonts/"}},
        {"/opt\\res\\x.res", {"/opt/res/x.res", "/opt/res/"}},
        {"relative.res", {"relative.res", "./"}},
        {"/opt/fonts", {"/opt/fonts"}},  // no extension: a folder
    };
    for (const Case& c : cases) {
        PathRegistry r{UString()};
        r.AddResourceSearchPath(U(c.added));
        EXPECT_EQ(Utf8List(r.GetResourceSearchPaths()), c.list) << c.added;
        // Removal is given the same raw text as the add, so it has to normalise in the same way,
        // or the cleaned entry would not be found.
        r.RemoveResourceSearchPath(U(c.added));
        EXPECT_TRUE(r.GetResourceSearchPaths().empty()) << c.added;
    }
}

TEST(PathRegistryTest, SetResourcesPathMovesTheSearchEntry) {
    PathRegistry r{UString()};
    // A folder added by hand must survive every change of the resources path below, since only the
    // entry owned by that path may move.
    r.AddResourceSearchPath(U("/fonts/"));
    r.SetResourcesPath(U("/opt/x/../res/"));
    EXPECT_EQ(r.GetResourcesPath().ConvertToUtf8(), "/opt/res/");
    EXPECT_EQ(Utf8List(r.GetResourceSearchPaths()), (List{"/fonts/", "/opt/res/"}));

    // The old entry /opt/res/ is taken off and the new one goes on at the end, so the list never
    // holds two resources paths.
    r.SetResourcesPath(U("/other/"));
    EXPECT_EQ(Utf8List(r.GetResourceSearchPaths()), (List{"/fonts/", "/other/"}));

    // The same path again keeps its place and its single count.
    r.SetResourcesPath(U("/other/"));
    EXPECT_EQ(Utf8List(r.GetResourceSearchPaths()), (List{"/fonts/", "/other/"}));

    // An empty path removes the entry without adding another.
    r.SetResourcesPath(UString());
    EXPECT_TRUE(r.GetResourcesPath().Empty());
    EXPECT_EQ(Utf8List(r.GetResourceSearchPaths()), (List{"/fonts/"}));
}

TEST(PathRegistryTest, AddOnFoldersBesideThePackagedLibraryGoOnTheList) {
    struct Case {
        const char* library_folder;
        List list;
    };
    // The add-on package is looked for beside the library's own package, so the first part of its
    // path is whatever precedes the package folder. From /app/node_modules/norvance/bin/ that is
    // /app/node_modules/. The package is spelled with hyphens under node_modules and with
    // underscores under site-packages, and an ordinary library folder yields nothing.
    const Case cases[] = {
        {"/usr/lib/", {}},
        {"/app/node_modules/norvance/bin/",
         {"/app/node_modules/quillorn-data-extraction/lib",
          "/app/node_modules/quillorn-data-extraction/lib/Gridmorrow",
          "/app/node_modules/quillorn-data-extraction/lib/Pagesift"}},
        {"/usr/lib/python3/site-packages/norvance/",
         {"/usr/lib/python3/site-packages/quillorn_data_extraction/lib",
          "/usr/lib/python3/site-packages/quillorn_data_extraction/lib/Gridmorrow",
          "/usr/lib/python3/site-packages/quillorn_data_extraction/lib/Pagesift"}},
    };
    for (const Case& c : cases) {
        PathRegistry r{U(c.library_folder)};
        EXPECT_EQ(Utf8List(r.GetResourceSearchPaths()), c.list) << c.library_folder;
    }
}

TEST(PathRegistryTest, OnlyTheFirstEnsureFillsAndOnlyWhatIsEmpty) {
    PathRegistry r{UString()};
    // Set before the first fill, so the fill has to leave it alone while it still supplies the
    // empty temporary path.
    r.SetCachePath(U("/my/cache/"));
    EXPECT_TRUE(r.EnsureDefaultPaths());
    EXPECT_EQ(r.GetCachePath().ConvertToUtf8(), "/my/cache/");
    EXPECT_EQ(r.GetTempPath(), PDF::LinuxInfoFetcher().GetDefaultTempPath());
    EXPECT_TRUE(r.GetResourcesPath().Empty());  // no default on Linux
    // The second call returns false and must not put the default back over this value.
    r.SetTempPath(U("/elsewhere/"));
    EXPECT_FALSE(r.EnsureDefaultPaths());
    EXPECT_EQ(r.GetTempPath().ConvertToUtf8(), "/elsewhere/");
}

TEST(PathRegistryTest, ConcurrentFirstEnsureFillsExactlyOnce) {
    // A registry has just one first fill, so each round needs a new one to give the threads
    // another chance to collide.
    for (int round = 0; round < 20; ++round) {
        PathRegistry r{UString()};
        std::atomic<int> fillers{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([&] {
                // True goes to the call that did the filling; the others get false, so the sum
                // over six threads is 1.
                if (r.EnsureDefaultPaths()) ++fillers;
            });
        }
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(fillers.load(), 1);
        EXPECT_FALSE(r.GetTempPath().Empty());
    }
}

// Platform defaults and the slot (each case in a fresh process) --------------------------

bool DefaultsFromEnvironment(const char* tmpdir, const char* expected) {
    if (tmpdir) {
        // The last argument makes setenv replace a TMPDIR inherited from the surrounding
        // environment.
        setenv("TMPDIR", tmpdir, 1);
    } else {
        unsetenv("TMPDIR");
    }
    // The order of the conditions is part of the check, as && runs them from left to right: the
    // temporary path is empty before the first fill, the first fill returns true, the second
    // returns false, and only then are the values compared.
    return PathRegistry::Instance() != nullptr && GetTempPath().Empty() && EnsureDefaultPaths() &&
           !EnsureDefaultPaths() && GetTempPath().ConvertToUtf8() == expected &&
           GetCachePath().ConvertToUtf8() == expected && GetResourcesPath().Empty() &&
           GetResourceSearchPaths().empty() &&
           PDF::GetPlatformInfo()->GetSystemFontFolder().ConvertToUtf8() == "/usr/share/fonts/";
}

TEST(PathRegistryDeathTest, TempAndCacheDefaultToTmpdirElseSlashTmp) {
    // In this style the child starts the test program anew and runs just this test up to the exit
    // statement, so no registry or platform object made by another test is present.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* tmpdir;  // null: unset
        const char* expected;
    };
    // An absolute TMPDIR is taken as written: "/var/tmp" gets no slash added. Without a usable
    // value the default is "/tmp/", which does end in one.
    const Case cases[] = {
        {nullptr, "/tmp/"},
        {"/var/tmp", "/var/tmp"},
        {"/var/tmp/", "/var/tmp/"},
        // A folder that is not there is still the one asked for: what
        // writes there finds out and says so.
        {"/nonexistent/kzr-tmp", "/nonexistent/kzr-tmp"},
        // Empty or relative: temporary files (and the removal of stale
        // ones) would land wherever the program runs.
        {"", "/tmp/"},
        {"tmp", "/tmp/"},
        {"./tmp", "/tmp/"},
        {"../../etc", "/tmp/"},
        {"~/tmp", "/tmp/"},
    };
    for (const Case& c : cases) {
        // The child's result travels as exit status 0 or 1, and the empty pattern accepts whatever
        // it printed.
        EXPECT_EXIT(std::exit(DefaultsFromEnvironment(c.tmpdir, c.expected) ? 0 : 1), testing::ExitedWithCode(0), "")
            << (c.tmpdir ? c.tmpdir : "(unset)");
    }
}

bool FailedFillIsTriedAgain() {
    setenv("TMPDIR", "/tmp/\xff\xfe", 1);  // not UTF-8
    try {
        EnsureDefaultPaths();
        // Reaching this line means the bad bytes were accepted, so the case fails.
        return false;
    } catch (const Uni::UnicodeException&) {
    }
    setenv("TMPDIR", "/var/tmp", 1);
    // True here shows that the failed attempt was not recorded as the first fill.
    return EnsureDefaultPaths() && GetTempPath().ConvertToUtf8() == "/var/tmp";
}

TEST(PathRegistryDeathTest, AFillThatThrowsIsTriedAgainByTheNextCall) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(FailedFillIsTriedAgain() ? 0 : 1), testing::ExitedWithCode(0), "");
}

bool SlotLifecycle() {
    PathRegistry* first = PathRegistry::Instance();  // made on first use
    if (!first || PathRegistry::Instance() != first) return false;
    // These values give the old registry some content, so that the emptiness checked after each
    // step below means something.
    SetTempPath(U("/t/"));
    AddResourceSearchPath(U("/r/"));
    EnsureDefaultPaths();

    DestroyPathRegistry();
    // Gone until made again on purpose: nothing answers, nothing is made.
    if (PathRegistry::Instance() || EnsureDefaultPaths() || !GetTempPath().Empty() || !GetResourceSearchPaths().empty())
        return false;
    // Setters on an empty slot drop their value and must not create a registry as a side effect.
    SetTempPath(U("/ignored/"));
    AddResourceSearchPath(U("/ignored/"));
    if (PathRegistry::Instance()) return false;

    PathRegistry& again = CreatePathRegistry();
    // Creating while a registry exists hands back that one, so references held by callers stay
    // valid.
    if (PathRegistry::Instance() != &again || &CreatePathRegistry() != &again) return false;
    // A new registry: empty, and its defaults are filled once more.
    if (!GetTempPath().Empty() || !GetResourceSearchPaths().empty()) return false;
    if (!EnsureDefaultPaths() || GetTempPath().Empty()) return false;
    DestroyPathRegistry();
    DestroyPathRegistry();  // twice is harmless
    return PathRegistry::Instance() == nullptr;
}

TEST(PathRegistryDeathTest, TerminateEmptiesTheSlotAndOnlyCreateFillsItAgain) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(SlotLifecycle() ? 0 : 1), testing::ExitedWithCode(0), "");
}

// A caller on another thread (the fontconfig set-up) may still use the
// object while terminate empties the slot; the next use makes a new one.
TEST(PlatformInfoTest, AHandleOutlivesTheSlotAndTheSlotFillsAgain) {
    std::shared_ptr<PDF::iClientInfoFetcher> held = PDF::GetPlatformInfo();
    ASSERT_TRUE(PDF::HasPlatformInfo());
    EXPECT_EQ(PDF::GetPlatformInfo(), held);
    // Gives up the slot's own reference; the object lives on through the handle held here.
    PDF::FreePlatformInfo();
    EXPECT_FALSE(PDF::HasPlatformInfo());
    EXPECT_EQ(held->GetSystemFontFolder().ConvertToUtf8(), "/usr/share/fonts/");
    EXPECT_TRUE(held->GetBaseFolder().Empty());
    EXPECT_EQ(held->GetDefaultResourcesPath(), held->GetBaseFolder());
    EXPECT_EQ(held->GetDefaultCachePath(), held->GetDefaultTempPath());
    std::shared_ptr<PDF::iClientInfoFetcher> again = PDF::GetPlatformInfo();
    // The old object is still alive, so the new one cannot have been given its address and the
    // comparison is reliable.
    EXPECT_NE(again, held);
    PDF::FreePlatformInfo();
    PDF::FreePlatformInfo();  // twice is harmless
    EXPECT_FALSE(PDF::HasPlatformInfo());
}

// The toolkit's library folder ----------------------------------------------------------

class LibraryFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This must be a writable array, because mkstemp replaces the six X characters in place.
        char pattern[] = "/tmp/kzr-maps-test-XXXXXX";
        // The file is created here, and its descriptor is closed at once because only the name is
        // needed.
        const int fd = ::mkstemp(pattern);
        ASSERT_GE(fd, 0);
        ::close(fd);
        m_path = pattern;
    }
    void TearDown() override { ::unlink(m_path.c_str()); }
    void Write(const std::string& text) {
        // Opening with "w" truncates, so a second Write in one test replaces the earlier text.
        std::FILE* f = std::fopen(m_path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    std::string Find(const char* name) {
        return FindLoadedLibraryFolder(StringRef(m_path), StringRef(name)).ConvertToUtf8();
    }
    std::string m_path;
};

TEST_F(LibraryFolderTest, FolderOfTheFirstMappingThatNamesTheLibrary) {
    // A path of about 3000 characters has to be read as one line: cut into pieces, it would give a
    // wrong folder for other.so.
    const std::string long_line = "7f0-7f1 r--p 00000000 08:01 1 /" + std::string(3000, 'x') + "/other.so\n";
    Write("55d0-55d1 r-xp 00000000 08:01 10 /usr/bin/tool\n" + long_line +
          "7f00-7f01 r--p 00000000 08:01 20 /opt/My Apps/node_modules/n/libNorvanceC.so\n"
          "7f02-7f03 r-xp 00001000 08:01 20 /second/libNorvanceC.so\n"
          "7f04-7f05 rw-p 00000000 00:00 0 [heap]\n");
    // Two mappings name the library and the first wins. The space in "My Apps" belongs to the
    // path, so the path cannot be taken as the last word of the line.
    EXPECT_EQ(Find("libNorvanceC.so"), "/opt/My Apps/node_modules/n/");
    EXPECT_EQ(Find("other.so"), "/" + std::string(3000, 'x') + "/");
    EXPECT_EQ(Find("libMissing.so"), "");
    // An empty name would be contained in every path, so it has to be answered with nothing.
    EXPECT_EQ(Find(""), "");
}

TEST_F(LibraryFolderTest, DeletedFileAndLinesWithoutAPathGiveTheFolderOrNothing) {
    // The kernel adds this suffix when the mapped file has been unlinked; the folder is still
    // reported.
    Write("7f00-7f01 r--p 00000000 08:01 20 /lib/libNorvanceC.so (deleted)\n");
    EXPECT_EQ(Find("libNorvanceC.so"), "/lib/");
    // A bracketed name is not a file path: it has no slash, hence no folder.
    Write("7f00-7f01 r--p 00000000 00:00 0 [libNorvanceC.so]\n");
    EXPECT_EQ(Find("libNorvanceC.so"), "");
    Write("libNorvanceC.so\n");
    EXPECT_EQ(Find("libNorvanceC.so"), "");
}

TEST(LibraryFolderProcessTest, MissingMapsFileAndAStaticallyLinkedProgramFindNothing) {
    EXPECT_TRUE(FindLoadedLibraryFolder(StringRef("/nonexistent/maps"), StringRef("libc")).Empty());
    // The toolkit is linked into this program, so no mapping of its own library exists.
    EXPECT_TRUE(FindToolkitLibraryFolderInMaps().Empty());
    // This test program does map the C library, which the same reading finds.
    EXPECT_FALSE(FindLoadedLibraryFolder(StringRef("/proc/self/maps"), StringRef("libc.so")).Empty());
}

}  // namespace
}  // namespace kzr
