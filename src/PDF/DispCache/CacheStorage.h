#pragma once
// The growable byte stores behind the display cache's files, their views and
// the two errors of the display cache.
//
// A store is heap memory (MemStorage) or a memory-mapped file in the
// document's cache folder (DiskStorage). A view covers one range of a store
// and turns an offset into an address that stays valid while the view lives,
// whatever happens to the store afterwards (growth, Close).
//
// Disk stores. The file is made only in a folder private to this user (owned
// by us, not writable by group or others, opened without following a link),
// with O_CREAT|O_EXCL|O_NOFOLLOW and mode 0600; an existing file is reused
// only when it is a regular file of ours with one link. A folder this
// process made new and private for its caches (TrustCacheFolder) is not
// looked at again for each file.
//
// Growth. A write through a view must never fault for want of space. While
// the file system has room for every byte by which the process's stores were
// lengthened, plus a slack, a store is only lengthened (ftruncate): bytes
// never written then cost no blocks, neither at the growth nor at removal.
// Nearer a full file system every growth reserves its blocks
// (posix_fallocate) before anything maps them, so that a full disk fails at
// the growth as DispCacheResourceException and not at a later write.
//
// Errors: the file layer reports DispCacheResourceException (a
// Common::Exception); the display cache turns those into CacheException,
// which is what a parse and its readers see.
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/Types.h"

namespace kzr::PDF {

// The system's page size, asked once; 4096 when the system reports 0.
UInt64 CachePageSize() noexcept;
// size rounded up to whole pages (0 stays 0).
UInt64 RoundUpToPages(UInt64 size) noexcept;

// A failure of the file layer under a storage.
KZR_DECLARE_EXCEPTION(DispCacheResourceException, "DispCacheResourceException");

// Failure of a display-cache limit or file. Carries the site texts it was
// thrown with; what() is the message alone.
class CacheException : public std::exception {
public:
    CacheException(const char* condition, const char* file, const char* function, const char* message,
                   Int32 line);
    // The condition is copied from the resource failure behind it.
    CacheException(const DispCacheResourceException& cause, const char* file, const char* function,
                   const char* message, Int32 line);
    ~CacheException() override;

    const char* what() const noexcept override { return m_message.c_str(); }
    const char* GetConditionalExpression() const noexcept { return m_condition.c_str(); }
    const char* GetFileName() const noexcept { return m_file.c_str(); }
    const char* GetFunction() const noexcept { return m_function.c_str(); }
    const char* GetMessage() const noexcept { return m_message.c_str(); }
    Int32 GetLineNumber() const noexcept { return m_line; }

private:
    std::string m_condition;
    std::string m_file;
    std::string m_function;
    std::string m_message;
    Int32 m_line = 0;
};

class CacheStorageView;

// One piece of a content cache file's logical stream: where it lies in the
// storage, how many stream bytes it holds, and the view readers share.
struct CacheSegment {
    UInt64 offset = 0;
    UInt64 length = 0;
    std::shared_ptr<CacheStorageView> view;
};
using CacheSegments = std::vector<CacheSegment>;

// A mapped range of a store.
class CacheStorageView {
public:
    virtual ~CacheStorageView();
    // Address of the byte at offset within the view.
    virtual UInt8* Ptr(UInt64 offset) const noexcept = 0;
};

class CacheStorage {
public:
    virtual ~CacheStorage();
    // Makes the store at least size bytes long (never shrinks).
    virtual void Resize(UInt64 size) = 0;
    // (Re)acquires what views need; Close releases it; views made stay valid.
    // A disk store that cannot be reopened stays closed (its views then
    // throw CacheException).
    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Current length of the store in bytes.
    virtual UInt64 Size() const = 0;
    // Bytes the given segments take in this store.
    virtual UInt64 Footprint(const CacheSegments& segments) const = 0;
    // A view of [offset, offset + length); owned by the caller.
    virtual std::unique_ptr<CacheStorageView> CreateView(UInt64 offset, UInt64 length) = 0;
    // The store length to ask for when request more bytes are needed.
    virtual UInt64 GrowSize(UInt64 request) const = 0;
};

// Heap store: blocks one after another, never moved, so views stay valid
// while blocks are appended. A range never straddles two blocks.
class MemStorage final : public CacheStorage {
public:
    // base_offset: where the store's offset 0 lies in the offsets its owner
    // counts in (ToStorageOffset); the cache files count from 0.
    explicit MemStorage(UInt64 base_offset = 0) noexcept;
    ~MemStorage() override;
    // Appends one 16-byte aligned block of (size - Size()) bytes; a block
    // that cannot be had throws DispCacheResourceException.
    void Resize(UInt64 size) override;
    void Open() override {}
    void Close() override {}
    bool IsOpen() const override { return true; }
    UInt64 Size() const override;
    // The store's own size; the segments are not used.
    UInt64 Footprint(const CacheSegments& segments) const override;
    std::unique_ptr<CacheStorageView> CreateView(UInt64 offset, UInt64 length) override;
    // request + Size().
    UInt64 GrowSize(UInt64 request) const override;
    // Blocks appended so far (for tests of the block rule).
    std::size_t GetBlockCount() const;
    UInt64 GetBaseOffset() const noexcept { return m_base_offset; }
    // offset + the base offset; DispCacheResourceException when the sum
    // does not fit 64 bits.
    UInt64 ToStorageOffset(UInt64 offset) const;

private:
    struct Block {
        UInt64 length;
        UInt8* data;
    };
    // Readers create views while the job thread appends: a leaf lock.
    mutable std::mutex m_lock;
    std::vector<Block> m_blocks;
    UInt64 m_size = 0;
    UInt64 m_base_offset;
};

class MemStorageView final : public CacheStorageView {
public:
    explicit MemStorageView(UInt8* base) noexcept : m_base(base) {}
    UInt8* Ptr(UInt64 offset) const noexcept override { return m_base + offset; }

private:
    UInt8* m_base;
};

// The open file behind a disk store (its descriptor); shared so that an
// operation under way keeps it while Close drops the store's reference.
class DiskFileHandle;

// Memory-mapped file store. The file is removed when the store is destroyed.
class DiskStorage final : public CacheStorage {
public:
    // Creates the file when missing (see the header comment), opens it and
    // sizes it to size bytes when size > 0 (an existing file is cut or
    // extended). Throws DispCacheResourceException when any step fails.
    DiskStorage(const std::string& path_utf8, UInt64 size);
    ~DiskStorage() override;
    // Extends the file to size bytes (see Growth above); throws
    // DispCacheResourceException "Could not Resize file mapping" (the size
    // is unchanged then).
    void Resize(UInt64 size) override;
    void Open() override;
    void Close() override;
    bool IsOpen() const override;
    UInt64 Size() const override;
    // Sum of the segments' lengths, each rounded up to pages.
    UInt64 Footprint(const CacheSegments& segments) const override;
    // Throws CacheException "Unexpected: file mapping is null." when closed,
    // CacheException when the system refuses the mapping.
    std::unique_ptr<CacheStorageView> CreateView(UInt64 offset, UInt64 length) override;
    // max(Size() + request, 2 * Size()).
    UInt64 GrowSize(UInt64 request) const override;
    const std::string& GetPath() const noexcept { return m_path; }

private:
    std::shared_ptr<DiskFileHandle> Mapping() const;
    UInt64 FileLength() const;

    std::string m_path;
    mutable std::mutex m_lock;  // leaf: guards m_mapping, m_size and m_file_length
    std::shared_ptr<DiskFileHandle> m_mapping;
    UInt64 m_size = 0;
    // The file's length: m_size, or more for a reused file kept as it was.
    UInt64 m_file_length = 0;
    // Bytes of this store counted in the process's sparse bytes.
    UInt64 m_sparse = 0;
};

// A mapped region of a disk store; unmapped on destruction.
class DiskStorageView final : public CacheStorageView {
public:
    DiskStorageView(void* map_base, UInt64 map_length, UInt8* start) noexcept
        : m_map_base(map_base), m_map_length(map_length), m_start(start) {}
    ~DiskStorageView() override;
    UInt8* Ptr(UInt64 offset) const noexcept override { return m_start + offset; }

private:
    void* m_map_base;
    UInt64 m_map_length;
    UInt8* m_start;
};

// The cache folder made new and private (mode 0700, ours) by this process:
// its stores make and reopen their files without checking it again. Forget
// it before it is removed.
void TrustCacheFolder(const std::string& folder);
void ForgetCacheFolder(const std::string& folder) noexcept;

// Removes a cache folder and what is left in it (errors ignored). The
// folder's storage is freed on the process's closing thread: the disk may
// be waited for there.
void RemoveCacheFolder(const std::string& folder) noexcept;
// Returns once the storage of every folder removed so far is freed.
// Terminate calls it.
void WaitForCacheFolderReleases() noexcept;

// Bytes by which the live disk stores of the process were lengthened
// without reserved blocks (for tests).
UInt64 GetSparseCacheBytes() noexcept;

// A new store: a DiskStorage(file name, size) when disk, else an empty
// MemStorage. A disk store that cannot be made throws
// DispCacheResourceException "Could not Create file mapping".
std::unique_ptr<CacheStorage> CreateStorage(const std::string& file_name_utf8, UInt64 size, bool disk);

}  // namespace kzr::PDF
