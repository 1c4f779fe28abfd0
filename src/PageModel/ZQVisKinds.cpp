/*
 * Reads and changes fields of path and image records for callers that hold only a ZQVis*. The
 * casts to the record are unchecked, so the caller must have tested the kind first. Whether a path
 * fills or strokes is worked out from its paint code by the path service. The freeing functions
 * release heap memory, while a new clip path is taken from the page's pool.
 */
#include "PageModel/ZQVisKinds.h"

#include <cstdlib>

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQBridge.h"
#include "PageModel/ZQGState.h"
#include "PageModel/ZQImport.h"
#include "PageModel/ZQObj.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQPath.h"
#include "PageModel/ZQVis.h"

namespace kzr::PageModel {

namespace {

const ZQPathVis* Path(const ZQVis* v) { return static_cast<const ZQPathVis*>(v); }
ZQPathVis* Path(ZQVis* v) { return static_cast<ZQPathVis*>(v); }
ZQImage* Image(ZQVis* v) { return static_cast<ZQImage*>(v); }

// A mask chain is built by the import one image at a time; a damaged one
// must not be walked for ever.
constexpr int kMaxImageChain = 1 << 16;

// Frees the mask for both image kinds, but the decoded data only for kind 3. The byte count drops
// by each size before that size is zeroed, so a second call on the same image finds null pointers
// and subtracts nothing.
void ReleaseOne(ZQImage* image, std::int64_t* decodedBytes) {
    ZQPicInfo* info = image->picInfo;
    if (!info) return;
    if (info->mask) {
        std::free(info->mask);
        *decodedBytes -= info->maskSize;
        info->mask = nullptr;
        info->maskSize = 0;
    }
    if (image->kind != kZQVisImage) return;
    if (info->decoded) {
        std::free(info->decoded);
        *decodedBytes -= info->decodedSize;
    }
    info->decoded = nullptr;
    info->decodedSize = 0;
    if (image->dict) zqCosErase(image->dict, "PicInfo");
}

}  // namespace

std::uint16_t zqvPathCode(const ZQVis* path) { return Path(path)->paintKind; }

void zqvSetPathCode(ZQVis* path, std::uint16_t code) { Path(path)->paintKind = code; }

std::uint8_t zqvPathFlag(const ZQVis* path) { return Path(path)->keepColours; }

const ZQMatrix* zqvPathMatrix(const ZQVis* path) { return &Path(path)->matrix; }

int zqvPathFills(const ZQVis* path) { return zqPathHasFillArea(Path(path)->paintKind); }

int zqvPathStrokes(const ZQVis* path) { return zqPathIsStroked(Path(path)->paintKind, 1); }

int zqvPathSingleLine(const ZQVis* path, VqnPoint* first, VqnPoint* second) {
    return zqPathIsSingleLine(Path(path), first, second);
}

void zqvPathClearFill(ZQVis* path) { Path(path)->fill.kind = 0; }

void zqvPathZeroNumber(ZQVis* path) {
    if (Path(path)->numberObj) zqObjMakeReal(Path(path)->numberObj, 0.0f);
}

int zqvPathRemoveClip(ZQPage* page, ZQVis* clip) {
    // The state must not keep a clip that has left the tree.
    if (page && page->gstate && page->gstate->clip == clip) page->gstate->clip = nullptr;
    return 0;
}

ZQVis* zqvPathNewUnitClip(ZQPage* page) {
    if (!page) return nullptr;
    auto* clip = static_cast<ZQPathVis*>(zqVisCreate(page->pool, kZQVisPath, zqvCurrentOC(page)));
    if (!clip) return nullptr;
    const float corners[4] = {0, 0, 1, 1};
    clip->path = zqPathElemCreate(page->pool, kZQPathRect, corners, 4);
    // The half-made clip needs no freeing here: it belongs to the pool and goes with it.
    if (!clip->path) return nullptr;
    clip->paintKind = kZQPathPaintClip;
    clip->lineWidth = 1.0f;
    clip->scaledWidth = 1.0f;
    zqMatrixIdentity(&clip->ctm);
    zqMatrixIdentity(&clip->matrix);
    zqColorReset(&clip->fill);
    zqColorReset(&clip->stroke);
    const VqnRect box{1, 0, 0, 1};
    VqnQuad quad;
    vqnQuadFromRect(&quad, &box);
    zqVisSetQuad(clip, &quad);
    return clip;
}

// Only for elements allocated on the heap, not for those zqvPathNewUnitClip takes from the pool.
// The head is cleared first, so the path does not point at freed elements.
void zqvPathFreeElements(ZQVis* path) {
    ZQPathElem* e = Path(path)->path;
    Path(path)->path = nullptr;
    while (e) {
        ZQPathElem* next = e->next;
        std::free(e);
        e = next;
    }
}

const ZQMatrix* zqvImageMatrix(const ZQVis* image) { return &static_cast<const ZQImage*>(image)->matrix; }

// Stops at a null link, on coming back to the first image, or after 65536 images, which ends a
// loop that does not pass through the first.
void zqvImageRelease(ZQVis* image, std::int64_t* decodedBytes) {
    ZQImage* first = Image(image);
    int left = kMaxImageChain;
    for (ZQImage* i = first; i && left > 0; i = i->nextImage, --left) {
        ReleaseOne(i, decodedBytes);
        if (i->nextImage == first) break;
    }
}

ZQDict* zqvCurrentOC(const ZQPage* page) { return page ? zqParseCurrentOC(page->parse) : nullptr; }

void zqvPageAddRemovedIndex(ZQPage* page, std::uint32_t index) {
    // The cast turns kZQVisNewSeq into -1, so text made in the model reaches the page with a
    // negative index.
    if (page) zqPageAddRemovedIndex(page, static_cast<std::int32_t>(index));
}

}  // namespace kzr::PageModel
