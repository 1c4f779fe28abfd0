/*
 * Answers questions about one text visual and changes its colours, render mode and size. Colours
 * go through handles that point into a per-document table of heap copies, so zqTextColourShare has
 * to give a handle its document before zqTextColourMakePrivate can take a private copy from that
 * document's pool. Character queries go through one bounds check and answer 0 for a bad index,
 * while the arrays handed out are heap copies for the caller to free. Property queries draw on
 * flag bits, the attribute dictionary, the font and the inherited paragraph style.
 */
#include "PageModel/ZQText.h"

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnFont.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQFont.h"
#include "PageModel/ZQGlyphNameTables.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQObj.h"
#include "PageModel/ZQParaStyle.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace kzr::PageModel {

namespace {

constexpr float kSuperScriptRatio = 0.625f;
constexpr float kOpacityTolerance = 5e-4f;
// Colours compared per lookup: content can carry a new colour for every
// text run, and an unbounded search would make reading such a page
// quadratic. Later distinct colours get their own entries.
constexpr std::int64_t kColourScanLimit = 4096;
constexpr std::size_t kDumpSize = 512;

bool OutlineView() {
    const ZQGlobal* g = zqGetGlobal();
    return g && g->outlineView;
}

std::uint8_t Mode(const ZQText* t) { return t->render & kZQTextRenderMask; }

// A text with a synthetic font keeps its raw codes: the Unicode flag is ignored for it, and code 9
// in it is a tab.
bool Synthetic(const ZQText* t) { return t->font && t->font->synthetic; }

const ZQCharEntry* Entry(const ZQText* t, std::int64_t index) {
    if (!t || !t->chars || index < 0 || static_cast<std::uint64_t>(index) >= t->chars->count) return nullptr;
    return &zqCharEntries(t->chars)[index];
}

// Rounds to two decimals with halves going up: 0.125 becomes 0.13, but -0.125 becomes -0.12.
// Infinities and NaN pass through.
float Round2(float v) {
    if (!std::isfinite(v)) return v;
    return static_cast<float>(std::floor(static_cast<double>(v) * 100.0 + 0.5) / 100.0);
}

// Casting a float outside the int range is undefined, so such values are clamped first. The
// constant 2147483647.0f is stored as 2147483648, which makes >= catch exactly the floats that no
// longer fit.
int SaturatingInt(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0f) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// A non-null result also proves that the text and its attribute dictionary exist; zqTextFormField
// relies on that.
ZQObj* AttribInt(const ZQText* t, const char* key) {
    return t && t->attribs ? zqDictGetObj(t->attribs, key, kZQInt) : nullptr;
}

}  // namespace

// The handle is written only after the lookup or the copy has succeeded, so on failure it keeps
// its former colours.
int zqTextColourShare(ZQTextColour* handle, ZQDoc* doc, const ZQColour* colour) {
    if (!handle || !doc || !colour) return VQN_SET_ERROR(kVqnBadContext, "No colour to share"), kVqnBadContext;
    if (!doc->colourTable) {
        doc->colourTable = vqnBufferCreate();
        if (!doc->colourTable) return vqnGetError() ? vqnGetError() : kVqnNoMemory;
    }
    auto** table = static_cast<ZQColour**>(vqnBufferData(doc->colourTable));
    const std::int64_t n = vqnBufferLength(doc->colourTable) / static_cast<std::int64_t>(sizeof(ZQColour*));
    ZQColour* found = nullptr;
    // Past the scan limit an equal colour may be stored again. Equal colours can therefore have
    // different pointers: compare them with zqColorCompare, not by address.
    for (std::int64_t k = 0; k < n && k < kColourScanLimit && !found; ++k)
        if (table[k] && zqColorCompare(table[k], colour) == 0) found = table[k];
    if (!found) {
        auto* copy = static_cast<ZQColour*>(vqnMalloc(sizeof(ZQColour), "zqTextColourShare"));
        if (!copy) return vqnGetError();
        *copy = *colour;
        // The table owns the copy once it is added; until then it must be freed here.
        if (vqnBufferAddPointer(doc->colourTable, copy)) {
            std::free(copy);
            return vqnGetError() ? vqnGetError() : kVqnNoMemory;
        }
        found = copy;
    }
    handle->shared = found;
    // A private copy lives in the document's pool, so dropping the pointer is enough and nothing
    // is freed.
    handle->priv = nullptr;
    handle->doc = doc;
    return vqnClearError();
}

const ZQColour* zqTextColourGet(const ZQTextColour* handle) {
    if (!handle) return nullptr;
    return handle->priv ? handle->priv : handle->shared;
}

// Writers must go through this: the shared colour may be used by many texts, and changing it in
// place would recolour them too. Null when the handle has no document or pool, as before its first
// zqTextColourShare.
ZQColour* zqTextColourMakePrivate(ZQTextColour* handle) {
    if (!handle) return nullptr;
    if (handle->priv) return handle->priv;
    if (!handle->doc || !handle->doc->pool) return nullptr;
    auto* copy = static_cast<ZQColour*>(vqnChainAlloc(handle->doc->pool, sizeof(ZQColour)));
    if (!copy) return nullptr;
    if (handle->shared)
        *copy = *handle->shared;
    else
        zqColorReset(copy);
    handle->priv = copy;
    return copy;
}

// Shared pointers in the document's text handles dangle after this, so no text may read its
// colours afterwards unless it has a private copy. A second call finds no table and does nothing.
void zqDocFreeColourTable(ZQDoc* doc) {
    if (!doc || !doc->colourTable) return;
    auto** table = static_cast<ZQColour**>(vqnBufferData(doc->colourTable));
    const std::int64_t n = vqnBufferLength(doc->colourTable) / static_cast<std::int64_t>(sizeof(ZQColour*));
    for (std::int64_t k = 0; k < n; ++k) std::free(table[k]);
    vqnBufferFree(doc->colourTable);
    doc->colourTable = nullptr;
}

void zqTextGetColours(const ZQText* text, ZQColour* fill, ZQColour* stroke, int honourColours) {
    if (!text) return;
    if (!honourColours && OutlineView()) {
        for (ZQColour* c : {fill, stroke})
            if (c) {
                zqColorReset(c);
                c->comps[0] = 0.0f;
            }
        return;
    }
    const ZQColour* f = zqTextColourGet(&text->fill);
    const ZQColour* s = zqTextColourGet(&text->stroke);
    if (fill) {
        if (f) *fill = *f; else zqColorReset(fill);
    }
    if (stroke) {
        if (s) *stroke = *s; else zqColorReset(stroke);
    }
}

std::uint64_t zqTextCount(const ZQText* text) { return text && text->chars ? text->chars->count : 0; }

std::uint16_t zqTextCodeAt(const ZQText* text, std::int64_t index) {
    const ZQCharEntry* e = Entry(text, index);
    return e ? e->code : 0;
}

int zqTextIsUnicode(const ZQText* text) {
    return text && (text->textFlags & kZQTextUnicode) && !Synthetic(text) ? 1 : 0;
}

// A code that stands for several Unicode values, such as a ligature, gives just the first;
// zqTextUnicodeText maps the whole text. The units come from the heap and are freed here, and a
// failed mapping gives 0.
std::uint16_t zqTextUnicodeAt(const ZQText* text, std::int64_t index) {
    const ZQCharEntry* e = Entry(text, index);
    if (!e) return 0;
    if (!text->font || zqTextIsUnicode(text)) return e->code;
    std::uint16_t* units = zqFontCodeToUnicodeStr(text->font, e->code, 1);
    const std::uint16_t first = units ? units[0] : 0;
    std::free(units);
    return first;
}

ZQCharArray* zqTextCopyChars(const ZQText* text) {
    return text && text->chars ? vqnCharArrayDup(text->chars, nullptr) : nullptr;
}

ZQCharArray* zqTextUnicodeText(const ZQText* text) {
    if (!text || !text->chars) return nullptr;
    if (!text->font || zqTextIsUnicode(text) || Synthetic(text)) return zqTextCopyChars(text);
    ZQCharArray* mapped = zqFontCharsToUnicode(text->font, text->chars);
    if (!mapped) return nullptr;
    ZQCharEntry* e = zqCharEntries(mapped);
    // Control codes turn into spaces on this mapped path alone; the plain copy returned above
    // keeps its codes unchanged.
    for (std::uint64_t k = 0; k < mapped->count; ++k)
        if (e[k].code <= 31) e[k].code = 32;
    return mapped;
}

std::int32_t zqTextIntProp(const ZQText* text, const char* key) {
    return text && text->style ? zqStyleGetInheritedInt(text->style, key) : 0;
}

int zqTextIsSoftHyphen(const ZQText* text) { return zqTextIntProp(text, "SoftHyphen"); }
int zqTextIsSuperScript(const ZQText* text) { return zqTextIntProp(text, "SuperScript"); }

int zqTextIsTabLeader(const ZQText* text) {
    if (!text) return 0;
    if (Synthetic(text) && zqTextCodeAt(text, 0) == 9) return 1;
    // The presence of an integer attribute decides; its value is not looked at, so 0 counts too.
    return AttribInt(text, "TabLeader") ? 1 : 0;
}

int zqTextIsTabLeader2(const ZQText* text) {
    if (text && (text->textFlags & kZQTextTabLeader) && text->tabPos > 0.0f) return 1;
    return zqTextIsTabLeader(text);
}

int zqTextIsDeleted(const ZQText* text) { return text && (text->textFlags & kZQTextDeleted) ? 1 : 0; }

// Mask 0x9 rejects odd modes and those from 8 up, which leaves 0, 2, 4 and 6, the PDF modes that
// fill. In the outline view the answer is 1 for every mode, even for invisible text.
int zqTextFillVisible(const ZQText* text) {
    if (!text) return 0;
    return ((Mode(text) & 0x9) == 0 || OutlineView()) ? 1 : 0;
}

int zqTextStrokeVisible(const ZQText* text) {
    if (!text) return 0;
    const std::uint8_t m = Mode(text);
    return (m == 1 || m == 2 || m == 6) ? 1 : 0;
}

int zqTextOpacitiesDiffer(const ZQText* a, const ZQText* b) {
    // Two nulls do not differ; a null and a text do.
    if (!a || !b) return a != b;
    return std::fabs(a->opacity - b->opacity) >= kOpacityTolerance ? 1 : 0;
}

// The upper four bits survive, among them kZQTextShownInvisible: setting mode 2 on 0x13 gives
// 0x12.
void zqTextSetRenderMode(ZQText* text, std::uint8_t mode) {
    if (text) text->render = static_cast<std::uint8_t>((text->render & ~kZQTextRenderMask) | (mode & kZQTextRenderMask));
}

ZQDict* zqTextFormField(const ZQText* text) {
    ZQObj* fid = AttribInt(text, "FID");
    if (!fid) return nullptr;
    ZQObj id{};
    return zqDocFindInList(text->attribs->doc, "Field", "ID", zqObjMakeInt(&id, zqObjGetInt(fid)));
}

// Tries the field's own colour, then the palette colour numbered by its ID, then palette index 0,
// so a non-null colour is filled in whatever the text holds.
void zqTextFieldColour(const ZQText* text, ZQColour* colour) {
    if (!colour) return;
    ZQDict* field = zqTextFormField(text);
    if (field) {
        ZQArray* rgb = zqObjGetArray(zqDictGetObj(field, "Colour", kZQArray));
        // The components are gathered in a local array first. An array of another length, or with
        // an item that is no number, falls through to the palette without leaving a half-written
        // colour.
        if (zqArrayCount(rgb) == 3) {
            float c[3];
            bool numbers = true;
            for (int k = 0; k < 3 && numbers; ++k) {
                ZQObj* item = zqArrayGet(rgb, k);
                numbers = item && (item->kind == kZQInt || item->kind == kZQReal);
                if (numbers) c[k] = zqObjGetReal(item);
            }
            if (numbers) {
                zqColorReset(colour);
                colour->kind = kZQColourRGB;
                colour->count = 3;
                for (int k = 0; k < 3; ++k) colour->comps[k] = c[k];
                return;
            }
        }
        ZQObj* id = zqDictGetObj(field, "ID", kZQInt);
        zqColorFromIndex(colour, id ? static_cast<std::uint32_t>(zqObjGetInt(id)) : 0u);
        return;
    }
    zqColorFromIndex(colour, 0);
}

// The size passed in is that of normal text; a superscript ends up at 0.625 of it. With a
// superscript now at 7.5, base is 12; resizing to 24 gives factor 2 and a stored size of 15. The
// same factor scales the spacing and the matrix.
void zqTextResize(ZQText* text, float size) {
    if (!text || !std::isfinite(size)) return;
    const bool super = zqTextIsSuperScript(text) != 0;
    const float base = super ? text->size / kSuperScriptRatio : text->size;
    const float target = super ? kSuperScriptRatio * size : size;
    // A base of 0 has no ratio, so the new size itself serves as the factor.
    const float f = base != 0.0f ? size / base : size;
    if (!std::isfinite(f)) return;
    for (float& s : text->spacing) s *= f;
    text->size = Round2(target);
    text->nominalSize = Round2(text->nominalSize * f);
    text->sizeCopy = text->size;
    // The translation h, v is left alone, so the text grows about its own origin. The factor used
    // here is unrounded, while the stored sizes are rounded to two decimals. Character positions
    // and the quad are not recomputed.
    text->matrix.a *= f;
    text->matrix.b *= f;
    text->matrix.c *= f;
    text->matrix.d *= f;
}

void zqBoxSetUnset(float box[4]) {
    if (!box) return;
    box[0] = 99.0f;
    box[1] = 98.0f;
    box[2] = 97.0f;
    box[3] = 96.0f;
}

// Exact comparison works because these small whole numbers are stored exactly in a float. A null
// box answers 0, not unset.
int zqBoxIsUnset(const float box[4]) {
    return box && box[0] == 99.0f && box[1] == 98.0f && box[2] == 97.0f && box[3] == 96.0f ? 1 : 0;
}

// Walks the list from its head, so the cost grows with n; an n past the end gives null.
ZQGlyphNode* zqTextGlyph(const ZQText* text, std::int64_t n) {
    if (!text || n < 0) return nullptr;
    ZQGlyphNode* node = text->glyphs;
    for (std::int64_t k = 0; node && k < n; ++k) node = node->next;
    return node;
}

float zqGlyphX(const ZQGlyphNode* node) { return node ? node->x : 0.0f; }
float zqGlyphY(const ZQGlyphNode* node) { return node ? node->y : 0.0f; }

void zqTextGlyphAdvances(const ZQText* text, float* dx, float* dy) {
    float sx = 0.0f, sy = 0.0f;
    for (const ZQGlyphNode* n = text ? text->glyphs : nullptr; n; n = n->next) {
        sx += n->dx;
        sy += n->dy;
    }
    if (dx) *dx = sx;
    if (dy) *dy = sy;
}

float zqTextFirstGlyphY(const ZQText* text) { return text && text->glyphs ? text->glyphs->y : 0.0f; }

// Applies when the level is exactly 1 and the list holds exactly one glyph. Entries after the
// first stay as they were, and on a null result *flags is untouched.
ZQCharArray* zqTextRtlSingleGlyph(const ZQText* text, std::uint8_t* flags) {
    if (!text || text->rtlLevel != 1 || !text->glyphs || text->glyphs->next || !text->chars || !text->chars->count)
        return nullptr;
    ZQCharArray* copy = vqnCharArrayDup(text->chars, nullptr);
    if (!copy) return nullptr;
    ZQCharEntry& first = zqCharEntries(copy)[0];
    first.code = text->glyphs->charId;
    first.displayCode = text->glyphs->charId;
    first.glyph = text->glyphs->glyph;
    if (flags) *flags = static_cast<std::uint8_t>(*flags + text->glyphs->flags);
    return copy;
}

std::int32_t zqGlyphListIndex(std::uint16_t unicode) {
    for (std::uint32_t k = 0; k < kZQGlyphListCount; ++k)
        if (kZQGlyphList[k].unicode == unicode) return kZQGlyphList[k].name;
    return -1;
}

const char* zqTextGlyphDump(const ZQText* text) {
    static char dump[kDumpSize];
    dump[0] = 0;
    std::size_t used = 0;
    for (const ZQGlyphNode* n = text ? text->glyphs : nullptr; n; n = n->next) {
        char item[160];
        // Clamped coordinates bound the length of an item, so it fits its 160 characters whole.
        const int len = std::snprintf(item, sizeof item, "[cid:%04x gid:%04x, x:%d y:%d dx:%d dy:%d] ",
                                      static_cast<unsigned>(n->charId), static_cast<unsigned>(n->glyph),
                                      SaturatingInt(n->x), SaturatingInt(n->y), SaturatingInt(n->dx),
                                      SaturatingInt(n->dy));
        // Stops before an item that would not fit together with its terminator, so the dump ends
        // after a whole item instead of in the middle of one.
        if (len < 0 || used + static_cast<std::size_t>(len) >= kDumpSize) break;
        std::memcpy(dump + used, item, static_cast<std::size_t>(len) + 1);
        used += static_cast<std::size_t>(len);
    }
    return dump;
}

}  // namespace kzr::PageModel
