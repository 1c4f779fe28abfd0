#pragma once
// A Type 3 font of one bitmap glyph, written as TeX writes its bitmap fonts:
// the procedure sets d1 and draws a 69 x 69 image mask inline with /D [1 0]
// (a 1 sample paints). The samples are a ring whose rows begin with '(' and
// end with ')', so a reader that took them for tokens would meet strings.
#include <string>

namespace kzr::PDF::testing {

constexpr int kBitmapGlyphSize = 69;
constexpr int kBitmapGlyphRowBytes = (kBitmapGlyphSize + 7) / 8;

inline std::string BitmapGlyphSamples() {
    std::string samples;
    for (int y = 0; y < kBitmapGlyphSize; ++y) {
        std::string row(kBitmapGlyphRowBytes, '\0');
        for (int x = 0; x < kBitmapGlyphSize; ++x) {
            const int dx = x - 34, dy = y - 34;
            const int d2 = dx * dx + dy * dy;
            if (d2 >= 18 * 18 && d2 <= 30 * 30) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        }
        row.front() = '(';
        row.back() = ')';
        samples += row;
    }
    return samples;
}

inline std::string BitmapGlyphProcedure(const std::string& samples) {
    return "100 0 0 0 100 100 d1\nq\n100 0 0 100 0 0 cm\nBI\n/W 69\n/H 69\n/IM true\n/BPC 1\n/D [1 0]\nID " +
           samples + "\nEI\nQ\n";
}

// The font, its glyph "a" drawn by the procedure object given.
inline std::string BitmapType3Font(unsigned procedure) {
    return "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] "
           "/CharProcs << /a " +
           std::to_string(procedure) +
           " 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
           "/Widths [100] /Resources << /ProcSet [/PDF /ImageB] >> >>";
}

}  // namespace kzr::PDF::testing
