/*
 * Creates temporary files in one sub-folder, hands out readers and writers over them, and removes
 * them again, including those left by ended processes. Both creating and stale removal open the
 * folder once through OpenTrustedFolder and then work relative to that descriptor, so the folder
 * checked is the folder used. A TempFileStorage chooses its path first, opens the file on demand,
 * and drops its cached reader whenever the content may change or the file goes away. The names it
 * builds are the ones MatchStaleName later takes apart, so the two must change together.
 */
#include "SDF/TempFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "Common/Exception.h"
#include "Common/NormalizedPath.h"
#include "Common/PathOps.h"
#include "Common/ClientInfoFetcher.h"
#include "Common/GlobalMutex.h"
#include "Common/PathRegistry.h"
#include "Common/ProcessIdentity.h"
#include "Common/ProcessInfo.h"
#include "Common/Random.h"
#include "Common/TempFilePrefix.h"
#include "Filters/MappedFile.h"
#include "Filters/StdFile.h"
#include "SDF/SDFLimits.h"

namespace kzr::SDF {

namespace {

constexpr char kOpenFailed[] = "Could not open a temporary file. Make sure to close unused documents.";
constexpr int kRemovalAttempts = 3;
constexpr UInt64 kWriteBufferSize = 65536;
constexpr int kProbeCandidates = 19;

// Gives paths one spelling so that IsTempFolderItself can compare them as text. Trailing slashes
// go ("/tmp/" becomes "/tmp", while "/" stays) also because opening "dir/" with O_NOFOLLOW would
// still follow a link named dir.
std::string Normalized(const std::string& path) {
    const NormalizedPath p(StringRef(path.data(), static_cast<UInt32>(path.size())));
    std::string text(p.c_str(), p.size());
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// The registry's temporary path as it stands. After terminate there is no
// registry: the platform's default keeps temporary files out of the current
// folder then.
std::string StoredTempFolderUtf8() {
    UString path = GetTempPath();
    if (path.Empty()) path = PDF::LinuxInfoFetcher().GetDefaultTempPath();
    return path.ConvertToUtf8();
}

// The registry's temporary folder; filling the registry's defaults the first
// time also removes what ended processes left there.
std::string TempFolderUtf8() {
    // The clean-up comes back into this function through GetTempSubfolderPath. That ends because
    // the defaults are filled by then and EnsureDefaultPaths no longer answers true. The lock is
    // held for the whole clean-up.
    if (EnsureDefaultPaths()) {
        std::lock_guard<std::recursive_mutex> lock(GetGlobalRecursiveMutex());
        RemoveStaleTempFiles();
    }
    return StoredTempFolderUtf8();
}

std::string JoinFolder(const std::string& temp, const std::string& name) {
    if (name.empty()) return Normalized(temp);
    // With an empty temporary path the name stands alone; putting "/" before it would move the
    // folder to the file system's root.
    return Normalized(temp.empty() ? name : temp + "/" + name);
}

std::string ErrnoText(const std::string& path, int error) { return path + ": " + std::strerror(error); }

// Decides whether the shared-folder rule applies. It reads the stored path, not TempFolderUtf8, so
// asking never starts a clean-up. The argument must already be normalized, or equal folders would
// compare as different.
bool IsTempFolderItself(const std::string& folder) { return folder == Normalized(StoredTempFolderUtf8()); }

// Creates the folder when nothing is there: its parents as the system
// makes them, the folder itself private. Failures show later, when the
// folder is opened.
void CreateFolder(const std::string& folder) {
    if (folder.empty()) return;
    struct stat st;
    // lstat rather than stat: a link, even a dangling one, counts as something being there and is
    // left for OpenTrustedFolder to refuse.
    if (::lstat(folder.c_str(), &st) == 0) return;
    const std::size_t slash = folder.rfind('/');
    // For "/name" the slash is at 0 and the parent is the root, which needs no creating.
    if (slash != std::string::npos && slash > 0) {
        const std::string parent = folder.substr(0, slash);
        if (!PathOps::IsDirectory(parent)) PathOps::CreateDirectories(parent);
    }
    ::mkdir(folder.c_str(), 0700);
}

// Removes the entry and, for a folder, everything in it; links are removed
// as links. True when nothing is left.
bool RemoveEntryAt(int folder_fd, const char* name, int depth) {
    struct stat st;
    if (::fstatat(folder_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(folder_fd, name, 0) == 0 || errno == ENOENT;
    // A folder at the limit is left in place, so removing each folder above it fails as well and
    // the outermost call answers false.
    if (depth >= kMaxTempRemovalDepth) return false;
    const int sub = ::openat(folder_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) return false;
    // The names are collected before anything is removed, so deleting does not disturb the
    // directory walk. Results of the inner calls can be ignored: if an entry stays, the removal of
    // this folder below fails because it is not empty.
    for (const std::string& inner : ListFolderNames(sub)) RemoveEntryAt(sub, inner.c_str(), depth + 1);
    ::close(sub);
    return ::unlinkat(folder_fd, name, AT_REMOVEDIR) == 0;
}

// Moves pos past a run of decimal digits and reports where the run began and its length. False
// when there is no digit at pos, which then has not moved.
bool ReadDigits(const std::string& text, std::size_t& pos, std::size_t& start, std::size_t& count) {
    start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    count = pos - start;
    return count > 0;
}

// Whether the name is prefix-<digits>-<digits>-<rest>, the rest without a
// line break; the first number goes to process_id, or -1 when it is too
// large to be one.
bool MatchStaleName(const std::string& name, StringRef prefix, Int64& process_id) {
    // A name no longer than the prefix is turned away here, so the read of the character after the
    // prefix stays in range. For prefix "Kzr", "Kzr-4711-88-x" gives 4711, and "Kzr-4711-x" fails
    // at the second number.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix.data(), prefix.size()) != 0) {
        return false;
    }
    std::size_t pos = prefix.size();
    if (name[pos++] != '-') return false;
    std::size_t id_start = 0, id_count = 0, start = 0, count = 0;
    if (!ReadDigits(name, pos, id_start, id_count) || pos >= name.size() || name[pos++] != '-') return false;
    if (!ReadDigits(name, pos, start, count) || pos >= name.size() || name[pos++] != '-') return false;
    // The rest may be empty: "Kzr-12-3-" still matches.
    if (name.find_first_of("\r\n", pos) != std::string::npos) return false;
    process_id = 0;
    for (std::size_t i = id_start; i < id_start + id_count; ++i) {
        process_id = process_id * 10 + (name[i] - '0');
        // Tested after each digit, so the value before a step is at most 2147483647 and ten times
        // that fits in Int64 however long the run is. "2147483648" gives -1.
        if (process_id > 0x7FFFFFFF) {
            process_id = -1;
            break;
        }
    }
    return true;
}

// True when a new file could be created, fully written and then seen as a regular file in the
// folder. A shared folder is not accepted here, even with the sticky bit.
bool ProbeFolder(const std::string& folder, const char* probe_name) {
    std::string why;
    const int dir = OpenTrustedFolder(folder, false, why);
    if (dir < 0) {
        KZR_WARN("false", "Temporary folder refused: %s", why.c_str());
        return false;
    }
    bool written = false;
    const int fd = ::openat(dir, probe_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const std::size_t n = std::strlen(probe_name);
        written = ::write(fd, probe_name, n) == static_cast<ssize_t>(n);
        ::close(fd);
    }
    struct stat st;
    const bool exists = ::fstatat(dir, probe_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    // Only a file this call created is removed; one that already had the name made O_EXCL fail and
    // is left alone.
    if (fd >= 0) ::unlinkat(dir, probe_name, 0);
    ::close(dir);
    return fd >= 0 && written && exists;
}

UString PathText(const std::string& utf8) { return UString(StringRef(utf8.data(), static_cast<UInt32>(utf8.size()))); }

}  // namespace

std::vector<std::string> ListFolderNames(int folder_fd) {
    std::vector<std::string> names;
    // closedir closes the descriptor it was given, so the walk runs on a duplicate and the
    // caller's stays open.
    const int fd = ::dup(folder_fd);
    if (fd < 0) return names;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    ::rewinddir(dir);  // the duplicate shares the position of earlier walks
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

int OpenTrustedFolder(const std::string& folder, bool shared_allowed, std::string& why) {
    const std::string path = folder.empty() ? std::string(".") : folder;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        why = ErrnoText(path, errno);
        return -1;
    }
    struct stat st;
    // The open descriptor is examined, not the path, so renaming or replacing the folder
    // afterwards cannot change which folder was judged.
    if (::fstat(fd, &st) != 0) {
        why = ErrnoText(path, errno);
        ::close(fd);
        return -1;
    }
    const bool writable_by_others = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (st.st_uid == ::geteuid() && !writable_by_others) return fd;
    // A folder of mode 1777 owned by root passes here by its sticky bit, and one of mode 0755
    // owned by another user because only its owner may write. Mode 0777 without the sticky bit is
    // refused, whoever owns it.
    if (shared_allowed && (!writable_by_others || (st.st_mode & S_ISVTX))) return fd;
    why = path + ": " +
          (st.st_uid != ::geteuid() ? "owned by another user" : "writable by group or others");
    ::close(fd);
    return -1;
}

namespace {

// Relaxed order is enough because the number stands alone: no other data is published through it.
std::atomic<UInt64> g_live_temp_storages{0};

}  // namespace

UInt64 LiveTempFileStorageCount() noexcept { return g_live_temp_storages.load(std::memory_order_relaxed); }

TempFileStorage::TempFileStorage() { g_live_temp_storages.fetch_add(1, std::memory_order_relaxed); }

TempFileStorage::~TempFileStorage() {
    g_live_temp_storages.fetch_sub(1, std::memory_order_relaxed);
    if (m_remove_on_destruction) {
        // The handle is closed on the first round; further rounds only repeat the unlink. After
        // the last failure the file stays on disk.
        for (int attempt = 0; attempt < kRemovalAttempts; ++attempt) {
            if (CloseAndRemove()) break;
        }
    }
    // A kept file is still closed: the handle is this holder's alone.
    m_read_filter.reset();
    // CloseAndRemove sets m_file to null, so the handle is not closed twice here.
    if (m_file) std::fclose(m_file);
}

const UString& TempFileStorage::GetTempFilePath() { return GetTempFilePath(StringRef()); }

const UString& TempFileStorage::GetTempFilePath(StringRef extension) {
    // A non-empty m_path marks the choice as made. It is not cleared later, so a holder reopened
    // after CloseAndRemove uses the same path.
    if (!m_path.Empty()) return m_path;
    const std::string folder = GetTempSubfolderPath();
    CreateFolder(folder);
    // The prefix, process identity and dashes must keep the form MatchStaleName reads, or files of
    // ended processes would no longer be recognized.
    std::string name = "Kzr-" + GetProcessInstanceId() + "-" + NewRandomUuidText();
    if (!extension.empty()) {
        static const char kIllegal[] = "*/\\?<>:\"";
        bool legal = true;
        for (char c : extension) {
            // A zero byte would cut the path short where the system reads it.
            if (c == '\0' || std::strchr(kIllegal, c)) legal = false;
        }
        if (legal) {
            name.append(extension.data(), extension.size());
        } else {
            KZR_WARN("false", "provided extension contained illegal characters, so it will be ignored");
        }
    }
    m_path = PathText(Normalized(folder + "/" + name));
    return m_path;
}

void TempFileStorage::OpenTempFile() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_read_filter.reset();
    }
    GetTempFilePath();
    if (m_file) return;
    std::string why;
    const int fd = CreateTempFileAt(m_path.ConvertToUtf8(), why);
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "w+b") : nullptr;
    if (!file) {
        // Without a stream both the descriptor and the new file are undone. The path stays chosen,
        // so a file left there would make the next attempt fail on O_EXCL.
        if (fd >= 0) {
            ::close(fd);
            ::unlink(m_path.ConvertToUtf8().c_str());
            why = "fdopen failed";
        }
        KZR_WARN("m_file != NULL", "%s", why.c_str());
        Common::ReportText(KZR_SITE("m_file != NULL", "OpenTempFile"), kOpenFailed);
    }
    m_file = file;
}

bool TempFileStorage::CopyTo(const UString& destination) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_read_filter.reset();
        m_last_error = UString();
    }
    try {
        // The copy reads the file by its path and would miss bytes still held in the stream's
        // buffer.
        if (m_file) std::fflush(m_file);
        namespace fs = std::filesystem;
        fs::copy_file(fs::path(m_path.ConvertToUtf8()), fs::path(destination.ConvertToUtf8()),
                      fs::copy_options::overwrite_existing);
        return true;
    } catch (const std::exception& e) {
        const char* text = e.what();
        try {
            m_last_error = UString(StringRef(text));
        } catch (const std::exception&) {
            m_last_error = UString(text, -1, UString::e_raw);  // not UTF-8: keep the bytes
        }
        return false;
    }
}

Filters::FilterPtr TempFileStorage::CreateReadFilter() {
    if (!m_file) OpenTempFile();
    std::fflush(m_file);  // what the handle buffered must be in the file the reader maps
    std::lock_guard<std::mutex> lock(m_mutex);
    // One mapping serves all readers: each call gets its own iterator over it, until a method that
    // drops the cached filter runs.
    if (!m_read_filter) {
        try {
            m_read_filter = std::make_unique<Filters::MappedFile>(m_path, 0);
        } catch (const Common::Exception& e) {
            throw std::runtime_error(
                "Unable to open temporary file. This could be a failure to open additional file handles. Detailed " +
                e.GetDescription());
        }
    }
    return m_read_filter->CreateInputIterator();
}

Filters::FilterPtr TempFileStorage::CreateWriteFilter() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The next CreateReadFilter then maps the file anew instead of reusing a view from before
        // the writing.
        m_read_filter.reset();
    }
    if (!m_file) OpenTempFile();
    // The holder keeps m_file and closes it in CloseAndRemove or the destructor, so it should
    // outlive the writing.
    return std::make_unique<Filters::StdFile>(m_file, m_path, Filters::StdFile::e_rw_mode, kWriteBufferSize);
}

bool TempFileStorage::CloseAndRemove() noexcept {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_read_filter.reset();
    }
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (m_path.Empty()) return true;
    // Converting the path may throw, and an exception leaving a noexcept function would end the
    // process.
    try {
        // A missing file counts as removed, as a removal that found nothing.
        return ::unlink(m_path.ConvertToUtf8().c_str()) == 0 || errno == ENOENT;
    } catch (const std::exception&) {
        return false;
    }
}

UString GetTempFolder() { return PathText(TempFolderUtf8()); }

std::string GetTempSubfolderPath() { return JoinFolder(TempFolderUtf8(), GetTempSubfolderName()); }

bool PrepareTempSubfolder() {
    const std::string folder = GetTempSubfolderPath();
    CreateFolder(folder);
    std::string why;
    // Opened only for the check; the descriptor is closed again at once.
    const int fd = OpenTrustedFolder(folder, IsTempFolderItself(folder), why);
    if (fd < 0) {
        KZR_WARN("false", "Temporary folder refused: %s", why.c_str());
        return false;
    }
    ::close(fd);
    return true;
}

int CreateTempFileAt(const std::string& path_utf8, std::string& error) {
    // "/a/b" splits into "/a" and "b", "/b" into "/" and "b", and a bare "b" into an empty folder,
    // which OpenTrustedFolder takes as the current one.
    const std::size_t slash = path_utf8.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string()
                               : slash == 0               ? std::string("/")
                                                          : path_utf8.substr(0, slash);
    const std::string name = slash == std::string::npos ? path_utf8 : path_utf8.substr(slash + 1);
    // A zero byte would end the name early at c_str(), creating a file other than the one asked
    // for.
    if (name.empty() || name.find('\0') != std::string::npos) {
        error = "no file name in \"" + path_utf8 + "\"";
        return -1;
    }
    const int dir = OpenTrustedFolder(folder, IsTempFolderItself(Normalized(folder)), error);
    if (dir < 0) return -1;
    const int fd = ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Saved before close, which may overwrite errno.
    const int open_error = errno;
    ::close(dir);
    if (fd < 0) error = ErrnoText(path_utf8, open_error);
    return fd;
}

void RemoveStaleTempFiles() {
    RemoveAllWithPrefix("Vantrel");
    RemoveAllWithPrefix("Kzr");
}

void RemoveAllWithPrefix(StringRef prefix) {
    const std::string folder = GetTempSubfolderPath();
    if (!PathOps::IsDirectory(StringRef(folder.data(), static_cast<UInt32>(folder.size())))) {
        KZR_WARN("is_directory(folder)", "Not a directory - nothing to remove.");
        return;
    }
    std::string why;
    const int dir = OpenTrustedFolder(folder, IsTempFolderItself(folder), why);
    if (dir < 0) {
        KZR_WARN("false", "Temporary folder refused - nothing to remove: %s", why.c_str());
        return;
    }
    for (const std::string& name : ListFolderNames(dir)) {
        Int64 process_id = 0;
        if (!MatchStaleName(name, prefix, process_id)) continue;
        // The value -1 skips the question, as no process can have that number, and the entry is
        // removed. An identifier since given to another process counts as running, so that entry
        // stays.
        if (process_id >= 0 && IsProcessRunning(static_cast<Int32>(process_id))) continue;
        RemoveEntryAt(dir, name.c_str(), 0);  // what cannot be removed stays for a later run
    }
    ::close(dir);
}

void ProbeTempFolder() {
    const std::string base = GetTempSubfolderName();
    if (base.empty()) return;
    XorShiftRandom random;
    random.Seed(0);
    random.Next();
    // Drawn in separate statements because the order in which call arguments are evaluated is not
    // fixed. The first draw is discarded.
    const UInt32 second = random.Next();
    const UInt32 third = random.Next();
    char probe_name[48];
    // At most 5 + 10 + 10 + 4 characters and the final zero, 30 bytes, so the name is not cut.
    std::snprintf(probe_name, sizeof probe_name, "probe%u%u.tmp", third, second);
    const std::string temp = TempFolderUtf8();
    for (int i = 1; i <= kProbeCandidates; ++i) {
        const std::string candidate = i == 1 ? base : base + std::to_string(i);
        const std::string folder = JoinFolder(temp, candidate);
        CreateFolder(folder);
        // CreateFolder reports no failure, so its outcome is checked here before probing.
        if (!PathOps::IsDirectory(StringRef(folder.data(), static_cast<UInt32>(folder.size())))) continue;
        if (ProbeFolder(folder, probe_name)) {
            // From here on GetTempSubfolderPath answers the folder that passed, for instance
            // "vantrel2" when "vantrel" was refused.
            SetTempSubfolderName(candidate);
            return;
        }
    }
}

}  // namespace kzr::SDF
