/*
 * Cuts a text visual in two at a character index, and makes that cut across a page wherever a
 * split marker stands between characters. The first part keeps its record and its shortened
 * character array; the second is a new record from the page's pool, linked in right behind it.
 * zqTextResolveSplits depends on that position: it cuts a visited text at most once and meets the
 * remainder on its next step.
 */
#include "PageModel/ZQText.h"

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQVisList.h"

#include <cstring>

namespace kzr::PageModel {

namespace {

// Corners 2 and 3 are the right edge, 0 and 1 the left. Both corners of an edge move alike, so the
// edge keeps its direction.
void MoveEdge(VqnQuad& q, bool right, float dx, float dy) {
    if (right) {
        q.x2 += dx;
        q.y2 += dy;
        q.x3 += dx;
        q.y3 += dy;
    } else {
        q.x0 += dx;
        q.y0 += dy;
        q.x1 += dx;
        q.y1 += dy;
    }
}

// The matrix origin follows the first character; an empty text keeps the origin it had.
void Settle(ZQText* t, const VqnQuad& quad) {
    zqVisSetQuad(t, &quad);
    t->savedQuad = quad;
    if (t->chars && t->chars->count) {
        t->matrix.h = zqCharEntries(t->chars)[0].startX;
        t->matrix.v = zqCharEntries(t->chars)[0].startY;
    }
}

}  // namespace

int zqTextSplit(ZQPage* page, ZQText* text, std::int64_t index) {
    const std::uint64_t count = zqTextCount(text);
    if (!page || !text || index < 1 || static_cast<std::uint64_t>(index) >= count) {
        zqDebugLog(__FILE__, __LINE__, "*** Bogus split text?\n");
        return vqnClearError();
    }
    auto* part = static_cast<ZQText*>(vqnChainAlloc(page->pool, kZQVisSizeText));
    if (!part) return vqnGetError() ? vqnGetError() : kVqnNoMemory;
    std::memcpy(static_cast<void*>(part), text, sizeof(ZQText));
    const auto k = static_cast<std::uint64_t>(index);
    const ZQCharEntry* e = zqCharEntries(text->chars);
    // A marker at the split belongs to neither part.
    const std::uint64_t start = e[k].code == kZQSplitMarker ? k + 1 : k;
    const ZQCharEntry last = e[count - 1];
    const ZQCharEntry firstOfText = e[0];
    const ZQCharEntry endOfFirst = e[k - 1];
    const ZQCharEntry firstOfPart = start < count ? e[start] : last;
    // With 10 characters and a marker at 4, characters 0 to 3 stay and 5 to 9 go to the part.
    part->chars = zqCharArrayCreate(page->pool, start < count ? e + start : nullptr, count - start);
    text->chars->count = k;

    text->split = nullptr;
    part->split = nullptr;
    part->next = nullptr;
    part->prev = nullptr;
    zqVisInsertAfter(page, text, part);

    VqnQuad firstQuad = text->quad, partQuad = text->quad;
    // For a text from x 10 to 100 whose first part ends at 40 and second starts at 42, the right
    // edge moves by -60 and the left by +32.
    MoveEdge(firstQuad, true, endOfFirst.endX - last.endX, endOfFirst.endY - last.endY);
    MoveEdge(partQuad, false, firstOfPart.startX - firstOfText.startX, firstOfPart.startY - firstOfText.startY);
    Settle(text, firstQuad);
    Settle(part, partQuad);
    return part->chars || start >= count ? vqnClearError() : (vqnGetError() ? vqnGetError() : kVqnNoMemory);
}

int zqTextResolveSplits(ZQPage* page) {
    if (!page) return vqnClearError();
    for (ZQVis* v = zqVisWalkNext(page->root); v; v = zqVisWalkNext(v)) {
        if (v->kind != kZQVisText) continue;
        auto* t = static_cast<ZQText*>(v);
        const std::uint64_t n = zqTextCount(t);
        if (n == 0) continue;
        ZQCharEntry* e = zqCharEntries(t->chars);
        // zqTextSplit refuses index 0, so a leading marker is rewritten in place. This also
        // settles doubled markers: the second one leads the new part.
        if (e[0].code == kZQSplitMarker) e[0].code = e[0].displayCode = kZQSplitResolved;
        for (std::uint64_t k = 1; k < n; ++k) {
            if (e[k].code != kZQSplitMarker) continue;
            if (k + 1 == n) {
                e[k].code = e[k].displayCode = kZQSplitResolved;
                break;
            }
            // The second part comes next in the walk and is split in turn.
            const int status = zqTextSplit(page, t, static_cast<std::int64_t>(k));
            if (status) return status;
            break;
        }
    }
    return vqnClearError();
}

}  // namespace kzr::PageModel
