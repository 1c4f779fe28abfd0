#pragma once
// Limits of the font matcher. Its rules come from a fonts.json on disk or in
// a package, which is read as untrusted text.
#include <cstdint>

namespace kzr::FontSupport {

// Code points that one entry's remapped ranges may add to its coverage: the
// size of the Unicode code space. Each range is expanded into single code
// points (with their private-use twins), so a range such as 0-FFFFFFFF would
// otherwise ask for 16 GiB.
inline constexpr std::uint64_t kMaxRemappedCodepoints = 0x110000;

}  // namespace kzr::FontSupport
