/*
 * Turns stylesheet text into rules and picks the source URL that suits a font request best. Parse
 * copies the text, reads the stylesheet-wide ranges, then calls ReadRule until one call fails,
 * each call moving the text past one rule. ReadRule finds a source by format through FindSource
 * and reads the other values with small text searches. PickRule later ranks the stored rules by
 * FontFaceRule::Score. The views in the rules point into m_text, so they last only until the next
 * Parse.
 */
#include "FontSupport/FontFaceStylesheet.h"

#include <cstdlib>

#include "FontSupport/FontRequest.h"

namespace kzr::FontSupport {

namespace {

constexpr StringRef kWhiteSpace(" \n\t");
constexpr StringRef kValueTrim(" \n\t\"'");

StringRef SkipWhiteSpace(StringRef text) noexcept { return text.TrimLeft(kWhiteSpace); }

// The text after the first `name` up to the next ";", trimmed; empty when
// either is missing.
StringRef DeclarationValue(StringRef text, StringRef name, StringRef trim) noexcept {
    // For "font-weight: 700;" and the name "font-weight:" the result is "700".
    const UInt32 at = text.Find(name);
    if (at == StringRef::npos) return {};
    const StringRef rest = text.SubStr(static_cast<Int64>(at) + name.size());
    const UInt32 end = rest.Find(';');
    if (end == StringRef::npos) return {};
    return rest.SubStr(0, end).Trim(trim);
}

// The text between the first `open` and the next ")", trimmed of quotes and
// white space; empty when either is missing.
StringRef FunctionArgument(StringRef text, StringRef open) noexcept {
    return text.FindBetween(open, StringRef(")"), kValueTrim);
}

// A value that is nothing but a decimal number within 32 bits.
bool ParseWholeInt(StringRef text, Int32& value) noexcept {
    UInt32 i = 0;
    bool negative = false;
    // One sign is allowed, but a sign alone, an empty text, or anything such as "500px" or "bold"
    // fails. `value` is written only on success.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    Int64 n = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        n = n * 10 + (text[i] - '0');
        // Checking after each digit keeps `n` far from overflow however long the text is.
        // 2147483648 gets past this test because it is valid with a minus sign; the range test
        // below refuses it without one.
        if (n > Int64{0x80000000}) return false;
    }
    if (negative) n = -n;
    if (n > 0x7FFFFFFF || n < -Int64{0x80000000}) return false;
    value = static_cast<Int32>(n);
    return true;
}

// The first source of the kind among the body's "url(" segments: its URL, or
// empty when the first segment of that kind names none.
StringRef FindSource(StringRef body, SourceFormat kind) noexcept {
    // A segment runs from one "url(" to the next, so it includes the "format(" that follows its
    // URL. In `url(a.woff) format("woff"), url(b.ttf) format("truetype")`, asking for kTrueType
    // skips the first segment and returns "b.ttf".
    const StringRef delimiter("url(");
    UInt32 at = body.Find(delimiter);
    while (at != StringRef::npos) {
        UInt32 from = at + delimiter.size();
        // Repeated delimiters count as one.
        while (body.SubStr(from).StartsWith(delimiter)) from += delimiter.size();
        const UInt32 next = body.Find(delimiter, from);
        const StringRef segment = body.SubStr(from, next == StringRef::npos ? StringRef::npos : next - from);
        // Advanced before the `continue` lines below, which would otherwise loop on the same
        // segment.
        at = next;
        if (segment.empty()) continue;
        if (SourceFormatOf(FunctionArgument(segment, StringRef("format("))) != kind) continue;
        const UInt32 close = segment.Find(')');
        return (close == StringRef::npos ? segment : segment.SubStr(0, close)).Trim(kValueTrim);
    }
    return {};
}

// Reads the next rule from the front of `text` and moves `text` past it.
bool ReadRule(StringRef& text, FontFaceRule& rule) {
    const UInt32 at = text.Find(StringRef("@font-face"));
    if (at == StringRef::npos) return false;
    const UInt32 open = text.Find('{', at);
    if (open == StringRef::npos) return false;
    const StringRef after_open = SkipWhiteSpace(text.SubStr(static_cast<Int64>(open) + 1));
    const UInt32 close = after_open.Find('}');
    if (close == StringRef::npos) return false;
    rule.body = after_open.SubStr(0, close).Trim(kWhiteSpace);
    text = after_open.SubStr(static_cast<Int64>(close) + 1);
    if (rule.body.empty()) return false;

    // In order of preference, whatever order the body lists its sources in. A body that offers
    // none of these four formats, such as one with only "woff2", has no usable URL and ends the
    // reading.
    static const SourceFormat kPreferred[] = {SourceFormat::kBrotliTrueType, SourceFormat::kLzmaTrueType,
                                              SourceFormat::kTrueType, SourceFormat::kWoff};
    rule.url = StringRef();
    for (const SourceFormat kind : kPreferred) {
        const StringRef url = FindSource(rule.body, kind);
        if (!url.empty()) {
            rule.url = url;
            rule.format = kind;
            break;
        }
    }
    if (rule.url.empty()) return false;
    rule.local_name = FunctionArgument(rule.body, StringRef("local("));
    rule.family = DeclarationValue(rule.body, StringRef("font-family:"), kValueTrim);
    if (rule.family.empty()) rule.family = rule.local_name;
    Int32 weight = 500;
    // A weight given as a word, such as "bold", does not parse and counts as 500.
    rule.weight = ParseWholeInt(DeclarationValue(rule.body, StringRef("font-weight:"), kValueTrim), weight) ? weight : 500;
    rule.style = DeclarationValue(rule.body, StringRef("font-style:"), kValueTrim);
    return true;
}

}  // namespace

SourceFormat SourceFormatOf(StringRef text) noexcept {
    if (text == StringRef("woff2")) return SourceFormat::kWoff2;
    if (text == StringRef("woff")) return SourceFormat::kWoff;
    if (text == StringRef("brotli truetype")) return SourceFormat::kBrotliTrueType;
    if (text == StringRef("lzma truetype")) return SourceFormat::kLzmaTrueType;
    if (text == StringRef("ttf") || text == StringRef("otf") || text == StringRef("truetype") ||
        text == StringRef("opentype"))
        return SourceFormat::kTrueType;
    // A segment without "format(" arrives here as an empty text.
    return SourceFormat::kNone;
}

double FontFaceRule::Score(const FontRequest& request) const {
    // Leaving out the first letter accepts both "Italic" and "italic".
    const bool italic_style = style.Contains(StringRef("talic"));
    const double slant = request.IsItalic() == italic_style ? 1.0 : 0.0;

    const StringRef wanted = request.GetFamilyName();
    const UInt32 distance = family.EditDistance(wanted, true);
    const UInt32 longest = family.size() > wanted.size() ? family.size() : wanted.size();
    // Two empty names are the same name.
    const double family_match = longest ? static_cast<double>(longest - distance) / longest : 1.0;

    Int64 wanted_weight = request.GetWeight();
    // A request for a family starting with "franklin" looks for a rule 200 heavier, unless the
    // names agree. Asked at 500, a differently named rule of weight 700 is then a perfect weight
    // match.
    if (distance != 0 && wanted.size() >= 8 && wanted.SubStr(0, 8).EqualsIgnoreCase(StringRef("franklin")))
        wanted_weight += 200;
    const Int64 apart = std::llabs(static_cast<Int64>(weight) - wanted_weight);
    const double weight_match = static_cast<double>(1000 - apart) / 1000.0;

    // Slant and weight count 2 each and the name 0.8. With slant and name equal and weights 200
    // apart, the score is (2 + 0.8 + 1.6) / 4.8, about 0.92. The weight part turns negative when
    // the weights are more than 1000 apart.
    return (slant * 2.0 + family_match * 0.8 + weight_match * 2.0) / 4.8;
}

bool FontFaceStylesheet::Parse(StringRef text) {
    // The rules go before m_text is replaced, since their views point into it.
    m_rules.clear();
    m_coverage.Clear();
    m_symbol_ranges.clear();
    m_text = text.ToString();
    const StringRef own(m_text);
    if (own.empty()) return false;

    // Without a readable "unicode-range:" the coverage stays empty, and
    // symbol ranges have nothing to pair with.
    const StringRef unicode = DeclarationValue(own, StringRef("unicode-range:"), StringRef(" "));
    if (!unicode.empty()) {
        m_coverage = CodepointSet::FromString(unicode);
        const StringRef symbol = DeclarationValue(own, StringRef("symbol-range:"), StringRef(" "));
        const CodepointSet targets = CodepointSet::FromStringInOrder(unicode);
        const CodepointSet codes = CodepointSet::FromStringInOrder(symbol);
        // Ranges are paired by position, which is why both lists are read again in their written
        // order. One difference in count or length drops all the pairs.
        bool paired = !symbol.empty() && codes.GetRangeCount() != 0 && codes.GetRangeCount() == targets.GetRangeCount();
        for (UInt32 i = 0; paired && i < codes.GetRangeCount(); ++i) paired = codes[i].length == targets[i].length;
        if (paired) {
            m_symbol_ranges.reserve(codes.GetRangeCount());
            for (UInt32 i = 0; i < codes.GetRangeCount(); ++i) {
                // Only the low byte of a symbol code is kept, so 0xF041 becomes 0x41.
                m_symbol_ranges.push_back(FT::SymbolRange{static_cast<UInt8>(codes[i].start & 0xFF),
                                                          static_cast<UInt8>(codes[i].length & 0xFF), targets[i].start});
            }
        }
    }

    StringRef rest = own;
    for (;;) {
        rest = SkipWhiteSpace(rest);
        if (rest.StartsWith(StringRef("/*"))) {
            const UInt32 end = rest.Find(StringRef("*/"), 2);
            if (end != StringRef::npos) rest = rest.SubStr(static_cast<Int64>(end) + 2);
        }
        FontFaceRule rule;
        if (!ReadRule(rest, rule)) break;
        m_rules.push_back(rule);
    }
    return !m_rules.empty();
}

bool FontFaceStylesheet::RejectsCodepoints(const CodepointSet& set) const {
    return m_coverage.GetCount() != 0 && !m_coverage.Covers(set);
}

StringRef FontFaceStylesheet::PickRule(const FontRequest& request) const {
    if (m_rules.empty()) return {};
    StringRef url = m_rules.front().url;
    // Below what a 32-bit rule weight can bring about: for a request of 400, the lowest possible
    // weight scores about -895000.
    double best = -1000000.0;
    for (const FontFaceRule& rule : m_rules) {
        const double score = rule.Score(request);
        if (score > best) {
            best = score;
            url = rule.url;
        }
    }
    return url;
}

}  // namespace kzr::FontSupport
