#pragma once
// Temporary files of documents: where they go, how they are named, the
// holder of one file (TempFileStorage) and the clean-up of files that ended
// processes left behind.
//
// Place. Every file lives in the toolkit's sub-folder of the system's
// temporary folder: <temporary folder>/<sub-folder name>/ (the sub-folder
// name comes from Common/TempFilePrefix.h, "vantrel" unless the start-up
// probe or the program picked another). The sub-folder has a fixed name, so
// that any later run can remove the files of an ended one; since anybody
// could create that name first in a shared temporary folder, it is trusted
// only when it is private:
//   - it is made with mode 0700;
//   - before a file is created or an entry removed there it is opened without
//     following a link at its last step and must be a folder owned by this
//     user that neither group nor others may write; otherwise nothing is
//     created or removed there (the probe then tries the next name);
//   - files are created relative to that open folder with O_CREAT|O_EXCL|
//     O_NOFOLLOW and mode 0600, and removals never follow a link.
// With an empty sub-folder name the temporary folder itself is used; it must
// then be a real folder, and a shared one (writable by group or others) must
// carry the sticky bit.
//
// Names. "Kzr-" + the process identity ("<pid>-<seconds>") + "-" + a random
// UUID, plus an optional extension. RemoveStaleTempFiles removes the entries
// named "Kzr-<pid>-<n>-..." and "Vantrel-<pid>-<n>-..." whose process no
// longer runs.
//
// Failures: a file that cannot be created throws kzr::Common::Exception
// "Could not open a temporary file. Make sure to close unused documents.";
// the read filter's failure is a std::runtime_error (see CreateReadFilter);
// everything else goes to the warning report and carries on.
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Common/UString.h"
#include "Filters/Filter.h"

namespace kzr::Filters {
class MappedFile;
}  // namespace kzr::Filters

namespace kzr::SDF {

// The holder of one temporary file: its path (chosen on first use), its open
// handle and a cached read filter. No file exists until OpenTempFile (or a
// filter) asks for it; the destructor removes it unless told to keep it.
// The mutex guards the cached read filter only: a holder is used by one
// thread at a time otherwise.
class TempFileStorage {
public:
    TempFileStorage();
    TempFileStorage(const TempFileStorage&) = delete;
    TempFileStorage& operator=(const TempFileStorage&) = delete;
    ~TempFileStorage();

    // The file's path, chosen on the first call (later calls answer it
    // unchanged and ignore the extension). The extension is appended as it
    // stands (callers include the dot) unless it holds one of * / \ ? < > : "
    // in which case it is left off with a warning. Creates the sub-folder
    // when missing (a failure here shows when the file is opened).
    const UString& GetTempFilePath();
    const UString& GetTempFilePath(StringRef extension);

    // Creates the file, empty, opened for reading and writing (nothing
    // happens when it is open already). Throws when that is impossible,
    // including when the sub-folder is not private or the name is taken.
    void OpenTempFile();

    // Copies the file over destination (replaced when it exists). False when
    // the copy failed; GetLastError then tells why.
    bool CopyTo(const UString& destination);
    const UString& GetLastError() const noexcept { return m_last_error; }

    // A new, independent input filter over the file's present content
    // (opening the file first when needed). Throws std::runtime_error
    // "Unable to open temporary file. This could be a failure to open
    // additional file handles. Detailed " + the description, when the file
    // cannot be read.
    Filters::FilterPtr CreateReadFilter();

    // A buffered (64 KiB) read-write file stream over the open handle; the
    // file is opened when needed. Callers seek it to the end before appending.
    Filters::FilterPtr CreateWriteFilter();

    // Drops the read filter, closes the handle and removes the file. True
    // when nothing is left to remove (no path, or no file at it).
    bool CloseAndRemove() noexcept;

    // True from construction; saves that keep the file clear it.
    void SetRemoveOnDestruction(bool remove) noexcept { m_remove_on_destruction = remove; }
    bool GetRemoveOnDestruction() const noexcept { return m_remove_on_destruction; }

private:
    std::mutex m_mutex;
    std::unique_ptr<Filters::MappedFile> m_read_filter;
    std::FILE* m_file = nullptr;
    UString m_path;
    UString m_last_error;
    bool m_remove_on_destruction = true;
};

// How many TempFileStorage holders exist in the process: a holder's file is
// removed only by its destructor.
UInt64 LiveTempFileStorageCount() noexcept;

// The path registry's temporary path (by default TMPDIR, else "/tmp/"). The
// call that fills the registry's defaults also removes stale temporary
// files. Without a registry (after terminate) the platform's default.
UString GetTempFolder();

// <temporary folder>/<sub-folder name> as UTF-8 (the temporary folder itself
// when the name is empty).
std::string GetTempSubfolderPath();

// Creates the sub-folder when missing (mode 0700) and answers whether files
// may be placed in it (see the header comment). The display caches and other
// users that build their own entries there ask this first.
bool PrepareTempSubfolder();

// Opens the folder without following a link at its last step and answers
// the descriptor (read-only, close-on-exec) when entries may be made or
// removed there, else -1 with the reason in why. A private folder is owned
// by this user and writable by neither group nor others; with
// shared_allowed, a shared folder (such as /tmp) is also taken when it
// carries the sticky bit. Other caches that keep their own folders use it.
int OpenTrustedFolder(const std::string& folder, bool shared_allowed, std::string& why);

// The names in an open folder, without "." and "..", from its first entry
// whatever walks came before; the descriptor stays open. Empty when the
// folder cannot be read.
std::vector<std::string> ListFolderNames(int folder_fd);

// Creates the file at a path that GetTempFilePath chose: the folder part is
// opened and checked as above, the file made with O_CREAT|O_EXCL|O_NOFOLLOW
// and mode 0600. Answers the open descriptor (read and write), or -1 with
// the reason in error.
int CreateTempFileAt(const std::string& path_utf8, std::string& error);

// Removes the stale entries of ended processes: prefixes "Vantrel", then "Kzr".
void RemoveStaleTempFiles();

// Removes each entry of the sub-folder named prefix-<digits>-<digits>-<any>
// whose first number is not a running process. A missing or untrusted folder
// removes nothing (warning).
void RemoveAllWithPrefix(StringRef prefix);

// Start-up: from the present sub-folder name, tries it, then name + "2" up to
// name + "19", and keeps the first that is a private folder in which a file
// can be written and removed. Nothing changes when none works.
void ProbeTempFolder();

}  // namespace kzr::SDF
