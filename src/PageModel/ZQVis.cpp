/*
 * Creates visuals, answers questions about them and frees them, singly or as whole subtrees. One
 * table gives each requested kind its record size, the kind stored in the record and, for groups,
 * a subkind. Forms, galleys and interactive forms are therefore all stored as groups, and code
 * that must tell them apart has to look at the subkind. Setting line ends and freeing both handle
 * nested groups without recursing by depth.
 */
#include "PageModel/ZQVis.h"

#include <cstdlib>
#include <cstring>

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQAtom.h"
#include "PageModel/ZQGroup.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQTLine.h"
#include "PageModel/ZQVisKinds.h"
#include "PageModel/ZQVisList.h"

namespace kzr::PageModel {

namespace {

// Indexed by kind, so the order must match the kind constants. If the count grows without a name
// being added, the last entries are null pointers.
const char* const kKindNames[kZQVisKindCount] = {
    "Unknown", "Text",    "Path", "Image", "Unknown",    "Unknown", "InlineImage",
    "FormStart", "FormEnd", "BDC",  "BMC",   "MP",         "DP",      "EMC",
    "Group",   "TextGalley", "Interactive Form", "GSave", "GRestore",
};

// A size of 0 marks a kind that cannot be created. storedKind can differ from the kind asked for.
struct KindInfo {
    std::size_t size;
    std::uint8_t storedKind;
    std::uint8_t subkind;
};

KindInfo InfoOf(std::uint8_t kind) {
    switch (kind) {
        case kZQVisText: return {kZQVisSizeText, kZQVisText, 0};
        case kZQVisPath: return {kZQVisSizePath, kZQVisPath, 0};
        case kZQVisImage:
        case kZQVisInlineImage: return {kZQVisSizeImage, kind, 0};
        case kZQVisFormStart: return {kZQVisSizeFormGroup, kZQVisGroup, kZQGroupForm};
        case kZQVisFormEnd:
        case kZQVisEMC: return {sizeof(ZQVis), kind, 0};
        case kZQVisBDC:
        case kZQVisBMC:
        case kZQVisMP:
        case kZQVisDP: return {kZQVisSizeMarker, kind, 0};
        case kZQVisGroup: return {kZQVisSizeGroup, kZQVisGroup, kZQGroupOpened};
        case kZQVisTextGalley: return {kZQVisSizeGalley, kZQVisGroup, kZQGroupGalley};
        case kZQVisInteractiveForm: return {kZQVisSizeGroup, kZQVisGroup, kZQGroupInteractiveForm};
        case kZQVisGSave:
        case kZQVisGRestore: return {kZQVisSizeGState, kind, 0};
        default: return {0, 0, 0};
    }
}

// Records are allocated by these size constants and not by sizeof, so a struct that outgrew its
// constant would be written past its end.
static_assert(sizeof(ZQMarker) <= kZQVisSizeMarker, "marker record");
static_assert(sizeof(ZQVis) <= kZQVisSizeGState, "graphics-state visual");

// Shared zero values answered for a null visual, so callers can read the result without testing
// it.
const VqnQuad kNullQuad{};
const VqnRect kNullRect{};

}  // namespace

const char* zqVisKindName(std::uint8_t kind) {
    return kind < kZQVisKindCount ? kKindNames[kind] : "Unknown";
}

// Works from the stored kind, so a visual created as a galley is named "Group", not "TextGalley".
const char* zqVisName(const ZQVis* vis) { return vis ? zqVisKindName(vis->kind) : "(null)"; }

std::size_t zqVisKindSize(std::uint8_t kind) { return InfoOf(kind).size; }

ZQVis* zqVisCreate(VqnChainBlock* pool, std::uint8_t kind, ZQDict* ocObject) {
    const KindInfo info = InfoOf(kind);
    if (!info.size) return nullptr;
    auto* vis = static_cast<ZQVis*>(vqnChainAlloc(pool, info.size));
    if (!vis) return nullptr;
    std::memset(vis, 0, info.size);
    vis->kind = info.storedKind;
    // These fields start at something other than the zero left by the fill.
    vis->extGStateIndex = -1;
    vis->opacity = 1.0f;
    vis->ocObject = ocObject;
    if (info.storedKind == kZQVisGroup) {
        auto* group = static_cast<ZQGroup*>(vis);
        group->subkind = info.subkind;
        zqMatrixIdentity(&group->matrix);
        // Tests the requested kind because the stored one is the same for every group. Only this
        // request allocates a record of the form size.
        if (kind == kZQVisFormStart) {
            auto* form = static_cast<ZQFormGroup*>(group);
            form->formOpacity = 1.0f;
            zqMatrixIdentity(&form->formMatrix);
        }
    }
    return vis;
}

std::uint8_t zqVisKind(const ZQVis* vis) { return vis ? vis->kind : 0; }

const VqnQuad* zqVisQuad(const ZQVis* vis) { return vis ? &vis->quad : &kNullQuad; }

const VqnRect* zqVisBox(const ZQVis* vis) { return vis ? &vis->box : &kNullRect; }

// The box is derived from the quad, so a quad written directly would leave the box stale.
void zqVisSetQuad(ZQVis* vis, const VqnQuad* quad) {
    if (!vis || !quad) return;
    vis->quad = *quad;
    vqnQuadBounds(&vis->box, quad);
}

ZQVis* zqVisAsImage(ZQVis* vis) {
    return vis && (vis->kind == kZQVisImage || vis->kind == kZQVisInlineImage) ? vis : nullptr;
}

// Unlike zqVisAsImage, a mismatch is logged, and that includes null.
ZQGroup* zqVisAsGalley(ZQVis* vis) {
    if (vis && vis->kind == kZQVisGroup && static_cast<ZQGroup*>(vis)->subkind == kZQGroupGalley)
        return static_cast<ZQGroup*>(vis);
    zqDebugLog(__FILE__, __LINE__, "Error: Cannot convert vis:%s to vis:Galley\n", zqVisName(vis));
    return nullptr;
}

std::uint8_t zqVisLineEnd(const ZQVis* vis) {
    if (!vis) return 0;
    // A text's own nonzero value wins; otherwise bit 0 of its flags decides. With lineEnd 0 and
    // flags 5 the answer is 1, with lineEnd 2 it is 2.
    if (vis->kind == kZQVisText && !vis->lineEnd) return zqvTextFlags(vis) & 1u;
    return vis->lineEnd;
}

void zqVisSetLineEnd(ZQVis* vis, std::uint8_t value) {
    if (!vis) return;
    vis->lineEnd = value;
    if (vis->kind != kZQVisGroup) return;
    // Every member of the subtree, in document order, without recursing.
    const ZQVis* end = vis;
    while (end->kind == kZQVisGroup && static_cast<const ZQGroup*>(end)->firstChild) end = zqGroupLastChild(end);
    if (static_cast<ZQGroup*>(vis)->subkind == kZQGroupGalley) ++static_cast<ZQGroup*>(vis)->changed;
    for (ZQVis* v = static_cast<ZQGroup*>(vis)->firstChild; v; v = zqVisWalkNext(v)) {
        if (v->kind == kZQVisGroup && static_cast<ZQGroup*>(v)->subkind == kZQGroupGalley)
            ++static_cast<ZQGroup*>(v)->changed;
        v->lineEnd = value;
        if (v == end) break;
    }
}

int zqVisIsHidden(ZQPage* page, ZQVis* vis) {
    if (!page || !vis || vis->kind == kZQVisUnknown) return 0;
    // Groups skip the optional-content test and go by their hidden flag alone.
    if (vis->ocObject && vis->kind != kZQVisGroup) {
        ZQParseContext* parse = page->parse;
        int visible;
        // The parse context remembers the last object asked about, compared by pointer, so
        // neighbouring visuals under the same one need a single lookup.
        if (parse && parse->ocCacheDict == vis->ocObject) {
            visible = parse->ocCacheVisible;
        } else {
            visible = zqOCIsVisible(vis->ocObject) ? 1 : 0;
            if (parse) {
                parse->ocCacheDict = vis->ocObject;
                parse->ocCacheVisible = visible;
            }
        }
        if (!visible) return 1;
    }
    return vis->hidden ? 1 : 0;
}

// Frees the record with std::free, so it must not be given a visual carved from a pool. The
// neighbours' links are not touched: the caller unlinks first.
void zqVisFree(ZQVis* vis) {
    if (!vis) return;
    switch (vis->kind) {
        case kZQVisText:
            // Goes on with whatever zqvTextFreeOne answers until that is null, and returns without
            // reaching the std::free at the end.
            for (ZQVis* t = vis; t;) t = zqvTextFreeOne(t);
            return;
        case kZQVisPath: zqvPathFreeElements(vis); break;
        case kZQVisGroup: {
            // A group's subtree is freed without recursing: each group's
            // children are moved to the front of the work chain first.
            // The galley's characters are its children (the lines' own
            // characters), so they go the same way; its lines and their
            // buffers are freed with it.
            vis->next = nullptr;
            ZQVis* work = vis;
            while (work) {
                ZQVis* v = work;
                work = v->next;
                if (v->kind == kZQVisGroup) {
                    auto* group = static_cast<ZQGroup*>(v);
                    if (group->subkind == kZQGroupGalley) {
                        std::free(static_cast<ZQGalley*>(group)->extra);
                        zqGalleyFreeLines(static_cast<ZQGalley*>(group));
                    }
                    ZQVis* child = group->firstChild;
                    group->firstChild = nullptr;
                    if (child) {
                        // The children go in front of the remaining work. For a group holding A, a
                        // group of B, and C, the chain becomes A, group, C; once that inner group
                        // is opened it is B, C.
                        ZQVis* last = child;
                        while (last->next) last = last->next;
                        last->next = work;
                        work = child;
                    }
                    std::free(v);
                } else {
                    // The link is cut because work already holds the rest. As v is no group, this
                    // call goes no deeper.
                    v->next = nullptr;
                    zqVisFree(v);
                }
            }
            return;
        }
        default: break;
    }
    std::free(vis);
}

void zqVisFreeChain(ZQVis* first) {
    while (first) {
        // Read first, since the record is gone after zqVisFree.
        ZQVis* next = first->next;
        zqVisFree(first);
        first = next;
    }
}

}  // namespace kzr::PageModel
