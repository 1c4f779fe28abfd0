/*
 * Classifies single UTF-16 units for the text-extraction stages and tells whether a run holds
 * right-to-left text. The punctuation tests combine the sorted range table below with the fonts
 * layer's own test. The run test feeds the stored units, or the units the run's font maps each
 * code to, through one shared unit test and stops at the first hit.
 */
#include "PDF/Text/TextChars.h"

#include <algorithm>

#include "PDF/Font/Font.h"
#include "PDF/Text/Block.h"
#include "PDF/Text/GlyphIntakePunctuation.h"

namespace kzr::PDF {

namespace {

struct UnitRange {
    UInt16 first;
    UInt16 last;
};

// The table of characters that always separate words; the fixed
// punctuation table of the fonts layer holds these and adds the rest.
constexpr UnitRange kPunctuation[] = {
    {0x21, 0x23},   {0x25, 0x2A},   {0x2C, 0x2F},   {0x3A, 0x3B},   {0x3F, 0x40},   {0x5B, 0x5D},
    {0x5F, 0x5F},   {0x7B, 0x7B},   {0x7D, 0x7D},   {0xA1, 0xA1},   {0xAB, 0xAB},   {0xAD, 0xAD},
    {0xB7, 0xB7},   {0xBB, 0xBB},   {0xBF, 0xBF},   {0x37E, 0x37E}, {0x387, 0x387}, {0x55A, 0x55F},
    {0x589, 0x58A}, {0x5BE, 0x5BE}, {0x5C0, 0x5C0}, {0x5C3, 0x5C3}, {0x5C6, 0x5C6}, {0x5F3, 0x5F4},
    {0x60C, 0x60D}, {0x61B, 0x61B}, {0x61E, 0x61F}, {0x66A, 0x66D}, {0x6D4, 0x6D4}, {0x700, 0x70D},
    {0x7F7, 0x7F9}, {0x964, 0x965}, {0x970, 0x970}, {0xDF4, 0xDF4}, {0xE4F, 0xE5B},
};

// Binary search that relies on ranges sorted by first and not overlapping: upper_bound finds the
// first range starting after unit, so the one before it is the sole candidate. For 0x24 it stops
// at {0x25, 0x2A}; the range before ends at 0x23, so the answer is false. A unit below the first
// range gives begin, which has no predecessor to read.
bool InRanges(const UnitRange* begin, const UnitRange* end, UInt16 unit) noexcept {
    const UnitRange* it =
        std::upper_bound(begin, end, unit, [](UInt16 u, const UnitRange& r) { return u < r.first; });
    return it != begin && unit <= (it - 1)->last;
}

// Unit tests of the right-to-left scan: strong right-to-left letters always,
// and with complex set the scripts and marks that need shaping as well.
bool IsRightToLeftOrComplex(UInt16 unit, bool complex) noexcept {
    if (IsRightToLeftChar(unit)) return true;
    if (!complex) return false;
    // Private-use units count as complex too, since their value tells nothing about the script
    // they stand for.
    return IsOtherComplexChar(unit) || (unit >= 0xE000 && unit <= 0xF8FF) || (unit >= 0x02B0 && unit <= 0x036F) ||
           (unit >= 0x1AB0 && unit <= 0x1AFF) || (unit >= 0x0900 && unit <= 0x109F);
}

}  // namespace

bool IsWhitespace(UInt16 unit) noexcept {
    return (unit >= 1 && unit <= 32) || unit == 0xA0 || (unit >= 0x2000 && unit <= 0x200F) ||
           (unit >= 0x2028 && unit <= 0x202F) || (unit >= 0x206A && unit <= 0x206F);
}

bool IsGeneralPunctuation(UInt16 unit) noexcept {
    // Leaving out the local table keeps the two groups apart: a unit is a separator of that table
    // or general punctuation, not both.
    return Fnt::IsPunctuation(unit) && !InRanges(std::begin(kPunctuation), std::end(kPunctuation), unit);
}

bool IsPunctuation(UInt16 unit) noexcept {
    return InRanges(std::begin(kPunctuation), std::end(kPunctuation), unit) || IsGeneralPunctuation(unit);
}

bool IsRightToLeftChar(UInt16 unit) noexcept {
    return (unit >= 0x0590 && unit <= 0x06FF) || (unit >= 0x0750 && unit <= 0x077F) ||
           (unit >= 0xFB50 && unit <= 0xFDFF) || (unit >= 0xFE70 && unit <= 0xFEFF);
}

bool IsOtherComplexChar(UInt16 unit) noexcept {
    return (unit >= 0x0700 && unit <= 0x074F) || (unit >= 0x0860 && unit <= 0x08FF);
}

bool IsArabicNumberUnit(UInt16 unit) noexcept {
    // U+066A, the Arabic percent sign, lies between the digits and the two separators and does not
    // belong to a number.
    return (unit >= 0x0660 && unit <= 0x066C && unit != 0x066A) || (unit >= 0x06F0 && unit <= 0x06F9);
}

bool IsNumberSeparator(UInt16 unit) noexcept {
    return unit == ',' || unit == '.' || unit == '/' || unit == ':' || unit == 0x060C;
}

bool TRun::HasRightToLeftText(const TRun& run, UInt32 flags, bool complex) {
    // With bit 0x40 the records already hold Unicode; otherwise they hold
    // character codes of the run's font.
    const bool stored_unicode = (flags & 0x40) != 0;
    Font font;
    if (!stored_unicode) {
        // Codes cannot be mapped without a font, so such a run counts as having no right-to-left
        // text.
        if (!run.m_font_obj) return false;
        font = Font(run.m_font_obj);
    }
    Unicode units[32];
    for (const WordFrag& frag : run.m_frags) {
        for (const GlyphRecord& glyph : frag.m_glyphs) {
            if (stored_unicode) {
                if (IsRightToLeftOrComplex(glyph.m_char, complex)) return true;
                continue;
            }
            Int32 count = 0;
            font.MapToUnicode(glyph.m_char, units, 32, &count, true);
            // The count bounds the reads of units below, so it is held to the size of that buffer.
            count = std::min<Int32>(std::max<Int32>(count, 0), 32);
            for (Int32 i = 0; i < count; ++i)
                if (IsRightToLeftOrComplex(units[i], complex)) return true;
        }
    }
    return false;
}

void DeleteBlockList(std::list<Block*>* list) noexcept {
    if (!list) return;
    // The list holds plain pointers, which its own destructor would not free, so the blocks go
    // first.
    for (Block* block : *list) DeleteBlock(block);
    delete list;
}

}  // namespace kzr::PDF
