#pragma once
// ChunkedFileContainer: read access to a package of named items held in one
// memory buffer (the packed font library). The buffer is three CRC sections,
// each a 32-bit little-endian length L, L data bytes, padding to a multiple of
// 4 and the zlib CRC-32 of the data: the item table (16-byte records: name
// offset, chunk offset, offset inside the decoded chunk, length), the name
// table (zero-terminated names, each whole group of 4 bytes XORed with
// kNameScramblePattern) and the chunk area (chunks whose first byte says how
// the rest is kept: 0 stored, 1 Flate, 2 LZMA, 3 Brotli, others copied as
// stored).
//
// The buffer is untrusted and is checked at construction: section lengths
// against the bytes present, every name offset inside the name table with its
// terminating zero there, every chunk offset inside the chunk area; a failed
// check throws kzr::Common::Exception and no container is made. A chunk is
// decoded on first use into a cache and kept: it may not decode to more bytes
// than the items that point into it reach (nor beyond kMaxChunkDecodedBytes),
// and an item whose offset lies beyond its chunk's decoded bytes is refused
// when it is looked up. The container keeps pointers into the caller's
// buffer, which must outlive it. Without a mutex it serves one thread; with
// one, FindItem holds it for the whole lookup, decoding included.
#include <mutex>
#include <utility>
#include <vector>

#include "Common/FlexVector.h"
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr::Filters {

// Bytes in memory: pointer and 64-bit length.
struct ByteSpan {
    const unsigned char* data = nullptr;
    UInt64 size = 0;
};

// Splits the first CRC section off `buffer`: (its data, what follows it).
// Throws when the section runs past the buffer or its CRC does not match
// ("CRC check failed, bad chunked data").
std::pair<ByteSpan, ByteSpan> ReadBufferPlusCRC(ByteSpan buffer);

class ChunkedFileContainer {
public:
    // An item's bytes: pointer and length; (null, 0) when there is no such item.
    using ItemView = std::pair<const unsigned char*, UInt32>;

    static constexpr unsigned char kNameScramblePattern[4] = {0x5A, 0xC3, 0x96, 0x3C};

    enum ChunkKind : unsigned char { e_stored = 0, e_flate = 1, e_lzma = 2, e_brotli = 3 };

    ChunkedFileContainer(const unsigned char* data, UInt64 size, std::mutex* mutex = nullptr);
    ChunkedFileContainer(const ChunkedFileContainer&) = delete;
    ChunkedFileContainer& operator=(const ChunkedFileContainer&) = delete;
    ~ChunkedFileContainer();

    // The item of that name (the last record of that name in table order),
    // cut at its chunk's end. The view points into the caller's buffer or the
    // chunk cache and stays valid while the container lives. Decoder errors
    // pass through.
    ItemView FindItem(StringRef name);

    // The distinct item names, in name order.
    UInt32 GetItemCount() const { return static_cast<UInt32>(m_index.size()); }
    StringRef GetItemName(UInt32 index) const;

    UInt32 GetChunkCount() const { return static_cast<UInt32>(m_chunk_offsets.size()); }
    // The decoded bytes of chunk `index` (in ascending offset order), decoded
    // into the cache on first use; stored chunks are returned in place.
    ByteSpan GetChunk(UInt32 index);
    void DecompressChunk(UInt32 index);
    // How many chunks have been decoded into the cache so far.
    UInt32 GetDecodedChunkCount() const { return m_decoded_count; }
    // Bytes held by the chunk cache.
    UInt64 GetCachedBytes() const { return m_cached_bytes; }

private:
    struct Record {
        UInt32 name_offset;
        UInt32 chunk_offset;
        UInt32 item_offset;
        UInt32 length;
    };
    struct IndexEntry {
        UInt32 record;
        const char* name;
        UInt32 name_length;
    };

    Record GetRecord(UInt32 index) const;
    ByteSpan ChunkSpan(UInt32 index) const;
    const IndexEntry* Search(StringRef name) const;

    FlexVector<unsigned char, 0> m_names;  // descrambled copy of the name table
    std::vector<IndexEntry> m_index;       // sorted by name, one entry per name
    ByteSpan m_item_table;
    ByteSpan m_chunk_area;
    std::vector<UInt32> m_chunk_offsets;  // distinct, ascending
    std::vector<UInt64> m_chunk_reach;    // per chunk: the farthest byte an item of it claims
    std::vector<FlexVector<unsigned char, 0>> m_cache;
    std::vector<bool> m_cached;
    UInt32 m_decoded_count = 0;
    UInt64 m_cached_bytes = 0;
    std::mutex* m_mutex;
};

}  // namespace kzr::Filters
