#pragma once
// Paragraph styles and the engine's property dictionaries. The engine keeps
// its text structure in page-model dictionaries with a "Type": galleys
// ("Galley"), form fields ("Field"), paragraph styles ("Para") and text
// attributes ("TextAttribs"). Met in content, each is filed in its
// document's lists (kept in the document's pool, so they outlive pages).
// Styles inherit through "Parent", and keys whose name contains "List" also
// through "ListStyle". Both links come from the file and may loop: every
// walk keeps the dictionaries it has seen and stops at the first one seen
// twice (or after kZQStyleMaxChain), and reading a style never changes it.

#include <cstdint>

namespace kzr::PDF {
struct VqnFont;
}

namespace kzr::PageModel {

struct ZQArray;
struct ZQColour;
struct ZQDict;
struct ZQDoc;
struct ZQObj;
struct ZQParseContext;
struct ZQGalleyIndex;

using ZQParaStyle = ZQDict;

// Distinct dictionaries one inherited lookup visits at most.
constexpr int kZQStyleMaxChain = 256;

// What a document keeps for its styles (in its pool, found through the
// document's style-list slot).
struct ZQStyleLists {
    // "Para", "Galley", "Field" and one array per other "Type", by name.
    ZQDict* styles;
    ZQArray* derivedParas;
    ZQArray* derivedOthers;
    std::uint32_t largestGalley;
    std::uint8_t renumberGalleys;
    std::uint32_t styleCounter;
    // Held at 1 while a list is searched.
    std::uint8_t searching;
    // Raised each time the style reading is reset after a bad style.
    std::uint32_t readResets;
    // The galley numbers of the "Galley" list and the pages they are on, so
    // that filing a galley does not search every galley before it.
    ZQGalleyIndex* galleyIndex;
};

// The document's record, made on first use; null (with the status) when
// the document has no pool.
ZQStyleLists* zqDocStyleLists(ZQDoc* doc);
// The array under the name in the document's style dictionary, made when missing.
ZQArray* zqDocStyleList(ZQDoc* doc, const char* name);
// From the list's last entry to its first, the dictionary whose key holds a
// value equal to the given one; for "Para" then the derived styles.
ZQDict* zqDocFindInList(ZQDoc* doc, const char* list, const char* key, const ZQObj* value);

// The value of the key in the style or the nearest style up the chain (for
// "List" keys first in the "ListStyle"), with the style that held it; null
// when no style of the chain has it.
ZQObj* zqStyleGetInherited(ZQParaStyle* style, const char* key, ZQParaStyle** owner);
// 0 when missing or not a number.
float zqStyleGetInheritedReal(ZQParaStyle* style, const char* key);
// Integers, reals (truncated) and booleans; 0 otherwise.
std::int32_t zqStyleGetInheritedInt(ZQParaStyle* style, const char* key);
int zqStyleHasParent(ZQParaStyle* style);
ZQParaStyle* zqStyleGetParent(ZQParaStyle* style);

// Each puts into the style's document pool and returns the status.
int zqStylePutName(ZQParaStyle* style, const char* key, const char* name);
int zqStylePutInt(ZQParaStyle* style, const char* key, std::int32_t value);
int zqStylePutReal(ZQParaStyle* style, const char* key, float value);
int zqStylePutObj(ZQParaStyle* style, const char* key, const ZQObj* value);

// A "Para" style: a new style copying its entries (when it has a parent)
// or deriving from it (when not), added to the derived styles. Any other
// dictionary with a parent is returned as it is; without one, a new one
// deriving from it joins the other derived styles. Null on failure.
ZQParaStyle* zqStyleMakeDerived(ZQParaStyle* style);
// A derived style of the style (no parent) or of its parent, with the
// style's own entries copied in where the new one lacks them.
ZQParaStyle* zqStyleMakeDerivedCopy(ZQParaStyle* style);

// The style's key as an array of 1, 3 or 4 numbers: a gray, RGB or CMYK
// colour from the document's pool; null for any other array or none.
ZQColour* zqStyleGetColour(ZQDoc* doc, ZQParaStyle* style, const char* key);

// The style's "Font", its own or the nearest up the chain; failing that and
// with resolveByName, the font of the inherited "FontName" in the
// document's font table, written back as "FontName" and "Font". A stored
// font counts only while it is a live font of the style's document.
PDF::VqnFont* zqStyleGetFont(ZQParaStyle* style, int resolveByName);
PDF::VqnFont* zqStyleGetFontByName(ZQParaStyle* style);
// Stores the font under "Font" (and its name, up to 100 characters, under
// "FontName"); the status.
int zqStyleSetFont(ZQParaStyle* style, PDF::VqnFont* font);
// Without a name, a named style of the document with the font and a
// "FontSize" within 5e-4 of the size; else (or with a name) a new style
// named by the caller or "PStyle%d", registered. Null on failure.
ZQParaStyle* zqParaStyleFindOrMake(ZQDoc* doc, const char* name, PDF::VqnFont* font, float size);

// A style with a parent becomes *lastStyle, joins the derived styles and
// loses "EditCount"; one without joins the document's "Para" list.
int zqStyleRegister(ZQParaStyle** lastStyle, ZQDoc* doc, ZQParaStyle* style);

// Files a typed dictionary met in the content of the context's page:
// galleys (renumbered when their number is taken on another page), fields,
// paragraph styles (by name, from the page's resources), text attributes,
// and any other type in a list of its name. A dictionary outside the
// document's pool is copied there first. A paragraph style without a name
// gives status 3; a dictionary without a type is ignored.
int zqStyleHandleDict(ZQParseContext* context, ZQDict* dict);

// The dictionary as its document keeps it: itself when in the document's
// pool, else a deep copy made there (what a page reads goes with the page).
ZQDict* zqDocKeepDict(ZQDoc* doc, ZQDict* dict);

// Two values of the same kind and value (names by text, strings by bytes).
int zqStyleValuesEqual(const ZQObj* a, const ZQObj* b);

}  // namespace kzr::PageModel
