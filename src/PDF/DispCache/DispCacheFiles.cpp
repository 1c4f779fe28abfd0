/*
 * Keeps the bytes behind cached display lists and image pyramids in a storage that is handed in
 * with SetStorage and grown through the owning cache. The content file is one logical stream cut
 * into segments: the job thread extends it with GetSpace, while readers turn logical positions
 * into pointers with Fetch, each pinning its chunks on a stack of nesting levels. The image file
 * hands out buffers, small ones from the heap and the others from ranges appended to the storage.
 * Segments and reader stacks share m_lock; in the image file m_alloc_lock is taken before
 * m_readers_lock.
 */
#include "PDF/DispCache/DispCacheFiles.h"

#include <algorithm>
#include <limits>

#include "PDF/DispCache/DispListLimits.h"

namespace kzr::PDF {

namespace {

constexpr const char* kCacheFileSource = "PDF/DispCache/DispCacheFile";
constexpr UInt64 kMaxU64 = std::numeric_limits<UInt64>::max();

[[noreturn]] void ThrowNoStorage(const char* function) {
    throw CacheException("m_storage != 0", kCacheFileSource, function, "Unexpected: cache file has no storage.",
                         __LINE__);
}

// Clamps at the largest value instead of wrapping, so a product too big for 64 bits cannot turn
// into a small size that passes the later comparisons.
UInt64 SaturatingMul(UInt64 a, UInt64 b) noexcept {
    UInt64 r = 0;
    return __builtin_mul_overflow(a, b, &r) ? kMaxU64 : r;
}

UInt64 SaturatingAdd(UInt64 a, UInt64 b) noexcept { return a > kMaxU64 - b ? kMaxU64 : a + b; }

// ceil(v / 2^level)
UInt64 HalvedCeil(UInt64 v, UInt32 level) noexcept {
    // Shifting a 64-bit value by 64 or more is undefined, so these levels are answered without a
    // shift: one pixel, or none for an empty image.
    if (level >= 64) return v != 0 ? 1 : 0;
    const UInt64 mask = (UInt64{1} << level) - 1;
    // A remainder below the shifted bits adds one: 5 at level 1 gives 2 + 1 = 3. Adding the mask
    // before the shift could overflow for large v.
    return (v >> level) + ((v & mask) != 0 ? 1 : 0);
}

// Rows are padded to 16 bytes. At level 1 an image of 100 x 40 with 3 components has rows of 50 *
// 3 = 150 bytes, padded to 160, and 20 rows make 3200 bytes. Flag 0x2 means one bit per component,
// at level 0 only: 300 bits take 38 bytes, padded to 48.
UInt64 LevelBytes(const MipMapImage& image, UInt32 level) noexcept {
    const UInt64 bits = (level == 0 && (image.flags & 0x2) != 0) ? 1 : 8;
    const UInt64 row_bits = SaturatingMul(SaturatingMul(bits, image.components), HalvedCeil(image.width, level));
    UInt64 row_bytes = row_bits / 8 + (row_bits % 8 != 0 ? 1 : 0);
    row_bytes = row_bytes > kMaxU64 - 15 ? kMaxU64 : (row_bytes + 15) & ~UInt64{15};
    return SaturatingMul(HalvedCeil(image.height, level), row_bytes);
}

// Object 12 in generation 3 with folder "c" and kind "DispCache-Images#" gives
// "c/DispCache-Images#12_3.kzr".
std::string CacheFileName(const std::string& folder, const char* kind, UInt64 object_number,
                          UInt64 generation) {
    return folder + "/" + kind + std::to_string(object_number) + "_" + std::to_string(generation) + ".kzr";
}

}  // namespace

// Common part -------------------------------------------------------------------

BasicCacheFile::BasicCacheFile(iDispCacheSpace* cache, Int32 page, bool disk)
    : m_page(page), m_cache(cache), m_disk(disk) {}

BasicCacheFile::~BasicCacheFile() = default;

void BasicCacheFile::Open() {
    if (m_storage) m_storage->Open();
}

// Only grows: a storage that already holds the page-rounded size is left alone. The storage is
// resized directly, not through m_cache.
void BasicCacheFile::EnsureSize(UInt64 size) {
    if (!m_storage) ThrowNoStorage("EnsureSize");
    const UInt64 rounded = RoundUpToPages(size);
    if (m_storage->Size() >= rounded) return;
    m_storage->Resize(rounded);
}

void BasicCacheFile::SetStorage(std::unique_ptr<CacheStorage> storage) noexcept { m_storage = std::move(storage); }

// Content file ----------------------------------------------------------------

ContentCacheFile::ContentCacheFile(iDispCacheSpace* cache, Int32 page, bool disk)
    : BasicCacheFile(cache, page, disk) {}

ContentCacheFile::~ContentCacheFile() {
    // Views go before the storage they map.
    m_view.reset();
    // The readers' chunks need no step here: members of this class are destroyed before the base
    // part, which owns m_storage.
    m_segments.clear();
}

void ContentCacheFile::AddReader(CacheReaderKey reader) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Registering a reader again keeps its read state and chunk stack.
    m_readers.try_emplace(reader);
}

void ContentCacheFile::RemoveReader(CacheReaderKey reader) {
    // The state and the held segments go after the lock is released.
    ReaderEntry entry;
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_readers.find(reader);
    if (it == m_readers.end()) return;
    entry = std::move(it->second);
    m_readers.erase(it);
}

// Gives the address of the slot inside the reader's entry, used after the lock is released; it is
// good until RemoveReader takes the entry away. Null means the reader is not registered.
std::unique_ptr<iCacheReadState>* ContentCacheFile::GetReadState(CacheReaderKey reader) {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_readers.find(reader);
    return it == m_readers.end() ? nullptr : &it->second.state;
}

// A mark is an empty chunk entry that opens a nesting level for Fetch to fill. After false nothing
// was pushed, so the caller must not pop, or an outer level would lose its chunk.
bool ContentCacheFile::PushReaderMark(CacheReaderKey reader) {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_readers.find(reader);
    if (it == m_readers.end() || it->second.chunks.size() >= kMaxReaderChunkLevels) return false;
    it->second.chunks.emplace_back();
    return true;
}

void ContentCacheFile::PopReaderChunk(CacheReaderKey reader) {
    // Declared before the lock and so destroyed after it: if this is the last reference, the
    // unmapping happens with m_lock free.
    std::shared_ptr<CacheStorageView> released;
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_readers.find(reader);
    if (it == m_readers.end() || it->second.chunks.empty()) return;
    released = std::move(it->second.chunks.back());
    it->second.chunks.pop_back();
}

// Replaces only the top entry of the reader's stack, so the chunks of outer levels stay pinned
// while nested content is read. Pointers from an earlier call on the same level must not be used
// after this one succeeds. Null when no level is open or the position lies beyond the segments.
const UInt8* ContentCacheFile::Fetch(UInt64 position, const UInt8*& end, CacheReaderKey reader) {
    std::shared_ptr<CacheStorageView> released;
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_readers.find(reader);
    if (it == m_readers.end() || it->second.chunks.empty()) return nullptr;
    const UInt8* begin = nullptr;
    std::shared_ptr<CacheStorageView> view = MapLocked(position, begin, end);
    if (!view) return nullptr;
    // The old chunk is let go only now that the new one is mapped; a failed fetch leaves the level
    // as it was.
    released = std::move(it->second.chunks.back());
    it->second.chunks.back() = std::move(view);
    return begin;
}

std::size_t ContentCacheFile::GetReaderLevels(CacheReaderKey reader) const {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_readers.find(reader);
    return it == m_readers.end() ? 0 : it->second.chunks.size();
}

std::size_t ContentCacheFile::GetReaderHeldChunks(CacheReaderKey reader) const {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_readers.find(reader);
    if (it == m_readers.end()) return 0;
    // Levels that were marked but never fetched hold a null chunk and do not count.
    return static_cast<std::size_t>(std::count_if(it->second.chunks.begin(), it->second.chunks.end(),
                                                  [](const auto& chunk) { return chunk != nullptr; }));
}

void ContentCacheFile::Close() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_view.reset();
        // Only the file's own references go; a chunk on a reader's stack keeps its view. Offsets
        // and lengths stay, so MapLocked can map a segment again later.
        for (CacheSegment& segment : m_segments) segment.view.reset();
    }
    if (m_storage) m_storage->Close();
}

// With need 0 it goes back to the existing chunk that contains position; if there is none, or need
// is given, it appends a chunk. Say the segments are 4096 and 8192 long, position is 6000 and the
// new chunk is 65536: the lengths become 4096, 1904 and 65536, and m_length 71536.
void ContentCacheFile::GetSpace(UInt64 position, UInt64 need, UInt8*& begin, UInt8*& end) {
    if (!m_storage) ThrowNoStorage("GetSpace");
    // Only this (the job's) thread changes the segments: it reads them without
    // the lock and takes it to change them.
    if (need == 0 && !m_segments.empty()) {
        UInt64 rest = position;
        for (std::size_t i = 0; i < m_segments.size(); ++i) {
            const CacheSegment& segment = m_segments[i];
            // A position equal to a segment's end belongs to the next segment, hence <= and not <.
            if (segment.length <= rest) {
                rest -= segment.length;
                continue;
            }
            if (!m_view || m_view_segment != i) {
                std::shared_ptr<CacheStorageView> view = m_storage->CreateView(segment.offset, segment.length);
                std::lock_guard<std::mutex> lock(m_lock);
                m_view = std::move(view);
                m_view_segment = i;
            }
            begin = m_view->Ptr(rest);
            end = m_view->Ptr(segment.length);
            return;
        }
    }
    // Cut the stream at position: what the last segment holds beyond it is
    // dropped. The cut is made on a copy, so that a refusal below leaves the
    // segments as they were.
    CacheSegments cut;
    cut.reserve(m_segments.size() + 1);
    for (const CacheSegment& segment : m_segments) cut.push_back(CacheSegment{segment.offset, segment.length, {}});
    if (!cut.empty()) {
        UInt64 rest = position;
        std::size_t i = 0;
        while (i + 1 < cut.size() && cut[i].length < rest) {
            rest -= cut[i].length;
            ++i;
        }
        cut.back().length = std::min(cut.back().length, rest);
    }
    const UInt64 used = m_storage->Footprint(cut);
    const UInt64 chunk = std::max(need, kContentChunkBytes);
    if (m_storage->Size() < SaturatingAdd(chunk, used)) {
        // The cache may evict other Disps here or refuse with CacheException, so this runs without
        // m_lock and before any member changes.
        m_cache->Resize(*this, m_storage->GrowSize(chunk));
    }
    const UInt64 offset = RoundUpToPages(used);
    const UInt64 length = RoundUpToPages(chunk);
    std::shared_ptr<CacheStorageView> view = m_storage->CreateView(offset, length);
    UInt64 total = 0;
    for (const CacheSegment& segment : cut) total += segment.length;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The cut shortened at most the last segment, so only that length is copied back and the
        // segments keep their cached views.
        if (!m_segments.empty()) m_segments.back().length = cut.back().length;
        m_segments.push_back(CacheSegment{offset, length, {}});
        // The whole chunk counts at once, before the writer has filled it.
        m_length = total + length;
        m_view = std::move(view);
        m_view_segment = m_segments.size() - 1;
    }
    begin = m_view->Ptr(0);
    end = begin + length;
}

// For callers without a registered reader: the returned view is what keeps begin and end valid, so
// it must be held as long as they are used.
std::shared_ptr<CacheStorageView> ContentCacheFile::MapForReader(UInt64 position, const UInt8*& begin,
                                                                 const UInt8*& end) {
    std::lock_guard<std::mutex> lock(m_lock);
    return MapLocked(position, begin, end);
}

// Caller holds m_lock. The view is kept in the segment, so readers share one mapping. With lengths
// 4096 and 1904, position 5000 falls in the second segment at 904 and leaves 1000 bytes up to end.
// That end can lie past what has been written; the ranges of DispView::Next say how far to read.
std::shared_ptr<CacheStorageView> ContentCacheFile::MapLocked(UInt64 position, const UInt8*& begin,
                                                              const UInt8*& end) {
    UInt64 rest = position;
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        CacheSegment& segment = m_segments[i];
        if (segment.length <= rest) {
            rest -= segment.length;
            continue;
        }
        if (!segment.view) {
            if (m_view && m_view_segment == i) {
                // The writer's view of this segment starts where the segment
                // does and covers it: readers share it instead of mapping
                // the same bytes again.
                segment.view = m_view;
            } else {
                if (!m_storage) return nullptr;
                segment.view = m_storage->CreateView(segment.offset, segment.length);
            }
        }
        begin = segment.view->Ptr(rest);
        // Taken from the segment's length, because a view mapped before a cut can be longer than
        // the segment is now.
        end = segment.view->Ptr(segment.length);
        return segment.view;
    }
    return nullptr;
}

UInt64 ContentCacheFile::GetLogicalSize() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_length;
}

CacheSegments ContentCacheFile::GetSegments() const {
    std::lock_guard<std::mutex> lock(m_lock);
    CacheSegments copy;
    // Copied without the views, so that the caller's copy does not keep mappings alive.
    for (const CacheSegment& segment : m_segments) copy.push_back(CacheSegment{segment.offset, segment.length, {}});
    return copy;
}

// Image file ------------------------------------------------------------------

UInt64 MipMapBufferSize(const MipMapImage& image) noexcept {
    if (image.first_level > image.last_level) return 0;
    UInt64 size = 0;
    // Past level 64 every level is one row of one pixel: counted at once, not walked.
    const UInt32 walked_last = std::min<UInt32>(image.last_level, 64);
    for (UInt32 level = image.first_level; level <= walked_last; ++level) {
        size = SaturatingAdd(size, LevelBytes(image, level));
    }
    if (image.last_level > 64) {
        const UInt64 from = std::max<UInt64>(image.first_level, 65);
        // For levels 0 to 70 the loop covers 0 to 64, and this adds 70 - 65 + 1 = 6 times the size
        // of level 65.
        size = SaturatingAdd(size, SaturatingMul(image.last_level - from + 1, LevelBytes(image, 65)));
    }
    return size;
}

ImageCacheFile::ImageCacheFile(iDispCacheSpace* cache, Int32 page, bool disk) : BasicCacheFile(cache, page, disk) {}

ImageCacheFile::~ImageCacheFile() {
    m_readers.clear();
    m_small.clear();
}

void ImageCacheFile::AddReader(CacheReaderKey reader) {
    std::lock_guard<std::mutex> lock(m_readers_lock);
    // Unlike in the content file, registering again drops the view the reader held.
    m_readers[reader].reset();
}

void ImageCacheFile::RemoveReader(CacheReaderKey reader) {
    std::shared_ptr<CacheStorageView> released;
    std::lock_guard<std::mutex> lock(m_readers_lock);
    const auto it = m_readers.find(reader);
    if (it == m_readers.end()) return;
    released = std::move(it->second);
    m_readers.erase(it);
}

void ImageCacheFile::Close() {
    if (m_storage) m_storage->Close();
    std::map<CacheReaderKey, std::shared_ptr<CacheStorageView>> released;
    std::lock_guard<std::mutex> lock(m_readers_lock);
    // The registrations go along with the views; GetMipMapBuffer enters a reader again when it
    // asks. m_offsets and m_total stay, so stored pyramids keep their places.
    released.swap(m_readers);
}

// Looks for a stored range, then a small heap buffer, and otherwise makes a new buffer; fresh
// skips both lookups. m_alloc_lock is held throughout, so two threads asking for one key cannot
// both append a range. A reader holds one view of the file, so its next buffer from there replaces
// the previous one.
UInt8* ImageCacheFile::GetMipMapBuffer(const MipMapImage& image, bool fresh, CacheReaderKey reader) {
    const UInt64 size = MipMapBufferSize(image);
    std::lock_guard<std::mutex> alloc(m_alloc_lock);
    {
        std::lock_guard<std::mutex> lock(m_readers_lock);
        m_readers.try_emplace(reader);
    }
    // Bit 9 of the flags separates two pyramids of one source: 0x200 gives 1, 0x2 gives 0.
    const Key key{image.source, (image.flags >> 9) & 1u};
    const auto keep_view = [&](std::unique_ptr<CacheStorageView> view) {
        std::shared_ptr<CacheStorageView> shared(std::move(view));
        std::shared_ptr<CacheStorageView> previous;
        std::lock_guard<std::mutex> lock(m_readers_lock);
        previous = std::move(m_readers[reader]);
        m_readers[reader] = shared;
        return shared->Ptr(0);
    };
    bool small = size <= kSmallPyramidBytes;
    if (!fresh) {
        const auto stored = m_offsets.find(key);
        if (stored != m_offsets.end()) {
            if (!m_storage) ThrowNoStorage("GetMipMapBuffer");
            return keep_view(m_storage->CreateView(stored->second, size));
        }
        if (small) {
            const auto kept = m_small.find(key);
            if (kept != m_small.end()) return kept->second->GetData();
        }
    }
    // Once m_small is full, small pyramids go to the storage too and take whole pages there.
    if (small && m_small.size() < kMaxSmallPyramids) {
        std::unique_ptr<AlignedBuffer<16>>& buffer = m_small[key];
        if (!buffer) buffer = std::make_unique<AlignedBuffer<16>>();
        if (buffer->GetCapacity() < size) buffer->Allocate(static_cast<UInt32>(size));
        return buffer->GetData();
    }
    const UInt64 rounded = RoundUpToPages(size);
    // A size of 0 counts as small, so it gets this far only when m_small is full.
    if (rounded == 0) {
        throw CacheException("total_size == 0", kCacheFileSource, "GetMipMapBuffer", "cannot map a zero size buffer",
                             448);
    }
    if (!m_storage) ThrowNoStorage("GetMipMapBuffer");
    // Tested by subtraction, so that the sums m_total + rounded below cannot wrap.
    if (rounded > kMaxU64 - m_total) {
        throw CacheException("m_total + total_size", kCacheFileSource, "GetMipMapBuffer",
                             "cannot map a buffer this large", __LINE__);
    }
    if (m_storage->Size() < m_total + rounded) m_cache->Resize(*this, m_total + rounded);
    UInt8* data = keep_view(m_storage->CreateView(m_total, rounded));
    // Recorded only after growing and mapping succeeded, so an exception leaves the next free
    // offset unchanged. With pages of 4096, 5000 bytes at m_total 8192 take 8192 and move m_total
    // to 16384. A fresh pyramid overwrites the key's offset, while its old range stays counted.
    m_offsets[key] = m_total;
    m_total += rounded;
    return data;
}

// The bytes handed out from the storage, not the storage's size; small heap buffers are not
// included.
UInt64 ImageCacheFile::GetTotal() const {
    std::lock_guard<std::mutex> lock(m_alloc_lock);
    return m_total;
}

std::size_t ImageCacheFile::GetSmallCount() const {
    std::lock_guard<std::mutex> lock(m_alloc_lock);
    return m_small.size();
}

std::string ContentCacheFileName(const std::string& folder, UInt64 object_number, UInt64 generation) {
    return CacheFileName(folder, "DispCache-ContentStreams#", object_number, generation);
}

// Differs from the content file's name only in the kind, which keeps the two files of one Disp
// apart.
std::string ImageCacheFileName(const std::string& folder, UInt64 object_number, UInt64 generation) {
    return CacheFileName(folder, "DispCache-Images#", object_number, generation);
}

}  // namespace kzr::PDF
