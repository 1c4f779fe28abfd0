/*
 * Keeps the text lines of a page and the galleys that hold them. A story is one doubly linked
 * chain of lines that can run through several galleys; a galley owns the stretch from its first
 * line for as long as the lines name that galley. Paragraphs are not objects: a break character in
 * a synthetic font ends each one and carries its style, so reading or writing a style first walks
 * forward to that character. Edits mark lines with needsLayout and modified for a later pass.
 * Walks along the lists count down from kZQTLMaxWalk, so a list that loops back on itself cannot
 * hold them forever.
 */
#include "PageModel/ZQTLine.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnFont.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/ZQColour.h"
#include "PageModel/ZQCopyFit.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQFont.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQGroup.h"
#include "PageModel/ZQObj.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQParaStyle.h"
#include "PageModel/ZQText.h"
#include "PageModel/ZQTLineEdit.h"
#include "PageModel/ZQUndo.h"
#include "PageModel/ZQVis.h"
#include "PageModel/ZQVisList.h"
#include "PageModel/ZQWrite.h"

namespace kzr::PageModel {

namespace {

// Records the status and returns it.
int Fail(std::int32_t code, const char* what) {
    VQN_SET_ERROR(code, "%s", what);
    return vqnGetError();
}

// After an allocation failed: the status the allocator recorded.
int AllocFailure(const char* what) {
    const int status = vqnGetError();
    return status ? status : Fail(kVqnNoMemory, what);
}

// Break characters use a synthetic font. The code alone does not identify a break, because an
// ordinary font may use the same code for a visible character.
bool Synthetic(const ZQText* t) { return t && t->font && t->font->synthetic; }

std::uint16_t Code(const ZQText* t) { return zqTextCodeAt(t, 0); }

bool SyntheticCode(const ZQText* t, std::uint16_t code) { return Synthetic(t) && Code(t) == code; }

// The character at an index known to lie inside the line.
ZQText* At(const ZQTLine* line, std::int32_t index) { return line->chars ? line->chars[index] : nullptr; }

// Null for an empty line, a line without a character array or an empty slot, so callers need a
// single test.
ZQText* Last(const ZQTLine* line) { return line && line->count > 0 ? At(line, line->count - 1) : nullptr; }

// A break 1 or 10 in a synthetic font: what carries a paragraph style.
bool IsStyleBreak(const ZQText* t) { return SyntheticCode(t, kZQTLBreakNoFeed) || SyntheticCode(t, kZQTLParaBreak); }

// Ends the line with a paragraph break: an empty line gets its default
// paragraph (one break), any other a break 10 appended.
int EndParagraph(ZQTLine* line) {
    if (line && line->count == 0) return zqTLDefaultParagraph(line);
    // A line that already ends its paragraph is left alone, so repeated calls do not pile up
    // breaks.
    if (zqTLEndsParagraph(line)) return vqnClearError();
    return zqTLAppendChar(line, kZQTLParaBreak);
}

ZQTLine* NextNonEmpty(ZQTLine* line) {
    // The search begins with the line given, not with the one after it; callers that want a later
    // line pass line->next.
    std::int64_t left = kZQTLMaxWalk;
    while (line && line->count <= 0 && left-- > 0) line = line->next;
    return line && line->count > 0 ? line : nullptr;
}

ZQDoc* DocOf(const ZQTLine* line) { return line && line->page ? line->page->doc : nullptr; }

ZQPage* PageOf(const ZQGalley* galley) { return galley && galley->firstLine ? galley->firstLine->page : nullptr; }

VqnPageTransform TransformOf(const ZQPage* page) {
    // Without a marking record only the rotation is known, and width and height stay 0.
    VqnPageTransform t{};
    if (!page) return t;
    if (page->marking) {
        t.width = page->marking->width;
        t.height = page->marking->height;
        t.rotation = page->marking->rotation;
    } else {
        t.rotation = page->rotation;
    }
    return t;
}

// Every unit of the character's Unicode text is a control code, a space or
// a character its font cannot show.
bool IsBlank(ZQText* t) {
    if (!t || !t->chars || t->chars->count == 0) return true;
    const std::uint16_t code = Code(t);
    // The code stands in as a text of one unit with a closing zero, so the loop below serves both
    // it and the mapped string. A code of 0 gives an empty text and counts as blank.
    std::uint16_t own[2] = {code, 0};
    std::uint16_t* text = own;
    std::uint16_t* mapped = nullptr;
    if (t->font && !zqTextIsUnicode(t)) {
        mapped = zqFontCodeToUnicodeStr(t->font, code, 1);
        // Out of memory: judged by its code.
        if (mapped) text = mapped;
    }
    bool blank = true;
    for (int k = 0; text[k] && k < 64; ++k)
        if (!((text[k] >= 1 && text[k] <= 32) || text[k] == kZQNoGlyph)) blank = false;
    // The mapped string is owned here. The pointer is null when the code itself was judged.
    std::free(mapped);
    return blank;
}

// Calls visit on each character of the line and the lines after it, until
// it answers true; whether one did.
template <typename Visit>
bool ForEachChar(ZQTLine* line, Visit visit) {
    // A visitor that answers false each time sees the whole rest of the chain, not just the first
    // line; the editing passes below use it that way.
    std::int64_t left = kZQTLMaxWalk;
    for (; line && left-- > 0; line = line->next)
        for (std::int32_t k = 0; line->chars && k < line->count; ++k)
            if (line->chars[k] && visit(line->chars[k])) return true;
    return false;
}

bool InGalleyList(const ZQPage* page, const ZQGalley* galley) {
    std::int64_t left = kZQTLMaxWalk;
    for (const ZQGalley* g = page ? page->firstGalley : nullptr; g && left-- > 0; g = g->nextGalley)
        if (g == galley) return true;
    return false;
}

ZQUndoLog* LogOf(const ZQTLine* line) {
    ZQDoc* doc = DocOf(line);
    return doc ? doc->undoLog : nullptr;
}

// The index of the character in the line, or -1.
std::int32_t IndexIn(const ZQTLine* line, const ZQText* text) {
    // Compares addresses, so it finds this very character and not one with an equal code.
    for (std::int32_t k = 0; line->chars && k < line->count; ++k)
        if (line->chars[k] == text) return k;
    return -1;
}

// The line of the chain holding the character, searching from first.
ZQTLine* SearchChain(ZQTLine* first, const ZQText* text, std::int32_t* index) {
    std::int64_t left = kZQTLMaxWalk;
    for (ZQTLine* l = first; l && left-- > 0; l = l->next) {
        const std::int32_t k = IndexIn(l, text);
        if (k >= 0) {
            *index = k;
            return l;
        }
    }
    return nullptr;
}

}  // namespace

// --- Lines and galleys ------------------------------------------------------

ZQTLine* zqTLCreate(ZQPage* page, ZQGalley* galley) {
    if (!page) {
        VQN_SET_ERROR(kVqnBadContext, "zqTLCreate");
        return nullptr;
    }
    auto* line = static_cast<ZQTLine*>(vqnChainAlloc(page->galleyPool, sizeof(ZQTLine)));
    if (!line) return nullptr;
    std::memset(line, 0, sizeof *line);
    // Each line has a character buffer of its own from the start, even while it is empty.
    line->buffer = vqnBufferCreate();
    if (!line->buffer) return nullptr;
    line->page = page;
    line->galley = galley;
    return line;
}

int zqPageNewGalley(ZQPage* page, float x, float y, float size, ZQGalley** out) {
    if (out) *out = nullptr;
    if (!page || !page->pool || !page->root) return Fail(kVqnBadContext, "zqPageNewGalley");
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(size) || size < 0.0f)
        return Fail(kVqnOutOfRange, "zqPageNewGalley");
    auto* galley = static_cast<ZQGalley*>(zqVisCreate(page->pool, kZQVisTextGalley, nullptr));
    if (!galley) return AllocFailure("zqPageNewGalley");
    ZQTLine* line = zqTLCreate(page, galley);
    if (!line) return AllocFailure("zqPageNewGalley");
    galley->seqFirst = galley->seqLast = kZQVisNewSeq;
    // The mask keeps the number from turning negative in a signed field: 0x80000005 becomes 5.
    galley->galleyNumber = static_cast<std::int32_t>(zqDocNextNumber(page->doc) & 0x7FFFFFFF);
    galley->firstLine = line;
    line->startX = line->originX = x;
    line->baseline = line->originY = y;
    line->size = size;
    // The line is still empty, so its quad comes from the start point, baseline and size; these
    // must be set before this call. A size of 0 is replaced there by the default size.
    zqTLLayout(line);
    zqVisSetQuad(galley, &line->quad);
    // A galley is top-level content: it goes after the last top-level visual.
    ZQVis* last = page->root;
    std::int64_t left = kZQTLMaxWalk;
    while (last->next && left-- > 0) last = last->next;
    zqVisInsertAfter(page, last, galley);
    // The insertion point moves along only if it was unset or at the end of the top-level list.
    // One set elsewhere stays where it is.
    if (!page->insertion || page->insertion == last) page->insertion = galley;
    ZQGalley** tail = &page->firstGalley;
    left = kZQTLMaxWalk;
    while (*tail && left-- > 0) tail = &(*tail)->nextGalley;
    *tail = galley;
    page->galleyFlag = 1;
    if (out) *out = galley;
    return vqnClearError();
}

void zqGalleyFreeLines(ZQGalley* galley) {
    if (!galley) return;
    ZQTLine* line = galley->firstLine;
    galley->firstLine = nullptr;
    std::int64_t left = kZQTLMaxWalk;
    while (line && line->galley == galley && left-- > 0) {
        ZQTLine* next = line->next;
        vqnBufferFree(line->buffer);
        std::free(line);
        line = next;
    }
    vqnBufferFree(galley->coveredIndices);
    galley->coveredIndices = nullptr;
}

// --- Lookups ----------------------------------------------------------------

int zqTLIsBreak(const ZQText* text) {
    // A line break counts as a break here although it carries no paragraph style, which is why
    // zqTLParagraphEnd does not use this test.
    return IsStyleBreak(text) || SyntheticCode(text, kZQTLLineBreak) ? 1 : 0;
}

int zqTLIsParaBreak(const ZQText* text) { return SyntheticCode(text, kZQTLParaBreak) ? 1 : 0; }

ZQText* zqTLGetChar(ZQTLine* line, std::int32_t index) {
    if (!line || line->count <= 0 || !line->chars || index < 0) {
        VQN_SET_ERROR(kVqnOutOfRange, "zqTLGetChar");
        return nullptr;
    }
    // An index past the end gives the last character: with 3 characters, index 7 reads index 2. A
    // negative index is refused above.
    return At(line, index < line->count ? index : line->count - 1);
}

std::uint16_t zqTLUnicodeAt(ZQTLine* line, std::int32_t index) {
    // The two failures stay distinct: 0 means there is no such position, kZQNoGlyph means the
    // character there has no Unicode value.
    if (!line || index < 0 || index >= line->count || !line->chars) return 0;
    const std::uint16_t u = zqTextUnicodeAt(At(line, index), 0);
    return u ? u : kZQNoGlyph;
}

int zqTLIsSoftHyphenAt(ZQTLine* line, std::int32_t index) {
    if (!line || line->count <= 0 || !line->chars || index < 0) return 0;
    return zqTextIsSoftHyphen(At(line, index < line->count ? index : line->count - 1)) ? 1 : 0;
}

int zqTLEndsParagraph(const ZQTLine* line) { return zqTLIsParaBreak(Last(line)); }

ZQTLine* zqTLChainFirst(ZQTLine* line) {
    std::int64_t left = kZQTLMaxWalk;
    while (line && line->prev && left-- > 0) line = line->prev;
    return line;
}

ZQTLine* zqTLChainLast(ZQTLine* line) {
    std::int64_t left = kZQTLMaxWalk;
    while (line && line->next && left-- > 0) line = line->next;
    return line;
}

ZQTLine* zqGalleyLastLine(ZQGalley* galley) {
    ZQTLine* line = galley ? galley->firstLine : nullptr;
    // The chain may go on into the next galley of the story, so the walk ends at the change of
    // galley as well as at the end of the list.
    std::int64_t left = kZQTLMaxWalk;
    while (line && line->next && line->next->galley == galley && left-- > 0) line = line->next;
    return line;
}

ZQTLine* zqGalleyLastNonEmptyLine(ZQGalley* galley) {
    ZQTLine* found = nullptr;
    std::int64_t left = kZQTLMaxWalk;
    // The whole galley is walked because empty lines may lie between filled ones. If all are
    // empty, the first line is the answer.
    for (ZQTLine* l = galley ? galley->firstLine : nullptr; l && l->galley == galley && left-- > 0; l = l->next)
        if (l->count > 0) found = l;
    return found ? found : (galley ? galley->firstLine : nullptr);
}

void zqTLLink(ZQTLine* a, ZQTLine* b) {
    // Either side may be null, which makes the other an end of its chain. Former neighbours are
    // not touched: a line that was linked to a or b before keeps its pointer until the caller
    // changes it.
    if (a && a == b) return;
    if (a) a->next = b;
    if (b) b->prev = a;
}

ZQTLine* zqTLParagraphFirstLine(ZQTLine* line) {
    std::int64_t left = kZQTLMaxWalk;
    while (line && line->prev && !zqTLEndsParagraph(line->prev) && left-- > 0) line = line->prev;
    // The walk back ends just after the previous paragraph break, where empty lines may stand.
    // They are skipped forward, and the line reached stays the answer if nothing after it has
    // characters.
    ZQTLine* first = NextNonEmpty(line);
    return first ? first : line;
}

ZQTLine* zqTLNextParagraph(ZQTLine* line) {
    if (!line) return nullptr;
    std::int64_t left = kZQTLMaxWalk;
    while (line && !zqTLEndsParagraph(line) && left-- > 0) line = line->next;
    // The walk starts with the line itself, so a line holding the break leads straight to the
    // paragraph after it. Null means that no character follows in the chain.
    return line ? NextNonEmpty(line->next) : nullptr;
}

int zqTLChainHasRtl(const ZQTLine* line) {
    return ForEachChar(const_cast<ZQTLine*>(line), [](ZQText* t) { return t->rtlLevel != 0; }) ? 1 : 0;
}

// --- Stepping ---------------------------------------------------------------

int zqTLPrevPos(ZQTLine* line, std::int32_t pos, ZQTLine** lineOut, std::int32_t* indexOut) {
    // A position is a gap between characters and the answer is the index of the character before
    // that gap. Both outputs start as the input, so they are unchanged when there is nothing
    // before it.
    if (lineOut) *lineOut = line;
    if (indexOut) *indexOut = pos;
    if (!line) return 0;
    if (pos > line->count) {
        // A position beyond the end stays in this line and is pulled back to its last usable gap.
        // In a line of 5 characters, position 6 gives 5, or 4 if the last character is a paragraph
        // break, a line break or a soft hyphen.
        std::int32_t index = line->count;
        const ZQText* last = Last(line);
        if (last && (SyntheticCode(last, kZQTLParaBreak) || SyntheticCode(last, kZQTLLineBreak) ||
                     zqTextIsSoftHyphen(last)))
            index = line->count - 1;
        if (indexOut) *indexOut = index;
        return 1;
    }
    ZQTLine* l = line;
    std::int32_t p = pos;
    std::int64_t left = kZQTLMaxWalk;
    // Empty lines leave p at 0, so the loop passes over them. Position 0 after a line of 3
    // characters gives index 2 of that line.
    while (p < 1) {
        if (!l->prev || left-- <= 0) return 0;
        l = l->prev;
        p = l->count;
    }
    if (lineOut) *lineOut = l;
    if (indexOut) *indexOut = p - 1;
    return 1;
}

int zqTLNextPos(ZQTLine* line, std::int32_t pos, ZQTLine** lineOut, std::int32_t* indexOut) {
    if (lineOut) *lineOut = line;
    if (indexOut) *indexOut = pos;
    if (!line) return 0;
    if (line->count > 0 && pos < line->count - 1) {
        // A negative position stands before the line, so its next character is index 0.
        if (indexOut) *indexOut = pos < 0 ? 0 : pos + 1;
        return 1;
    }
    ZQTLine* next = NextNonEmpty(line->next);
    if (!next) return 0;
    if (lineOut) *lineOut = next;
    if (indexOut) *indexOut = 0;
    return 1;
}

int zqTLNextUndeletedPos(ZQTLine* line, std::int32_t pos, ZQTLine** lineOut, std::int32_t* indexOut) {
    // The steps are taken on local copies, so the caller gets the original position back if only
    // deleted characters follow.
    ZQTLine* l = line;
    std::int32_t p = pos;
    std::int64_t left = kZQTLMaxWalk;
    do {
        if (left-- <= 0 || !zqTLNextPos(l, p, &l, &p)) {
            if (lineOut) *lineOut = line;
            if (indexOut) *indexOut = pos;
            return 0;
        }
    } while (zqTextIsDeleted(At(l, p)));
    if (lineOut) *lineOut = l;
    if (indexOut) *indexOut = p;
    return 1;
}

int zqTLNormalisePos(ZQTLine** linePtr, std::int32_t* index) {
    if (!linePtr || !*linePtr || !index) return vqnClearError();
    ZQTLine* line = *linePtr;
    if (line->count > 0) {
        if (*index < 0) *index = 0;
        // Asking for the character before the end yields the last index, count - 1.
        if (*index >= line->count) zqTLPrevPos(line, line->count, linePtr, index);
        return vqnClearError();
    }
    // For an empty line the nearest character is sought forward first, then backward. Only when
    // the chain has none at all is one created below.
    if (ZQTLine* next = NextNonEmpty(line->next)) {
        *linePtr = next;
        *index = 0;
        return vqnClearError();
    }
    if (zqTLPrevPos(line, 0, linePtr, index)) return vqnClearError();
    // No character in the whole chain: the line gets a paragraph break and
    // the document's paragraph styles, in list order (the last one wins).
    ZQArray* para = zqDocStyleList(DocOf(line), "Para");
    const std::int32_t styles = zqArrayCount(para);
    int status = EndParagraph(line);
    for (std::int32_t k = 0; !status && k < styles; ++k) {
        ZQObj* item = zqArrayGet(para, k);
        if (item && item->kind == kZQDict) status = zqTLSetParaStyle(line, item->val.dict);
    }
    if (status) return status;
    *linePtr = line;
    *index = 0;
    return vqnClearError();
}

ZQTLine* zqTLFindChar(ZQTLine* line, const ZQText* text, std::int32_t* index) {
    if (index) *index = 0;
    if (!line || !text) return nullptr;
    std::int32_t k = 0;
    // The line's own story is tried first because the text is usually there or was there. The
    // search through the galleys of all pages still finds a character that has moved to another
    // story.
    ZQTLine* found = SearchChain(zqTLChainFirst(line), text, &k);
    ZQDoc* doc = DocOf(line);
    for (std::int32_t p = 0; !found && doc && doc->pages && p < doc->pageCount; ++p) {
        ZQPage* page = doc->pages[p];
        std::int64_t left = kZQTLMaxWalk;
        for (ZQGalley* g = page ? page->firstGalley : nullptr; !found && g && left-- > 0; g = g->nextGalley)
            found = SearchChain(g->firstLine, text, &k);
    }
    if (!found) return nullptr;
    zqTLNormalisePos(&found, &k);
    if (index) *index = k;
    return found;
}

// --- Paragraph styles -------------------------------------------------------

ZQText* zqTLParagraphEnd(ZQTLine* line) {
    std::int64_t left = kZQTLMaxWalk;
    while (line && !IsStyleBreak(Last(line)) && left-- > 0) line = line->next;
    if (!line || line->count <= 0) return nullptr;
    // Breaks can stand in a run at the end of the line, and the first of the run holds the style.
    // For a, b, break 1, break 10 the index goes from 3 to 2 and stops, because b is no break.
    std::int32_t k = line->count - 1;
    while (k > 0 && IsStyleBreak(At(line, k - 1))) --k;
    return At(line, k);
}

ZQParaStyle* zqTLParaStyle(ZQTLine* line) {
    ZQText* end = zqTLParagraphEnd(line);
    return end ? end->style : nullptr;
}

float zqTLGetStyleReal(ZQTLine* line, const char* key) { return zqStyleGetInheritedReal(zqTLParaStyle(line), key); }

namespace {

// The paragraph's style, ready to be written: a shared named style (one
// without a parent) is replaced on the paragraph end by a derived one.
ZQParaStyle* WritableStyle(ZQTLine* line) {
    ZQText* end = zqTLParagraphEnd(line);
    if (!end || !end->style) {
        VQN_SET_ERROR(kVqnNoSuchObject, "paragraph without a style");
        return nullptr;
    }
    // A style with a parent belongs to the paragraph and can be changed directly. Callers must
    // write to the style returned here, since one they read earlier may be the shared one.
    if (zqStyleHasParent(end->style)) return end->style;
    ZQParaStyle* derived = zqStyleMakeDerived(end->style);
    if (!derived) {
        AllocFailure("zqStyleMakeDerived");
        return nullptr;
    }
    end->style = derived;
    return derived;
}

void MarkParagraphsForLayout(ZQTLine* line, const char* key) {
    // This key has no bearing on the layout, so changing it marks nothing. For other keys both
    // this paragraph and the next are marked.
    if (std::strcmp(key, "EditCount") == 0) return;
    if (ZQTLine* first = zqTLParagraphFirstLine(line)) first->needsLayout = 1;
    if (ZQTLine* next = zqTLNextParagraph(line)) next->needsLayout = 1;
}

}  // namespace

int zqTLSetStyleReal(ZQTLine* line, const char* key, float value) {
    if (!line || !key) return Fail(kVqnBadContext, "zqTLSetStyleReal");
    // Style values are kept to three decimals: 1.2346 becomes 1235.1, is cut to 1235 and stored as
    // 1.235.
    const double scaled = static_cast<double>(value) * 1000.0 + 0.5;
    // Beyond this a style value is no length or ratio the engine can use.
    if (!std::isfinite(scaled) || std::fabs(scaled) > 9.0e15) return Fail(kVqnOutOfRange, "zqTLSetStyleReal");
    const auto rounded = static_cast<float>(std::trunc(scaled) / 1000.0);
    // Compared after rounding and against the inherited value, so setting what already holds
    // neither derives a style nor asks for a new layout.
    if (zqTLGetStyleReal(line, key) == rounded) return vqnClearError();
    ZQParaStyle* style = WritableStyle(line);
    if (!style) return vqnGetError();
    MarkParagraphsForLayout(line, key);
    return zqStylePutReal(style, key, rounded);
}

int zqTLSetStyleName(ZQTLine* line, const char* key, const char* name) {
    if (!line || !key || !name) return Fail(kVqnBadContext, "zqTLSetStyleName");
    // An inherited name that is already equal ends the call, which keeps a shared style from being
    // derived for nothing. An entry of another kind counts as different.
    const ZQObj* now = zqStyleGetInherited(zqTLParaStyle(line), key, nullptr);
    if (now && now->kind == kZQName && now->val.name && std::strcmp(now->val.name, name) == 0) return vqnClearError();
    ZQParaStyle* style = WritableStyle(line);
    if (!style) return vqnGetError();
    MarkParagraphsForLayout(line, key);
    return zqStylePutName(style, key, name);
}

void zqTLParaColours(ZQTLine* line, ZQColour* fill, ZQColour* stroke) {
    ZQParaStyle* style = zqTLParaStyle(line);
    ZQDoc* doc = DocOf(line);
    if (fill) {
        const ZQColour* c = style ? zqStyleGetColour(doc, style, "Fill") : nullptr;
        if (c) {
            *fill = *c;
        } else {
            zqColorReset(fill);
        }
    }
    if (stroke) {
        const ZQColour* c = style ? zqStyleGetColour(doc, style, "Stroke") : nullptr;
        if (c) {
            *stroke = *c;
        } else {
            zqColorReset(stroke);
            // The fallbacks differ: a missing fill becomes the reset colour, while a missing
            // stroke is also given kind 0.
            stroke->kind = 0;
        }
    }
}

int zqTLSetParaStyle(ZQTLine* line, ZQParaStyle* style) {
    if (!line || !style) return Fail(kVqnBadContext, "zqTLSetParaStyle");
    ZQText* end = zqTLParagraphEnd(line);
    // No paragraph end from here on means that the story stops in the middle of a paragraph. It is
    // ended at its last line, and the style goes on that new break.
    if (!end) {
        ZQTLine* last = zqTLChainLast(line);
        const int status = EndParagraph(last);
        if (status) return status;
        end = Last(last);
        if (!end) return Fail(kVqnNoSuchObject, "zqTLSetParaStyle");
    }
    end->style = style;
    // The story is laid out again from its last line with characters.
    ZQTLine* last = zqTLChainLast(line);
    std::int64_t left = kZQTLMaxWalk;
    while (last->count <= 0 && last->prev && left-- > 0) last = last->prev;
    last->modified = 1;
    last->needsLayout = 1;
    // Leading is worked out only for a line with a line before it and another of its own galley
    // after it, and only if the style gives none. The setters derive a style first if the one
    // passed in has no parent, so a shared style is not written to.
    if (line->next && line->next->galley == line->galley && line->prev && zqTLGetStyleReal(line, "Leading") == 0.0f) {
        char mode[kZQLeadingModeSize] = {};
        const float leading = zqTLComputeLeading(line->prev, line, mode);
        if (leading > 0.0f && mode[0]) {
            int status = zqTLSetStyleName(line, "LeadingMode", mode);
            if (!status) status = zqTLSetStyleReal(line, "Leading", leading);
            if (status) return status;
        }
    }
    return vqnClearError();
}

int zqTLDefaultParagraph(ZQTLine* line) {
    // A line that has characters, or no buffer to put them in, is left as it is and this counts as
    // success.
    if (!line || !line->buffer || line->count > 0) return vqnClearError();
    ZQDoc* doc = DocOf(line);
    PDF::VqnFont* font = PDF::zqFindFontByName(doc, "Times New Roman", 0, 0, nullptr, nullptr);
    ZQParaStyle* style = zqParaStyleFindOrMake(doc, nullptr, font, kZQTLDefaultSize);
    if (!style) return AllocFailure("zqTLDefaultParagraph");
    ZQText* brk = zqTLCreateBreakChar(line->page, kZQTLParaBreak, style, font, kZQTLDefaultSize, line->originX,
                                  line->originY);
    if (!brk) return AllocFailure("zqTLDefaultParagraph");
    int status = zqTLPutChar(line, 0, brk);
    if (status) return status;
    zqTLLayout(line);
    line->modified = 1;
    line->needsLayout = 1;
    // The break is recorded as a character inserted at index 0, unless recording is suspended.
    if (!zqUndoIsSuspended(LogOf(line)))
        return zqTLUndoRecordEdit(LogOf(line), kZQUndoCharInserted, line, 0, kZQTLParaBreak);
    return vqnClearError();
}

// --- Line maintenance -------------------------------------------------------

void zqTLLayout(ZQTLine* line) {
    // Moves no characters: it derives the line's quad, boxes and line-end flags from where the
    // characters already are. It has to be called again after characters are added or moved.
    if (!line) return;
    const VqnPageTransform transform = TransformOf(line->page);
    VqnQuad quad{};
    std::int32_t trailingFrom = line->count;
    if (line->count > 0 && line->chars && At(line, 0)) {
        quad = At(line, 0)->quad;
        std::int32_t lastVisible = 0;
        // Trailing blanks do not count towards the line's quad but do count towards fullBox. With
        // a, b and two spaces, lastVisible is 1, the quad covers indices 0 and 1, and fullBox
        // covers all four. The first character is included even when blank.
        for (std::int32_t k = line->count - 1; k >= 1; --k)
            if (!IsBlank(At(line, k))) {
                lastVisible = k;
                break;
            }
        for (std::int32_t k = 1; k <= lastVisible; ++k)
            if (At(line, k)) vqnQuadUnion(&quad, &quad, &At(line, k)->quad);
        trailingFrom = lastVisible + 1;
        // The box reaches a little below the baseline, for descenders.
        const float angle = vqnQuadAngle(&quad);
        const VqnPoint centre{0.0f, 0.0f};
        // Turned upright, the lower edge can simply be moved along y. With a height of 10 it drops
        // by 1, and then the quad is turned back.
        zqQuadRotate(&quad, -angle, &centre);
        const float height = std::hypot(quad.x1 - quad.x0, quad.y1 - quad.y0);
        quad.y0 -= 0.1f * height;
        quad.y3 -= 0.1f * height;
        zqQuadRotate(&quad, angle, &centre);
    } else {
        // An empty line still needs a height, for a caret for example. Size 10 on baseline 100
        // gives bottom 98 and top 110, with no width.
        if (line->size == 0.0f) line->size = kZQTLDefaultSize;
        const float height = 1.2f * line->size;
        const float descent = 0.2f * line->size;
        VqnRect rect;
        rect.left = rect.right = line->startX;
        rect.bottom = line->baseline - descent;
        rect.top = rect.bottom + height;
        vqnQuadFromRect(&quad, &rect);
        vqnQuadRotatePage(&transform, &quad);
    }
    vqnQuadBounds(&line->box, &quad);
    // This box goes through the page transform, while fullBox and damageBox are taken straight
    // from the quads. On a rotated page they are not directly comparable.
    vqnRectUnrotatePage(&transform, &line->box);
    line->quad = quad;
    VqnQuad full = quad;
    for (std::int32_t k = trailingFrom; k < line->count; ++k)
        if (At(line, k)) vqnQuadUnion(&full, &full, &At(line, k)->quad);
    vqnQuadBounds(&line->fullBox, &full);
    // The damage box only grows here, so it still covers places the line has left since it was
    // last cleared.
    vqnRectUnionNonEmpty(&line->damageBox, &line->damageBox, &line->fullBox);
    // Only the last character may carry the line-end flag, so one that was last before an
    // insertion loses it here.
    for (std::int32_t k = 0; k + 1 < line->count; ++k)
        if (At(line, k)) At(line, k)->lineEnd = 0;
    if (ZQText* last = Last(line)) last->lineEnd = !Synthetic(last) && zqFontCanShow(last->font, Code(last)) == 0;
}

void zqTLSetRenderBits(ZQTLine* line, std::uint8_t clear, std::uint8_t set) {
    if (!line) return;
    for (std::int32_t k = 0; line->chars && k < line->count; ++k) {
        ZQText* t = At(line, k);
        if (!t) continue;
        // Set bits win over cleared ones: render 6 with clear 2 and set 1 becomes 5. Layout is
        // asked for only when a value really changes.
        const auto render = static_cast<std::uint8_t>(set | (t->render & ~clear));
        if (render != t->render) line->needsLayout = 1;
        t->render = render;
    }
}

void zqTLHideControls(ZQTLine* line) {
    // Works from this line to the end of the chain, so a galley that is to be treated alone must
    // be cut out of its story first. Synthetic characters get render value 3; the shown-invisible
    // bit is cleared on all of them.
    ForEachChar(line, [](ZQText* t) {
        if (Synthetic(t)) t->render = static_cast<std::uint8_t>((t->render & ~kZQTextRenderMask) | 3);
        t->render &= static_cast<std::uint8_t>(~kZQTextShownInvisible);
        return false;
    });
}

void zqTLClearWordSpacing(ZQTLine* line) {
    ForEachChar(line, [](ZQText* t) {
        const std::uint16_t u = zqTextUnicodeAt(t, 0);
        // Word spacing belongs to spaces. Characters without a Unicode value keep theirs too, as
        // they cannot be told from a space here.
        if (u != kZQTLSpace && u != kZQNoGlyph) t->spacing[1] = 0.0f;
        return false;
    });
}

void zqTLFreeBuffers(ZQTLine* line) {
    std::int64_t left = kZQTLMaxWalk;
    // Starts at the head of the chain, so the whole story loses its text whichever line is passed.
    // Array and count are cleared with the buffer, so that other code sees empty lines and not
    // freed memory.
    for (line = zqTLChainFirst(line); line && left-- > 0; line = line->next) {
        vqnBufferFree(line->buffer);
        line->buffer = nullptr;
        line->chars = nullptr;
        line->count = 0;
    }
}

void zqGalleyCutChain(ZQGalley* galley) {
    std::int64_t left = kZQTLMaxWalk;
    for (ZQTLine* l = galley ? galley->firstLine : nullptr; l && l->galley == galley && left-- > 0;) {
        ZQTLine* next = l->next;
        if (l->prev && l->prev->galley != galley) {
            // The neighbour's pointer is cleared only if it leads back to this line; otherwise it
            // belongs to another link. Unlike zqGalleyUnthread, this adds no paragraph break and
            // records no undo step.
            if (l->prev->next == l) l->prev->next = nullptr;
            l->prev = nullptr;
        }
        if (next && next->galley != galley) {
            if (next->prev == l) next->prev = nullptr;
            l->next = nullptr;
            break;
        }
        l = next;
    }
}

int zqTLMakePageResident(ZQTLine* line) {
    if (!line || !line->page) return vqnClearError();
    ZQPage* page = line->page;
    bool modified = false;
    std::int64_t left = kZQTLMaxWalk;
    for (ZQTLine* l = line; l && left-- > 0; l = l->next) {
        modified = modified || l->modified;
        for (std::int32_t k = 0; l->chars && k < l->count; ++k) {
            ZQText* t = At(l, k);
            // Characters already in the page's pool are skipped, so after running out of memory
            // halfway a new call goes on with the rest.
            if (!t || vqnChainContains(page->pool, t)) continue;
            auto* copy = static_cast<ZQText*>(vqnChainAlloc(page->pool, kZQVisSizeText));
            if (!copy) return AllocFailure("zqTLMakePageResident");
            std::memcpy(copy, t, sizeof(ZQText));
            // The byte copy shares its pointers with the original. The split and glyph data are
            // dropped, and the character array and decoration get copies of their own in the same
            // pool.
            copy->split = nullptr;
            copy->glyphs = nullptr;
            if (t->chars) {
                copy->chars = vqnCharArrayDup(t->chars, page->pool);
                if (!copy->chars)
                    return AllocFailure("zqTLMakePageResident");
            }
            if (t->decoration) {
                copy->decoration = zqDecorationCopy(page->pool, static_cast<const ZQDecoration*>(t->decoration));
                if (!copy->decoration)
                    return AllocFailure("zqTLMakePageResident");
            }
            // The copy goes in right after the original before that is unlinked, which keeps its
            // place in the page's order.
            zqVisInsertAfter(page, t, copy);
            zqVisUnlink(page, t, 0);
            l->chars[k] = copy;
        }
    }
    // A page without edits and without modified lines is finished here; its render bits and word
    // spacing stay as they are.
    if (page->editCount == 0 && !modified) return vqnClearError();
    if (page->editCount == 0) zqPageRaiseEditCount(page);
    ZQGalley* seen = nullptr;
    left = kZQTLMaxWalk;
    for (ZQTLine* l = line; l && left-- > 0; l = l->next)
        if (l->galley && l->galley != seen) {
            seen = l->galley;
            zqMarkFormGroupsChanged(l->galley);
        }
    zqTLHideControls(line);
    zqTLClearWordSpacing(line);
    return vqnClearError();
}

// --- Galleys ----------------------------------------------------------------

std::int32_t zqGalleyChangeLevel(const ZQGalley* galley) { return galley ? galley->changed : 0; }

int zqGalleySetChangeLevel(ZQGalley* galley, std::int32_t level) {
    if (!galley) return vqnClearError();
    const std::int32_t old = galley->changed;
    std::int32_t now = level;
    // Level -1 means one more than now, stopping at the largest value: 2 becomes 3. Other levels
    // are taken as given.
    if (level == -1) now = old < 0x7FFFFFFF ? old + 1 : old;
    galley->changed = now;
    // Only a change between unchanged and changed concerns the writer.
    if (!((old == 0 && now > 0) || (old > 0 && now == 0))) return vqnClearError();
    ZQPage* page = PageOf(galley);
    zqPageRaiseEditCount(page);
    if (page && page->doc && page->doc->kzrDoc) return zqPagePrepareInjection(page);
    return vqnClearError();
}

ZQDict* zqGalleyDict(ZQGalley* galley) {
    if (!galley) return nullptr;
    if (galley->properties) return galley->properties;
    ZQPage* page = PageOf(galley);
    ZQDoc* doc = page ? page->doc : nullptr;
    if (!doc || !doc->pool) {
        VQN_SET_ERROR(kVqnBadContext, "zqGalleyDict");
        return nullptr;
    }
    // The dictionary is stored in the galley only once it is complete. A failure on the way leaves
    // the field null, and the next call begins anew.
    ZQDict* dict = zqDictCreate(doc, doc->pool);
    if (!dict || zqStylePutName(dict, "Type", "Galley") || zqStylePutInt(dict, "ID", galley->galleyNumber))
        return nullptr;
    if (page->parse && zqStyleHandleDict(page->parse, dict)) return nullptr;
    galley->properties = dict;
    return dict;
}

ZQTLine* zqGalleyUnthread(ZQGalley* galley) {
    // Takes the galley out of its story and returns a line of what remains, or null if nothing
    // does. A galley whose removal is already recorded has stateFlag set and is not handled again.
    if (!galley || galley->stateFlag || !galley->firstLine) return nullptr;
    ZQTLine* first = galley->firstLine;
    // An empty galley gets a paragraph of its own, so that it still has a style when it stands
    // alone.
    if (first->count == 0) zqTLDefaultParagraph(first);
    ZQTLine* last = zqGalleyLastLine(galley);
    ZQTLine* after = last->next;
    ZQTLine* before = first->prev;
    ZQGalley* galleyAfter = after ? after->galley : nullptr;
    ZQGalley* galleyBefore = before ? before->galley : nullptr;
    ZQTLine* storyFirst = zqTLChainFirst(first);
    ZQUndoLog* log = LogOf(first);
    const auto pageNumber = static_cast<std::uint32_t>(zqPageNumber(first->page));
    ZQTLine* result = nullptr;
    if (galleyBefore) {
        // Both joins are recorded while the old links still exist, because they describe the
        // neighbours about to be separated.
        zqTLUndoRecordJoin(log, pageNumber, before, first);
        zqTLUndoRecordJoin(log, pageNumber, last, after);
        // The break keeps the text before the galley from running into the paragraph after it. In
        // a story of galleys A, B and C, taking out B links the end of A to the start of C and
        // returns the first line of A.
        if (before->count > 0) EndParagraph(before);
        if (after) {
            zqTLLink(before, after);
        } else {
            before->next = nullptr;
        }
        first->prev = nullptr;
        last->next = nullptr;
        result = storyFirst;
    } else if (!galleyAfter) {
        first->prev = nullptr;
        last->next = nullptr;
        zqTLHideControls(first);
    } else {
        zqTLUndoRecordJoin(log, pageNumber, last, after);
        if (last->count > 0) EndParagraph(last);
        // The galley was the first of its story, so the line after it becomes the new head and is
        // the one returned.
        after->prev = nullptr;
        last->next = nullptr;
        result = after;
    }
    // The boxes of the story left behind, for whoever refits it.
    if (VqnRect* storyBox = zqGetStoryBox()) {
        vqnRectClear(storyBox);
        ZQGalley* g = result ? result->galley : nullptr;
        std::int64_t left = kZQTLMaxWalk;
        while (g && left-- > 0) {
            vqnRectUnionNonEmpty(storyBox, storyBox, &g->box);
            ZQTLine* gLast = zqGalleyLastLine(g);
            ZQTLine* next = gLast ? gLast->next : nullptr;
            g = next ? next->galley : nullptr;
        }
    }
    // The galley's last line no longer leads anywhere, so this reaches its own lines and none of
    // the remaining story.
    zqTLHideControls(first);
    return result;
}

int zqGalleyRecordRemoval(ZQGalley* galley) {
    if (!galley || !galley->firstLine || galley->stateFlag || !InGalleyList(PageOf(galley), galley))
        return vqnClearError();
    const int status = zqTLUndoRecordEdit(LogOf(galley->firstLine), kZQUndoGalleyUnthreaded, galley->firstLine, 0, 0);
    if (status) return status;
    // The flag is set only after the undo step is recorded. It also stops zqGalleyUnthread, so the
    // unthreading has to come before this call.
    galley->stateFlag = 1;
    return vqnClearError();
}

int zqGroupUnthreadGalleys(ZQVis* group) {
    if (!zqVisIsGroup(group)) return vqnClearError();
    // The subtree in document order, without descending into galleys
    // (they hold characters only).
    ZQVis* vis = group;
    std::int64_t left = kZQTLMaxWalk;
    while (vis && left-- > 0) {
        ZQVis* next = nullptr;
        if (zqVisIsGalley(vis)) {
            auto* galley = static_cast<ZQGalley*>(vis);
            // This order matters: once the removal is recorded, the galley would refuse to be
            // unthreaded. If recording fails, the galleys handled so far stay unthreaded.
            zqGalleyUnthread(galley);
            const int status = zqGalleyRecordRemoval(galley);
            if (status) return status;
        } else if (zqVisIsGroup(vis)) {
            next = static_cast<ZQGroup*>(vis)->firstChild;
        }
        // A group without children ends the walk here. Otherwise the step below takes the next
        // sibling, or climbs until a parent has one, and never goes above the starting group to
        // its siblings.
        if (vis == group && !next) break;
        // After the subtree of vis, staying inside the group.
        for (const ZQVis* v = vis; !next && v && v != group; v = v->group) next = v->next;
        vis = next;
    }
    return vqnClearError();
}

// --- Selections and insertion sources --------------------------------------

std::int32_t zqTLSelectionLength(const ZQTLSelection* selection) {
    if (!selection || !selection->line) return 0;
    std::int32_t is = 0, ie = 0;
    ZQTLine* ls = zqTLFindChar(selection->line, selection->start, &is);
    ZQTLine* le = zqTLFindChar(selection->line, selection->end, &ie);
    if (!ls || !le) return 0;
    // Both ends are included, so indices 2 to 5 make 4 characters. An end before the start gives
    // 0.
    if (ls == le) return ie >= is ? ie - is + 1 : 0;
    auto counted = [](ZQTLine* l) {
        // A soft hyphen at the end of a line is not counted. If the first line has 6 characters
        // ending in one and the selection runs from index 4 to index 2 of the next line, the
        // length is 5 - 4 + 3 = 4.
        return l->count - (l->count > 0 && zqTextIsSoftHyphen(At(l, l->count - 1)) ? 1 : 0);
    };
    std::int64_t length = counted(ls) - is;
    std::int64_t left = kZQTLMaxWalk;
    ZQTLine* l = ls->next;
    for (; l && l != le && left-- > 0; l = l->next) length += counted(l);
    // The walk did not meet the end line, so the end lies before the start or in another story.
    if (l != le) return 0;
    length += ie + 1;
    return length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(length);
}

int zqTLSelectionEnd(ZQTLSelection* selection, ZQTLine** lineOut, std::int32_t* indexOut) {
    if (!selection || !selection->end) return 0;
    std::int32_t index = 0;
    ZQTLine* line = zqTLFindChar(selection->line, selection->end, &index);
    if (!line) {
        line = zqTLFindChar(selection->line, selection->start, &index);
        if (!line) {
            if (indexOut) *indexOut = 0;
            return 0;
        }
        // The end character is gone, so the end is found again from the start and the expected
        // length. From index 2 with 4 expected, three steps lead to index 5.
        for (std::int32_t k = 1; k < selection->expected; ++k)
            if (!zqTLNextPos(line, index, &line, &index)) break;
        std::int64_t left = kZQTLMaxWalk;
        while (selection->expected != 0 && left-- > 0) {
            // Each try stores the new end in the selection itself, because the length is measured
            // from there. The caller's selection is changed for good.
            selection->end = At(line, index);
            if (zqTLSelectionLength(selection) <= selection->expected) break;
            if (!zqTLPrevPos(line, index, &line, &index)) break;
        }
    }
    if (lineOut) *lineOut = line;
    // The result is the position after the last selected character, ready to insert at.
    if (indexOut) *indexOut = index + 1;
    return 1;
}

PDF::VqnFont* zqTLInsertFont(ZQTLine* line, std::int32_t pos, ZQTLSelection* selection, float* size) {
    if (size) *size = 0.0f;
    if (!line || pos == -1) return nullptr;
    if (selection) zqTLSelectionEnd(selection, &line, &pos);
    PDF::VqnFont* font = nullptr;
    float found = 0.0f;
    bool done = false;
    ZQTLine* l = line;
    std::int32_t p = pos;
    std::int64_t left = kZQTLMaxWalk;
    // The font is taken from the nearest character before the position. A paragraph break stops
    // the search, since text in front of it belongs to another paragraph.
    while (!done && left-- > 0 && zqTLPrevPos(l, p, &l, &p)) {
        ZQText* t = At(l, p);
        if (!t) continue;
        if (SyntheticCode(t, kZQTLParaBreak)) break;
        if (SyntheticCode(t, kZQTLBreakNoFeed)) {
            font = zqStyleGetFont(t->style, 1);
            found = zqStyleGetInheritedReal(t->style, "FontSizeRatio");
            done = true;
        } else if (!Synthetic(t)) {
            font = t->font;
            found = t->size;
            done = true;
        }
    }
    // With nothing to go by before the position, the style of the line's own paragraph decides.
    if (!done) {
        ZQParaStyle* style = zqTLParaStyle(line);
        font = zqStyleGetFont(style, 1);
        found = zqStyleGetInheritedReal(style, "FontSizeRatio");
    }
    if (size) *size = found;
    int replaced = 0;
    PDF::VqnFont* replacement = zqDocReplacementFont(font, DocOf(line), &replaced);
    return replacement ? replacement : font;
}

ZQText* zqTLStyleSource(ZQTLine* line, std::int32_t pos, ZQText** unshown) {
    if (unshown) *unshown = nullptr;
    if (!line) return nullptr;
    ZQText* candidate = nullptr;
    std::int64_t left = kZQTLMaxWalk;
    // First pass, forward: it finds a fallback in the same paragraph for a position that has no
    // usable character before it.
    if (pos >= 0 && pos < line->count) {
        ZQTLine* l = line;
        std::int32_t p = pos;
        do {
            ZQText* t = At(l, p);
            if (!t) continue;
            if (SyntheticCode(t, kZQTLParaBreak)) break;
            if (Synthetic(t) || zqTextIsDeleted(t)) continue;
            candidate = t;
            break;
        } while (left-- > 0 && zqTLNextPos(l, p, &l, &p));
    }
    ZQTLine* l = line;
    // The position is held to the count because zqTLPrevPos treats larger ones differently and
    // would answer with a gap, not a character.
    std::int32_t p = pos < line->count ? pos : line->count;
    left = kZQTLMaxWalk;
    while (left-- > 0 && zqTLPrevPos(l, p, &l, &p)) {
        ZQText* t = At(l, p);
        if (!t) continue;
        if (Synthetic(t)) {
            // A paragraph break ends the backward search only if there is a fallback. Without one,
            // earlier paragraphs are searched too.
            if (Code(t) == kZQTLParaBreak && candidate) break;
            continue;
        }
        if (zqTextIsDeleted(t) || zqTextIsUnicode(t)) continue;
        // A character its font can show, or a tab leader, wins over the fallback at once: at
        // position 3 in abcd the answer is c, not d.
        if (zqFontCanShow(t->font, Code(t)) != 0 || zqTextIsTabLeader(t)) return t;
        if (!candidate) {
            candidate = t;
            // Filled only if the fallback itself came from this backward pass, so callers can tell
            // it from one found ahead of the position.
            if (unshown) *unshown = t;
        }
    }
    return candidate;
}

}  // namespace kzr::PageModel
