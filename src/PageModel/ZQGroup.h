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

namespace kzr::PageModel {

struct ZQObj;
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
    kZQGroupSubkind7 = 7,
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
};

struct ZQGalley : ZQGroup {
    std::int32_t galleyNumber;
    ZQTLine* firstLine;
    void* extra;
    ZQGalley* nextGalley;
    // Cleared when the galley is inserted into a page again.
    std::int32_t stateFlag;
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

}  // namespace kzr::PageModel
