// Fuzz target for code-point sets from texts: the range notation of
// configuration files ("U+20-7F,U+A0-100") and UTF-8 text, and the set
// operations on what they give; also the symbol-font remapping of the text.
// Contract: returns normally, or throws kzr::Uni::UnicodeException for text
// that is not UTF-8 (caught here); no sanitizer report; time linear in the
// input size.
// Traps when the printed notation does not read back to the same non-empty
// ranges, when a union does not cover both sides, or when a difference
// still holds a code point of the subtracted set.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/UnicodeUtils.h"
#include "FontSupport/CodepointSet.h"
#include "FontSupport/SymbolFontCodes.h"

namespace {

kzr::CodepointSet NonEmpty(const kzr::CodepointSet& set) {
    kzr::CodepointSet out;
    for (const kzr::CodepointRange& r : set) {
        if (r.length) out.AppendRange(r.start, r.length);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 16384) return 0;
    const kzr::StringRef text(reinterpret_cast<const char*>(data), static_cast<kzr::UInt32>(size));

    const kzr::CodepointSet parsed = kzr::CodepointSet::FromString(text);
    const std::string printed = parsed.ToString();
    if (!(NonEmpty(kzr::CodepointSet::FromString(printed)) == NonEmpty(parsed))) __builtin_trap();

    try {
        kzr::CodepointSet from_text;
        from_text.AddText(text);
        (void)from_text.CoversText(text);

        kzr::CodepointSet merged = parsed;
        merged.Union(from_text);
        kzr::CodepointSet normal;
        normal.Difference(merged, kzr::CodepointSet());  // sorted and merged
        if (!normal.Covers(NonEmpty(from_text))) __builtin_trap();

        kzr::CodepointSet rest;
        rest.Difference(normal, from_text);
        for (const kzr::CodepointRange& r : rest) {
            if (from_text.Contains(r.start)) __builtin_trap();
        }

        std::string remapped(text.data() ? text.data() : "", text.size());
        kzr::FlexVector<kzr::UInt32> scratch;
        kzr::FT::RemapTextToSymbolPUA(remapped, 0xEE00, scratch, kzr::FT::GetSymbolCodeTable(14));
        for (kzr::UInt32 cp : scratch) (void)kzr::FT::MapSymbolPUAToUnicode(cp);
    } catch (const kzr::Uni::UnicodeException&) {
    }
    return 0;
}
