#include "PDF/DispCache/CacheStorage.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <new>
#include <set>
#include <system_error>
#include <thread>

#include "SDF/TempFile.h"

namespace kzr::PDF {

namespace {

// The sources callers and logs match on.
constexpr const char* kStorageDiskSource = "PDF/DispCache/DispCacheDiskStorage";
constexpr const char* kStorageFileSource = "PDF/DispCache/DispCacheFile";
constexpr const char* kLayerCondition = "&interprocess_exception != 0";

[[noreturn]] void ThrowResource(int line, const char* file, const char* function, const char* message) {
    Common::ReportText<DispCacheResourceException>(Common::ReportSite{kLayerCondition, line, file, function},
                                                   message);
}

std::string SystemText(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// The folder part of a path ("." for a bare name).
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Folders made new and private by this process for its caches (see
// TrustCacheFolder). Leaked on purpose: storages may go after static
// destruction has begun.
std::mutex& TrustedMutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

std::set<std::string>& TrustedFolders() {
    static std::set<std::string>* folders = new std::set<std::string>;
    return *folders;
}

// The last reference to a removed folder frees its block, and a file
// system that discards freed blocks at once waits for the disk there (0.1 ms
// and more a folder here). rmdir holds the parent folder's lock while it
// waits, so the next document's mkdir would wait too. A descriptor opened
// before the rmdir keeps that reference: the name goes at once, and the
// descriptors are closed on a thread of their own. Leaked on purpose, as the
// trusted set: the thread may still wait on it while static destruction runs.
class FolderReleaser {
public:
    static FolderReleaser& Get() {
        static FolderReleaser* releaser = [] {
            auto* made = new FolderReleaser;
            // The lock is held across fork. The child has no closing thread:
            // it closes its copies of the queued descriptors itself.
            ::pthread_atfork([] { Get().m_mutex.lock(); }, [] { Get().m_mutex.unlock(); },
                             [] {
                                 FolderReleaser& child = Get();
                                 for (const int fd : child.m_queue) ::close(fd);
                                 child.m_queue.clear();
                                 child.m_busy = false;
                                 child.m_started = false;
                                 new (&child.m_wake) std::condition_variable;
                                 new (&child.m_idle) std::condition_variable;
                                 child.m_mutex.unlock();
                             });
            return made;
        }();
        return *releaser;
    }

    void Close(int fd) noexcept {
        try {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_queue.size() < kMaxQueued && Start()) {
                m_queue.push_back(fd);
                lock.unlock();
                m_wake.notify_one();
                return;
            }
        } catch (...) {
            // No room to queue it: closed here.
        }
        ::close(fd);
    }

    void Wait() noexcept {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
    }

private:
    // Beyond this many waiting, the caller closes its descriptor itself.
    static constexpr std::size_t kMaxQueued = 64;

    // Under m_mutex. False when no thread could be had.
    bool Start() {
        if (m_started) return true;
        try {
            std::thread(&FolderReleaser::Run, this).detach();
        } catch (const std::system_error&) {
            return false;
        }
        m_started = true;
        return true;
    }

    void Run() noexcept {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return !m_queue.empty(); });
            const int fd = m_queue.front();
            m_queue.pop_front();
            m_busy = true;
            lock.unlock();
            ::close(fd);
            lock.lock();
            m_busy = false;
            if (m_queue.empty()) m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;  // a descriptor was queued
    std::condition_variable m_idle;  // the queue ran empty
    std::deque<int> m_queue;
    bool m_busy = false;             // a descriptor taken off the queue is being closed
    bool m_started = false;
};

bool IsTrustedFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(TrustedMutex());
    return TrustedFolders().count(folder) != 0;
}

// A cache file of ours: regular, owned by us, reachable by no other name.
bool IsOwnCacheFile(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

// fd when the open succeeded and gave a cache file of ours; otherwise -1,
// the descriptor closed and why set.
int KeepOwnCacheFile(int fd, int open_error, const std::string& path, std::string& why) {
    if (fd < 0) {
        why = SystemText(path, open_error);
        return -1;
    }
    if (!IsOwnCacheFile(fd)) {
        why = path + ": not a cache file of this user";
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reopens a cache file made before, with the checks its creation had: the
// folder is ours and private, no link is followed, and the file is a regular
// file of ours that nobody else can reach through another name.
int OpenExistingCacheFile(const std::string& path, std::string& why) {
    const std::string folder = FolderOf(path);
    const std::string name = NameOf(path);
    if (name.empty()) {
        why = "no file name in \"" + path + "\"";
        return -1;
    }
    if (IsTrustedFolder(folder)) {
        // Our own new folder: nobody else can have put anything in it, so
        // the folder needs no second look.
        const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        return KeepOwnCacheFile(fd, errno, path, why);
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        why = SystemText(folder, errno);
        return -1;
    }
    struct stat st;
    if (::fstat(dir, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        why = folder + ": not a private folder of this user";
        ::close(dir);
        return -1;
    }
    const int fd = ::openat(dir, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    const int open_error = errno;
    ::close(dir);
    return KeepOwnCacheFile(fd, open_error, path, why);
}

// Bytes by which live disk stores have been extended without reserving
// blocks, in the whole process: an upper bound of what writes through their
// views can still claim from the file system.
std::atomic<UInt64> g_sparse_bytes{0};

// Free space kept beyond all sparse extensions before one more is made.
constexpr UInt64 kSparseSlackBytes = UInt64{256} << 20;

// Claims n bytes of sparse extension when the file system of fd has room
// for every sparse byte of the process plus the slack; false otherwise.
bool ClaimSparse(int fd, UInt64 n) {
    struct statvfs vfs;
    if (::fstatvfs(fd, &vfs) != 0) return false;
    UInt64 available = 0;
    if (__builtin_mul_overflow(static_cast<UInt64>(vfs.f_bavail), static_cast<UInt64>(vfs.f_frsize), &available)) {
        available = std::numeric_limits<UInt64>::max();
    }
    UInt64 claimed = g_sparse_bytes.load(std::memory_order_relaxed);
    for (;;) {
        UInt64 needed = 0;
        if (__builtin_add_overflow(claimed, n, &needed) ||
            __builtin_add_overflow(needed, kSparseSlackBytes, &needed) || available < needed) {
            return false;
        }
        if (g_sparse_bytes.compare_exchange_weak(claimed, claimed + n, std::memory_order_relaxed)) return true;
    }
}

void ReleaseSparse(UInt64 n) noexcept { g_sparse_bytes.fetch_sub(n, std::memory_order_relaxed); }

// Makes the file (now `length` bytes long) `to` bytes long so that a write
// through a view never faults for want of space. With room to spare on the
// file system the file is only lengthened (no blocks are allocated for bytes
// that are never written, and none are freed at removal), and the bytes are
// counted in sparse; near a full file system the blocks are reserved
// (posix_fallocate), and a failure gives the file back its old length.
bool GrowFile(int fd, UInt64 length, UInt64 to, UInt64& sparse, std::string& why) {
    if (to <= length) return true;
    if (to > static_cast<UInt64>(std::numeric_limits<off_t>::max())) {
        why = "size too large";
        return false;
    }
    const UInt64 n = to - length;
    if (ClaimSparse(fd, n)) {
        if (::ftruncate(fd, static_cast<off_t>(to)) == 0) {
            sparse += n;
            return true;
        }
        ReleaseSparse(n);
    }
    const int error = ::posix_fallocate(fd, static_cast<off_t>(length), static_cast<off_t>(n));
    if (error == 0) return true;
    why = std::strerror(error);
    if (::ftruncate(fd, static_cast<off_t>(length)) != 0) {
        // Nothing more to do: the length the storage counts is unchanged.
    }
    return false;
}

}  // namespace

UInt64 CachePageSize() noexcept {
    static const UInt64 page = [] {
        const long size = ::sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<UInt64>(size) : UInt64{4096};
    }();
    return page;
}

UInt64 RoundUpToPages(UInt64 size) noexcept {
    const UInt64 page = CachePageSize();
    const UInt64 rest = size % page;
    if (rest == 0) return size;
    const UInt64 add = page - rest;
    // Past the largest page multiple: the largest one, which every limit refuses.
    if (size > std::numeric_limits<UInt64>::max() - add) return std::numeric_limits<UInt64>::max() - (page - 1);
    return size + add;
}

// Errors --------------------------------------------------------------------

CacheException::CacheException(const char* condition, const char* file, const char* function,
                               const char* message, Int32 line)
    : m_condition(condition ? condition : ""),
      m_file(file ? file : ""),
      m_function(function ? function : ""),
      m_message(message ? message : ""),
      m_line(line) {}

CacheException::CacheException(const DispCacheResourceException& cause, const char* file,
                               const char* function, const char* message, Int32 line)
    : CacheException(cause.GetConditionalExpression(), file, function, message, line) {}

CacheException::~CacheException() = default;

CacheStorageView::~CacheStorageView() = default;
CacheStorage::~CacheStorage() = default;

// Heap store ------------------------------------------------------------------

MemStorage::MemStorage(UInt64 base_offset) noexcept : m_base_offset(base_offset) {}

MemStorage::~MemStorage() {
    for (const Block& block : m_blocks) ::operator delete(block.data, std::align_val_t(16));
}

void MemStorage::Resize(UInt64 size) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (size <= m_size) return;
    const UInt64 length = size - m_size;
    UInt8* data = nullptr;
    if (length <= static_cast<UInt64>(std::numeric_limits<std::size_t>::max())) {
        data = static_cast<UInt8*>(
            ::operator new(static_cast<std::size_t>(length), std::align_val_t(16), std::nothrow));
    }
    if (!data) {
        Common::ReportText<DispCacheResourceException>(
            Common::ReportSite{"block != 0", __LINE__, kStorageFileSource, "Resize"}, "Could not allocate cache memory");
    }
    try {
        m_blocks.push_back(Block{length, data});
    } catch (...) {
        ::operator delete(data, std::align_val_t(16));
        Common::ReportText<DispCacheResourceException>(
            Common::ReportSite{"block != 0", __LINE__, kStorageFileSource, "Resize"}, "Could not allocate cache memory");
    }
    m_size = size;
}

UInt64 MemStorage::Size() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_size;
}

UInt64 MemStorage::Footprint(const CacheSegments&) const { return Size(); }

std::unique_ptr<CacheStorageView> MemStorage::CreateView(UInt64 offset, UInt64 length) {
    std::lock_guard<std::mutex> lock(m_lock);
    UInt64 rest = offset;
    for (const Block& block : m_blocks) {
        if (rest >= block.length) {
            rest -= block.length;
            continue;
        }
        if (length <= block.length - rest) return std::make_unique<MemStorageView>(block.data + rest);
        rest = 0;  // a range never straddles two blocks: it goes to the next one
    }
    // Past the store: the cache files never ask for such a range.
    throw CacheException("offset + length <= m_size", kStorageFileSource, "MemStorageView",
                         "Unexpected: view beyond the cache memory.", __LINE__);
}

UInt64 MemStorage::GrowSize(UInt64 request) const { return request + Size(); }

std::size_t MemStorage::GetBlockCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_blocks.size();
}

UInt64 MemStorage::ToStorageOffset(UInt64 offset) const {
    UInt64 sum = 0;
    if (__builtin_add_overflow(offset, m_base_offset, &sum)) {
        Common::ReportText<DispCacheResourceException>(
            Common::ReportSite{"offset <= UINT64_MAX - m_base_offset", __LINE__, kStorageFileSource,
                               "ToStorageOffset"},
            "Cache offset out of range");
    }
    return sum;
}

// Disk store ------------------------------------------------------------------

class DiskFileHandle {
public:
    explicit DiskFileHandle(int fd) noexcept : m_fd(fd) {}
    DiskFileHandle(const DiskFileHandle&) = delete;
    DiskFileHandle& operator=(const DiskFileHandle&) = delete;
    ~DiskFileHandle() { ::close(m_fd); }
    int Fd() const noexcept { return m_fd; }

private:
    int m_fd;
};

namespace {

// The descriptor is closed when its holder cannot be made.
std::shared_ptr<DiskFileHandle> MakeHandle(int fd) {
    try {
        return std::make_shared<DiskFileHandle>(fd);
    } catch (...) {
        ::close(fd);
        throw;
    }
}

}  // namespace

DiskStorage::DiskStorage(const std::string& path_utf8, UInt64 size) : m_path(path_utf8) {
    std::string why;
    bool made = false;
    int fd = -1;
    if (IsTrustedFolder(FolderOf(m_path))) {
        // In our own new folder the file is made without a look at the folder.
        fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } else {
        fd = SDF::CreateTempFileAt(m_path, why);
    }
    UInt64 length = 0;
    if (fd >= 0) {
        made = true;
    } else {
        std::string reopen_why;
        fd = OpenExistingCacheFile(m_path, reopen_why);
        struct stat st;
        if (fd >= 0 && ::fstat(fd, &st) == 0) length = static_cast<UInt64>(st.st_size);
    }
    if (fd < 0) ThrowResource(__LINE__, kStorageDiskSource, "DiskStorage", "Could not Create file mapping");
    m_mapping = MakeHandle(fd);
    m_file_length = length;
    if (size == 0) return;
    // A reused file is cut or extended to the size asked for.
    bool sized = made || ::ftruncate(fd, 0) == 0;
    if (sized) sized = GrowFile(fd, 0, size, m_sparse, why);
    if (!sized) {
        m_mapping.reset();
        ::unlink(m_path.c_str());
        ReleaseSparse(m_sparse);
        m_sparse = 0;
        ThrowResource(__LINE__, kStorageDiskSource, "DiskStorage", "Could not Create file mapping");
    }
    m_size = size;
    m_file_length = size;
}

DiskStorage::~DiskStorage() {
    m_mapping.reset();
    ::unlink(m_path.c_str());  // a file that cannot be removed stays
    ReleaseSparse(m_sparse);
}

std::shared_ptr<DiskFileHandle> DiskStorage::Mapping() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_mapping;
}

void DiskStorage::Resize(UInt64 size) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_size >= size) return;
    std::shared_ptr<DiskFileHandle> handle = m_mapping;
    std::string why;
    if (!handle) {
        const int fd = OpenExistingCacheFile(m_path, why);
        if (fd >= 0) handle = MakeHandle(fd);
    }
    // Bytes a reused file already has beyond the store's size are kept, as
    // a reservation from the store's end would keep them.
    const UInt64 length = m_file_length > m_size ? m_file_length : m_size;
    if (!handle || !GrowFile(handle->Fd(), length, size, m_sparse, why)) {
        ThrowResource(95, kStorageDiskSource, "Resize", "Could not Resize file mapping");
    }
    m_size = size;
    if (size > m_file_length) m_file_length = size;
}

void DiskStorage::Open() {
    // A file that cannot be opened again leaves the storage closed: its next
    // view is then the CacheException a parse or a reader falls back on,
    // rather than a failure in the middle of registering a user.
    std::string why;
    const int fd = OpenExistingCacheFile(m_path, why);
    std::shared_ptr<DiskFileHandle> handle;
    if (fd >= 0) handle = MakeHandle(fd);
    std::lock_guard<std::mutex> lock(m_lock);
    m_mapping.swap(handle);
}

UInt64 DiskStorage::FileLength() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_file_length;
}

void DiskStorage::Close() {
    std::shared_ptr<DiskFileHandle> released;
    std::lock_guard<std::mutex> lock(m_lock);
    released.swap(m_mapping);
}

bool DiskStorage::IsOpen() const { return Mapping() != nullptr; }

UInt64 DiskStorage::Size() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_size;
}

UInt64 DiskStorage::Footprint(const CacheSegments& segments) const {
    UInt64 total = 0;
    for (const CacheSegment& segment : segments) total += RoundUpToPages(segment.length);
    return total;
}

std::unique_ptr<CacheStorageView> DiskStorage::CreateView(UInt64 offset, UInt64 length) {
    const std::shared_ptr<DiskFileHandle> handle = Mapping();
    if (!handle) {
        throw CacheException("Null pointer dereference", kStorageDiskSource, "DiskStorageView",
                             "Unexpected: file mapping is null.", 112);
    }
    const UInt64 page = CachePageSize();
    const UInt64 start = offset - offset % page;
    // Bytes past the file's end would fault when touched: such a view is
    // refused. The file lies in a folder only this user can write, and only
    // the store changes its length, so the length it keeps is the file's.
    const UInt64 file_size = FileLength();
    if (file_size < offset) {
        throw CacheException("offset <= file size", kStorageDiskSource, "DiskStorageView", "Could not map file view",
                             __LINE__);
    }
    if (length != 0 && length > file_size - offset) {
        throw CacheException("offset + length <= file size", kStorageDiskSource, "DiskStorageView",
                             "Could not map file view", __LINE__);
    }
    const UInt64 end = length == 0 ? file_size : offset + length;
    const UInt64 map_length = end - start;
    if (map_length == 0) {
        // An empty range: nothing to map, a valid address for no bytes.
        static UInt8 empty_byte = 0;
        return std::make_unique<DiskStorageView>(nullptr, 0, &empty_byte);
    }
    if (map_length > static_cast<UInt64>(std::numeric_limits<std::size_t>::max()) ||
        start > static_cast<UInt64>(std::numeric_limits<off_t>::max())) {
        throw CacheException("mapped_region", kStorageDiskSource, "DiskStorageView", "Could not map file view", __LINE__);
    }
    void* base = ::mmap(nullptr, static_cast<std::size_t>(map_length), PROT_READ | PROT_WRITE, MAP_SHARED,
                        handle->Fd(), static_cast<off_t>(start));
    if (base == MAP_FAILED) {
        throw CacheException("mapped_region", kStorageDiskSource, "DiskStorageView", "Could not map file view", __LINE__);
    }
    // Records and pyramids are written where they fall and a list is often
    // a page or two: the first fault would otherwise read ahead (zero) tens
    // of pages that nobody uses. A refusal only costs that read-ahead.
    (void)::madvise(base, static_cast<std::size_t>(map_length), MADV_RANDOM);
    try {
        return std::make_unique<DiskStorageView>(base, map_length, static_cast<UInt8*>(base) + (offset - start));
    } catch (...) {
        ::munmap(base, static_cast<std::size_t>(map_length));
        throw;
    }
}

UInt64 DiskStorage::GrowSize(UInt64 request) const {
    const UInt64 size = Size();
    const UInt64 grown = request > std::numeric_limits<UInt64>::max() - size
                             ? std::numeric_limits<UInt64>::max()
                             : size + request;
    const UInt64 doubled = size > std::numeric_limits<UInt64>::max() / 2 ? std::numeric_limits<UInt64>::max()
                                                                          : 2 * size;
    return grown > doubled ? grown : doubled;
}

DiskStorageView::~DiskStorageView() {
    if (m_map_base) ::munmap(m_map_base, static_cast<std::size_t>(m_map_length));
}

void TrustCacheFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(TrustedMutex());
    TrustedFolders().insert(folder);
}

void ForgetCacheFolder(const std::string& folder) noexcept {
    std::lock_guard<std::mutex> lock(TrustedMutex());
    TrustedFolders().erase(folder);
}

void RemoveCacheFolder(const std::string& folder) noexcept {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Each store removed its own file: the folder is empty but for what a
    // failed removal left, and only then is it walked.
    if (::rmdir(folder.c_str()) != 0 && errno != ENOENT) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    if (fd >= 0) FolderReleaser::Get().Close(fd);
}

void WaitForCacheFolderReleases() noexcept { FolderReleaser::Get().Wait(); }

UInt64 GetSparseCacheBytes() noexcept { return g_sparse_bytes.load(std::memory_order_relaxed); }

std::unique_ptr<CacheStorage> CreateStorage(const std::string& file_name_utf8, UInt64 size, bool disk) {
    if (!disk) return std::make_unique<MemStorage>();
    try {
        return std::make_unique<DiskStorage>(file_name_utf8, size);
    } catch (const DispCacheResourceException&) {
        ThrowResource(581, kStorageFileSource, "CreateStorage", "Could not Create file mapping");
    } catch (const std::bad_alloc&) {
        ThrowResource(581, kStorageFileSource, "CreateStorage", "Could not Create file mapping");
    }
}

}  // namespace kzr::PDF
