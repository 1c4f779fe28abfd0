/*
 * Turns text into per-character break points and picks the break that fits a line.
 * FindHyphenationPoints decodes the UTF-8, takes soft hyphens if there are any, and otherwise gets
 * the language's dictionary from the cache, runs it over UTF-16 units and maps the values back to
 * characters. HyphenatedBreakCount and LastFittingHyphenationIndex read such points, testing bit 0
 * alone. CanBreakBetween stands apart: it needs no dictionary and judges a pair of characters by
 * their ranges and line classes.
 */
#include "Layout/Style/Hyphenation.h"

#include <algorithm>
#include <cstring>

#include "Filters/ChunkedFileContainer.h"
#include "Filters/ExtBufInputFilter.h"
#include "Layout/Model/RunPlacementState.h"
#include "Layout/Style/StyleInput.h"
#include "PageModel/VqnHyphen.h"

namespace kzr::Layout {

namespace {

constexpr Int32 kSoftHyphen = 0xAD;

// One code point of untrusted UTF-8 at p (n bytes left, n > 0): a byte that
// starts no valid sequence is one U+FFFD.
UInt32 NextCodePoint(const unsigned char* p, std::size_t n, std::size_t& used) {
    // Every failure below returns with used still 1, so decoding resumes at the very next byte: E2
    // 82 41 gives U+FFFD, U+FFFD and then 'A'.
    used = 1;
    const unsigned char b = p[0];
    if (b < 0x80) return b;
    std::size_t len = 0;
    UInt32 cp = 0;
    UInt32 min = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4, cp = b & 0x07, min = 0x10000;
    } else {
        return 0xFFFD;
    }
    if (len > n) return 0xFFFD;
    for (std::size_t k = 1; k < len; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0xFFFD;
        cp = cp << 6 | (p[k] & 0x3F);
    }
    // Overlong forms fall under min (E0 80 80 decodes to 0, below 0x800). Surrogates are refused
    // too, so the UTF-16 made later holds them only in proper pairs.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    used = len;
    return cp;
}

std::vector<UInt32> CodePoints(StringRef text) {
    std::vector<UInt32> out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0, n = text.size(); i < n;) {
        std::size_t used = 1;
        out.push_back(NextCodePoint(p + i, n - i, used));
        i += used;
    }
    return out;
}

// The separators at which the hyphenator ends a word.
bool IsWordEnd(UInt16 unit) {
    // HyphenateUnits and FindHyphenationPoints both split words with this list, so the windows and
    // the minimums agree on where a word ends.
    switch (unit) {
        case ' ': case '.': case ',': case ';': case ':': case '-': return true;
        default: return false;
    }
}

// Runs the hyphenator over units in windows of whole words that fit its
// output buffer, so a long text gets values for every word and no read or
// write goes past the buffer.
void HyphenateUnits(const PageModel::VqnHyphenDict* dict, const std::vector<UInt16>& units,
                    std::vector<std::uint8_t>& values) {
    constexpr std::size_t kWindow = PageModel::kVqnHyphenOutputBytes;
    // Zero means no break, and that is what skipped words, and the rest of the text after a failed
    // call, keep.
    values.assign(units.size(), 0);
    std::uint8_t buffer[kWindow];
    const std::size_t n = units.size();
    for (std::size_t start = 0; start < n;) {
        std::size_t end = std::min(n, start + kWindow);
        // A window that would end inside a word is cut back to just after its last separator,
        // since a word split over two calls would be hyphenated as two words.
        if (end < n && !IsWordEnd(units[end])) {
            std::size_t cut = end;
            while (cut > start && !IsWordEnd(units[cut - 1])) --cut;
            if (cut == start) {
                // One word longer than the window: far beyond what the
                // hyphenator breaks, so it gets no values.
                while (end < n && !IsWordEnd(units[end])) ++end;
                start = end;
                continue;
            }
            end = cut;
        }
        if (!PageModel::Hyphenate(dict, units.data() + start, end - start, buffer)) return;
        std::copy(buffer, buffer + (end - start), values.begin() + static_cast<std::ptrdiff_t>(start));
        start = end;
    }
}

}  // namespace

std::string HyphenationLanguageKey(StringRef locale) {
    if (locale.size() < 2) return std::string();
    // "en-GB" and "EN" both give "en", so regional variants share one cache entry.
    std::string key(locale.data(), 2);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

std::pair<const unsigned char*, UInt32> BuiltinHyphenationPatterns(StringRef key) {
    Filters::ChunkedFileContainer* container = GetHyphenationData();
    if (!container) return {nullptr, 0};
    return container->FindItem(key);
}

namespace {

// The "typesetting:" hyphen minimums of a pattern file's header, when it
// gives them.
HyphenatorCache::Minimums ReadMinimums(const char* text, std::size_t size) {
    HyphenatorCache::Minimums minimums;
    const std::string header(text, std::min<std::size_t>(size, 16384));
    // Without "hyphenmins:" the inner find gives npos, and a search from there finds nothing, so
    // the defaults stay.
    const std::size_t at = header.find("typesetting:", header.find("hyphenmins:"));
    if (at == std::string::npos) return minimums;
    const auto read = [&](const char* name, Int32& value) {
        const std::size_t p = header.find(name, at);
        // The label must start within 200 bytes of "typesetting:"; a value that does not begin
        // with 1 to 9 leaves the default.
        if (p == std::string::npos || p > at + 200) return;
        std::size_t q = p + std::strlen(name);
        while (q < header.size() && header[q] == ' ') ++q;
        if (q < header.size() && header[q] >= '1' && header[q] <= '9') value = header[q] - '0';
    };
    read("left:", minimums.left);
    read("right:", minimums.right);
    return minimums;
}

}  // namespace

HyphenatorCache::~HyphenatorCache() {
    for (auto& entry : m_hyphenators) PageModel::FreeHyphenationDict(entry.second.dict);
}

const PageModel::VqnHyphenDict* HyphenatorCache::GetHyphenator(StringRef locale) {
    const Entry* entry = GetEntry(locale);
    return entry ? entry->dict : nullptr;
}

const HyphenatorCache::Entry* HyphenatorCache::GetEntry(StringRef locale) {
    std::string key = HyphenationLanguageKey(locale);
    if (key.empty()) return nullptr;
    const auto found = m_hyphenators.find(key);
    if (found != m_hyphenators.end()) return &found->second;
    Entry entry;
    if (key == "en") {
        // The built-in British English patterns are made for three after.
        entry.dict = PageModel::CreateHyphenator(nullptr, nullptr);
        entry.minimums.right = 3;
    } else {
        const auto chunk = BuiltinHyphenationPatterns(StringRef(key.data(), static_cast<UInt32>(key.size())));
        if (!chunk.first) return nullptr;
        Filters::ExtBufInputFilter input(chunk);
        entry.dict = PageModel::CreateHyphenator(nullptr, &input);
        entry.minimums = ReadMinimums(reinterpret_cast<const char*>(chunk.first), chunk.second);
    }
    if (!entry.dict) return nullptr;
    // Map nodes do not move, so the returned address stays valid while other languages are added.
    return &m_hyphenators.emplace(std::move(key), entry).first->second;
}

std::vector<Int32> FindHyphenationPoints(StringRef text, const HyphenationRequest& request, HyphenatorCache& cache) {
    std::vector<Int32> points;
    const std::vector<UInt32> chars = CodePoints(text);
    for (std::size_t j = 0; j < chars.size(); ++j) {
        if (chars[j] != kSoftHyphen) continue;
        // The byte length is never less than the character count, so j - 1 is in range. "ab", a
        // soft hyphen and "c" take five bytes and give 0 1 0 0 0. A leading soft hyphen marks
        // nothing, yet still makes the list non-empty and so keeps the patterns out.
        if (points.empty()) points.assign(text.size(), 0);
        if (j > 0) points[j - 1] = 1;
    }
    if (!points.empty()) return points;
    if (!request.auto_hyphenation || request.suppress_auto_hyphens) return points;

    std::vector<UInt16> units;
    units.reserve(chars.size());
    for (const UInt32 c : chars) {
        if (c < 0x10000) {
            units.push_back(static_cast<UInt16>(c));
        } else {
            // U+1F600 less 0x10000 is 0xF600, which splits into 0xD83D and 0xDE00.
            units.push_back(static_cast<UInt16>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<UInt16>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    const HyphenatorCache::Entry* entry = cache.GetEntry(request.locale);
    if (!entry || units.empty()) return points;
    std::vector<std::uint8_t> values;
    HyphenateUnits(entry->dict, units, values);
    points.assign(units.size(), 0);
    // The value after a character is the one after its last unit; each word
    // keeps the language's minimum of characters on both sides.
    std::size_t at = 0;
    for (std::size_t j = 0; j < chars.size();) {
        if (chars[j] < 0x10000 && IsWordEnd(static_cast<UInt16>(chars[j]))) {
            ++at, ++j;
            continue;
        }
        std::size_t end = j;
        while (end < chars.size() && !(chars[end] < 0x10000 && IsWordEnd(static_cast<UInt16>(chars[end])))) ++end;
        const std::size_t n = end - j;
        for (std::size_t k = 0; k < n; ++k) {
            // at counts units while j and k count characters. It is moved past the character
            // first, so values[at - 1] belongs to its last unit, even when that is the second of a
            // surrogate pair.
            at += chars[j + k] < 0x10000 ? 1 : 2;
            // k + 1 characters stay before the hyphen and n - (k + 1) go after it. A five-letter
            // word with minimums 2 and 3 can break only after its second letter.
            const bool allowed = k + 1 >= static_cast<std::size_t>(entry->minimums.left) &&
                                 n - (k + 1) >= static_cast<std::size_t>(entry->minimums.right);
            if (allowed) points[j + k] = values[at - 1];
        }
        j = end;
    }
    return points;
}

Int32 HyphenatedBreakCount(const std::vector<Int32>& points, Int32 fitting) {
    // At least one fitting glyph is given up, and j may not pass the end of points. With points 0
    // 1 0 1 0 and fitting 4 the search starts at 3, finds points[2] clear, then points[1] set, and
    // returns 2.
    const Int64 last = std::min<Int64>(Int64{fitting} - 1, static_cast<Int64>(points.size()));
    for (Int64 j = last; j >= 2; --j) {
        if (points[static_cast<std::size_t>(j - 1)] & 1) return static_cast<Int32>(j);
    }
    return 0;
}

Int32 LastFittingHyphenationIndex(const std::vector<Int32>& advances, const std::vector<Int32>& points,
                                  Int32 remaining) {
    const std::size_t n = std::min(advances.size(), points.size());
    Int64 sum = 0;
    Int32 found = -1;
    for (std::size_t k = 0; k < n && k < 0x7FFFFFFF; ++k) {
        sum += advances[k];
        // Reaching remaining exactly already counts as too wide. Advances 5 5 5 with points 0 1 1
        // and remaining 15 stop at the third glyph and return 1.
        if (sum >= remaining) break;
        if (points[k] & 1) found = static_cast<Int32>(k);
    }
    return found;
}

namespace {

bool IsCJK(Int32 c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x3000 && c <= 0x303F) ||
           (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3100 && c <= 0x31FF) || (c >= 0x3130 && c <= 0x318F) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) ||
           (c >= 0x20000 && c <= 0x3FFFF);
}

}  // namespace

bool CanBreakBetween(Int32 previous, Int32 next) {
    // 'A' beside U+4E00 gets past this test, 'A' beside 'B' does not. CJK punctuation from 0x3000
    // on counts as CJK here, so the line classes below decide about it.
    if (!IsCJK(previous) && !IsCJK(next)) return false;
    // The line-start and line-end classes are those the break spans use.
    return MayBeginLine(static_cast<UInt32>(next)) && MayEndLine(static_cast<UInt32>(previous));
}

}  // namespace kzr::Layout
