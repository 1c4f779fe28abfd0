/*
 * Keeps rendered bitmaps as PNG files in one folder, with an ordered list of them in memory that
 * is mirrored in a record file. Set-up opens the folders, takes the lock file, reads the record
 * and then matches list and files, in that order, since each step relies on the one before.
 * StoreBitmap puts its file in place and then goes through TouchEncoded, as FindEntry, Touch and
 * CopyEntry do; that moves the name to the front, trims from the back and rewrites the record. The
 * cache mutex guards the shared instance and its list.
 */
#include "PDF/BitmapCache/RecentlyUsedCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "Common/Exception.h"
#include "Common/PathOps.h"
#include "Common/PathRegistry.h"
#include "Common/StartupConstants.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/ImageCompress.h"
#include "Filters/MemoryFilter.h"
#include "SDF/FileRenameHook.h"
#include "SDF/StreamDocServices.h"
#include "SDF/TempFile.h"

namespace kzr::PDF {

namespace {

constexpr char kCacheSource[] = "RecentlyUsedCache.cpp";
constexpr char kRecordWriteFailed[] = "Unable to write the record file to disk.";
// New files are written under these names and renamed into place, so that a
// failed write never leaves a half record or a half bitmap under its name.
// Their stems are listed by no entry: a reconciliation removes leftovers.
constexpr char kRecordNewName[] = ".record.kzr.new";
constexpr char kStoreNewName[] = ".bitmap.png.new";
// A file "lock.kzr" in the folder is never removed (an older lock's place).
constexpr char kOldLockName[] = "lock.kzr";
// An entry's file: its encoded name and this.
constexpr char kExtension[] = ".png";
constexpr std::size_t kExtensionLength = sizeof kExtension - 1;

std::string FileOf(const std::string& encoded_name) { return encoded_name + kExtension; }

// Made on first use, which comes before std::atexit is called in GetInstance; exit work runs in
// reverse order, so DestroyAtExit still finds the mutex alive.
std::recursive_mutex& CacheMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

// One thread at a time makes the instance. Taken before the cache mutex and
// never while it is held: the making waits for another process's lock file.
std::mutex& MakeMutex() {
    static std::mutex mutex;
    return mutex;
}

RecentlyUsedCache* g_instance = nullptr;
bool g_exit_handler = false;
std::atomic<bool> g_warned_off{false};

void WarnOffOnce(const char* why) noexcept {
    if (g_warned_off.exchange(true)) return;
    KZR_WARN("false", "The bitmap cache is off: %s", why ? why : "");
}

std::string ErrnoText(const std::string& what, int error) { return what + ": " + std::strerror(error); }

[[noreturn]] void Fail(const Common::ReportSite& site, const std::string& message) {
    Common::ReportText(site, message.c_str());
}

bool WriteAll(int fd, const void* data, std::size_t size, int& error) {
    const char* at = static_cast<const char*>(data);
    // write may take fewer bytes than asked: of 10 bytes it may take 4, and the next round then
    // offers the 6 that are left.
    while (size > 0) {
        const ssize_t n = ::write(fd, at, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        if (n == 0) {
            error = EIO;
            return false;
        }
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Writes the bytes into a new file of the folder under temp_name and renames
// it to final_name; false with the reason when any step fails (the new file
// is then removed).
bool WriteFileAt(int folder_fd, const char* temp_name, const std::string& final_name, const void* data,
                 std::size_t size, std::string& why, int& error) {
    ::unlinkat(folder_fd, temp_name, 0);  // what an ended run left
    // O_EXCL refuses a name that exists, which is why the leftover is unlinked first; together
    // they make sure the bytes go into a newly made file and not through a link. The temporary
    // names are fixed, so two writers must not use one of them at the same time.
    const int fd = ::openat(folder_fd, temp_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = errno;
        why = ErrnoText(temp_name, error);
        return false;
    }
    bool ok = WriteAll(fd, data, size, error);
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // Renaming replaces an older file in one step: a reader finds the old content or the new, and
    // when an earlier step failed the old file is untouched.
    if (ok && ::renameat(folder_fd, temp_name, folder_fd, final_name.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        why = ErrnoText(final_name, error);
        ::unlinkat(folder_fd, temp_name, 0);
    }
    return ok;
}

bool EndsWith(const std::string& text, const char* tail) {
    const std::size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

std::string Encode(const UString& name) {
    const std::string utf8 = name.ConvertToUtf8();
    return EncodeEntryName(StringRef(utf8.data(), static_cast<UInt32>(utf8.size())));
}

void DestroyAtExit() { RecentlyUsedCache::DestroyInstance(); }

}  // namespace

// Sizes are kept in 32 bits, so a file of 5 GiB counts as 4294967295 bytes. A result of 0 does not
// tell an empty file from a missing one.
UInt32 FileSizeOrZero(int folder_fd, const std::string& name) {
    struct stat st;
    if (::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return 0;
    return st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<UInt32>(st.st_size);
}

// Process-wide ----------------------------------------------------------------

RecentlyUsedCache& RecentlyUsedCache::GetInstance() {
    try {
        {
            std::lock_guard<std::recursive_mutex> lock(CacheMutex());
            // Asked before the instance is looked up, so switching disk caching off also stops
            // handing out an instance made earlier.
            if (!SDF::IsDiskCachingEnabledByDefault()) {
                Common::ReportText(
                    {"SDF::DocImpl::IsDiskCachingEnabledByDefault()", __LINE__, kCacheSource, "GetInstance"},
                    "User disabled Disk Caching in Norvance");
            }
            if (g_instance) return *g_instance;
        }
        // The constructor waits while another process holds the lock file;
        // the cache mutex stays free meanwhile for the threads that only ask
        // whether there is an instance (a rename) or end the process.
        std::lock_guard<std::mutex> making(MakeMutex());
        {
            std::lock_guard<std::recursive_mutex> lock(CacheMutex());
            if (g_instance) return *g_instance;  // made while this one waited
        }
        auto made = std::make_unique<RecentlyUsedCache>();
        std::lock_guard<std::recursive_mutex> lock(CacheMutex());
        // The flag outlives DestroyInstance, so an instance made later does not register the
        // handler again.
        if (!g_exit_handler) {
            std::atexit(DestroyAtExit);
            g_exit_handler = true;
        }
        g_instance = made.release();
        // Documents that move their file tell the cache from now on.
        SDF::SetFileRenameHook(&RecentlyUsedCache::NotifyRenamed);
        return *g_instance;
    } catch (const std::exception& e) {
        Fail(KZR_SITE("false", "GetInstance"), std::string("Unable to create RecentlyUsedCache Singleton: \n") + e.what());
    }
}

RecentlyUsedCache* RecentlyUsedCache::GetInstanceOrNull() noexcept {
    try {
        return &GetInstance();
    } catch (const std::exception& e) {
        WarnOffOnce(e.what());
    } catch (...) {
        WarnOffOnce("unknown failure");
    }
    return nullptr;
}

void RecentlyUsedCache::NotifyRenamed(const UString& old_name, const UString& new_name) noexcept {
    bool exists = false;
    {
        // Let go before GetInstance is called, since that may take MakeMutex, which must come
        // before the cache mutex.
        std::lock_guard<std::recursive_mutex> lock(CacheMutex());
        exists = g_instance != nullptr;
    }
    if (!exists) return;
    try {
        GetInstance().CopyEntry(old_name, new_name);
    } catch (const std::exception&) {
        // A document's rename never fails for its cache.
    }
}

void RecentlyUsedCache::DestroyInstance() noexcept {
    std::lock_guard<std::recursive_mutex> lock(CacheMutex());
    delete g_instance;
    g_instance = nullptr;
}

// Set-up ----------------------------------------------------------------------

RecentlyUsedCache::RecentlyUsedCache(const std::string& base_folder) : m_extension(kExtension) {
    try {
        InitPaths(kRecentlyUsedCacheFolder, base_folder);
        AcquireLockFile();
        ReadListFromDisk();
        SyncWithFolder();
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the descriptors
        // opened so far are closed here; -1 marks those not yet opened.
        if (m_lock_fd >= 0) ::close(m_lock_fd);
        if (m_folder_fd >= 0) ::close(m_folder_fd);
        if (m_base_fd >= 0) ::close(m_base_fd);
        throw;
    }
}

RecentlyUsedCache::~RecentlyUsedCache() {
    if (m_lock_fd >= 0) ::close(m_lock_fd);  // releases the lock
    if (m_folder_fd >= 0) ::close(m_folder_fd);
    if (m_base_fd >= 0) ::close(m_base_fd);
}

void RecentlyUsedCache::InitPaths(const char* folder_name, const std::string& base_folder) {
    std::string base = base_folder;
    if (base.empty()) {
        EnsureDefaultPaths();
        base = GetCachePath().ConvertToUtf8();
        if (base.empty()) base = SDF::GetTempFolder().ConvertToUtf8();
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // Trailing slashes are gone by now: "/tmp//" has become "/tmp", while a lone "/" is kept and
    // joined below without a second one. Empty here means that the temporary folder gave no path
    // either, and the current folder is used.
    if (base.empty()) base = ".";
    m_folder = base == "/" ? base + folder_name : base + "/" + folder_name;
    m_record_path = m_folder + "/" + kRecentlyUsedRecordFile;
    // AcquireLockFile builds the same name from kRecentlyUsedCacheFolder relative to m_base_fd, so
    // folder_name has to be that constant for this path to name the file really locked. The path
    // itself serves messages and GetLockPath.
    m_lock_path = m_folder + kRecentlyUsedLockFile;

    // The base may be shared (the temporary folder, sticky); the cache
    // folder in it must be ours alone.
    PathOps::CreateDirectories(StringRef(base.data(), static_cast<UInt32>(base.size())));
    std::string why;
    m_base_fd = SDF::OpenTrustedFolder(base, true, why);
    if (m_base_fd < 0) Fail(KZR_SITE("false", "InitPaths"), "Cache folder refused: " + why);
    ::mkdirat(m_base_fd, folder_name, 0700);  // a failure shows when it is opened
    m_folder_fd = SDF::OpenTrustedFolder(m_folder, false, why);
    if (m_folder_fd < 0) Fail(KZR_SITE("false", "InitPaths"), "Cache folder refused: " + why);
}

void RecentlyUsedCache::AcquireLockFile() {
    const std::string name = std::string(kRecentlyUsedCacheFolder) + kRecentlyUsedLockFile;
    // O_NONBLOCK: a FIFO or device planted under the name must not stall
    // the open; it is refused below.
    constexpr int kOpen = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    // Opened without O_CREAT first, so a lock file left by an earlier run is reused. Only a
    // missing one is created, and O_EXCL then tells whether another process was quicker; its file
    // is opened instead. O_RDWR is needed because a write lock asks for a descriptor open for
    // writing.
    int fd = ::openat(m_base_fd, name.c_str(), kOpen);
    if (fd < 0 && errno == ENOENT) {
        fd = ::openat(m_base_fd, name.c_str(), kOpen | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            const char zero = 0;
            int error = 0;
            if (!WriteAll(fd, &zero, 1, error)) {
                ::close(fd);
                ::unlinkat(m_base_fd, name.c_str(), 0);
                Fail(KZR_SITE("false", "AcquireLockFile"), ErrnoText(m_lock_path, error));
            }
        } else if (errno == EEXIST) {
            fd = ::openat(m_base_fd, name.c_str(), kOpen);  // another process made it meanwhile
        }
    }
    if (fd < 0) Fail(KZR_SITE("false", "AcquireLockFile"), ErrnoText(m_lock_path, errno));
    struct stat st;
    const char* refused = nullptr;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        refused = "not a regular file";
    } else if (st.st_uid != ::geteuid()) {
        refused = "owned by another user";
    } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        refused = "writable by group or others";
    } else if (st.st_nlink != 1) {
        refused = "has more than one link";
    }
    if (refused) {
        ::close(fd);
        Fail(KZR_SITE("false", "AcquireLockFile"), "Lock file refused: " + m_lock_path + ": " + refused);
    }
    // These locks belong to the process, and closing any descriptor of the file drops them. The
    // old descriptor therefore goes before the new lock is taken; closed afterwards, it would take
    // the new lock with it.
    if (m_lock_fd >= 0) ::close(m_lock_fd);
    // Stored before waiting, so that the constructor's clean-up closes it when locking fails.
    m_lock_fd = fd;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    // Waits without a time limit for another process, and goes on waiting when a signal breaks in.
    // It does not hold back a second lock from the same process, so threads rely on the mutexes.
    while (::fcntl(fd, F_SETLKW, &lock) != 0) {
        if (errno != EINTR) Fail(KZR_SITE("false", "AcquireLockFile"), ErrnoText(m_lock_path, errno));
    }
}

void RecentlyUsedCache::ReadListFromDisk() {
    m_entries.clear();
    m_total = 0;
    const int fd = ::openat(m_folder_fd, kRecentlyUsedRecordFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return;
    }
    std::string bytes;
    const UInt64 want = st.st_size < 0 ? 0 : static_cast<UInt64>(st.st_size);
    // At most 1048576 bytes are fetched. If the file shrinks before it is read, the loop stops at
    // its end and the buffer is cut to what arrived.
    bytes.resize(static_cast<std::size_t>(want < kMaxRecordFileBytes ? want : kMaxRecordFileBytes));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, &bytes[got], bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);

    ParsedRecord record = ParseRecordFile(StringRef(bytes.data(), static_cast<UInt32>(bytes.size())));
    // The parser sees at most the limit and cannot know that more bytes followed, so the size on
    // disk is compared as well.
    if (record.skipped_lines > 0 || record.cut || want > kMaxRecordFileBytes) {
        KZR_WARN("false", "Bitmap cache record %s: %u lines ignored%s", m_record_path.c_str(), record.skipped_lines,
                 record.cut || want > kMaxRecordFileBytes ? ", the rest cut" : "");
    }
    switch (record.status) {
    case RecordStatus::e_other_tag: return;
    // WipeFolder does not spare the record itself, so SyncWithFolder then finds none and returns
    // at once.
    case RecordStatus::e_other_version: WipeFolder(); return;
    case RecordStatus::e_read: break;
    }
    for (RecentlyUsedEntry& entry : record.entries) m_entries.push_back(std::move(entry));
    m_total = static_cast<Int64>(record.total);
}

void RecentlyUsedCache::WipeFolder() {
    // Emptying the open folder in place: removing and making it again would
    // let someone else take the name in between.
    for (const std::string& name : SDF::ListFolderNames(m_folder_fd)) ::unlinkat(m_folder_fd, name.c_str(), 0);
    m_entries.clear();
    m_total = 0;
}

void RecentlyUsedCache::SyncWithFolder() {
    struct stat st;
    if (::fstatat(m_folder_fd, kRecentlyUsedRecordFile, &st, AT_SYMLINK_NOFOLLOW) != 0) return;

    // Starts with all listed names and loses each one whose file turns up; what remains are
    // entries without a file.
    std::set<std::string> without_file;
    for (const RecentlyUsedEntry& entry : m_entries) without_file.insert(entry.name);
    bool sizes_changed = false;
    for (const std::string& name : SDF::ListFolderNames(m_folder_fd)) {
        if (name == kRecentlyUsedRecordFile || name == kOldLockName) continue;
        // Only a regular file "<name>.png" is an entry's file; a link or
        // anything else under that name is removed (the link, not its target).
        const bool regular = ::fstatat(m_folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
        if (regular && EndsWith(name, kExtension)) {
            const std::string stem = name.substr(0, name.size() - kExtensionLength);
            if (without_file.erase(stem) > 0) {
                const UInt32 size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<UInt32>(st.st_size);
                for (RecentlyUsedEntry& entry : m_entries) {
                    // The record's claim yields to the file present.
                    if (entry.name == stem && entry.size != size) {
                        // A recorded 0 means not yet measured, so filling it in is no reason by
                        // itself to rewrite the record.
                        if (entry.size != 0) sizes_changed = true;
                        entry.size = size;
                    }
                }
                continue;
            }
        }
        ::unlinkat(m_folder_fd, name.c_str(), 0);  // a failure is left for a later run
    }
    if (without_file.empty() && !sizes_changed) return;
    m_entries.remove_if([&](const RecentlyUsedEntry& e) { return without_file.count(e.name) > 0; });
    Int64 total = 0;
    for (const RecentlyUsedEntry& entry : m_entries) total += entry.size;
    m_total = total;
    WriteListToDisk();
}

void RecentlyUsedCache::WriteListToDisk() {
    const std::vector<RecentlyUsedEntry> entries(m_entries.begin(), m_entries.end());
    const std::string text = FormatRecordFile(entries, m_total);
    std::string why;
    int error = 0;
    if (!WriteFileAt(m_folder_fd, kRecordNewName, kRecentlyUsedRecordFile, text.data(), text.size(), why, error)) {
        // The code carries the system's reason; the list in memory stays.
        Common::ReportText({"ofs.is_open()", __LINE__, kCacheSource, "WriteListToDisk"}, kRecordWriteFailed,
                           error);
    }
}

std::string RecentlyUsedCache::CacheEntryPath(StringRef encoded_name) const {
    return m_folder + "/" + std::string(encoded_name.data(), encoded_name.size()) + m_extension.ConvertToUtf8();
}

// Trimming --------------------------------------------------------------------

bool RecentlyUsedCache::NeedsPurge(UInt64 total) {
    const UInt64 used = total + FileSizeOrZero(m_folder_fd, kRecentlyUsedRecordFile);
    struct statvfs vfs;
    if (::fstatvfs(m_folder_fd, &vfs) != 0) {
        Fail(KZR_SITE("false", "NeedsPurge"), ErrnoText("free space of " + m_folder, errno));
    }
    const long double free_bytes = static_cast<long double>(vfs.f_bavail) * static_cast<long double>(vfs.f_frsize);
    // What the cache could take up if it had all the free space too. With 10 MiB used and 90 MiB
    // free the share is 10 / 100 = 0.1, over the limit of 0.05, so trimming goes on; with 390 MiB
    // free it is 0.025 and the files may stay.
    const long double capacity = static_cast<long double>(used) + free_bytes;
    if (capacity < 1) return true;
    return used > m_max_bytes || m_entries.size() > static_cast<std::size_t>(m_max_entries) ||
           static_cast<long double>(used) / capacity > m_max_fraction;
}

bool RecentlyUsedCache::Purge() {
    UInt64 total = 0;
    for (RecentlyUsedEntry& entry : m_entries) {
        // Entries from TouchEncoded arrive with size 0 and get their size here. One whose file is
        // missing stays at 0 and is looked up again next time.
        if (entry.size == 0) entry.size = FileSizeOrZero(m_folder_fd, FileOf(entry.name));
        total += entry.size;
    }
    bool removed = false;
    // Asked anew after each removal, as the entry count and the free space have changed. On a
    // nearly full disk this can empty the list, the newest entry included.
    while (!m_entries.empty() && NeedsPurge(total)) {
        RecentlyUsedEntry& last = m_entries.back();
        const std::string file = FileOf(last.name);
        struct stat st;
        if (::fstatat(m_folder_fd, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
            const UInt32 size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<UInt32>(st.st_size);
            // The sum is first brought in line with the file's real size. With a total of 100, a
            // listed size of 30 and a real one of 40 it becomes 110, and the subtraction after the
            // branch leaves 70.
            total = total - last.size + size;
            last.size = size;
            if (size != 0) ::unlinkat(m_folder_fd, file.c_str(), 0);
        }
        total = total >= last.size ? total - last.size : 0;
        // The entry goes even if its file could not be deleted; SyncWithFolder tries again to
        // remove such a file at the next set-up.
        m_entries.pop_back();
        removed = true;
    }
    m_total = static_cast<Int64>(total);
    return removed;
}

// List operations -------------------------------------------------------------

void RecentlyUsedCache::Touch(const UString& name) {
    std::lock_guard<std::recursive_mutex> lock(CacheMutex());
    TouchEncoded(Encode(name));
}

// The caller holds the cache mutex and has the file already in place, because Purge measures it.
// encoded must not refer to a name inside m_entries, whose node is erased before the text is
// copied.
void RecentlyUsedCache::TouchEncoded(const std::string& encoded) {
    if (!EntryNameIsPlain(encoded)) Fail(KZR_SITE("false", "Touch"), "Bitmap cache entry name too long");
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->name == encoded) {
            m_entries.erase(it);
            break;
        }
    }
    // A fresh entry starts with size 0, so a file replaced by StoreBitmap is measured again
    // instead of keeping its old size. Touching c in the list a, b, c gives c, a, b.
    RecentlyUsedEntry entry;
    entry.name = encoded;
    m_entries.push_front(std::move(entry));
    Purge();
    WriteListToDisk();
}

void RecentlyUsedCache::CopyEntry(const UString& old_name, const UString& new_name) {
    std::lock_guard<std::recursive_mutex> lock(CacheMutex());
    const std::string from = Encode(old_name);
    const std::string to = Encode(new_name);
    // Only the front entry follows a rename; an older one stays under its old name and nothing is
    // copied.
    if (m_entries.empty() || m_entries.front().name != from) return;
    if (!EntryNameIsPlain(to)) return;  // no file name can hold it: nothing to follow
    const std::string from_file = FileOf(from);
    const std::string to_file = FileOf(to);
    const int in = ::openat(m_folder_fd, from_file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    // When the old file cannot be opened nothing is copied, yet the new name is still listed;
    // FindEntry returns false for it as long as it has no file.
    if (in >= 0) {
        struct stat st;
        if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(in);
            Fail(KZR_SITE("false", "CopyEntry"), m_folder + "/" + from_file + ": not a regular file");
        }
        // O_EXCL makes an existing target an error, and the same happens when both names encode
        // alike.
        const int out = ::openat(m_folder_fd, to_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out < 0) {
            const int error = errno;
            ::close(in);
            Fail(KZR_SITE("false", "CopyEntry"), ErrnoText(m_folder + "/" + to_file, error));
        }
        char buffer[65536];
        int error = 0;
        bool ok = true;
        for (;;) {
            const ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = errno;
                ok = false;
            }
            if (n <= 0) break;
            if (!WriteAll(out, buffer, static_cast<std::size_t>(n), error)) {
                ok = false;
                break;
            }
        }
        ::close(in);
        if (::close(out) != 0 && ok) {
            ok = false;
            error = errno;
        }
        // A partial copy is removed, since this file is written straight under its final name,
        // unlike those of WriteFileAt.
        if (!ok) {
            ::unlinkat(m_folder_fd, to_file.c_str(), 0);
            Fail(KZR_SITE("false", "CopyEntry"), ErrnoText(m_folder + "/" + to_file, error));
        }
    }
    TouchEncoded(to);
}

bool RecentlyUsedCache::StoreBitmap(const UString& name, const UInt8* rgba, UInt32 width, UInt32 height,
                                    UInt64 stride) noexcept {
    try {
        // Widened to 64 bits before multiplying: a width of 1073741824 times 4 would wrap to 0 in
        // 32 bits and let any stride pass.
        if (!rgba || width == 0 || height == 0 || stride < UInt64{width} * 4) return false;
        const std::string encoded = Encode(name);
        if (!EntryNameIsPlain(encoded)) return false;
        {
            std::lock_guard<std::recursive_mutex> lock(CacheMutex());
            // Spares the encoding when the cache is already off. The lock is then let go so that a
            // large bitmap does not hold up other threads, which is why m_off is tested again
            // afterwards.
            if (m_off) return false;
        }
        // Encoding needs no disk and no lock: its failure (memory) leaves the
        // cache on.
        Filters::MemoryFilter png(64, false);
        {
            Filters::ExtBufInputFilter rows(rgba, stride * height);
            Filters::FilterReader reader(&rows);
            Filters::FilterWriter writer(&png);
            Filters::PNGCompress(writer, reader, height, width, stride, 3, 0, 8, nullptr, nullptr, 0, -1);
            writer.Commit();
        }
        const UInt64 size = png.Count();
        png.SetAsInputFilter();
        std::lock_guard<std::recursive_mutex> lock(CacheMutex());
        if (m_off) return false;
        try {
            std::string why;
            int error = 0;
            if (!WriteFileAt(m_folder_fd, kStoreNewName, FileOf(encoded), png.GetBuffer(),
                             static_cast<std::size_t>(size), why, error)) {
                TurnOff(why.c_str());
                return false;
            }
            TouchEncoded(encoded);
        } catch (const std::exception& e) {
            TurnOff(e.what());
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool RecentlyUsedCache::FindEntry(const UString& name, std::string& path_utf8) {
    std::lock_guard<std::recursive_mutex> lock(CacheMutex());
    if (m_off) return false;
    const std::string encoded = Encode(name);
    bool listed = false;
    for (const RecentlyUsedEntry& entry : m_entries) listed = listed || entry.name == encoded;
    struct stat st;
    const std::string file = FileOf(encoded);
    // Being listed is not enough: the file may have been removed from outside since, or be a link,
    // and then the caller gets no path.
    if (!listed || ::fstatat(m_folder_fd, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    path_utf8 = CacheEntryPath(encoded);
    try {
        TouchEncoded(encoded);
    } catch (const std::exception& e) {
        // The file was found, so the path is still given out when only the bookkeeping failed;
        // later calls return false because the cache is off.
        TurnOff(e.what());
    }
    return true;
}

// Called with the cache mutex held, as m_off is a plain bool. Nothing sets it back, so the cache
// stays off for the life of this instance.
void RecentlyUsedCache::TurnOff(const char* why) noexcept {
    m_off = true;
    WarnOffOnce(why);
}

}  // namespace kzr::PDF
