#include "PageModel/ZQDoc.h"

#include "Common/Exception.h"
#include "PDF/PDFDoc.h"
#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnFile.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/VqnFont.h"
#include "PageModel/ZQBridge.h"
#include "PageModel/ZQFont.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQText.h"
#include "PageModel/ZQUndo.h"
#include "PageModel/ZQVisList.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <set>

namespace kzr::PageModel {

namespace {

constexpr std::size_t kDocPoolSize = 64 * 1024;
constexpr std::size_t kParsePoolSize = 16 * 1024;

// The debug log writes nothing here; its messages mark the call points.
void DebugLog(const char*, ...) {}

// The identity numbers of the living documents. A new document takes the
// smallest free one, so that the same program on the same input writes the
// same identity, whatever documents the process made and closed before.
std::set<std::uint64_t>& LiveIdentities() {
    static auto* live = new std::set<std::uint64_t>();
    return *live;
}

std::mutex& IdentityMutex() {
    static auto* mutex = new std::mutex();
    return *mutex;
}

// "zqd-" and 15 hex digits, distinct among the living documents; the number
// taken, or 0 when there was no memory for it.
std::uint64_t TakeIdentity(char* out) {
    std::lock_guard<std::mutex> lock(IdentityMutex());
    std::set<std::uint64_t>& live = LiveIdentities();
    std::uint64_t value = 1;
    for (const std::uint64_t used : live) {
        if (used != value) break;
        ++value;
    }
    try {
        live.insert(value);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    std::snprintf(out, kZQIdentityLength + 1, "zqd-%015" PRIx64, value);
    return value;
}

void GiveBackIdentity(std::uint64_t value) {
    if (value == 0) return;
    std::lock_guard<std::mutex> lock(IdentityMutex());
    LiveIdentities().erase(value);
}

void FreeTempList(ZQDocTempFile* node, bool heap) {
    while (node) {
        ZQDocTempFile* next = node->next;
        if (heap) std::free(node);
        node = next;
    }
}

void FreeRecords(ZQDoc* doc) {
    if (doc->records) {
        auto** records = static_cast<void**>(vqnBufferData(doc->records));
        const std::int64_t stored = vqnBufferLength(doc->records) / static_cast<std::int64_t>(sizeof(void*));
        const std::int64_t count = doc->recordCount < stored ? doc->recordCount : stored;
        for (std::int64_t k = 0; records && k < count; ++k) std::free(records[k]);
        vqnBufferFree(doc->records);
        doc->records = nullptr;
    }
    doc->recordCount = 0;
}

// Releases a page of the page array until its slot no longer holds it.
void ReleaseSlot(ZQDoc* doc, std::int32_t k) {
    ZQPage* page = doc->pages[k];
    // Each release drops one reference; the count bounds the loop.
    std::int64_t left = static_cast<std::int64_t>(page->refCount) + 1;
    while (doc->pages[k] == page && left-- > 0) zqPageFree(page);
    if (doc->pages[k] == page) {
        // A page that would not go (its edits could not be flushed): no
        // document is left for it to belong to.
        page->editCount = 0;
        page->refCount = 1;
        zqPageFree(page);
    }
}

int g_closeDepth = 0;

void RemoveAutosave(ZQDoc* doc) {
    char folder[kZQTempDirSize];
    const bool haveTemp = vqnGetTempFolder(folder, sizeof folder) == 0;
    vqnClearError();
    char path[2048];
    if (!zqDocAutosavePath(doc, haveTemp ? folder : nullptr, path, sizeof path)) return;
    // Only a file this engine made as the document's autosave goes: a file of
    // that name may be the user's own.
    for (ZQDocTempFile* node = doc->autosaveFiles; node; node = node->next) {
        if (std::strcmp(node->path, path) != 0) continue;
        if (vqnRemoveFile(path) == 0) DebugLog("Removed autosave '%s'\n", path);
        break;
    }
}

}  // namespace

ZQDoc* zqDocCreate(const PDF::PDFDoc* kzrDoc, const char* filePath) {
    // The toolkit's part first, before anything of the engine is made; its
    // complaints become statuses.
    std::unique_ptr<PDF::PDFDoc> handle;
    std::int64_t pageCount = 0;
    if (kzrDoc) {
        try {
            handle = std::make_unique<PDF::PDFDoc>(*kzrDoc);
            pageCount = handle->GetPageCount();
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e))
                VQN_SET_ERROR(kVqnNoMemory, "zqDocCreate");
            else
                VQN_SET_ERROR(kVqnBadFormat, "zqDocCreate: %s", e.GetMessage());
            return nullptr;
        } catch (const std::bad_alloc&) {
            VQN_SET_ERROR(kVqnNoMemory, "zqDocCreate");
            return nullptr;
        }
        if (!zqGetGlobal()) {
            VQN_SET_ERROR(kVqnBadContext, "zqDocCreate: the engine is not started");
            return nullptr;
        }
        if (zqGlobalDocMapGet(handle->GetSDFDoc())) {
            VQN_SET_ERROR(kVqnBadContext, "zqDocCreate: the document already has a page model");
            return nullptr;
        }
    }
    if (pageCount < 0) pageCount = 0;
    if (pageCount > kZQMaxPages) {
        VQN_SET_ERROR(kVqnLimitExceeded, "zqDocCreate: %" PRId64 " pages", pageCount);
        return nullptr;
    }
    auto* doc = static_cast<ZQDoc*>(vqnMalloc(sizeof(ZQDoc), "zqDocCreate"));
    if (!doc) return nullptr;
    *doc = ZQDoc{};
    doc->structure = 1;
    doc->identity = static_cast<char*>(vqnMalloc(kZQIdentityLength + 1, "zqDocCreate"));
    doc->filePath = filePath ? vqnStrdup(filePath) : nullptr;
    doc->pool = vqnChainCreate(kDocPoolSize);
    doc->parse = static_cast<ZQParseContext*>(vqnMalloc(sizeof(ZQParseContext), "zqDocCreate"));
    if (doc->parse) *doc->parse = ZQParseContext{};
    if (doc->parse) doc->parse->pool = vqnChainCreate(kParsePoolSize);
    if (pageCount > 0) {
        doc->pages = static_cast<ZQPage**>(vqnMalloc(static_cast<std::size_t>(pageCount) * sizeof(ZQPage*), "zqDocCreate"));
        if (doc->pages) std::memset(doc->pages, 0, static_cast<std::size_t>(pageCount) * sizeof(ZQPage*));
        doc->pageCount = doc->pages ? static_cast<std::int32_t>(pageCount) : 0;
    }
    if (!doc->identity || (filePath && !doc->filePath) || !doc->pool || !doc->parse || !doc->parse->pool ||
        (pageCount > 0 && !doc->pages)) {
        if (!vqnGetError()) VQN_SET_ERROR(kVqnNoMemory, "zqDocCreate");
        const int status = vqnGetError();
        zqDocFree(doc);
        vqnSetError(__FILE__, __LINE__, status, "zqDocCreate");
        return nullptr;
    }
    doc->parse->doc = doc;
    zqParseResetIndices(doc->parse);
    doc->undoLog = zqUndoLogCreate(doc);
    if (!doc->undoLog) {
        const int status = vqnGetError() ? vqnGetError() : kVqnNoMemory;
        zqDocFree(doc);
        vqnSetError(__FILE__, __LINE__, status, "zqDocCreate");
        return nullptr;
    }
    doc->identityNumber = TakeIdentity(doc->identity);
    if (doc->identityNumber == 0) {
        zqDocFree(doc);
        vqnSetError(__FILE__, __LINE__, kVqnNoMemory, "zqDocCreate");
        return nullptr;
    }
    if (handle) {
        if (zqGlobalDocMapPut(handle->GetSDFDoc(), doc) != 0) {
            const int status = vqnGetError();
            zqDocFree(doc);
            vqnSetError(__FILE__, __LINE__, status, "zqDocCreate");
            return nullptr;
        }
        doc->toolkitDoc = handle->GetSDFDoc();
        doc->kzrDoc = handle.release();
    }
    vqnClearError();
    return doc;
}

int zqDocAddTempFile(ZQDoc* doc, const char* path) {
    if (!doc || !path || !*path) return vqnClearError();
    VqnChainBlock* pool = doc->parse ? doc->parse->pool : nullptr;
    if (!pool) return VQN_SET_ERROR(kVqnBadContext, "zqDocAddTempFile: no pool"), vqnGetError();
    auto* node = static_cast<ZQDocTempFile*>(vqnChainAlloc(pool, sizeof(ZQDocTempFile)));
    if (!node) {
        if (!vqnGetError()) VQN_SET_ERROR(kVqnNoMemory, "zqDocAddTempFile");
        return vqnGetError();
    }
    std::snprintf(node->path, sizeof node->path, "%s", path);
    node->next = doc->tempFiles;
    doc->tempFiles = node;
    return vqnClearError();
}

std::uint32_t zqDocNextNumber(ZQDoc* doc) { return doc ? ++doc->numberCounter : 0; }

std::uint32_t zqDocGetStructure(const ZQDoc* doc) { return doc ? doc->structure : 0; }

void zqDocSetStructure(ZQDoc* doc, std::uint32_t value) {
    if (!doc) return;
    if (value == 0 && doc->structure != 0) doc->structureOff = 1;
    doc->structure = value;
}

std::uint32_t zqDocGetHide(const ZQDoc* doc) { return doc ? doc->hide : 0; }
std::uint32_t zqDocGetClipDisplay(const ZQDoc* doc) { return doc ? doc->clipDisplay : 0; }
int zqDocGetGlyphCheck(const ZQDoc* doc) { return doc && doc->glyphCheck != 0 ? 1 : 0; }
std::uint8_t zqDocIsReadOnly(const ZQDoc* doc) { return doc ? doc->readOnly : 0; }

void zqDocMarkModified(ZQDoc* doc) {
    if (!doc || doc->readOnly) return;
    doc->modified = 1;
    zqUndoMarkModified(doc->undoLog);
}
void zqDocPageHook(ZQPage*) {}

bool zqDocAutosavePath(const ZQDoc* doc, const char* folder, char* out, int outSize) {
    if (!doc || !doc->filePath || !*doc->filePath || !out || outSize <= 0) return false;
    char dir[1024];
    char name[512];
    char stem[512];
    char extension[512];
    vqnSplitPath(dir, sizeof dir, name, sizeof name, doc->filePath);
    vqnSplitExtension(stem, sizeof stem, extension, sizeof extension, name);
    char autosave[2048];
    int length = std::snprintf(autosave, sizeof autosave, "%s%c%s%s.%s", dir, '/', stem, "(autosave)", extension);
    if (length < 0 || length >= static_cast<int>(sizeof autosave)) return false;
    if (folder && *folder)
        length = std::snprintf(out, static_cast<std::size_t>(outSize), "%s%c%s", folder, '/', vqnBaseName(autosave));
    else
        length = std::snprintf(out, static_cast<std::size_t>(outSize), "%s", autosave);
    return length >= 0 && length < outSize;
}

int zqDocNoteAutosave(ZQDoc* doc, const char* path) {
    if (!doc || !path || !*path) return vqnClearError();
    if (std::strlen(path) > static_cast<std::size_t>(kZQTempPathMax))
        return VQN_SET_ERROR(kVqnLimitExceeded, "Autosave path too long"), vqnGetError();
    auto* node = static_cast<ZQDocTempFile*>(vqnMalloc(sizeof(ZQDocTempFile), "zqDocNoteAutosave"));
    if (!node) return vqnGetError();
    std::snprintf(node->path, sizeof node->path, "%s", path);
    node->next = doc->autosaveFiles;
    doc->autosaveFiles = node;
    return vqnClearError();
}

void zqDocFreeNodeChains(ZQDoc* doc) {
    if (!doc) return;
    if (doc->chains) {
        auto* entries = static_cast<ZQDocChain*>(vqnBufferData(doc->chains));
        const std::int64_t stored = vqnBufferLength(doc->chains) / static_cast<std::int64_t>(sizeof(ZQDocChain));
        const std::int64_t count = doc->chainCount < stored ? doc->chainCount : stored;
        for (std::int64_t k = 0; entries && k < count; ++k) {
            ZQDocNode* head = entries[k].head;
            if (!head) continue;
            for (ZQDocNode* node = head->next; node;) {
                ZQDocNode* next = node->next;
                std::free(node);
                node = next;
            }
            std::free(head);
        }
        vqnBufferFree(doc->chains);
        doc->chains = nullptr;
    }
    doc->chainCount = 0;
    std::free(doc->chainBlock);
    doc->chainBlock = nullptr;
}

void zqDocFreeHookList(ZQDocHookNode* list) {
    while (list) {
        ZQDocHookNode* next = list->next;
        zqDocReleaseHook(nullptr);
        std::free(list);
        list = next;
    }
}

void zqDocFree(ZQDoc* doc) {
    if (!doc || doc->closing) return;
    if (g_closeDepth >= kZQMaxDocDepth) {
        DebugLog("zqDocFree: document tree too deep\n");
        return;
    }
    doc->closing = 1;
    ++g_closeDepth;

    // 1. Pages of the page array.
    for (std::int32_t k = 0; doc->pages && k < doc->pageCount; ++k) {
        ZQPage* page = doc->pages[k];
        if (!page) continue;
        if (page->editCount > 0) zqPageFlushEdits(page);
        page->editCount = 0;
    }
    for (ZQDocNode* node = doc->nodeList1; node;) {
        ZQDocNode* next = node->next;
        std::free(node->block);
        std::free(node);
        node = next;
    }
    doc->nodeList1 = nullptr;
    std::free(doc->block1);
    doc->block1 = nullptr;
    for (std::int32_t k = 0; doc->pages && k < doc->pageCount; ++k)
        if (doc->pages[k]) ReleaseSlot(doc, k);

    // 2. Extra pages.
    for (std::int32_t k = 0; doc->extraPages && k < doc->extraPageCount; ++k) {
        ZQPage* page = doc->extraPages[k];
        if (!page) continue;
        page->editCount = 0;
        std::int64_t left = static_cast<std::int64_t>(page->refCount) + 1;
        while (left-- > 0 && !zqPageFree(page)) {
        }
    }
    std::free(doc->extraPages);
    doc->extraPages = nullptr;
    doc->extraPageCount = 0;

    // 3. Sub-documents.
    for (ZQDocListNode* node = doc->subDocs; node;) {
        ZQDocListNode* next = node->next;
        zqDocFree(node->doc);
        std::free(node);
        node = next;
    }
    doc->subDocs = nullptr;

    // 4. Held pages.
    for (ZQPageListNode* node = doc->heldPages; node;) {
        ZQPageListNode* next = node->next;
        if (node->page) {
            zqPageFlushEdits(node->page);
            node->page->editCount = 0;
            std::int64_t left = static_cast<std::int64_t>(node->page->refCount) + 1;
            while (left-- > 0 && !zqPageFree(node->page)) {
            }
        }
        std::free(node);
        node = next;
    }
    doc->heldPages = nullptr;

    // 5 and 6. Fonts, node lists, colours.
    zqDocFreeFontList(doc->fontList, doc->fontCount);
    doc->fontList = nullptr;
    doc->fontCount = 0;
    zqDocFreeNodeList(doc);
    zqDocFreeNodeChains(doc);
    zqDocFreeColourTable(doc);

    // 7.
    vqnChainFree(doc->pool3, __FILE__, __LINE__);
    doc->pool3 = nullptr;

    // 8.
    RemoveAutosave(doc);

    // 9 and 10. Linked and child documents.
    for (std::int32_t k = 0; doc->linkedDocs && k < doc->linkedDocCount; ++k) {
        ZQDoc* linked = doc->linkedDocs[k].doc;
        if (!linked) continue;
        linked->linkBack = 0;
        zqDocFree(linked);
    }
    std::free(doc->linkedDocs);
    doc->linkedDocs = nullptr;
    doc->linkedDocCount = 0;
    zqDocFree(doc->child1);
    doc->child1 = nullptr;
    zqDocFree(doc->child2);
    doc->child2 = nullptr;

    // 11. Temporary files (their nodes go with the parse context's pool).
    for (ZQDocTempFile* node = doc->tempFiles; node; node = node->next)
        if (vqnFileExists(node->path)) vqnRemoveFile(node->path);
    doc->tempFiles = nullptr;

    // 12. Fonts; the control font may be one of the chain.
    bool controlInChain = false;
    for (PDF::VqnFont* font = doc->fontChain; font && !controlInChain; font = font->next)
        controlInChain = font == doc->controlFont;
    if (doc->controlFont && !controlInChain) PDF::zqFontLutFree(doc->controlFont);
    zqDocFreeFontChain(doc, doc->fontChain);
    doc->fontChain = nullptr;

    // 13. The auxiliary record and the buffer list.
    zqDocFreeAux(doc);
    zqBufferListFree(static_cast<ZQBufferNode*>(doc->bufferList));
    doc->bufferList = nullptr;

    // 14.
    if (!controlInChain) delete doc->controlFont;
    doc->controlFont = nullptr;

    // 15 to 17.
    zqUndoLogFree(doc->undoLog);
    doc->undoLog = nullptr;
    FreeRecords(doc);
    zqDocFreeHookList(doc->hookList);
    doc->hookList = nullptr;

    // 18.
    vqnBufferFree(doc->buffer1);
    vqnBufferFree(doc->buffer2);
    doc->buffer1 = doc->buffer2 = nullptr;
    FreeTempList(doc->autosaveFiles, true);
    doc->autosaveFiles = nullptr;
    if (doc->parse) {
        std::free(doc->parse->block1);
        std::free(doc->parse->block2);
        vqnChainFree(doc->parse->pool, __FILE__, __LINE__);
        std::free(doc->parse);
        doc->parse = nullptr;
    }
    vqnChainFree(doc->pool, __FILE__, __LINE__);
    doc->pool = nullptr;

    // 19 and 20.
    zqDocReleaseKzrDoc(doc);
    zqDocFreePtrTable(doc);
    std::free(doc->pages);
    GiveBackIdentity(doc->identityNumber);
    std::free(doc->identity);
    std::free(doc->filePath);
    --g_closeDepth;
    std::free(doc);
}

}  // namespace kzr::PageModel
