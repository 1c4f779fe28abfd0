/*
 * Keeps visuals as a tree of doubly linked sibling chains and answers questions about it. A first
 * child's prev names its group, so code that follows prev must tell a parent group from a sibling
 * group. Inserting and unlinking rest on zqVisSetNext and zqVisSetPrev, the second of which
 * carries the group link along a chain. zqVisWalkNext needs those group links to climb out of a
 * finished group, and the change, fill, stroke and image-release walks are built on it. The edits
 * near the end alter paint codes or render modes, then mark the enclosing form groups.
 */
#include "PageModel/ZQVisList.h"

#include <cmath>
#include <cstdlib>

#include "PageModel/VqnBuffer.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQGroup.h"
#include "PageModel/ZQMatrix.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQTLine.h"
#include "PageModel/ZQText.h"
#include "PageModel/ZQVis.h"
#include "PageModel/ZQVisKinds.h"

namespace kzr::PageModel {

namespace {

constexpr double kRadToDeg = 57.29577951308232;
// Groups nested deeper than this are taken as changed rather than walked:
// the writer then rewrites them, which loses nothing.
constexpr int kMaxChangeDepth = 4096;

bool IsGroup(const ZQVis* v) { return v && v->kind == kZQVisGroup; }

// The cast is unchecked: call it only after IsGroup has answered true.
std::uint8_t Subkind(const ZQVis* v) { return static_cast<const ZQGroup*>(v)->subkind; }

bool IsText(const ZQVis* v) { return v && v->kind == kZQVisText; }

bool IsPath(const ZQVis* v) { return v && v->kind == kZQVisPath; }

// Tells the two meanings of prev apart. When v->prev is a group, it is v's parent if its first
// child is v, and otherwise the sibling before v.
bool IsFirstChildOf(const ZQVis* group, const ZQVis* v) {
    return IsGroup(group) && static_cast<const ZQGroup*>(group)->firstChild == v;
}

// The last visual of the subtree below v in document order (v itself when
// it is no group or an empty one).
const ZQVis* SubtreeEnd(const ZQVis* v) {
    while (IsGroup(v)) {
        const ZQVis* last = zqGroupLastChild(v);
        if (!last) break;
        v = last;
    }
    return v;
}

// Whether any visual of the group's subtree (not the group) answers the test.
template <typename Test>
bool AnyDescendant(const ZQVis* group, Test test) {
    // zqVisWalkNext climbs out of the group when its members run out, so the end of the subtree is
    // found first and the walk stops there. Nested groups are not tested themselves, but their
    // members are. An empty group answers false.
    const ZQVis* first = zqGroupFirstChild(group);
    if (!first) return false;
    const ZQVis* end = SubtreeEnd(group);
    for (const ZQVis* v = first; v; v = zqVisWalkNext(v)) {
        if (!IsGroup(v) && test(v)) return true;
        // Checked after the test, so that the last visual is tested too.
        if (v == end) break;
    }
    return false;
}

bool PaintsFill(const ZQVis* v) {
    if (IsText(v)) return zqvTextFills(v) != 0;
    if (IsPath(v)) return zqvPathFills(v) != 0;
    return v->kind == kZQVisTextGalley;
}

bool PaintsStroke(const ZQVis* v) {
    if (IsText(v)) return zqvTextStrokes(v) != 0;
    if (IsPath(v)) return zqvPathStrokes(v) != 0;
    return v->kind == kZQVisTextGalley;
}

// A group counts here only as a galley; a changed form group is tested in ChangedInRange itself.
bool ChangedSelf(const ZQVis* v) {
    if (IsGroup(v)) return Subkind(v) == kZQGroupGalley && static_cast<const ZQGroup*>(v)->changed != 0;
    if (v->kind == kZQVisImage || IsPath(v)) return v->changed != 0;
    return false;
}

// Walks from `from` in document order until a change is found or `to` is passed. A group's members
// are examined by recursion before the group is compared with `to`, so when `to` is a group its
// contents still count.
int ChangedInRange(ZQVis* from, const ZQVis* to, int depth) {
    if (depth > kMaxChangeDepth) return 1;
    int found = 0;
    bool reached = false;
    for (ZQVis* v = from; v && !found; v = zqVisWalkNext(v)) {
        // A visual with the line-end mark does not count as a change, though the walk goes on past
        // it.
        if (!v->lineEnd) {
            if (IsGroup(v)) {
                auto* group = static_cast<ZQGroup*>(v);
                if (group->subkind == kZQGroupForm && group->changed) return 1;
                if (group->firstChild &&
                    ChangedInRange(group->firstChild, zqGroupLastChild(group), depth + 1))
                    found = 1;
            }
            if (!found && ChangedSelf(v)) found = 1;
        }
        // Tested only while nothing is found, so a change in `to` itself is still reported.
        if (!found && v == to) {
            reached = true;
            break;
        }
    }
    if (!found || reached) return 0;
    if (zqGroupIsFormGroup(from)) static_cast<ZQGroup*>(from)->changed = 1;
    return 1;
}

// Turns rounding noise and negative zero into a plain 0, so that callers can compare the angle
// with 0: 0.0004 becomes 0, while 0.5 stays.
float Normalised(double degrees) { return std::fabs(degrees) < 0.001 ? 0.0f : static_cast<float>(degrees); }

}  // namespace

ZQVis* zqVisNext(const ZQVis* vis) { return vis ? vis->next : nullptr; }

ZQVis* zqVisPrev(const ZQVis* vis) { return vis ? vis->prev : nullptr; }

// Sets one direction only: b's prev is left alone, and the visuals after b do not take the group.
// Pair it with zqVisSetPrev(b, a), which does both.
void zqVisSetNext(ZQVis* a, ZQVis* b) {
    if (!a) return;
    a->next = b;
    if (b) b->group = a->group;
    zqBumpSerial();
}

void zqVisSetPrev(ZQVis* p, ZQVis* q) {
    if (!p) return;
    p->prev = q;
    if (q) {
        // The parent's firstChild must already be p at this point. Otherwise q is taken for a
        // sibling, and p gets q's own group instead of q.
        ZQGroup* group = IsFirstChildOf(q, p) ? static_cast<ZQGroup*>(q) : q->group;
        // An equal group skips the loop, on the rule that all members of a chain share one group.
        // With a null q the chain keeps the group it had.
        if (group != p->group) {
            for (ZQVis* v = p; v; v = v->next) {
                v->group = group;
                if (v->next == p) break;
            }
        }
    }
    zqBumpSerial();
}

void zqVisLink3(ZQVis* a, ZQVis* b, ZQVis* c) {
    // b takes a's group first, because the later zqVisSetPrev(c, b) hands b's group on to c and
    // its followers.
    zqVisSetPrev(b, a);
    zqVisSetNext(a, b);
    zqVisSetPrev(c, b);
    zqVisSetNext(b, c);
}

// With only b given, its prev is cleared; with only a given, the chain is cut after a.
void zqVisInsertAfter(ZQPage* page, ZQVis* a, ZQVis* b) {
    if (!a && !b) return;
    if (!a) {
        zqVisSetPrev(b, nullptr);
        return;
    }
    if (!b) {
        zqVisSetNext(a, nullptr);
        return;
    }
    // Read before the links change, since zqVisSetNext(a, b) overwrites it.
    ZQVis* old = a->next;
    zqVisSetPrev(b, a);
    zqVisSetNext(a, b);
    zqVisSetPrev(old, b);
    zqVisSetNext(b, old);
    if (page && page->insertion == a) {
        ZQVis* last = b;
        while (last->next) last = last->next;
        page->insertion = last;
    }
}

void zqVisInsertBefore(ZQPage* page, ZQVis* a, ZQVis* b, ZQVis* g) {
    if (a) {
        zqVisInsertAfter(page, a, b);
        return;
    }
    if (!b || !g) return;
    ZQVis* before = g->prev;
    // Here prev is the galley itself, and inserting after it would put the character outside the
    // galley. Pushing it as first child keeps it in the line, ahead of g.
    if (IsText(b) && zqVisIsGalley(before) && IsFirstChildOf(before, g)) {
        zqGroupPushFirst(static_cast<ZQGroup*>(before), b);
        return;
    }
    zqVisInsertAfter(page, IsText(b) ? before : zqVisDocPrev(g), b);
}

// The steps that can fail come before any link changes, so a non-zero status leaves the visual in
// its place in the tree.
int zqVisUnlink(ZQPage* page, ZQVis* vis, int record) {
    if (!vis) return 0;
    // With record 0, text inside a form group leaves no index on the page; zqVisRemove passes 1
    // and so records it there as well.
    if (IsText(vis) && (record || !zqVisFormGroup(vis))) zqvPageAddRemovedIndex(page, vis->seqFirst);
    if (zqVisIsClipPath(vis)) {
        const int status = zqvPathRemoveClip(page, vis);
        if (status) return status;
    }
    // A page that tracks stories takes the galleys of a removed group out
    // of their stories first.
    if (page && page->storyTracking && IsGroup(vis)) {
        const int status = zqGroupUnthreadGalleys(vis);
        if (status) return status;
    }
    ZQVis* prev = vis->prev;
    ZQVis* next = vis->next;
    // A first child has no sibling before it, so the group's firstChild moves on instead. Removing
    // an only child passes null and leaves the group empty.
    if (IsFirstChildOf(prev, vis)) {
        zqGroupSetFirstChild(static_cast<ZQGroup*>(prev), next);
    } else {
        zqVisSetNext(prev, next);
        zqVisSetPrev(next, prev);
    }
    // Steps back so that the page does not go on naming a visual that has left the tree.
    if (page && page->insertion == vis) page->insertion = prev;
    if (IsPath(vis) && zqvPathFlag(vis)) zqvPathZeroNumber(vis);
    // A visual taken out keeps no links into the tree it left: walks and
    // inserts that start from it must not reach its old neighbours.
    zqVisClearLinks(vis);
    vis->group = nullptr;
    return 0;
}

int zqVisRemove(ZQPage* page, ZQVis* vis) { return zqVisUnlink(page, vis, 1); }

// last must be reachable from first through next. Only the next links inside the run are relied
// on, as the prev links are rebuilt here.
void zqVisInsertRun(ZQPage* page, ZQVis* a, ZQVis* first, ZQVis* last) {
    if (!a || !first || !last) return;
    if (first == last) {
        zqVisInsertAfter(page, a, first);
        if (zqVisIsGalley(first)) static_cast<ZQGalley*>(first)->stateFlag = 0;
        return;
    }
    ZQVis* old = a->next;
    zqVisSetNext(last, old);
    zqVisSetNext(a, first);
    // The run is already joined to the old followers by next, so this one call carries a's group
    // along all of them.
    zqVisSetPrev(first, a);
    zqVisSetPrev(old, last);
    if (page && page->insertion == a) page->insertion = last;
    for (ZQVis* v = first; v && v != last; v = v->next) zqVisSetPrev(v->next, v);
    // Unlike the loop above, which passes over siblings, this walk also goes down into groups met
    // before last and resets the galleys inside them.
    for (ZQVis* v = first; v; v = zqVisWalkNext(v)) {
        if (zqVisIsGalley(v)) static_cast<ZQGalley*>(v)->stateFlag = 0;
        if (v == last) break;
    }
}

// The group link stays as it was; zqVisUnlink clears it separately.
void zqVisClearLinks(ZQVis* vis) {
    if (!vis) return;
    vis->next = nullptr;
    zqBumpSerial();
    vis->prev = nullptr;
    zqBumpSerial();
}

// Goes to the first child, then the next sibling, then the next sibling of the nearest enclosing
// group that has one. For a group G holding A and B and followed by C the order is G, A, B, C.
// Nothing stops it at the group where a walk began, so callers need their own end.
ZQVis* zqVisWalkNext(const ZQVis* vis) {
    if (!vis) return nullptr;
    if (IsGroup(vis) && static_cast<const ZQGroup*>(vis)->firstChild)
        return static_cast<const ZQGroup*>(vis)->firstChild;
    if (vis->next) return vis->next;
    for (const ZQGroup* g = vis->group; g; g = g->group)
        if (g->next) return g->next;
    return nullptr;
}

// The reverse step of zqVisWalkNext. With G holding A and B and followed by C, the visual before C
// is B, and the one before A is G.
ZQVis* zqVisDocPrev(const ZQVis* vis) {
    if (!vis || !vis->prev) return nullptr;
    ZQVis* prev = vis->prev;
    if (!IsGroup(prev) || IsFirstChildOf(prev, vis)) return prev;
    // An empty group on the way is itself the visual before.
    return const_cast<ZQVis*>(SubtreeEnd(prev));
}

int zqVisIsClipPath(const ZQVis* vis) {
    if (!IsPath(vis)) return 0;
    const std::uint16_t code = zqvPathCode(vis);
    return code >= 18 && code <= 23;
}

// The low four bits hold the mode, and 7 is PDF's mode that only adds text to the clip. A galley
// is judged by its first child alone.
int zqVisIsClipText(const ZQVis* vis) {
    if (IsText(vis)) return (zqvTextRenderMode(vis) & 0x0F) == 7;
    if (!zqVisIsGalley(vis)) return 0;
    const ZQVis* first = static_cast<const ZQGroup*>(vis)->firstChild;
    return IsText(first) && (zqvTextRenderMode(first) & 0x0F) == 7;
}

int zqVisIsGalley(const ZQVis* vis) { return IsGroup(vis) && Subkind(vis) == kZQGroupGalley; }

int zqVisIsImage(const ZQVis* vis) {
    return vis && (vis->kind == kZQVisImage || vis->kind == kZQVisInlineImage);
}

int zqVisIsMarking(const ZQVis* vis) {
    if (!vis) return 0;
    switch (vis->kind) {
        case kZQVisText:
        case kZQVisImage:
        case kZQVisInlineImage: return 1;
        case kZQVisPath: {
            const std::uint16_t code = zqvPathCode(vis);
            // Code 10, which the edits below give to a path with no paint left, still counts as
            // marking.
            return code == 1 || code == 3 || code == 5 || code == 6 || code == 10 || code == 15 ||
                   (code >= 17 && code <= 23);
        }
        case kZQVisGroup: return zqGroupIsBlock(vis);
        default: return 0;
    }
}

int zqVisIsEmptyPath(const ZQVis* vis) { return IsPath(vis) && zqvPathCode(vis) == 10; }

int zqVisIsSubkind7Group(const ZQVis* vis) { return IsGroup(vis) && Subkind(vis) == kZQGroupSubkind7; }

int zqVisHasFill(const ZQVis* vis) {
    if (!vis) return 0;
    if (IsGroup(vis)) return AnyDescendant(vis, PaintsFill);
    return PaintsFill(vis);
}

int zqVisHasStroke(const ZQVis* vis) {
    if (!vis) return 0;
    if (IsGroup(vis)) return AnyDescendant(vis, PaintsStroke);
    return PaintsStroke(vis);
}

int zqVisIsNew(const ZQVis* vis) { return vis && vis->seqFirst == kZQVisNewSeq; }

// The first test catches a visual read from several content elements, such as 12 to 14. A new
// visual has the same number in both fields and passes it; zqVisIsNew is the test for that.
int zqVisIsModified(ZQVis* vis) {
    if (!vis) return 0;
    if (vis->seqFirst != vis->seqLast) return 1;
    ZQGroup* form = zqVisFormGroup(vis);
    // A change anywhere in the enclosing form group makes each of its visuals count as modified.
    // The call can also set the form's changed mark, which is why vis is not const.
    if (form && zqVisChangedInRange(form, zqGroupLastChild(form))) return 1;
    switch (vis->kind) {
        case kZQVisText: return 0;
        case kZQVisPath:
        case kZQVisImage:
        case kZQVisInlineImage: return vis->changed != 0;
        case kZQVisGroup:
            if (zqGroupIsGalley(vis)) return static_cast<ZQGroup*>(vis)->changed != 0;
            if (zqGroupIsFormGroup(vis)) return zqVisChangedInRange(vis, zqGroupLastChild(vis));
            return 0;
        default: return 0;
    }
}

int zqVisChangedInRange(ZQVis* from, const ZQVis* to) { return ChangedInRange(from, to, 0); }

std::uint32_t zqVisSeqFirst(const ZQVis* vis) { return vis ? vis->seqFirst : 0; }

void zqVisSetSeq(ZQVis* vis, std::uint32_t n) {
    if (!vis) return;
    vis->seqFirst = n;
    vis->seqLast = n;
}

void zqVisCopySeq(ZQVis* to, const ZQVis* from) {
    if (!to || !from) return;
    to->seqFirst = from->seqFirst;
    to->seqLast = from->seqLast;
}

const ZQMatrix* zqVisMatrix(const ZQVis* vis) {
    if (!vis) return nullptr;
    switch (vis->kind) {
        case kZQVisText: return zqvTextMatrix(vis);
        case kZQVisPath: return zqvPathMatrix(vis);
        case kZQVisImage:
        case kZQVisInlineImage: return zqvImageMatrix(vis);
        case kZQVisGroup: return &static_cast<const ZQGroup*>(vis)->matrix;
        default: return nullptr;
    }
}

float zqVisAngle(const ZQVis* vis) {
    if (!vis) return 0.0f;
    if (IsText(vis) || IsPath(vis)) {
        const ZQMatrix* m = zqVisMatrix(vis);
        // The direction of the matrix's x axis: a = 0 and b = 1 give 90 degrees.
        double degrees = m ? std::atan2(static_cast<double>(m->b), static_cast<double>(m->a)) * kRadToDeg : 0.0;
        // A straight line may be drawn at a slant under an unrotated matrix, so its end points are
        // used instead. From (0,0) to (10,10) it gives 45.
        if (IsPath(vis) && degrees == 0.0) {
            VqnPoint p{}, q{};
            if (zqvPathSingleLine(vis, &p, &q)) {
                degrees = std::atan2(static_cast<double>(q.y) - p.y, static_cast<double>(q.x) - p.x) * kRadToDeg;
                const double quarter = std::round(degrees / 90.0) * 90.0;
                // Horizontal and vertical lines count as unrotated: from (0,0) to (0,10) the angle
                // is 90, the nearest quarter turn is 90, and the result is 0.
                if (std::fabs(degrees - quarter) < 0.01) degrees = 0.0;
            }
        }
        return Normalised(degrees);
    }
    return Normalised(vqnQuadAngle(&vis->quad));
}

std::uint8_t zqVisPathFlag(const ZQVis* vis) { return IsPath(vis) ? zqvPathFlag(vis) : 0; }

std::uint8_t zqVisNoSelect(const ZQVis* vis) { return vis ? vis->noSelect : 0; }

void zqVisRemoveFill(ZQVis* vis) {
    if (IsPath(vis)) {
        zqvSetPathCode(vis, zqvPathStrokes(vis) ? 15 : 10);
        zqvPathClearFill(vis);
    } else if (IsText(vis)) {
        // Returns before the marking below, as nothing has been edited.
        if (zqvTextSynthetic(vis)) return;
        // In PDF's text modes 1 is stroke only and 3 is invisible, so text without a stroke stays
        // on the page but paints nothing.
        zqvSetTextRenderMode(vis, zqvTextStrokes(vis) ? 1 : 3);
        // The text's own copy loses its fill; others sharing the colour keep it.
        if (ZQColour* fill = zqTextColourMakePrivate(&static_cast<ZQText*>(vis)->fill)) fill->kind = 0;
    } else {
        return;
    }
    zqMarkFormGroupsChanged(vis);
}

void zqVisRemoveStroke(ZQVis* vis) {
    if (IsPath(vis)) {
        if (zqvPathStrokes(vis)) {
            std::uint16_t code = zqvPathCode(vis);
            switch (code) {
                // Fill and stroke keeps its fill, with its fill rule.
                case 1: code = 5; break;
                case 3: code = 6; break;
                case 5:
                case 15: code = 10; break;
                case 20: code = 22; break;
                case 21: code = 19; break;
                // Other codes are left alone, and the form groups are not marked.
                default: return;
            }
            zqvSetPathCode(vis, code);
        } else if (!zqvPathFills(vis)) {
            zqvSetPathCode(vis, 10);
        }
    } else if (IsText(vis)) {
        if (zqvTextSynthetic(vis)) return;
        const std::uint8_t mode = zqvTextRenderMode(vis) & 0x0F;
        if (zqvTextStrokes(vis))
            // Stroke-only text has nothing left to show.
            zqvSetTextRenderMode(vis, mode == 6 ? 4 : mode == 1 ? 3 : 0);
        else if (!zqvTextFills(vis))
            zqvSetTextRenderMode(vis, 3);
    } else {
        return;
    }
    zqMarkFormGroupsChanged(vis);
}

void zqImageReleaseData(ZQDoc* doc, ZQVis* image) {
    if (!zqVisIsImage(image)) return;
    // Takes the subtraction when there is no document to keep the count; its value is then
    // dropped.
    std::int64_t scratch = 0;
    zqvImageRelease(image, doc ? &doc->decodedImageBytes : &scratch);
}

// Runs on to the end of the tree, climbing out of the groups that enclose first, and not just to
// the end of first's own subtree.
void zqImageReleaseAll(ZQDoc* doc, ZQVis* first) {
    for (ZQVis* v = first; v; v = zqVisWalkNext(v)) zqImageReleaseData(doc, v);
}

int zqDebugLog(const char*, int, const char*, ...) { return 1; }

void zqBufferListFree(ZQBufferNode* first) {
    while (first) {
        // Read before the node is freed, since the link goes with it.
        ZQBufferNode* next = first->next;
        vqnBufferFree(first->buffer);
        std::free(first);
        first = next;
    }
}

}  // namespace kzr::PageModel
