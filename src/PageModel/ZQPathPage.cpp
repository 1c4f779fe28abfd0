#include "PageModel/ZQPathPage.h"

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQPage.h"

#include <cstring>

namespace kzr::PageModel {

namespace {

// The page's buffer that holds the record; the page frees its buffers.
constexpr int kBufferSlot = 3;

}  // namespace

ZQPathPage* zqPathPageState(ZQPage* page) {
    if (!page) {
        VQN_SET_ERROR(kVqnBadContext, "Bad context for page marking command");
        return nullptr;
    }
    VqnBuffer*& slot = page->buffers[kBufferSlot];
    if (slot && vqnBufferLength(slot) == static_cast<std::int64_t>(sizeof(ZQPathPage))) {
        auto* state = static_cast<ZQPathPage*>(vqnBufferData(slot));
        // The elements are in the page's pool: a path whose end is beyond
        // what the pool holds went with a reset of the pool and is dropped.
        // (Once the pool has handed that memory out again this cannot be
        // told: whoever resets the pool starts a new path.)
        if (state->path.last != &state->path.anchor && !vqnChainContains(page->pool, state->path.last))
            zqPathStateReset(&state->path);
        return state;
    }
    if (!slot) {
        slot = vqnBufferCreate();
        if (!slot) return nullptr;
    }
    vqnBufferReset(slot);
    ZQPathPage fresh{};
    zqPathStateReset(&fresh.path);
    if (vqnBufferAdd(slot, &fresh, sizeof fresh)) return nullptr;
    auto* state = static_cast<ZQPathPage*>(vqnBufferData(slot));
    // The anchor is inside the record: the copy must point at its own.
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
