#pragma once
// Internal to the visual list, groups and graphics states: what they read
// and change of the kind records kept with paths, text and images, and of
// the page, in one place.

#include <cstdint>

namespace kzr::PageModel {

struct VqnPoint;
struct ZQDict;
struct ZQDoc;
struct ZQMatrix;
struct ZQPage;
struct ZQVis;

// Paths.
std::uint16_t zqvPathCode(const ZQVis* path);
void zqvSetPathCode(ZQVis* path, std::uint16_t code);
std::uint8_t zqvPathFlag(const ZQVis* path);
const ZQMatrix* zqvPathMatrix(const ZQVis* path);
// Fills an area / strokes (clip codes counted), outline view included.
int zqvPathFills(const ZQVis* path);
int zqvPathStrokes(const ZQVis* path);
int zqvPathSingleLine(const ZQVis* path, VqnPoint* first, VqnPoint* second);
void zqvPathClearFill(ZQVis* path);
// A flagged path's linked number object becomes the real number 0.
void zqvPathZeroNumber(ZQVis* path);
// Clip removal ahead of unlinking: the current state stops naming the clip.
// Returns the status.
int zqvPathRemoveClip(ZQPage* page, ZQVis* clip);
// A clip path (code 18) of the unit square with an identity matrix, from
// the page's pool, unlinked; null with the status.
ZQVis* zqvPathNewUnitClip(ZQPage* page);
void zqvPathFreeElements(ZQVis* path);

// Text.
std::uint8_t zqvTextRenderMode(const ZQVis* text);
void zqvSetTextRenderMode(ZQVis* text, std::uint8_t mode);
std::uint32_t zqvTextFlags(const ZQVis* text);
const ZQMatrix* zqvTextMatrix(const ZQVis* text);
int zqvTextSynthetic(const ZQVis* text);
int zqvTextFills(const ZQVis* text);
int zqvTextStrokes(const ZQVis* text);
// Frees one heap text visual with its characters and decoration; returns
// the next of its split chain.
ZQVis* zqvTextFreeOne(ZQVis* text);

// Images.
const ZQMatrix* zqvImageMatrix(const ZQVis* image);
void zqvImageRelease(ZQVis* image, std::int64_t* decodedBytes);

// Pages.
void zqvPageAddRemovedIndex(ZQPage* page, std::uint32_t index);
// The optional-content dictionary in force while the page's content is read.
ZQDict* zqvCurrentOC(const ZQPage* page);

}  // namespace kzr::PageModel
