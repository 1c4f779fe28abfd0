/*
 * Runs the temporary-file storage, the sub-folder it writes into and the mapped blocks against the
 * real file system. The fixture supplies a root folder m_root and a sub-folder path m_sub; a test
 * puts files, links or folders there, calls the code and then looks at the disk with lstat, plain
 * streams or PathOps. The sub-folder name and temporary path are set through free functions and
 * shared by the storages, so a test that changes them affects the storages it uses afterwards. A
 * storage first has just a path; the file appears when it is opened or a filter is created, and
 * goes with the storage unless told otherwise.
 */
#include "SDF/TempFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/PathOps.h"
#include "Common/PathRegistry.h"
#include "Common/ProcessIdentity.h"
#include "Common/TempFilePrefix.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "SDF/MappedTempFile.h"
#include "Support/PrivateTempFolder.h"

namespace kzr::SDF {
namespace {

// Reads until Get returns a negative value. The result stays an int until it is stored, so that
// byte 0xFF arrives as 255 and is not mistaken for the end.
std::string ReadAll(Filters::Filter& filter) {
    Filters::FilterReader reader(&filter);
    std::string out;
    for (int c = reader.Get(); c >= 0; c = reader.Get()) out.push_back(static_cast<char>(c));
    return out;
}

void Append(TempFileStorage& storage, const std::string& text) {
    Filters::FilterPtr out = storage.CreateWriteFilter();
    // Without the seek a second call would not reliably add behind the first: "hello " and then
    // "world" must give "hello world".
    out->Seek(0, Filters::e_end);
    Filters::FilterWriter writer(out.get());
    writer.WriteBuffer(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    // Pushes buffered bytes on, so that callers can look at the file as soon as this returns.
    writer.Flush();
}

// Reads by path through a stream of its own, so it sees the file and not the storage's view of it.
// A file that cannot be opened gives "", which fails a comparison with non-empty text.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// lstat looks at the link itself; stat would describe its target and fail on a dangling link.
bool IsLink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Keeps the permission bits together with setuid, setgid and sticky. The failure value 0xFFFF lies
// above the largest masked value, 07777, so a missing entry cannot match an expected mode.
unsigned Mode(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFFu;
}

// The id of a process that has ended (a child, reaped).
Int32 EndedProcessId() {
    const pid_t child = ::fork();
    // _exit skips the exit handlers and stream buffers inherited from the test process, which
    // would otherwise run or be written twice.
    if (child == 0) ::_exit(0);
    // The wait reaps the child. Until then its id would still belong to a zombie, which the system
    // goes on counting as an existing process.
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<Int32>(child);
}

// Every test gets its own temporary folder (TMPDIR and the registry point to
// it) and the default sub-folder name.
class TempFileTest : public test::PrivateTempFolder {
protected:
    std::string Utf8(const UString& text) { return text.ConvertToUtf8(); }
};

TEST_F(TempFileTest, PathsAreNamedByProcessAndUuidInsideThePrivateSubfolder) {
    TempFileStorage a, b;
    const std::string path_a = Utf8(a.GetTempFilePath());
    const std::string path_b = Utf8(b.GetTempFilePath());
    EXPECT_NE(path_a, path_b);
    // The process part lets a later clean-up tell whose file it is. The 36 characters after this
    // start are the length of a UUID as text: 32 hex digits and four hyphens.
    const std::string start = m_sub + "/Kzr-" + GetProcessInstanceId() + "-";
    for (const std::string& path : {path_a, path_b}) {
        ASSERT_EQ(path.compare(0, start.size(), start), 0) << path;
        EXPECT_EQ(path.size(), start.size() + 36) << path;
    }
    EXPECT_EQ(Mode(m_sub), 0700u);
    EXPECT_FALSE(PathOps::Exists(path_a));  // only a path so far
    // The first call settles the name; an extension given later changes nothing.
    EXPECT_EQ(Utf8(a.GetTempFilePath(".other")), path_a);
}

TEST_F(TempFileTest, ExtensionIsAppendedUnlessItHoldsAForbiddenCharacter) {
    struct Case {
        // A std::string with an explicit length, because one case has a NUL inside: as a C string
        // its four characters would end after ".t".
        std::string extension;
        bool kept;
    };
    const Case cases[] = {{".temp", true}, {".a.b", true}, {"x:y", false}, {"/../up", false}, {"\\x", false},
                          {"?", false},    {"*", false},   {"<", false},   {">", false},      {"\"", false},
                          {std::string(".t\0x", 4), false}};
    for (const Case& c : cases) {
        TempFileStorage storage;
        const std::string path = Utf8(storage.GetTempFilePath(StringRef(c.extension.data(), c.extension.size())));
        const std::string name = path.substr(path.rfind('/') + 1);
        // "Kzr-", the process part, a hyphen and 36 characters. With a process part of n
        // characters that is 41 + n, and ".temp" makes it 46 + n.
        const std::size_t plain = std::string("Kzr-").size() + GetProcessInstanceId().size() + 1 + 36;
        // A refused extension is dropped whole, not stripped of the bad character: "x:y" must
        // leave the plain length, not two characters more.
        EXPECT_EQ(name.size(), c.kept ? plain + c.extension.size() : plain) << path;
        // Checked for refused extensions too: "/../up" taken literally would lead out of the
        // sub-folder.
        EXPECT_EQ(path.compare(0, m_sub.size() + 1, m_sub + "/"), 0) << path;
    }
}

TEST_F(TempFileTest, FileIsPrivateAndFiltersFollowItsGrowth) {
    TempFileStorage storage;
    // Asking for a read filter is enough to create the file, though nothing was written; the mode
    // check below relies on it.
    Filters::FilterPtr before = storage.CreateReadFilter();
    EXPECT_EQ(ReadAll(*before), "");
    const std::string path = Utf8(storage.GetTempFilePath());
    EXPECT_EQ(Mode(path), 0600u);

    Append(storage, "hello ");
    EXPECT_EQ(ReadAll(*storage.CreateReadFilter()), "hello ");
    Append(storage, "world");
    // Two filters open at once must not share a position: if they did, the second would find
    // nothing after the first was read to its end.
    Filters::FilterPtr first = storage.CreateReadFilter();
    Filters::FilterPtr second = storage.CreateReadFilter();
    EXPECT_EQ(ReadAll(*first), "hello world");
    EXPECT_EQ(ReadAll(*second), "hello world");  // independent readers
    storage.OpenTempFile();                       // open already: nothing changes
    EXPECT_EQ(FileText(path), "hello world");
}

TEST_F(TempFileTest, DestructionRemovesTheFileUnlessTheFlagWasCleared) {
    std::string removed, kept;
    {
        TempFileStorage storage;
        Append(storage, "x");
        removed = Utf8(storage.GetTempFilePath());
        // Without this check the test for absence below would also pass if no file had ever been
        // made.
        ASSERT_TRUE(PathOps::Exists(removed));
    }
    EXPECT_FALSE(PathOps::Exists(removed));
    {
        TempFileStorage storage;
        Append(storage, "kept");
        storage.SetRemoveOnDestruction(false);
        // Taken inside the block, as the path is needed after the storage has gone.
        kept = Utf8(storage.GetTempFilePath());
    }
    EXPECT_EQ(FileText(kept), "kept");
}

TEST_F(TempFileTest, CloseAndRemoveAnswersWhetherNothingIsLeft) {
    TempFileStorage never_used;
    // A storage that never had a file has nothing left to remove, which counts as success.
    EXPECT_TRUE(never_used.CloseAndRemove());

    // A folder in the file's place cannot be removed as a file: the three
    // attempts fail and it stays.
    std::string path;
    {
        TempFileStorage storage;
        path = Utf8(storage.GetTempFilePath());
        // Works because GetTempFilePath only settles the name, so the place is still free for a
        // folder.
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        // A folder with something in it also withstands a removal meant for empty folders.
        std::ofstream(path + "/inside") << "x";
        // The storage is destroyed right after this, so the check behind the block also covers the
        // destructor's own attempt.
        EXPECT_FALSE(storage.CloseAndRemove());
    }
    EXPECT_TRUE(PathOps::IsDirectory(path));
}

TEST_F(TempFileTest, CopyToReplacesTheDestinationOrKeepsTheReason) {
    TempFileStorage storage;
    Append(storage, "copied bytes");
    const std::string destination = m_root + "/out.pdf";
    // 22 characters against the 12 of the copy: a copy that wrote over the old file without
    // cutting it would leave a tail of ten.
    std::ofstream(destination) << "old and longer content";
    EXPECT_TRUE(storage.CopyTo(UString(StringRef(destination))));
    EXPECT_EQ(FileText(destination), "copied bytes");
    EXPECT_TRUE(storage.GetLastError().Empty());

    // The parent folder does not exist, and the copy is expected to fail rather than make it.
    EXPECT_FALSE(storage.CopyTo(UString(StringRef(m_root + "/missing/out.pdf"))));
    EXPECT_FALSE(storage.GetLastError().Empty());
    // A success must clear the reason kept from the failure before it.
    EXPECT_TRUE(storage.CopyTo(UString(StringRef(destination))));
    EXPECT_TRUE(storage.GetLastError().Empty());
    // The file is still usable after a copy.
    Append(storage, "!");
    EXPECT_EQ(ReadAll(*storage.CreateReadFilter()), "copied bytes!");
}

// The sub-folder's name is fixed, so another user may have made it first.
// None of these may receive a file; the probe moves on to "vantrel2".
struct HostileCase {
    const char* what;
    // Puts the obstacle at sub. A failed ASSERT in here only leaves this function, so the caller
    // has to ask HasFatalFailure before going on.
    void (*make)(const std::string& sub, const std::string& root);
};

const HostileCase kHostileCases[] = {
    {"a link to a folder elsewhere",
     [](const std::string& sub, const std::string& root) {
         ASSERT_EQ(::mkdir((root + "/elsewhere").c_str(), 0700), 0);
         ASSERT_EQ(::symlink((root + "/elsewhere").c_str(), sub.c_str()), 0);
     }},
    {"a world-writable folder",
     [](const std::string& sub, const std::string&) {
         ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
         // The mode is set by a separate chmod because mkdir applies the umask: with 022, asking
         // for 0777 would give 0755 and the case would test nothing.
         ASSERT_EQ(::chmod(sub.c_str(), 0777), 0);
     }},
    {"a world-writable sticky folder",
     [](const std::string& sub, const std::string&) {
         ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
         // The sticky bit keeps others from removing entries they do not own, but they can still
         // add some. It is not enough for the sub-folder, though it is for the temporary folder
         // itself.
         ASSERT_EQ(::chmod(sub.c_str(), 01777), 0);
     }},
    {"a group-writable folder",
     [](const std::string& sub, const std::string&) {
         ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
         ASSERT_EQ(::chmod(sub.c_str(), 0770), 0);
     }},
    {"a plain file", [](const std::string& sub, const std::string&) { std::ofstream(sub) << "x"; }},
    {"a dangling link",
     [](const std::string& sub, const std::string& root) {
         // Opening a file through this link could create its target, so the test also looks for
         // "nowhere".
         ASSERT_EQ(::symlink((root + "/nowhere").c_str(), sub.c_str()), 0);
     }},
    {"a folder of another user",
     [](const std::string& sub, const std::string&) {
         ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
         // Giving a folder to another owner needs privileges, so the real case runs as root only.
         if (::geteuid() == 0) {
             ASSERT_EQ(::chown(sub.c_str(), 65534, 65534), 0);
         } else {
             ::rmdir(sub.c_str());  // cannot be made without privileges: use a file instead
             std::ofstream(sub) << "x";
         }
     }},
};

TEST_F(TempFileTest, UntrustedSubfolderReceivesNoFileAndTheProbeMovesOn) {
    for (const HostileCase& c : kHostileCases) {
        SCOPED_TRACE(c.what);
        // Removes the obstacle of the round before and the "vantrel2" its probe made.
        PathOps::RemoveDirectoryContents(m_root);
        // The probe of the round before left the name at "vantrel2"; without the reset the storage
        // would pass by the obstacle, which is placed at m_sub.
        SetTempSubfolderName("vantrel");
        c.make(m_sub, m_root);
        if (HasFatalFailure()) return;

        TempFileStorage storage;
        try {
            storage.OpenTempFile();
            ADD_FAILURE() << "a temporary file was created";
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetMessage(), "Could not open a temporary file. Make sure to close unused documents.");
        }
        EXPECT_FALSE(PrepareTempSubfolder());
        EXPECT_FALSE(PathOps::Exists(Utf8(storage.GetTempFilePath())));
        EXPECT_FALSE(PathOps::Exists(m_root + "/nowhere"));
        if (PathOps::IsDirectory(m_root + "/elsewhere")) {
            // rmdir succeeds on an empty folder only, so it serves as the check that nothing came
            // through the link.
            EXPECT_EQ(::rmdir((m_root + "/elsewhere").c_str()), 0) << "something was written through the link";
        }
        // The mapped storage falls back to memory.
        std::unique_ptr<MappedStorage> storage_block = CreateMappedStorage(100);
        // The cast tells which kind was made: a caller still gets a block when no file can be
        // created.
        EXPECT_NE(dynamic_cast<MappedStorageMemory*>(storage_block.get()), nullptr);

        ProbeTempFolder();
        EXPECT_EQ(GetTempSubfolderName(), "vantrel2");
        TempFileStorage next;
        Append(next, "ok");
        // The compared part is m_sub plus two characters, "2/", so a file in the refused folder
        // would not match.
        EXPECT_EQ(Utf8(next.GetTempFilePath()).compare(0, m_sub.size() + 2, m_sub + "2/"), 0);
        EXPECT_EQ(Mode(m_sub + "2"), 0700u);
    }
}

TEST_F(TempFileTest, ExistingLinkAtTheFilePathIsNeitherFollowedNorReplaced) {
    const std::string target = m_root + "/victim";
    std::ofstream(target) << "precious";
    // The sub-folder must exist before a link can be planted in it.
    ASSERT_TRUE(PrepareTempSubfolder());
    const std::string path = m_sub + "/Kzr-1-2-link";
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    std::string why;
    // Refusal has two signs, -1 instead of a descriptor and a text in why. The checks below make
    // sure the target was not cut to nothing on the way.
    EXPECT_EQ(CreateTempFileAt(path, why), -1);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(FileText(target), "precious");
    EXPECT_TRUE(IsLink(path));

    // A name taken by a plain file is not truncated either.
    std::ofstream(m_sub + "/Kzr-1-2-file") << "old";
    EXPECT_EQ(CreateTempFileAt(m_sub + "/Kzr-1-2-file", why), -1);
    EXPECT_EQ(FileText(m_sub + "/Kzr-1-2-file"), "old");
}

// The probe tries the current name first. Nothing is in its place here, so the folder is made and
// the name stays.
TEST_F(TempFileTest, ProbeKeepsAGoodFolderAndLeavesNoProbeFile) {
    ProbeTempFolder();
    EXPECT_EQ(GetTempSubfolderName(), "vantrel");
    EXPECT_TRUE(PathOps::IsDirectory(m_sub));
    EXPECT_TRUE(PathOps::RemoveMatching(m_sub, "probe"));
    struct stat st;
    ASSERT_EQ(::stat(m_sub.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u);  // empty: no probe file stayed behind
}

TEST_F(TempFileTest, ProbeWithNoUsableCandidateKeepsTheName) {
    std::ofstream(m_sub) << "x";
    // Together with the plain name this blocks 19 candidates, "vantrel" and "vantrel2" to
    // "vantrel19".
    for (int i = 2; i <= 19; ++i) std::ofstream(m_sub + std::to_string(i)) << "x";
    ProbeTempFolder();
    EXPECT_EQ(GetTempSubfolderName(), "vantrel");
    // The probe gives up after 19; a folder with the suffix 20 would show that it had gone on.
    EXPECT_FALSE(PathOps::Exists(m_sub + "20"));

    SetTempSubfolderName("");
    ProbeTempFolder();  // an empty name is not probed
    EXPECT_EQ(GetTempSubfolderName(), "");
}

TEST_F(TempFileTest, StaleEntriesOfEndedProcessesAreRemovedOthersStay) {
    ASSERT_TRUE(PrepareTempSubfolder());
    const std::string outside = m_root + "/outside";
    std::ofstream(outside) << "keep";
    const std::string ended = std::to_string(EndedProcessId());
    const std::string running = std::to_string(::getpid());
    // removed says whether the entry must be gone after the clean-up.
    struct Entry {
        std::string name;
        bool removed;
    };
    // A name fits when "Kzr-" or "Vantrel-" is followed by a decimal process id, a hyphen, a
    // decimal number and another hyphen; the rest may be empty but not hold a line break. A
    // fitting entry goes only if its process has ended. 99999999999 is above the 32-bit maximum
    // 2147483647 and must count as ended, not wrap round to some other id.
    const Entry entries[] = {
        {"Kzr-" + running + "-17-a", false},
        {"Kzr-" + ended + "-17-b", true},
        {"Kzr-abc-17-c", false},
        {"Kzr-" + ended + "-x-d", false},
        {"Kzr-" + ended + "-17", false},       // nothing after the second number
        {"Kzr-" + ended + "-17-", true},       // empty rest
        {"Kzr-99999999999-1-big", true},       // no process can have that id
        {"Kzr-" + ended + "-1-line\nbreak", false},
        {"Other-" + ended + "-17-e", false},
        {"Kzr-" + ended + "-17-link", true},   // a link to a file outside
        {"Vantrel-" + ended + "-3-cache", true},  // a folder with a link inside
        {"Vantrel-" + running + "-3-cache", false},
    };
    for (const Entry& e : entries) {
        const std::string path = m_sub + "/" + e.name;
        // The name decides what is made: "link" anywhere in it gives a symbolic link, a "Vantrel-"
        // start a folder, anything else a plain file. A new row has to be named accordingly.
        if (e.name.find("link") != std::string::npos) {
            ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0);
        } else if (e.name.rfind("Vantrel-", 0) == 0) {
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
            ASSERT_EQ(::symlink(outside.c_str(), (path + "/to-outside").c_str()), 0);
            // This link leads back to a folder that contains the cache folder. A removal that
            // followed it would delete the whole test root, so links must be removed as entries.
            ASSERT_EQ(::symlink(m_root.c_str(), (path + "/to-root").c_str()), 0);
            std::ofstream(path + "/DispCache-Images1_0.kzr") << "x";
        } else {
            std::ofstream(path) << "x";
        }
    }
    RemoveStaleTempFiles();
    for (const Entry& e : entries) {
        struct stat st;
        // lstat fails once the entry is gone. Unlike stat it does not depend on whether a link's
        // target still exists.
        EXPECT_EQ(::lstat((m_sub + "/" + e.name).c_str(), &st) != 0, e.removed) << e.name;
    }
    EXPECT_EQ(FileText(outside), "keep");
    EXPECT_TRUE(PathOps::IsDirectory(m_sub));
}

TEST_F(TempFileTest, StaleFilesInAnUntrustedOrMissingFolderAreLeftAlone) {
    const std::string stale = "Kzr-" + std::to_string(EndedProcessId()) + "-1-x";
    RemoveAllWithPrefix("Kzr");  // no folder yet: nothing to do
    ASSERT_EQ(::mkdir(m_sub.c_str(), 0700), 0);
    std::ofstream(m_sub + "/" + stale) << "x";
    // Others could now have put entries here, so the clean-up must keep its hands off, even from
    // names that fit.
    ASSERT_EQ(::chmod(m_sub.c_str(), 0777), 0);
    RemoveAllWithPrefix("Kzr");
    EXPECT_TRUE(PathOps::Exists(m_sub + "/" + stale));
    // Only the mode changes between the two calls, which shows that the mode was what held the
    // first one back.
    ASSERT_EQ(::chmod(m_sub.c_str(), 0700), 0);
    RemoveAllWithPrefix("Kzr");
    EXPECT_FALSE(PathOps::Exists(m_sub + "/" + stale));
}

TEST_F(TempFileTest, EmptySubfolderNameUsesTheTemporaryFolderItself) {
    SetTempSubfolderName("");
    {
        TempFileStorage storage;
        Append(storage, "x");
        // The five extra characters are "/Kzr-": the file lies directly in the temporary folder.
        EXPECT_EQ(Utf8(storage.GetTempFilePath()).compare(0, m_root.size() + 5, m_root + "/Kzr-"), 0);
    }
    // A shared temporary folder is fine with the sticky bit, as /tmp has it.
    ASSERT_EQ(::chmod(m_root.c_str(), 01777), 0);
    EXPECT_TRUE(PrepareTempSubfolder());
    {
        TempFileStorage storage;
        EXPECT_NO_THROW(storage.OpenTempFile());
    }
    // The same folder without the sticky bit, where any user could replace the files of another,
    // is refused.
    ASSERT_EQ(::chmod(m_root.c_str(), 0777), 0);
    EXPECT_FALSE(PrepareTempSubfolder());
    TempFileStorage storage;
    EXPECT_THROW(storage.OpenTempFile(), Common::Exception);
    ::chmod(m_root.c_str(), 0700);
}

TEST_F(TempFileTest, MissingTemporaryFolderIsCreatedWithItsParents) {
    SetTempPath(UString(StringRef(m_root + "/a/b")));
    TempFileStorage storage;
    Append(storage, "deep");
    // The 13 extra characters are "/a/b/vantrel/". Neither "a" nor "b" existed before.
    EXPECT_EQ(Utf8(storage.GetTempFilePath()).compare(0, m_root.size() + 13, m_root + "/a/b/vantrel/"), 0);
    EXPECT_EQ(Mode(m_root + "/a/b/vantrel"), 0700u);
}

// In a fresh process: the call that fills the registry's defaults clears
// what ended processes left; after terminate destroyed the registry,
// temporary files still go to TMPDIR, never to the current folder.
bool FirstFillClearsAndNoRegistryStillUsesTmpdir(const std::string& root, Int32 ended) {
    const std::string stale = root + "/vantrel/Kzr-" + std::to_string(ended) + "-1-x";
    // Made with 0700, since stale entries are left alone in a folder that others can write to.
    if (::mkdir((root + "/vantrel").c_str(), 0700) != 0) return false;
    if (!std::ofstream(stale).good()) return false;
    // The order matters: GetTempFolder fills the registry and clears the stale file as a side
    // effect, and only then does access look for it. The file therefore has to exist before this
    // first call.
    if (GetTempFolder().ConvertToUtf8() != root || ::access(stale.c_str(), F_OK) == 0) return false;

    DestroyPathRegistry();
    // Moves the current folder away from root, so that a fallback to it would give a different
    // path and be noticed.
    if (::chdir("/") != 0) return false;
    TempFileStorage storage;
    const std::string path = storage.GetTempFilePath().ConvertToUtf8();
    // The nine extra characters are "/vantrel/".
    return GetTempFolder().ConvertToUtf8() == root && path.compare(0, root.size() + 9, root + "/vantrel/") == 0;
}

TEST_F(TempFileTest, FirstFillClearsStaleEntriesAndTerminateDoesNotMoveFilesToTheCurrentFolder) {
    // This style starts the test program anew for the child. A plain fork would inherit a registry
    // that earlier tests have already filled, and there would be no first fill to observe.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Int32 ended = EndedProcessId();
    // The child runs this test again from the start, with its own folder,
    // and sets the registry's path in SetUp; TMPDIR leads to the same place.
    // It exits without its TearDown, so it removes its folder itself.
    EXPECT_EXIT(
        {
            const bool ok = FirstFillClearsAndNoRegistryStillUsesTmpdir(m_root, ended);
            std::error_code ignored;
            std::filesystem::remove_all(m_root, ignored);
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(TempFileTest, ReadFilterFailureIsAStandardErrorWithTheDescription) {
    TempFileStorage storage;
    storage.OpenTempFile();
    // Takes the name away while the storage has its file open; the read filter has to open the
    // path again and fails.
    ASSERT_EQ(::unlink(Utf8(storage.GetTempFilePath()).c_str()), 0);
    // Common::Exception is caught first, so it would be reported even if it were derived from
    // std::runtime_error.
    try {
        storage.CreateReadFilter();
        FAIL() << "no error";
    } catch (const Common::Exception&) {
        FAIL() << "toolkit exception passed through";
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        const std::string start =
            "Unable to open temporary file. This could be a failure to open additional file handles. Detailed ";
        EXPECT_EQ(text.compare(0, start.size(), start), 0) << text;
        // Something must follow the fixed start: the detailed reason.
        EXPECT_GT(text.size(), start.size());
    }
}

TEST_F(TempFileTest, MappedStorageUsesAPrivateFileOfTheWholeSize) {
    // 12293 bytes, so that with pages of 4096 the last one is used in part and a size rounded to
    // whole pages would be noticed.
    constexpr UInt64 kSize = 3 * 4096 + 5;
    std::string path;
    {
        std::unique_ptr<MappedStorage> block = CreateMappedStorage(kSize);
        auto* file = dynamic_cast<MappedStorageFile*>(block.get());
        // Makes sure the block is backed by a file; the fallback to memory would pass many of the
        // checks below.
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(block->IsValid());
        EXPECT_EQ(block->Size(), kSize);
        path = Utf8(file->GetPath());
        EXPECT_EQ(Mode(path), 0600u);
        EXPECT_EQ(PathOps::GetFileSize(path), kSize);
        for (UInt64 i = 0; i < kSize; ++i) ASSERT_EQ(block->Data()[i], 0) << i;
        block->Fill(255);
        for (UInt64 i = 0; i < kSize; ++i) ASSERT_EQ(block->Data()[i], 255) << i;
        EXPECT_EQ(FileText(path), std::string(kSize, '\xff'));  // shared with the file

        // Data() is asked for again after a resize, as the block may have moved. Bytes 0 to 12292
        // keep 255, and the new ones, 12293 to 24585, are zero.
        block->Resize(2 * kSize);
        ASSERT_TRUE(block->IsValid());
        EXPECT_EQ(block->Size(), 2 * kSize);
        EXPECT_EQ(block->Data()[kSize - 1], 255);
        EXPECT_EQ(block->Data()[kSize], 0);
        EXPECT_EQ(block->Data()[2 * kSize - 1], 0);
        block->Resize(10);
        EXPECT_EQ(block->Size(), 10u);
        EXPECT_EQ(block->Data()[9], 255);
        // Shrinking cuts the file too, not just the visible size.
        EXPECT_EQ(PathOps::GetFileSize(path), 10u);
    }
    EXPECT_FALSE(PathOps::Exists(path));
}

TEST_F(TempFileTest, MappedStorageOfSizeZeroIsValidMemory) {
    std::unique_ptr<MappedStorage> block = CreateMappedStorage(0);
    ASSERT_NE(dynamic_cast<MappedStorageMemory*>(block.get()), nullptr);
    EXPECT_TRUE(block->IsValid());
    EXPECT_EQ(block->Size(), 0u);
    EXPECT_EQ(block->Data(), nullptr);
    // With no bytes and a null pointer this must do nothing.
    block->Fill(1);
    block->Resize(3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block->Data()), 3), std::string(3, '\0'));
    block->Fill(7);
    block->Resize(5);
    // Growing from 3 to 5 keeps the three sevens and adds two zeros. The length is given because
    // the literal contains NULs.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block->Data()), 5), std::string("\7\7\7\0\0", 5));

    // A mapping of length zero is an error for mmap, so the file kind is invalid at this size and
    // CreateMappedStorage picks memory instead.
    MappedStorageFile empty(0);
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(empty.Size(), 0u);
}

TEST_F(TempFileTest, MemoryStorageBeyondAnyHeapThrowsBadAlloc) {
    // The largest 64-bit value cannot be allocated; the failure has to arrive as the toolkit's own
    // exception type.
    EXPECT_THROW(MappedStorageMemory(~UInt64{0}), Common::BadAllocException);
}

}  // namespace
}  // namespace kzr::SDF
