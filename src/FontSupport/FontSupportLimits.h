#pragma once
// Limits of the font-support layer. Font programs come from documents, the
// system and web-font folders, so every count or size a font declares is
// checked against these before it is obeyed, and the caches of the FreeType
// library stay bounded however many fonts a long run meets.
#include <cstdint>

namespace kzr::FT {

// Faces the library keeps alive after their last user lets go (most recent
// first), so that short-lived users do not reopen the same font.
inline constexpr std::uint32_t kMaxRecentFaces = 8;

// Bytes of font data the library keeps for reopening faces without reading
// their file again (least recently used first out).
inline constexpr std::uint64_t kFontDataCacheBytes = 104857600;  // 100 MiB

// The largest font program read into memory. The largest collections of the
// CJK families are near 120 MiB; FreeType and our buffers take 32-bit sizes.
inline constexpr std::uint64_t kMaxFontDataBytes = std::uint64_t{256} << 20;

// Bytes asked of a data provider's filter per read.
inline constexpr std::uint32_t kFontDataReadChunk = 131584;

// Entries of the request-to-source record. The record is a short cut only
// (the per-source records stay): when it is full it is emptied, so that a run
// that meets endless distinct requests (each document's own code points)
// does not grow without bound.
inline constexpr std::uint32_t kMaxRequestRecords = 4096;

// Per-source records (font files and data streams seen). Past this, records
// without a live face are dropped.
inline constexpr std::uint32_t kMaxSourceRecords = 4096;

// Named instances of a variable font tried when a face name asks for one by
// its style: each try opens the face once, and the font states the count
// itself (up to 32767).
inline constexpr std::uint32_t kMaxNamedInstancesTried = 256;

// Character codes beyond Unicode are never part of a face's coverage: a
// format 12 map can claim every 32-bit code, and walking them would not end.
inline constexpr std::uint32_t kMaxCoverageCodepoint = 0x10FFFF;

// A member extracted from a TrueType collection: its tables may share bytes
// (two records on one table), but together they never need more than this
// many times the collection's own size.
inline constexpr std::uint64_t kMaxTtcMemberGrowth = 2;

}  // namespace kzr::FT
