#pragma once
// The page model's built-in glyph names and glyph list, generated into
// ZQGlyphNameTables.cpp by gen/GlyphNamesGen.py. Read them through
// zqGlyphName (ZQFont.h) and zqGlyphListIndex (ZQText.h).

#include <cstdint>

namespace kzr::PageModel {

struct ZQGlyphListPair {
    std::uint16_t name;  // index into the glyph-name table
    std::uint16_t unicode;
};

// The names in byte order: name k starts at kZQGlyphNameText[kZQGlyphNameOffsets[k]].
extern const std::uint32_t kZQGlyphNameCount;
extern const char kZQGlyphNameText[];
extern const std::uint32_t kZQGlyphNameOffsets[];
// The pairs in name order.
extern const std::uint32_t kZQGlyphListCount;
extern const ZQGlyphListPair kZQGlyphList[];

}  // namespace kzr::PageModel
