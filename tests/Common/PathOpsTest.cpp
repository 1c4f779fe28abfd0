/*
 * Runs the PathOps calls, and the NormalizedPath calls beside them, against real files, folders
 * and links. Each test builds a small tree through the fixture's helpers, makes the call, then
 * looks at the disk with std::filesystem, so that a returned true or false is checked against what
 * really happened. The removal tests also check what must survive: link targets, files beside the
 * folder and entries that cannot be deleted. Files made immutable are recorded in the fixture,
 * which has to clear them before its folder can be removed.
 */
#include "Common/PathOps.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/NormalizedPath.h"
#include "Common/UString.h"
#include "Common/UStringRef.h"
#include "Support/ScratchDir.h"

namespace kzr {
namespace {

namespace fs = std::filesystem;

// Each test works in its own fresh folder, removed afterwards.
class PathOpsTest : public ::testing::Test {
protected:
    // The folder itself goes after TearDown, with the scratch object.
    void TearDown() override {
        // The attribute has to go first: an entry still immutable could not be unlinked when the
        // scratch folder is cleaned up. TearDown also runs after a failed or skipped test, so an
        // early return leaves nothing pinned.
        for (const std::string& path : m_immutable) SetImmutable(path, false);
    }

    std::string At(const std::string& relative) const { return m_dir + "/" + relative; }

    // The parent folder must exist already, since ofstream creates none. The temporary stream is
    // closed at the end of its statement, so the contents are written out before the check. A
    // failed ASSERT here leaves only this helper; the calling test goes on.
    void WriteFile(const std::string& relative, const std::string& contents = "x") {
        std::ofstream(At(relative), std::ios::binary) << contents;
        ASSERT_TRUE(fs::exists(At(relative))) << relative;
    }

    // Missing parents are created too, but create_directories returns false when nothing new was
    // made, so asking for an existing folder fails the assertion.
    void MakeDir(const std::string& relative) { ASSERT_TRUE(fs::create_directories(At(relative))); }

    // Sets or clears the immutable attribute, which even root cannot unlink
    // through. False when the file system or the privileges do not allow it.
    static bool SetImmutable(const std::string& path, bool on) {
        // O_NONBLOCK keeps the open from waiting on something like a FIFO; read access is enough
        // to get a descriptor for the ioctl calls.
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) return false;
        int flags = 0;
        // The set call replaces the whole flag word, so the current flags are read first and just
        // the immutable bit is changed; the file's other attributes stay as they were.
        bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        close(fd);
        return ok;
    }

    // Makes the file impossible to remove, by the immutable attribute or, for
    // a user other than root, by a folder without write permission.
    bool MakeUndeletable(const std::string& relative) {
        if (SetImmutable(At(relative), true)) {
            // Recorded only once the attribute is really set, so TearDown has exactly the paths it
            // must release.
            m_immutable.push_back(At(relative));
            return true;
        }
        return false;
    }

    // m_scratch must stay declared before m_dir: members are initialized in declaration order, and
    // m_dir is read from it.
    support::ScratchDir m_scratch{"kzr-pathops"};
    const std::string m_dir = m_scratch.Path().string();
    std::vector<std::string> m_immutable;
};

TEST_F(PathOpsTest, ExistsAndIsDirectory) {
    WriteFile("file");
    MakeDir("dir");
    fs::create_symlink(At("dir"), At("link-to-dir"));
    fs::create_symlink(At("missing"), At("dangling"));

    // Links are followed: link-to-dir counts as a directory, while a link whose target is gone
    // counts as missing. "file/below" is missing because a plain file cannot have entries, and
    // that must come back as false rather than as an error.
    struct Case {
        std::string path;
        bool exists, is_directory;
    } cases[] = {
        {"", false, false},
        {"/", true, true},
        {At("file"), true, false},
        {At("dir"), true, true},
        {At("dir/"), true, true},
        {At("link-to-dir"), true, true},
        {At("dangling"), false, false},
        {At("missing"), false, false},
        {At("file/below"), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathOps::Exists(c.path), c.exists) << c.path;
        EXPECT_EQ(PathOps::IsDirectory(c.path), c.is_directory) << c.path;
        // The one-look answer agrees with the two.
        const PathOps::PathKind kind = !c.exists        ? PathOps::PathKind::e_missing
                                       : c.is_directory ? PathOps::PathKind::e_directory
                                                        : PathOps::PathKind::e_other;
        EXPECT_EQ(PathOps::GetPathKind(c.path), kind) << c.path;
    }
}

TEST_F(PathOpsTest, UnicodePathsAreAskedInTheirUtf8Form) {
    MakeDir("\xC3\xA9t\xC3\xA9");
    WriteFile("\xC3\xA9t\xC3\xA9/\xE6\x96\x87");
    const UString folder(StringRef(At("\xC3\xA9t\xC3\xA9")));
    const UString file(StringRef(At("\xC3\xA9t\xC3\xA9/\xE6\x96\x87")));
    EXPECT_TRUE(PathOps::Exists(UStringRef(folder)));
    EXPECT_TRUE(PathOps::IsDirectory(UStringRef(folder)));
    EXPECT_TRUE(PathOps::Exists(UStringRef(file)));
    EXPECT_FALSE(PathOps::IsDirectory(UStringRef(file)));
    EXPECT_FALSE(PathOps::Exists(UStringRef()));
    // A surrogate without its partner has no valid UTF-8 form, so there is no path to ask about
    // and both answers must be false.
    const Unicode lone_surrogate[] = {'/', 0xDC00};
    EXPECT_FALSE(PathOps::Exists(UStringRef(lone_surrogate, 2)));
    EXPECT_FALSE(PathOps::IsDirectory(UStringRef(lone_surrogate, 2)));
    EXPECT_EQ(PathOps::AbsolutePath(UStringRef(folder)), At("\xC3\xA9t\xC3\xA9"));
    const UString relative(StringRef("r\xC3\xA9l"));
    EXPECT_EQ(NormalizedPath::FromAbsolute(UStringRef(relative)).AsStringRef().ToString(),
              fs::current_path().native() + "/r\xC3\xA9l");
}

TEST_F(PathOpsTest, PathWithAZeroByteIsRefusedRatherThanCut) {
    WriteFile("file");
    // The zero byte is added as a counted string, because a literal would end at it. A system call
    // given c_str() would see just the part before the zero, which here names the existing file; a
    // cut path would therefore answer true or delete it.
    const std::string with_zero = At("file") + std::string(1, '\0') + "tail";
    EXPECT_FALSE(PathOps::Exists(with_zero));
    EXPECT_FALSE(PathOps::IsDirectory(std::string(m_dir) + std::string(1, '\0')));
    EXPECT_FALSE(PathOps::Remove(with_zero));
    EXPECT_FALSE(PathOps::RemoveDirectoryContents(m_dir + std::string(1, '\0') + "x"));
    EXPECT_FALSE(PathOps::RemoveMatching(m_dir + std::string(1, '\0'), "file"));
    EXPECT_TRUE(fs::exists(At("file")));
    // Cut at the zero, this path would create "new", so the next check looks for exactly that
    // folder.
    EXPECT_FALSE(PathOps::CreateDirectories(At("new") + std::string(1, '\0') + "x"));
    EXPECT_FALSE(fs::exists(At("new")));
    EXPECT_THROW(PathOps::GetFileSize(with_zero), Common::Exception);
}

TEST_F(PathOpsTest, CreateDirectories) {
    EXPECT_TRUE(PathOps::CreateDirectories(m_dir));  // exists already
    EXPECT_TRUE(PathOps::CreateDirectories(At("a/b/c")));
    EXPECT_TRUE(fs::is_directory(At("a/b/c")));
    EXPECT_TRUE(PathOps::CreateDirectories(At("x/y/")));
    EXPECT_TRUE(fs::is_directory(At("x/y")));
    EXPECT_FALSE(PathOps::CreateDirectories(""));
    WriteFile("file");
    // An existing folder is a success, but a plain file in the way is a failure, whether it is a
    // parent or the last part of the path.
    EXPECT_FALSE(PathOps::CreateDirectories(At("file/sub")));
    EXPECT_FALSE(PathOps::CreateDirectories(At("file")));
    // The dots are resolved before anything is created: p/./q/../r becomes p/r, so q never appears
    // on disk.
    EXPECT_TRUE(NormalizedPath(StringRef(At("p/./q/../r"))).CreateDirectories());
    EXPECT_TRUE(fs::is_directory(At("p/r")));
    EXPECT_FALSE(fs::exists(At("p/q")));
}

TEST_F(PathOpsTest, Rename) {
    WriteFile("from", "abc");
    MakeDir("dir");
    EXPECT_TRUE(PathOps::Rename(At("from"), At("dir/to")));
    EXPECT_FALSE(fs::exists(At("from")));
    EXPECT_EQ(PathOps::GetFileSize(At("dir/to")), 3u);
    EXPECT_FALSE(PathOps::Rename(At("from"), At("again")));
    // The target's folder is not created on demand, and a failed rename leaves the source in
    // place.
    EXPECT_FALSE(PathOps::Rename(At("dir/to"), At("missing-folder/to")));
    EXPECT_TRUE(fs::exists(At("dir/to")));
}

TEST_F(PathOpsTest, GetFileSizeThrowsTheErrorReportNamingThePath) {
    WriteFile("five", "12345");
    WriteFile("empty", "");
    EXPECT_EQ(PathOps::GetFileSize(At("five")), 5u);
    EXPECT_EQ(PathOps::GetFileSize(At("empty")), 0u);
    // A folder is refused like a missing path, although the system could report a size for it.
    for (const std::string& bad : {At("missing"), m_dir}) {
        try {
            PathOps::GetFileSize(bad);
            ADD_FAILURE() << "no exception for " << bad;
        } catch (const Common::Exception& e) {
            EXPECT_NE(std::string(e.GetMessage()).find(bad), std::string::npos) << e.GetMessage();
        }
    }
}

TEST_F(PathOpsTest, RemoveDirectoryContentsEmptiesTheFolderAndKeepsIt) {
    // An empty or missing folder path counts as already emptied, so the result is true and nothing
    // is created. Remove differs: it returns false for both.
    EXPECT_TRUE(PathOps::RemoveDirectoryContents(""));
    EXPECT_TRUE(PathOps::RemoveDirectoryContents(At("missing")));
    EXPECT_FALSE(fs::exists(At("missing")));

    MakeDir("d/sub/deeper");
    WriteFile("d/sub/deeper/f");
    WriteFile("d/top");
    WriteFile("d/.hidden");
    EXPECT_TRUE(PathOps::RemoveDirectoryContents(At("d")));
    EXPECT_TRUE(fs::is_directory(At("d")));
    EXPECT_TRUE(fs::is_empty(At("d")));

    WriteFile("plain");
    EXPECT_FALSE(PathOps::RemoveDirectoryContents(At("plain")));  // not a folder
    EXPECT_TRUE(fs::exists(At("plain")));
}

TEST_F(PathOpsTest, RemoveFilesFoldersAndNothing) {
    WriteFile("f");
    MakeDir("tree/a/b");
    WriteFile("tree/a/b/leaf");
    EXPECT_TRUE(PathOps::Remove(At("f")));
    EXPECT_FALSE(fs::exists(At("f")));
    EXPECT_TRUE(PathOps::Remove(At("tree")));
    EXPECT_FALSE(fs::exists(At("tree")));
    EXPECT_FALSE(PathOps::Remove(At("missing")));
    EXPECT_FALSE(PathOps::Remove(""));
}

TEST_F(PathOpsTest, RemoveTakesADeepTree) {
    // The removal recurses once per level; the system's path length (two
    // bytes a level at the least) bounds the depth it can meet.
    std::string deep = "deep";
    // Makes 200 levels below "deep" at two bytes each, about 400 bytes of path, short enough for
    // WriteFile to open the leaf by its full name.
    for (int i = 0; i < 200; ++i) deep += "/d";
    ASSERT_TRUE(fs::create_directories(At(deep)));
    WriteFile(deep + "/f");
    EXPECT_TRUE(PathOps::Remove(At("deep")));
    EXPECT_FALSE(fs::exists(At("deep")));
}

TEST_F(PathOpsTest, RemoveKeepsTheFolderWhenAnEntryCannotBeDeleted) {
    MakeDir("d/stuck");
    WriteFile("d/stuck/pinned");
    WriteFile("d/stuck/loose");
    WriteFile("d/other");
    // The skip has to come before the first removal, as the checks below hold only if the file
    // really is pinned.
    if (!MakeUndeletable("d/stuck/pinned")) GTEST_SKIP() << "cannot make a file undeletable here";
    // One failure does not stop the work: everything that can go is removed, whatever order the
    // entries are listed in, and the result is still false. Only d, stuck and pinned remain, so
    // the two later calls run into the same file.
    EXPECT_FALSE(PathOps::Remove(At("d")));
    EXPECT_TRUE(fs::exists(At("d/stuck/pinned")));
    EXPECT_FALSE(fs::exists(At("d/stuck/loose")));
    EXPECT_FALSE(fs::exists(At("d/other")));
    EXPECT_FALSE(PathOps::RemoveDirectoryContents(At("d")));
    EXPECT_FALSE(PathOps::RemoveMatching(At("d"), "stuck"));
}

TEST_F(PathOpsTest, RemovalNeverFollowsALinkOutOfTheFolder) {
    MakeDir("outside/inner");
    WriteFile("outside/keep");
    WriteFile("outside/inner/keep-too");
    MakeDir("victim");
    fs::create_directory_symlink(At("outside"), At("victim/link-dir"));
    fs::create_symlink(At("outside/keep"), At("victim/link-file"));
    fs::create_directory_symlink(At("outside"), At("victim/tmp-link"));

    EXPECT_TRUE(PathOps::RemoveMatching(At("victim"), "tmp"));
    // symlink_status looks at the link itself, where a plain exists would follow it to its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(At("victim/tmp-link"))));
    EXPECT_TRUE(PathOps::Remove(At("victim/link-dir")));
    // victim still holds link-file at this point, so removing the whole tree also has to unlink a
    // link without touching its target.
    EXPECT_TRUE(PathOps::Remove(At("victim")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(At("victim"))));
    EXPECT_TRUE(fs::exists(At("outside/keep")));
    EXPECT_TRUE(fs::exists(At("outside/inner/keep-too")));
}

// The text may stand anywhere in the name, as in a.tmp1 and tmpdir, and a matching folder goes
// with all it holds.
TEST_F(PathOpsTest, RemoveMatchingRemovesEntriesWhoseNamesHoldTheText) {
    WriteFile("a.tmp1");
    WriteFile("b.txt");
    MakeDir("tmpdir/inside");
    WriteFile("tmpdir/inside/f");
    EXPECT_TRUE(PathOps::RemoveMatching(m_dir, "tmp"));
    EXPECT_FALSE(fs::exists(At("a.tmp1")));
    EXPECT_FALSE(fs::exists(At("tmpdir")));
    EXPECT_TRUE(fs::exists(At("b.txt")));

    EXPECT_TRUE(PathOps::RemoveMatching("", "x"));
    EXPECT_TRUE(PathOps::RemoveMatching(At("missing"), "x"));
    // An empty text is part of every name, so b.txt, kept by the first call, goes now.
    EXPECT_TRUE(PathOps::RemoveMatching(m_dir, ""));  // empties the folder
    EXPECT_TRUE(fs::is_empty(m_dir));
}

TEST_F(PathOpsTest, RemoveMatchingTakesNamesAsListedNotAsPaths) {
    // A name with backslashes and dots must not be read as a way up: the
    // entry removed is the one listed, not ../keep-tmp beside the folder.
    MakeDir("folder");
    WriteFile("keep-tmp");
    // On Linux a backslash is an ordinary character in a name, so this creates a single file
    // inside folder. Turning it into a slash would make the path point at the keep-tmp one level
    // up.
    WriteFile("folder/..\\keep-tmp");
    EXPECT_TRUE(PathOps::RemoveMatching(At("folder"), "tmp"));
    EXPECT_TRUE(fs::is_empty(At("folder")));
    EXPECT_TRUE(fs::exists(At("keep-tmp")));
}

TEST_F(PathOpsTest, AbsolutePathJoinsRelativePathsToTheCurrentFolder) {
    const std::string cwd = fs::current_path().native();
    // An empty path stays empty instead of becoming the current folder. The other cases show a
    // plain join: dot parts are kept as written, and none of the paths has to exist.
    EXPECT_EQ(PathOps::AbsolutePath(""), "");
    EXPECT_EQ(PathOps::AbsolutePath("/x/../y"), "/x/../y");
    EXPECT_EQ(PathOps::AbsolutePath("a/../b"), cwd + "/a/../b");
    EXPECT_EQ(NormalizedPath::FromAbsolute("a/./b").AsStringRef().ToString(), cwd + "/a/./b");
}

}  // namespace
}  // namespace kzr
