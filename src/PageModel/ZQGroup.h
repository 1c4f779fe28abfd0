#pragma once
// Groups of the page model: visuals of kind 14 that own a chain of child
// visuals through firstChild. They come from marked content and
// transparency groups (plain groups), from forms (form groups) and from
// editable text (galleys). While content is read, opened groups sit on the
// page's group stack and are closed by the restore that matches the save
// they were opened under; closing moves the visuals that followed a group
// into it. The stack has a fixed size: a group opened when it is full still
// joins the visual tree but is not pushed, so nothing ever reads or writes
// past the stack.

#include <cstdint>

#include "PageModel/ZQMatrix.h"
#include "PageModel/ZQVis.h"

namespace kzr::SDF {
class Obj;
}

namespace kzr::PageModel {

struct VqnBuffer;
struct ZQObj;
struct ZQPage;
struct ZQTLine;

enum ZQGroupSubkind : std::uint8_t {
    kZQGroupOpened = 0,
    kZQGroupPlain = 1,
    // Takes no ca/CA opacity of its own; its quad is its first child's
    // unless asked otherwise.
    kZQGroupNoOpacity = 2,
    kZQGroupFirstChildQuad = 3,
    kZQGroupForm = 4,
    kZQGroupGalley = 5,
    // Stops the closing of groups on restore; becomes plain when closed.
    kZQGroupStopsClose = 6,
    // An interactive form.
    kZQGroupSubkind7 = 7,
    kZQGroupInteractiveForm = 7,
    kZQGroupArrow = 8,
    kZQGroupBorder = 9,
    kZQGroupSignature = 10,
};

struct ZQGroup : ZQVis {
    std::uint8_t subkind;
    ZQMatrix matrix;
    // A copy, in the document, of the dictionary the group was opened with.
    ZQDict* properties;
    // 1 on a group made to wrap a clipped image when its group was closed.
    std::uint32_t closedByWrap;
    ZQVis* firstChild;
    // Form group: 1 when something inside changed; galley: its change level.
    std::int32_t changed;
};

struct ZQFormGroup : ZQGroup {
    float formOpacity;
    ZQMatrix formMatrix;
    // The form XObject the group was read from (borrowed from the toolkit
    // document); null for a form group made in the page model.
    SDF::Obj* formObject;
};

struct ZQGalley : ZQGroup {
    std::int32_t galleyNumber;
    ZQTLine* firstLine;
    void* extra;
    ZQGalley* nextGalley;
    // Set once the galley's removal from its story is recorded (it is then
    // unthreaded); cleared when the galley is inserted into a page again.
    std::int32_t stateFlag;
    // The content element indices the galley's text was read from (32-bit
    // each), replaced when the galley is written back; null for none.
    VqnBuffer* coveredIndices;
};

static_assert(sizeof(ZQGroup) <= kZQVisSizeGroup, "group record");
static_assert(sizeof(ZQFormGroup) <= kZQVisSizeFormGroup, "form group record");
static_assert(sizeof(ZQGalley) <= kZQVisSizeGalley, "galley record");

// The page's group stack: the open groups and the graphics-state depth each
// belongs to; top is -1 when empty.
constexpr std::int32_t kZQGroupStackSize = 1024;

struct ZQGroupStackEntry {
    ZQGroup* group;
    std::int32_t depth;
};

struct ZQGroupStack {
    ZQGroupStackEntry entries[kZQGroupStackSize];
    std::int32_t top;
};

// Queries; null visuals answer 0 (zqGroupSubkind: 1) or null.
int zqVisIsGroup(const ZQVis* vis);
std::uint8_t zqGroupSubkind(const ZQVis* vis);
int zqGroupIsSubkind2(const ZQVis* vis);
int zqGroupIsFormGroup(const ZQVis* vis);
int zqGroupIsGalley(const ZQVis* vis);
// Sub-kind 1, 3, 4, 5, 8, 9 or 10.
int zqGroupIsBlock(const ZQVis* vis);
ZQVis* zqGroupFirstChild(const ZQVis* vis);
ZQVis* zqGroupLastChild(const ZQVis* vis);
ZQVis* zqGroupLastOrSelf(ZQVis* vis);
// A direct child fills / strokes.
int zqGroupHasFill(const ZQVis* vis);
int zqGroupHasStroke(const ZQVis* vis);

// Child chain edits; the group takes its new first child's sequence numbers.
void zqGroupSetFirstChild(ZQGroup* group, ZQVis* child);
// child goes ahead of the former first child.
void zqGroupPushFirst(ZQGroup* group, ZQVis* child);
// The run first..last goes ahead of the former first child.
void zqGroupPushFirstRun(ZQGroup* group, ZQVis* first, ZQVis* last);

ZQGroup* zqVisGroup(const ZQVis* vis);
// The next link of the first enclosing group that has one.
ZQVis* zqVisNextUp(const ZQVis* vis);
// The nearest enclosing form group.
ZQGroup* zqVisFormGroup(const ZQVis* vis);
// Marks every enclosing form group changed, unless the global record says not.
void zqMarkFormGroupsChanged(const ZQVis* vis);
// Takes the first child's group and the first child out of the tree; the
// first child's following siblings take the group's place.
void zqGroupDissolve(ZQPage* page, ZQVis* firstChild);
// A dictionary-walk callback: puts the entry into the target dictionary
// (context) unless the key is "MorwenGroup".
int zqDictCopyUnlessGroupKey(const char* key, ZQObj* value, void* target);

// Opens a group after the page's insertion point; with push it joins the
// group stack (when there is room) and gets the state's ExtGState list.
// Everything that opens groups while content is read (marked content,
// transparency groups, clips) goes through here, so that the stack's bound
// holds. Returns the status; the group, when made, in *out.
int zqGroupOpen(ZQPage* page, int push, std::uint8_t subkind, const ZQObj* properties, ZQGroup** out);
// The group a clip opens (a text clip after a path clip, a path clip): a
// pushed group of sub-kind 0, closed with the state it was opened under.
int zqGroupOpenClip(ZQPage* page, ZQGroup** out);
// Moves the visuals that followed the group into it and, when it is the
// stack's top, pops it.
int zqGroupClose(ZQPage* page, ZQGroup* group);
void zqGroupComputeQuad(ZQGroup* group, int firstChildOnly);
// Wraps first up to (not including) stop into a new form group; null when
// stop does not follow first or nothing can be allocated.
ZQFormGroup* zqGroupCreateFormGroup(ZQPage* page, ZQVis* first, ZQVis* stop, int keep);
// The visual's place goes to the run of count visuals.
int zqGroupReplaceByRun(ZQPage* page, ZQVis* vis, ZQVis** run, std::int32_t count);
void zqPageAppendVis(ZQPage* page, ZQVis* vis);
void zqPageSetInsertAfter(ZQPage* page, ZQVis* vis);

}  // namespace kzr::PageModel
