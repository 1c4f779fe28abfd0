#pragma once
// Visual objects of the page model. Every mark on a page is a ZQVis: a
// character run, a path, an image, a group (plain, form, galley or
// interactive form), a marked-content marker or a graphics-state save or
// restore. Every kind record derives from ZQVis (standard layout), so a
// ZQVis* of kind k is static_cast to its record and back.
//
// Visuals come zero-filled from the page's pool and go with the pool; only
// visuals copied out of a page (clipboard, undo copies) are freed one by one
// with zqVisFree. Links (next, prev, group) are changed only through the
// visual-list service (PageModel/ZQVisList.h). Every function takes null.

#include <cstddef>
#include <cstdint>

#include "PageModel/VqnRect.h"

namespace kzr::PageModel {

struct VqnChainBlock;
struct ZQArray;
struct ZQDict;
struct ZQDoc;
struct ZQPage;
struct ZQGroup;
struct ZQText;

// The kind byte. 7, 15 and 16 are requests for the larger group records:
// the stored kind is kZQVisGroup and the group's sub-kind tells them apart.
enum ZQVisKind : std::uint8_t {
    kZQVisUnknown = 0,
    kZQVisText = 1,
    kZQVisPath = 2,
    kZQVisImage = 3,
    kZQVisInlineImage = 6,
    kZQVisFormStart = 7,
    kZQVisFormEnd = 8,
    kZQVisBDC = 9,
    kZQVisBMC = 10,
    kZQVisMP = 11,
    kZQVisDP = 12,
    kZQVisEMC = 13,
    kZQVisGroup = 14,
    kZQVisTextGalley = 15,
    kZQVisInteractiveForm = 16,
    kZQVisGSave = 17,
    kZQVisGRestore = 18,
};

constexpr std::uint8_t kZQVisKindCount = 19;
// Sequence number of a visual made in the page model, not read from content.
constexpr std::uint32_t kZQVisNewSeq = 0xFFFFFFFFu;

// The common header.
struct ZQVis {
    std::uint8_t kind;
    std::uint8_t hidden;
    // Set by line layout on a line's last character when its font cannot
    // show it; on a group it is set on every member.
    std::uint8_t lineEnd;
    // Never selected and never shown.
    std::uint8_t noSelect;
    // The engine's blend-mode number (PageModel/ZQGState.h); 0 is Normal.
    std::uint8_t blendMode;
    // Paths and images: set when the visual has been edited, so that the
    // writer replaces its content elements.
    std::uint8_t changed;
    // The optional-content dictionary active when the visual was made.
    ZQDict* ocObject;
    // Copied from the graphics state when the ExtGState list is attached.
    std::uint64_t stateTag;
    // Kept in step with the quad.
    VqnRect box;
    // In page space; for an upright rectangle bottom-left, top-left,
    // top-right, bottom-right, so points 0 and 3 lie on the baseline.
    VqnQuad quad;
    // First and last index of the content elements the visual was read
    // from; kZQVisNewSeq for a visual made in the model. A group copies
    // them from its first child.
    std::uint32_t seqFirst;
    std::uint32_t seqLast;
    // Text: the character's style; groups and markers: the property object.
    ZQDict* style;
    // ExtGState dictionaries that apply, oldest first, shared between
    // visuals made under the same list; extGStateIndex is the newest, -1 none.
    ZQDict** extGStates;
    std::int16_t extGStateIndex;
    // 1: opacity is returned as stored, without reading the ExtGState list.
    std::uint8_t opacityFixed;
    float opacity;
    ZQVis* next;
    // The previous sibling, or the enclosing group for its first child.
    ZQVis* prev;
    // The enclosing group, the same for every member of one chain.
    ZQGroup* group;
};

// A marked-content visual (BDC, BMC, MP, DP): the tag name (an interned
// name) and, for BDC and DP, the property list in the header's style.
struct ZQMarker : ZQVis {
    const char* tag;
    // A named property list not resolved at import: its resource name.
    const char* propertyName;
};

// Bytes the generic creator takes for each kind. The owners of the kind
// records check theirs fit (static_assert(sizeof(ZQText) <= kZQVisSizeText)).
constexpr std::size_t kZQVisSizeText = 640;
constexpr std::size_t kZQVisSizePath = 864;
constexpr std::size_t kZQVisSizeImage = 512;
constexpr std::size_t kZQVisSizeMarker = 192;
constexpr std::size_t kZQVisSizeGroup = 256;
constexpr std::size_t kZQVisSizeFormGroup = 320;
constexpr std::size_t kZQVisSizeGalley = 320;
constexpr std::size_t kZQVisSizeGState = 152;

// "Text", "Path", ... as in messages "vis:%s"; "Unknown" for kinds without
// a record.
const char* zqVisKindName(std::uint8_t kind);
// The name of a visual's kind; "(null)" for null.
const char* zqVisName(const ZQVis* vis);
// The bytes the generic creator takes for a requested kind; 0 when the kind
// is not created.
std::size_t zqVisKindSize(std::uint8_t kind);

// A zeroed visual of the requested kind from the pool: stored kind, no
// ExtGState (-1), opacity 1, the optional-content object. Groups get their
// sub-kind and identity matrices. Null when the kind is not created or the
// pool is exhausted (the pool has recorded the status).
ZQVis* zqVisCreate(VqnChainBlock* pool, std::uint8_t kind, ZQDict* ocObject);
// A text visual as zqVisCreate makes it, with both colours set to the
// default colour through the document's shared colour table.
ZQText* zqTextVisCreate(ZQDoc* doc, VqnChainBlock* pool, ZQDict* ocObject);

// 0 for null.
std::uint8_t zqVisKind(const ZQVis* vis);
// A zeroed static quad / box for null.
const VqnQuad* zqVisQuad(const ZQVis* vis);
const VqnRect* zqVisBox(const ZQVis* vis);
// Sets the quad and the box that bounds it.
void zqVisSetQuad(ZQVis* vis, const VqnQuad* quad);
// The visual when it is an image (kind 3 or 6), else null.
ZQVis* zqVisAsImage(ZQVis* vis);
// Text: the mark, or bit 0 of its flags when the mark is clear.
std::uint8_t zqVisLineEnd(const ZQVis* vis);
// On a group, on every member recursively; a galley met on the way first
// raises its change level.
void zqVisSetLineEnd(ZQVis* vis, std::uint8_t value);
// 1 when the visual is not shown: its optional content is invisible (asked
// through the page's parse context, which caches the last answer) or its
// hidden byte is set. A null page or visual is shown.
int zqVisIsHidden(ZQPage* page, ZQVis* vis);
// The visual as a galley, or null with a debug-log line.
ZQGroup* zqVisAsGalley(ZQVis* vis);

ZQText* zqVisAsText(ZQVis* vis);
ZQVis* zqTextAsVis(ZQText* text);

// Frees a visual that is not in a pool, with what it owns (a group's
// children, a text's split chain, a path's elements).
void zqVisFree(ZQVis* vis);
// Frees each visual of the chain, following next.
void zqVisFreeChain(ZQVis* first);

}  // namespace kzr::PageModel
