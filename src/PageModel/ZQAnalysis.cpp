/*
 * Releases and resets the records of page analysis, from the whole state down to single word runs.
 * vqnStateFree frees its documents through vqnDocFree, which frees their pages through
 * vqnPageFree, and that one empties a page with vqnPageReset before dropping what a reset keeps. A
 * page carries a reference count and a document a user count, and these decide whether a release
 * goes ahead. Helpers that take a list head by reference leave it null, so a later pass over the
 * same field finds nothing to free.
 */
#include "PageModel/ZQAnalysis.h"

#include <cstdlib>
#include <cstring>

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnPrefs.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQVisList.h"

namespace kzr::PageModel {

namespace {

// Room made in each buffer of a new run, in items.
constexpr std::size_t kRunSpare = 15;

void FreeBlockList(VqnBlockNode*& first) {
    for (VqnBlockNode* node = first; node;) {
        VqnBlockNode* next = node->next;
        std::free(node->block);
        std::free(node);
        node = next;
    }
    first = nullptr;
}

// The typed array pointers of a run were obtained from these five buffers, so they go with them
// and are not freed themselves.
void FreeWordRun(VqnWordRun* run) {
    vqnBufferFree(run->textBuffer);
    vqnBufferFree(run->valueBuffer);
    vqnBufferFree(run->byteBuffer);
    vqnBufferFree(run->intBuffer1);
    vqnBufferFree(run->intBuffer2);
    std::free(run);
}

void FreeLineGroups(VqnLineGroup*& first) {
    for (VqnLineGroup* group = first; group;) {
        VqnLineGroup* next = group->next;
        vqnWordRunFreeList(group->runs);
        std::free(group);
        group = next;
    }
    first = nullptr;
}

// Walks the links rather than the lines, so the first member needs no special case: with members
// A, B, C, removing B makes A's nextMember point to C. The owner is written through, so it must
// still be alive; it is not freed here.
void Unlink(VqnLine* line) {
    VqnLineOwner* owner = line->owner;
    if (!owner) return;
    for (VqnLine** link = &owner->members; *link; link = &(*link)->nextMember)
        if (*link == line) {
            *link = line->nextMember;
            break;
        }
    line->owner = nullptr;
}

void FreeLines(VqnLine*& first) {
    for (VqnLine* line = first; line;) {
        VqnLine* next = line->next;
        FreeBlockList(line->nodes);
        // Without this the owner would keep a pointer to freed memory. Its member list runs over
        // nextMember, separate from the next followed here.
        Unlink(line);
        std::free(line->block);
        std::free(line);
        line = next;
    }
    first = nullptr;
}

void FreeLineBlocks(VqnLineBlock*& first) {
    for (VqnLineBlock* block = first; block;) {
        VqnLineBlock* next = block->next;
        for (VqnLineNode* line = block->lines; line;) {
            VqnLineNode* nextLine = line->next;
            for (VqnCharNode* c = line->chars; c;) {
                VqnCharNode* nextChar = c->next;
                std::free(c);
                c = nextChar;
            }
            std::free(line);
            line = nextLine;
        }
        std::free(block);
        block = next;
    }
    first = nullptr;
}

void FreeTags(VqnTagNode*& first) {
    for (VqnTagNode* tag = first; tag;) {
        VqnTagNode* next = tag->next;
        std::free(tag);
        tag = next;
    }
    first = nullptr;
}

// The store keeps its arrays; only what they hold goes.
void EmptyWordStore(VqnWordStore& store) {
    for (std::uint32_t k = 0; store.blocks && k < store.count; ++k) {
        std::free(store.blocks[k]);
        // Nulled slots and a count of 0 let the store be emptied again, as happens when a page is
        // reset and then freed, without freeing a block twice.
        store.blocks[k] = nullptr;
    }
    store.count = 0;
    vqnBufferReset(store.buffer);
    vqnBufferReset(store.bytes);
}

void FreeWordStore(VqnWordStore& store) {
    // Has to come before blocks is freed, since it reads the pointers stored there.
    EmptyWordStore(store);
    std::free(store.blocks);
    vqnBufferFree(store.buffer);
    vqnBufferFree(store.bytes);
    store = VqnWordStore{};
}

void* Room(VqnBuffer* buffer, std::size_t bytes) { return vqnBufferEnsure(buffer, bytes); }

void FreeRecords(VqnDocRecord*& first, std::int32_t& count) {
    for (VqnDocRecord* record = first; record;) {
        VqnDocRecord* next = record->next;
        std::free(record->block);
        std::free(record);
        record = next;
    }
    first = nullptr;
    count = 0;
}

void FreeListHeads(VqnBlockNode**& heads, std::uint32_t count) {
    for (std::uint32_t k = 0; heads && k < count; ++k) FreeBlockList(heads[k]);
    std::free(heads);
    heads = nullptr;
}

}  // namespace

VqnWordRun* vqnWordRunNew() {
    auto* run = static_cast<VqnWordRun*>(vqnMalloc(sizeof(VqnWordRun), "vqnWordRunNew"));
    if (!run) return nullptr;
    std::memset(run, 0, sizeof *run);
    run->textBuffer = vqnBufferCreate();
    run->valueBuffer = vqnBufferCreate();
    run->byteBuffer = vqnBufferCreate();
    run->intBuffer1 = vqnBufferCreate();
    run->intBuffer2 = vqnBufferCreate();
    // The memset left items and textLength at 0, so this asks for 15 * 2 = 30 bytes and the values
    // buffer for 15 * 8 = 120.
    run->text = static_cast<std::uint16_t*>(Room(run->textBuffer, (run->textLength + kRunSpare) * 2));
    run->values = static_cast<std::uint64_t*>(Room(run->valueBuffer, (run->items + kRunSpare) * 8));
    run->bytes = static_cast<std::uint8_t*>(Room(run->byteBuffer, run->items + kRunSpare));
    run->ints1 = static_cast<std::int32_t*>(Room(run->intBuffer1, (run->items + kRunSpare) * 4));
    run->ints2 = static_cast<std::int32_t*>(Room(run->intBuffer2, (run->items + kRunSpare) * 4));
    // One failed buffer gives up the whole run, so a caller never gets a run with a missing array.
    if (!run->text || !run->values || !run->bytes || !run->ints1 || !run->ints2) {
        FreeWordRun(run);
        VQN_SET_ERROR(kVqnNoMemory, "vqnWordRunNew");
        return nullptr;
    }
    run->text[0] = 0;
    return run;
}

int vqnWordRunFreeList(VqnWordRun* first) {
    for (VqnWordRun* run = first; run;) {
        VqnWordRun* next = run->next;
        FreeWordRun(run);
        run = next;
    }
    return 0;
}

int vqnPageFirstWordRun(VqnPage* page) {
    if (!page) return vqnClearError();
    if (!page->firstRun && !(page->firstRun = vqnWordRunNew())) return vqnGetError();
    VqnWordRun* run = page->firstRun;
    // The first run and its buffers are kept for reuse and the others freed. currentRun has to
    // move back to the first below, because it may have pointed at one of the freed runs.
    vqnWordRunFreeList(run->next);
    run->next = nullptr;
    run->items = 0;
    run->textLength = 0;
    run->text[0] = 0;
    run->page = page;
    page->currentRun = run;
    return vqnClearError();
}

int vqnPageReset(VqnPage* page, int full) {
    if (!page) return vqnClearError();
    // A partial reset keeps scratchBlock and the pool. The pool pointer must be nulled here,
    // because vqnPageFree passes it to vqnChainFree again after its full reset.
    if (full) {
        std::free(page->scratchBlock);
        page->scratchBlock = nullptr;
        page->scratchSize = 0;
        vqnChainFree(page->pool, __FILE__, __LINE__);
        page->pool = nullptr;
    }
    std::free(page->scratchBlock2);
    page->scratchBlock2 = nullptr;
    page->counter1 = 0;
    page->counter2 = 0;
    EmptyWordStore(page->words);
    FreeLineGroups(page->lineGroups);
    std::memset(page->scratch, 0, sizeof page->scratch);
    FreeLines(page->lines);
    FreeTags(page->tags);
    FreeBlockList(page->list1);
    FreeBlockList(page->list2);
    FreeBlockList(page->nodes);
    FreeLineBlocks(page->blocks);
    return vqnPageFirstWordRun(page);
}

void vqnPageFree(VqnPage* page) {
    if (!page) return;
    // The old count is tested: from 2 it drops to 1 and the page stays, and only a call that finds
    // exactly 1 goes on to free.
    if (page->refCount-- != 1) return;
    VqnDoc* doc = page->doc;
    const std::int32_t index = page->index;
    if (doc && index >= 0 && static_cast<std::uint32_t>(index) < doc->pageCount) {
        // The slot is cleared only when it holds this very page, so another page stored under the
        // same index stays. The page state is zeroed either way.
        if (doc->pages && doc->pages[index] == page) {
            doc->pages[index] = nullptr;
            doc->currentPage = -1;
        }
        if (doc->pageStates) doc->pageStates[index] = 0;
    }
    // A reset ends with one empty run in place, allocated if there was none, so firstRun still has
    // to be freed afterwards.
    vqnPageReset(page, 1);
    FreeBlockList(page->ownedList);
    FreeWordStore(page->words);
    std::free(page->block);
    vqnChainFree(page->pool, __FILE__, __LINE__);
    vqnWordRunFreeList(page->firstRun);
    FreeBlockList(page->nodes);
    zqPageRelease(page->page);
    std::free(page->scratchBlock2);
    std::free(page->block2);
    std::free(page);
}

int vqnDocFree(VqnDoc* doc) {
    if (!doc) return vqnClearError();
    // Waiting for the users could never end on their own thread: refuse.
    if (doc->userCount > 0) {
        zqDebugLog(__FILE__, __LINE__, "Waiting to destroy doc %4d, %d\n", 0, doc->userCount);
        VQN_SET_ERROR(kVqnBadContext, "Analysis document in use by %d users", doc->userCount);
        return kVqnBadContext;
    }
    // Pages go before the arrays, because vqnPageFree writes to the document's pages and
    // pageStates through the page's doc pointer.
    for (std::uint32_t k = 0; doc->pages && k < doc->pageCount; ++k) {
        VqnPage* page = doc->pages[k];
        if (!page) continue;
        // Closing the document ends every reference to its pages.
        page->refCount = 1;
        vqnPageFree(page);
        doc->pages[k] = nullptr;
    }
    std::free(doc->buffer1);
    std::free(doc->buffer2);
    std::free(doc->pages);
    doc->pages = nullptr;
    // By now the pages have given up their own references through zqPageRelease. A document not
    // marked as owned is left alone.
    if (doc->ownsDoc) zqDocFree(doc->doc);
    FreeRecords(doc->records, doc->recordCount);
    vqnChainFree(doc->pool, __FILE__, __LINE__);
    vqnBufferFree(doc->bytes);
    FreeBlockList(doc->furtherList);
    if (doc->labels) {
        auto** blocks = static_cast<void**>(vqnBufferData(doc->labels));
        // The buffer holds owned pointers and its length is in bytes: 24 bytes with 8-byte
        // pointers make 3 blocks.
        const std::int64_t n = vqnBufferLength(doc->labels) / static_cast<std::int64_t>(sizeof(void*));
        for (std::int64_t k = 0; blocks && k < n; ++k) std::free(blocks[k]);
        vqnBufferFree(doc->labels);
    }
    FreeBlockList(doc->nodeList);
    FreeListHeads(doc->lineLists, doc->pageCount);
    FreeListHeads(doc->nodeLists, doc->pageCount);
    vqnChainFree(doc->pool2, __FILE__, __LINE__);
    for (VqnBuffer* vector : doc->vectors) vqnBufferFree(vector);
    std::free(doc->pageStates);
    std::free(doc);
    return vqnClearError();
}

int vqnDocSetPageState(VqnDoc* doc, std::int32_t index, std::int32_t value) {
    if (!doc) return vqnClearError();
    // A missing state array is reported as out of range too, while a null document counts as
    // nothing to do.
    if (index < 0 || static_cast<std::uint32_t>(index) >= doc->pageCount || !doc->pageStates) {
        VQN_SET_ERROR(kVqnOutOfRange, "Page state index %d", index);
        return kVqnOutOfRange;
    }
    doc->pageStates[index] = value;
    doc->lastState = value;
    return vqnClearError();
}

int vqnStateFree(VqnState* state) {
    if (!state) return vqnClearError();
    std::free(state->block);
    // Callbacks run from the last to the first, before the documents and entries are freed.
    // Clearing the error after each one keeps a callback's failure from reaching the caller.
    for (std::int32_t k = state->callbackCount - 1; state->callbacks && k >= 0; --k) {
        const VqnStateCallback& entry = state->callbacks[k];
        if (entry.callback) entry.callback(entry.record);
        vqnClearError();
    }
    std::free(state->callbacks);
    for (std::int32_t k = 0; state->records1 && k < state->recordCount1; ++k) std::free(state->records1[k]);
    std::free(state->records1);
    for (std::int32_t k = 0; state->records2 && k < state->recordCount2; ++k) std::free(state->records2[k]);
    std::free(state->records2);
    int refused = 0;
    for (std::int32_t k = 0; state->docs && k < state->docCount; ++k) {
        const int status = vqnDocFree(state->docs[k]);
        // The first refusal is kept and the remaining documents are still tried. A refused
        // document lives on after the state and its docs array are gone.
        if (status && !refused) refused = status;
    }
    std::free(state->docs);
    for (std::int32_t k = 0; state->entries && k < state->entryCount; ++k) {
        std::free(state->entries[k].name);
        std::free(state->entries[k].record);
    }
    std::free(state->entries);
    state->entryCount = 0;
    FreeBlockList(state->list);
    vqnBufferFree(state->bytes1);
    vqnBufferFree(state->bytes2);
    vqnPrefsFree(state->prefs);
    std::free(state);
    // The error is set again here because a later vqnDocFree that succeeds ends in vqnClearError.
    if (refused) {
        VQN_SET_ERROR(kVqnBadContext, "An analysis document is still in use");
        return refused;
    }
    return vqnClearError();
}

}  // namespace kzr::PageModel
