#pragma once
// Builds chunked file container packages for the tests: CRC sections, the
// scrambled name table, item records and chunks in each encoding.
#include <zlib.h>

#include <string>
#include <vector>

#include "EncodeTestUtil.h"
#include "Filters/ChunkedFileContainer.h"

namespace kzr::Filters::testing {

inline void PutUInt32LE(std::string& out, UInt32 v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Length, data, zero padding to a multiple of 4, CRC-32 of the data.
inline std::string Section(const std::string& data) {
    std::string out;
    PutUInt32LE(out, static_cast<UInt32>(data.size()));
    out += data;
    out.append((4 - data.size() % 4) % 4, '\0');
    PutUInt32LE(out, static_cast<UInt32>(crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                               static_cast<uInt>(data.size()))));
    return out;
}

inline std::string Scramble(std::string names) {
    for (std::size_t i = 0; i + 4 <= names.size(); i += 4) {
        for (int k = 0; k < 4; ++k) names[i + k] ^= static_cast<char>(ChunkedFileContainer::kNameScramblePattern[k]);
    }
    return names;
}

struct PackRecord {
    UInt32 name_offset, chunk_offset, item_offset, length;
};

inline std::string ItemTable(const std::vector<PackRecord>& records) {
    std::string out;
    for (const PackRecord& r : records) {
        PutUInt32LE(out, r.name_offset);
        PutUInt32LE(out, r.chunk_offset);
        PutUInt32LE(out, r.item_offset);
        PutUInt32LE(out, r.length);
    }
    return out;
}

// A package from its three parts as they are stored (names already scrambled).
inline std::string RawPackage(const std::string& item_table, const std::string& names, const std::string& chunk_area) {
    return Section(item_table) + Section(names) + Section(chunk_area);
}

// The kind byte, then the data encoded as that kind says.
inline std::string EncodeChunk(unsigned char kind, const std::string& plain) {
    std::string payload;
    switch (kind) {
        case ChunkedFileContainer::e_flate: payload = ZlibCompress(plain); break;
        case ChunkedFileContainer::e_lzma: payload = LZMAEncode(plain, true); break;
        case ChunkedFileContainer::e_brotli: payload = BrotliEncode(plain); break;
        default: payload = plain; break;
    }
    return std::string(1, static_cast<char>(kind)) + payload;
}

struct PackItem {
    std::string name;
    std::string data;
};
struct PackChunk {
    unsigned char kind;
    std::vector<PackItem> items;
};

// A well-formed package: each chunk holds its items one after another.
inline std::string BuildPackage(const std::vector<PackChunk>& chunks) {
    std::vector<PackRecord> records;
    std::string names, area;
    for (const PackChunk& chunk : chunks) {
        std::string plain;
        for (const PackItem& item : chunk.items) {
            records.push_back(PackRecord{static_cast<UInt32>(names.size()), static_cast<UInt32>(area.size()),
                                         static_cast<UInt32>(plain.size()), static_cast<UInt32>(item.data.size())});
            names += item.name;
            names.push_back('\0');
            plain += item.data;
        }
        area += EncodeChunk(chunk.kind, plain);
    }
    return RawPackage(ItemTable(records), Scramble(names), area);
}

}  // namespace kzr::Filters::testing
