#pragma once
// What painting paths and showing text read of a page beyond its page and
// graphics-state records: the current path with its close switch, the
// pending empty clip and single-line-clip flags, an identifier to give the
// next visual, and the line and text settings of the element being read.
// The content import sets the line and text settings from the toolkit's
// graphics state of each element (they are saved and restored there), then
// paints or parses. The record is part of the page (zeroed with it and
// made ready on first use), so it goes with the page.

#include <cstdint>

#include "PageModel/ZQMatrix.h"
#include "PageModel/ZQPathElem.h"

namespace kzr::PDF {
struct VqnFont;
}

namespace kzr::PageModel {

struct ZQPage;

struct ZQLineState {
    std::uint8_t join;
    std::uint8_t cap;
    // The join and cap bytes as one word, as the writer reads them back.
    std::uint32_t joinCapWord;
    // Owned by the caller, copied when a path is painted.
    const float* dash;
    std::int32_t dashCount;
};

struct ZQTextState {
    // The text rendering matrix (zqTextRenderMatrix).
    ZQMatrix trm;
    float charSpacing;
    float wordSpacing;
    float rise;
    float fontSize;
    std::uint8_t renderMode;
    PDF::VqnFont* font;
};

// Dash values kept per painted path at most.
constexpr std::int32_t kZQMaxDash = 64;

struct ZQPathPage {
    ZQPathState path;
    std::uint8_t singleLineClip;
    std::uint8_t emptyClipPending;
    // Non-zero: the identifier for the next visual made (read back from
    // the content it came from).
    std::uint32_t restoreUid;
    ZQLineState line;
    ZQTextState text;
    // The size the last shown text came out at.
    float effectiveSize;
};

// Null without a page or memory (the status says which).
ZQPathPage* zqPathPageState(ZQPage* page);
void zqPathSetLineState(ZQPage* page, const ZQLineState* line);
void zqTextSetState(ZQPage* page, const ZQTextState* text);

}  // namespace kzr::PageModel
