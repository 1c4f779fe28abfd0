/*
 * Turns a text style into a font request and finds a substitute face when the style's own is not
 * available. BuildFontRequest collects family, style bits, required code points and locale kind;
 * ResolveFallbackFont takes only the code points from such a request and offers scratch styles to
 * the caller's lookup, from the closest match to the loosest. The lookup is a callback whose first
 * success ends the search, so the order of the attempts decides which face wins.
 */
#include "Layout/Style/FontResolution.h"

#include <algorithm>
#include <cmath>

#include "Layout/Model/BoxGeometry.h"
#include "Layout/Style/SimpleTextStyle.h"
#include "Layout/Style/UsedCharacters.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {

namespace {

// Only the bytes A to Z change and the length stays the same, so a position in the result is also
// valid in the original name; SplitStyleSuffixes relies on this.
std::string FontNameLowerAscii(StringRef text) {
    std::string out = text.ToString();
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool FontNameEndsWith(const std::string& text, const char* suffix) {
    const std::size_t n = std::char_traits<char>::length(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

std::vector<StringRef> FontNameWords(StringRef text) {
    std::vector<StringRef> words;
    UInt32 start = 0;
    // Runs one step past the last character so that the final word is closed like the others.
    // Repeated spaces give no empty words.
    for (UInt32 i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ' ') {
            if (i > start) words.emplace_back(text.data() + start, i - start);
            start = i + 1;
        }
    }
    return words;
}

}  // namespace

bool IsSymbolFontName(StringRef family) {
    // Non-ASCII letters cannot turn into any of the ASCII words looked for.
    const std::string lower = FontNameLowerAscii(family);
    // Must be the whole name: "Symbol" matches and "Symbol Two" does not, whereas "Wingdings 2"
    // matches by the search below.
    if (lower == "symbol") return true;
    for (const char* word : {"wingdings", "webdings", "marlett", "mt extra", "dingbat"})
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

// "Arial Bold Italic" has 17 characters, loses 7 and then 5, and leaves "Arial" with both styles.
// In "Arial Italic Bold" only the last word goes, since italic is looked for first and is not at
// the end.
bool SplitStyleSuffixes(FontRequest& request) {
    const StringRef name = request.GetFamilyName();
    std::string lower = FontNameLowerAscii(name);
    const std::size_t original = lower.size();
    if (FontNameEndsWith(lower, " italic")) {
        lower.resize(lower.size() - 7);
        request.AddStyle(kRequestItalicStyle);
    }
    if (FontNameEndsWith(lower, " bold")) {
        lower.resize(lower.size() - 5);
        // Tested before the bold style is added, so that the option marks only a request that was
        // not bold until its name was read.
        if (!request.IsBold()) request.SetOptions(request.GetOptions() | FontRequest::kBoldFromName);
        request.AddStyle(kRequestBoldStyle);
    }
    if (lower.size() == original) return false;
    // Cut from the original name, not from the lowered copy, and held in a string of its own while
    // the request's family is replaced.
    const std::string kept(name.data(), lower.size());
    request.SetFamilyName(StringRef(kept.data(), static_cast<UInt32>(kept.size())));
    return true;
}

// Symbol wins over mathematical: face "Arial", bold, text class 4 and run kind 2 give
// "Arial_B_SYM". Whoever records characters and whoever looks them up must build the same key, or
// the set is not found.
std::string StyleCharacterKey(StringRef face, bool bold, bool italic, Int32 text_class, Int32 run_kind) {
    std::string key = face.ToString();
    if (bold) key += "_B";
    if (italic) key += "_I";
    if (text_class == 2 || run_kind == 2)
        key += "_SYM";
    else if (IsMathTextClass(text_class))
        key += "_MATH";
    return key;
}

std::string StyleCharacterKey(const iTextStyle& style, Int32 run_kind) {
    return StyleCharacterKey(style.GetFontFace(), style.GetBold(), style.GetItalic(), style.GetTextClass(), run_kind);
}

void ApplyLocaleKind(FontRequest& request, StringRef locale) {
    if (!locale.StartsWith(StringRef("zh"))) return;
    // The prefix test guarantees at least two characters, so the subtraction cannot wrap. The rest
    // is compared whole; a bare "zh" leaves it empty and is simplified.
    const StringRef rest(locale.data() + 2, locale.size() - 2);
    const bool traditional = rest == StringRef("-HK") || rest == StringRef("-TW") || rest == StringRef("-MO");
    request.SetKind(traditional ? FontRequest::kKindTraditionalChinese : FontRequest::kKindSimplifiedChinese);
}

void AddMathStyling(FontRequest& active, const iTextStyle& style, bool face_styles_itself) {
    if (!face_styles_itself || !IsMathTextClass(style.GetTextClass())) return;
    if (style.GetBold()) active.AddStyle(kRequestBoldStyle);
    if (style.GetItalic()) active.AddStyle(kRequestItalicStyle);
}

void BuildFontRequest(const iTextStyle& style, FontRequest& request, UsedCharacters* used) {
    request.SetFamilyName(style.GetFontFace());
    const Int32 text_class = style.GetTextClass();
    // Mathematical text is looked up without bold and italic; AddMathStyling can add them once the
    // face is known.
    if (!IsMathTextClass(text_class)) {
        if (style.GetBold()) request.AddStyle(kRequestBoldStyle);
        if (style.GetItalic()) request.AddStyle(kRequestItalicStyle);
    }
    if (used != nullptr && text_class != 1) {
        const std::string key = StyleCharacterKey(style);
        request.GetCodepoints() = used->GetUsedCharacters(StringRef(key.data(), static_cast<UInt32>(key.size())));
    }
    request.SetOptions(request.GetOptions() | FontRequest::kAllowStyleMismatch);
    ApplyLocaleKind(request, style.GetLocale());
}

// A name scores one point for each pair of equal words. For "Times New Roman" that family scores 3
// and "Times" 1, so they lead, followed by the families with 0 from "Arial" back to "Courier". The
// results refer to the static names and not to the requested text.
std::vector<StringRef> BuildFallbackFaceList(StringRef requested) {
    static const char* const kNames[] = {"Courier",   "Times",   "serif",      "Times New Roman", "Georgia",
                                         "monospace", "Verdana", "sans-serif", "Helvetica",       "Arial"};
    const std::vector<StringRef> wanted = FontNameWords(requested);
    struct Scored {
        StringRef name;
        Int32 score;
    };
    std::vector<Scored> scored;
    for (const char* name : kNames) {
        Int32 score = 0;
        for (StringRef candidate : FontNameWords(StringRef(name)))
            for (StringRef word : wanted)
                if (word == candidate) ++score;
        scored.push_back({StringRef(name), score});
    }
    // The sort is ascending and read backwards, so among equal scores the later entry of kNames
    // comes first. Stability is what fixes that order.
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.score < b.score; });
    std::vector<StringRef> out;
    for (auto it = scored.rbegin(); it != scored.rend(); ++it) out.push_back(it->name);
    return out;
}

// The scratch style keeps the last face tried, whether accepted or not; each further call sets the
// face anew, so one scratch style can serve several passes.
bool TryFaces(SimpleTextStyle& scratch, const std::vector<StringRef>& names, bool any_coverage,
              const std::vector<StringRef>& libraries, const CodepointSet* codepoints, const StyleFaceTry& try_face) {
    for (StringRef name : names) {
        scratch.SetFontFace(name);
        if (try_face(scratch, any_coverage, libraries, codepoints)) return true;
    }
    return false;
}

bool ResolveFallbackFont(const iTextStyle& style, UsedCharacters* used, const StyleFaceTry& try_face) {
    FontRequest own;
    BuildFontRequest(style, own, used);
    return ResolveFallbackFont(style, own.GetCodepoints(), try_face);
}

bool ResolveFallbackFont(const iTextStyle& style, const CodepointSet& own_codepoints, const StyleFaceTry& try_face) {
    SimpleTextStyle plain;
    const std::vector<StringRef> libraries = {StringRef("PackedFontLibrary")};
    if (IsSymbolFontName(style.GetFontFace())) {
        plain.SetFontFace(style.GetFontFace());
        // Rounds the size to a fortieth: 10.52 * 40 = 420.8 becomes 421, which gives 10.525.
        plain.SetFontSize(RoundHalfEvenSaturated(style.GetFontSize() * 40) / 40.0);
        if (try_face(plain, true, libraries, nullptr)) return true;
    }
    SimpleTextStyle like;
    like.CopyFrom(style);
    like.SetSmallCaps(false);
    like.SetTextClass(0);
    const std::vector<StringRef> names = BuildFallbackFaceList(style.GetFontFace());
    const CodepointSet* cps = &own_codepoints;
    // Each pass gives up something: first the style's own look with its characters, then the look,
    // and last the demand that the characters are covered. With ten names this is at most 30
    // lookups.
    return TryFaces(like, names, false, libraries, cps, try_face) ||
           TryFaces(plain, names, false, libraries, cps, try_face) ||
           TryFaces(plain, names, true, libraries, cps, try_face);
}

}  // namespace kzr::Layout
