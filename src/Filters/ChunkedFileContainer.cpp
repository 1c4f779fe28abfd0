/*
 * Checks a packed item buffer once, then finds items by name and decodes their chunks on demand.
 * The constructor splits off the three sections in order and builds a name index, the ascending
 * chunk offsets and the reach of each chunk. FindItem goes from name to record to chunk number by
 * binary search, and GetChunk returns stored bytes in place or lets DecompressChunk fill the
 * cache. The vectors of offsets, reaches, cached bytes and cached flags are all indexed by chunk
 * number and must stay in step. Only FindItem takes the mutex, so direct calls of GetChunk or
 * DecompressChunk need locking by the caller.
 */
#include "Filters/ChunkedFileContainer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "Common/Exception.h"
#include "Filters/BrotliDecode.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterLimits.h"
#include "Filters/FilterReader.h"
#include "Filters/Flate.h"
#include "Filters/LZMADecode.h"

namespace kzr::Filters {

namespace {

UInt32 ReadUInt32LE(const unsigned char* p) {
    return UInt32{p[0]} | UInt32{p[1]} << 8 | UInt32{p[2]} << 16 | UInt32{p[3]} << 24;
}

// 5 becomes 8 and 8 stays 8. The 64-bit type keeps a length near 2^32 from wrapping to a small
// number.
UInt64 Round4(UInt64 n) { return (n + 3) & ~UInt64{3}; }

// Names order byte by byte over the shorter length; a prefix comes first.
int CompareNames(const char* a, UInt32 a_len, const char* b, UInt32 b_len) {
    const UInt32 common = std::min(a_len, b_len);
    // memcmp is skipped for a zero length, where a pointer may be null.
    const int c = common ? std::memcmp(a, b, common) : 0;
    if (c != 0) return c;
    return a_len < b_len ? -1 : (a_len > b_len ? 1 : 0);
}

}  // namespace

std::pair<ByteSpan, ByteSpan> ReadBufferPlusCRC(ByteSpan buffer) {
    // Every number here comes from the buffer: check each against the bytes
    // present before reading what it points at.
    KZR_VERIFY(buffer.size >= 4, "chunked data too short for a section length");
    const UInt64 length = ReadUInt32LE(buffer.data);
    // A length of 5 puts the data at 4, the CRC at 4 + 8 = 12 and the section end at 16.
    const UInt64 crc_at = 4 + Round4(length);
    const UInt64 section_end = crc_at + 4;
    KZR_VERIFY(section_end <= buffer.size, "section length runs past the end of the chunked data");

    // The CRC covers the data alone, neither the length field nor the padding.
    const ByteSpan data{buffer.data + 4, length};
    const UInt32 expected_crc = ReadUInt32LE(buffer.data + crc_at);
    const UInt32 crc_check =
        static_cast<UInt32>(crc32(0, data.data, static_cast<uInt>(data.size)));  // length < 2^32
    KZR_VERIFY(crc_check == expected_crc, "CRC check failed, bad chunked data");
    return {data, ByteSpan{buffer.data + section_end, buffer.size - section_end}};
}

ChunkedFileContainer::ChunkedFileContainer(const unsigned char* data, UInt64 size, std::mutex* mutex)
    : m_mutex(mutex) {
    // A null buffer of size 0 passes here and is refused by the first section's length check.
    KZR_VERIFY(data != nullptr || size == 0, "no chunked data");
    const auto items = ReadBufferPlusCRC(ByteSpan{data, size});
    const auto names = ReadBufferPlusCRC(items.second);
    const auto chunks = ReadBufferPlusCRC(names.second);
    if (chunks.second.size != 0) {
        KZR_THROW(Common::Exception, "pair.second.empty()", "unexpected data: compressed chunks not in correct format");
    }
    m_item_table = items.first;
    m_chunk_area = chunks.first;

    // The name table, descrambled: whole groups of 4 only, a short tail
    // stays as it is.
    m_names.AssignBytes(names.first.data, static_cast<UInt32>(names.first.size));
    const UInt32 names_size = m_names.size();
    // Of 10 bytes, 0 to 7 are descrambled and 8 and 9 are left alone.
    for (UInt32 i = 0; i + 4 <= names_size; i += 4) {
        for (UInt32 k = 0; k < 4; ++k) m_names[i + k] ^= kNameScramblePattern[k];
    }

    const UInt64 record_count = m_item_table.size / 16;  // a trailing remainder is ignored
    m_index.reserve(record_count);
    m_chunk_offsets.reserve(record_count);
    const char* name_base = reinterpret_cast<const char*>(m_names.data());
    for (UInt64 r = 0; r < record_count; ++r) {
        const Record record = GetRecord(static_cast<UInt32>(r));
        KZR_VERIFY(record.name_offset < names_size, "item name offset outside the name table");
        // The search stops at the table's end, so a name cannot run out of it.
        const void* end = std::memchr(name_base + record.name_offset, 0, names_size - record.name_offset);
        KZR_VERIFY(end != nullptr, "item name without its terminating zero");
        // A chunk holds at least its kind byte.
        KZR_VERIFY(record.chunk_offset < m_chunk_area.size, "item chunk offset outside the chunk area");
        const char* name = name_base + record.name_offset;
        m_index.push_back(IndexEntry{static_cast<UInt32>(r), name,
                                     static_cast<UInt32>(static_cast<const char*>(end) - name)});
        m_chunk_offsets.push_back(record.chunk_offset);
    }

    // One entry per name: the stable sort keeps records of one name in table
    // order, and the last of them wins.
    std::stable_sort(m_index.begin(), m_index.end(), [](const IndexEntry& a, const IndexEntry& b) {
        return CompareNames(a.name, a.name_length, b.name, b.name_length) < 0;
    });
    std::vector<IndexEntry> unique;
    unique.reserve(m_index.size());
    for (std::size_t i = 0; i < m_index.size(); ++i) {
        // An entry is kept when its successor has another name: if records 2 and 5 share a name, 5
        // stays.
        const bool last_of_name = i + 1 == m_index.size() ||
                                  CompareNames(m_index[i].name, m_index[i].name_length, m_index[i + 1].name,
                                               m_index[i + 1].name_length) != 0;
        if (last_of_name) unique.push_back(m_index[i]);
    }
    m_index.swap(unique);

    // A chunk ends where the next one starts, so the offsets must be sorted and distinct. Records
    // that lost their name to a later one still count here and in the reach.
    std::sort(m_chunk_offsets.begin(), m_chunk_offsets.end());
    m_chunk_offsets.erase(std::unique(m_chunk_offsets.begin(), m_chunk_offsets.end()), m_chunk_offsets.end());
    m_chunk_offsets.shrink_to_fit();

    // How far into its decoded bytes each chunk's items reach: a chunk that
    // decodes to more than that is not what its table describes.
    m_chunk_reach.assign(m_chunk_offsets.size(), 0);
    for (UInt64 r = 0; r < record_count; ++r) {
        const Record record = GetRecord(static_cast<UInt32>(r));
        // Each record's offset was put in the list above, so this search finds an exact match.
        const auto at = std::lower_bound(m_chunk_offsets.begin(), m_chunk_offsets.end(), record.chunk_offset);
        UInt64& reach = m_chunk_reach[static_cast<std::size_t>(at - m_chunk_offsets.begin())];
        // Items at 0 with length 100 and at 80 with length 50 give a reach of 130. The sum is
        // widened first because two 32-bit fields can exceed 32 bits.
        reach = std::max(reach, UInt64{record.item_offset} + record.length);
    }
    m_cache.resize(m_chunk_offsets.size());
    m_cached.assign(m_chunk_offsets.size(), false);
}

ChunkedFileContainer::~ChunkedFileContainer() = default;

StringRef ChunkedFileContainer::GetItemName(UInt32 index) const {
    KZR_VERIFY(index < m_index.size(), "item index out of range");
    return StringRef(m_index[index].name, m_index[index].name_length);
}

// There is no range check here; callers pass record numbers below the constructor's record count.
ChunkedFileContainer::Record ChunkedFileContainer::GetRecord(UInt32 index) const {
    const unsigned char* p = m_item_table.data + UInt64{index} * 16;
    return Record{ReadUInt32LE(p), ReadUInt32LE(p + 4), ReadUInt32LE(p + 8), ReadUInt32LE(p + 12)};
}

// With offsets 0 and 40 in an area of 100 bytes, chunk 0 has 40 bytes and chunk 1 has 60. Distinct
// offsets inside the area leave each span at least its kind byte.
ByteSpan ChunkedFileContainer::ChunkSpan(UInt32 index) const {
    const UInt64 begin = m_chunk_offsets[index];
    const UInt64 end = index + 1 < m_chunk_offsets.size() ? m_chunk_offsets[index + 1] : m_chunk_area.size;
    return ByteSpan{m_chunk_area.data + begin, end - begin};
}

const ChunkedFileContainer::IndexEntry* ChunkedFileContainer::Search(StringRef name) const {
    // The order must be the one the constructor sorted by. The result is only the first entry not
    // before the name, hence the equality test below.
    const auto at = std::lower_bound(m_index.begin(), m_index.end(), name, [](const IndexEntry& e, StringRef key) {
        return CompareNames(e.name, e.name_length, key.data(), key.size()) < 0;
    });
    if (at == m_index.end() || CompareNames(at->name, at->name_length, name.data(), name.size()) != 0) {
        return nullptr;
    }
    return &*at;
}

ChunkedFileContainer::ItemView ChunkedFileContainer::FindItem(StringRef name) {
    std::unique_lock<std::mutex> lock;
    if (m_mutex) lock = std::unique_lock<std::mutex>(*m_mutex);

    const IndexEntry* entry = Search(name);
    if (!entry) return ItemView{nullptr, 0};
    const Record record = GetRecord(entry->record);
    const auto at = std::lower_bound(m_chunk_offsets.begin(), m_chunk_offsets.end(), record.chunk_offset);
    const ByteSpan chunk = GetChunk(static_cast<UInt32>(at - m_chunk_offsets.begin()));

    KZR_VERIFY(record.item_offset <= chunk.size, "item offset beyond the end of its chunk");
    // An item at 80 with length 50 in a chunk of 100 bytes is cut to 20. An offset equal to the
    // chunk size gives an empty view.
    const UInt64 length = std::min<UInt64>(record.length, chunk.size - record.item_offset);
    // A chunk that decodes to nothing has a null pointer, so its items look the same as missing
    // ones.
    if (!chunk.data) return ItemView{nullptr, 0};
    return ItemView{chunk.data + record.item_offset, static_cast<UInt32>(length)};
}

ByteSpan ChunkedFileContainer::GetChunk(UInt32 index) {
    KZR_VERIFY(index < m_chunk_offsets.size(), "chunk index out of range");
    const ByteSpan span = ChunkSpan(index);
    if (span.data[0] == e_stored) return ByteSpan{span.data + 1, span.size - 1};
    DecompressChunk(index);
    const FlexVector<unsigned char, 0>& cached = m_cache[index];
    if (cached.empty()) return ByteSpan{};
    return ByteSpan{cached.data(), cached.size()};
}

void ChunkedFileContainer::DecompressChunk(UInt32 index) {
    KZR_VERIFY(index < m_chunk_offsets.size(), "chunk index out of range");
    // The separate flag lets a chunk that decoded to nothing count as done, which an empty cache
    // slot could not show.
    if (m_cached[index]) return;
    const ByteSpan span = ChunkSpan(index);
    const unsigned char kind = span.data[0];
    FilterPtr filter = std::make_unique<ExtBufInputFilter>(span.data + 1, span.size - 1);
    // Decoded bytes are bounded by what the chunk's items reach; copied
    // chunks cannot grow beyond the span they come from.
    UInt64 limit = span.size - 1;
    bool compressed = true;
    switch (kind) {
        case e_flate: filter = std::make_unique<FlateDecode>(std::move(filter), 4096); break;
        case e_lzma: filter = std::make_unique<LZMADecode>(std::move(filter), 16384); break;
        case e_brotli: filter = std::make_unique<BrotliDecode>(std::move(filter), 65536); break;
        // A stored chunk gets here only through a direct call of DecompressChunk; GetChunk does
        // not use the copy made then.
        default: compressed = false; break;
    }
    if (compressed) limit = std::min(m_chunk_reach[index], kMaxChunkDecodedBytes);

    constexpr UInt64 kStep = 2048;
    FlexVector<unsigned char, 0> out;
    FilterReader reader(filter.get());
    UInt64 total = 0;
    for (;;) {
        // A limit of 5000 gives steps of 2048, 2048 and 904, then 0.
        const UInt64 want = std::min(kStep, limit - total);
        if (want == 0) {
            // At the limit one more byte is tried: the end of the stream means an exact fit, a
            // further byte means the chunk is too long.
            if (reader.Get() < 0) break;
            // Fails when the fixed cap is below the reach; otherwise the next statement reports
            // the reach as the bound.
            KZR_VERIFY(m_chunk_reach[index] <= kMaxChunkDecodedBytes, "chunk decodes to more than %llu bytes",
                       static_cast<unsigned long long>(kMaxChunkDecodedBytes));
            KZR_FAIL("chunk decodes to more bytes than its items reach (%llu)",
                     static_cast<unsigned long long>(m_chunk_reach[index]));
        }
        // The buffer grows with the bytes read, because the limit comes from the item table and
        // may be far larger than what the chunk holds.
        out.Resize(static_cast<UInt32>(total + want));  // total + want <= limit < 2^32
        const UInt64 got = reader.Read(out.data() + total, want);
        total += got;
        if (got < want) break;
    }
    // Drops the part of the last step that was not filled.
    out.Resize(static_cast<UInt32>(total));
    m_cached_bytes += total;
    m_cache[index] = std::move(out);
    // The members change only after decoding has succeeded, so a decoder error leaves the chunk
    // uncached and a later call starts again.
    m_cached[index] = true;
    ++m_decoded_count;
}

}  // namespace kzr::Filters
