/*
 * Sorts image data into kinds by short checks of its bytes, and remembers which object was made
 * from which bytes. Find and Add both build their map key through Slot, so an entry turns up only
 * under the key, size and data hash it was added with. The slot merely narrows the search to a
 * short list; the comparison with the stored bytes decides.
 */
#include "PDF/Layout/FlowImageCache.h"

#include <cstring>

#include "Common/FormatArg.h"

namespace kzr::PDF {
namespace {

UInt32 ReadLE32(const UInt8* p) noexcept {
    return UInt32(p[0]) | UInt32(p[1]) << 8 | UInt32(p[2]) << 16 | UInt32(p[3]) << 24;
}

UInt32 ReadLE16(const UInt8* p) noexcept { return UInt32(p[0]) | UInt32(p[1]) << 8; }

constexpr UInt32 kPlaceableMetafileKey = 0x9AC6CDD7u;
// The placeable header: the key and 18 more bytes before the metafile header.
constexpr UInt64 kPlaceableHeaderSize = 22;
// The header size of a metafile header, in 16-bit words.
constexpr UInt32 kMetafileHeaderWords = 9;

// Reads the second 16-bit word of the metafile header, at offset 2, or at 24 behind a placeable
// header. The first check covers the read of the key, the second the read of that word.
bool IsWMF(const UInt8* data, UInt64 size) noexcept {
    if (size < 4) return false;
    const UInt64 header = ReadLE32(data) == kPlaceableMetafileKey ? kPlaceableHeaderSize : 0;
    return size >= header + 4 && ReadLE16(data + header + 2) == kMetafileHeaderWords;
}

// Lets memchr jump to the next place where the first character fits, then compares the whole
// needle. end lies one past the last possible start, so memcmp stays inside the data: 10 bytes and
// a needle of 4 leave the starts 0 to 6.
bool Contains(const UInt8* data, UInt64 size, const char* needle) noexcept {
    const UInt64 n = std::strlen(needle);
    if (n == 0 || size < n) return false;
    const auto* end = data + size - n + 1;
    for (const UInt8* p = data; p < end;) {
        const void* found = std::memchr(p, static_cast<unsigned char>(needle[0]), static_cast<std::size_t>(end - p));
        if (!found) return false;
        p = static_cast<const UInt8*>(found);
        if (std::memcmp(p, needle, n) == 0) return true;
        ++p;
    }
    return false;
}

}  // namespace

FlowImageKind DetectFlowImageKind(const UInt8* data, UInt64 size) noexcept {
    if (!data || size == 0) return FlowImageKind::e_raster;
    if (IsWMF(data, size)) return FlowImageKind::e_wmf;
    if (size >= 8 && ReadLE32(data) == 1) return FlowImageKind::e_emf;
    // The test of the first byte spares other data the two searches through its whole length.
    if (data[0] == '<' && Contains(data, size, "<svg") && Contains(data, size, "http://www.w3.org/2000/svg"))
        return FlowImageKind::e_svg;
    return FlowImageKind::e_raster;
}

bool IsJPEGData(const UInt8* data, UInt64 size) noexcept {
    return data && size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
}

std::string FlowImageCacheKey(StringRef path, const UInt8* data, UInt64 size) {
    if (!path.empty()) return path.ToString();
    if (!data || size == 0) return "empty_hash";
    // Rounded up, so four parts always cover the data. 10 bytes split into 3, 3, 3 and 1; 5 bytes
    // into 2, 2 and 1, and the loop stops before the fourth part, whose hash stays 0.
    const UInt64 part = (size + 3) / 4;
    UInt32 hashes[4] = {0, 0, 0, 0};
    for (UInt64 i = 0; i < 4; ++i) {
        const UInt64 start = i * part;
        if (start >= size) break;
        const UInt64 length = size - start < part ? size - start : part;
        // A quarter of data below 4 GiB fits a view.
        hashes[i] = StringRef(reinterpret_cast<const char*>(data + start), static_cast<UInt32>(length)).Hash();
    }
    // Least significant byte first, whatever the machine's order.
    UInt8 bytes[16];
    // i / 4 picks the hash and i % 4 its byte: i = 5 takes bits 8 to 15 of the second hash.
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<UInt8>(hashes[i / 4] >> (8 * (i % 4)));
    const FlexVector<unsigned char, 256> hex = FormatToByteVector(FormatArg(HexBytes{bytes, sizeof bytes}));
    return std::string(hex.begin(), hex.end());
}

// The key, the size and the data's hash: many images under one name (or
// hash) stay a short list each, so a lookup never walks all of them.
std::string FlowImageCache::Slot(const std::string& key, const UInt8* data, UInt64 size) {
    std::string slot = key;
    slot.push_back('\0');
    slot.append(reinterpret_cast<const char*>(&size), sizeof size);
    // No path is passed, so this part depends on the data alone, even when the key is a path.
    slot += FlowImageCacheKey(StringRef(), data, size);
    return slot;
}

SDF::Obj* FlowImageCache::Find(const std::string& key, const UInt8* data, UInt64 size) const {
    const auto found = m_entries.find(Slot(key, data, size));
    if (found == m_entries.end()) return nullptr;
    // Entries share a slot when their hashes collide, so each one is compared in full. Size 0
    // skips memcmp, as the data may be null then.
    for (const Entry& entry : found->second)
        if (entry.bytes.size() == size && (size == 0 || std::memcmp(entry.bytes.data(), data, size) == 0))
            return entry.object;
    return nullptr;
}

// Appends without looking for an equal entry, so the caller must have had null from Find first;
// otherwise the bytes are stored twice and m_count counts them twice.
void FlowImageCache::Add(const std::string& key, const UInt8* data, UInt64 size, SDF::Obj* object) {
    Entry entry;
    if (size) entry.bytes.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
    entry.object = object;
    m_entries[Slot(key, data, size)].push_back(std::move(entry));
    ++m_count;
}

}  // namespace kzr::PDF
