// Fuzz target for the two texts of a web-font collection: the input is read
// as a "fonts.json" index (rule set or stylesheet list, as a local and as a
// remote folder) and as a CSS stylesheet, whose rules are then ranked for a
// set of requests and whose coverage is asked about a few code points.
// Contract: nothing throws (damaged text reads as empty or failed) but
// allocation failures; no sanitizer report; bounded time and memory (input
// capped at 64 KiB).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FontSupport/FontFaceStylesheet.h"
#include "FontSupport/FontMatcher.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/WebFontProvider.h"

namespace {

using namespace kzr;
using namespace kzr::FontSupport;

void Rank(const FontFaceStylesheet& sheet) {
    const char* const names[] = {"Kzr Sans", "Franklin Gothic", "", "Wingdings"};
    const UInt32 codepoints[] = {0x41, 0x100, 0xF041, 0x10FFFF};
    volatile UInt64 sink = 0;
    UInt32 round = 0;
    for (const char* name : names) {
        for (const UInt16 style : {0, 6, 0x16, 0xC0}) {
            FontRequest request;
            request.SetFamilyName(StringRef(name));
            request.AddStyle(style);
            request.AddCodepoints(codepoints, round % 4 + 1);
            sink = sink + sheet.PickRule(request).size() + (sheet.RejectsCodepoints(request.GetCodepoints()) ? 1 : 0);
            ++round;
        }
    }
    for (const FontFaceRule& rule : sheet.GetRules()) sink = sink + rule.family.size() + rule.url.size();
    (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) return 0;
    const StringRef text(reinterpret_cast<const char*>(data), static_cast<UInt32>(size));
    for (const bool local : {true, false}) {
        std::unique_ptr<FontMatcher> rule_set;
        const std::unique_ptr<FontList> list = WebFontProvider::ReadIndex(text, local, rule_set);
        volatile UInt64 sink = list->entries.size() + (rule_set ? rule_set->GetFontCount() : 0);
        for (const auto& entry : list->entries) sink = sink + entry->coverage.GetCount() + entry->css.size();
        (void)sink;
    }
    FontFaceStylesheet sheet;
    sheet.Parse(text);
    Rank(sheet);
    return 0;
}
