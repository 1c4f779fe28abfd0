/*
 * Turns a string from page content into a text visual, and lays out the characters of an existing
 * one again. zqTextRenderMatrix must have combined size, scaling, rise and the page matrices into
 * ts->trm before zqTextParse reads it. zqTextParse then copies the characters into the page's
 * pool, places them, takes over what the context has pending and links the visual in at
 * page->insertion. It finally moves the translation of ts->trm to the end of the run, so the next
 * string continues there. zqTextLayoutChars does the same placing for a matrix supplied by its
 * caller. Numbers that are not finite are replaced by 0 along the way.
 */
#include "PageModel/ZQTextParse.h"

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnFont.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQFont.h"
#include "PageModel/ZQGState.h"
#include "PageModel/ZQGroup.h"
#include "PageModel/ZQObj.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQParaStyle.h"
#include "PageModel/ZQPathPage.h"
#include "PageModel/ZQText.h"
#include "PageModel/ZQVis.h"
#include "PageModel/ZQVisList.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kzr::PageModel {

namespace {

constexpr float kTiny = 0.0005f;
constexpr std::int32_t kMaxBreaks = 255;
// In the units of zqFontGetAdvance, for fonts without a usable space of their own.
constexpr float kDefaultSpaceWidth = 270.0f;

float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

void FiniteMatrix(ZQMatrix* m) {
    for (float* v : {&m->a, &m->b, &m->c, &m->d, &m->h, &m->v}) *v = Finite(*v);
}

// Spacing is in text space and Trm scales by the size: the spacing term
// is the spacing over the size. At size 0 the glyphs collapse to a point,
// and so does the spacing, instead of dividing by zero.
float OverSize(float spacing, float size) { return std::fabs(size) >= kTiny ? spacing / size : 0.0f; }

VqnPoint Map(const ZQMatrix& m, float x, float y) {
    VqnPoint p;
    zqMatrixApply(&p.x, &p.y, &m, x, y);
    p.x = Finite(p.x);
    p.y = Finite(p.y);
    return p;
}

// The character's start and end on the baseline of the matrix.
void Place(ZQCharEntry& e, const ZQMatrix& m, float x0, float x1) {
    const VqnPoint p = Map(m, x0, 0), q = Map(m, x1, 0);
    e.startX = p.x;
    e.startY = p.y;
    e.endX = q.x;
    e.endY = q.y;
}

// Factor from glyph units to text units: at 0.001 an advance of 500 becomes 0.5. FontD is its
// vertical counterpart.
float FontA(const PDF::VqnFont* font) {
    const float* m = PDF::zqFontGetMatrix(font);
    return m ? Finite(m[0]) : 0.001f;
}

float FontD(const PDF::VqnFont* font) {
    const float* m = PDF::zqFontGetMatrix(font);
    return m ? Finite(m[3]) : 0.001f;
}

PDF::VqnFontBox FontBox(PDF::VqnFont* font) {
    PDF::VqnFontBox box = zqFontGetTypeOr0(font) == kZQFontType3 ? PDF::zqFontType3BBox(font) : PDF::zqFontBBox(font);
    for (double* v : {&box.x1, &box.y1, &box.x2, &box.y2})
        if (!std::isfinite(*v)) *v = 0.0;
    return box;
}

// The corners run from bottom to top at the start, then from top to bottom at the end of the
// advance. Both the visual's quad and savedQuad are set, so they agree after a layout.
void SetQuad(ZQText* text, const ZQMatrix& m, float bottom, float top, float advance) {
    const VqnPoint p0 = Map(m, 0, bottom), p1 = Map(m, 0, top), p2 = Map(m, advance, top), p3 = Map(m, advance, bottom);
    const VqnQuad quad{p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y};
    zqVisSetQuad(text, &quad);
    text->savedQuad = quad;
}

// Markers are known by their four reserved coordinates, not by code 0xFFFC, so a character of the
// content that has this code is still laid out.
bool IsMarker(const ZQCharEntry& e) {
    return e.startX == kZQMarkerStartX && e.startY == kZQMarkerStartY && e.endX == kZQMarkerEndX &&
           e.endY == kZQMarkerEndY;
}

bool SpaceLike(PDF::VqnFont* font, std::uint16_t code) {
    const std::uint16_t u = zqFontCodeToUnicode(font, code);
    return u == 0x20 || u == kZQNoGlyph;
}

// Run spacing wider than the font's space would read as word gaps: a
// marker after each such character lets the run split there.
void Adjust(ZQText* text, ZQTextState* ts, VqnChainBlock* pool) {
    // Works in thousandths of the font size. With the default space of 270, a character spacing of
    // 3 at size 10 gives 300 and so markers, while a spacing of 2 gives 200 and none.
    ZQCharArray* chars = text->chars;
    const std::uint64_t n = chars ? chars->count : 0;
    if (n < 2) return;
    PDF::VqnFont* font = text->font;
    float f = kDefaultSpaceWidth;
    const std::int32_t spaceCode = zqFontUnicodeToCode(font, 0x20, 0);
    if (spaceCode >= 0 && spaceCode != kZQNoGlyph) {
        int missing = 0;
        const float w = zqFontGetAdvance(font, spaceCode, &missing);
        if (!missing && w != 0.0f) f = w;
    }
    // Keeps the two divisions below finite. The 0.1 is written into the text state itself, not
    // into a local copy.
    if (std::fabs(ts->fontSize) < kTiny) ts->fontSize = 0.1f;
    const float h = ts->charSpacing * 1000.0f / ts->fontSize;
    // Only code 0x20 is measured with the word spacing added. It still gets no marker where the
    // font maps it to a space.
    const float g = h + std::trunc(1000.0f * ts->wordSpacing / ts->fontSize);
    const ZQCharEntry* in = zqCharEntries(chars);
    // Count first: the work area has a fixed size.
    std::uint64_t inserts = 0;
    // The last character has no successor and so gets no marker. This condition and the one in the
    // copying loop must stay the same, since the new array has room for exactly the inserts
    // counted here.
    for (std::uint64_t k = 0; k + 1 < n; ++k) {
        const bool wide = in[k].code == 0x20 ? f < g : f < h;
        if (wide && !SpaceLike(font, in[k].code) && !SpaceLike(font, in[k + 1].code)) ++inserts;
    }
    // A run that would outgrow the limit keeps its characters without markers. A failed allocation
    // below ends the same way, and the caller still reports success.
    if (inserts == 0 || n + inserts > kZQTextWorkEntries) return;
    ZQCharArray* out = zqCharArrayAlloc(pool, n + inserts, "zqTextParse", __LINE__);
    if (!out) return;
    ZQCharEntry* e = zqCharEntries(out);
    std::uint64_t j = 0;
    for (std::uint64_t k = 0; k < n; ++k) {
        e[j++] = in[k];
        if (k + 1 >= n) break;
        const bool wide = in[k].code == 0x20 ? f < g : f < h;
        if (wide && !SpaceLike(font, in[k].code) && !SpaceLike(font, in[k + 1].code)) {
            // The marker starts as a copy of the character before it, so its remaining fields hold
            // valid values.
            ZQCharEntry marker = in[k];
            marker.code = marker.displayCode = 0xFFFC;
            marker.startX = kZQMarkerStartX;
            marker.startY = kZQMarkerStartY;
            marker.endX = kZQMarkerEndX;
            marker.endY = kZQMarkerEndY;
            e[j++] = marker;
        }
    }
    out->count = j;
    text->chars = out;
}

std::int32_t LastTextBegin(const ZQPage* page) {
    return page->spans && page->spanCount > 0 ? page->spans[page->spanCount - 1].begin : 0;
}

}  // namespace

void zqTextRenderMatrix(const ZQGState* gs, ZQTextState* ts) {
    if (!gs || !ts) return;
    const float size = Finite(ts->fontSize);
    const float scaling = Finite(gs->horizontalScaling);
    // Rows of the PDF text parameters: size 12 with scaling 50 gives a = 6 and d = 12. The scaling
    // narrows the text but leaves its height.
    const ZQMatrix params{size * scaling / 100.0f, 0, 0, size, 0, Finite(ts->rise)};
    ZQMatrix m;
    // The order is parameters, text matrix, then page matrix; matrix products do not commute. The
    // second call passes m as both result and input, so zqMatrixMultiply has to allow that.
    zqMatrixMultiply(&m, &params, &gs->textMatrix);
    zqMatrixMultiply(&m, &m, &gs->ctm);
    FiniteMatrix(&m);
    ts->trm = m;
}

int zqTextParse(ZQParseContext* context, const ZQCharArray* chars, int adjust, int multiByte) {
    // An empty string makes no visual and leaves the context's pending tabs, breaks and flags for
    // the next string.
    if (!chars || chars->count == 0) return vqnClearError();
    ZQPage* page = context ? context->page : nullptr;
    ZQPathPage* state = page && page->gstate ? zqPathPageState(page) : nullptr;
    if (!state) return VQN_SET_ERROR(kVqnBadContext, "Bad context for page marking command"), kVqnBadContext;
    ZQGState* gs = page->gstate;
    ZQTextState* ts = &state->text;
    ZQDoc* doc = page->doc ? page->doc : context->doc;
    // Untrusted settings: whatever is not a number counts as 0.
    ts->charSpacing = Finite(ts->charSpacing);
    ts->wordSpacing = Finite(ts->wordSpacing);
    ts->rise = Finite(ts->rise);
    ts->fontSize = Finite(ts->fontSize);
    FiniteMatrix(&ts->trm);

    // The visual comes from the page's pool, so the error returns below have nothing to free. It
    // becomes part of the page only at the insertion near the end.
    ZQText* text = zqTextVisCreate(doc, page->pool, zqParseCurrentOC(context));
    if (!text) return vqnGetError() ? vqnGetError() : kVqnNoMemory;
    text->breakIndex = -1;
    text->font = ts->font;
    text->render = static_cast<std::uint8_t>(ts->renderMode & kZQTextRenderMask);
    zqVisSetSeq(text, static_cast<std::uint32_t>(page->elementIndex));
    text->textBegin = LastTextBegin(page);
    // Mode 3 is PDF's invisible text; its runs get no split markers.
    if ((ts->renderMode & kZQTextRenderMask) == 3) adjust = 0;

    int status = zqGStateAttach(page, text);
    if (status) return status;

    ZQColour fill = gs->fillColour, stroke = gs->strokeColour;
    // A colour of kind 0 borrows kind and component count from the other one but keeps its own
    // component values. If both are 0, nothing changes.
    if (fill.kind == 0) {
        fill.kind = stroke.kind;
        fill.count = stroke.count;
    }
    if (stroke.kind == 0) {
        stroke.kind = fill.kind;
        stroke.count = fill.count;
    }
    if ((status = zqTextColourShare(&text->fill, doc, &fill)) || (status = zqTextColourShare(&text->stroke, doc, &stroke)))
        return status;

    text->lineWidth = Finite(gs->lineWidth);
    text->lineJoin = state->line.join;
    text->lineCap = state->line.cap;
    text->spacing[0] = ts->charSpacing;
    // Copied before ts->trm is moved on, so the visual keeps the matrix of its start.
    text->matrix = ts->trm;
    text->rise = ts->rise;
    // Tabs, tab values and the further count are handed over and reset, so that they belong to one
    // visual and do not show up again on the next.
    text->tabCount = context->pendingTabs;
    context->pendingTabs = 0;
    text->tabValues[0] = context->tabValues[0];
    text->tabValues[1] = context->tabValues[1];
    context->tabValues[0] = context->tabValues[1] = 0.0f;
    text->further = context->further;
    context->further = 0;
    text->textFlags |= context->flags;

    // The count must fit the visual's byte field: 300 would be stored as 44.
    if (context->pendingBreaks > kMaxBreaks) {
        VQN_SET_ERROR(kVqnLimitExceeded, "Parse Info lineBreakCount %u > 255",
                      static_cast<unsigned>(context->pendingBreaks));
        return kVqnLimitExceeded;
    }
    text->breakCount = static_cast<std::uint8_t>(context->pendingBreaks);
    context->pendingBreaks = 0;

    if (context->attribDict) {
        text->attribs = zqDocKeepDict(doc, context->attribDict);
        // Presence of the integer is enough; its value is not read.
        if (text->attribs && zqDictGetObj(text->attribs, "TextIsUnicode", kZQInt)) {
            text->textFlags |= kZQTextUnicode;
            zqDebugLog(__FILE__, __LINE__, "Undefined chars (unicode) detected in existing text\n");
        }
    }

    // Placing writes coordinates into the entries, so this must be the visual's own copy; the
    // caller's array is const.
    text->chars = zqCharArrayCreate(page->pool, zqCharEntries(chars), chars->count);
    if (!text->chars) return vqnGetError() ? vqnGetError() : kVqnNoMemory;
    // PDF applies word spacing to the single-byte code 32, not to a 32 inside a multi-byte code.
    text->spacing[1] = multiByte ? 0.0f : ts->wordSpacing;

    const ZQMatrix& trm = ts->trm;
    PDF::VqnFont* font = ts->font;
    // Without a font this stays the origin: the visual gets no placed characters, quad or size,
    // and the text position does not move.
    VqnPoint end = Map(trm, 0, 0);
    if (font) {
        const float a = FontA(font);
        const float size = ts->fontSize;
        // Widths and spacing are summed apart because they scale differently, by the font matrix
        // and by one over the size. With a = 0.001, two widths of 500, spacing 1 and size 10, the
        // second character starts at 0.5 + 0.1 = 0.6 and ends at 1.1.
        double W = 0.0, S = 0.0;
        float last = 0.0f;
        ZQCharEntry* e = zqCharEntries(text->chars);
        for (std::uint64_t k = 0; k < text->chars->count; ++k) {
            int missing = 0;
            const float w = Finite(zqFontGetAdvance(font, e[k].code, &missing));
            const float s = text->spacing[0] + (e[k].code == 32 ? text->spacing[1] : 0.0f);
            const auto x0 = static_cast<float>(a * W + OverSize(static_cast<float>(S), size));
            Place(e[k], trm, x0, x0 + a * w);
            W += w;
            S += s;
            last = s;
        }
        // The run end includes the spacing after the last character, since the next string starts
        // beyond it, but the quad leaves it out. In the example above the run ends at 1.2 and the
        // advance is 1.1.
        const auto runEnd = Finite(static_cast<float>(a * W + OverSize(static_cast<float>(S), size)));
        end = Map(trm, runEnd, 0);
        const float advance = Finite(runEnd - OverSize(last, size));
        const float d = FontD(font);
        const PDF::VqnFontBox box = FontBox(font);
        // With the usual 0.001 the top is 1, one full size above the baseline. Fonts with a matrix
        // near 1 or larger take the top of their box instead.
        const float top = d < 0.9f ? 1000.0f * d : static_cast<float>(box.y2) * d;
        const float bottom = static_cast<float>(box.y1) * d;
        SetQuad(text, trm, Finite(bottom), Finite(top), advance);

        // The length of the vertical axis is the size as seen on the page. Below 1 the font's box
        // may carry the real scale: 0.01 with a box 1000 high gives 10, which is taken, while 0.5
        // gives 500, which is not below 40, and stays 0.5.
        float l = std::hypot(trm.c, trm.d);
        if (l < 1.0f) {
            const auto h = static_cast<float>(box.y2 - box.y1);
            const float l2 = Finite(std::fabs(h) * l);
            if (l2 < 40.0f) l = l2;
        }
        l = Finite(l);
        state->effectiveSize = l;
        text->size = l;
        text->nominalSize = ts->fontSize;
        text->hScale = Finite(gs->horizontalScaling);

        if (adjust && l != 0.0f) {
            if (text->chars->count == 0) {
                zqDebugLog(__FILE__, __LINE__, "*** adjustText reduced string to NULL\n");
                return vqnClearError();
            }
            // Must follow the placing loop, which would otherwise overwrite the reserved
            // coordinates of the markers.
            Adjust(text, ts, page->pool);
        }
    }
    context->flags = 0;

    if ((text->render & kZQTextRenderMask) == 7) {
        ZQVis* clip = gs->clip;
        // Mode 7 text adds to the clip. A run of such strings shares one clip group: it is opened
        // for the first, and later ones find a text as the current clip. The group is opened
        // before page->insertion is read below.
        if (!clip || clip->kind != kZQVisText) {
            ZQGroup* group = nullptr;
            if ((status = zqGroupOpenClip(page, &group))) return status;
        }
        gs->clip = text;
    }

    zqVisInsertAfter(page, page->insertion, text);
    page->insertion = text;
    // Only the translation moves; scale and rotation stay for the next string.
    ts->trm.h = end.x;
    ts->trm.v = end.y;
    return vqnClearError();
}

// The matrix is both input and output: it comes back at the run's end, ready for the character
// that follows. With a font or characters lacking it is left as it was. The text's own matrix is
// not changed here.
void zqTextLayoutChars(ZQText* text, ZQMatrix* matrix) {
    if (!text || !matrix || !text->font || !text->chars) return;
    PDF::VqnFont* font = text->font;
    FiniteMatrix(matrix);
    if (text->rise != 0.0f) {
        // The rise shifts the origin at right angles to the baseline. With rise 0.5 and size 12,
        // level text moves up by 6, and text turned by 90 degrees moves by 6 towards smaller h.
        const float angle = zqMatrixAngle(matrix);
        const float r = Finite(text->rise * text->size);
        matrix->h = Finite(matrix->h - r * std::sin(angle));
        matrix->v = Finite(matrix->v + r * std::cos(angle));
    }
    const float a = FontA(font);
    const float n = text->nominalSize;
    const bool unicode = zqTextIsUnicode(text) != 0;
    double W = 0.0, S = 0.0;
    float last = 0.0f;
    bool first = true;
    ZQCharEntry* e = zqCharEntries(text->chars);
    for (std::uint64_t k = 0; k < text->chars->count; ++k) {
        // Markers take no width and keep their reserved coordinates. They also leave first set, so
        // a tab leader's width goes to a real character.
        if (IsMarker(e[k])) continue;
        // Advances are looked up by font code, so characters stored as Unicode are mapped first.
        const std::int32_t code = unicode ? zqFontUnicodeToCode(font, e[k].code, 0) : e[k].code;
        int missing = 0;
        float w = Finite(zqFontGetAdvance(font, code, &missing));
        float s = text->spacing[0];
        if (first && zqTextIsTabLeader(text) && a != 0.0f) {
            // Chooses the width that makes the advance equal to the tab position: tabPos 36 at a =
            // 0.001 gives 36000, and 36 again once multiplied by a. Character spacing is left out
            // so as not to push the end past the tab.
            w = Finite(text->tabPos / a);
            s = 0.0f;
        }
        // Unlike zqTextParse, this gives word spacing to kZQNoGlyph as well as to 32.
        if (e[k].code == 32 || e[k].code == kZQNoGlyph) s += text->spacing[1];
        // A nominal size of exactly 0 uses the spacing undivided. The run end and the advance
        // below follow the same rule, so that they agree with the placed characters.
        const auto x0 = static_cast<float>(a * W + (n != 0.0f ? OverSize(static_cast<float>(S), n) : S));
        Place(e[k], *matrix, x0, x0 + a * w);
        W += w;
        S += s;
        last = s;
        first = false;
    }
    const auto runEnd = Finite(static_cast<float>(a * W + (n != 0.0f ? OverSize(static_cast<float>(S), n) : S)));
    const float advance = Finite(runEnd - (n != 0.0f ? OverSize(last, n) : last));
    const VqnPoint end = Map(*matrix, runEnd, 0);
    const float d = FontD(font);
    const PDF::VqnFontBox box = FontBox(font);
    float top;
    if (zqFontGetTypeOr0(font) == kZQFontType3) {
        const auto height = static_cast<float>(box.y2 - box.y1);
        // Type 3 fonts choose their own units: a box 1000 high at d = 0.001 gives a top of 1, and
        // a box no higher than 1 uses d alone.
        top = height > 1.0f ? d * height : d;
    } else {
        top = 1000.0f * d;
    }
    SetQuad(text, *matrix, Finite(static_cast<float>(box.y1) * d), Finite(top), advance);
    matrix->h = end.x;
    matrix->v = end.y;
}

// Works on the visual inserted last. If its characters lie outside the page's pool they are copied
// into it, so that they live as long as the page's other data. Calling it again changes nothing,
// and a missing page or another kind of visual counts as success.
int zqTextOwnChars(ZQPage* page) {
    ZQVis* vis = page ? page->insertion : nullptr;
    if (!vis || vis->kind != kZQVisText) return vqnClearError();
    auto* text = static_cast<ZQText*>(vis);
    if (!text->chars || vqnChainContains(page->pool, text->chars)) return vqnClearError();
    ZQCharArray* copy = vqnCharArrayDup(text->chars, page->pool);
    if (!copy) return vqnGetError() ? vqnGetError() : kVqnNoMemory;
    text->chars = copy;
    return vqnClearError();
}

void zqTextSetBreakIndex(ZQText* text, std::int32_t value) {
    if (text) text->breakIndex = value;
}

}  // namespace kzr::PageModel
