#pragma once
// The page model's colour: a fixed-size value record copied between records.
// It owns nothing; the name and the toolkit references belong to the
// document.

#include <cstdint>

namespace kzr::SDF {
class Obj;
}

namespace kzr::PageModel {

struct VqnChainBlock;

enum ZQColourKind : std::uint8_t {
    kZQColourGray = 1,
    kZQColourRGB = 2,
    kZQColourNamed = 9,
    kZQColourNamed2 = 10,
    kZQColourPattern = 14,
};

constexpr int kZQColourMaxComps = 13;
// As many as a toolkit colour space can have.
constexpr int kZQColourMaxCosComps = 32;

struct ZQColour {
    std::uint8_t kind;
    std::uint8_t count;
    float comps[kZQColourMaxComps];
    std::uint64_t spaceRef;
    std::uint64_t aux;
    std::int16_t flags16;
    const void* tintRef;
    const char* name;
    // Filled when the colour comes from toolkit content: with the space
    // object or the device flag set, writing back uses the toolkit space.
    SDF::Obj* cosSpace;
    std::int32_t cosDevice;
    std::uint32_t cosDeviceKind;
    float cosComps[kZQColourMaxCosComps];
};

// Gray black (kind 1, one component 0).
void zqColorReset(ZQColour* colour);
// The same, and flags16 and aux cleared too.
void zqColorResetFull(ZQColour* colour);
// A reset colour from the pool, taking flags16 from the template when given;
// null when the pool has no room (the pool has recorded why).
ZQColour* zqColorNew(VqnChainBlock* pool, const ZQColour* templ);
// 0 when a and b are the same colour, 1 when they differ.
int zqColorCompare(const ZQColour* a, const ZQColour* b);

}  // namespace kzr::PageModel
