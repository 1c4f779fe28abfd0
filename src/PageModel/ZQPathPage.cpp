#include "PageModel/ZQPathPage.h"

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQPage.h"

#include <cstring>

namespace kzr::PageModel {

ZQPathPage* zqPathPageState(ZQPage* page) {
    if (!page) {
        VQN_SET_ERROR(kVqnBadContext, "Bad context for page marking command");
        return nullptr;
    }
    ZQPathPage* state = &page->paint;
    // A zeroed page has no path yet: its end is the anchor of its own record.
    if (!state->path.last) {
        zqPathStateReset(&state->path);
        return state;
    }
    // The elements are in the page's pool: a path whose end is beyond
    // what the pool holds went with a reset of the pool and is dropped.
    // (Once the pool has handed that memory out again this cannot be
    // told: whoever resets the pool starts a new path.)
    if (state->path.last != &state->path.anchor && !vqnChainContains(page->pool, state->path.last))
        zqPathStateReset(&state->path);
    return state;
}

void zqPathSetLineState(ZQPage* page, const ZQLineState* line) {
    ZQPathPage* state = zqPathPageState(page);
    if (state && line) state->line = *line;
}

void zqTextSetState(ZQPage* page, const ZQTextState* text) {
    ZQPathPage* state = zqPathPageState(page);
    if (state && text) state->text = *text;
}

}  // namespace kzr::PageModel
