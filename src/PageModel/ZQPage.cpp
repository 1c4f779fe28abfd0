#include "PageModel/ZQPage.h"

#include "Common/Exception.h"
#include "Common/GlobalMutex.h"
#include "Filters/Filter.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnFile.h"
#include "PageModel/VqnPrefs.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQBridge.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/VqnFont.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQFont.h"
#include "PageModel/ZQImport.h"
#include "PageModel/ZQGState.h"
#include "PageModel/ZQMatrix.h"
#include "PageModel/ZQObj.h"
#include "PageModel/ZQPath.h"
#include "PageModel/ZQTLine.h"
#include "PageModel/ZQText.h"
#include "PageModel/ZQUndo.h"
#include "PageModel/ZQVisList.h"
#include "PageModel/ZQWrite.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

namespace kzr::PageModel {

namespace {

constexpr std::size_t kPagePoolSize = 64 * 1024;
constexpr std::size_t kSmallPoolSize = 8 * 1024;
// A walk over a page's visuals or galleys takes at most this many steps, so
// links that were made to loop end it.
constexpr std::int64_t kMaxWalk = std::int64_t{1} << 28;
// A font's name is read up to this length.
constexpr int kZQFontNameMax = 512;

void FreePool(VqnChainBlock*& pool) {
    vqnChainFree(pool, __FILE__, __LINE__);
    pool = nullptr;
}

bool IsClip(std::uint16_t paint) { return paint >= kZQPathPaintClip && paint <= 23; }

bool IsDrawable(const ZQVis* vis) {
    switch (vis->kind) {
        case kZQVisText:
        case kZQVisImage:
        case kZQVisInlineImage: return true;
        case kZQVisPath: {
            const std::uint16_t paint = static_cast<const ZQPathVis*>(vis)->paintKind;
            return paint == 1 || paint == 3 || paint == 5 || paint == 6 || paint == 15 || (paint >= 17 && paint <= 23);
        }
        case kZQVisGroup: {
            const auto sub = static_cast<const ZQGroup*>(vis)->subkind;
            return sub == 1 || sub == 2 || sub == 3 || sub == 4 || sub == 5 || sub == 8 || sub == 9 || sub == 10;
        }
        default: return false;
    }
}

// What a galley holds on the heap: its lines' buffers, its extra data and
// its covered indices. The lines themselves are in the galley pool.
void ReleaseGalleyData(ZQGalley* galley) {
    zqTLFreeBuffers(galley->firstLine);
    std::free(galley->extra);
    galley->extra = nullptr;
    vqnBufferFree(galley->coveredIndices);
    galley->coveredIndices = nullptr;
}

// Everything the page owns, in the order the teardown releases it.
void TearDown(ZQPage* page) {
    zqAnnotListFree(page->annots);
    page->annots = nullptr;
    ZQDoc* doc = page->doc;
    if (doc && doc->pages && page->index >= 0 && page->index < doc->pageCount && doc->pages[page->index] == page)
        doc->pages[page->index] = nullptr;
    if (page->contentLoaded && page->root) zqImageReleaseAll(doc, page->root->next);
    if (zqPageFlushEdits(page)) {
        // A flush stopped by a failure leaves galleys listed: nothing of
        // theirs may outlive the page.
        std::int64_t left = kMaxWalk;
        for (ZQGalley* galley = page->firstGalley; galley && left-- > 0; galley = galley->nextGalley)
            ReleaseGalleyData(galley);
        page->firstGalley = nullptr;
    }
    if (doc) zqUndoDetachPage(doc->undoLog, page, static_cast<std::uint32_t>(zqPageNumber(page)));
    FreePool(page->pool);
    FreePool(page->pool3);
    FreePool(page->lastPool);
    std::free(page->marking);
    page->marking = nullptr;
    FreePool(page->pool2);
    vqnBufferFree(page->deletedData);
    page->deletedData = nullptr;
    page->deletedCount = 0;
    for (ZQPageHeapNode* node = page->heapNodes; node;) {
        ZQPageHeapNode* next = node->next;
        std::free(node->block);
        std::free(node);
        node = next;
    }
    page->heapNodes = nullptr;
    FreePool(page->editPool);
    for (VqnBuffer*& buffer : page->buffers) {
        vqnBufferFree(buffer);
        buffer = nullptr;
    }
    FreePool(page->galleyPool);
    if (page->tempRecords) {
        auto** paths = static_cast<char**>(vqnBufferData(page->tempRecords));
        const std::int64_t stored = vqnBufferLength(page->tempRecords) / static_cast<std::int64_t>(sizeof(char*));
        const std::int64_t count = page->tempRecordCount < stored ? page->tempRecordCount : stored;
        for (std::int64_t k = 0; paths && k < count; ++k) {
            if (paths[k] && vqnFileExists(paths[k])) vqnRemoveFile(paths[k]);
            std::free(paths[k]);
        }
        vqnBufferFree(page->tempRecords);
        page->tempRecords = nullptr;
    }
    page->tempRecordCount = 0;
    zqPageInjectorFree(page);
    // The import's data of the page.
    if (page->importData && page->importDataFree) page->importDataFree(page->importData);
    page->importData = nullptr;
    delete page->toolkitPage;
    page->toolkitPage = nullptr;
    std::free(page->spans);
    page->spans = nullptr;
    page->spanCount = page->spanCapacity = 0;
    vqnBufferFree(page->removedIndices);
    page->removedIndices = nullptr;
    vqnBufferFree(page->scratch);
    vqnBufferFree(page->scratchList);
    page->scratch = page->scratchList = nullptr;
    std::free(page->block);
    page->block = nullptr;
    std::free(page->gstate);
    std::free(page->savedStates);
    page->gstate = page->savedStates = nullptr;
    page->root = page->insertion = nullptr;
}

void FreeRecord(ZQPage* page) {
    if (page->parse) {
        std::free(page->parse->block1);
        std::free(page->parse->block2);
        std::free(page->parse);
    }
    std::free(page);
}

}  // namespace

// Lookup and numbering -------------------------------------------------------------

ZQPage* zqDocGetPage(ZQDoc* doc, std::int32_t index) {
    const std::int32_t count = doc && doc->pages ? doc->pageCount : 0;
    if (index < 0 || index >= count) {
        VQN_SET_ERROR(kVqnOutOfRange, "zqDocGetPage: pageNum (%lld)", static_cast<long long>(index) + 1);
        return nullptr;
    }
    if (!doc->pages[index]) {
        VQN_SET_ERROR(kVqnNoSuchObject, "Page %d is not alive", index + 1);
        return nullptr;
    }
    return doc->pages[index];
}

ZQPage* zqDocOpenPage(ZQDoc* doc, std::int32_t index) {
    const std::int32_t count = doc && doc->pages ? doc->pageCount : 0;
    if (index < 0 || index >= count) {
        VQN_SET_ERROR(kVqnOutOfRange, "zqDocGetPage: pageNum (%lld)", static_cast<long long>(index) + 1);
        return nullptr;
    }
    if (ZQPage* page = doc->pages[index]) {
        if (page->refCount < 0x7FFFFFFF) ++page->refCount;
        return page;
    }
    // The toolkit's part first, so that its failures leave nothing behind.
    std::unique_ptr<PDF::Page> toolkitPage;
    float width = 0, height = 0;
    std::uint8_t rotation = 0;
    if (doc->kzrDoc) {
        // A damaged page tree is the toolkit's complaint; the engine answers
        // it as a status.
        try {
            toolkitPage = std::make_unique<PDF::Page>(doc->kzrDoc->GetPage(index + 1));
            if (toolkitPage->GetSDFObj()) {
                width = static_cast<float>(toolkitPage->GetPageWidthRotated());
                height = static_cast<float>(toolkitPage->GetPageHeightRotated());
                rotation = static_cast<std::uint8_t>(toolkitPage->GetRotation() & 3);
            }
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) {
                VQN_SET_ERROR(kVqnNoMemory, "zqDocOpenPage");
            } else {
                VQN_SET_ERROR(kVqnBadFormat, "Page %lld: %s", static_cast<long long>(index) + 1, e.GetMessage());
            }
            return nullptr;
        } catch (const std::bad_alloc&) {
            VQN_SET_ERROR(kVqnNoMemory, "zqDocOpenPage");
            return nullptr;
        }
    }
    auto* page = static_cast<ZQPage*>(vqnMalloc(sizeof(ZQPage), "zqDocOpenPage"));
    if (!page) return nullptr;
    *page = ZQPage{};
    page->index = index;
    page->doc = doc;
    page->rotation = rotation;
    page->refCount = 1;
    page->groupStack.top = -1;
    page->stackIndex2 = -1;
    page->elementIndex = -1;
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    std::memcpy(page->initialMatrix, identity, sizeof identity);
    page->parse = static_cast<ZQParseContext*>(vqnMalloc(sizeof(ZQParseContext), "zqDocOpenPage"));
    page->marking = static_cast<ZQMarkingContext*>(vqnMalloc(sizeof(ZQMarkingContext), "zqDocOpenPage"));
    page->gstate = static_cast<ZQGState*>(vqnMalloc(sizeof(ZQGState), "zqDocOpenPage"));
    page->savedStates =
        static_cast<ZQGState*>(vqnMalloc(sizeof(ZQGState) * kZQGStateStackSize, "zqDocOpenPage"));
    page->pool = vqnChainCreate(kPagePoolSize);
    page->pool2 = vqnChainCreate(kSmallPoolSize);
    page->pool3 = vqnChainCreate(kSmallPoolSize);
    page->galleyPool = vqnChainCreate(kSmallPoolSize);
    page->lastPool = vqnChainCreate(kSmallPoolSize);
    page->root = page->pool ? static_cast<ZQVis*>(vqnChainAlloc(page->pool, sizeof(ZQVis))) : nullptr;
    if (!page->parse || !page->marking || !page->gstate || !page->savedStates || !page->pool || !page->pool2 ||
        !page->pool3 || !page->galleyPool || !page->lastPool || !page->root) {
        if (!vqnGetError()) VQN_SET_ERROR(kVqnNoMemory, "zqDocOpenPage");
        const int status = vqnGetError();
        TearDown(page);
        FreeRecord(page);
        vqnSetError(__FILE__, __LINE__, status, "zqDocOpenPage");
        return nullptr;
    }
    *page->parse = ZQParseContext{};
    page->parse->page = page;
    page->parse->doc = doc;
    page->parse->pool = page->pool;
    zqParseResetIndices(page->parse);
    *page->marking = ZQMarkingContext{width, height, rotation};
    std::memset(static_cast<void*>(page->gstate), 0, sizeof(ZQGState));
    std::memset(static_cast<void*>(page->savedStates), 0, sizeof(ZQGState) * kZQGStateStackSize);
    page->gstate->extGStateIndex = -1;
    std::memset(page->root, 0, sizeof(ZQVis));
    page->root->seqFirst = page->root->seqLast = kZQVisNewSeq;
    page->root->extGStateIndex = -1;
    page->insertion = page->root;
    page->toolkitPage = toolkitPage.release();
    doc->pages[index] = page;
    vqnClearError();
    return page;
}

std::int32_t zqPageNumber(const ZQPage* page) { return page ? page->index : 0; }

std::int32_t zqPageHasValidStructure(const ZQPage* page) {
    if (!page) return 1;
    if (zqDocGetStructure(page->doc) == 0) return 0;
    if (!page->pageDict) return 1;
    const int saved = vqnGetError();
    ZQObj* value = zqDictGetObj(page->pageDict, "VQNValidStructure", kZQInt);
    const std::int32_t answer = value ? zqObjGetInt(value) : 1;
    // Asking is not a failure.
    if (!saved) vqnClearError();
    return answer;
}

ZQDoc* zqPageGetDoc(const ZQPage* page) { return page ? page->doc : nullptr; }
ZQVis* zqPageGetInsertion(const ZQPage* page) { return page ? page->insertion : nullptr; }
std::uint32_t zqPageGetValue(const ZQPage* page) { return page ? page->value : 0; }
void zqPageSetValue(ZQPage* page, std::uint32_t value) {
    if (page) page->value = value;
}
int zqPageHasGalleys(const ZQPage* page) { return page && page->firstGalley ? 1 : 0; }

ZQVis* zqPageFirstVisual(ZQPage* page, int* status) {
    if (status) *status = 0;
    if (!page || !page->root) return nullptr;
    if (!page->contentLoaded && page->doc && page->doc->kzrDoc) {
        const int loaded = zqPageLoadContent(page);
        if (status) *status = loaded;
    }
    return page->root->next;
}

int zqPageIsShown(const ZQPage* page, const ZQVis* vis) {
    if (!vis || !IsDrawable(vis) || vis->noSelect) return 0;
    if (page ? zqVisIsHidden(const_cast<ZQPage*>(page), const_cast<ZQVis*>(vis)) : vis->hidden) return 0;
    if ((vis->kind == kZQVisImage || vis->kind == kZQVisInlineImage) && page && zqDocGetHide(page->doc)) return 0;
    if (vis->kind == kZQVisPath && IsClip(static_cast<const ZQPathVis*>(vis)->paintKind))
        return page && zqDocGetClipDisplay(page->doc) ? 1 : 0;
    return 1;
}

// Edit counters ----------------------------------------------------------------------

std::int32_t zqPageEditCount(const ZQPage* page) { return page ? page->editCount : 0; }
void zqPageResetEditCount(ZQPage* page) {
    if (page) page->editCount = 0;
}
void zqPageRaiseEditCount(ZQPage* page) {
    if (!page || zqDocIsReadOnly(page->doc)) return;
    if (page->editCount < 0x7FFFFFFF) ++page->editCount;
    zqDocMarkModified(page->doc);
}
void zqPageRaiseCounter2(ZQPage* page) {
    if (page) ++page->counter2;
}
std::int32_t zqPageRefCount(const ZQPage* page) { return page ? page->refCount : 0; }

// Teardown ------------------------------------------------------------------------------

int zqPageRelease(ZQPage* page) {
    if (!page) return 0;
    if (page->refCount > 0) --page->refCount;
    if (page->editCount > 0) {
        // Unsaved edits keep the page.
        if (page->refCount == 0) page->refCount = 1;
        return 0;
    }
    if (page->refCount > 0) return 0;
    TearDown(page);
    // The document's slot is cleared, so nothing else can reach the record.
    FreeRecord(page);
    return 1;
}

int zqPageFree(ZQPage* page) { return zqPageRelease(page); }

int zqPageFlushEdits(ZQPage* page) {
    if (!page) return vqnClearError();
    // Each galley is cut from the others and its characters moved into the
    // page's pool, so that nothing of the galley outlives what it points
    // to; its lines (in the galley pool) keep no buffers.
    const bool resident = IsToolkitInitialised();
    std::int64_t left = kMaxWalk;
    for (ZQGalley* galley = page->firstGalley; galley && left-- > 0;) {
        zqGalleyCutChain(galley);
        if (resident) {
            const int status = zqTLMakePageResident(galley->firstLine);
            if (status) {
                page->firstGalley = galley;
                return status;
            }
        }
        ReleaseGalleyData(galley);
        ZQGalley* next = galley->nextGalley;
        galley->nextGalley = nullptr;
        galley = next;
    }
    if (page->editCount > 0 && page->root) {
        // Typed breaks, tabs and marks (synthetic fonts) go, and so do the
        // characters no font could show.
        left = kMaxWalk;
        for (ZQVis* vis = page->root->next; vis && left-- > 0;) {
            ZQVis* next = zqVisWalkNext(vis);
            if (vis->kind == kZQVisText) {
                auto* text = static_cast<ZQText*>(vis);
                bool remove = text->font && text->font->synthetic;
                if (!remove && text->chars) {
                    ZQCharEntry* entries = zqCharEntries(text->chars);
                    const std::uint64_t count =
                        text->chars->count < text->chars->capacity ? text->chars->count : text->chars->capacity;
                    std::uint64_t kept = 0;
                    for (std::uint64_t k = 0; k < count; ++k)
                        if (entries[k].code != kZQNoGlyph) entries[kept++] = entries[k];
                    text->chars->count = kept;
                    remove = kept == 0;
                }
                if (remove) zqVisRemove(page, vis);
            }
            vis = next;
        }
    }
    page->firstGalley = nullptr;
    page->galleyFlag = 0;
    if (page->pool2) vqnChainReset(page->pool2);
    return vqnClearError();
}

// Parse context -------------------------------------------------------------------------

void zqParseResetIndices(ZQParseContext* context) {
    if (!context) return;
    context->index = -1;
    context->index2 = -1;
    context->markedTop = -1;
    context->optionalTop = -1;
    context->extGStateCacheIndex = -1;
    context->extGStateCache = nullptr;
    context->resetFlag = 0;
}

void zqParseResetIndexLight(ZQParseContext* context) {
    if (context) context->index = -1;
}

ZQDict* zqParseCurrentOC(const ZQParseContext* context) {
    if (!context || context->optionalTop < 0 || context->optionalTop >= kZQMarkedStackSize) return nullptr;
    return context->optional[context->optionalTop];
}

ZQObj* zqParseMarkedOwner(const ZQParseContext* context, int* locked, ZQObj** second) {
    if (locked) *locked = 0;
    if (second) *second = nullptr;
    if (!context) return nullptr;
    const std::int32_t top = context->markedTop < kZQMarkedStackSize ? context->markedTop : kZQMarkedStackSize - 1;
    ZQObj* candidate = nullptr;
    for (std::int32_t k = top; k >= 0; --k) {
        ZQObj* entry = context->marked[k];
        if (!entry) continue;
        if (entry->kind == kZQName && entry->val.name) {
            if (std::strcmp(entry->val.name, "MorwenLock") == 0) {
                if (locked) *locked = 1;
                continue;
            }
            if (std::strcmp(entry->val.name, "Redact") == 0) continue;
        }
        if (!candidate) candidate = entry;
    }
    if (candidate && candidate->kind == kZQDict && candidate->val.dict) {
        const int saved = vqnGetError();
        ZQObj* ocg = zqDictGetObj(candidate->val.dict, "Is_OCG", kZQBool);
        if (!saved) vqnClearError();
        if (ocg) return nullptr;
    }
    return candidate;
}

VqnChainBlock* zqParseSwapPool(ZQParseContext* context, VqnChainBlock* pool) {
    if (!context) return nullptr;
    VqnChainBlock* previous = context->pool;
    context->pool = pool;
    return previous;
}

ZQPage* zqParseGetPage(const ZQParseContext* context) { return context ? context->page : nullptr; }

namespace {

template <class T>
int PushEntry(T* (&stack)[kZQMarkedStackSize], std::int32_t& top, T* value, const char* what) {
    if (top + 1 >= kZQMarkedStackSize) return VQN_SET_ERROR(kVqnStackOverflow, "%s", what), vqnGetError();
    stack[++top] = value;
    return vqnClearError();
}

template <class T>
void PopEntry(T* (&stack)[kZQMarkedStackSize], std::int32_t& top) {
    if (top >= 0) stack[top--] = nullptr;
}

}  // namespace

int zqParsePushMarked(ZQParseContext* context, ZQObj* properties) {
    return context ? PushEntry(context->marked, context->markedTop, properties, "Marked content stack")
                   : vqnClearError();
}

void zqParsePopMarked(ZQParseContext* context) {
    if (context) PopEntry(context->marked, context->markedTop);
}

int zqParsePushOC(ZQParseContext* context, ZQDict* oc) {
    return context ? PushEntry(context->optional, context->optionalTop, oc, "Optional content stack")
                   : vqnClearError();
}

void zqParsePopOC(ZQParseContext* context) {
    if (context) PopEntry(context->optional, context->optionalTop);
}

// Fonts ------------------------------------------------------------------------------------

PDF::VqnFont* zqDocReplacementFont(PDF::VqnFont* font, ZQDoc* doc, int* replaced) {
    if (replaced) *replaced = 0;
    if (!font || !doc || !doc->replacementList || !doc->fontList) return font;
    char name[kZQFontNameMax + 1];
    zqFontGetBaseName(font, name, sizeof name);
    if (!name[0] || zqCosGetAny(PDF::zqFontDict(font), "OffDisc")) return font;
    for (std::int32_t k = 0; k < doc->fontCount; ++k) {
        const ZQDocFontEntry& entry = doc->fontList[k];
        if (!entry.replacement || !entry.name || !zqFontNamesEqual(entry.name, name)) continue;
        PDF::VqnFont* replacement = entry.made ? entry.made : entry.found;
        if (!replacement) continue;
        if (replaced) *replaced = 1;
        return replacement;
    }
    return font;
}

// Images ------------------------------------------------------------------------------------

int zqImagePicInfo(ZQVis* vis, ZQPage* page) {
    if (!vis || (vis->kind != kZQVisImage && vis->kind != kZQVisInlineImage))
        return VQN_SET_ERROR(kVqnTypeCheck, "Not an image"), vqnGetError();
    auto* image = static_cast<ZQImage*>(vis);
    ZQDoc* doc = page ? page->doc : nullptr;
    if (!doc || !doc->pool) return VQN_SET_ERROR(kVqnBadContext, "zqImagePicInfo: no document"), vqnGetError();
    auto* info = static_cast<ZQPicInfo*>(vqnChainAlloc(doc->pool, sizeof(ZQPicInfo)));
    if (!info) {
        if (!vqnGetError()) VQN_SET_ERROR(kVqnNoMemory, "zqImagePicInfo");
        return vqnGetError();
    }
    *info = ZQPicInfo{};
    image->picInfo = info;
    if (image->dict) zqCosPutPtrRef(image->dict, "PicInfo", info);
    return vqnClearError();
}

void zqImageQuad(ZQVis* vis) {
    if (!vis || (vis->kind != kZQVisImage && vis->kind != kZQVisInlineImage)) return;
    auto* image = static_cast<ZQImage*>(vis);
    const VqnQuad unit{0, 0, 0, 1, 1, 1, 1, 0};
    zqQuadTransform(&image->quad, &image->matrix, &unit);
    vqnQuadBounds(&image->box, &image->quad);
}

int zqImageIsInline(const ZQVis* image) { return image && image->kind == kZQVisInlineImage ? 1 : 0; }

std::uint8_t zqImageByte(const ZQVis* vis) {
    return vis && (vis->kind == kZQVisImage || vis->kind == kZQVisInlineImage)
               ? static_cast<const ZQImage*>(vis)->imageByte
               : 0;
}

// Shell records ----------------------------------------------------------------------------

void zqOutputRecordFree(ZQOutputRecord* record) {
    if (!record) return;
    vqnBufferFree(record->buffer);
    std::free(record->block);
    std::free(record);
}

void zqConversionRecordFree(ZQConversionRecord* record) {
    if (!record) return;
    std::exception_ptr resourceFailure;
    if (record->chain) {
        try {
            record->chain->Flush();
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) resourceFailure = std::current_exception();
        }
        if (!record->borrowed) delete record->chain;
    }
    for (VqnBuffer* buffer : record->buffers) vqnBufferFree(buffer);
    vqnOutputMapFree(record->outputMap);
    vqnPrefsFree(record->prefs);
    vqnChainFree(record->pool, __FILE__, __LINE__);
    for (ZQPageHeapNode* node = record->nodes; node;) {
        ZQPageHeapNode* next = node->next;
        std::free(node->block);
        std::free(node);
        node = next;
    }
    std::free(record);
    if (resourceFailure) std::rethrow_exception(resourceFailure);
}

// Helpers of other parts ------------------------------------------------------------------------

ZQObj* zqDocResolveNum(ZQDoc*, std::uint32_t) { return nullptr; }

void zqDocFreeAux(ZQDoc* doc) {
    if (!doc || !doc->auxiliary) return;
    vqnBufferFree(doc->auxiliary->buffer);
    std::free(doc->auxiliary);
    doc->auxiliary = nullptr;
}

void zqDocFreeNodeList(ZQDoc* doc) {
    if (!doc) return;
    for (ZQDocNode* node = doc->nodeList; node;) {
        ZQDocNode* next = node->next;
        std::free(node->block);
        std::free(node);
        node = next;
    }
    doc->nodeList = nullptr;
}

void zqDocReleaseHook(ZQDoc*) {}
void zqPageArrayHook(ZQPage*, ZQObj*) {}

}  // namespace kzr::PageModel
