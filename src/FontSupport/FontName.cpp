// Font names into requests: PDF base-font names ("ABCDEF+Arial,Bold",
// "TimesNewRomanPS-BoldItalicMT"), user-visible names ("Arial Bold Italic")
// and face style names ("SemiBold Italic"). Parsing never fails: what is no
// style word stays part of the family.
#include "FontSupport/FontRequest.h"

#include <cstring>

namespace kzr {

namespace {

// The name is copied before the request's own family is emptied (the name
// may be that family); names up to 63 bytes stay on the stack.
using NameCopy = FlexVector<char, 64>;
using Words = FlexVector<StringRef, 16>;

// Plain ranges rather than the locale's classification: a byte outside ASCII is neither upper nor
// lower case, so it ends a run of capitals in ExtractTagSuffix and cannot be the lowercase letter
// before one.
bool IsAsciiUpper(unsigned c) noexcept { return c >= 'A' && c <= 'Z'; }
bool IsAsciiLower(unsigned c) noexcept { return c >= 'a' && c <= 'z'; }

// The pieces between runs of the separator (leading and repeated ones
// skipped, no empty piece).
void SplitWords(StringRef text, char separator, Words& out) {
    // The pieces are views into text, so the caller must keep its buffer alive and unmoved while
    // the words are in use.
    while (!text.empty()) {
        const std::pair<StringRef, StringRef> split = text.SplitAt(separator);
        if (!split.first.empty()) out.PushBack(split.first);
        text = split.second;
    }
}

// kSemi and kExtra only modify a weight that follows in the same word; kNone marks a piece that is
// no style word.
enum class Style {
    kNone,
    kSemi,
    kExtra,
    kExtraBold,
    kHeavy,
    kMedium,
    kRoman,
    kRegular,
    kBold,
    kBlack,
    kExtraLight,
    kLight,
    kThin,
    kItalic,
    kOblique,
    kBoldItalic,
    kBoldOblique,
    kSemiBold,
};

struct StyleWord {
    const char* word;
    bool exact;  // case matters
    Style style;
};

// In the order they are tried.
constexpr StyleWord kStyleWords[] = {
    {"Semi", false, Style::kSemi},
    {"Demi", false, Style::kSemi},
    {"Extra", false, Style::kExtra},
    {"Ultra", false, Style::kExtra},
    {"Ult", true, Style::kExtra},
    {"Extrabold", false, Style::kExtraBold},
    {"Heavy", false, Style::kHeavy},
    {"Medium", false, Style::kMedium},
    {"Roman", false, Style::kRoman},
    {"Regular", false, Style::kRegular},
    {"Reg", false, Style::kRegular},
    {"Bold", false, Style::kBold},
    {"Black", false, Style::kBlack},
    {"Extralight", false, Style::kExtraLight},
    {"Light", false, Style::kLight},
    {"Lt", true, Style::kLight},
    {"Thin", false, Style::kThin},
    {"Italic", false, Style::kItalic},
    {"Oblique", false, Style::kOblique},
    {"BoldItalic", false, Style::kBoldItalic},
    {"BoldOblique", false, Style::kBoldOblique},
    {"Semibold", false, Style::kSemiBold},
    {"Demibold", false, Style::kSemiBold},
};

// A piece must equal a whole table word, so "Boldface" is not bold. "Lt" and "Ult" match in that
// case only, which keeps a capital "LT" from being read as Light.
Style LookUpStyle(StringRef piece) {
    for (const StyleWord& w : kStyleWords) {
        if (w.exact ? piece == StringRef(w.word) : piece.EqualsIgnoreCase(w.word)) return w.style;
    }
    return Style::kNone;
}

}  // namespace

FlexString JoinCamelCaseWords(StringRef text) {
    FlexString joined;
    while (!text.empty()) {
        const std::pair<StringRef, StringRef> split = text.SplitAtCaseChange();
        // Trimming keeps a name that already has spaces from getting double ones when the pieces
        // are joined.
        const StringRef piece = split.first.Trim(' ');
        if (!piece.empty()) {
            if (!joined.empty()) joined.Append(" ");
            joined.Append(piece);
        }
        text = split.second;
    }
    return joined;
}

// "Arial-Bold" is compact; "Arial Bold" and "A-B-C" are not. An empty name counts as compact.
bool IsCompactFontName(StringRef name) noexcept { return !name.Contains(' ') && name.Count('-') <= 1; }

FontRequest FontRequest::FromName(StringRef name) {
    FontRequest request;
    request.SetName(name);
    return request;
}

// Clears the tag and family but leaves m_style and m_flags alone, so styles already set survive a
// new name. The name must not view m_family, which is emptied here; callers pass a copy.
void FontRequest::ResetName(StringRef& name) {
    std::memset(m_tag, 0, sizeof m_tag);
    m_family.Assign(StringRef());
    // "ABCDEF+Arial" becomes "Arial". The six leading characters are not checked, and a name that
    // would be left empty keeps its prefix.
    if (name.size() > 7 && name[6] == '+') name.Skip(7);
    // The text stays in place: "MS-Gothic" still splits into "MS" and "Gothic", which ends as the
    // family "MS Gothic". With the tag set, ExtractTagSuffix takes no other.
    if (name.StartsWith("MS-")) SetTag("MS");
}

// Moves a trailing run of capitals into the tag and returns the text before it:
// "TimesNewRomanPSMT" gives "TimesNewRoman" and tag "PSMT". The first tag found wins, so in
// "TimesNewRomanPS-BoldItalicMT" it is "PS" and "MT" stays in its word.
StringRef FontRequest::ExtractTagSuffix(StringRef text) {
    if (m_tag[0] != 0 || text.size() < 3) return text;
    UInt32 start = text.size();
    while (start > 0 && IsAsciiUpper(text[start - 1])) --start;
    // No capitals at the end, or nothing but capitals: an all-capital name is a name and not a
    // suffix.
    if (start == text.size() || start == 0) return text;
    const unsigned before = text[start - 1];
    if (!IsAsciiLower(before) && before != ' ') return text;
    const StringRef run = text.SubStr(start);
    // "UI" belongs to the family name, so it is left in the text.
    if (run == StringRef("UI")) return text;
    SetTag(run);
    return text.SubStr(0, start);
}

FontRequest& FontRequest::ClassifySerif() {
    const StringRef family = GetFamilyName();
    // The sans words are tested first because "Sans Serif" also contains "Serif". A family with
    // none of these words keeps the serif bit it had.
    if (family.Contains("Gothic") || family.Contains("Grotesk") || family.Contains("sans") || family.Contains("Sans")) {
        m_style &= static_cast<UInt16>(~StyleBits::kSerif);
    } else if (family.Contains("Serif") || family.Contains("Times") || family.Contains("Garamond") ||
               family.Contains("Caslon")) {
        m_style |= StyleBits::kSerif;
    }
    return *this;
}

FontRequest& FontRequest::SetName(StringRef name) {
    const NameCopy copy(name);
    StringRef text = copy.AsStringRef();
    ResetName(text);
    // A dash or comma means the family comes before it and styles after. Otherwise the first
    // space-separated word starts the family, and later words are either styles or more of the
    // family.
    if (text.Contains('-') || text.Contains(',')) {
        ParseDashedName(text);
    } else {
        Words words;
        SplitWords(text, ' ', words);
        // Besides skipping blank names, this keeps words.size() - 1 from wrapping round. A blank
        // name leaves the family empty.
        if (!words.empty()) {
            SetFamilyName(words[0]);
            ParseStyleWords(words.begin() + 1, words.size() - 1);
            // Joined last, once ParseStyleWords has added its words to the family. The result is
            // built apart because its source is a view of m_family.
            const FlexString joined = JoinCamelCaseWords(GetFamilyName());
            m_family = joined;
        }
    }
    return ClassifySerif();
}

// Splits at dashes and commas only, even when there are none. "TimesNewRomanPSMT" thus loses its
// tag here, while SetName would keep it in the family; "Arial Bold" stays whole as a family, with
// no style read.
FontRequest& FontRequest::SetPostScriptName(StringRef name) {
    const NameCopy copy(name);
    StringRef text = copy.AsStringRef();
    ResetName(text);
    ParseDashedName(text);
    return ClassifySerif();
}

// Adds to the current request without resetting it: styles accumulate, and words that are no style
// are appended to the family.
FontRequest& FontRequest::ParseStyleName(StringRef style) {
    const NameCopy copy(style);
    Words words;
    SplitWords(copy.AsStringRef(), ' ', words);
    ParseStyleWords(words.begin(), words.size());
    return *this;
}

void FontRequest::ParseDashedName(StringRef name) {
    NameCopy copy(name);
    for (char& c : copy) {
        // Makes "Arial,Bold" and "Arial-Bold" parse alike; the change is made in a local copy that
        // the parts then point into.
        if (c == ',') c = '-';
    }
    Words parts;
    SplitWords(copy.AsStringRef(), '-', parts);
    if (parts.empty()) return;
    const FlexString family = JoinCamelCaseWords(ExtractTagSuffix(parts[0]));
    m_family = family;
    ParseStyleWords(parts.begin() + 1, parts.size() - 1);
}

// Applies style words to the request and appends the others to m_family, so the words must not
// view m_family. The family grows as it goes: for "Times New Roman", "New" makes it "Times New",
// and "Roman" is then recognised as part of the name.
void FontRequest::ParseStyleWords(const StringRef* words, UInt32 count) {
    // Once a style word has applied its effect, every later piece counts as
    // style: 'Arial Bold Condensed' is Arial in bold.
    bool sticky = false;
    for (UInt32 w = 0; w < count; ++w) {
        const StringRef word = words[w];
        // Reset for each word: "SemiBold" gives 5, but in "Semi Bold" the "Semi" goes to the
        // family and "Bold" gives 6.
        bool semi = false;
        bool extra = false;
        UInt32 counted = 0;
        // Only the last word can carry a tag, as in "BoldMT". If no piece of it counts, the append
        // below uses word and not rest, so the family keeps those capitals too.
        StringRef rest = w + 1 == count ? ExtractTagSuffix(word) : word;
        while (!rest.empty()) {
            const std::pair<StringRef, StringRef> split = rest.SplitAtCaseChange();
            rest = split.second;
            const StringRef piece = split.first.Trim(' ');
            if (piece.empty()) continue;
            // A style word applies its effect, sets the flag and counts; the
            // modifiers, "Roman" of "Times New Roman" and unknown pieces
            // count only while the flag is set.
            bool applied = true;
            // The AddStyle numbers rise with weight, from 1 for Thin to 8 for Black. Regular adds
            // none but still counts as a style word.
            switch (LookUpStyle(piece)) {
                case Style::kSemi:
                    semi = true;
                    applied = false;
                    break;
                case Style::kExtra:
                    extra = true;
                    applied = false;
                    break;
                case Style::kExtraBold:
                case Style::kHeavy: AddStyle(7); break;
                case Style::kMedium: AddStyle(4); break;
                case Style::kRoman: applied = GetFamilyName() != StringRef("Times New"); break;
                case Style::kRegular: break;
                case Style::kBold:
                    if (semi) {
                        AddStyle(5);
                    } else if (extra) {
                        // "Rockwell Extra Bold" is a family of its own
                        AddStyle(7);
                        // applied is cleared so that the line after the switch cannot set the flag
                        // again. "Rockwell ExtraBold" gets weight 7 and, with nothing counted,
                        // keeps the word in its family; "Arial ExtraBold" stays "Arial".
                        sticky = !GetFamilyName().EqualsIgnoreCase("Rockwell");
                        applied = false;
                    } else {
                        AddStyle(6);
                    }
                    break;
                case Style::kBlack: {
                    // "Arial Black" and "Cooper Black" are families of their own
                    AddStyle(8);
                    const StringRef family = GetFamilyName();
                    sticky = !family.EqualsIgnoreCase("Arial") && !family.EqualsIgnoreCase("Cooper");
                    applied = false;
                    break;
                }
                case Style::kExtraLight: AddStyle(2); break;
                case Style::kLight: AddStyle(extra ? 2 : 3); break;
                case Style::kThin: AddStyle(1); break;
                case Style::kItalic: m_style |= StyleBits::kItalic; break;
                case Style::kOblique:
                    m_style |= StyleBits::kItalic;
                    m_flags |= kOblique;
                    break;
                case Style::kBoldItalic:
                    AddStyle(6);
                    m_style |= StyleBits::kItalic;
                    break;
                case Style::kBoldOblique:
                    AddStyle(6);
                    m_style |= StyleBits::kItalic;
                    m_flags |= kOblique;
                    break;
                case Style::kSemiBold: AddStyle(5); break;
                case Style::kNone: applied = false; break;
            }
            if (applied) sticky = true;
            // One counted piece is enough to keep the whole word out of the family: in
            // "CondensedBold" the unknown "Condensed" is dropped along with "Bold".
            if (sticky) ++counted;
        }
        // No piece counted: the whole word, as it came, belongs to the family.
        if (counted == 0) {
            m_family.Append(" ");
            m_family.Append(word);
        }
    }
}

}  // namespace kzr
