/*
 * Keeps a page's graphics state while content is read, and later works out a visual's opacity and
 * blend mode from it. A save copies the current state into page->savedStates; a restore copies it
 * back and closes the groups recorded at that depth. Pushed ExtGState dictionaries gather in the
 * current state, and attaching gives a visual the list as it stands, with equal lists shared
 * through the parse context's cache. Resolving opacity then needs only the visual, and may also
 * change how it paints. Visuals, clips and lists can lie in page->pool, so pointers into it must
 * go before the pool is reset.
 */
#include "PageModel/ZQGState.h"

#include <cstring>

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQGroup.h"
#include "PageModel/ZQObj.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQVis.h"
#include "PageModel/ZQVisKinds.h"
#include "PageModel/ZQVisList.h"

namespace kzr::PageModel {

namespace {

// Several names may share a number: Compatible resolves to the same one as Normal. The fixes flag
// matters only to zqVisOpacity, which walks from the newest entry to the oldest and takes no
// further mode after a name that has it set.
struct BlendName {
    const char* name;
    std::uint8_t number;
    // Darken, Screen, Lighten and Overlay leave an older entry's mode free to win.
    bool fixes;
};

const BlendName kBlendNames[] = {
    {"Normal", kZQBlendNormal, true},         {"Compatible", kZQBlendNormal, true},
    {"Multiply", kZQBlendMultiply, true},     {"Darken", kZQBlendDarken, false},
    {"Screen", kZQBlendScreen, false},        {"Lighten", kZQBlendLighten, false},
    {"Overlay", kZQBlendOverlay, false},      {"SoftLight", kZQBlendSoftLight, true},
    {"HardLight", kZQBlendHardLight, true},   {"ColorDodge", kZQBlendColorDodge, true},
    {"ColorBurn", kZQBlendMultiply, true},    {"Color", kZQBlendColor, true},
    {"Hue", kZQBlendHue, true},               {"Saturation", kZQBlendSaturation, true},
    {"Luminosity", kZQBlendLuminosity, true},
};

// The match is exact and case-sensitive. Null stands for a null or unlisted name, which
// zqBlendModeFromName turns into Normal and zqVisOpacity takes as final.
const BlendName* FindBlend(const char* name) {
    if (!name) return nullptr;
    for (const BlendName& b : kBlendNames)
        if (std::strcmp(b.name, name) == 0) return &b;
    return nullptr;
}

bool IsGroup(const ZQVis* v) { return v->kind == kZQVisGroup; }

// Valid for groups only, since the cast is unchecked; callers test IsGroup first.
std::uint8_t Subkind(const ZQVis* v) { return static_cast<const ZQGroup*>(v)->subkind; }

// Images fall under default and answer false, so zqVisOpacity admits them by a separate test.
bool PaintsFill(const ZQVis* v) {
    switch (v->kind) {
        case kZQVisText: return zqvTextFills(v) != 0;
        case kZQVisPath: return zqvPathFills(v) != 0;
        case kZQVisGroup: return zqGroupHasFill(v) != 0;
        default: return false;
    }
}

bool PaintsStroke(const ZQVis* v) {
    switch (v->kind) {
        case kZQVisText: return zqvTextStrokes(v) != 0;
        case kZQVisPath: return zqvPathStrokes(v) != 0;
        case kZQVisGroup: return zqGroupHasStroke(v) != 0;
        default: return false;
    }
}

// The number under key, when it is one.
bool ReadOpacity(ZQDict* dict, const char* key, float* value) {
    // The lookup asks for a real, yet the object may be an integer, so its kind decides which
    // member of val is read: an integer 1 gives 1.0f. When nothing is found, *value stays
    // untouched.
    const ZQObj* obj = zqDictGetObj(dict, key, kZQReal);
    if (!obj) return false;
    *value = obj->kind == kZQInt ? static_cast<float>(obj->val.i) : obj->val.r;
    return true;
}

// Rewrites the paint operator so that only the stroke, if there is one, remains. Text goes to
// render mode 1 (stroke) or 3 (invisible), a path to code 15 or 10. Expects text or a path, as
// IsMarkedKind ensures.
void FillOff(ZQVis* v) {
    if (v->kind == kZQVisText) {
        zqvSetTextRenderMode(v, zqvTextStrokes(v) ? 1 : 3);
    } else {
        zqvSetPathCode(v, zqvPathStrokes(v) ? 15 : 10);
    }
}

// The counterpart of FillOff: text keeps its fill as mode 0 or becomes invisible. Path codes are
// mapped one by one, and a code not listed stays as it is. After FillOff has set a path to 15,
// this takes it on to 10, so both paints are off.
void StrokeOff(ZQVis* v) {
    if (v->kind == kZQVisText) {
        zqvSetTextRenderMode(v, zqvTextFills(v) ? 0 : 3);
        return;
    }
    switch (zqvPathCode(v)) {
        case 1: zqvSetPathCode(v, 5); break;
        case 3: zqvSetPathCode(v, 6); break;
        case 15: zqvSetPathCode(v, 10); break;
        case 20: zqvSetPathCode(v, 22); break;
        case 21: zqvSetPathCode(v, 19); break;
        default: break;
    }
}

// The kinds whose paint operator FillOff and StrokeOff can rewrite; a zero opacity on another kind
// stays a plain zero.
bool IsMarkedKind(const ZQVis* v) { return v->kind == kZQVisText || v->kind == kZQVisPath; }

}  // namespace

void zqGStateReset(ZQPage* page) {
    if (!page || !page->gstate) return;
    ZQGState* state = page->gstate;
    std::memset(state, 0, sizeof *state);
    // An all-zero matrix would collapse everything to a point, so it counts as not set and the
    // identity is used.
    bool allZero = true;
    for (float f : page->initialMatrix)
        if (f != 0) allZero = false;
    if (allZero) {
        zqMatrixIdentity(&state->ctm);
    } else {
        const float* m = page->initialMatrix;
        state->ctm = ZQMatrix{m[0], m[1], m[2], m[3], m[4], m[5]};
    }
    // Needed after the memset: index 0 would claim one entry in the list.
    state->extGStateIndex = -1;
    state->listChanged = 1;
    zqColorReset(&state->fillColour);
    zqColorReset(&state->strokeColour);
    state->lineWidth = 1.0f;
    state->miterLimit = 10.0f;
    // Horizontal scaling is a percentage, so 100 means unscaled.
    state->horizontalScaling = 100.0f;
    zqMatrixIdentity(&state->textMatrix);
    zqMatrixIdentity(&state->textLineMatrix);
}

void zqGStateResetPage(ZQPage* page, int clearContent) {
    if (!page) return;
    page->gstateDepth = 0;
    zqGStateReset(page);
    if (clearContent) {
        zqGStateDropDanglingClips(page, page->pool);
        // The cached list lies in the pool too.
        if (page->parse) {
            page->parse->extGStateCache = nullptr;
            page->parse->extGStateCacheIndex = -1;
        }
        // A root kept in the pool would be handed out again by the next
        // allocation: it is made afresh in the emptied pool.
        ZQVis root{};
        // Both the membership test and the copy of the root have to come before the reset, which
        // gives the root's memory back to the pool.
        const bool pooled = page->root && vqnChainContains(page->pool, page->root);
        if (page->root) root = *page->root;
        vqnChainReset(page->pool);
        // A root outside the pool keeps its address and is only unlinked below. If the new
        // allocation fails, root and insertion point both end up null.
        if (pooled) {
            page->root = static_cast<ZQVis*>(vqnChainAlloc(page->pool, sizeof(ZQVis)));
            if (page->root) *page->root = root;
        }
        if (page->root) {
            zqVisSetNext(page->root, nullptr);
            page->root->prev = nullptr;
            page->root->group = nullptr;
        }
        page->insertion = page->root;
    }
    // The entries are dropped without closing their groups.
    page->groupStack.top = -1;
    page->stackIndex2 = -1;
}

int zqGStateSave(ZQPage* page) {
    if (!page || !page->gstate || !page->savedStates) return VQN_SET_ERROR(kVqnBadContext, "No graphics state"), kVqnBadContext;
    // Slots 0 to 255 are usable: the 256th save fills slot 255 and leaves the depth at 256, and
    // the next one is refused with the state unchanged.
    if (page->gstateDepth < 0 || page->gstateDepth >= kZQGStateStackSize) {
        VQN_SET_ERROR(kVqnStackOverflow, "ZQGState stack");
        return kVqnStackOverflow;
    }
    ZQGState* state = page->gstate;
    page->savedStates[page->gstateDepth] = *state;
    // The copy comes first, so the saved state keeps the text clip and the matching restore brings
    // it back; only the state now in force loses it.
    if (state->clip && state->clip->kind == kZQVisText) {
        state->clip = nullptr;
        ++page->droppedTextClips;
    }
    ++page->gstateDepth;
    state->levelCache = nullptr;
    return vqnClearError();
}

int zqGStateRestore(ZQPage* page) {
    // An unmatched restore is no error: it changes nothing and answers success.
    if (!page || !page->gstate || !page->savedStates || page->gstateDepth <= 0) return vqnClearError();
    if (page->gstateDepth > kZQGStateStackSize) page->gstateDepth = kZQGStateStackSize;
    const std::int32_t depth = --page->gstateDepth;
    *page->gstate = page->savedStates[depth];
    // This reads the flag of the state just copied back, not of the one being left. With the cache
    // gone, the next attach makes a new list.
    if (page->gstate->listChanged && page->parse) {
        page->parse->extGStateCache = nullptr;
        page->parse->extGStateCacheIndex = -1;
    }
    // Takes entries off the top as long as they carry the restored depth. Going from depth 2 to 1
    // closes the groups recorded at depth 1 and stops at one recorded at 0. A group of subkind
    // kZQGroupStopsClose ends the loop and stays on the stack.
    while (page->groupStack.top >= 0 && page->groupStack.top < kZQGroupStackSize &&
           page->groupStack.entries[page->groupStack.top].depth == depth) {
        ZQGroup* group = page->groupStack.entries[page->groupStack.top].group;
        if (group && group->subkind == kZQGroupStopsClose) break;
        const std::int32_t top = page->groupStack.top;
        const int status = zqGroupClose(page, group);
        // A failed close returns at once, with the state already restored and the remaining groups
        // still open.
        if (status) return status;
        // Every pass takes one entry off, whatever closing did.
        if (page->groupStack.top == top) --page->groupStack.top;
    }
    return vqnClearError();
}

int zqGStatePushExtGState(ZQPage* page, ZQDict* extGState) {
    if (!page || !page->gstate) return VQN_SET_ERROR(kVqnBadContext, "No graphics state"), kVqnBadContext;
    ZQGState* state = page->gstate;
    // Indices run from 0 to 255, so the 257th dictionary is refused. Only the pointer is stored,
    // and a null one is accepted because zqVisOpacity skips it.
    const std::int32_t index = state->extGStateIndex < 0 ? 0 : state->extGStateIndex + 1;
    if (index >= kZQExtGStateMax) {
        VQN_SET_ERROR(kVqnOutOfRange, "ExtGStack Overflow");
        return kVqnOutOfRange;
    }
    state->extGStates[index] = extGState;
    state->extGStateIndex = index;
    state->listChanged = 1;
    return vqnClearError();
}

int zqGStateAttach(ZQPage* page, ZQVis* vis) {
    if (!page || !page->gstate || !vis) return vqnClearError();
    const ZQGState* state = page->gstate;
    vis->stateTag = state->stateTag;
    // Set before anything can fail, so a visual without a list resolves to opacity 1.
    vis->extGStates = nullptr;
    vis->extGStateIndex = -1;
    const std::int32_t index = state->extGStateIndex;
    if (index < 0) return vqnClearError();
    if (index >= kZQExtGStateMax) {
        VQN_SET_ERROR(kVqnOutOfRange, "ExtGStack Overflow");
        return kVqnOutOfRange;
    }
    // The index is that of the last entry, hence the + 1: index 2 copies three pointers.
    const std::size_t bytes = static_cast<std::size_t>(index + 1) * sizeof(ZQDict*);
    ZQParseContext* parse = page->parse;
    // Visuals made under the same list share one array, so it must not be edited through any of
    // them. Comparing the index first keeps memcmp within the cached array; it compares dictionary
    // pointers, not their contents.
    if (parse && parse->extGStateCache && parse->extGStateCacheIndex == index &&
        std::memcmp(parse->extGStateCache, state->extGStates, bytes) == 0) {
        vis->extGStates = static_cast<ZQDict**>(parse->extGStateCache);
        vis->extGStateIndex = static_cast<std::int16_t>(index);
        return vqnClearError();
    }
    auto* list = static_cast<ZQDict**>(vqnChainAlloc(page->pool, bytes));
    if (!list) {
        if (!vqnGetError()) VQN_SET_ERROR(kVqnNoMemory, "ExtGState list");
        return vqnGetError();
    }
    std::memcpy(list, state->extGStates, bytes);
    vis->extGStates = list;
    vis->extGStateIndex = static_cast<std::int16_t>(index);
    if (parse) {
        parse->extGStateCache = list;
        parse->extGStateCacheIndex = index;
    }
    return vqnClearError();
}

void zqGStateDropDanglingClips(ZQPage* page, VqnChainBlock* pool) {
    if (!page || !page->gstate) return;
    if (page->gstate->clip && vqnChainContains(pool, page->gstate->clip)) {
        zqDebugLog(__FILE__, __LINE__, "Caught dangling clip in gstate top - 0x%p!\n",
                   static_cast<void*>(page->gstate->clip));
        page->gstate->clip = nullptr;
    }
    if (!page->savedStates) return;
    // Only slots below the depth hold live states; the bound also keeps a depth above the array
    // size from reading past its end.
    const std::int32_t depth = page->gstateDepth < kZQGStateStackSize ? page->gstateDepth : kZQGStateStackSize;
    for (std::int32_t i = 0; i < depth; ++i) {
        ZQGState& saved = page->savedStates[i];
        if (!saved.clip || !vqnChainContains(pool, saved.clip)) continue;
        zqDebugLog(__FILE__, __LINE__, "Caught dangling clip in gstate[%d] - 0x%p!\n", i, static_cast<void*>(saved.clip));
        saved.clip = nullptr;
    }
}

std::uint8_t zqBlendModeFromName(const char* name) {
    if (const BlendName* b = FindBlend(name)) return b->number;
    zqDebugLog(__FILE__, __LINE__, "Unimplemeted blend mode: %s\n", name ? name : "");
    return kZQBlendNormal;
}

// Walks the visual's list from the newest entry and stops at the first one giving an opacity that
// applies to it; with none the result is 1. The blend mode comes from the entries passed on the
// way, so modes older than that entry are not seen. Without a BM, blendMode keeps its value.
float zqVisOpacity(ZQVis* vis) {
    if (!vis) return 1.0f;
    // An opacity marked as fixed is returned as stored, and the blend mode is not resolved either.
    if (vis->opacityFixed == 1) return vis->opacity;
    float result = 1.0f;
    if (vis->extGStateIndex >= 0 && vis->extGStates) {
        // Such a group takes neither ca nor CA, but its blend mode is still read.
        const bool group2 = IsGroup(vis) && Subkind(vis) == kZQGroupNoOpacity;
        const bool image = vis->kind == kZQVisImage || vis->kind == kZQVisInlineImage;
        const bool form = IsGroup(vis) && Subkind(vis) == kZQGroupForm;
        float fill = -1.0f, stroke = -1.0f;
        bool found = false, strokeFound = false, fixed = false;
        for (std::int32_t i = vis->extGStateIndex; i >= 0; --i) {
            ZQDict* entry = vis->extGStates[i];
            if (!entry) continue;
            float value = 0;
            if (((PaintsFill(vis) && !group2) || image || form) && ReadOpacity(entry, "ca", &value)) {
                found = true;
                // Zero opacity on text or a path is expressed by not painting, and the value
                // becomes 1 so that the other paint survives. A filled and stroked path with ca 0
                // and no CA keeps its stroke at opacity 1.
                if (value == 0 && IsMarkedKind(vis)) {
                    FillOff(vis);
                    value = 1.0f;
                }
                fill = value;
            }
            if (PaintsStroke(vis) && !group2 && ReadOpacity(entry, "CA", &value)) {
                found = strokeFound = true;
                if (value == 0 && IsMarkedKind(vis)) {
                    StrokeOff(vis);
                    value = 1.0f;
                }
                stroke = value;
            }
            if (found) {
                // One number has to serve both paints, so the larger wins: ca 0.3 with CA 0.5
                // gives 0.5. With CA alone, fill is still -1 and the stroke value is taken.
                result = strokeFound && stroke > fill ? stroke : fill;
                if (fixed) break;
            }
            if (!fixed) {
                const ZQObj* bm = zqDictGetObj(entry, "BM", kZQName);
                if (bm) {
                    const char* name = bm->val.name;
                    vis->blendMode = zqBlendModeFromName(name);
                    const BlendName* known = FindBlend(name);
                    // Without an opacity on the way, a newer Screen gives way to an older
                    // Multiply, which then holds against anything older still. An unlisted name
                    // has already become Normal and is final too.
                    fixed = !known || known->fixes;
                }
            }
            if (found) break;
        }
        vqnClearError();
    }
    vis->opacity = result;
    return result;
}

const ZQColour* zqGStateFillColour(const ZQGState* state) {
    // Shared by all calls without a state and reset each time; the caller must not free it.
    static ZQColour defaultColour;
    if (state) return &state->fillColour;
    zqColorReset(&defaultColour);
    return &defaultColour;
}

}  // namespace kzr::PageModel
