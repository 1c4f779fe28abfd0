/*
 * Moves text between byte codes, the private-use blocks of symbol fonts and real Unicode
 * characters. A font name gives a block base, and the remapping functions combine that base with
 * the low byte of each code they accept. The way back reads the table index out of the block code
 * itself, so it needs no font name. Both directions can consult the shared lookup tables, which
 * are filled from the constant encoding data and stay unchanged afterwards.
 */
#include "FontSupport/SymbolFontCodes.h"

#include <algorithm>

#include "Common/UnicodeUtils.h"
#include "FontSupport/SymbolEncodingTables.h"

namespace kzr::FT {

namespace {

bool InPrivateBlocks(UInt32 code) noexcept { return code >= 0xE001 && code <= 0xF8FF; }

// The mapping of RemapTextToSymbolPUA for one code point.
UInt32 RemapOne(UInt32 cp, UInt32 base, const SymbolCodeTable* table) noexcept {
    // The space (32) stays outside the range, so it is not moved into the block. With base 0xED00,
    // 'A' (0x41) becomes 0xED41.
    if (!((cp >= 33 && cp <= 255) || InPrivateBlocks(cp))) return cp;
    const UInt32 low = cp & 0xFF;
    if (table && table->GetUnicode(static_cast<UInt8>(low)) == 0) return 0xF8FF;
    return base | low;
}

// The remapped UTF-8 form of the bytes.
std::string RemapBytes(StringRef bytes, UInt32 base, FlexVector<UInt32>& scratch, const SymbolCodeTable* table) {
    scratch.Resize(0);
    StringRef rest = bytes;
    while (!rest.empty()) {
        UInt32 cp = 0;
        if (rest.ConsumeCodePoint(cp) == 0) break;  // cut off: the tail stays as it is
        scratch.PushBack(RemapOne(cp, base, table));
    }
    std::string out;
    // This is an upper bound: a changed code point grows by at most two bytes, from one byte of
    // ASCII to three in a private-use block.
    out.reserve(std::size_t{bytes.size()} + 2 * std::size_t{scratch.size()});
    char buffer[8];
    for (UInt32 cp : scratch) {
        const StringRef encoded = Uni::CodePointToUTF8Ref(cp, buffer);
        out.append(encoded.data(), encoded.size());
    }
    out.append(rest.data(), rest.size());
    return out;
}

}  // namespace

UInt32 GetSymbolFontPUABase(StringRef name) {
    if (name.size() >= 9 && name.SubStr(0, 9).EqualsIgnoreCase("wingdings")) {
        if (name.size() == 9) return 0xEE00;
        if (name.size() == 11) {
            if (name[10] == '2') return 0xEF00;
            if (name[10] == '3') return 0xE100;
        }
        return 0;
    }
    if (name.EqualsIgnoreCase("symbol")) return 0xED00;
    if (name.EqualsIgnoreCase("webdings")) return 0xE200;
    return 0;
}

SymbolCodeTable::SymbolCodeTable(Int32 encoding) : m_encoding(encoding) {
    if (encoding < 0 || static_cast<UInt32>(encoding) >= kSymbolEncodingCount) return;
    const SymbolEncoding& source = kSymbolEncodings[encoding];
    m_pending.reserve(source.count);
    for (UInt32 i = 0; i < source.count; ++i) {
        const SymbolEncodingPair& p = source.pairs[i];
        m_pending.push_back(Pair{p.code, p.unicode});
        // Zero marks a free slot, so a later pair with the same byte cannot replace the first.
        if (m_byte_to_unicode[p.code] == 0) m_byte_to_unicode[p.code] = p.unicode;
    }
    // The swap also empties the pending list, so FindCode relies on the binary search, which needs
    // the sort below.
    m_pairs.swap(m_pending);
    // Stable: of two bytes listed under one character, the first found is
    // the one of lower table order.
    std::stable_sort(m_pairs.begin(), m_pairs.end(),
                     [](const Pair& a, const Pair& b) { return a.unicode < b.unicode; });
}

bool SymbolCodeTable::FindCode(UInt32 unicode, UInt8& code) const {
    for (const Pair& p : m_pending) {
        if (p.unicode == unicode) {
            code = static_cast<UInt8>(p.code);
            return true;
        }
    }
    const auto at = std::lower_bound(m_pairs.begin(), m_pairs.end(), unicode,
                                     [](const Pair& p, UInt32 u) { return p.unicode < u; });
    if (at == m_pairs.end() || at->unicode != unicode) return false;
    code = static_cast<UInt8>(at->code);
    return true;
}

const SymbolCodeTable* GetSymbolCodeTable(UInt32 encoding) {
    constexpr UInt32 kEncodings[] = {1, 2, 13, 14, 15};
    UInt32 slot = 0;
    while (slot < 5 && kEncodings[slot] != encoding) ++slot;
    if (slot == 5) return nullptr;
    // The order must match kEncodings, because slot indexes both.
    static const SymbolCodeTable tables[5] = {SymbolCodeTable(1), SymbolCodeTable(2), SymbolCodeTable(13),
                                              SymbolCodeTable(14), SymbolCodeTable(15)};
    return &tables[slot];
}

UInt32 MapToSymbolPUA(UInt32 code, UInt32 base, const SymbolCodeTable* table) {
    const UInt32 low = code & 0xFF;
    // Unlike RemapOne, this test comes before the range check, so even a code outside the blocks
    // gives 0xF8FF when the table lacks its low byte.
    if (table && table->GetUnicode(static_cast<UInt8>(low)) == 0) return 0xF8FF;
    if (InPrivateBlocks(code) || code <= 0xFF) return base | low;
    return code;
}

void RemapTextToSymbolPUA(std::string& text, UInt32 base, FlexVector<UInt32>& scratch,
                          const SymbolCodeTable* table) {
    // The result is built apart from text, which the view still reads; if decoding throws, text is
    // unchanged.
    text = RemapBytes(StringRef(text), base, scratch, table);
}

void RemapTextToSymbolPUA(FlexVector<char, 16>& text, UInt32 base, FlexVector<UInt32>& scratch,
                          const SymbolCodeTable* table) {
    const std::string remapped = RemapBytes(text.AsStringRef(), base, scratch, table);
    text.Assign(StringRef(remapped));
}

UInt32 MapSymbolPUAToUnicode(UInt32 code) {
    // For 0xED41 the index is 0xD, the Symbol table.
    const SymbolCodeTable* table = GetSymbolCodeTable(code >> 8 & 0xF);
    if (!table) return code;
    // Ordinary characters can select a table too: 0x2D41 also gives 13, and is returned unchanged
    // here.
    if (!InPrivateBlocks(code) && code > 0xFF) return code;
    const UInt32 unicode = table->GetUnicode(static_cast<UInt8>(code & 0xFF));
    return unicode ? unicode : 0xF000;
}

}  // namespace kzr::FT
