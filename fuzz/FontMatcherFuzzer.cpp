// Fuzz target for the font matcher's rules: the input is the text of a
// fonts.json document. It is parsed, a matcher is built from it, and URLs
// are looked up for a set of requests (names with and without style words,
// fixed pitch, italic, code points, the option bits) under three bases,
// before and after the extensions are changed; the input is also read as a
// list of remapped ranges and used as a wildcard pattern.
// Contract: building returns or throws kzr::Common::Exception (a malformed
// document, an overlong wildcard pattern); lookups and the other steps never
// throw; no sanitizer report;
// bounded time and memory (input capped at 64 KiB; remapped ranges at
// kMaxRemappedCodepoints code points an entry).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Common/Exception.h"
#include "Common/WorkerVar.h"
#include "FontSupport/FontMatcher.h"

namespace {

using namespace kzr;
using namespace kzr::FontSupport;

void LookUp(const FontMatcher& matcher) {
    const char* const names[] = {"Arial",   "Arial Black", "Helvetica Bold Italic", "Courier New", "Noto Sans Mono",
                                 "Wingdings", "",          "  ",                    "TimesNewRomanPS-BoldMT"};
    const char* const bases[] = {"http://server/fonts/", "file:///usr/share/fonts/", ""};
    const UInt32 codepoints[] = {0x41, 0x3A9, 0xF041, 0x4E00};
    volatile UInt64 sink = 0;
    UInt32 round = 0;
    for (const char* name : names) {
        for (const UInt16 style : {0, 6, 0x16, 0x89}) {
            FontRequest request;
            request.SetFamilyName(StringRef(name));
            request.AddStyle(style);
            request.SetOptions(round % 8 == 0 ? 0 : round % 3 == 0 ? 0x43 : 0x03);
            if (round % 5 == 0) request.AddCodepoints(codepoints, round % 4 + 1);
            const SubstituteFont* entry = nullptr;
            const StackString128 url = matcher.FindSubstituteURL(request, StringRef(bases[round % 3]), &entry);
            sink = sink + url.size();
            if (entry) {
                UInt32 count = 0;
                entry->GetRemappedRanges(count);
                sink = sink + count + entry->GetFamilyName().size();
            }
            ++round;
        }
    }
    (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) return 0;
    const StringRef text(reinterpret_cast<const char*>(data), static_cast<UInt32>(size));
    std::vector<RemappedRange> ranges;
    ParseRemappedRanges(text, ranges);
    try {
        WildcardPatternMatcher pattern(text);
        volatile bool matched = pattern.Matches(StringRef("Liberation Sans Narrow")) ||
                                pattern.MatchesExactly(StringRef("Liberation  "));
        (void)matched;
    } catch (const Common::Exception&) {
        // An overlong pattern.
    }

    const WorkerVar json = WorkerVar::FromJson(text);
    std::unique_ptr<FontMatcher> matcher;
    try {
        matcher = std::make_unique<FontMatcher>(json);
    } catch (const Common::Exception&) {
        return 0;
    }
    LookUp(*matcher);
    for (const char* ext : {"brotli", "lzma", "flate"}) matcher->RemoveExtension(StringRef(ext));
    matcher->PreferExtension(StringRef(".otf"));
    LookUp(*matcher);
    return 0;
}
