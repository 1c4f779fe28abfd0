#pragma once
// A galley's copy-fitting settings (keys of its dictionary, with their
// defaults), the copy-fitting mode they give the galley's story, and the
// leading measured between two lines when a paragraph takes a leading of
// its own. Nothing shrinks or stretches text by the settings; a story that
// asks for fitting only gets the automatic leading 1.2.

#include <cstdint>

#include "PageModel/ZQFitSettings.h"

namespace kzr::PageModel {

struct ZQDict;
struct ZQGalley;
struct ZQTLine;
struct ZQText;

// Room for "Exactly" and "Auto" with the terminator.
constexpr int kZQLeadingModeSize = 8;

// The defaults, then the keys the dictionary has. Limits the dictionary
// lacks take the wider unfitted set when neither "DoShrink" nor
// "DoStretch" is on.
void zqFitSettingsRead(ZQFitSettings* settings, ZQDict* galleyDict);

// 3 when the story the galley belongs to shrinks or stretches, else 0
// (also for a galley numbered 0). Makes the heading galley's dictionary
// when it has none.
int zqGalleyCopyFitMode(ZQGalley* galley);

// The leading from line a to line b, with "Auto" or "Exactly" written into
// mode (kZQLeadingModeSize bytes). 0 with mode untouched when line a ends a
// paragraph; "Auto" 1.2 in a story that fits its copy; else measured from
// the lines' common baselines: a ratio to 1.2 times the size ("Auto") or,
// when a line mixes sizes, the distance ("Exactly"). Sets both lines' size.
float zqTLComputeLeading(ZQTLine* a, ZQTLine* b, char* mode);

// The index of the representative of the largest group of characters on
// one baseline (within 1 along the angle, in degrees); 0 for one group or
// none, -1 (status 4) when the groups cannot be allocated.
std::int32_t zqTLMostCommonBaseline(ZQText* const* chars, std::int32_t count, float angle);

// The largest size of the line's characters that show something in a real
// font, else of the nearest earlier line that has one; failing all, the
// first character's size of the earliest line tried, or 0.
float zqTLLargestSize(ZQTLine* line);

}  // namespace kzr::PageModel
