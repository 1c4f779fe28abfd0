/*
 * Keeps one engine record for each PDF font dictionary of a document, answers questions about
 * codes, widths and Unicode from it, and finds a replacement font by family and style. A search
 * builds a request, asks the shared provider list for a face, makes a PDF font from that face and
 * enters it in the document's chain. Toolkit queries on a font run through Guard, so a damaged
 * font gives a fallback value while running out of memory still propagates. A font without a
 * dictionary is synthetic and mostly answered with fixed values before the toolkit is asked. The
 * provider list, its state and the library behind it are shared by all documents.
 */
#include "PageModel/VqnFont.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Common/StringRef.h"
#include "FontSupport/FontConfigFontProvider.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/WebFontProvider.h"
#include "PDF/Font/CIDTrueTypeFontCreate.h"
#include "PDF/Font/CreatedFonts.h"
#include "PDF/Font/FontForRequest.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/FontRequestFromPdf.h"
#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/VqnString.h"
#include "PageModel/VqnUtil.h"
#include "PageModel/ZQBridge.h"
#include "PageModel/ZQCMap.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/ZQFont.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQObj.h"
#include "PageModel/ZQVisList.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {

using namespace kzr::PageModel;

namespace {

// The Unicode text of a code the engine reads: at most this many units.
constexpr Int32 kMaxUnits = 10;
// The highest unit the Unicode-to-code table is built for.
constexpr std::uint32_t kLutBuildLast = 65534;
// One entry for each 16-bit unit, so a table of this size never has to grow.
constexpr std::int32_t kLutMaxSize = 1 << 16;

// Runs a toolkit query; a damaged font answers the fallback. Running out of
// memory is not damage and goes on up.
template <typename F, typename T>
T Guard(F&& query, T fallback) {
    // Handlers are tried in order, so the two that rethrow must stand before the general one.
    try {
        return query();
    } catch (const Common::BadAllocException&) {
        throw;
    } catch (const StorageCapacityException&) {
        throw;
    } catch (const std::exception&) {
        return fallback;
    }
}

SDF::Obj* Resolved(SDF::Obj* obj) { return obj ? obj->Resolve(true) : nullptr; }

// Font::GetType's code for a /Subtype.
int TypeFromSubtype(SDF::Obj* dict) {
    SDF::Obj* st = dict->FindObj(SDF::Name("Subtype"));
    st = Resolved(st);
    // A missing or non-name /Subtype becomes an empty string, matches nothing below and ends as
    // Type1.
    const char* n = st && st->IsName() ? st->GetName() : "";
    if (!std::strcmp(n, "TrueType") || !std::strcmp(n, "OpenType")) return Font::e_TrueType;
    if (!std::strcmp(n, "MMType1")) return Font::e_MMType1;
    if (!std::strcmp(n, "Type3")) return Font::e_Type3;
    if (!std::strcmp(n, "Type0")) return Font::e_Type0;
    if (!std::strcmp(n, "CIDFontType0")) return Font::e_CIDType0;
    if (!std::strcmp(n, "CIDFontType2")) return Font::e_CIDType2;
    return Font::e_Type1;
}

SDF::SDFDoc* ToolkitDoc(ZQDoc* doc) { return doc ? static_cast<SDF::SDFDoc*>(doc->toolkitDoc) : nullptr; }

// The dictionary of a synthetic font: free-standing and the font's own, so
// that no save writes it into the user's file and no clearing of the
// scratch dictionary takes it from under the font.
SDF::Obj* MakeSyntheticDict() {
    // Held by a unique_ptr while the entries are added, then handed to the font, whose destructor
    // deletes it.
    auto dict = std::make_unique<SDF::Dict>();
    dict->Put(SDF::Name("Subtype"), new SDF::Name("Type1"));
    dict->Put(SDF::Name("BaseFont"), new SDF::Name("EditControl"));
    dict->Put(SDF::Name("FontName"), new SDF::Name("Morwen-Unifont"));
    return dict.release();
}

// Returns how many units it wrote, 0 for a code without text. units must have room for kMaxUnits.
int UnicodeOf(const VqnFont* font, std::uint32_t code, Unicode* units) {
    if (!font || font->IsEmpty()) return 0;
    return Guard(
        [&] {
            Int32 count = 0;
            if (!font->MapToUnicode(code, units, kMaxUnits, &count, true)) {
                // A /ToUnicode that maps the code to the non-character U+FFFF
                // (a producer's mark for a glyph without text) counts as no
                // mapping; the glyph is still one character of the text, the
                // replacement character, as text extraction shows it.
                FontImpl* impl = font->GetImpl();
                UInt32 first = 0;
                Unicode raw[kMaxUnits];
                Int32 n = 0;
                // The raw mapping is asked a second time just to tell a lone U+FFFF from no
                // mapping at all.
                if (!impl || !impl->MapToUnicode(code, &first, raw, kMaxUnits, &n, true) || n != 1 || raw[0] != 0xFFFF)
                    return 0;
                units[0] = 0xFFFD;
                return 1;
            }
            // Callers loop over units by this count, so it is held between 0 and kMaxUnits.
            return count < 0 ? 0 : (count > kMaxUnits ? kMaxUnits : static_cast<int>(count));
        },
        0);
}

// The width the table build and the round trip take for a code.
double MeasuredWidth(VqnFont* font, std::uint32_t code) {
    std::uint32_t glyph = 0;
    // In an embedded font a code counts if it has a glyph other than 0, the missing-glyph picture,
    // or if its text is a space. Otherwise the width is 0, which keeps the code out of the Unicode
    // table. Type 3 and non-embedded fonts are taken at their stated width.
    const bool counts = !zqFontIsEmbedded(font) || zqFontTypeCode(font) == kVqnFontType3 ||
                        (zqFontGlyphIndex(font, code, &glyph) && glyph != 0) || zqFontCodeToUnicode(font, code) == 32;
    return counts ? zqFontWidth(font, code) : 0.0;
}

void FillDefaults(VqnFont* font) {
    // Class 2 is also what zqFontGetCodeClass answers for codes beyond the table.
    for (std::uint32_t& c : font->codeClasses) c = 2;
    const double missing = zqFontMissingWidth(font);
    // NaN, infinity and values outside 16 bits are turned away before the cast, whose result would
    // be undefined for them. 600.7 becomes 600.
    font->defaultWidth = std::isfinite(missing) && std::fabs(missing) < 32768 ? static_cast<std::int16_t>(missing) : 0;
    // A width of 0 becomes 250 unless the type code has the bit of value 2 set.
    if (font->defaultWidth == 0) font->defaultWidth = (zqFontTypeCode(font) & 2) ? 0 : 250;
}

void Register(ZQDoc* doc, VqnFont* font) {
    font->doc = doc;
    font->engineFont = 1;
    vqnStrCopy(font->registeredName, sizeof font->registeredName,
               font->synthetic ? "EditControl" : Guard([&] { return font->GetName(); }, ""));
    // The defaults are in place before the font joins the chain, where other lookups can find it.
    FillDefaults(font);
    zqDocAddFont(doc, font);
}

// 0 until the provider list is first filled or freed: the first lookup
// then installs the system's fonts itself.
int g_providerState = 0;

// The FreeType library the installed provider reads through: kept alive
// with it, and compared so that a restarted toolkit gets a fresh provider.
std::shared_ptr<FT::FreeTypeLibrary>& InstalledLibrary() {
    // Held through a pointer that is never deleted, so no destructor runs at exit while other
    // static objects may still need the library.
    static auto* library = new std::shared_ptr<FT::FreeTypeLibrary>();
    return *library;
}

// Two rounds: the exact request first, then with substitutes allowed.
FT::FreeTypeFacePtr FindFaceTwice(FontRequest& request) {
    // The rebuild drops every provider, also those added by other code, and installs the system's
    // alone. Without a recorded library nothing is compared and the list stays.
    if (InstalledLibrary() && InstalledLibrary() != FT::GetFreeTypeLibrary()) {
        zqFontProvidersFree();
        zqFontProvidersInstall();
    }
    // After zqFontProvidersFree the state is 2, so a list freed on purpose is not filled again
    // here.
    if (g_providerState == 0) zqFontProvidersInstall();
    // The request may arrive with the option still set, as when zqGetVqnFontFromKzrFont copies one
    // that has been through the second round.
    request.ClearOption();
    FT::FreeTypeFacePtr face;
    if (zqFindFace(&face, &zqFontProviders(), request)) return face;
    request.SetOption();
    // The result can be ignored, because zqFindFace leaves face null when nothing is found.
    zqFindFace(&face, &zqFontProviders(), request);
    return face;
}

void AddText(FontRequest& request, const char* text) {
    // Without text the request rests on its name and style alone.
    if (!text || !*text) return;
    std::uint16_t* units = utf8toistrAlloc(text);
    if (!units) return;
    std::vector<UInt32> cps;
    for (const std::uint16_t* u = units; *u; ++u) cps.push_back(*u);
    std::free(units);
    if (!cps.empty()) request.AddCodepoints(cps.data(), static_cast<UInt32>(cps.size()));
}

// A piece of a font name and the bit it sets. Several words may share a bit, as condensed and
// narrow do, and "obliq" is cut short to match longer forms as well.
struct StyleKeyword {
    const char* word;
    std::uint32_t bit;
};
constexpr StyleKeyword kStyleKeywords[] = {
    {"ultrablack", 0x200000}, {"heavy", 0x400000}, {"semi", 0x100000}, {"mono", 0x1},   {"serif", 0x2},
    {"condensed", 0x10},      {"narrow", 0x10},    {"italic", 0x40},   {"obliq", 0x40}, {"wide", 0x100},
    {"extended", 0x100},      {"extra", 0x80000},  {"bold", 0x200},    {"thin", 0x400}, {"light", 0x800},
    {"medium", 0x1000},       {"black", 0x4000},
};

}  // namespace

namespace {

// The provider request for a family and the engine's style wishes.
FontRequest FamilyRequest(const char* family, const VqnFontRequest& request, const char* text) {
    FontRequest fr = FontRequest::FromName(StringRef(family ? family : ""));
    if (request.bold) fr.AddStyle(StyleBits::kBold);
    if (request.italic) fr.AddStyle(StyleBits::kItalic);
    if (request.monospace) fr.AddStyle(StyleBits::kFixedPitch);
    // Serif is the default wish; the caller has to ask for sans serif to avoid it here.
    if (!request.sansSerif) fr.AddStyle(StyleBits::kSerif);
    // Words in the name add styles and never take one away: a family named "x bold" asks for bold
    // even when request.bold is 0. The bits for condensed, wide and extra are not passed on.
    const std::uint32_t flags = zqFontNameStyleFlags(family);
    if (flags & 0x1) fr.AddStyle(StyleBits::kFixedPitch);
    if (flags & 0x2) fr.AddStyle(StyleBits::kSerif);
    if (flags & 0x40) fr.AddStyle(StyleBits::kItalic);
    if (flags & 0x100000) fr.AddStyle(5);
    if (flags & 0x200) fr.AddStyle(StyleBits::kBold);
    if (flags & 0x400) fr.AddStyle(1);
    if (flags & 0x800) fr.AddStyle(3);
    if (flags & 0x1000) fr.AddStyle(4);
    if (flags & 0x4000) fr.AddStyle(8);
    if (flags & 0x200000) fr.AddStyle(9);
    if (flags & 0x400000) fr.AddStyle(7);
    AddText(fr, text);
    return fr;
}

}  // namespace

bool zqGetKZRFontFileFace(FT::FreeTypeFacePtr* out, const char* family, const VqnFontRequest* request, const char* text,
                          const char* url) {
    if (!out || !request) return false;
    *out = nullptr;
    // The address is set on the shared list and stays there for later searches.
    if (url && *url) zqSetWebFontUrl(&zqFontProviders(), url);
    FontRequest fr = FamilyRequest(family, *request, text);
    *out = FindFaceTwice(fr);
    return *out != nullptr;
}

bool zqFindFace(FT::FreeTypeFacePtr* out, VqnFontProviderList* providers, const FontRequest& request) {
    if (!out) return false;
    *out = nullptr;
    if (!providers) return false;
    // List order is priority: the first provider that returns a face ends the search.
    for (const auto& provider : *providers) {
        if (!provider) continue;
        // The assignment stores a provider's null as well, so *out is null whenever the function
        // returns false.
        if ((*out = provider->FindFont(request, 12, 72))) return true;
    }
    return false;
}

// A null dictionary makes the font synthetic, with a dictionary and box of its own. That flag is
// what the queries below test before they turn to the toolkit.
VqnFont::VqnFont(ZQDoc* owner, SDF::Obj* dict) : Font(dict), fontDict(dict), doc(owner) {
    if (!dict) {
        synthetic = 1;
        syntheticDict = MakeSyntheticDict();
        syntheticBox = {-150, -250, 1000, 850};
    }
    // Glyph space has 1000 units to one text unit, so a width of 500 becomes 0.5.
    const float matrix[6] = {0.001f, 0, 0, 0.001f, 0, 0};
    std::memcpy(fontMatrix, matrix, sizeof fontMatrix);
}

// syntheticDict is null for a font read from a document, and deleting null does nothing. fontDict
// is not owned and stays.
VqnFont::~VqnFont() {
    zqFontLutFree(this);
    delete syntheticDict;
}

// --- The document's fonts ------------------------------------------------

VqnFont* zqDocFontForDict(ZQDoc* doc, SDF::Obj* fontDict) {
    if (!doc || !fontDict) return nullptr;
    // Both sides are resolved before they are compared, so a reference and the dictionary it
    // points to find the same record. Synthetic fonts are passed over, as they have no fontDict.
    for (VqnFont* f = zqDocFontChain(doc); f; f = f->next)
        if (!f->synthetic && Resolved(f->fontDict) == Resolved(fontDict)) return f;
    // A dictionary the toolkit cannot make a font of gives none.
    VqnFont* font = Guard([&] { return new VqnFont(doc, fontDict); }, static_cast<VqnFont*>(nullptr));
    // The failed font has not been chained, so a later call with the same dictionary tries again.
    if (!font) {
        VQN_SET_ERROR(kVqnBadFormat, "Bad font");
        return nullptr;
    }
    Register(doc, font);
    return font;
}

// Goes through the font's dictionary, so several handles to one font share one record.
VqnFont* zqDocFontForFont(ZQDoc* doc, const Font& font) {
    if (font.IsEmpty()) return nullptr;
    FontImpl* impl = font.GetImpl();
    return impl ? zqDocFontForDict(doc, impl->GetSDFObj()) : nullptr;
}

VqnFont* zqDocSyntheticFont(ZQDoc* doc) {
    if (!doc) return nullptr;
    // The chain serves as the cache: the first call makes the document's synthetic font and later
    // calls find it.
    for (VqnFont* f = zqDocFontChain(doc); f; f = f->next)
        if (f->synthetic) return f;
    auto* font = new VqnFont(doc, nullptr);
    Register(doc, font);
    return font;
}

VqnFont* zqFontNext(const VqnFont* font) { return font ? font->next : nullptr; }
void zqFontSetNext(VqnFont* font, VqnFont* next) {
    if (font) font->next = next;
}

// --- Queries ---------------------------------------------------------------

std::uint32_t zqFontTypeCode(const VqnFont* font) {
    if (!font) return 0;
    if (font->synthetic) return kVqnFontSynthetic;
    // A font whose type cannot be read passes for Type1 and so for a simple font.
    const int type = Guard([&] { return font->GetType(); }, static_cast<int>(Font::e_Type1));
    switch (type) {
    case Font::e_Type1:
    case Font::e_TrueType:
    case Font::e_MMType1:
        return kVqnFontSimple;
    case Font::e_Type3:
        return kVqnFontType3;
    case Font::e_Type0:
        return kVqnFontType0;
    case Font::e_CIDType0:
        return kVqnFontCIDType0;
    case Font::e_CIDType2:
        return kVqnFontCIDType2;
    default:
        zqDebugLog(__FILE__, __LINE__, "Unknown Kzr Font type: %d\n", type);
        return kVqnFontSimple;
    }
}

// The dictionary of a synthetic font belongs to that font and is gone once the font is deleted.
SDF::Obj* zqFontDict(const VqnFont* font) {
    if (!font) return nullptr;
    return font->synthetic ? font->syntheticDict : Resolved(font->fontDict);
}

VqnFontBox zqFontBBox(const VqnFont* font) {
    if (!font) return {};
    if (font->synthetic) return font->syntheticBox;
    return Guard(
        [&] {
            const Rect& r = font->GetBBox();
            return VqnFontBox{r.x1, r.y1, r.x2, r.y2};
        },
        VqnFontBox{});
}

double zqFontWidth(const VqnFont* font, std::uint32_t code) {
    if (!font || font->synthetic) return 0;
    return Guard([&] { return font->GetWidth(code); }, 0.0);
}

bool zqFontIsSimple(const VqnFont* font) {
    // A null, synthetic or damaged font counts as simple, which limits zqFontWidthOfCode to codes
    // below 256.
    if (!font) return true;
    return font->synthetic || Guard([&] { return font->IsSimple(); }, true);
}

double zqFontMissingWidth(const VqnFont* font) {
    if (!font) return 0;
    if (font->synthetic) return 250;
    return Guard([&] { return font->GetMissingWidth(); }, 0.0);
}

bool zqFontIsEmbedded(const VqnFont* font) {
    if (!font) return false;
    return font->synthetic || Guard([&] { return font->IsEmbedded(); }, false);
}

bool zqFontCodeFor(const VqnFont* font, std::uint32_t unicode, std::uint32_t* code) {
    if (!font || !code) return false;
    // In a synthetic font codes are the Unicode values themselves: 65 maps to 65.
    if (font->synthetic) {
        *code = unicode;
        return true;
    }
    return Guard([&] { return font->MapToCharcode(unicode, code); }, false);
}

bool zqFontGlyphIndex(const VqnFont* font, std::uint32_t code, std::uint32_t* glyph) {
    if (!font || !glyph) return false;
    if (font->synthetic) {
        *glyph = code;
        return true;
    }
    return Guard([&] { return font->GetGlyphIndex(code, glyph); }, false);
}

bool zqFontIsEngineFont(const VqnFont* font) { return font && font->engineFont; }

float zqFontWidthOfCode(const VqnFont* font, std::uint32_t code, int* outFlag) {
    // A simple font has one-byte codes, so code 300 gives width 0 and sets the flag. A composite
    // font is asked for its width.
    if (code >= 256 && zqFontIsSimple(font)) {
        if (outFlag) *outFlag = 1;
        return 0;
    }
    if (outFlag) *outFlag = 0;
    return static_cast<float>(zqFontWidth(font, code));
}

// A simple font reports an unmapped unit as -1 and a composite one as 0, the empty table entry.
// Callers have to treat both as no code, as zqFontUnicodeRoundTrips does.
std::int32_t zqFontCodeForUnicode(VqnFont* font, std::uint16_t unicode) {
    if (!font) return -1;
    if (zqFontIsSimple(font)) {
        std::uint32_t code = 0;
        return zqFontCodeFor(font, unicode, &code) ? static_cast<std::int32_t>(code) : -1;
    }
    // The table is built on first use. A size above 0 counts as built, so an entry set beforehand
    // through zqMappedUnicodeLutSet keeps this scan from running.
    if (font->unicodeLutSize == 0) {
        // Starts at 1 because 0 in the table means that a unit has no code.
        for (std::uint32_t code = 1; code <= kLutBuildLast; ++code) {
            if (MeasuredWidth(font, code) <= 0) continue;
            Unicode units[kMaxUnits];
            // A code that stands for several units, such as a ligature, has no single unit to be
            // filed under.
            if (UnicodeOf(font, code, units) != 1) continue;
            // Private-use units are left out of the table.
            if (units[0] >= 0xE000 && units[0] <= 0xF8FF) continue;
            zqMappedUnicodeLutSet(font, units[0], static_cast<std::int32_t>(code));
        }
    }
    return zqFontLutEntry(font, unicode);
}

bool zqFontUnicodeRoundTrips(VqnFont* font, std::uint16_t unicode, std::int32_t* outCode) {
    const std::int32_t code = zqFontCodeForUnicode(font, unicode);
    // Stored before the checks, so the caller gets the code even when the answer is false.
    if (outCode) *outCode = code;
    // Covers -1 and 0 alike; a simple font's code 0 is refused with them.
    if (code <= 0) return false;
    // The way back is tested too, since the code found may stand for another character.
    if (zqFontCodeToUnicode(font, static_cast<std::uint32_t>(code)) != unicode) return false;
    if (MeasuredWidth(font, static_cast<std::uint32_t>(code)) == 0) return false;
    if (zqFontTypeCode(font) != kVqnFontType3) return true;
    // A Type 3 glyph is a drawing procedure that may be empty. The space is exempt, because it
    // draws nothing anyway.
    return unicode == 32 || zqFontHasGlyphOutline(font, static_cast<std::uint32_t>(code));
}

// Files code under unit and enlarges the table when needed. On a failed allocation the mapping is
// dropped and the old table stays.
void zqMappedUnicodeLutSet(VqnFont* font, std::uint16_t unit, std::int32_t code) {
    if (!font) return;
    if (unit >= font->unicodeLutSize) {
        std::int64_t size;
        if (font->unicodeLutSize < 256 && unit < 256) {
            size = 256;
        } else {
            // Doubles until the unit fits: with 256 entries, unit 0x1234 (4660) leads through 512,
            // 1024, 2048 and 4096 to 8192.
            size = font->unicodeLutSize < 256 ? 256 : font->unicodeLutSize;
            while (size <= unit) size *= 2;
        }
        // The highest unit is 65535, so the limit still leaves room for it.
        if (size > kLutMaxSize) size = kLutMaxSize;
        auto* grown = static_cast<std::int32_t*>(
            vqnMalloc(static_cast<std::size_t>(size) * sizeof(std::int32_t), "zqMappedUnicodeLutSet"));
        if (!grown) return;
        // Zero marks a unit without a code, so the new part must not hold leftovers.
        std::memset(grown, 0, static_cast<std::size_t>(size) * sizeof(std::int32_t));
        if (font->unicodeLut)
            std::memcpy(grown, font->unicodeLut, static_cast<std::size_t>(font->unicodeLutSize) * sizeof(std::int32_t));
        std::free(font->unicodeLut);
        font->unicodeLut = grown;
        font->unicodeLutSize = static_cast<std::int32_t>(size);
    }
    std::int32_t& entry = font->unicodeLut[unit];
    // When two codes claim one unit, a newcomer above 256 is ignored and a lower one replaces the
    // entry. If codes 40, 90 and 700 all mean the same character, 90 replaces 40, 700 is ignored
    // and 90 remains.
    if (entry == 0 || entry == code) {
        entry = code;
    } else if (code > 256) {
        zqDebugLog(__FILE__, __LINE__, "Ignoring potential bad cmap - %04x-> %04x (currently maps->%04x)\n", unit, code,
                   entry);
    } else {
        zqDebugLog(__FILE__, __LINE__, "Potential bad cmap - %04x-> %04x (currently maps->%04x)\n", unit, code, entry);
        entry = code;
    }
}

void zqFontLutFree(VqnFont* font) {
    if (!font) return;
    std::free(font->unicodeLut);
    font->unicodeLut = nullptr;
    // A size of 0 makes the next zqFontCodeForUnicode on a composite font build the table anew.
    font->unicodeLutSize = 0;
}

bool zqFontHasGlyphOutline(const VqnFont* font, std::uint32_t code) {
    if (!font || font->synthetic) return false;
    return Guard(
        [&] {
            // For a Type 3 font the stored length of the glyph's stream decides, without running
            // its drawing operators.
            if (font->GetType() == Font::e_Type3 && code <= 255) {
                SDF::Obj* stream = font->GetType3GlyphStream(code);
                return stream && stream->IsStream() && stream->GetRawStreamLength() > 0;
            }
            std::vector<UInt8> oprs;
            std::vector<double> data;
            font->GetGlyphPath(code, oprs, data, nullptr, false);
            // A glyph without path operators, such as a space, answers false.
            return !oprs.empty();
        },
        false);
}

// Works out the box of a Type 3 font once and keeps it in cachedBox; for other types that field is
// returned as it stands.
VqnFontBox zqFontType3BBox(VqnFont* font) {
    if (!font) return {};
    if (font->synthetic) return font->cachedBox;
    SDF::Obj* dict = zqFontDict(font);
    if (!dict || !dict->IsDict()) return font->cachedBox;
    const int type = Guard([&] { return TypeFromSubtype(dict); }, -1);
    if (type < 0 || type > 6) {
        zqDebugLog(__FILE__, __LINE__, "Unknown Kzr Font type: %d\n", type);
        return font->cachedBox;
    }
    const VqnFontBox& c = font->cachedBox;
    // Four zeros mean that no box has been worked out yet.
    if (type != Font::e_Type3 || c.x1 != 0 || c.y1 != 0 || c.x2 != 0 || c.y2 != 0) return font->cachedBox;
    Guard(
        [&] {
            double descent = -216;
            SDF::Obj* d = dict->FindObj(SDF::Name("Descent"));
            // A whole number is required: -200 is taken, while -200.5 leaves the default of -216.
            if (d && d->IsNumber() && d->GetNumber() == std::trunc(d->GetNumber()) && std::fabs(d->GetNumber()) < 1e9)
                descent = std::trunc(d->GetNumber());
            SDF::Obj* box = dict->FindObj(SDF::Name("FontBBox"));
            // The font's own /FontBBox goes first, then the one in its descriptor.
            if (!box || !box->IsArray()) {
                SDF::Obj* fd = dict->FindObj(SDF::Name("FontDescriptor"));
                box = fd && fd->IsDict() ? fd->FindObj(SDF::Name("FontBBox")) : nullptr;
                if (box && !box->IsArray()) box = nullptr;
            }
            if (!box) {
                // Without a box a square of 1000 units stands on the descent; with the default it
                // is 0, -216, 1000, 784.
                font->cachedBox = {0, descent, 1000, descent + 1000};
                return 0;
            }
            double v[4] = {};
            bool any = false;
            // Entries that are absent from a short array or are not finite numbers stay 0.
            for (UInt32 i = 0; i < 4 && i < box->Size(); ++i) {
                SDF::Obj* e = box->GetAt(i);
                v[i] = e && e->IsNumber() && std::isfinite(e->GetNumber()) ? e->GetNumber() : 0;
                // The size test comes before the cast, which is undefined for larger values. The
                // fraction is cut, so a box of values below 1 counts as empty and cachedBox keeps
                // its zeros.
                if (std::fabs(v[i]) < 2147483648.0 && static_cast<std::int64_t>(v[i]) != 0) any = true;
            }
            if (!any) return 0;
            // A bottom edge above 50 is replaced: 0, 100, 500, 700 becomes 0, -250, 500, 700.
            if (v[1] > 50) v[1] = -250;
            font->cachedBox = {v[0], v[1], v[2], v[3]};
            return 0;
        },
        0);
    return font->cachedBox;
}

bool zqFontIsIdentityEncoded(const VqnFont* font) {
    SDF::Obj* dict = zqFontDict(font);
    if (!dict || !dict->IsDict()) return false;
    SDF::Obj* enc = dict->FindObj(SDF::Name("Encoding"));
    // The part match takes in both Identity-H and Identity-V. An /Encoding given as a stream
    // answers false.
    return enc && enc->IsName() && std::strstr(enc->GetName(), "Identity") != nullptr;
}

ZQCharArray* zqTextToUnicode(const VqnFont* font, const ZQCharArray* chars) {
    if (!chars) return nullptr;
    const ZQCharEntry* in = zqCharEntries(chars);
    // A first pass counts the units to size the output. The second can end up with fewer, because
    // composites fold several units into one.
    std::uint64_t total = 0;
    for (std::uint64_t i = 0; i < chars->count; ++i) {
        Unicode units[kMaxUnits];
        total += static_cast<std::uint64_t>(UnicodeOf(font, in[i].code, units));
    }
    ZQCharArray* out = zqCharArrayAlloc(nullptr, total, "zqfont-vantrel", 299);
    if (!out) return nullptr;
    std::uint64_t written = 0;
    for (std::uint64_t i = 0; i < chars->count; ++i) {
        Unicode units[kMaxUnits];
        // A code without Unicode text gives 0 units, so its entry does not appear in the output.
        int n = UnicodeOf(font, in[i].code, units);
        if (n > 1) {
            char text[kMaxUnits + 1];
            // The lookup takes a byte string, so just the low byte of each unit goes in. A low
            // byte of 0 would end the string early, and the length test below skips the lookup
            // then.
            for (int k = 0; k < n; ++k) text[k] = static_cast<char>(units[k] & 0xFF);
            text[n] = 0;
            const std::int32_t composite =
                std::strlen(text) == static_cast<std::size_t>(n) ? zqCompositeFind(text) : -1;
            if (composite >= 0) {
                // If the two units of "fi" are found as a composite, they become one output entry
                // instead of two.
                units[0] = static_cast<Unicode>(composite);
                n = 1;
            }
        }
        for (int k = 0; k < n && written < total; ++k) {
            // The entry carries the unit as its Unicode value; a private-use
            // unit keeps the font's code.
            ZQCharEntry e = in[i];
            e.displayCode = units[k];
            if (units[k] < 0xE000 || units[k] > 0xF8FF) e.code = units[k];
            zqCharEntries(out)[written++] = e;
        }
    }
    // The real count, which may be below the allocated total.
    out->count = written;
    return out;
}

// --- Table accessors -------------------------------------------------------

std::uint16_t zqFontGetUnicodeCache(const VqnFont* f, std::uint32_t code) {
    // The per-code tables have 256 entries. Here and in the accessors below, reads outside them
    // give a neutral value and writes are dropped.
    return f && code < 256 ? f->unicodeCache[code] : 0;
}
void zqFontSetUnicodeCache(VqnFont* f, std::uint32_t code, std::uint16_t value) {
    if (f && code < 256) f->unicodeCache[code] = value;
}
float zqFontGetWidthCache(const VqnFont* f, std::uint32_t code) { return f && code < 256 ? f->widthCache[code] : 0; }
void zqFontSetWidthCache(VqnFont* f, std::uint32_t code, float width) {
    if (f && code < 256) f->widthCache[code] = width;
}
std::int32_t zqFontLutSize(const VqnFont* f) { return f ? f->unicodeLutSize : 0; }
// 0 stands for an index outside the table as well as for a unit without a code.
std::int32_t zqFontLutEntry(const VqnFont* f, std::int32_t index) {
    return f && index >= 0 && index < f->unicodeLutSize ? f->unicodeLut[index] : 0;
}
std::uint32_t zqFontGetCodeClass(const VqnFont* f, std::uint32_t code) {
    return f && code < 256 ? f->codeClasses[code] : 2;
}
void zqFontSetCodeClass(VqnFont* f, std::uint32_t code, std::uint32_t value) {
    if (f && code < 256) f->codeClasses[code] = value;
}
std::uint16_t zqFontGetExtraCode(const VqnFont* f, std::uint32_t index) {
    return f && index < 256 ? f->extraCodes[index] : 0;
}
void zqFontSetExtraCode(VqnFont* f, std::uint32_t index, std::uint16_t code) {
    if (f && index < 256) f->extraCodes[index] = code;
}
std::uint32_t zqFontGetExtraCodeCount(const VqnFont* f) { return f ? f->extraCodeCount : 0; }
void zqFontSetExtraCodeCount(VqnFont* f, std::uint32_t count) {
    // A count above 256 is ignored, not cut down, so the previous count stays.
    if (f && count <= 256) f->extraCodeCount = count;
}
const char* zqFontGetName(const VqnFont* f) { return f ? f->name : ""; }
void zqFontSetName(VqnFont* f, const char* name) {
    if (f) vqnStrCopy(f->name, sizeof f->name, name ? name : "");
}
ZQCMap* zqFontGetCMap(const VqnFont* f) { return f ? f->cmap : nullptr; }
// The font keeps just the pointer: neither replacing it nor deleting the font frees a CMap.
void zqFontSetCMap(VqnFont* f, ZQCMap* cmap) {
    if (f) f->cmap = cmap;
}
const float* zqFontGetMatrix(const VqnFont* f) { return f ? f->fontMatrix : nullptr; }
std::int16_t zqFontGetDefaultWidth(const VqnFont* f) { return f ? f->defaultWidth : 0; }
std::uint8_t zqFontGetEditKind(const VqnFont* f) { return f ? f->editKind : 0; }
void zqFontSetEditKind(VqnFont* f, std::uint8_t kind) {
    if (f) f->editKind = kind;
}
std::uint32_t zqFontGetStyle(const VqnFont* f) { return f ? f->style : 0; }
std::uint32_t zqFontGetClass(const VqnFont* f) { return f ? f->fontClass : 0; }

// --- Lookup by name and style --------------------------------------------

std::uint32_t zqFontNameStyleFlags(const char* name) {
    if (!name) return 0;
    std::uint32_t flags = 0;
    // All words are tried and their bits add up: "semibold" contains semi and bold and gives
    // 0x100000 | 0x200 = 0x100200.
    for (const StyleKeyword& k : kStyleKeywords)
        if (vqnStrCaseStr(name, k.word)) flags |= k.bit;
    return flags;
}

// Looks for a replacement in the alias records, then takes the global default name, and falls back
// on the name itself. The result lies in a static array that the next call overwrites, so callers
// must copy what they keep.
const char* zqFontAlias(const char* name) {
    static char result[kVqnFontNameSize];
    char normal[kVqnFontNameSize];
    char family[kVqnFontNameSize];
    zqFontNormaliseName2(nullptr, normal, name ? name : "", family, 0);
    ZQGlobal* g = zqGetGlobal();
    if (g && g->fontAliases) {
        // Records of a family and its replacement, 100 bytes each.
        const auto* data = static_cast<const char*>(vqnBufferData(g->fontAliases));
        const std::int64_t length = vqnBufferLength(g->fontAliases);
        // An incomplete record at the end is not read, since all 200 bytes must lie within length.
        for (std::int64_t at = 0; data && at + 200 <= length; at += 200) {
            char key[101];
            vqnStrNCopy(key, data + at, 100);
            if (std::strcmp(key, family) == 0) {
                vqnStrNCopy(result, data + at + 100, 100);
                return result;
            }
        }
    }
    // The text starts at the second byte of the field, so that byte tells whether a default is
    // set.
    if (g && g->defaultFontName[1]) {
        vqnStrCopy(result, sizeof result, g->defaultFontName + 1);
        return result;
    }
    vqnStrCopy(result, sizeof result, name ? name : "");
    return result;
}

VqnFontProviderList& zqFontProviders() {
    static VqnFontProviderList* list = new VqnFontProviderList();
    return *list;
}

int zqFontProvidersInstall() {
    // Set before the work is done, so a failed install is not repeated at each lookup.
    g_providerState = 1;
    VqnFontProviderList& list = zqFontProviders();
    // A list that already holds providers is kept as it is.
    if (!list.empty()) return vqnClearError();
    try {
        std::shared_ptr<FT::FreeTypeLibrary> library = FT::GetFreeTypeLibrary();
        if (!library) return VQN_SET_ERROR(kVqnNotAvailable, "No font library"), vqnGetError();
        if (std::shared_ptr<FontConfigFontProvider> system = CreateFontConfigFontProvider(*library)) {
            list.push_back(std::move(system));
            // Recorded only together with a system provider, for the comparison in FindFaceTwice.
            InstalledLibrary() = library;
        }
    } catch (const Common::BadAllocException&) {
        throw;
    } catch (const std::exception& e) {
        return VQN_SET_ERROR(kVqnNotAvailable, "%s", e.what()), vqnGetError();
    }
    return vqnClearError();
}

void zqSetWebFontUrl(VqnFontProviderList* providers, const char* url) {
    if (!providers || !url) return;
    for (const auto& provider : *providers) {
        if (provider && provider->GetName() == StringRef("TextEditWebFontProvider")) {
            // The name alone does not prove the type, so the cast is checked before the address is
            // set.
            if (auto* web = dynamic_cast<FontSupport::WebFontProvider*>(provider.get()))
                web->SetBaseURL(StringRef(url));
            return;
        }
    }
}

void zqFontProvidersFree() {
    // State 2 keeps the next lookup from installing the providers again; zqFontProvidersReset sets
    // it back to 0 to allow that.
    g_providerState = 2;
    VqnFontProviderList& list = zqFontProviders();
    while (!list.empty()) list.pop_back();
    VqnFontProviderList().swap(list);
    // Released after the providers, because they read through it.
    InstalledLibrary().reset();
}

void zqFontProvidersReset() {
    zqFontProvidersFree();
    g_providerState = 0;
}

// Works in two steps: the search for a face, which makes no PDF font, and then the making of a
// font in the document. Null is returned when no face is found or either step fails.
VqnFont* zqGetVqnFontFromKzrFont(ZQDoc* doc, const VqnFontRequest* request, const char* text, const char* url) {
    if (!doc || !request) return nullptr;
    SDF::SDFDoc* pdf = ToolkitDoc(doc);
    FT::FreeTypeFacePtr face;
    FontRequest fr;
    try {
        if (url && *url) zqSetWebFontUrl(&zqFontProviders(), url);
        FontImpl* impl = request->font ? request->font->GetImpl() : nullptr;
        // With an existing font the request is derived from that font, and the family and style
        // fields are not used.
        if (impl) {
            fr = FontRequestFromPdfFont(*impl);
            AddText(fr, text);
        } else {
            fr = FamilyRequest(request->family, *request, text);
        }
        face = FindFaceTwice(fr);
        // Only TrueType outlines can be embedded as they are: the generic
        // family of the request's style is the next candidate.
        if (face && !Fnt::HasTrueTypeOutlines(face->GetFTFace())) {
            FontRequest generic = fr;
            // Without this the copy would still ask for the original font by its PostScript name.
            generic.SetPostScriptName(StringRef());
            // Fixed pitch is tested before serif, so a request with both styles goes to
            // "monospace".
            generic.SetFamilyName(StringRef(fr.HasStyle(StyleBits::kFixedPitch) ? "monospace"
                                            : fr.HasStyle(StyleBits::kSerif)    ? "serif"
                                                                                : "sans-serif"));
            FT::FreeTypeFacePtr next = FindFaceTwice(generic);
            // The generic face is taken only when it has TrueType outlines; otherwise the first
            // face stays and leads to the second way of making a font below.
            if (next && Fnt::HasTrueTypeOutlines(next->GetFTFace())) face = next;
        }
    } catch (const Common::BadAllocException&) {
        throw;
    } catch (const StorageCapacityException&) {
        throw;
    } catch (const std::exception&) {
        std::printf("Unexpected exception in zqGetKZRFontFileFace\n");
        return nullptr;
    }
    if (!face || !pdf) return nullptr;
    try {
        const UInt8* data = face->GetFontData();
        const UInt32 length = face->GetFontDataLength();
        if (!data || length == 0) return nullptr;
        if (Fnt::HasTrueTypeOutlines(face->GetFTFace())) {
            Font made = Fnt::CreateCIDTrueTypeFont(*pdf, data, length, true, true, 0);
            // The new font gets its engine record here and joins the document's chain.
            return zqDocFontForFont(doc, made);
        }
        // No TrueType candidate: the font made for the request takes its
        // glyphs from the substitute the request finds, and the save's font
        // rebuild writes them as a CFF program.
        const std::string name = Fnt::FontNameOfFace(face->GetFTFace());
        Font made;
        // Uses fr, the request of the first search, and not its generic copy, so the wanted family
        // and style still count.
        Fnt::CreateFontForRequest(made, *pdf, fr, StringRef(name), 0);
        return zqDocFontForFont(doc, made);
    } catch (const Common::BadAllocException&) {
        throw;
    } catch (const StorageCapacityException&) {
        throw;
    } catch (const std::exception&) {
        std::printf("Unexpected exception in zqGetVqnFontFromKzrFont\n");
        return nullptr;
    }
}

VqnFont* zqFindFontByName(ZQDoc* doc, const char* name, int bold, int italic, const char* text, VqnFont* font) {
    VqnFontRequest request{};
    ZQGlobal* g = zqGetGlobal();
    // As with the default font name, the text begins at the second byte.
    const char* url = g ? g->webFontUrl + 1 : "";
    if (font) {
        const bool fontItalic = !font->synthetic && Guard([&] { return font->IsItalic(); }, false);
        // The given font leads the search if it is neither italic nor of class 3, or if the text
        // is Western. Otherwise the search goes by name, with italic off.
        if ((!fontItalic && font->fontClass != 3) || vqnIsWesternText(text ? text : "")) {
            request.font = font->synthetic ? nullptr : font;
            // A synthetic font has no PDF font to derive a request from and goes on to the search
            // by name.
            if (request.font) return zqGetVqnFontFromKzrFont(doc, &request, text, url);
        }
        if (!name || !*name) name = font->name;
        if (font->style == 2) bold = 1;
        italic = 0;
    } else if (italic && !vqnIsWesternText(text ? text : "")) {
        italic = 0;
    }
    // Copied out of zqFontAlias's static array. request.family points into this string, which
    // therefore has to outlive the call at the end.
    std::string family = zqFontAlias(name ? name : "");
    char lower[128];
    vqnStrNCopy(lower, family.c_str(), 127);
    vqnStrLower(lower);
    request.family = family.c_str();
    request.bold = bold ? 1 : 0;
    request.italic = italic ? 1 : 0;
    // Taken from the name after aliasing: "sans mono" sets both flags, so the request asks for
    // fixed pitch and not for serif.
    request.monospace = std::strstr(lower, "mono") != nullptr;
    request.sansSerif = std::strstr(lower, "sans") != nullptr;
    return zqGetVqnFontFromKzrFont(doc, &request, text, url);
}

VqnFont* zqFindFontByName16(ZQDoc* doc, const char* name, VqnFont* font, const std::uint16_t* text) {
    // Null text or a failed conversion is passed on as an empty string. The converted copy is
    // needed during the search only and freed after it.
    char* utf8 = text ? istrtoUTF8Alloc(text) : nullptr;
    VqnFont* found = zqFindFontByName(doc, name, 0, 0, utf8 ? utf8 : "", font);
    std::free(utf8);
    return found;
}

}  // namespace kzr::PDF
