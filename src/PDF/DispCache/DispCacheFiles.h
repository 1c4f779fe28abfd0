#pragma once
// The two cache files of a Disp: the content file (display-list records as
// one logical byte stream cut into page-aligned segments of its storage) and
// the image file (mip-map pyramid buffers of the images drawn from the list).
//
// Files have no header; nothing reads them after the process ends. A file
// gets its storage from the display cache (iDispCacheSpace::Create) and grows
// only through it (iDispCacheSpace::Resize), which keeps all files within the
// document's byte limit and throws CacheException when it cannot.
//
// Threads. The content file is written by its Disp's job thread only;
// readers map published positions on their own threads (MapForReader,
// Fetch), so the segment list and the readers' chunk stacks are guarded by
// a leaf lock that is never held while the cache is asked for room. The
// image file is used by the rendering threads of the Disp's readers; its
// allocation lock is taken before the cache's mutex (as the Disp's own
// mutex is), its reader lock is a leaf.
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "Common/AlignedBuffer.h"
#include "Common/Types.h"
#include "PDF/DispCache/CacheStorage.h"

namespace kzr::PDF {

class BasicCacheFile;

// The display cache's side of a file's storage (DispCache implements it).
class iDispCacheSpace {
public:
    virtual ~iDispCacheSpace() = default;
    // Gives file a storage of size bytes named name, within the byte limit;
    // throws CacheException.
    virtual void Create(BasicCacheFile& file, const std::string& name, UInt64 size, Int32 page) = 0;
    // Grows file's storage to new_size within the byte limit (through
    // EnsureSize); throws CacheException.
    virtual void Resize(BasicCacheFile& file, UInt64 new_size) = 0;
};

// The reader of a file: any object of the reading side, compared by address.
using CacheReaderKey = const void*;

// What a reading thread keeps with the content file; made and used by the
// reader, stored and destroyed by the file.
class iCacheReadState {
public:
    virtual ~iCacheReadState() = default;
};

class BasicCacheFile {
public:
    BasicCacheFile(iDispCacheSpace* cache, Int32 page, bool disk);
    BasicCacheFile(const BasicCacheFile&) = delete;
    BasicCacheFile& operator=(const BasicCacheFile&) = delete;
    virtual ~BasicCacheFile();

    virtual void AddReader(CacheReaderKey reader) = 0;
    // Drops everything the file keeps for reader.
    virtual void RemoveReader(CacheReaderKey reader) = 0;
    // Open of the storage when there is one.
    virtual void Open();
    // Releases the file's views, then the storage's mapping.
    virtual void Close() = 0;

    // Size rounded up to pages; Resize of the storage when it is shorter.
    // The file must have a storage.
    void EnsureSize(UInt64 size);

    // For the display cache: the storage (null until Create), its
    // replacement (the old one is deleted) and its release.
    CacheStorage* GetStorage() const noexcept { return m_storage.get(); }
    void SetStorage(std::unique_ptr<CacheStorage> storage) noexcept;
    Int32 GetPage() const noexcept { return m_page; }
    bool IsDisk() const noexcept { return m_disk; }
    iDispCacheSpace* GetCache() const noexcept { return m_cache; }

protected:
    Int32 m_page;
    iDispCacheSpace* m_cache;
    std::unique_ptr<CacheStorage> m_storage;
    bool m_disk;
};

// Size of a content file's first storage and least chunk.
constexpr UInt64 kContentChunkBytes = 262144;

class ContentCacheFile final : public BasicCacheFile {
public:
    ContentCacheFile(iDispCacheSpace* cache, Int32 page, bool disk);
    ~ContentCacheFile() override;

    // Stores an empty reading state and an empty chunk stack for reader
    // (a registered reader keeps both).
    void AddReader(CacheReaderKey reader) override;
    void RemoveReader(CacheReaderKey reader) override;
    void Close() override;

    // The reader's state slot (null when the reader is not registered). The
    // reader fills it; the file destroys it with RemoveReader.
    std::unique_ptr<iCacheReadState>* GetReadState(CacheReaderKey reader);

    // Writer side, job thread only: memory to write at logical position.
    // need 0 gives the rest of the segment holding position (a new segment
    // when position is at the stream's end); need > 0 cuts the stream at
    // position and appends a segment of at least max(need, 256 KiB). Throws
    // CacheException from the cache; the segments are unchanged then.
    void GetSpace(UInt64 position, UInt64 need, UInt8*& begin, UInt8*& end);

    // Reader side: the address of logical position and the end of its
    // segment, through the segment's shared view (kept alive by the pointer
    // answered). Null when position is not within the stream. A record never
    // crosses a segment end, but a published range may: read it segment by
    // segment. Throws CacheException when the storage cannot map.
    std::shared_ptr<CacheStorageView> MapForReader(UInt64 position, const UInt8*& begin,
                                                   const UInt8*& end);

    // Per reader, a stack of held segments, one entry per nesting level the
    // reader has open: what a level fetched last stays mapped (even across
    // Close) until the level fetches again or is popped.
    //
    // Opens a level for a registered reader: an empty entry on its stack.
    // False (nothing pushed) for a reader that is not registered or has
    // kMaxReaderChunkLevels levels open; the level must then not be popped.
    bool PushReaderMark(CacheReaderKey reader);
    // Releases and pops the reader's top entry; nothing for a reader without
    // a stack or with an empty one.
    void PopReaderChunk(CacheReaderKey reader);
    // MapForReader for a registered reader whose stack has an open level:
    // the segment replaces the one the top entry held, which keeps it. The
    // address of position (end: the end of its segment), valid until the
    // level fetches again or is popped; null when position is not within
    // the stream or the reader has no open level. Throws CacheException when
    // the storage cannot map.
    const UInt8* Fetch(UInt64 position, const UInt8*& end, CacheReaderKey reader);
    // Levels the reader has open, and how many of them hold a segment.
    std::size_t GetReaderLevels(CacheReaderKey reader) const;
    std::size_t GetReaderHeldChunks(CacheReaderKey reader) const;

    // Sum of the segments' lengths.
    UInt64 GetLogicalSize() const;
    // A copy of the segment list (offsets and lengths), for tests and checks.
    CacheSegments GetSegments() const;

private:
    struct ReaderEntry {
        std::unique_ptr<iCacheReadState> state;
        std::deque<std::shared_ptr<CacheStorageView>> chunks;
    };
    // Caller holds m_lock.
    std::shared_ptr<CacheStorageView> MapLocked(UInt64 position, const UInt8*& begin, const UInt8*& end);

    mutable std::mutex m_lock;  // leaf: m_segments, m_readers
    CacheSegments m_segments;
    std::map<CacheReaderKey, ReaderEntry> m_readers;
    std::shared_ptr<CacheStorageView> m_view;  // writer's segment view
    std::size_t m_view_segment = 0;            // the segment m_view maps
    UInt64 m_length = 0;                       // sum of the segments' lengths
};

// What the image path gives of an image for its pyramid buffer.
struct MipMapImage {
    const void* source = nullptr;  // identity of the image's source object
    UInt32 flags = 0;              // 0x2: one bit per component; 0x200: variant bit of the key
    UInt32 width = 0;
    UInt32 height = 0;
    UInt32 components = 0;
    UInt32 first_level = 0;
    UInt32 last_level = 0;
};

// Bytes of the pyramid of image from its first to its last level.
UInt64 MipMapBufferSize(const MipMapImage& image) noexcept;

// Pyramids of at most this many bytes stay on the heap.
constexpr UInt64 kSmallPyramidBytes = 511;
// At most this many of them per file.
constexpr std::size_t kMaxSmallPyramids = 5000;

class ImageCacheFile final : public BasicCacheFile {
public:
    ImageCacheFile(iDispCacheSpace* cache, Int32 page, bool disk);
    ~ImageCacheFile() override;

    void AddReader(CacheReaderKey reader) override;
    void RemoveReader(CacheReaderKey reader) override;
    void Close() override;

    // A buffer for image's pyramid, valid while reader keeps it (until its
    // next request, RemoveReader or Close). fresh takes new space; otherwise
    // a stored pyramid of the image is answered. Throws CacheException
    // (from the cache, or "cannot map a zero size buffer").
    UInt8* GetMipMapBuffer(const MipMapImage& image, bool fresh, CacheReaderKey reader);

    UInt64 GetTotal() const;
    std::size_t GetSmallCount() const;

private:
    using Key = std::pair<const void*, UInt32>;

    mutable std::mutex m_alloc_lock;     // taken before the cache's mutex
    mutable std::mutex m_readers_lock;   // leaf
    std::map<Key, std::unique_ptr<AlignedBuffer<16>>> m_small;
    UInt64 m_total = 0;
    std::map<Key, UInt64> m_offsets;
    std::map<CacheReaderKey, std::shared_ptr<CacheStorageView>> m_readers;
};

// "DispCache-ContentStreams#<object>_<generation>.kzr" in folder.
std::string ContentCacheFileName(const std::string& folder, UInt64 object_number, UInt64 generation);
// "DispCache-Images#<object>_<generation>.kzr" in folder.
std::string ImageCacheFileName(const std::string& folder, UInt64 object_number, UInt64 generation);

}  // namespace kzr::PDF
