#pragma once
// Page content import: a toolkit page's content is read once, element by
// element, into the page model: paths into path visuals, text into text
// visuals, images into image visuals, forms into form groups, the engine's
// own marked-content points back into text attributes. Every visual made
// here keeps the index of the element it came from, so that the writer can
// replace exactly the elements whose visuals changed.
//
// Content is untrusted: a path whose operators ask for more coordinates
// than it carries raises "Corrupted path data." (kzr::Common::Exception),
// which ends the page's import with result 1; the visuals made before stay.
// No exception leaves zqPageLoadContent.

#include <cstdint>

namespace kzr::Common {
class ColorComponents;
}
namespace kzr::PDF {
class ColorSpace;
class Element;
class ElementReader;
class GState;
class Page;
}  // namespace kzr::PDF
namespace kzr::SDF {
class Obj;
struct Rect;
}

namespace kzr::PageModel {

struct VqnRect;
struct ZQColour;
struct ZQDict;
struct ZQDoc;
struct ZQGState;
struct ZQMatrix;
struct ZQPage;
struct ZQParseContext;
struct ZQVis;

// The paint code (PageModel/ZQPath.h) of a path element's painting flags:
// a clip gets a clip code only (18 nonzero, 19 even-odd); fill and stroke 1,
// or 3 for even-odd; fill 5 or 6; stroke 15; neither 0.
std::uint16_t zqImportPaintCode(bool clip, bool clipNonzero, bool filled, bool stroked, bool nonzero);

// Receives the engine path elements of one toolkit path: type 9 move (one
// point), 8 line (one point), 4 curve (three points), 7 close (none); the
// values are device-space coordinates. A non-zero answer stops the path.
using ZQImportPathProc = int (*)(void* context, int type, const float* values, int count);

// Maps the path's operators (1 move, 2 line, 3 curve, 5 rectangle, 6 close;
// others skipped) through the CTM into engine path elements. Coordinates go
// to 32-bit floats before the mapping. Returns 0, or the first non-zero
// answer of the callback. Too few coordinates for an operator raise
// "Corrupted path data." from "ProcessPath".
int zqImportPathData(const ZQMatrix* ctm, const std::uint8_t* ops, std::int32_t opCount, const double* coords,
                     std::int32_t coordCount, ZQImportPathProc proc, void* context);

// What an engine tag (a marked-content point without dictionary) asks for.
enum ZQImportTagAction : int {
    kZQTagNotTaken = 0,
    kZQTagFlag = 1,       // set the bit
    kZQTagBreak = 2,      // set the bit, the break counter grows
    kZQTagTab = 3,        // set the bit, the tab counter grows
    kZQTagAttribsEnd = 4  // clear the current attribute dictionary
};
// The action and flag bit (0 when none) of a tag text; null is not taken.
ZQImportTagAction zqImportTagAction(const char* tag, std::uint32_t* bit);

// Fills a colour record from a toolkit colour: a Pattern space gives kind 14
// and no space reference; any other is converted to RGB (kind 2) with the
// toolkit's space and components kept for writing back.
void zqImportColour(ZQColour* colour, const PDF::ColorSpace& space, const Common::ColorComponents& value);

// The engine rectangle (top, left, bottom, right) of a toolkit rectangle.
void zqBoxFromRect(VqnRect* box, const SDF::Rect& rect);

// The page's content is read into visuals once; later calls return 0 at once.
// 1 when the toolkit raised an exception (its text goes to standard output).
int zqPageLoadContent(ZQPage* page);
// The element loop of one level; recursive for forms.
void zqImportElements(ZQParseContext* context, PDF::ElementReader* reader, int insideForm);
void ProcessPath(ZQParseContext* context, PDF::Element* element);
void zqImportGState(ZQGState* state, PDF::GState& toolkitState, PDF::Element* element);
ZQVis* zqImportImage(ZQPage* page, ZQDoc* doc, PDF::Element* element, int link);

// What the import keeps on a page beside the page's own fields: counts
// the dump reports, and the dash array of the element being painted.
struct ZQImportData {
    // Inline images met (they are not imported).
    std::int32_t inlineImages;
    // Form XObjects whose content was read, with or without visuals.
    std::int32_t forms;
    // Values copied from the content's engine dictionaries so far.
    std::int64_t valuesCopied;
    // The dash array of the element being painted (painting copies it).
    float dash[64];
};
// An engine marked-content point (MP or DP) of the context's page: with a
// property dictionary, MorwenObject (paragraph styles on a page with a
// valid structure, else a "TextAttribs" dictionary as the current
// attributes), MorwenTw (the word spacing), MorwenCID (the page's
// character identifier) and MorwenFontSize (the context's font size);
// without one or when the dictionary is not taken, the break, tab and
// direction tags. 1 when the point was taken.
int zqImportMarkedPoint(ZQParseContext* context, SDF::Obj* tag, SDF::Obj* dict);

// The engine copy, in the document's pool, of a COS dictionary of the
// content: names, numbers, strings, booleans, arrays and dictionaries.
// Content is untrusted: nesting past kZQImportMaxDepth and values past
// the budget (at most kZQImportMaxValues) are left out; used, when given,
// receives the values made. Null (with the status) without a document, a
// dictionary or memory. The copies live as long as the document, so one
// page's import copies at most kZQImportMaxPageValues values in all.
constexpr int kZQImportMaxDepth = 16;
constexpr std::int32_t kZQImportMaxValues = 4096;
constexpr std::int64_t kZQImportMaxPageValues = std::int64_t{1} << 18;
ZQDict* zqImportCosDict(ZQDoc* doc, SDF::Obj* dict, std::int32_t budget = kZQImportMaxValues,
                        std::int32_t* used = nullptr);

// The page's import data, made (zeroed) on first use and freed with the
// page; null without a page or memory.
ZQImportData* zqPageImportData(ZQPage* page);

// Appends the index to the page's removed indices unless it is the last one.
int zqPageAddRemovedIndex(ZQPage* page, std::int32_t index);
// The BT index of the page's last text-object span, 0 when none.
std::int32_t zqPageLastTextBegin(ZQPage* page);
// Adds a text-object span (begin, 0); status 20 past kZQMaxTextSpans.
constexpr std::int32_t kZQMaxTextSpans = 1 << 24;
int zqPageAddTextSpan(ZQPage* page, std::int32_t begin);
// Frees what the import keeps on the page (spans, removed indices); the
// page's teardown calls it.
void zqPageReleaseImport(ZQPage* page);
// The object under the page's resources, category, name, or null at the
// first missing level; without a page, a shared empty page stands in.
SDF::Obj* zqPageResource(const PDF::Page* page, const char* category, const char* name);
void zqPageHandleCopy(PDF::Page* out, const PDF::Page* page);
std::int32_t zqPageIndexFromHandle(const PDF::Page& page);

}  // namespace kzr::PageModel
