#pragma once
// The page model's font: a toolkit font handle with the tables the engine's
// text code needs (per-code Unicode and width caches, a Unicode-to-code
// table, a name, a character map, per-code availability). A VqnFont stands
// either for a font dictionary of the PDF, whose toolkit font answers
// widths, boxes, glyphs and Unicode, or is synthetic: made by the engine
// for typed text, with a small dictionary of its own and Unicode codes.
//
// Registering a font leaves the PDF's font dictionary untouched: the
// engine's name for it and its "engine font" mark are kept here, so that a
// document the engine only read saves byte for byte as it was.
//
// The document's font chain owns its fonts (zqDocFreeFontChain); a VqnFont
// is never deleted through a Font pointer.

#include <cstdint>
#include <memory>
#include <vector>

#include "PDF/Font/Font.h"

namespace kzr::SDF {
class Obj;
}
namespace kzr {
class FontRequest;
}
namespace kzr::FontSupport {
class iFontProvider;
}
namespace kzr::FT {
class FreeTypeFace;
}

namespace kzr::PageModel {
struct ZQCMap;
struct ZQCharArray;
struct ZQDoc;
}  // namespace kzr::PageModel

namespace kzr::PDF {

constexpr int kVqnFontNameSize = 512;

// Font type codes of a VqnFont (zqFontTypeCode): a small bit set.
enum : std::uint32_t {
    kVqnFontSimple = 2,
    kVqnFontType3 = 4,
    kVqnFontCIDType0 = 8,
    kVqnFontCIDType2 = 16,
    kVqnFontType0 = 24,
    kVqnFontSynthetic = 130,
};

struct VqnFontBox {
    double x1, y1, x2, y2;
};

struct VqnFont : public Font {
    // On the dictionary; without one a synthetic font with a free-standing
    // dictionary of its own (syntheticDict, owned), in no toolkit document.
    VqnFont(PageModel::ZQDoc* doc, SDF::Obj* fontDict);
    ~VqnFont();
    VqnFont(const VqnFont&) = delete;
    VqnFont& operator=(const VqnFont&) = delete;

    std::uint8_t synthetic = 0;
    VqnFont* next = nullptr;
    VqnFontBox syntheticBox{};
    SDF::Obj* syntheticDict = nullptr;
    VqnFontBox cachedBox{};
    float fontMatrix[6] = {};
    std::int16_t defaultWidth = 0;
    std::uint8_t editKind = 0;
    std::uint8_t secondByte = 0;
    std::uint32_t style = 0;
    std::uint32_t fontClass = 0;
    char name[kVqnFontNameSize] = {};
    PageModel::ZQCMap* cmap = nullptr;
    std::uint16_t unicodeCache[256] = {};
    float widthCache[256] = {};
    std::int32_t* unicodeLut = nullptr;
    std::int32_t unicodeLutSize = 0;
    std::uint8_t reserved[16] = {};
    std::uint32_t reserved2 = 0;
    std::uint32_t extraCodeCount = 0;
    std::uint32_t codeClasses[256] = {};
    std::uint16_t extraCodes[256] = {};
    // Set when the document's font list registered the font: the engine's
    // mark, kept here rather than in the PDF's dictionary.
    std::uint8_t engineFont = 0;
    // The toolkit's name of the font when it was registered.
    char registeredName[kVqnFontNameSize] = {};
    // The dictionary the font was made on (null for a synthetic font).
    SDF::Obj* fontDict = nullptr;
    // The document the font belongs to.
    PageModel::ZQDoc* doc = nullptr;
};

// The engine's font request (lookup by name and style).
struct VqnFontRequest {
    const char* family;
    std::uint8_t bold;
    std::uint8_t italic;
    std::uint8_t monospace;
    std::uint8_t sansSerif;
    Font* font;
};

// --- The document's fonts ----------------------------------------------
// The font of the document whose COS object is the dictionary, registered
// on first use; null for a null document or dictionary.
VqnFont* zqDocFontForDict(PageModel::ZQDoc* doc, SDF::Obj* fontDict);
VqnFont* zqDocFontForFont(PageModel::ZQDoc* doc, const Font& font);
// The document's synthetic font, made once.
VqnFont* zqDocSyntheticFont(PageModel::ZQDoc* doc);
VqnFont* zqFontNext(const VqnFont* font);
void zqFontSetNext(VqnFont* font, VqnFont* next);

// --- Queries (a synthetic font answers for itself) ---------------------
std::uint32_t zqFontTypeCode(const VqnFont* font);
SDF::Obj* zqFontDict(const VqnFont* font);
VqnFontBox zqFontBBox(const VqnFont* font);
double zqFontWidth(const VqnFont* font, std::uint32_t code);
bool zqFontIsSimple(const VqnFont* font);
double zqFontMissingWidth(const VqnFont* font);
bool zqFontIsEmbedded(const VqnFont* font);
bool zqFontCodeFor(const VqnFont* font, std::uint32_t unicode, std::uint32_t* code);
bool zqFontGlyphIndex(const VqnFont* font, std::uint32_t code, std::uint32_t* glyph);
// True for a font the engine registered (the mark it keeps in the font).
bool zqFontIsEngineFont(const VqnFont* font);

float zqFontWidthOfCode(const VqnFont* font, std::uint32_t code, int* outFlag);
std::int32_t zqFontCodeForUnicode(VqnFont* font, std::uint16_t unicode);
bool zqFontUnicodeRoundTrips(VqnFont* font, std::uint16_t unicode, std::int32_t* code);
void zqMappedUnicodeLutSet(VqnFont* font, std::uint16_t unit, std::int32_t code);
void zqFontLutFree(VqnFont* font);
bool zqFontHasGlyphOutline(const VqnFont* font, std::uint32_t code);
VqnFontBox zqFontType3BBox(VqnFont* font);
bool zqFontIsIdentityEncoded(const VqnFont* font);
PageModel::ZQCharArray* zqTextToUnicode(const VqnFont* font, const PageModel::ZQCharArray* chars);

// --- Table accessors (codes or indices out of range are ignored) -------
std::uint16_t zqFontGetUnicodeCache(const VqnFont* font, std::uint32_t code);
void zqFontSetUnicodeCache(VqnFont* font, std::uint32_t code, std::uint16_t value);
float zqFontGetWidthCache(const VqnFont* font, std::uint32_t code);
void zqFontSetWidthCache(VqnFont* font, std::uint32_t code, float width);
std::int32_t zqFontLutSize(const VqnFont* font);
std::int32_t zqFontLutEntry(const VqnFont* font, std::int32_t index);
std::uint32_t zqFontGetCodeClass(const VqnFont* font, std::uint32_t code);
void zqFontSetCodeClass(VqnFont* font, std::uint32_t code, std::uint32_t value);
std::uint16_t zqFontGetExtraCode(const VqnFont* font, std::uint32_t index);
void zqFontSetExtraCode(VqnFont* font, std::uint32_t index, std::uint16_t code);
std::uint32_t zqFontGetExtraCodeCount(const VqnFont* font);
void zqFontSetExtraCodeCount(VqnFont* font, std::uint32_t count);
const char* zqFontGetName(const VqnFont* font);
void zqFontSetName(VqnFont* font, const char* name);
PageModel::ZQCMap* zqFontGetCMap(const VqnFont* font);
void zqFontSetCMap(VqnFont* font, PageModel::ZQCMap* cmap);
const float* zqFontGetMatrix(const VqnFont* font);
std::int16_t zqFontGetDefaultWidth(const VqnFont* font);
std::uint8_t zqFontGetEditKind(const VqnFont* font);
void zqFontSetEditKind(VqnFont* font, std::uint8_t kind);
std::uint32_t zqFontGetStyle(const VqnFont* font);
std::uint32_t zqFontGetClass(const VqnFont* font);

// --- Lookup by name and style ------------------------------------------
VqnFont* zqFindFontByName(PageModel::ZQDoc* doc, const char* name, int bold, int italic, const char* text,
                          VqnFont* font);
VqnFont* zqFindFontByName16(PageModel::ZQDoc* doc, const char* name, VqnFont* font, const std::uint16_t* text);
VqnFont* zqGetVqnFontFromKzrFont(PageModel::ZQDoc* doc, const VqnFontRequest* request, const char* text,
                                 const char* url);
// The name to look up: the alias of the name's family, else the default
// font name, else the name itself. The text lives until the next call.
const char* zqFontAlias(const char* name);
std::uint32_t zqFontNameStyleFlags(const char* name);

// The process-wide provider list: the toolkit's fontconfig provider, put
// there by zqFontProvidersInstall or by the first lookup by name when the
// list was neither filled nor freed before; an embedding application may
// set its own. After zqFontProvidersFree it stays empty until installed.
using VqnFontProviderList = std::vector<std::shared_ptr<FontSupport::iFontProvider>>;
VqnFontProviderList& zqFontProviders();
// Puts the toolkit's fontconfig provider into an empty list; 0 or a status.
int zqFontProvidersInstall();
void zqSetWebFontUrl(VqnFontProviderList* providers, const char* url);
// The first face a provider of the list finds for the request (size 12,
// resolution 72); false and an empty face when none does.
bool zqFindFace(std::shared_ptr<FT::FreeTypeFace>* out, VqnFontProviderList* providers, const FontRequest& request);
// A face for a family with the request's style and the keywords of the
// family name, covering text: the exact request, then with substitutes.
bool zqGetKZRFontFileFace(std::shared_ptr<FT::FreeTypeFace>* out, const char* family, const VqnFontRequest* request,
                          const char* text, const char* url);
void zqFontProvidersFree();
// Empties the list as zqFontProvidersFree does, but the next lookup by name
// installs the system's fonts again (the engine's termination).
void zqFontProvidersReset();

}  // namespace kzr::PDF
