/*
 * Turns a PDF font into a request for a substitute face, and writes such a request back into the
 * font's dictionary. A stored request that parses is returned at once. Failing that, the name is
 * taken from the descriptor, then from the font, and loses its subset prefix before style words
 * are looked for. Flags, weight and name can each add a style, and none takes one away.
 */
#include "PDF/Font/FontRequestFromPdf.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Common/StringRef.h"
#include "PDF/Font/FontImpl.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

constexpr const char* kSubstKey = "__kzrSubst";

// A missing dictionary or entry gives null, so a look-up can be handed straight to TextOf, which
// takes null as no text.
SDF::Obj* Entry(SDF::Obj* dict, const char* key) {
    if (!dict) return nullptr;
    SDF::Obj* value = dict->FindObj(SDF::Name(key));
    return value ? value->Resolve(true) : nullptr;
}

// A string gives its text, a name its name text; anything else nothing.
std::string TextOf(SDF::Obj* value) {
    if (!value) return {};
    if (value->IsString()) return value->GetAsPDFText();
    if (value->IsName()) return value->GetName();
    return {};
}

bool Contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

bool EndsWith(const std::string& text, const char* word) {
    // The size test below comes first: for a text shorter than the word the unsigned difference
    // would wrap.
    const std::size_t n = std::char_traits<char>::length(word);
    return text.size() >= n && text.compare(text.size() - n, n, word) == 0;
}

}  // namespace

FontRequest FontRequestFromPdfFont(FontImpl& font) {
    FontRequest request;
    request.InitDefaults();
    SDF::Obj* dict = font.GetSDFObj();
    if (SDF::Obj* stored = Entry(dict, kSubstKey); stored && stored->IsName()) {
        // Parsed into its own object, so a failed parse leaves request at its defaults for the
        // derivation below.
        FontRequest from_text;
        from_text.InitDefaults();
        if (from_text.FromText(StringRef(stored->GetName()))) return from_text;
    }

    std::string name;
    double weight = 500;
    if (SDF::Obj* descriptor = font.GetDescriptor()) {
        name = TextOf(Entry(descriptor, "FontFamily"));
        std::string font_name = TextOf(Entry(descriptor, "FontName"));
        if (font_name.size() > name.size()) name = std::move(font_name);
        if (SDF::Obj* w = Entry(descriptor, "FontWeight")) {
            // A FontWeight that is no number reports as the object layer does.
            const double value = w->GetNumber();
            // NaN is caught first because clamp would let it through; 650.7 gives 650 and 50 gives
            // 100.
            weight = std::isnan(value) ? 500 : std::clamp(std::trunc(value), 100.0, 900.0);
        }
    }
    if (name.empty()) name = font.GetName();
    // A subset prefix ends at a '+' among the first seven characters.
    const std::size_t plus = name.find('+');
    // The '+' of "ABCDEF+Arial" is at index 6, so "Arial" remains; a first '+' at index 7 or later
    // stays part of the name.
    if (plus != std::string::npos && plus <= 6) name.erase(0, plus + 1);
    request.SetFamilyName(StringRef(name));

    // The name tests look for ASCII words, which only ASCII letters can make.
    std::string lower = name;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // A weight of exactly 600, like the default 500, does not make the request bold by itself.
    if (font.IsForceBold() || weight > 600 || EndsWith(lower, "bold")) request.AddStyle(StyleBits::kBold);
    if (font.IsItalic()) request.AddStyle(StyleBits::kItalic);
    if (font.IsFixedWidth() || Contains(lower, "consolas") || Contains(lower, "mono") || Contains(lower, "courier") ||
        Contains(lower, "typewriter") || (Contains(lower, "source") && Contains(lower, "code"))) {
        request.AddStyle(StyleBits::kFixedPitch);
    }
    if (font.IsSerif() || Contains(lower, "times") || Contains(lower, "roman") || Contains(lower, "palatino") ||
        Contains(lower, "georgia") || Contains(lower, "cambria") ||
        (Contains(lower, "serif") && !Contains(lower, "sans"))) {
        request.AddStyle(StyleBits::kSerif);
    }
    if (!font.IsSimple()) {
        const std::string ordering = font.GetOrdering();
        static const struct {
            const char* prefix;
            UInt32 kind;
        } kScripts[] = {{"Japan", 24}, {"Korea", 26}, {"CNS1", 14}, {"GB1", 13}};
        for (const auto& script : kScripts) {
            // This tests for a prefix, so "Japan1" matches "Japan"; an ordering that starts with
            // none of them leaves the kind as InitDefaults set it.
            if (ordering.rfind(script.prefix, 0) == 0) {
                request.SetKind(script.kind);
                break;
            }
        }
    }
    return request;
}

void SetFontSubstRequest(FontImpl& font, const FontRequest& request) {
    SDF::Obj* dict = font.GetSDFObj();
    if (!dict) return;
    const auto text = request.ToText();
    dict->Put(SDF::Name(kSubstKey), new SDF::Name(text.GetStringRef()));
}

}  // namespace kzr::PDF
