/*
 * Runs RecentlyUsedCache on real folders and compares three things that must agree: the list in
 * memory, the text of record.kzr and the PNG files present. The constructor takes the lock file
 * beside the folder and matches record and files, so tests lay out the folder before Make and look
 * at the result after it. Touch, StoreBitmap and CopyEntry then move names to the front, and
 * trimming removes them from the back. Locks, the user, resource limits and the one warning belong
 * to a whole process, so tests that need them use a child process. Tests of the singleton set the
 * cache path first, then destroy the instance and clear the path at the end.
 */
#include "PDF/BitmapCache/RecentlyUsedCache.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/PathRegistry.h"
#include "Common/WarningCapture.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "SDF/StreamDocServices.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

namespace fs = std::filesystem;
using support::ReadFile;
using support::ScratchDir;
using support::WriteFile;

// An owner other than the test's user. Giving a file to it needs privileges, so the cases that use
// it are passed over where lchown fails.
constexpr uid_t kOtherUser = 54321;

// Keeps the order of the list, most recently used first, so comparisons check the order as well as
// the names.
std::vector<std::string> Names(const RecentlyUsedCache& cache) {
    std::vector<std::string> names;
    for (const RecentlyUsedEntry& e : cache.GetEntries()) names.push_back(e.name);
    return names;
}

// Runs body in a child process and answers its exit status (-1 for a
// signal): process-wide state (the one warning, limits, the user) stays
// out of this test program.
int InChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // 99 is what the child reports if code is never set; an exception from body gives 98.
        // Bodies should return other values, so that a failing number points to one step.
        int code = 99;
        try {
            code = body();
        } catch (...) {
            // An exception must not leave the child: it would unwind into the copied test runner
            // and go on with the tests there. For the same reason the child ends with _exit, which
            // runs no exit handlers and flushes no copied stdio buffers.
            code = 98;
        }
        ::_exit(code);
    }
    int status = 0;
    // -2 means that the child could not be started or waited for, which keeps it apart from an
    // exit status and from -1 for a signal.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether a lock of this process waits for a lock another holds ("->" lines
// of /proc/locks).
bool ThisProcessWaitsForALock() {
    std::ifstream locks("/proc/locks");
    const std::string me = std::to_string(::getpid());
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, arrow, kind, mode, type, pid;
        // A waiting line reads like "1: -> POSIX ADVISORY WRITE 4242 ...", so the sixth field is
        // the process id. A lock that is held has no arrow; its second field is the kind, and the
        // comparison with "->" leaves it out.
        fields >> number >> arrow >> kind >> mode >> type >> pid;
        if (arrow == "->" && pid == me) return true;
    }
    return false;
}

// Each test gets its own scratch base. The cache folder and the lock file are neighbours in it, so
// emptying the folder does not touch the lock.
class RecentlyUsedCacheTest : public ::testing::Test {
protected:
    std::string Folder() const { return m_base.File("recently_used_cache"); }
    std::string InFolder(const std::string& name) const { return Folder() + "/" + name; }
    std::string LockPath() const { return m_base.File("recently_used_cache.lock.kzr"); }
    // Not for use after Make: the constructor makes the folder itself, and mkdir fails on one that
    // exists.
    void MakeFolder() const { ASSERT_EQ(::mkdir(Folder().c_str(), 0700), 0); }
    void PutFile(const std::string& name, std::size_t size) const {
        ASSERT_TRUE(WriteFile(InFolder(name), std::string(size, 'x')));
    }
    void PutRecord(const std::string& lines) const {
        ASSERT_TRUE(WriteFile(InFolder("record.kzr"), "DT_50\n0.35\n0\n" + lines));
    }
    bool Exists(const std::string& path) const {
        // lstat looks at the name itself, so a symbolic link counts as present even when its
        // target is gone.
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0;
    }
    // Construction already syncs the folder with the record and may delete files. Put files and
    // record in place before this call unless the test is about an empty start.
    std::unique_ptr<RecentlyUsedCache> Make() const { return std::make_unique<RecentlyUsedCache>(m_base.Path().string()); }
    // Whether another process gets the lock file at once: 0 yes, 1 no, 2 it
    // cannot open it.
    int LockFromChild() const {
        // The question has to come from another process: fcntl locks do not conflict within one
        // process, and closing a descriptor of the file here would drop the lock the cache holds.
        // A forked child does not inherit record locks.
        return InChild([&]() {
            const int fd = ::open(LockPath().c_str(), O_RDWR);
            if (fd < 0) return 2;
            // Zero start and length cover the whole file, however long it is.
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            // F_SETLK answers at once where F_SETLKW would wait, so a held lock shows as 1 and
            // does not hang the test.
            return ::fcntl(fd, F_SETLK, &lock) == 0 ? 0 : 1;
        });
    }

    ScratchDir m_base{"kzr-bitmapcache"};
};

// A missing record is not an empty one: with no list to compare with, the files are left alone,
// and no record is written until something changes.
TEST_F(RecentlyUsedCacheTest, WithoutRecordTheListIsEmptyAndNothingIsDeleted) {
    MakeFolder();
    PutFile("x.png", 10);
    PutFile("other", 3);
    auto cache = Make();
    EXPECT_TRUE(cache->GetEntries().empty());
    EXPECT_TRUE(Exists(InFolder("x.png")));
    EXPECT_TRUE(Exists(InFolder("other")));
    EXPECT_FALSE(Exists(InFolder("record.kzr")));
    EXPECT_EQ(cache->GetRecordPath(), InFolder("record.kzr"));
    EXPECT_EQ(cache->GetLockPath(), LockPath());
    // The lock lies beside the folder: one zero byte, made when missing.
    EXPECT_EQ(ReadFile(LockPath()), std::string(1, '\0'));
    struct stat st;
    ASSERT_EQ(::stat(Folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(LockPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    cache.reset();
    EXPECT_TRUE(Exists(LockPath()));  // never deleted
}

// Neither a nor a/b exists beforehand, so the constructor has to make the whole chain down to the
// cache folder.
TEST_F(RecentlyUsedCacheTest, FolderIsMadePrivateWithItsParents) {
    const std::string base = m_base.File("a/b");
    RecentlyUsedCache cache(base);
    struct stat st;
    ASSERT_EQ(::stat((base + "/recently_used_cache").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Of three entries only a keeps its place: b has no file, and Page does not match page.png because
// names are compared with their case. The record is then rewritten with the total 10. A file named
// lock.kzr inside the folder survives although no entry lists it.
TEST_F(RecentlyUsedCacheTest, SyncDeletesUnlistedFilesAndDropsNamesWithoutFile) {
    MakeFolder();
    PutRecord("a 0 0 0 10\nb 0 0 0 20\nPage 0 0 0 5\n");
    PutFile("a.png", 10);
    PutFile("page.png", 5);  // differs from the entry only in case
    PutFile("stray.png", 7);
    PutFile("a.jpg", 7);     // the entry's file is a.png only
    PutFile("lock.kzr", 1);
    auto cache = Make();
    EXPECT_EQ(Names(*cache), std::vector<std::string>{"a"});
    EXPECT_EQ(cache->GetTotal(), 10);
    EXPECT_TRUE(Exists(InFolder("a.png")));
    EXPECT_TRUE(Exists(InFolder("lock.kzr")));
    EXPECT_FALSE(Exists(InFolder("page.png")));
    EXPECT_FALSE(Exists(InFolder("stray.png")));
    EXPECT_FALSE(Exists(InFolder("a.jpg")));
    EXPECT_EQ(ReadFile(InFolder("record.kzr")), "DT_50\n0.35\n10\na 0 0 0 10\n");
}

TEST_F(RecentlyUsedCacheTest, RecordIsLeftAloneWhenEveryNameHasItsFile) {
    MakeFolder();
    const std::string record = "DT_50\n0.35\n999\na 0 0 0 10\nb 1 2 3 20\n";
    ASSERT_TRUE(WriteFile(InFolder("record.kzr"), record));
    PutFile("a.png", 10);
    PutFile("b.png", 20);
    PutFile("stray.png", 7);
    auto cache = Make();
    EXPECT_EQ(Names(*cache), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(cache->GetTotal(), 30);  // from the entries, not line 3
    EXPECT_EQ(cache->GetEntries().back().reserved[1], 2u);
    EXPECT_FALSE(Exists(InFolder("stray.png")));
    EXPECT_EQ(ReadFile(InFolder("record.kzr")), record);
}

// The sizes in the record are only claims. The files measure 100 and 3, so the total is 103 and
// not 4000000001, and the corrected sizes are written back.
TEST_F(RecentlyUsedCacheTest, ClaimedSizesYieldToTheFilesPresent) {
    MakeFolder();
    PutRecord("a 0 0 0 1\nb 0 0 0 4000000000\n");
    PutFile("a.png", 100);
    PutFile("b.png", 3);
    auto cache = Make();
    EXPECT_EQ(cache->GetTotal(), 103);
    EXPECT_EQ(ReadFile(InFolder("record.kzr")), "DT_50\n0.35\n103\na 0 0 0 100\nb 0 0 0 3\n");
}

// The old list is not carried over: the files and the record itself go, but the folder stays. The
// lock file stays too, as it lies beside the folder.
TEST_F(RecentlyUsedCacheTest, RecordOfAnotherVersionEmptiesTheFolder) {
    MakeFolder();
    ASSERT_TRUE(WriteFile(InFolder("record.kzr"), "DT_50\n0.34\n0\na 0 0 0 10\n"));
    PutFile("a.png", 10);
    PutFile("b.png", 10);
    auto cache = Make();
    EXPECT_TRUE(cache->GetEntries().empty());
    EXPECT_TRUE(Exists(Folder()));
    EXPECT_TRUE(m_base.Entries().count("recently_used_cache.lock.kzr"));
    EXPECT_TRUE(fs::is_empty(Folder()));
}

// The first three names are refused when the record is parsed. "linked" is a well-formed name and
// gets past that step, so it has to be caught when its file is looked at.
TEST_F(RecentlyUsedCacheTest, RecordNamingPathsOutsideTheFolderTouchesNothingThere) {
    MakeFolder();
    const std::string outside = m_base.Write("victim.png", "keep");
    const std::string outside_dir = m_base.File("sub");
    ASSERT_EQ(::mkdir(outside_dir.c_str(), 0700), 0);
    ASSERT_TRUE(WriteFile(outside_dir + "/x.png", "keep"));
    PutRecord("../victim 0 0 0 4\n../sub/x 0 0 0 4\n/tmp/x 0 0 0 4\nlinked 0 0 0 4\n");
    // A listed name whose file is a link: the link goes, its target stays.
    ASSERT_EQ(::symlink(outside.c_str(), InFolder("linked.png").c_str()), 0);
    auto cache = Make();
    EXPECT_TRUE(cache->GetEntries().empty());
    EXPECT_FALSE(Exists(InFolder("linked.png")));
    EXPECT_EQ(ReadFile(outside), "keep");
    EXPECT_EQ(ReadFile(outside_dir + "/x.png"), "keep");
    // Filling the cache past its limit never reaches them either.
    for (int i = 0; i < 30; ++i) cache->Touch(UString(("e" + std::to_string(i)).c_str()));
    EXPECT_EQ(ReadFile(outside), "keep");
    EXPECT_EQ(ReadFile(outside_dir + "/x.png"), "keep");
}

// The linked record would list a, whose file exists, so an empty list proves it was not read.
// Touch must then put a regular file in the link's place and leave the link's target as it was.
TEST_F(RecentlyUsedCacheTest, RecordThatIsALinkIsNeitherReadNorWrittenThrough) {
    MakeFolder();
    const std::string elsewhere = m_base.Write("elsewhere.kzr", "DT_50\n0.35\n0\na 0 0 0 10\n");
    ASSERT_EQ(::symlink(elsewhere.c_str(), InFolder("record.kzr").c_str()), 0);
    PutFile("a.png", 10);
    auto cache = Make();
    EXPECT_TRUE(cache->GetEntries().empty());
    cache->Touch(UString("b"));
    EXPECT_EQ(ReadFile(elsewhere), "DT_50\n0.35\n0\na 0 0 0 10\n");
    EXPECT_FALSE(fs::is_symlink(InFolder("record.kzr")));
    // The size is 0 because there is no b.png; Touch accepts a name without a file.
    EXPECT_EQ(ReadFile(InFolder("record.kzr")), "DT_50\n0.35\n0\nb 0 0 0 0\n");
}

// Touch takes the size from the file on disk, which is where 30000 + 22000 = 52000 comes from.
// Touching b again moves its entry and adds no second one.
TEST_F(RecentlyUsedCacheTest, TouchPutsTheNameFirstAndWritesTheRecord) {
    auto cache = Make();
    PutFile("a.png", 30000);
    PutFile("b.png", 22000);
    cache->Touch(UString("b"));
    cache->Touch(UString("a"));
    EXPECT_EQ(Names(*cache), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ReadFile(InFolder("record.kzr")), "DT_50\n0.35\n52000\na 0 0 0 30000\nb 0 0 0 22000\n");
    cache->Touch(UString("b"));
    EXPECT_EQ(Names(*cache), (std::vector<std::string>{"b", "a"}));
    // A new instance reads the same list back.
    cache.reset();
    // The old instance goes first, so the order can only come from the record it left behind.
    cache = Make();
    EXPECT_EQ(Names(*cache), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(cache->GetTotal(), 52000);
}

// Three names plus 22 make 25, which is still within the limit. From the front the list is then
// f21 to f0, a, c, b. Adding g makes 26, so b goes with its file and c becomes the last. The total
// is 25 files of 100 bytes, 2500.
TEST_F(RecentlyUsedCacheTest, TheTwentySixthEntryEvictsTheLeastRecentlyUsedFirst) {
    auto cache = Make();
    // The file has to exist before Touch, or the entry would get the size 0.
    auto touch = [&](const std::string& name) {
        PutFile(name + ".png", 100);
        cache->Touch(UString(name.c_str()));
    };
    touch("a");
    touch("b");
    touch("c");
    // Moves a from the back to the front, without which a and not b would be evicted.
    touch("a");  // b is now the least recently used
    for (int i = 0; i < 22; ++i) touch("f" + std::to_string(i));
    EXPECT_EQ(cache->GetEntries().size(), 25u);
    EXPECT_TRUE(Exists(InFolder("b.png")));
    touch("g");
    EXPECT_EQ(cache->GetEntries().size(), 25u);
    EXPECT_EQ(cache->GetEntries().back().name, "c");
    EXPECT_FALSE(Exists(InFolder("b.png")));
    EXPECT_TRUE(Exists(InFolder("c.png")));
    EXPECT_TRUE(Exists(InFolder("a.png")));
    EXPECT_EQ(cache->GetTotal(), 2500);
}

// e0 is the oldest of 25 entries and its file is already gone. The 26th name forces trimming,
// which must drop e0 although there is nothing to delete. That leaves 24 files of 10 bytes and
// "new" with 0, so 240.
TEST_F(RecentlyUsedCacheTest, AnEntryWhoseFileVanishedIsDroppedByTrimming) {
    auto cache = Make();
    for (int i = 0; i < 25; ++i) {
        const std::string name = "e" + std::to_string(i);
        PutFile(name + ".png", 10);
        cache->Touch(UString(name.c_str()));
    }
    ASSERT_EQ(::unlink(InFolder("e0.png").c_str()), 0);
    cache->Touch(UString("new"));
    EXPECT_EQ(cache->GetEntries().size(), 25u);
    EXPECT_EQ(cache->GetEntries().back().name, "e1");
    EXPECT_EQ(cache->GetTotal(), 240);
}

TEST_F(RecentlyUsedCacheTest, BytesOverTheLimitEvictFromTheBack) {
    // Sparse files: their sizes count, their blocks are not used.
    const UInt64 big = 76ull << 20;
    // Twenty times both files is 3040 MiB. With less room a limit taken from the free space could
    // be lower than 150 MiB and evict for another reason than the one tested here.
    if (m_base.FreeBytes() < 20 * 2 * big) GTEST_SKIP() << "the fraction limit would decide first";
    auto cache = Make();
    for (const char* name : {"old", "new"}) {
        const std::string file = InFolder(std::string(name) + ".png");
        ASSERT_TRUE(WriteFile(file, "x"));
        // Growing a one-byte file by truncate leaves a hole, so the size reads 76 MiB without that
        // much being written.
        ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(big)), 0);
        cache->Touch(UString(name));
    }
    // 152 MiB is over 150 MiB: the older goes.
    EXPECT_EQ(Names(*cache), std::vector<std::string>{"new"});
    EXPECT_FALSE(Exists(InFolder("old.png")));
    EXPECT_EQ(cache->GetTotal(), static_cast<Int64>(big));
    // 76 MiB needs no purge, but exactly kMaxBytes does: the limit is already reached at its own
    // value, not one byte later.
    EXPECT_FALSE(cache->NeedsPurge(static_cast<UInt64>(cache->GetTotal())));
    EXPECT_TRUE(cache->NeedsPurge(RecentlyUsedCache::kMaxBytes));
}

// The copy is made only while the source is the first entry, as it is right after it was stored or
// touched. The new name goes in front and the source keeps its entry and its file.
TEST_F(RecentlyUsedCacheTest, CopyEntryFollowsTheMostRecentName) {
    auto cache = Make();
    PutFile("a.png", 12);
    cache->Touch(UString("a"));
    cache->CopyEntry(UString("a"), UString("b"));
    EXPECT_EQ(Names(*cache), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(ReadFile(InFolder("b.png")), std::string(12, 'x'));
    EXPECT_TRUE(Exists(InFolder("a.png")));
    // a is no longer first: nothing happens.
    cache->CopyEntry(UString("a"), UString("c"));
    EXPECT_FALSE(Exists(InFolder("c.png")));
    // The copy never replaces a file that is there.
    PutFile("d.png", 1);
    // b is first at this point, so the call gets as far as the copy and fails only because d.png
    // exists.
    EXPECT_THROW(cache->CopyEntry(UString("b"), UString("d")), Common::Exception);
    EXPECT_EQ(ReadFile(InFolder("d.png")), "x");
}

// Slashes are encoded, so the whole path becomes one file name and the ".." in its middle is plain
// text. FindEntry takes the name as the caller knows it and gives the path of the encoded file.
TEST_F(RecentlyUsedCacheTest, PathNamesAreStoredEncodedInsideTheFolder) {
    auto cache = Make();
    const UString name("/docs/u/../doc.pdf");
    // 2 x 2 pixels of 4 bytes, with a stride of 8, need 16 bytes.
    std::vector<UInt8> px(4 * 4, 0x80);
    ASSERT_TRUE(cache->StoreBitmap(name, px.data(), 2, 2, 8));
    EXPECT_TRUE(Exists(InFolder("%2Fdocs%2Fu%2F..%2Fdoc.pdf.png")));
    std::string path;
    EXPECT_TRUE(cache->FindEntry(name, path));
    EXPECT_EQ(path, InFolder("%2Fdocs%2Fu%2F..%2Fdoc.pdf.png"));
    EXPECT_FALSE(cache->FindEntry(UString("missing"), path));
    // A name of 300 bytes is too long to store, and Touch reports that by throwing.
    EXPECT_THROW(cache->Touch(UString(std::string(300, 'n').c_str())), Common::Exception);
}

// An outside decoder reads the file, so a mistake in the encoder cannot be hidden by a matching
// one in a reader of our own.
TEST_F(RecentlyUsedCacheTest, StoredBitmapIsAPngOfThePixels) {
    KZR_REQUIRE_TOOL("pngtopam");
    auto cache = Make();
    // 3 x 2 pixels, a stride with padding.
    const UInt8 rows[2][16] = {{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 9, 9, 9, 9},
                               {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 9, 9, 9, 9}};
    // A row has 3 x 4 = 12 bytes of pixels and 4 of padding. The padding is filled with 9, so it
    // would show in the output if the stride were taken for the width.
    ASSERT_TRUE(cache->StoreBitmap(UString("page"), &rows[0][0], 3, 2, 16));
    // -alphapam asks for four channels, which keeps alpha values such as 128, 40 and 80 in the
    // comparison.
    const auto run = support::RunCommand({"pngtopam", "-alphapam", InFolder("page.png")}, support::ErrorOutput::e_discard);
    ASSERT_EQ(run.status, 0);
    const std::string header = "P7\nWIDTH 3\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    ASSERT_EQ(run.output.substr(0, header.size()), header);
    std::string expected;
    // Takes 12 of the 16 bytes, leaving out the padding.
    for (const auto& row : rows) expected.append(reinterpret_cast<const char*>(row), 12);
    EXPECT_EQ(run.output.substr(header.size()), expected);
    EXPECT_EQ(Names(*cache), std::vector<std::string>{"page"});
    // The entry must hold the size of the finished PNG, not that of the 32 bytes of pixels passed
    // in.
    EXPECT_EQ(cache->GetEntries().front().size, fs::file_size(InFolder("page.png")));
    struct stat st;
    ASSERT_EQ(::stat(InFolder("page.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// 4 threads store 12 names each, 48 in all, so 23 must be evicted while other threads are storing.
// Which 25 remain depends on timing; the test asks only that list, folder and record agree.
TEST_F(RecentlyUsedCacheTest, ThreadsStoringAtOnceLeaveAListThatMatchesTheFolder) {
    auto cache = Make();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop changes it while threads start. The cache is shared by
        // reference and outlives the threads, which are joined before the reset.
        threads.emplace_back([&cache, t]() {
            std::vector<UInt8> px(8 * 8 * 4, static_cast<UInt8>(t * 40));
            for (int i = 0; i < 12; ++i) {
                const std::string name = "t" + std::to_string(t) + "-" + std::to_string(i);
                EXPECT_TRUE(cache->StoreBitmap(UString(name.c_str()), px.data(), 8, 8, 32));
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(cache->GetEntries().size(), 25u);
    std::set<std::string> expected = {"record.kzr"};
    for (const RecentlyUsedEntry& e : cache->GetEntries()) expected.insert(e.name + ".png");
    std::set<std::string> present;
    for (const auto& entry : fs::directory_iterator(Folder())) present.insert(entry.path().filename().string());
    // Equal sets rule out both a listed name without its file and a leftover, such as an evicted
    // PNG or a temporary file.
    EXPECT_EQ(present, expected);
    cache.reset();
    // The new instance has only the record to go by, so this checks that the last write held the
    // full list.
    EXPECT_EQ(Make()->GetEntries().size(), 25u);
}

// Refused set-ups: the constructor throws and nothing is made or read there.
struct Refusal {
    const char* why;
    // Builds one set-up below an empty base. On false the case is passed over with a note and does
    // not count as a failure.
    std::function<bool(const std::string& base)> prepare;  // false: the machine cannot show it
};

// lchown changes a link itself and not its target. It fails without privileges, and that becomes
// the false that passes over the case.
bool Chown(const std::string& path) { return ::lchown(path.c_str(), kOtherUser, kOtherUser) == 0; }

TEST_F(RecentlyUsedCacheTest, FoldersAndLockFilesOthersCouldChangeAreRefused) {
    // Modes are set by a separate chmod because the umask can take bits away from what mkdir or
    // the file's creation asks for: with 022, a mkdir with 0777 gives 0755 and the case would test
    // nothing.
    const Refusal cases[] = {
        {"folder writable by others",
         [](const std::string& b) { return ::mkdir((b + "/recently_used_cache").c_str(), 0700) == 0 &&
                                           ::chmod((b + "/recently_used_cache").c_str(), 0777) == 0; }},
        {"folder writable by the group",
         [](const std::string& b) { return ::mkdir((b + "/recently_used_cache").c_str(), 0700) == 0 &&
                                           ::chmod((b + "/recently_used_cache").c_str(), 0770) == 0; }},
        {"folder of another user",
         [](const std::string& b) { return ::mkdir((b + "/recently_used_cache").c_str(), 0700) == 0 &&
                                           Chown(b + "/recently_used_cache"); }},
        {"folder is a link to a private folder",
         [](const std::string& b) { return ::mkdir((b + "/real").c_str(), 0700) == 0 &&
                                           ::symlink("real", (b + "/recently_used_cache").c_str()) == 0; }},
        {"lock file writable by others",
         [](const std::string& b) { return WriteFile(b + "/recently_used_cache.lock.kzr", std::string(1, '\0')) &&
                                           ::chmod((b + "/recently_used_cache.lock.kzr").c_str(), 0666) == 0; }},
        {"lock file of another user",
         [](const std::string& b) { return WriteFile(b + "/recently_used_cache.lock.kzr", std::string(1, '\0')) &&
                                           ::chmod((b + "/recently_used_cache.lock.kzr").c_str(), 0600) == 0 &&
                                           Chown(b + "/recently_used_cache.lock.kzr"); }},
        {"lock file is a link",
         [](const std::string& b) { return WriteFile(b + "/target", "t") &&
                                           ::symlink("target", (b + "/recently_used_cache.lock.kzr").c_str()) == 0; }},
        {"lock file has a second link",
         [](const std::string& b) { return WriteFile(b + "/target", "t") &&
                                           ::chmod((b + "/target").c_str(), 0600) == 0 &&
                                           ::link((b + "/target").c_str(),
                                                  (b + "/recently_used_cache.lock.kzr").c_str()) == 0; }},
        {"lock file is a FIFO",
         [](const std::string& b) { return ::mkfifo((b + "/recently_used_cache.lock.kzr").c_str(), 0600) == 0; }},
        {"base writable by others without the sticky bit",
         [](const std::string& b) { return ::chmod(b.c_str(), 0777) == 0; }},
    };
    for (const Refusal& c : cases) {
        // A new base for each case, so that what one set-up leaves behind cannot be the reason the
        // next one is refused.
        ScratchDir scratch("kzr-bitmapcache-refused");
        const std::string base = scratch.Path().string();
        if (!c.prepare(base)) {
            ::chmod(base.c_str(), 0700);
            std::cerr << "not shown on this machine: " << c.why << "\n";
            continue;
        }
        EXPECT_THROW(RecentlyUsedCache cache(base), Common::Exception) << c.why;
        // Nothing was made where it was refused.
        EXPECT_FALSE(fs::exists(base + "/real/record.kzr")) << c.why;
        // Taking the lock through the link could have written to the target; its single "t" must
        // still be there.
        if (fs::exists(base + "/target")) EXPECT_EQ(ReadFile(base + "/target"), "t") << c.why;
        ::chmod(base.c_str(), 0700);
    }
    // A sticky shared base (as /tmp) is taken; the folder in it is ours.
    ScratchDir shared("kzr-bitmapcache-sticky");
    // With the sticky bit a user cannot rename or delete entries that belong to someone else, so a
    // base open to everybody can still hold a private folder.
    ASSERT_EQ(::chmod(shared.Path().c_str(), 01777), 0);
    EXPECT_NO_THROW(RecentlyUsedCache cache(shared.Path().string()));
    ::chmod(shared.Path().c_str(), 0700);
}

// The lock is taken by the constructor and given up by the destructor, so the child is refused (1)
// before the reset and served (0) after it.
TEST_F(RecentlyUsedCacheTest, TheLockKeepsOtherProcessesOutForTheInstancesLife) {
    auto cache = Make();
    EXPECT_EQ(LockFromChild(), 1);
    cache.reset();
    EXPECT_EQ(LockFromChild(), 0);
}

TEST_F(RecentlyUsedCacheTest, TheSingletonAndTheRenameHook) {
    // An instance left by an earlier test would keep its old folder. It has to go before the path
    // is set, since the path is used when the next instance is made.
    RecentlyUsedCache::DestroyInstance();
    SetCachePath(UString(m_base.Path().string().c_str()));
    // Without an instance a rename makes none.
    RecentlyUsedCache::NotifyRenamed(UString("a"), UString("b"));
    EXPECT_FALSE(Exists(Folder()));

    RecentlyUsedCache& cache = RecentlyUsedCache::GetInstance();
    EXPECT_EQ(&cache, &RecentlyUsedCache::GetInstance());
    EXPECT_EQ(cache.GetFolderPath(), Folder());
    std::vector<UInt8> px(16, 7);
    ASSERT_TRUE(cache.StoreBitmap(UString("a"), px.data(), 2, 2, 8));
    // StoreBitmap has just put a in front, which the copy behind a rename requires.
    RecentlyUsedCache::NotifyRenamed(UString("a"), UString("b"));
    EXPECT_EQ(Names(cache), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(ReadFile(InFolder("b.png")), ReadFile(InFolder("a.png")));
    // A failing copy (the target is there) stays inside the cache.
    PutFile("c.png", 1);
    // The same copy throws when CopyEntry is called directly. Here the call must return normally,
    // and c must not enter the list.
    RecentlyUsedCache::NotifyRenamed(UString("b"), UString("c"));
    EXPECT_EQ(Names(cache), (std::vector<std::string>{"b", "a"}));

    // The setting matters when the singleton is made. With the old instance still there,
    // GetInstance would hand that one out and not fail.
    RecentlyUsedCache::DestroyInstance();
    SDF::SetDiskCachingEnabledByDefault(false);
    try {
        RecentlyUsedCache::GetInstance();
        ADD_FAILURE() << "no failure with disk caching off";
    } catch (const Common::Exception& e) {
        const std::string message = e.GetMessage();
        // rfind with position 0 can match only at the start, so this checks the prefix; the reason
        // may stand anywhere after it.
        EXPECT_EQ(message.rfind("Unable to create RecentlyUsedCache Singleton: ", 0), 0u) << message;
        EXPECT_NE(message.find("User disabled Disk Caching in Norvance"), std::string::npos) << message;
    }
    // Both settings are process-wide and would reach later tests if they were not put back.
    SDF::SetDiskCachingEnabledByDefault(true);
    SetCachePath(UString());
}

// Goes through SDFDoc::Save and not through NotifyRenamed, so it also covers the link between the
// document code and the cache.
TEST_F(RecentlyUsedCacheTest, ADocumentSavedUnderAnotherPathTakesItsEntryAlong) {
    RecentlyUsedCache::DestroyInstance();
    SetCachePath(UString(m_base.Path().string().c_str()));
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
    const std::string bytes = pdf.Build("/Root 1 0 R");
    SDF::SDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), false, 0);
    const std::string first = m_base.File("first.pdf");
    const std::string second = m_base.File("second.pdf");
    // The document came from memory, so this save gives it its first path and is no move. The
    // second save moves it from first to second.
    doc.Save(UString(first.c_str()), 0, nullptr, "%PDF-1.7");

    RecentlyUsedCache& cache = RecentlyUsedCache::GetInstance();
    std::vector<UInt8> px(16, 3);
    // The entry is stored under the document's path, the name the rename will look for, and is
    // first in the list when the next save happens.
    ASSERT_TRUE(cache.StoreBitmap(UString(first.c_str()), px.data(), 2, 2, 8));
    doc.Save(UString(second.c_str()), 0, nullptr, "%PDF-1.7");
    // The list holds encoded names, so the expected paths are encoded too. The copy under the new
    // path comes first and the old entry stays behind it.
    const std::vector<std::string> expected = {EncodeEntryName(second), EncodeEntryName(first)};
    EXPECT_EQ(Names(cache), expected);
    EXPECT_EQ(ReadFile(InFolder(expected[0] + ".png")), ReadFile(InFolder(expected[1] + ".png")));
    RecentlyUsedCache::DestroyInstance();
    SetCachePath(UString());
}

// Another process holds the lock file: the thread that makes the singleton
// waits for it, but without the cache's mutex, so a document's rename (which
// only asks whether there is an instance) goes on meanwhile. Before, it waited
// for the other process as long as that one kept its cache.
TEST_F(RecentlyUsedCacheTest, WaitingForAnotherProcessesLockHoldsUpNoOtherThread) {
    using namespace std::chrono_literals;
    RecentlyUsedCache::DestroyInstance();
    const std::string base = m_base.Path().string();
    SetCachePath(UString(base.c_str()));
    // The child writes a byte to ready once it holds the lock; the parent closes release to let it
    // go. Each side closes the ends it does not use. If the child kept its own write end of
    // release, its read would not see the end of the pipe and it would not stop.
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(300);  // never outlives a test that lost track of it
        ::close(ready[0]);
        ::close(release[1]);
        int code = 0;
        try {
            // The constructor returns only with the lock held, so the byte written after it tells
            // the parent that the lock is taken.
            RecentlyUsedCache holder(base);
            char c = 1;
            if (::write(ready[1], &c, 1) != 1) code = 2;
            // Blocks until the parent closes its end, where read gives 0. The holder is destroyed
            // when this block is left.
            while (::read(release[0], &c, 1) > 0) {
            }
        } catch (...) {
            code = 3;
        }
        ::_exit(code);
    }
    ASSERT_GT(pid, 0);
    ::close(ready[1]);
    ::close(release[0]);
    char c = 0;
    // If the child failed before writing, the pipe ends and read gives 0, not 1. That works
    // because the parent has closed its own copy of the write end.
    ASSERT_EQ(::read(ready[0], &c, 1), 1) << "the other process holds no lock";
    ::close(ready[0]);

    // Stays null until GetInstance has returned in the maker thread, so null below means that it
    // is still waiting.
    std::atomic<RecentlyUsedCache*> made{nullptr};
    std::thread maker([&] {
        try {
            made = &RecentlyUsedCache::GetInstance();
        } catch (...) {
        }
    });
    // Asks the kernel whether the wait has begun; a fixed sleep could let the rename run before
    // the maker reaches the lock. Gives up after 10000 rounds of at least 1 ms.
    for (int i = 0; i < 10000 && !ThisProcessWaitsForALock(); ++i) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(ThisProcessWaitsForALock()) << "the singleton does not wait for the other process";
    EXPECT_EQ(made.load(), nullptr);

    std::atomic<bool> renamed{false};
    std::thread renamer([&] {
        RecentlyUsedCache::NotifyRenamed(UString("a"), UString("b"));
        renamed = true;
    });
    // A bounded wait in place of a join, so a blocked rename is reported as a failure and does not
    // hang the test at this point.
    for (int i = 0; i < 30000 && !renamed; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(renamed.load()) << "a rename waited 30 s for another process's lock file";
    // Still null: the rename finished while the maker was waiting, not after it.
    EXPECT_EQ(made.load(), nullptr);

    // The other process lets go: the singleton is made and holds the lock.
    ::close(release[1]);
    int status = 0;
    // Status 0 shows that the child made its cache, sent its byte and ended in the normal way.
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Joined only after the child has let go, because until then the maker cannot finish.
    maker.join();
    renamer.join();
    ASSERT_NE(made.load(), nullptr);
    EXPECT_EQ(made.load(), &RecentlyUsedCache::GetInstance());
    EXPECT_EQ(made.load()->GetFolderPath(), Folder());
    // The lock has passed to this process, so another child is now refused.
    EXPECT_EQ(LockFromChild(), 1);
    RecentlyUsedCache::DestroyInstance();
    SetCachePath(UString());
}

// Disk full: the write fails (here through the file size limit), the cache
// turns off with one warning for the process, and its callers go on.
TEST_F(RecentlyUsedCacheTest, DiskFullTurnsTheCacheOffWithOneWarning) {
    const std::string base = m_base.Path().string();
    // The limit cannot be undone for the rest of the run and the warning comes once per process,
    // so both stay in a child. Each step returns its own number, and the parent's check shows
    // which one failed.
    const int code = InChild([&]() {
        Common::WarningCapture warnings;
        // Made before the limit is set, so that only the later write of a bitmap can fail.
        // Ignoring SIGXFSZ then makes that write return an error; by default the signal would end
        // the process.
        RecentlyUsedCache cache(base);
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {64, 64};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
        std::vector<UInt8> px(64 * 64 * 4);
        // Varied pixels in 16384 bytes, so the PNG is sure to exceed the 64 bytes a file may have.
        for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<UInt8>(i * 7);
        if (cache.StoreBitmap(UString("a"), px.data(), 64, 64, 256)) return 11;
        if (!cache.IsOff()) return 12;
        // Once off, the cache refuses further bitmaps without a second warning, which the count of
        // 1 confirms.
        if (cache.StoreBitmap(UString("b"), px.data(), 64, 64, 256)) return 13;
        if (warnings.Count() != 1 || !warnings.Contains("The bitmap cache is off")) return 14;
        return 0;
    });
    EXPECT_EQ(code, 0);
    // Neither the target nor the temporary file may be left after a failed write.
    EXPECT_FALSE(Exists(InFolder("a.png")));
    EXPECT_FALSE(Exists(InFolder(".bitmap.png.new")));
}

// A read-only folder: shown by a user other than root, which the child
// becomes when the test runs as root.
TEST_F(RecentlyUsedCacheTest, ReadOnlyFolderTurnsTheCacheOffWithOneWarning) {
    const std::string base = m_base.Path().string();
    const uid_t nobody = 65534;
    // The child has to make the cache folder as the new user, so the base must belong to that user
    // first.
    if (::geteuid() == 0 && ::chown(base.c_str(), nobody, nobody) != 0) GTEST_SKIP() << "cannot hand the folder over";
    const int code = InChild([&]() {
        // Root is not held back by permission bits, so the test would show nothing as root. The
        // group is changed first because after setuid the process may no longer change it.
        if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) return 20;
        Common::WarningCapture warnings;
        RecentlyUsedCache cache(base);
        // Without the write bit no file can be created in the folder. The cache exists already, so
        // the failure comes from the store and not from the constructor.
        if (::chmod(cache.GetFolderPath().c_str(), 0500) != 0) return 21;
        std::vector<UInt8> px(16, 1);
        if (cache.StoreBitmap(UString("a"), px.data(), 2, 2, 8)) return 22;
        if (cache.StoreBitmap(UString("b"), px.data(), 2, 2, 8)) return 23;
        if (!cache.IsOff() || warnings.Count() != 1) return 24;
        // The whole base read-only: no instance, and no second warning.
        ::chmod(cache.GetFolderPath().c_str(), 0700);
        std::error_code ignored;
        // Folder and lock file are removed so that an instance would have to make them anew, which
        // the read-only base then prevents.
        fs::remove_all(cache.GetFolderPath(), ignored);
        fs::remove(cache.GetLockPath(), ignored);
        ::chmod(base.c_str(), 0500);
        SetCachePath(UString(base.c_str()));
        // This call answers a failed creation with null and does not throw. The second call
        // repeats the failure, and the count must still be 1 over the first cache and both
        // attempts.
        if (RecentlyUsedCache::GetInstanceOrNull() != nullptr) return 25;
        if (RecentlyUsedCache::GetInstanceOrNull() != nullptr) return 26;
        return warnings.Count() == 1 ? 0 : 27;
    });
    ::chmod(base.c_str(), 0700);
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace kzr::PDF
