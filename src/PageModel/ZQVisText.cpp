// What the visual list, groups and graphics states read of text visuals,
// and the creator of text visuals.
#include "PageModel/ZQVisKinds.h"

#include <cstdlib>

#include "PageModel/VqnFont.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/ZQColour.h"
#include "PageModel/ZQText.h"
#include "PageModel/ZQVis.h"

namespace kzr::PageModel {

namespace {

const ZQText* Text(const ZQVis* v) { return static_cast<const ZQText*>(v); }
ZQText* Text(ZQVis* v) { return static_cast<ZQText*>(v); }

}  // namespace

// The render byte holds more than the mode, so only the bits under kZQTextRenderMask are answered.
std::uint8_t zqvTextRenderMode(const ZQVis* text) { return Text(text)->render & kZQTextRenderMask; }

void zqvSetTextRenderMode(ZQVis* text, std::uint8_t mode) { zqTextSetRenderMode(Text(text), mode); }

std::uint32_t zqvTextFlags(const ZQVis* text) { return Text(text)->textFlags; }

const ZQMatrix* zqvTextMatrix(const ZQVis* text) { return &Text(text)->matrix; }

// A text with no font answers 0, the same as one whose font is not synthetic.
int zqvTextSynthetic(const ZQVis* text) {
    const PDF::VqnFont* font = Text(text)->font;
    return font && font->synthetic ? 1 : 0;
}

int zqvTextFills(const ZQVis* text) { return zqTextFillVisible(Text(text)); }

int zqvTextStrokes(const ZQVis* text) { return zqTextStrokeVisible(Text(text)); }

// Frees one link of a split chain and answers the next, read before the record goes, so that a
// caller can loop until null. Only the characters and the decoration go with the record; fill,
// stroke and font are left alone.
ZQVis* zqvTextFreeOne(ZQVis* text) {
    ZQText* t = Text(text);
    ZQText* next = t->split;
    zqCharArrayFree(t->chars);
    std::free(t->decoration);
    std::free(t);
    return next;
}

// Fill and stroke both start from one reset colour. Null means that the visual or one of the
// shared colours could not be made.
ZQText* zqTextVisCreate(ZQDoc* doc, VqnChainBlock* pool, ZQDict* ocObject) {
    auto* text = static_cast<ZQText*>(zqVisCreate(pool, kZQVisText, ocObject));
    if (!text) return nullptr;
    ZQColour colour;
    zqColorReset(&colour);
    if (zqTextColourShare(&text->fill, doc, &colour) || zqTextColourShare(&text->stroke, doc, &colour)) {
        // Only a visual copied out of a pool is the heap's to take back.
        if (!pool) std::free(text);
        return nullptr;
    }
    return text;
}

// The kind is not checked here, so the caller must know that the visual is a text.
ZQText* zqVisAsText(ZQVis* vis) { return static_cast<ZQText*>(vis); }

ZQVis* zqTextAsVis(ZQText* text) { return text; }

}  // namespace kzr::PageModel
