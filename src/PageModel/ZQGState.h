#pragma once
// The graphics state of a page while its content is read, and the stack of
// states saved by q. Each state carries the ExtGState dictionaries that
// apply at that point; each visual made from content gets a frozen copy of
// that list, from which its opacity and blend mode are resolved later.
// Counts from content are untrusted: the stack and the list have fixed
// sizes, and going past either is a status, never a write past the end.

#include <cstdint>

#include "PageModel/ZQColour.h"
#include "PageModel/ZQMatrix.h"

namespace kzr::PageModel {

struct VqnChainBlock;
struct ZQDict;
struct ZQVis;

constexpr std::int32_t kZQGStateStackSize = 256;
constexpr std::int32_t kZQExtGStateMax = 256;

struct ZQGState {
    ZQMatrix ctm;
    // The clip path or text clip in force, or null.
    ZQVis* clip;
    void* aux;
    // Cleared each time the state is saved.
    void* levelCache;
    ZQDict* extGStates[kZQExtGStateMax];
    // The newest entry; -1 when the list is empty.
    std::int32_t extGStateIndex;
    // When a restored state has it set the parse context's cached list goes.
    std::int32_t listChanged;
    ZQColour fillColour;
    ZQColour strokeColour;
    float lineWidth;
    float miterLimit;
    std::uint64_t stateTag;
    float horizontalScaling;
    ZQMatrix textMatrix;
    ZQMatrix textLineMatrix;
};

// Blend-mode numbers kept in a visual's header.
enum ZQBlendMode : std::uint8_t {
    kZQBlendNormal = 0,
    kZQBlendMultiply = 1,
    kZQBlendDarken = 2,
    kZQBlendScreen = 3,
    kZQBlendLighten = 4,
    kZQBlendOverlay = 5,
    kZQBlendSoftLight = 6,
    kZQBlendHardLight = 7,
    kZQBlendColorDodge = 8,
    kZQBlendColor = 11,
    kZQBlendHue = 12,
    kZQBlendSaturation = 13,
    kZQBlendLuminosity = 14,
};

struct ZQPage;

// Every field zeroed, then the reset values; the matrix is the page's
// initial one unless it is missing or all zero.
void zqGStateReset(ZQPage* page);
// Depth 0 and a fresh state; with clearContent the page's content and main
// pool go too. The group stack is emptied either way.
void zqGStateResetPage(ZQPage* page, int clearContent);
// q: status 20 "ZQGState stack" past kZQGStateStackSize saves.
int zqGStateSave(ZQPage* page);
// Q: closes the groups opened at the restored depth. Nothing saved: nothing.
int zqGStateRestore(ZQPage* page);
// Adds an ExtGState dictionary to the current state's list; status 19 when
// the list is full.
int zqGStatePushExtGState(ZQPage* page, ZQDict* extGState);
// Gives the visual the state's tag and a frozen copy of its ExtGState list.
int zqGStateAttach(ZQPage* page, ZQVis* vis);
// Clears clips of the current and saved states that lie in the pool.
void zqGStateDropDanglingClips(ZQPage* page, VqnChainBlock* pool);
// Resolves, stores and returns the visual's opacity (and its blend mode).
float zqVisOpacity(ZQVis* vis);
// The blend-mode number of a "BM" name.
std::uint8_t zqBlendModeFromName(const char* name);
const ZQColour* zqGStateFillColour(const ZQGState* state);

}  // namespace kzr::PageModel
