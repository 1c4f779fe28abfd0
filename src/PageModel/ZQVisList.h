#pragma once
// The visual-list service: the one place that changes the links of visuals,
// so that the group link of every member of a chain names the chain's group
// and the page's last visual stays right; the walks in document order; the
// predicates the editing code asks of any visual; two small edits; the
// release of decoded image data; the sequence numbers that tie a visual to
// the content elements it came from. Every link change raises the engine's
// serial counter. Every function takes null visuals and does nothing (or
// answers null / 0) for them. Walks are iterative: no depth of nesting
// recurses here except the group predicates, whose depth is bounded by the
// group stack that made the groups.

#include <cstdint>

namespace kzr::PageModel {

struct VqnBuffer;
struct ZQDoc;
struct ZQGroup;
struct ZQMatrix;
struct ZQPage;
struct ZQVis;

// Links.
ZQVis* zqVisNext(const ZQVis* vis);
ZQVis* zqVisPrev(const ZQVis* vis);
// a's next becomes b; b takes a's group.
void zqVisSetNext(ZQVis* a, ZQVis* b);
// p's previous becomes q; p and the rest of its chain take q's group, or q
// itself when q is a group whose first child is p.
void zqVisSetPrev(ZQVis* p, ZQVis* q);
// Makes b the visual between a and c.
void zqVisLink3(ZQVis* a, ZQVis* b, ZQVis* c);
// Inserts b alone after a (b's own next is dropped); a page's last visual
// moves along b's chain to its end when a was the last one.
void zqVisInsertAfter(ZQPage* page, ZQVis* a, ZQVis* b);
// With a, as zqVisInsertAfter(page, a, b); otherwise b goes before g.
void zqVisInsertBefore(ZQPage* page, ZQVis* a, ZQVis* b, ZQVis* g);
// Takes the visual out of its chain (removed text records its content
// index on the page) and clears its links. Returns the status.
int zqVisUnlink(ZQPage* page, ZQVis* vis, int record);
int zqVisRemove(ZQPage* page, ZQVis* vis);
// Puts the detached run first..last (linked to each other) after a.
void zqVisInsertRun(ZQPage* page, ZQVis* a, ZQVis* first, ZQVis* last);
void zqVisClearLinks(ZQVis* vis);

// Walks in document order.
ZQVis* zqVisWalkNext(const ZQVis* vis);
ZQVis* zqVisDocPrev(const ZQVis* vis);

// Predicates: 1 or 0.
int zqVisIsClipPath(const ZQVis* vis);
int zqVisIsClipText(const ZQVis* vis);
int zqVisIsGalley(const ZQVis* vis);
int zqVisIsImage(const ZQVis* vis);
int zqVisIsMarking(const ZQVis* vis);
int zqVisIsEmptyPath(const ZQVis* vis);
int zqVisIsSubkind7Group(const ZQVis* vis);
int zqVisHasFill(const ZQVis* vis);
int zqVisHasStroke(const ZQVis* vis);
int zqVisIsNew(const ZQVis* vis);
int zqVisIsModified(ZQVis* vis);
// Whether anything from `from` to `to` (document order) has changed; a true
// answer from inside marks `from` changed when it is a form group.
int zqVisChangedInRange(ZQVis* from, const ZQVis* to);

// Sequence numbers.
std::uint32_t zqVisSeqFirst(const ZQVis* vis);
void zqVisSetSeq(ZQVis* vis, std::uint32_t n);
void zqVisCopySeq(ZQVis* to, const ZQVis* from);

// A text's text matrix, a path's, image's or group's matrix; null otherwise.
const ZQMatrix* zqVisMatrix(const ZQVis* vis);
// Rotation in degrees.
float zqVisAngle(const ZQVis* vis);
std::uint8_t zqVisPathFlag(const ZQVis* vis);
std::uint8_t zqVisNoSelect(const ZQVis* vis);

// Edits; both mark the enclosing form groups changed.
void zqVisRemoveFill(ZQVis* vis);
void zqVisRemoveStroke(ZQVis* vis);

// Frees the decoded data cached for images (an inline image keeps its own).
void zqImageReleaseData(ZQDoc* doc, ZQVis* image);
void zqImageReleaseAll(ZQDoc* doc, ZQVis* first);

// The page model's debug log: writes nothing, always 1.
int zqDebugLog(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

// A node of a singly linked list that owns one byte buffer.
struct ZQBufferNode {
    ZQBufferNode* next;
    VqnBuffer* buffer;
};
// Frees each node's buffer, then the node.
void zqBufferListFree(ZQBufferNode* first);

}  // namespace kzr::PageModel
