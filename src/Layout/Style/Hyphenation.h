#pragma once
// Hyphenation for the line builder: the points of a word from soft hyphens
// or from the built-in pattern dictionaries (one per two-letter language,
// British English from the hyphenator's own patterns), the per-context
// hyphenator cache, and the CJK break rule between two characters.
//
// Text is untrusted UTF-8: invalid bytes count as one character each, and
// texts of any length are hyphenated (the hyphenator works on windows of
// whole words, never past its output buffer).
#include <map>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr::PageModel {
struct VqnHyphenDict;
}

namespace kzr::Layout {

// The language key of a locale: its first two bytes, ASCII letters
// lower-cased; empty when the locale has fewer than two bytes.
std::string HyphenationLanguageKey(StringRef locale);

// The built-in patterns of a language key (TeX pattern text), or (null, 0)
// when there are none. The container is opened once per process.
std::pair<const unsigned char*, UInt32> BuiltinHyphenationPatterns(StringRef key);

// Hyphenators by language key, made on first use and kept for the cache's
// life. A language without patterns gets no entry and is looked up again.
class HyphenatorCache {
public:
    HyphenatorCache() = default;
    HyphenatorCache(const HyphenatorCache&) = delete;
    HyphenatorCache& operator=(const HyphenatorCache&) = delete;
    ~HyphenatorCache();

    // Null when the locale's language has no patterns.
    const PageModel::VqnHyphenDict* GetHyphenator(StringRef locale);
    std::size_t GetCachedCount() const { return m_hyphenators.size(); }

    // The fewest characters a language keeps before and after a hyphen, as
    // its pattern file asks (2 and 2 when it does not say).
    struct Minimums {
        Int32 left = 2;
        Int32 right = 2;
    };
    struct Entry {
        PageModel::VqnHyphenDict* dict = nullptr;
        Minimums minimums;
    };
    // Null when the locale's language has no patterns.
    const Entry* GetEntry(StringRef locale);

private:
    std::map<std::string, Entry> m_hyphenators;
};

struct HyphenationRequest {
    StringRef locale;
    // The pagination option and the paragraph style's switch.
    bool auto_hyphenation = false;
    bool suppress_auto_hyphens = false;
};

// One entry per character of text (soft-hyphen results are sized to the byte
// length): bit 0 set allows a hyphenated break after that character. Soft
// hyphens win over patterns, which leave each word its language's
// minimum of characters on either side; empty when there is no point.
std::vector<Int32> FindHyphenationPoints(StringRef text, const HyphenationRequest& request, HyphenatorCache& cache);

// The glyph count of a hyphenated break inside a run of which `fitting`
// glyphs fit: the largest j with 2 <= j <= fitting - 1 whose point after
// character j - 1 allows a break; 0 for none.
Int32 HyphenatedBreakCount(const std::vector<Int32>& points, Int32 fitting);

// Over a run and the text that continues its word (advances per glyph,
// points per character, one to one): the last index whose point allows a
// break while the advances up to and including it stay below remaining;
// -1 for none.
Int32 LastFittingHyphenationIndex(const std::vector<Int32>& advances, const std::vector<Int32>& points,
                                  Int32 remaining);

// A line may break between two characters: one of them is CJK (ideograph,
// kana, hangul, full-width form), next may begin a line and previous may end
// one.
bool CanBreakBetween(Int32 previous, Int32 next);

}  // namespace kzr::Layout
