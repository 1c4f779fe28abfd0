#pragma once
// Text visuals of the page model: a visual of kind 1 showing characters in
// one font, size, matrix and pair of colours. Text read from content may
// hold several characters; editable text in galleys holds one per visual.
// Colours are shared per document through its colour table (one heap copy
// of each distinct colour), with a private copy made on first write.
// Splitting, resizing and the glyph list live here too. Every operation
// takes null.

#include <cstdint>

#include "PageModel/VqnRect.h"
#include "PageModel/ZQColour.h"
#include "PageModel/ZQMatrix.h"
#include "PageModel/ZQVis.h"

namespace kzr::PDF {
struct VqnFont;
}

namespace kzr::PageModel {

struct ZQCharArray;
struct ZQDict;
struct ZQDoc;
struct ZQPage;

// Text flags.
enum : std::uint32_t {
    kZQTextInvisible = 0x1,
    kZQTextTabLeader = 0x20,
    kZQTextUnicode = 0x200,
    kZQTextDeleted = 0x800,
};

// The render byte: the mode in the low four bits, and text added while
// invisibles were shown.
constexpr std::uint8_t kZQTextRenderMask = 0x0F;
constexpr std::uint8_t kZQTextShownInvisible = 0x10;

// A character entry that stands where a split may come, and what it
// becomes when it splits nothing.
constexpr std::uint16_t kZQSplitMarker = 0xFFFC;
constexpr std::uint16_t kZQSplitResolved = 0xE502;

struct ZQTextColour {
    // Into the document's colour table.
    ZQColour* shared;
    // Null until written.
    ZQColour* priv;
    ZQDoc* doc;
};

struct ZQGlyphNode {
    float x, y, dx, dy;
    std::uint32_t flags;
    std::uint32_t glyph;
    std::uint16_t charId;
    ZQGlyphNode* next;
};

struct ZQText : ZQVis {
    ZQCharArray* chars;
    PDF::VqnFont* font;
    float size;
    float nominalSize;
    // Percent; 100 for new characters.
    float hScale;
    ZQDict* attribs;
    std::uint32_t textFlags;
    // Text visuals whose values differ are not joined into one run.
    std::uint16_t runAttr;
    VqnQuad savedQuad;
    ZQTextColour fill;
    ZQTextColour stroke;
    std::uint8_t render;
    std::uint8_t clipMode;
    std::uint8_t runBreak;
    std::uint8_t rtlLevel;
    ZQMatrix matrix;
    void* decoration;
    // Character spacing, word spacing and two more; all scale with the size.
    float spacing[4];
    float rise;
    float sizeCopy;
    float tabPos;
    char* requestedFont;
    ZQText* split;
    ZQGlyphNode* glyphs;
    // Kept from the content the text was read from.
    std::int32_t breakIndex;
    std::int32_t textBegin;
    std::uint8_t breakCount;
    std::int32_t tabCount;
    float tabValues[2];
    std::int32_t further;
    float lineWidth;
    std::uint8_t lineJoin;
    std::uint8_t lineCap;
};

static_assert(sizeof(ZQText) <= kZQVisSizeText, "text visual record");

// --- Colours ----------------------------------------------------------------
// The handle shares the document's copy of the colour, made (on the heap)
// when the table has none equal; its private copy is dropped. The status.
int zqTextColourShare(ZQTextColour* handle, ZQDoc* doc, const ZQColour* colour);
// The private copy, else the shared colour; null for an empty handle.
const ZQColour* zqTextColourGet(const ZQTextColour* handle);
// The private copy, made first from the document's pool.
ZQColour* zqTextColourMakePrivate(ZQTextColour* handle);
void zqDocFreeColourTable(ZQDoc* doc);
// The colours to draw with: in the outline view (unless honoured) both are
// gray 0.
void zqTextGetColours(const ZQText* text, ZQColour* fill, ZQColour* stroke, int honourColours);

// --- Characters -------------------------------------------------------------
std::uint64_t zqTextCount(const ZQText* text);
std::uint16_t zqTextCodeAt(const ZQText* text, std::int64_t index);
std::uint16_t zqTextUnicodeAt(const ZQText* text, std::int64_t index);
// A heap array of the Unicode values (control codes as spaces); null on failure.
ZQCharArray* zqTextUnicodeText(const ZQText* text);
ZQCharArray* zqTextCopyChars(const ZQText* text);
int zqTextIsUnicode(const ZQText* text);
std::int32_t zqTextIntProp(const ZQText* text, const char* key);
int zqTextIsSoftHyphen(const ZQText* text);
int zqTextIsSuperScript(const ZQText* text);
int zqTextIsTabLeader(const ZQText* text);
// Also a tab position with the leader flag.
int zqTextIsTabLeader2(const ZQText* text);
int zqTextIsDeleted(const ZQText* text);
int zqTextFillVisible(const ZQText* text);
int zqTextStrokeVisible(const ZQText* text);
int zqTextOpacitiesDiffer(const ZQText* a, const ZQText* b);
void zqTextSetRenderMode(ZQText* text, std::uint8_t mode);
// The document's "Field" entry named by the text's "FID" attribute.
ZQDict* zqTextFormField(const ZQText* text);
void zqTextFieldColour(const ZQText* text, ZQColour* colour);

// --- Geometry ---------------------------------------------------------------
// Splits the text before character index (1 to count - 1): the second part
// (from after a split marker at index) follows the first in its chain,
// and both edges move to the characters. Out of range: logged, nothing.
int zqTextSplit(ZQPage* page, ZQText* text, std::int64_t index);
// Split markers of the page's text: a first or last one becomes
// kZQSplitResolved, every inner one splits its text.
int zqTextResolveSplits(ZQPage* page);
// Scales the text to the new size (superscripts keep their 0.625 ratio).
void zqTextResize(ZQText* text, float size);
// A box never computed: the four values 99, 98, 97, 96.
void zqBoxSetUnset(float box[4]);
int zqBoxIsUnset(const float box[4]);

// --- Glyph list -------------------------------------------------------------
ZQGlyphNode* zqTextGlyph(const ZQText* text, std::int64_t n);
float zqGlyphX(const ZQGlyphNode* node);
float zqGlyphY(const ZQGlyphNode* node);
void zqTextGlyphAdvances(const ZQText* text, float* dx, float* dy);
float zqTextFirstGlyphY(const ZQText* text);
// For a right-to-left character of one glyph, a heap copy of its characters
// whose first entry shows that glyph; its flags are added to *flags.
ZQCharArray* zqTextRtlSingleGlyph(const ZQText* text, std::uint8_t* flags);
// The glyph-name index (zqGlyphName) of the first glyph-list name that stands
// for the Unicode value alone, or -1.
std::int32_t zqGlyphListIndex(std::uint16_t unicode);
// "[cid:.. gid:.., x:.. y:.. dx:.. dy:..] " per node, at most 511
// characters; the text lives until the next call.
const char* zqTextGlyphDump(const ZQText* text);

}  // namespace kzr::PageModel
