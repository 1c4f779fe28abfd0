/*
 * Keeps the page's tree of groups: zqGroupOpen places a group after the insertion point, and
 * zqGroupClose turns the visuals that followed it into its child chain and joins their quads into
 * its own. The prev link of a first child names its group, not a sibling, so code that takes a
 * visual out of a chain has to test for that case. The edits share the page's insertion point and
 * group stack, and move them along with the tree. Opening and closing must pair up, because
 * closing a group takes in all that stands behind it in its chain.
 */
#include "PageModel/ZQGroup.h"

#include <cmath>
#include <cstring>

#include "PageModel/VqnStatus.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQGState.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQObj.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQVisKinds.h"
#include "PageModel/ZQVisList.h"

namespace kzr::PageModel {

namespace {

// Child groups nested deeper than this keep the quad they have.
constexpr int kMaxQuadDepth = 4096;
// Children whose angles differ by less than this are joined turned.
constexpr float kSameAngle = 0.05f;

bool IsGroup(const ZQVis* v) { return v && v->kind == kZQVisGroup; }

const ZQGroup* AsGroup(const ZQVis* v) { return IsGroup(v) ? static_cast<const ZQGroup*>(v) : nullptr; }

// Left out are 0, 2, 6 and 7. CountsForQuad adds 2 back for itself, so a sub-kind added here
// changes both the block query and the quads of enclosing groups.
bool IsBlockSubkind(std::uint8_t subkind) {
    switch (subkind) {
        case kZQGroupPlain:
        case kZQGroupFirstChildQuad:
        case kZQGroupForm:
        case kZQGroupGalley:
        case kZQGroupArrow:
        case kZQGroupBorder:
        case kZQGroupSignature: return true;
        default: return false;
    }
}

// Drawable for a group's quad: what shows on the page.
bool CountsForQuad(const ZQVis* v) {
    switch (v->kind) {
        case kZQVisText:
        case kZQVisImage:
        case kZQVisInlineImage: return true;
        case kZQVisPath: {
            const std::uint16_t code = zqvPathCode(v);
            return code == 1 || code == 3 || code == 5 || code == 6 || code == 15 || (code >= 17 && code <= 23);
        }
        case kZQVisGroup: {
            // A clip group opened by zqGroupOpenClip stays at sub-kind 0 after it is closed, so it
            // adds nothing to the quad of the group around it.
            const std::uint8_t subkind = static_cast<const ZQGroup*>(v)->subkind;
            return IsBlockSubkind(subkind) || subkind == kZQGroupNoOpacity;
        }
        default: return false;
    }
}

// Degrees. A negative angle gets half a turn, so that quads at -90 and 90 both read 90 and can be
// joined as equally turned.
float PositiveAngle(const ZQVis* v) {
    float angle = vqnQuadAngle(&v->quad);
    if (angle < 0) angle += 180.0f;
    return angle;
}

// Works depth first, so that a group joins quads already brought up to date. When no child counts,
// the group keeps the quad and box it had. A non-zero firstChildOnly makes a sub-kind 2 group join
// all its children; with 0, which nested calls pass, that group takes its first child's box. The
// caller checks group for null.
void ComputeQuad(ZQGroup* group, int firstChildOnly, int depth) {
    if (group->subkind == kZQGroupFirstChildQuad || (group->subkind == kZQGroupNoOpacity && !firstChildOnly)) {
        if (!group->firstChild) {
            zqDebugLog(__FILE__, __LINE__, "Group with no child (zqGroupComputeQuad)\n");
            return;
        }
        // The child's box is taken as it stands, with nothing below it recomputed, and the quad
        // made from it is upright even when the child's own quad is turned.
        group->box = group->firstChild->box;
        vqnQuadFromRect(&group->quad, &group->box);
        return;
    }
    const bool clipTextGalley = group->subkind == kZQGroupGalley && zqVisIsClipText(group);
    bool any = false;
    bool turned = true;
    float reference = 0;
    VqnQuad joined{};
    const VqnPoint origin{0, 0};
    for (ZQVis* child = group->firstChild; child; child = child->next) {
        // This comes before the test below because the join reads child->quad. A nested galley is
        // not recomputed and brings the quad it has.
        if (IsGroup(child) && !zqGroupIsGalley(child) && depth < kMaxQuadDepth)
            ComputeQuad(static_cast<ZQGroup*>(child), 0, depth + 1);
        if (!CountsForQuad(child)) continue;
        // In a galley of clip text, just text and groups other than galleys count, so an image or
        // path beside the text does not widen the quad.
        if (clipTextGalley && child->kind != kZQVisText && !(IsGroup(child) && !zqGroupIsGalley(child))) continue;
        if (!any) {
            any = true;
            // The first child that counts is taken over whole, so a group with one such child gets
            // exactly that child's quad, turn included.
            joined = child->quad;
            reference = PositiveAngle(child);
            continue;
        }
        const float angle = PositiveAngle(child);
        if (turned && std::fabs(angle - reference) < kSameAngle) {
            // Two children at 30 degrees are both turned back by 30, joined upright, and the
            // result is turned by 30 again. That gives a tight tilted quad instead of a large
            // upright one. The turning is done on copies, so the child's own quad does not change.
            VqnQuad a = joined, b = child->quad;
            zqQuadRotate(&a, -angle, &origin);
            zqQuadRotate(&b, -angle, &origin);
            vqnQuadUnionInto(&joined, &a, &b);
            zqQuadRotate(&joined, angle, &origin);
        } else {
            // One child at a different angle ends the turned join for good: with children at 30,
            // 90 and 30 degrees, the third is also joined plainly, because joined no longer has a
            // single angle to turn back.
            turned = false;
            VqnQuad a = joined;
            vqnQuadUnionInto(&joined, &a, &child->quad);
        }
    }
    if (!any) return;
    group->quad = joined;
    vqnQuadBounds(&group->box, &group->quad);
}

// Dictionary-walk callback. target must be a ZQDict; the entry goes into its document's pool, or
// with a null pool when it has no document. The status of the put goes back to the walk.
int CopyEntry(const char* key, ZQObj* value, void* target) {
    auto* dict = static_cast<ZQDict*>(target);
    return zqDictPut(dict, dict->doc ? dict->doc->pool : nullptr, key, value);
}

// The status of a failure that may not have recorded one.
int Failed() {
    // A status recorded earlier is kept, since it says more than the general one set here.
    if (!vqnGetError()) VQN_SET_ERROR(kVqnNoMemory, "ZQGroup");
    return vqnGetError();
}

// Whether the visual lies in first's chain before stop (stop null: the end).
bool InRun(const ZQVis* first, const ZQVis* stop, const ZQVis* v) {
    // stop itself is outside the run. If stop is not in the chain, the search goes on to the
    // chain's end.
    for (const ZQVis* x = first; x && x != stop; x = x->next)
        if (x == v) return true;
    return false;
}

// v takes the place of old (and of what follows it up to after) in old's
// chain: as its group's first child when old was one.
void TakePlace(ZQVis* old, ZQVis* v, ZQVis* after) {
    // Only the neighbours and v are relinked. The links of old still point where they did, so the
    // caller has to cut its next link and hang it elsewhere, as zqGroupClose and
    // zqGroupCreateFormGroup do.
    ZQVis* prev = old->prev;
    if (IsGroup(prev) && AsGroup(prev)->firstChild == old) {
        zqGroupSetFirstChild(static_cast<ZQGroup*>(prev), v);
        zqVisSetNext(v, after);
        zqVisSetPrev(after, v);
    } else {
        zqVisLink3(prev, v, after);
    }
}

}  // namespace

int zqVisIsGroup(const ZQVis* vis) { return IsGroup(vis) ? 1 : 0; }

// Null answers 1, the same as a plain group, and a visual that is not a group answers 0, the same
// as an opened one. Use zqVisIsGroup first where that difference matters.
std::uint8_t zqGroupSubkind(const ZQVis* vis) {
    if (!vis) return 1;
    // Other kinds have no sub-kind byte to read.
    return IsGroup(vis) ? AsGroup(vis)->subkind : 0;
}

int zqGroupIsSubkind2(const ZQVis* vis) { return IsGroup(vis) && AsGroup(vis)->subkind == kZQGroupNoOpacity; }

int zqGroupIsFormGroup(const ZQVis* vis) { return IsGroup(vis) && AsGroup(vis)->subkind == kZQGroupForm; }

int zqGroupIsGalley(const ZQVis* vis) { return IsGroup(vis) && AsGroup(vis)->subkind == kZQGroupGalley; }

int zqGroupIsBlock(const ZQVis* vis) { return IsGroup(vis) && IsBlockSubkind(AsGroup(vis)->subkind); }

ZQVis* zqGroupFirstChild(const ZQVis* vis) { return IsGroup(vis) ? AsGroup(vis)->firstChild : nullptr; }

ZQVis* zqGroupLastChild(const ZQVis* vis) {
    ZQVis* child = zqGroupFirstChild(vis);
    if (!child) return nullptr;
    while (child->next) child = child->next;
    return child;
}

ZQVis* zqGroupLastOrSelf(ZQVis* vis) {
    ZQVis* last = zqGroupLastChild(vis);
    return last ? last : vis;
}

int zqGroupHasFill(const ZQVis* vis) {
    for (const ZQVis* c = zqGroupFirstChild(vis); c; c = c->next)
        if (zqVisHasFill(c)) return 1;
    return 0;
}

int zqGroupHasStroke(const ZQVis* vis) {
    for (const ZQVis* c = zqGroupFirstChild(vis); c; c = c->next)
        if (zqVisHasStroke(c)) return 1;
    return 0;
}

// The former children are not linked to the new one: a caller that wants to keep them must save
// firstChild beforehand, as zqGroupPushFirstRun does. A null child empties the group.
void zqGroupSetFirstChild(ZQGroup* group, ZQVis* child) {
    if (!group) return;
    group->firstChild = child;
    if (!child) return;
    zqVisSetPrev(child, group);
    zqVisCopySeq(group, child);
}

void zqGroupPushFirst(ZQGroup* group, ZQVis* child) { zqGroupPushFirstRun(group, child, child); }

void zqGroupPushFirstRun(ZQGroup* group, ZQVis* first, ZQVis* last) {
    if (!group || !first || !last) return;
    // Saved before the next call overwrites it. The run must be linked from first to last already
    // and must not be the group's present start, or last would be linked back to first and the
    // chain would become a ring.
    ZQVis* former = group->firstChild;
    zqGroupSetFirstChild(group, first);
    if (!former) return;
    zqVisSetPrev(former, last);
    zqVisSetNext(last, former);
}

ZQGroup* zqVisGroup(const ZQVis* vis) { return vis ? vis->group : nullptr; }

// The visual's own next link is not looked at. The result is where a walk goes on once it has
// finished the chain that vis is in.
ZQVis* zqVisNextUp(const ZQVis* vis) {
    for (const ZQGroup* g = zqVisGroup(vis); g; g = g->group)
        if (g->next) return g->next;
    return nullptr;
}

ZQGroup* zqVisFormGroup(const ZQVis* vis) {
    for (ZQGroup* g = zqVisGroup(vis); g; g = g->group)
        if (g->subkind == kZQGroupForm) return g;
    return nullptr;
}

void zqMarkFormGroupsChanged(const ZQVis* vis) {
    if (!vis || zqGetNoGroupDirty()) return;
    // zqVisFormGroup starts at the group around its argument, so passing g moves one form group
    // outwards on each turn and the loop ends at the top level.
    for (ZQGroup* g = zqVisFormGroup(vis); g; g = zqVisFormGroup(g)) g->changed = 1;
}

// P, G[F, S1, S2], A becomes P, S1, S2, A, with F and G unlinked but not freed. Nothing happens
// unless firstChild really is the first child of its group.
void zqGroupDissolve(ZQPage* page, ZQVis* firstChild) {
    ZQGroup* g = zqVisGroup(firstChild);
    if (!g || g->firstChild != firstChild) return;
    ZQVis* pred = g->prev;
    ZQVis* after = g->next;
    ZQVis* siblings = firstChild->next;
    // Noted before the links change: an insertion point on either visual would otherwise be left
    // outside the tree.
    const bool wasCurrent = page && (page->insertion == g || page->insertion == firstChild);
    g->firstChild = nullptr;
    ZQVis* tail = pred;
    if (siblings) {
        // Here G is itself a first child, so its parent's firstChild must move on to the siblings;
        // relinking next and prev alone would leave the parent pointing at G.
        if (IsGroup(pred) && AsGroup(pred)->firstChild == g) {
            zqGroupSetFirstChild(static_cast<ZQGroup*>(pred), siblings);
        } else {
            // The previous link first: it gives the whole run its new group.
            zqVisSetPrev(siblings, pred);
            zqVisSetNext(pred, siblings);
        }
        tail = siblings;
        while (tail->next) tail = tail->next;
        zqVisSetNext(tail, after);
        zqVisSetPrev(after, tail);
    } else if (IsGroup(pred) && AsGroup(pred)->firstChild == g) {
        zqGroupSetFirstChild(static_cast<ZQGroup*>(pred), after);
    } else {
        zqVisSetNext(pred, after);
        zqVisSetPrev(after, pred);
    }
    zqVisClearLinks(firstChild);
    firstChild->group = nullptr;
    zqVisClearLinks(g);
    g->group = nullptr;
    // tail is the last sibling moved out, or what stood before the group when there were none. The
    // insertion point does not stay there: zqPageSetInsertAfter climbs to the top level and goes
    // to its end.
    if (wasCurrent) zqPageSetInsertAfter(page, tail ? tail : page->root);
}

int zqDictCopyUnlessGroupKey(const char* key, ZQObj* value, void* target) {
    // The skipped key returns 0, as a successful put does, so the walk treats it as no failure.
    if (key && std::strcmp(key, "MorwenGroup") == 0) return 0;
    return CopyEntry(key, value, target);
}

int zqGroupOpen(ZQPage* page, int push, std::uint8_t subkind, const ZQObj* properties, ZQGroup** out) {
    if (out) *out = nullptr;
    if (!page) return VQN_SET_ERROR(kVqnBadContext, "No page for group"), kVqnBadContext;
    auto* group = static_cast<ZQGroup*>(zqVisCreate(page->pool, kZQVisGroup, zqvCurrentOC(page)));
    if (!group) return Failed();
    if (push) {
        // Done before the group is inserted, so that a failure here leaves the tree as it was.
        const int status = zqGStateAttach(page, group);
        if (status) return status;
    }
    zqVisInsertAfter(page, page->insertion, group);
    if (push) {
        // An empty stack has top -1 and gives slot 0. With top at 1023 the next slot would be
        // 1024, which fails the test below.
        const std::int32_t top = page->groupStack.top < 0 ? 0 : page->groupStack.top + 1;
        // A full stack leaves the group in the tree, unrecorded: only a
        // recorded group is closed by a restore, and nothing is read or
        // written past the last entry.
        if (top < kZQGroupStackSize) {
            page->groupStack.top = top;
            page->groupStack.entries[top].group = group;
            page->groupStack.entries[top].depth = page->gstateDepth - 1;
        }
        // The subkind argument takes effect only with push. The dictionary's Type, read further
        // down, can still replace it, so this has to come first.
        group->subkind = subkind;
    }
    // The group is already in the tree here, and perhaps on the stack. A failure while copying
    // returns its status with *out still null, but does not take the group out again.
    if (properties && properties->kind == kZQDict && properties->val.dict) {
        ZQDoc* doc = page->doc;
        ZQDict* copy = zqDictCreate(doc, doc ? doc->pool : nullptr);
        if (!copy) return Failed();
        const int status = zqDictEnumContents(properties->val.dict, CopyEntry, copy);
        if (status) return status;
        group->properties = copy;
        const ZQObj* type = zqDictGetObj(copy, "Type", kZQName);
        const char* name = type ? zqObjGetName(type) : nullptr;
        if (name && std::strcmp(name, "Arrow") == 0) group->subkind = kZQGroupArrow;
        else if (name && std::strcmp(name, "Border") == 0) group->subkind = kZQGroupBorder;
        else if (name && std::strcmp(name, "Signature") == 0) group->subkind = kZQGroupSignature;
        vqnClearError();
    }
    if (out) *out = group;
    return vqnClearError();
}

int zqGroupOpenClip(ZQPage* page, ZQGroup** out) { return zqGroupOpen(page, 1, kZQGroupOpened, nullptr, out); }

int zqGroupClose(ZQPage* page, ZQGroup* group) {
    if (!page || !group) return 0;
    auto pop = [&] {
        // A group that was never recorded, or that is not the top entry, leaves the stack as it
        // is.
        if (page->groupStack.top >= 0 && page->groupStack.top < kZQGroupStackSize &&
            page->groupStack.entries[page->groupStack.top].group == group)
            --page->groupStack.top;
    };
    ZQVis* former = group->next;
    // Nothing followed the group, so it stays empty and keeps its sub-kind and quad.
    if (!former) {
        pop();
        return vqnClearError();
    }
    // Changed before sub is read below, so that such a group counts as plain and gets no unit
    // clip.
    if (group->subkind == kZQGroupStopsClose) group->subkind = kZQGroupPlain;
    // The run must stop being the group's siblings before it becomes its children, or the group
    // would both contain and precede it.
    zqVisSetNext(group, nullptr);
    zqGroupSetFirstChild(group, former);
    // The former insertion point may now lie inside the group; what is read next belongs after it.
    page->insertion = group;
    const std::uint8_t sub = group->subkind;
    // Groups of other sub-kinds are made to start with a clip: a sub-kind 0 group whose first
    // visual is an image gets a unit clip ahead of it, while a plain group gets none.
    if (!zqVisIsClipPath(former) && !zqVisIsClipText(former) && sub != kZQGroupPlain && sub != kZQGroupArrow &&
        sub != kZQGroupBorder && sub != kZQGroupSignature) {
        ZQVis* clip = zqvPathNewUnitClip(page);
        if (!clip) return Failed();
        zqGroupPushFirst(group, clip);
    }
    zqGroupComputeQuad(group, 0);
    pop();
    if (!zqVisIsClipPath(former)) return vqnClearError();
    ZQVis* image = former->next;
    while (image && image->kind == kZQVisPath && zqvPathCode(image) == 10) image = image->next;
    if (!zqVisIsImage(image)) return vqnClearError();
    // One more shown visual behind the image means it is not alone, and the group stays unwrapped.
    for (ZQVis* v = image->next; v; v = v->next)
        if (zqPageIsShown(page, v)) return vqnClearError();
    // A clipped image alone: wrapped so that the clip stays with it.
    auto* wrap = static_cast<ZQGroup*>(zqVisCreate(page->pool, kZQVisGroup, zqvCurrentOC(page)));
    if (!wrap) return Failed();
    wrap->subkind = kZQGroupPlain;
    TakePlace(group, wrap, group->next);
    zqVisSetNext(group, nullptr);
    zqGroupSetFirstChild(wrap, group);
    zqGroupComputeQuad(wrap, 0);
    wrap->closedByWrap = 1;
    // The closed group is now inside wrap, so leaving the insertion point on it would put the next
    // visual into wrap too.
    page->insertion = wrap;
    return vqnClearError();
}

void zqGroupComputeQuad(ZQGroup* group, int firstChildOnly) {
    if (group) ComputeQuad(group, firstChildOnly, 0);
}

ZQFormGroup* zqGroupCreateFormGroup(ZQPage* page, ZQVis* first, ZQVis* stop, int keep) {
    if (!page) {
        zqDebugLog(__FILE__, __LINE__, "UNABLE TO COPY OCG FOR zqGroupCreateFormGroup!");
        return nullptr;
    }
    // The search starts behind first, so stop equal to first is refused as well; an empty run
    // cannot be wrapped. A null stop takes the run to the end of its chain.
    if (first && stop && !InRun(first->next, nullptr, stop)) return nullptr;
    auto* form = static_cast<ZQFormGroup*>(zqVisCreate(page->pool, kZQVisFormStart, zqvCurrentOC(page)));
    if (!form) return nullptr;
    if (first) {
        // An insertion point inside the run follows it into the form group's place.
        if (InRun(first, stop, page->insertion)) page->insertion = form;
        ZQVis* last = first;
        while (last->next != stop) last = last->next;
        TakePlace(first, form, stop);
        zqVisSetNext(last, nullptr);
        zqGroupSetFirstChild(form, first);
        zqGroupComputeQuad(form, 0);
        // Without keep, the run leaves the tree together with the form group, which the caller
        // gets unlinked with its children in place.
        if (!keep) zqVisUnlink(page, form, 0);
    } else if (keep) {
        zqVisInsertAfter(page, page->insertion, form);
    }
    form->formOpacity = 1.0f;
    zqMatrixIdentity(&form->formMatrix);
    return form;
}

int zqGroupReplaceByRun(ZQPage* page, ZQVis* vis, ZQVis** run, std::int32_t count) {
    if (!vis || !run || count <= 0 || (count == 1 && run[0] == vis)) return vqnClearError();
    // The whole array is checked before the tree is touched, so an empty entry changes nothing.
    for (std::int32_t i = 0; i < count; ++i)
        if (!run[i]) return VQN_SET_ERROR(kVqnBadContext, "Empty run entry"), kVqnBadContext;
    // Read before zqVisUnlink, which takes vis out of the place these describe.
    ZQVis* prev = vis->prev;
    ZQGroup* group = vis->group;
    const bool wasFirst = group && group->firstChild == vis;
    int status = zqVisUnlink(page, vis, 0);
    if (status) return status;
    // Old links of the entries are overwritten without mending their former neighbours, so entries
    // other than vis must already be out of the tree.
    for (std::int32_t i = 0; i + 1 < count; ++i) {
        zqVisSetNext(run[i], run[i + 1]);
        zqVisSetPrev(run[i + 1], run[i]);
    }
    zqVisSetNext(run[count - 1], nullptr);
    if (wasFirst) {
        zqGroupPushFirstRun(group, run[0], run[count - 1]);
    } else if (prev) {
        zqVisInsertRun(page, prev, run[0], run[count - 1]);
    }
    return vqnClearError();
}

void zqPageAppendVis(ZQPage* page, ZQVis* vis) {
    if (!page || !vis) return;
    // Once the content is loaded, a new visual must not land inside a group, so the insertion
    // point first climbs to the outermost one. During loading it is used as it stands.
    if (page->contentLoaded) {
        ZQVis* at = page->insertion;
        while (at && at->group) at = at->group;
        page->insertion = at;
    }
    zqVisInsertAfter(page, page->insertion, vis);
}

void zqPageSetInsertAfter(ZQPage* page, ZQVis* vis) {
    if (!page || !vis) return;
    // The point ends up on the last visual of the top-level chain, not directly on vis: for a
    // child of G in the chain G, A, B it becomes B.
    ZQVis* at = vis;
    while (at->group) at = at->group;
    while (at->next) at = at->next;
    page->insertion = at;
}

}  // namespace kzr::PageModel
