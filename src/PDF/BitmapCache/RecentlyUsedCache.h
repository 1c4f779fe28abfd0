#pragma once
// The recently used bitmap cache: rendered bitmaps kept as PNG files in one
// folder, "recently_used_cache" in the path registry's cache folder (else the
// temporary folder), with the record file "record.kzr" listing them most
// recently used first, and the lock file "recently_used_cache.lock.kzr"
// beside the folder, which serialises the processes that share it. One
// instance per process (GetInstance), shared by all documents.
//
// Trust. The folder is this user's alone: made with mode 0700 and used only
// when it is a real folder (no link) owned by this user that neither group
// nor others may write (SDF::OpenTrustedFolder). It is opened once and every
// entry is made, measured and removed relative to that descriptor, never
// following a link; new files are made with O_CREAT|O_EXCL|O_NOFOLLOW and
// mode 0600. The lock file must likewise be a regular file of this user that
// group and others cannot write, with one link. The record file is read as
// untrusted input (CacheRecord.h): nothing it names reaches outside the
// folder, and each size it claims is checked against the file present.
//
// Limits: 25 entries, 150 MiB of files plus the record, and at most 5% of
// what the folder's file system could hold for them; the least recently
// used entries go first.
//
// Failures. GetInstance throws kzr::Common::Exception "Unable to create
// RecentlyUsedCache Singleton: ..." when the cache cannot be set up (caching
// off, folder or lock file refused, a record that cannot be written); the
// list operations pass their failures on. Callers that only want a cache
// when there is one use GetInstanceOrNull and StoreBitmap, which never
// throw: the first failure (disk full, read-only folder, refused folder)
// turns the cache off with one warning for the process, and the caller goes
// on without it.
//
// Threads: one process-wide recursive mutex guards the instance and every
// operation on it. It is not held while the instance is made: that waits
// for another process's lock file, and only the callers that need the
// instance wait with it (GetInstance is never called with the mutex held).
#include <list>
#include <string>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Common/UString.h"
#include "PDF/BitmapCache/CacheRecord.h"

namespace kzr::PDF {

class RecentlyUsedCache {
public:
    static constexpr Int32 kMaxEntries = 25;
    static constexpr UInt64 kMaxBytes = 150ull * 1048576;
    static constexpr double kMaxDiskFraction = 0.05;

    // The process's cache, made on the first call (an exit handler destroys
    // it). Throws as the header says; a failed creation leaves no instance
    // and the next call tries again.
    static RecentlyUsedCache& GetInstance();
    // The same, or null when the cache cannot be used; the first such
    // failure of the process is warned about, later ones are not.
    static RecentlyUsedCache* GetInstanceOrNull() noexcept;
    // A document's file moved from old_name to new_name: an existing
    // instance copies the entry (CopyEntry); none is made for this. Never
    // throws.
    static void NotifyRenamed(const UString& old_name, const UString& new_name) noexcept;
    // Destroys the instance (the exit handler; tests start afresh with it).
    static void DestroyInstance() noexcept;

    // Sets up the folder in base_folder (empty: the registry's cache folder,
    // else the temporary folder), takes the lock (waiting for another
    // process that holds it), reads the record and reconciles it with the
    // folder. GetInstance is the one for the process; tests make their own.
    explicit RecentlyUsedCache(const std::string& base_folder = std::string());
    RecentlyUsedCache(const RecentlyUsedCache&) = delete;
    RecentlyUsedCache& operator=(const RecentlyUsedCache&) = delete;
    // Releases the lock; the record on disk stays as the last change wrote it.
    ~RecentlyUsedCache();

    // List operations ---------------------------------------------------------

    // Makes name the most recent entry (size to be measured), trims the
    // list (Purge) and rewrites the record. Throws for a name that cannot
    // be a file name once encoded (too long) and when the record cannot be
    // written.
    void Touch(const UString& name);
    // When the most recent entry is old_name: copies its file to new_name's
    // (refused when that exists) and touches new_name. The old entry stays.
    void CopyEntry(const UString& old_name, const UString& new_name);
    // Writes the RGBA pixels (height rows of width pixels, stride bytes
    // apart; rgba holds height x stride bytes) as the entry's PNG file, replacing an older one, and touches
    // the name. False when the cache is off or the bitmap could not be
    // stored; a failure of the disk turns the cache off (one warning).
    bool StoreBitmap(const UString& name, const UInt8* rgba, UInt32 width, UInt32 height, UInt64 stride) noexcept;
    // The entry's file path when the name is listed and its file is there.
    bool FindEntry(const UString& name, std::string& path_utf8);

    // Disk routines -----------------------------------------------------------

    // Opens (creating it with one zero byte when missing) and locks the lock
    // file, waiting for another process's lock. Throws when the file is
    // refused or cannot be opened or locked.
    void AcquireLockFile();
    // Fills the list from the record file; a record of another version
    // empties the folder; a missing or unreadable record leaves the list
    // empty.
    void ReadListFromDisk();
    // Deletes files of the folder that the list does not name, drops listed
    // names without a file, corrects claimed sizes from the files, and
    // rewrites the record when the list changed. Nothing happens without a
    // record file.
    void SyncWithFolder();
    // Rewrites the record file whole (through a new file renamed over it, so
    // that a failed write leaves the old one). Throws "Unable to write the
    // record file to disk.".
    void WriteListToDisk();
    // The folder joined with the encoded name and ".png".
    std::string CacheEntryPath(StringRef encoded_name) const;
    // Whether the files (total plus the record) are over a limit.
    bool NeedsPurge(UInt64 total);
    // Drops least recently used entries, deleting their files, while
    // NeedsPurge; true when one was dropped.
    bool Purge();

    // State -----------------------------------------------------------------

    const std::list<RecentlyUsedEntry>& GetEntries() const noexcept { return m_entries; }
    Int64 GetTotal() const noexcept { return m_total; }
    const std::string& GetFolderPath() const noexcept { return m_folder; }
    const std::string& GetRecordPath() const noexcept { return m_record_path; }
    const std::string& GetLockPath() const noexcept { return m_lock_path; }
    bool IsOff() const noexcept { return m_off; }

private:
    void InitPaths(const char* folder_name, const std::string& base_folder);
    void TouchEncoded(const std::string& encoded);
    void WipeFolder();
    // Turns the cache off, warning once per process.
    void TurnOff(const char* why) noexcept;

    std::string m_folder;
    std::string m_record_path;
    std::string m_lock_path;
    std::list<RecentlyUsedEntry> m_entries;
    Int32 m_max_entries = kMaxEntries;
    UInt64 m_max_bytes = kMaxBytes;
    double m_max_fraction = kMaxDiskFraction;
    UString m_extension;
    int m_lock_fd = -1;
    Int64 m_total = 0;
    int m_base_fd = -1;    // the checked folder that holds the cache folder and the lock
    int m_folder_fd = -1;  // the checked cache folder
    bool m_off = false;
};

// The size of the regular file name in the folder (links not followed), 0
// when it is missing, not a regular file or cannot be examined; at most
// 0xFFFFFFFF.
UInt32 FileSizeOrZero(int folder_fd, const std::string& name);

}  // namespace kzr::PDF
