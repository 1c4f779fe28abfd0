#include "FontSupport/FontConfigMatch.h"

#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fontconfig/fontconfig.h>

#include "Common/FuzzyMatch.h"
#include "FontSupport/FontConfigLimits.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FontconfigFamilyIndex.h"
#include "FontSupport/SymbolFontCodes.h"

namespace kzr::PDF::fc_impl {

namespace {

constexpr const char kWordSeparators[] = " _-.,";
constexpr int kRegularWeight = FC_WEIGHT_REGULAR;  // 80

bool IsWordSeparator(unsigned char c) noexcept {
    return c == ' ' || c == '_' || c == '-' || c == '.' || c == ',';
}

int GetInt(FcPattern* p, const char* object, int fallback) {
    int value = 0;
    if (FcPatternGetInteger(p, object, 0, &value) == FcResultMatch) return value;
    double d = 0;
    if (FcPatternGetDouble(p, object, 0, &d) == FcResultMatch && std::isfinite(d) && std::fabs(d) < 1e9)
        return static_cast<int>(d);
    return fallback;
}

bool HasInt(FcPattern* p, const char* object, int& value) {
    value = GetInt(p, object, 0x7FFFFFFF);
    return value != 0x7FFFFFFF;
}

StringRef GetString(FcPattern* p, const char* object, int n) {
    FcChar8* s = nullptr;
    if (FcPatternGetString(p, object, n, &s) != FcResultMatch || !s) return StringRef();
    return StringRef(reinterpret_cast<const char*>(s));
}

Int64 Abs(Int64 v) noexcept { return v < 0 ? -v : v; }

// What the candidates are scored against: the substituted pattern's values
// and the request's.
struct Query {
    StringRef family;  // F: the pattern's first family
    int weight = kRegularWeight;       // W
    int name_weight = kRegularWeight;  // W2: the weight the request's family name states
    int slant = 0;                     // S
    int spacing = 0;                   // SP
    FcLangSet* lang = nullptr;         // LS
    FcCharSet* charset = nullptr;      // CS
    const FontRequest* request = nullptr;
};

// Name similarities of every family name of every font, worked out once per
// selection (in font order, names in order).
struct SimilarityTable {
    std::vector<UInt32> first;  // per font: index of its first name's entry
    std::vector<Similarity> entries;
    Int32 maximum = 0;
};

void FillSimilarities(const Query& q, FcFontSet* set, SimilarityTable& table) {
    table.first.assign(static_cast<std::size_t>(set->nfont) + 1, 0);
    table.entries.clear();
    table.maximum = 0;
    // Each name is compared once: the faces of a family share it.
    std::unordered_map<std::string_view, Similarity> known;
    for (int i = 0; i < set->nfont; ++i) {
        table.first[i] = static_cast<UInt32>(table.entries.size());
        for (int k = 0;; ++k) {
            FcChar8* raw = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, k, &raw) != FcResultMatch) break;
            const std::string_view name(reinterpret_cast<const char*>(raw));
            auto found = known.find(name);
            if (found == known.end())
                found = known.emplace(name, FamilySimilarity(q.family, StringRef(name.data(), static_cast<UInt32>(name.size())))).first;
            const Similarity sim = found->second;
            if (sim.score > table.maximum) table.maximum = sim.score;
            table.entries.push_back(sim);
        }
    }
    table.first[set->nfont] = static_cast<UInt32>(table.entries.size());
}

// Every code point of the request, a private-use one of a symbol block taken
// as its byte, is in the font's set or is a byte code of the font asked by
// its own family name.
bool SymbolFontCovers(const Query& q, FcCharSet* font_set, StringRef first_family) {
    const bool same_family = q.family.EqualsIgnoreCase(first_family);
    UInt64 tried = 0;
    for (const CodepointRange& range : q.request->GetCodepoints()) {
        for (UInt64 c = range.start; c < range.End(); ++c) {
            if (++tried > kMaxRequestCodepoints) return true;
            UInt32 cp = static_cast<UInt32>(c);
            if (cp >= 0xE001 && cp <= 0xF8FF) cp &= 0xFF;
            if (FcCharSetHasChar(font_set, cp)) continue;
            if (cp < 255 && same_family) continue;
            return false;
        }
    }
    return true;
}

struct Scored {
    Int32 score = kRejectedScore;
    Int32 weight_penalty = 0;
    Int32 run = 0;
};

// The penalty of font `i` against the query; rejected as soon as the running
// penalty exceeds the limit. With a table and a positive maximum the name
// penalty is the fuzzy one, else the edit-distance one.
Scored ScoreFont(const Query& q, FcFontSet* set, int i, Int64 limit, const SimilarityTable* sims) {
    Scored out;
    FcPattern* font = set->fonts[i];
    FcBool outline = FcFalse;
    if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline) return out;

    Int64 h = 0;
    const Int64 slant_distance = Abs(static_cast<Int64>(GetInt(font, FC_SLANT, 0)) - q.slant);
    h += slant_distance > 10 ? 256 : slant_distance >> 3;
    if (h > limit) return out;

    int weight = 0;
    Int64 weight_penalty = 0;
    if (HasInt(font, FC_WEIGHT, weight)) {
        const Int64 dw = Abs(static_cast<Int64>(weight) - q.weight);
        const Int64 dw2 = Abs(static_cast<Int64>(weight) - q.name_weight);
        weight_penalty = (q.weight == kRegularWeight && dw2 < dw ? dw2 : dw) >> 3;
        h += weight_penalty;
        if (h > limit) return out;
    }

    int width = 0;
    if (HasInt(font, FC_WIDTH, width)) {
        h += Abs(static_cast<Int64>(width) - 100) >> 1;
        if (h > limit) return out;
    }

    int spacing = 0;
    h += (HasInt(font, FC_SPACING, spacing) ? Abs(static_cast<Int64>(spacing) - q.spacing) : q.spacing) / 4;
    if (h > limit) return out;

    if (q.lang) {
        FcLangSet* font_lang = nullptr;
        if (FcPatternGetLangSet(font, FC_LANG, 0, &font_lang) != FcResultMatch || !font_lang ||
            !FcLangSetContains(font_lang, q.lang)) {
            h += kLanguagePenalty;
            if (h > limit) return out;
        }
    }

    FcCharSet* coverage = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &coverage) == FcResultMatch && coverage) {
        if (q.charset && !FcCharSetIsSubset(q.charset, coverage)) {
            const StringRef first = GetString(font, FC_FAMILY, 0);
            if (FT::GetSymbolFontPUABase(first) == 0 || !SymbolFontCovers(q, coverage, first)) return out;
        }
    }

    const bool fuzzy = sims && sims->maximum > 0;
    Int64 best_penalty = -1;
    Int32 best_run = 0;
    for (int k = 0;; ++k) {
        FcChar8* raw = nullptr;
        if (FcPatternGetString(font, FC_FAMILY, k, &raw) != FcResultMatch) break;
        Int64 p;
        Int32 run;
        if (fuzzy) {
            const Similarity& sim = sims->entries[sims->first[i] + k];
            p = static_cast<Int64>(sims->maximum) - sim.score;
            run = sim.run;
        } else {
            p = EditDistancePenalty(q.family, StringRef(reinterpret_cast<const char*>(raw)));
            run = -1;
        }
        if (best_penalty < 0 || p < best_penalty) {
            best_penalty = p;
            best_run = run;
        }
    }
    if (best_penalty > 0) h += best_penalty;
    if (h > limit || h >= kRejectedScore) return out;
    out.score = static_cast<Int32>(h);
    out.weight_penalty = static_cast<Int32>(weight_penalty);
    out.run = best_penalty < 0 ? 0 : best_run;
    return out;
}

void SetFamily(FcPattern* pattern, StringRef family) {
    // Copied first: the view may be one of the values deleted.
    const std::string name = family.ToString();
    FcPatternDel(pattern, FC_FAMILY);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
}

// Whether a font could serve a request by what it is rather than by its
// name: an outline font with every asked code point and, when `lang` is
// given, the language.
bool ServesRequest(FcPattern* font, FcLangSet* lang, FcCharSet* charset) {
    FcBool outline = FcFalse;
    if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline) return false;
    if (lang) {
        FcLangSet* font_lang = nullptr;
        if (FcPatternGetLangSet(font, FC_LANG, 0, &font_lang) != FcResultMatch || !font_lang ||
            !FcLangSetContains(font_lang, lang))
            return false;
    }
    FcCharSet* coverage = nullptr;
    if (charset && FcPatternGetCharSet(font, FC_CHARSET, 0, &coverage) == FcResultMatch && coverage &&
        !FcCharSetIsSubset(charset, coverage))
        return false;
    return true;
}

// The configuration's alias for a name no installed family resembles: among
// the families after the first, the first strongly bound one, else the
// first weakly bound one, that names a font serving the request. This is
// fontconfig's order (a strong family before the language, a weak one after
// it) with the language first, as our scoring has it: a metric alias
// without the asked script loses to that script's own aliases. Only when no
// font has the language at all do the aliases count without it.
std::string ConfiguredAlias(FcPattern* pattern, FcFontSet* set, const FontconfigFamilyIndex& index,
                            FcCharSet* charset) {
    // The installed ones, in that order: few, where the pattern lists a
    // hundred and more.
    std::vector<StringRef> installed;
    for (const FcValueBinding wanted : {FcValueBindingStrong, FcValueBindingWeak}) {
        for (int k = 1;; ++k) {
            FcValue value;
            FcValueBinding binding = FcValueBindingStrong;
            if (FcPatternGetWithBinding(pattern, FC_FAMILY, k, &value, &binding) != FcResultMatch) break;
            if (value.type != FcTypeString || !value.u.s) continue;
            // "same" only appears in edits; a stored value is weak or strong.
            if ((binding == FcValueBindingWeak) != (wanted == FcValueBindingWeak)) continue;
            const StringRef name(reinterpret_cast<const char*>(value.u.s));
            bool listed = false;
            for (const StringRef& n : installed) listed = listed || n == name;
            if (!listed && index.Find(name) >= 0) installed.push_back(name);
        }
    }
    if (installed.empty()) return std::string();

    FcLangSet* lang = nullptr;
    if (FcPatternGetLangSet(pattern, FC_LANG, 0, &lang) != FcResultMatch) lang = nullptr;
    // The first of `installed` with a font serving the request; a font is
    // tested only when one of its names ranks before the best so far.
    auto best_alias = [&](FcLangSet* wanted) {
        std::size_t best = installed.size();
        for (int i = 0; i < set->nfont && best > 0; ++i) {
            std::size_t font_rank = best;
            FcChar8* raw = nullptr;
            for (int k = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, k, &raw) == FcResultMatch; ++k) {
                const StringRef name(reinterpret_cast<const char*>(raw));
                for (std::size_t r = 0; r < font_rank; ++r) {
                    if (installed[r] == name) font_rank = r;
                }
            }
            if (font_rank < best && ServesRequest(set->fonts[i], wanted, charset)) best = font_rank;
        }
        return best < installed.size() ? installed[best].ToString() : std::string();
    };
    std::string alias = best_alias(lang);
    if (alias.empty() && lang) {
        bool any_has_language = false;
        for (int i = 0; i < set->nfont && !any_has_language; ++i)
            any_has_language = ServesRequest(set->fonts[i], lang, charset);
        if (!any_has_language) alias = best_alias(nullptr);
    }
    return alias;
}

void Substitute(FcConfig* config, FcPattern* pattern) {
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
}

// The configuration's alias for the family of a PostScript name (the part
// before its one hyphen: Times of Times-Roman), as fc-match reads such a
// name; empty for another name or without such an alias. The configuration
// knows the family where it knows no PostScript name, which would leave the
// name only the default (sans-serif) aliases.
std::string PostScriptFamilyAlias(StringRef family, FcConfig* config, FcPattern* pattern, FcFontSet* set,
                                  const FontconfigFamilyIndex& index, FcCharSet* charset) {
    const UInt32 hyphen = family.Find('-');
    if (hyphen == StringRef::npos || hyphen < 2 || family.Find('-', hyphen + 1) != StringRef::npos ||
        family.Contains(' ')) {
        return std::string();
    }
    std::unique_ptr<FcPattern, void (*)(FcPattern*)> copy(FcPatternDuplicate(pattern), FcPatternDestroy);
    if (!copy) throw std::bad_alloc();
    SetFamily(copy.get(), family.SubStr(0, hyphen));
    Substitute(config, copy.get());
    return ConfiguredAlias(copy.get(), set, index, charset);
}

}  // namespace

int FontConfigWeightOfIndex(UInt32 index) noexcept {
    static constexpr int kWeights[10] = {FC_WEIGHT_REGULAR,  FC_WEIGHT_THIN,  FC_WEIGHT_EXTRALIGHT,
                                         FC_WEIGHT_LIGHT,    FC_WEIGHT_MEDIUM, FC_WEIGHT_DEMIBOLD,
                                         FC_WEIGHT_BOLD,     FC_WEIGHT_EXTRABOLD, FC_WEIGHT_BLACK,
                                         FC_WEIGHT_EXTRABLACK};
    return index <= 9 ? kWeights[index] : FC_WEIGHT_REGULAR;
}

UInt32 LongestWordLength(StringRef name) noexcept {
    UInt32 longest = 0;
    UInt32 current = 0;
    for (UInt32 i = 0; i < name.size(); ++i) {
        if (IsWordSeparator(name[i])) {
            current = 0;
            continue;
        }
        if (++current > longest) longest = current;
    }
    return longest;
}

UInt32 RequestWordLength(StringRef family) {
    UInt32 length = LongestWordLength(family);
    if (IsCompactFontName(family)) {
        const FlexString split = JoinCamelCaseWords(family);
        const UInt32 split_length = LongestWordLength(split.AsStringRef());
        if (split_length < length) length = split_length;
    }
    return length;
}

Similarity FamilySimilarity(StringRef family, StringRef name) {
    FuzzyMatchWeights weights;
    Similarity best;
    FuzzyScore(weights, family, name, best.score);
    best.run = weights.m_longest_run;
    auto consider = [&](StringRef alias) {
        Int32 score = 0;
        FuzzyScore(weights, alias, name, score);
        if (score > best.score) best = Similarity{score, weights.m_longest_run};
    };
    if (family.EqualsIgnoreCase("Helvetica")) {
        consider("Arial He");
    } else if (family.size() >= 5 && family.SubStr(0, 5).EqualsIgnoreCase("Arial") && !family.Contains("nicode")) {
        consider("Arimo a");
    }
    return best;
}

Int32 EditDistancePenalty(StringRef family, StringRef name) {
    const UInt32 e = name.EditDistance(family, true);
    if (e == 0) return 0;
    const UInt32 k = name.CommonPrefixLength(family);
    const double share = static_cast<double>(k) * e / (static_cast<double>(k) + e);
    return static_cast<Int32>(e - static_cast<UInt32>(std::nearbyint(share)));
}

MatchResult MatchPattern(const FontRequest& request, FcPattern* pattern, FcFontSet* set,
                         const FontconfigFamilyIndex& index, FcCharSet* charset) {
    MatchResult result;
    if (!set || set->nfont <= 0) return result;
    Query q;
    q.request = &request;
    q.charset = charset;
    q.family = GetString(pattern, FC_FAMILY, 0);
    q.weight = GetInt(pattern, FC_WEIGHT, kRegularWeight);
    q.slant = GetInt(pattern, FC_SLANT, 0);
    q.spacing = GetInt(pattern, FC_SPACING, 0);
    if (FcPatternGetLangSet(pattern, FC_LANG, 0, &q.lang) != FcResultMatch) q.lang = nullptr;
    q.name_weight = FontConfigWeightOfIndex(FontRequest::FromName(request.GetFamilyName()).GetWeightIndex());

    // Family hit: the first font of the asked family, in the asked style.
    const Int64 hit = index.Find(q.family);
    if (hit >= 0 && hit < set->nfont) {
        const Scored s = ScoreFont(q, set, static_cast<int>(hit), kRejectedScore, nullptr);
        if (s.score == 0) {
            result.score = 0;
            result.weight_penalty = s.weight_penalty;
            result.position = hit;
            result.run = static_cast<Int32>(LongestWordLength(request.GetFamilyName()));
            return result;
        }
    }

    const bool substitute = request.HasOption();
    const bool style_mismatch = request.IsStyleMismatchAllowed();
    SimilarityTable sims;
    if (substitute) FillSimilarities(q, set, sims);

    Int32 best = kRejectedScore;
    Int32 chosen_weight_penalty = kRejectedScore;
    for (int i = 0; i < set->nfont; ++i) {
        const Scored s = ScoreFont(q, set, i, best, substitute ? &sims : nullptr);
        if (s.score >= best) continue;
        if (substitute || style_mismatch || s.score == 0) {
            result.position = i;
            result.run = s.run;
            chosen_weight_penalty = s.weight_penalty;
        }
        best = s.score;
        if (s.score == 0 && result.position == i) break;
    }
    result.score = best;
    // An exact hit found by the scan (another face of the family than the
    // indexed first one) counts as one found through the index: without
    // it a request that allows no substitute could only ever get the first
    // face of each family.
    result.weight_penalty = best == 0 ? chosen_weight_penalty : kRejectedScore;
    return result;
}

FcPattern* ChooseBestPattern(FontRequest& request, FcConfig* config, FcPattern* pattern, FcFontSet* set,
                             const FontconfigFamilyIndex& index, FcCharSet* charset) {
    if (charset) FcPatternAddCharSet(pattern, FC_CHARSET, charset);
    if (!set || set->nfont <= 0) return nullptr;
    const UInt32 word_length = RequestWordLength(request.GetFamilyName());

    Substitute(config, pattern);
    MatchResult match = MatchPattern(request, pattern, set, index, charset);
    if (match.position < 0) return nullptr;

    // The best name shares no run longer than half the asked family's longest
    // word. An installed family that the configuration gives as an alias
    // knows better than names that look alike; without one, a generic family
    // of the asked class does better.
    if (request.HasOption() && static_cast<Int64>(word_length / 2) >= match.run) {
        std::string alias = PostScriptFamilyAlias(request.GetFamilyName(), config, pattern, set, index, charset);
        if (alias.empty()) alias = ConfiguredAlias(pattern, set, index, charset);
        if (!alias.empty()) {
            request.SetFamilyName(alias);
            SetFamily(pattern, request.GetFamilyName());
        } else {
            request.SetFamilyName(request.HasStyle(StyleBits::kSerif) ? StringRef("Times Serif")
                                                                      : StringRef("Helvetica"));
            SetFamily(pattern, request.GetFamilyName());
            Substitute(config, pattern);
        }
        match = MatchPattern(request, pattern, set, index, charset);
        if (match.position < 0) return nullptr;
    }

    FcPattern* font = set->fonts[match.position];
    if (!request.HasOption()) {
        bool named = false;
        for (int k = 0; !named; ++k) {
            FcChar8* raw = nullptr;
            if (FcPatternGetString(font, FC_FAMILY, k, &raw) != FcResultMatch) break;
            named = StringRef(reinterpret_cast<const char*>(raw)).EqualsIgnoring(request.GetFamilyName(), kWordSeparators);
        }
        if (!named) return nullptr;
        if (!request.IsStyleMismatchAllowed() && match.score != match.weight_penalty) return nullptr;
    }
    return font;
}

}  // namespace kzr::PDF::fc_impl
