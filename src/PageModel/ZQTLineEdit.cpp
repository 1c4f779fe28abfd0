/*
 * Builds one-character text visuals, puts them into a line's pointer array and keeps the page's
 * visual chain in the same order. Typed text enters at zqTLInsertChar, which finds a character to
 * take the style from, settles the font and has zqTLCreateFromTemplate make the new visual in the
 * page's pool. zqTLPutChar then shifts the array, moves the later characters along and links the
 * visual. zqTLAppendChar takes the same path unless it only has to recode a break that already
 * ends the line, while zqTLCreateBreakChar works without a template and leaves placing to its
 * caller. Two plain globals carry state from one insertion into the insertions nested in it.
 */
#include "PageModel/ZQTLineEdit.h"

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnFont.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/VqnString.h"
#include "PageModel/ZQAtom.h"
#include "PageModel/ZQBridge.h"
#include "PageModel/ZQCMap.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQFont.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQGroup.h"
#include "PageModel/ZQMatrix.h"
#include "PageModel/ZQObj.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQParaStyle.h"
#include "PageModel/ZQTLine.h"
#include "PageModel/ZQText.h"
#include "PageModel/ZQTextParse.h"
#include "PageModel/ZQUndo.h"
#include "PageModel/ZQVis.h"
#include "PageModel/ZQVisList.h"

#include <cmath>
#include <cstring>
#include <new>

namespace kzr::PageModel {

namespace {

// Differences below this count as none. The tests are written as !(difference < tolerance), so a
// NaN counts as different.
constexpr float kTolerance = 5e-4f;
constexpr std::uint16_t kApostrophe = 39;
constexpr std::uint16_t kQuotation = 34;
// A replacement text's characters are plain; one more level covers any.
constexpr int kMaxReplacementDepth = 2;
// Characters one line holds at most: the pointer buffer's size stays in range.
constexpr std::int32_t kMaxLineChars = 1 << 24;

// Goes up while a ligature is written out as plain characters. At depth 2 no further replacement
// is tried, and the character is inserted in fallback mode instead.
int g_replacementDepth = 0;
// Set while an empty story gets its default paragraph, so that an insertion
// made for it does not ask for another.
bool g_inDefaultParagraph = false;

// A null font is not synthetic, so code that needs a real font has to test for null as well.
bool Synthetic(const PDF::VqnFont* font) { return font && font->synthetic; }
bool Synthetic(const ZQText* t) { return t && Synthetic(t->font); }

// A null character, a missing array and an empty array all give 0, the same as a real code 0.
std::uint16_t CodeOf(const ZQText* t) {
    return t && t->chars && t->chars->count ? zqCharEntries(t->chars)[0].code : 0;
}

ZQDoc* DocOf(const ZQTLine* line) { return line && line->page ? line->page->doc : nullptr; }

// Meant for use after a failure: when no error was recorded it still gives an error status, so a
// failed step cannot pass for success.
int Status() { return vqnGetError() ? vqnGetError() : kVqnNoMemory; }

// The document's control font for breaks, marks and tabs, made once.
PDF::VqnFont* ControlFont(ZQDoc* doc) {
    if (!doc) return nullptr;
    if (doc->controlFont) return doc->controlFont;
    // Making the font may throw. The exception is turned into a status here, and controlFont stays
    // null, so the next call tries again.
    try {
        doc->controlFont = PDF::zqDocSyntheticFont(doc);
    } catch (...) {
        VQN_SET_ERROR(kVqnNoMemory, "Control font");
        return nullptr;
    }
    return doc->controlFont;
}

void DefaultColour(ZQTextColour* handle, ZQDoc* doc) {
    ZQColour colour;
    zqColorReset(&colour);
    zqTextColourShare(handle, doc, &colour);
}

// A colour handle copied from another record must not share its private copy.
void Reshare(ZQTextColour* handle, ZQDoc* doc) {
    const ZQColour* current = zqTextColourGet(handle);
    if (!current) {
        DefaultColour(handle, doc);
        return;
    }
    // The value is taken into a local before the handle is set again, so the new colour does not
    // depend on what the handle referred to.
    ZQColour colour = *current;
    zqTextColourShare(handle, doc, &colour);
}

void SetColour(ZQTextColour* handle, ZQDoc* doc, const ZQColour* colour) {
    ZQColour copy = *colour;
    zqTextColourShare(handle, doc, &copy);
}

struct DictCopy {
    ZQDict* target;
    VqnChainBlock* pool;
    const char* skip;
};

int CopyEntry(const char* key, ZQObj* value, void* context) {
    auto* c = static_cast<DictCopy*>(context);
    // A skipped key returns 0 just like a stored one; CopyDict takes any other result for a failed
    // copy.
    if (c->skip && std::strcmp(key, c->skip) == 0) return 0;
    return zqDictPut(c->target, c->pool, key, value);
}

// A copy of the dictionary's entries (but skip) from the pool; null with the
// status when it cannot be made.
ZQDict* CopyDict(ZQDoc* doc, VqnChainBlock* pool, ZQDict* dict, const char* skip) {
    // A null dict gives an empty dictionary, not null, which lets zqTextSetUnicodeAttr add the
    // first key to a character without attributes. A copy that fails halfway is not returned.
    ZQDict* copy = zqDictCreate(doc, pool);
    if (!copy) return nullptr;
    DictCopy c{copy, pool, skip};
    if (dict && zqDictEnumContents(dict, CopyEntry, &c)) return nullptr;
    return copy;
}

ZQCharArray* OneChar(VqnChainBlock* pool, std::uint16_t code) {
    ZQCharEntry e{};
    e.code = code;
    e.displayCode = code;
    return zqCharArrayCreate(pool, &e, 1);
}

bool IsWhiteSpace(std::uint16_t c) { return vqnIsSpace(c) != 0; }

// Turns a straight quote into a curly one by looking at the character before the position: after
// white space it opens, otherwise it closes. A double quote after a space becomes 0x201C, after a
// letter 0x201D. A nonzero smart quote style stands in for the character before. At the start of
// the chain a line with a source character counts as following a space; without one the quote
// closes. A story with right-to-left text keeps the straight quote.
std::uint16_t SmartQuote(ZQTLine* line, std::int32_t pos, std::uint16_t code, bool haveSource) {
    if (zqTLChainHasRtl(zqTLChainFirst(line))) {
        zqDebugLog(__FILE__, __LINE__, "Ignoring SmartQuote request due to BIDI\n");
        return code;
    }
    bool known = true;
    std::uint16_t before = zqGetSmartQuoteStyle();
    ZQTLine* prevLine = nullptr;
    std::int32_t prevIndex = 0;
    if (!before) {
        if (zqTLPrevPos(line, pos, &prevLine, &prevIndex))
            before = zqTLUnicodeAt(prevLine, prevIndex);
        else if (haveSource)
            before = kZQTLSpace;
        else
            known = false;
    }
    const bool opening = known && IsWhiteSpace(before);
    if (code == kApostrophe) return opening ? 0x2018 : 0x2019;
    return opening ? 0x201C : 0x201D;
}

bool SameBaseName(PDF::VqnFont* a, PDF::VqnFont* b) {
    char na[kZQFontNameSize], nb[kZQFontNameSize];
    zqFontGetBaseName(a, na, sizeof na);
    zqFontGetBaseName(b, nb, sizeof nb);
    // An empty name matches nothing, so two fonts without a base name are not taken for the same
    // one.
    return na[0] && std::strcmp(na, nb) == 0;
}

// A character of the line with the Unicode in a font of the chosen font's
// base name, searched from the end of the line backwards or forwards.
ZQText* FindInLine(ZQTLine* line, PDF::VqnFont* font, std::uint16_t unicode, bool backwards) {
    for (std::int32_t k = 0; k < line->count; ++k) {
        // k counts from the end where the search starts: going backwards in a line of 5, k = 0
        // reads index 4.
        ZQText* t = line->chars[backwards ? line->count - 1 - k : k];
        if (t && t->font && !Synthetic(t) && zqTextUnicodeAt(t, 0) == unicode && SameBaseName(t->font, font))
            return t;
    }
    return nullptr;
}

// A font already used in the story for this Unicode, of the chosen font's
// name; the chosen font's replacement comes first.
PDF::VqnFont* ReuseFont(ZQTLine* line, PDF::VqnFont* font, std::uint16_t unicode) {
    // Null tells the caller to keep its own font. A font with an "OffDisc" entry is kept without a
    // search, and a replacement from the document's list is final.
    if (!font) return nullptr;
    if (zqCosGetAny(PDF::zqFontDict(font), "OffDisc")) return font;
    int replaced = 0;
    PDF::VqnFont* replacement = zqDocReplacementFont(font, DocOf(line), &replaced);
    if (replaced) return replacement;
    ZQText* found = nullptr;
    // The count runs on from the first loop into the second, so both walks together stay within
    // kZQTLMaxWalk. Earlier lines are searched first, nearest first, then this line and the ones
    // after it.
    std::int64_t steps = 0;
    for (ZQTLine* l = line->prev; l && !found && steps < kZQTLMaxWalk; l = l->prev, ++steps)
        found = FindInLine(l, font, unicode, true);
    for (ZQTLine* l = line; l && !found && steps < kZQTLMaxWalk; l = l->next, ++steps)
        found = FindInLine(l, font, unicode, false);
    if (!found) return nullptr;
    // Records in the found font's map the code that the story already uses for this Unicode.
    if (ZQCMap* map = PDF::zqFontGetCMap(found->font)) zqCMapRevLutSet(map, unicode, CodeOf(found));
    return found->font;
}

// The character typed text takes after, when the line's own neighbours give
// none: the nearest earlier character in a real font, else the story's first.
ZQText* FallbackSource(ZQTLine* line) {
    // The walk starts at the line before, so the line's own characters are passed over. The last
    // resort can itself be in a synthetic font, in which case the caller takes the paragraph's
    // colours, and it is null when the chain's first line is empty. The result may lie on another
    // page of the story.
    std::int64_t steps = 0;
    for (ZQTLine* l = line->prev; l && steps < kZQTLMaxWalk; l = l->prev, ++steps)
        for (std::int32_t k = l->count - 1; k >= 0; --k)
            if (l->chars[k] && !Synthetic(l->chars[k])) return l->chars[k];
    ZQTLine* first = zqTLChainFirst(line);
    return first && first->count > 0 ? first->chars[0] : nullptr;
}

// Codes that need no glyph from a text font; insertion skips the font search for them.
bool IsSpecial(std::int32_t code) {
    return code == kZQTLBreakNoFeed || code == kZQTLParaBreak || code == kZQTLLineBreak || code == kZQNoGlyph;
}

// Where a character put at index 0 goes in the page's visual chain.
void LinkFirst(ZQTLine* line, ZQText* text) {
    // Runs after the array and count were updated: a count of 1 means the new character is alone
    // in its line, otherwise chars[1] is the former first one. An only character goes before the
    // first character of the nearest filled line after it, else after the last one of the nearest
    // filled line before it, else to the front of the galley. Both walks end at a line of another
    // page, because the visual is linked into this page's chain.
    ZQPage* page = line->page;
    if (line->count == 1) {
        std::int64_t steps = 0;
        for (ZQTLine* l = line->next; l && steps < kZQTLMaxWalk; l = l->next, ++steps) {
            if (l->page != page) break;
            if (l->count > 0 && l->chars[0]) {
                zqVisInsertBefore(page, nullptr, text, l->chars[0]);
                return;
            }
        }
        steps = 0;
        for (ZQTLine* l = line->prev; l && steps < kZQTLMaxWalk; l = l->prev, ++steps) {
            if (l->page != page) break;
            if (l->count > 0 && l->chars[l->count - 1]) {
                zqVisInsertAfter(page, l->chars[l->count - 1], text);
                return;
            }
        }
        zqGroupPushFirst(line->galley, text);
        return;
    }
    ZQVis* former = line->chars[1];
    // The prev of a group's first child can be the group itself. Inserting after that would put
    // the character behind the group instead of inside it, so it is pushed to the group's front.
    ZQVis* before = former->prev;
    if (before && zqVisIsGroup(before) && static_cast<ZQGroup*>(before)->firstChild == former)
        zqGroupPushFirst(static_cast<ZQGroup*>(before), text);
    else if (before)
        zqVisInsertAfter(page, before, text);
    else
        zqGroupPushFirst(line->galley, text);
}

}  // namespace

// --- Decoration records ------------------------------------------------------

ZQDecoration* zqDecorationCopy(VqnChainBlock* pool, const ZQDecoration* decoration) {
    // Null comes back both for nothing to copy and for a failed allocation, so callers check for a
    // decoration first and then read null as failure.
    if (!pool || !decoration) return nullptr;
    auto* copy = static_cast<ZQDecoration*>(vqnChainAlloc(pool, kZQDecorationSize));
    if (copy) std::memcpy(copy, decoration, kZQDecorationSize);
    return copy;
}

// Compares only what has an effect: two disabled settings are equal whatever else they hold, and a
// number beside an automatic value is ignored. Stored values of 1.0 and 1.0004 are equal, 1.0 and
// 1.001 are not.
int zqDecorationsEqual(const ZQDecoration* a, const ZQDecoration* b) {
    if (a == b) return 1;
    if (!a || !b) return 0;
    for (int k = 0; k < 2; ++k) {
        const ZQDecorSetting& x = a->settings[k];
        const ZQDecorSetting& y = b->settings[k];
        if (x.enabled != y.enabled) return 0;
        if (!x.enabled) continue;
        for (int v = 0; v < 2; ++v) {
            if (x.autoValue[v] != y.autoValue[v]) return 0;
            if (!x.autoValue[v] && !(std::fabs(x.value[v] - y.value[v]) < kTolerance)) return 0;
        }
        if (x.hasColour != y.hasColour) return 0;
        if (x.hasColour && zqColorCompare(&x.colour, &y.colour) != 0) return 0;
    }
    return 1;
}

// --- Character helpers -------------------------------------------------------

int zqTextSetUnicodeAttr(ZQDoc* doc, ZQText* text, int on) {
    if (!text) return vqnClearError();
    VqnChainBlock* pool = doc ? doc->pool : nullptr;
    if (!pool) return VQN_SET_ERROR(kVqnBadContext, "No document for attributes"), kVqnBadContext;
    if (on) {
        // The key goes into a copy that then replaces the old dictionary, so other holders of the
        // old one see no change and a failure leaves the character's attributes and flag as they
        // were.
        ZQDict* own = CopyDict(doc, pool, text->attribs, nullptr);
        const ZQAtom* key = zqAtomIntern("TextIsUnicode");
        ZQObj one{};
        if (!own || !key || zqDictPut(own, pool, key->name, zqObjMakeInt(&one, 1))) return Status();
        text->attribs = own;
        text->textFlags |= kZQTextUnicode;
        return vqnClearError();
    }
    text->textFlags &= ~kZQTextUnicode;
    // Only a key held by the character's own dictionary is removed; one inherited from a parent
    // stays. A dictionary left without entries becomes null.
    ZQParaStyle* owner = nullptr;
    if (!text->attribs || !zqStyleGetInherited(text->attribs, "TextIsUnicode", &owner) || owner != text->attribs)
        return vqnClearError();
    ZQDict* own = CopyDict(doc, pool, text->attribs, "TextIsUnicode");
    if (!own) return Status();
    text->attribs = own->count > 0 ? own : nullptr;
    return vqnClearError();
}

std::int32_t zqFontCodeOfUnicode(PDF::VqnFont* font, std::uint16_t value) {
    // With no font dictionary to map through, the Unicode value itself serves as the code. Callers
    // read a negative result as "not in this font".
    if (!font || !PDF::zqFontDict(font)) return value;
    return zqFontUnicodeToCode(font, value, 0);
}

// Makes a character from a code, a size and a position alone. Codes up to 31 go into the control
// font whatever font was passed, and of these only breaks 1 and 10 get a style, derived from the
// given one. A code above 31 is mapped through a real font and fails when the font has no code for
// it. The result is in no line and no visual chain yet.
ZQText* zqTLCreateBreakChar(ZQPage* page, std::int32_t code, ZQDict* style, PDF::VqnFont* font, float size, float x,
                            float y) {
    ZQDoc* doc = page ? page->doc : nullptr;
    if (!page || !page->pool || !doc) return VQN_SET_ERROR(kVqnBadContext, "No page for a break"), nullptr;
    if (code > 31 && font && !Synthetic(font)) {
        code = zqFontCodeOfUnicode(font, static_cast<std::uint16_t>(code));
        if (code < 0) return VQN_SET_ERROR(kVqnOutOfRange, "Char not available in font"), nullptr;
    }
    ZQText* t = zqTextVisCreate(doc, page->pool, nullptr);
    if (!t) return nullptr;
    if (code <= 31 && code != -1) {
        font = ControlFont(doc);
        if (!font) return nullptr;
        if ((code == kZQTLBreakNoFeed || code == kZQTLParaBreak) && style) {
            t->style = zqStyleMakeDerivedCopy(style);
            if (!t->style) return nullptr;
        }
    }
    t->font = font;
    t->size = t->nominalSize = t->sizeCopy = size;
    t->hScale = 100.0f;
    ZQMatrix scale{size, 0, 0, size, 0, 0};
    ZQMatrix turn;
    zqMatrixPageRotation(&turn, page->rotation);
    zqMatrixMultiply(&t->matrix, &scale, &turn);
    // The position is set after the multiplication, so x and y are neither scaled by the size nor
    // turned with the page.
    t->matrix.h = x;
    t->matrix.v = y;
    const std::uint16_t c = static_cast<std::uint16_t>(code);
    // Reached by tabs, for example, which take the paragraph's fill; breaks keep the fill the new
    // visual came with.
    if (Synthetic(font) && !IsSpecial(code)) {
        if (const ZQColour* fill = zqStyleGetColour(doc, style, "Fill")) SetColour(&t->fill, doc, fill);
    }
    SetColour(&t->stroke, doc, zqTextColourGet(&t->fill));
    t->chars = OneChar(page->pool, c);
    if (!t->chars) return nullptr;
    // Layout moves the matrix it is given, so it gets a copy and the character's own matrix stays
    // at its starting point.
    ZQMatrix pen = t->matrix;
    zqTextLayoutChars(t, &pen);
    if (zqGetShowInvisibles()) t->render |= kZQTextShownInvisible;
    return t;
}

// The code: 0xE501 stays; a copy takes the template's; a code above 31
// stays Unicode while the fallback is active; otherwise it is mapped
// through the font (the paragraph's when none or a synthetic one is given).
// Control codes are not mapped: they live in the control font.
ZQText* zqTLCreateFromTemplate(ZQTLine* line, ZQText* templ, std::int32_t special, PDF::VqnFont* font,
                               const ZQColour* fill, const ZQColour* stroke, std::int32_t code, int unicode) {
    ZQPage* page = line ? line->page : nullptr;
    ZQDoc* doc = page ? page->doc : nullptr;
    if (!page || !page->pool || !doc || !templ)
        return VQN_SET_ERROR(kVqnBadContext, "No template for a character"), nullptr;
    // special has three uses: kZQSpecialCopy repeats the template's code, kZQSpecialNone uses the
    // code argument, and any other value is itself the code and overrides the argument.
    const bool copying = special == kZQSpecialCopy;
    const bool control = !copying && special != kZQSpecialNone;
    if (control) code = special;
    if (code == kZQNoGlyph || control) {
    } else if (copying) {
        // A tab leader is copied as a tab, code 9, whatever code it carries itself.
        code = zqTextIsTabLeader(templ) ? kZQTLTab : CodeOf(templ);
        if (zqGetEditFallbackActive()) unicode = 1;
    } else if (code > 31 && zqGetEditFallbackActive()) {
        unicode = 1;
    } else {
        if (!font || Synthetic(font))
            if (PDF::VqnFont* paragraph = zqStyleGetFont(zqTLParaStyle(line), 1)) font = paragraph;
        if (font && !Synthetic(font)) {
            const std::int32_t mapped = zqFontCodeOfUnicode(font, static_cast<std::uint16_t>(code));
            if (mapped == -1) return VQN_SET_ERROR(kVqnOutOfRange, "Char not available in font"), nullptr;
            // A failed check is only logged; the character is still made with the mapped code.
            if (zqFontCheckChar(font, static_cast<std::uint32_t>(mapped), 0) != 0)
                zqDebugLog(__FILE__, __LINE__, "Skipping default font for char '%c' [%0x]\n", code & 0x7F, code);
            code = mapped;
            if (zqFontGetEditKind(font) == 6 && code == kZQTLSpace) code = kZQNoGlyph;
        }
    }
    // The font lookups above can leave an error behind although the character can be made. It is
    // cleared so that a later failure reports its own status.
    vqnClearError();

    auto* t = static_cast<ZQText*>(vqnChainAlloc(page->pool, kZQVisSizeText));
    if (!t) return nullptr;
    // The raw copy also brings the template's pointers. Links, group, glyphs and split belong to
    // the template's place and are cleared; colours, attributes, code array and decoration get
    // their own copies further down. A new pointer field in ZQText needs the same decision here.
    std::memcpy(t, templ, sizeof(ZQText));
    t->next = t->prev = nullptr;
    t->group = nullptr;
    t->glyphs = nullptr;
    t->split = nullptr;
    t->seqFirst = t->seqLast = kZQVisNewSeq;
    t->font = font;
    Reshare(&t->fill, doc);
    Reshare(&t->stroke, doc);
    // The template may be on another page of the story, whose pool goes first.
    if (templ->requestedFont && !vqnChainContains(page->pool, templ->requestedFont)) {
        t->requestedFont = vqnChainStrdup(page->pool, templ->requestedFont);
        if (!t->requestedFont) return nullptr;
    }

    // A Type 3 font defines its own glyph space, so its size number does not carry over to another
    // kind of font. The horizontal scale of the template's matrix is used as the size instead.
    if (zqFontGetTypeOr0(templ->font) == kZQFontType3 && zqFontGetTypeOr0(font) != kZQFontType3) {
        float horizontal = 0, vertical = 0;
        zqMatrixScales(&templ->matrix, &horizontal, &vertical);
        if (t->size > 0.0f)
            zqTextResize(t, horizontal);
        else
            t->size = horizontal;
    }
    // Attributes of a tab leader or a deleted character are not passed on. Others are copied, so a
    // later change to the new character does not reach the template.
    if (zqTextIsTabLeader(templ) || zqTextIsDeleted(templ)) {
        t->attribs = nullptr;
    } else if (templ->attribs) {
        t->attribs = CopyDict(doc, page->pool, templ->attribs, nullptr);
        if (!t->attribs) return nullptr;
    }
    // Mode 3 is PDF's invisible text. Unless the document hides its text, an invisible template
    // must not make typed text invisible, so that mode goes back to 0, plain fill. A fill or
    // stroke argument sets the mode again below.
    if (zqDocGetHide(doc)) {
        zqTextSetRenderMode(t, 3);
        t->clipMode = 3;
    } else if ((t->render & kZQTextRenderMask) == 3) {
        zqTextSetRenderMode(t, 0);
    }
    t->lineEnd = 0;

    const std::uint16_t c = static_cast<std::uint16_t>(code);
    if (control) {
        t->spacing[3] = 0.0f;
        // Marks, line breaks and the no-glyph code belong in the control font in every case,
        // breaks 1 and 10 only when not stored as Unicode. Since the paragraph's style hangs on
        // its break, a new break gets a style derived from the current paragraph's.
        if (c == kZQTLMarkRtl || c == kZQTLMarkLtr || c == kZQNoGlyph || c == kZQTLLineBreak) {
            t->font = ControlFont(doc);
        } else if ((c == kZQTLBreakNoFeed || c == kZQTLParaBreak) && !unicode) {
            t->font = ControlFont(doc);
            if (ZQParaStyle* paragraph = zqTLParaStyle(line)) {
                t->style = zqStyleMakeDerivedCopy(paragraph);
                if (!t->style) return nullptr;
            }
        }
        if (!t->font) return nullptr;
        if (c != kZQNoGlyph && c != kZQTLSpace) DefaultColour(&t->fill, doc);
        t->rise = 0.0f;
    } else {
        // The colour of a break or mark says nothing about text colour, so a visible character
        // made from such a template starts from the default fill or the paragraph's.
        const bool templateMark = Synthetic(templ) && zqTextUnicodeAt(templ, 0) != kZQTLSpace;
        if (IsSpecial(c)) {
            if (templateMark && t->font && !Synthetic(t->font)) DefaultColour(&t->fill, doc);
        } else if (t->font) {
            if (Synthetic(t->font)) {
                ZQParaStyle* paragraph = zqTLParaStyle(line);
                if (PDF::VqnFont* f = zqStyleGetFont(paragraph, 1)) t->font = f;
                if (const ZQColour* pf = zqStyleGetColour(doc, paragraph, "Fill"))
                    SetColour(&t->fill, doc, pf);
                else
                    DefaultColour(&t->fill, doc);
            } else if (templateMark) {
                DefaultColour(&t->fill, doc);
            }
        }
        // The PDF render mode follows from the colours given: both give 2 (fill, then stroke),
        // fill alone 0, stroke alone 1. With neither, the mode and colours settled above stay.
        if (fill && stroke) {
            zqTextSetRenderMode(t, 2);
            SetColour(&t->fill, doc, fill);
            SetColour(&t->stroke, doc, stroke);
        } else if (fill) {
            zqTextSetRenderMode(t, 0);
            SetColour(&t->fill, doc, fill);
        } else if (stroke) {
            zqTextSetRenderMode(t, 1);
            SetColour(&t->stroke, doc, stroke);
        }
        if (zqGetShowInvisibles()) t->render |= kZQTextShownInvisible;
    }

    t->chars = OneChar(page->pool, c);
    if (!t->chars) return nullptr;
    // A style marked as a soft hyphen belongs to the template alone; the new character takes that
    // style's parent.
    if (t->style && zqStyleGetInherited(t->style, "SoftHyphen", nullptr)) t->style = zqStyleGetParent(t->style);
    if (templ->decoration) {
        t->decoration = zqDecorationCopy(page->pool, static_cast<const ZQDecoration*>(templ->decoration));
        if (!t->decoration) return nullptr;
    }
    t->textFlags &= ~kZQTextDeleted;
    if (zqTextSetUnicodeAttr(doc, t, unicode)) return nullptr;
    return t;
}

// Index 0 puts the character first, index == count appends it. The array and count are changed
// before the visual is linked, because LinkFirst reads both in their new state.
int zqTLPutChar(ZQTLine* line, std::int32_t index, ZQText* text) {
    if (!line || !text) return VQN_SET_ERROR(kVqnBadContext, "No line or character"), kVqnBadContext;
    if (!line->buffer) return VQN_SET_ERROR(kVqnBadContext, "Line without a buffer"), kVqnBadContext;
    if (index < 0 || index > line->count) return VQN_SET_ERROR(kVqnOutOfRange, "zqTLPutChar"), kVqnOutOfRange;
    if (line->count >= kMaxLineChars) return VQN_SET_ERROR(kVqnLimitExceeded, "Line too long"), kVqnLimitExceeded;
    // A pointer counts as 8 bytes: with 3 characters in the line, 32 bytes are needed, and a
    // buffer of exactly 32 is already grown.
    const std::int64_t needed = (static_cast<std::int64_t>(line->count) + 1) * 8;
    if (needed >= vqnBufferLength(line->buffer)) {
        if (!vqnBufferReserve(line->buffer, 8)) return Status();
        if (needed > vqnBufferLength(line->buffer) && !vqnBufferReserve(line->buffer, 8)) return Status();
    }
    // Growing may move the data, so the pointer is fetched again before the array is touched.
    line->chars = static_cast<ZQText**>(vqnBufferData(line->buffer));
    std::memmove(line->chars + index + 1, line->chars + index, sizeof(ZQText*) * (line->count - index));
    line->chars[index] = text;
    ++line->count;

    // Each character from the new one on is laid out at the pen position
    // after the one before it.
    ZQMatrix pen{};
    // At index 0 there is no pen yet, so the new character stays where its own matrix puts it and
    // the rest follow. If it stands at h = 100 and its layout moves the pen to 106, the former
    // first character goes to 106. Only the position is handed on; each character keeps its own
    // scale.
    bool havePen = false;
    if (index > 0) {
        pen = line->chars[index - 1]->matrix;
        zqTextLayoutChars(line->chars[index - 1], &pen);
        havePen = true;
    }
    for (std::int32_t k = index; k < line->count; ++k) {
        ZQText* t = line->chars[k];
        if (havePen) {
            t->matrix.h = pen.h;
            t->matrix.v = pen.v;
        }
        pen = t->matrix;
        zqTextLayoutChars(t, &pen);
        havePen = true;
    }

    if (index > 0)
        zqVisInsertAfter(line->page, line->chars[index - 1], text);
    else
        LinkFirst(line, text);
    // The boxes are brought up to date at once, and the two flags are set afterwards so that they
    // are still on when the function returns.
    zqTLLayout(line);
    line->modified = 1;
    line->needsLayout = 1;
    zqMarkFormGroupsChanged(text);
    return vqnClearError();
}

// The code is Unicode. A null line or a negative pos does nothing and succeeds; a pos past the end
// is cut to count. A null font, null colours or a size of 0 leave the choice to the source
// character or the paragraph.
int zqTLInsertChar(ZQTLine* line, std::int32_t pos, std::uint16_t code, PDF::VqnFont* font, const ZQColour* fill,
                   const ZQColour* stroke, float size) {
    if (!line || pos < 0) return vqnClearError();
    ZQDoc* doc = DocOf(line);
    ZQGlobal* g = zqGetGlobal();
    if (!doc || !g) return VQN_SET_ERROR(kVqnBadContext, "No document for the line"), kVqnBadContext;
    if (pos > line->count) pos = line->count;
    // Kept as passed, because font changes below. The characters of a replacement text choose
    // their fonts from the caller's request, not from the font tried for the ligature.
    PDF::VqnFont* const asked = font;

    ZQText* unshown = nullptr;
    ZQText* source = zqTLStyleSource(line, pos, &unshown);
    if (!source) source = FallbackSource(line);
    if (!source && line->count == 0 && !g_inDefaultParagraph) {
        // An empty story: its default paragraph gives the template.
        g_inDefaultParagraph = true;
        const int status = zqTLDefaultParagraph(line);
        g_inDefaultParagraph = false;
        if (status) return status;
        // A paragraph break asked for is the one the paragraph now ends with.
        if ((code == kZQTLBreakNoFeed || code == kZQTLParaBreak) && line->count == 1 &&
            zqTLIsBreak(line->chars[0])) {
            // Recoding the lone break keeps the count at 1; inserting the requested break as well
            // would leave the empty story with two.
            ZQCharEntry& e = zqCharEntries(line->chars[0]->chars)[0];
            e.code = e.displayCode = code;
            ++g->editInsertCount;
            return vqnClearError();
        }
        // pos was cut to 0 while the line was empty, so the character goes in before the new
        // break.
        source = FallbackSource(line);
        if (pos > line->count) pos = line->count;
    }
    if (!source) return VQN_SET_ERROR(kVqnBadContext, "Nothing to take a style from"), kVqnBadContext;

    ZQColour paraFill, paraStroke;
    // A source in a synthetic font gives no text colour, so the paragraph's colours are used. A
    // stroke of kind 0 means none; stroke then stays null and the character is only filled.
    if (!fill && !stroke && (!source || Synthetic(source))) {
        zqTLParaColours(line, &paraFill, &paraStroke);
        fill = &paraFill;
        if (paraStroke.kind != 0) stroke = &paraStroke;
    }
    if (!font && source) font = source->font;

    // Comes before the font search, since the curly quote is another character and the font has to
    // have that one.
    if ((code == kApostrophe || code == kQuotation) && zqGetSmartQuotes())
        code = SmartQuote(line, pos, code, source != nullptr);

    // zqTLCreateFromTemplate reads this flag to decide whether the code stays Unicode. It is
    // changed for this one character only, so an exit added after the font search has to put the
    // old value back.
    const std::int32_t fallbackBefore = g->editFallbackActive;
    char requested[kZQFontNameSize] = "";
    std::int32_t special = kZQSpecialNone;
    if (IsSpecial(code)) {
        special = code;
    } else {
        PDF::VqnFont* reused = ReuseFont(line, font, code);
        if (reused && reused != font) font = reused;
        if (!font || Synthetic(font)) {
            float unused = 0;
            font = zqTLInsertFont(line, pos, nullptr, &unused);
        }
        const bool has = font && zqFontCheckChar(font, code, 1) == 0;
        vqnClearError();
        // The choices run from best to last resort: the font itself, another font of the document
        // with the wanted name remembered in requested, the no-glyph code for a space, the plain
        // text of a ligature, and finally fallback mode, which keeps the Unicode value as the
        // code.
        if (has) {
            g->editFallbackActive = 0;
        } else if (PDF::VqnFont* other = font ? zqDocFontForChar(doc, font, code) : nullptr;
                   other && other != font) {
            zqFontGetBaseName(font, requested, sizeof requested);
            font = other;
        } else if (code == kZQTLSpace) {
            code = kZQNoGlyph;
        } else if (const char* text = vqnLigatureText(code); text && g_replacementDepth < kMaxReplacementDepth) {
            ++g_replacementDepth;
            int status = 0;
            // A ligature with the text "fi" at pos 4 becomes f at 4 and i at 5. The first failure
            // ends the loop, and characters already inserted stay.
            for (std::int32_t k = 0; text[k] && !status; ++k)
                status = zqTLInsertChar(line, pos + k, static_cast<unsigned char>(text[k]), asked, fill, stroke, size);
            --g_replacementDepth;
            return status;
        } else {
            g->editCharFlag = 1;
            g->editFallbackActive = 1;
        }
    }
    vqnClearError();
    // A character without a font could be neither laid out nor written.
    if (special == kZQSpecialNone && !font && !(font = zqDocGetFallbackFont(doc))) {
        g->editFallbackActive = fallbackBefore;
        return VQN_SET_ERROR(kVqnNotAvailable, "No font for the character"), kVqnNotAvailable;
    }

    ZQText* t = zqTLCreateFromTemplate(line, source, special, font, fill, stroke, code, 0);
    if (!t) {
        g->editFallbackActive = fallbackBefore;
        return Status();
    }
    if (requested[0]) {
        t->requestedFont = vqnChainStrdup(line->page->pool, requested);
        if (!t->requestedFont) {
            g->editFallbackActive = fallbackBefore;
            return Status();
        }
    }
    // The character met that its font cannot show is closer to the typed text than the source, so
    // its decoration and attributes replace the ones copied from the template.
    if (unshown) {
        if (unshown->decoration) {
            t->decoration = zqDecorationCopy(line->page->pool, static_cast<const ZQDecoration*>(unshown->decoration));
            if (!t->decoration) {
                g->editFallbackActive = fallbackBefore;
                return Status();
            }
        }
        if (unshown->attribs) {
            t->attribs = CopyDict(doc, line->page->pool, unshown->attribs, nullptr);
            if (!t->attribs) {
                g->editFallbackActive = fallbackBefore;
                return Status();
            }
        }
    }
    g->editFallbackActive = fallbackBefore;
    if ((code == kZQTLSpace || code == kZQNoGlyph) && source) {
        source->spacing[0] = 0.0f;
        source->spacing[1] = 0.0f;
    }

    // Matters for pos 0 only, where zqTLPutChar has no pen to start from; at any later index it
    // overwrites both coordinates.
    t->matrix.v = line->originY;
    if (pos == 0) t->matrix.h = line->originX;
    // The following line now starts a paragraph, which can change its layout.
    if (code == kZQTLParaBreak && line->next) line->next->needsLayout = 1;
    // A size of 0, a negative one or one under the tolerance counts as not given and leaves the
    // size taken from the source.
    if (size > 0.0f && !(std::fabs(size) < kTolerance)) {
        zqTextResize(t, size);
        t->sizeCopy = size;
    }
    if (const int status = zqTLPutChar(line, pos, t)) return status;
    ++g->editInsertCount;
    // Recorded once the character is in the line, with the code finally used, such as a curly
    // quote for a straight one. The status returned is the undo log's, so an error here comes with
    // the character already in place.
    return zqTLUndoRecordEdit(doc->undoLog, kZQUndoCharInserted, line, pos, code);
}

// A break that ends the line stays last. Other characters go in before it: in a line of 5 ending
// with a break the new one gets index 4 and the break moves to 5. Asking for break 1 or 10 only
// recodes the one there.
int zqTLAppendChar(ZQTLine* line, std::uint16_t code) {
    if (!line) return vqnClearError();
    ZQText* last = line->count > 0 ? line->chars[line->count - 1] : nullptr;
    const bool endsWithBreak = last && zqTLIsBreak(last);
    if (endsWithBreak && (code == kZQTLBreakNoFeed || code == kZQTLParaBreak)) {
        ZQCharEntry& e = zqCharEntries(last->chars)[0];
        e.code = e.displayCode = code;
        if (code == kZQTLParaBreak) {
            // A paragraph's style hangs on its break, so a break turned into code 10 needs a style
            // of its own, derived from the paragraph's.
            if (ZQParaStyle* paragraph = zqTLParaStyle(line)) {
                ZQParaStyle* style = zqStyleMakeDerivedCopy(paragraph);
                if (!style) return Status();
                last->style = style;
            }
        }
        line->modified = 1;
        line->needsLayout = 1;
        return vqnClearError();
    }
    return zqTLInsertChar(line, endsWithBreak ? line->count - 1 : line->count, code, nullptr, nullptr, nullptr, 0.0f);
}

}  // namespace kzr::PageModel
