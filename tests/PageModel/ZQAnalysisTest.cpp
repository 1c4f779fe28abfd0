// Analysis documents and pages: reference counts, slots and page states,
// word runs, resets, the ordered teardown (leak detection checks that every
// block is freed once) and a document still in use.
#include "PageModel/ZQAnalysis.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnPrefs.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQGlobal.h"

namespace kzr::PageModel {
namespace {

// Zeroed memory gives a null for each pointer and 0 for each count, so the builders below set only
// the fields a test needs. No constructor runs, which suits only types whose all-zero bytes are a
// valid start.
template <class T>
T* Zeroed() {
    return static_cast<T*>(std::calloc(1, sizeof(T)));
}

// Nodes are pushed at the front, and each one carries a 16-byte block of its own, so freeing the
// list means two frees for every node. With n = 0 the result is a null list.
VqnBlockNode* Blocks(int n) {
    VqnBlockNode* first = nullptr;
    for (int k = 0; k < n; ++k) {
        auto* node = Zeroed<VqnBlockNode>();
        node->block = std::malloc(16);
        node->next = first;
        first = node;
    }
    return first;
}

// Runs come from vqnWordRunNew and not from Zeroed, because a run carries its own text, value,
// byte and int buffers. The run made last is the head of the list.
VqnWordRun* Runs(int n) {
    VqnWordRun* first = nullptr;
    for (int k = 0; k < n; ++k) {
        VqnWordRun* run = vqnWordRunNew();
        run->next = first;
        first = run;
    }
    return first;
}

// A page with something in every list it owns.
VqnPage* FilledPage(VqnDoc* doc, std::int32_t index, VqnLineOwner* owner) {
    // The page starts with one reference, held by the slot or test that receives it. Its lines are
    // also hooked into the caller's owner, so the owner has to outlive the page.
    auto* page = Zeroed<VqnPage>();
    page->doc = doc;
    page->index = index;
    page->refCount = 1;
    // Non-zero counters make it visible that a reset clears them.
    page->counter1 = 5;
    page->counter2 = 6;
    page->firstRun = Runs(3);
    // The current run is the second of the three, so a reset that forgets to move it back to the
    // first run is noticed.
    page->currentRun = page->firstRun->next;
    auto* group = Zeroed<VqnLineGroup>();
    group->runs = Runs(2);
    page->lineGroups = group;
    page->nodes = Blocks(2);
    for (int k = 0; k < 2; ++k) {
        auto* line = Zeroed<VqnLine>();
        line->nodes = Blocks(1);
        line->block = std::malloc(8);
        line->owner = owner;
        // Each line sits in two lists at once: the page's through next, and the owner's through
        // nextMember. One owner serves all pages of a document, so freeing a page has to unhook
        // its two lines from the middle of a longer member list.
        line->nextMember = owner->members;
        owner->members = line;
        line->next = page->lines;
        page->lines = line;
    }
    auto* block = Zeroed<VqnLineBlock>();
    block->lines = Zeroed<VqnLineNode>();
    block->lines->chars = Zeroed<VqnCharNode>();
    block->lines->chars->next = Zeroed<VqnCharNode>();
    page->blocks = block;
    // Four pointers fit but only two are filled, so count and not the size of the array says how
    // many blocks there are to free.
    page->words.blocks = static_cast<void**>(std::calloc(4, sizeof(void*)));
    page->words.blocks[0] = std::malloc(8);
    page->words.blocks[1] = std::malloc(8);
    page->words.count = 2;
    page->words.buffer = vqnBufferCreate();
    page->words.bytes = vqnBufferCreate();
    vqnBufferAdd(page->words.bytes, "xy", 2);
    page->block = std::malloc(8);
    // The first and the last word are set, so a clear that stops short of the end shows up.
    page->scratch[0] = page->scratch[kVqnPageScratchWords - 1] = 7;
    page->tags = Zeroed<VqnTagNode>();
    page->tags->tag = 3;
    page->list1 = Blocks(1);
    page->list2 = Blocks(2);
    page->ownedList = Blocks(1);
    page->pool = vqnChainCreate(256);
    vqnChainAlloc(page->pool, 100);
    page->scratchBlock = std::malloc(32);
    // The size has to match the 32 bytes allocated above, since the block itself doesn't tell its
    // length.
    page->scratchSize = 32;
    page->scratchBlock2 = std::malloc(8);
    page->block2 = std::malloc(8);
    return page;
}

// Builds four parallel arrays with one entry for each page: slot k holds the page with index k,
// its state 1 and two node lists. The document takes over the pages, while the line owner stays
// with the test.
VqnDoc* FilledDoc(std::uint32_t pages, VqnLineOwner* owner) {
    auto* doc = Zeroed<VqnDoc>();
    doc->pageCount = pages;
    doc->pages = static_cast<VqnPage**>(std::calloc(pages, sizeof(VqnPage*)));
    doc->pageStates = static_cast<std::int32_t*>(std::calloc(pages, sizeof(std::int32_t)));
    doc->lineLists = static_cast<VqnBlockNode**>(std::calloc(pages, sizeof(VqnBlockNode*)));
    doc->nodeLists = static_cast<VqnBlockNode**>(std::calloc(pages, sizeof(VqnBlockNode*)));
    for (std::uint32_t k = 0; k < pages; ++k) {
        doc->pages[k] = FilledPage(doc, static_cast<std::int32_t>(k), owner);
        doc->pageStates[k] = 1;
        doc->lineLists[k] = Blocks(1);
        doc->nodeLists[k] = Blocks(2);
    }
    doc->buffer1 = std::malloc(8);
    doc->buffer2 = std::malloc(8);
    // The loop variable is a reference to the pointer, so each new buffer lands in the document's
    // own array and not in a copy.
    for (VqnBuffer*& vector : doc->vectors) vector = vqnBufferCreate();
    doc->pool = vqnChainCreate(128);
    doc->pool2 = vqnChainCreate(128);
    doc->bytes = vqnBufferCreate();
    for (int k = 0; k < 3; ++k) {
        auto* record = Zeroed<VqnDocRecord>();
        record->block = std::malloc(4);
        record->next = doc->records;
        doc->records = record;
        // The count is raised with each push so that it agrees with the length of the list, 3 at
        // the end.
        ++doc->recordCount;
    }
    doc->nodeList = Blocks(2);
    doc->furtherList = Blocks(1);
    doc->labels = vqnBufferCreate();
    // The buffer stores pointers, and each one owns a 12-byte block. Freeing the buffer alone
    // would leak both labels.
    for (int k = 0; k < 2; ++k) vqnBufferAddPointer(doc->labels, std::malloc(12));
    doc->currentPage = 0;
    return doc;
}

TEST(ZQAnalysisTest, LastReferenceFreesThePageAndClearsItsSlotAndState) {
    VqnLineOwner owner{};
    VqnDoc* doc = FilledDoc(2, &owner);
    VqnPage* page = doc->pages[1];
    // With two references the first vqnPageFree only lowers the count to 1, so slot, state and
    // current index must stay as they are. The second one does the real freeing.
    page->refCount = 2;
    doc->currentPage = 1;
    // A state that is accepted is stored twice: in the page's entry of pageStates and in
    // lastState.
    ASSERT_EQ(vqnDocSetPageState(doc, 1, 9), 0);
    EXPECT_EQ(doc->lastState, 9);

    vqnPageFree(page);
    EXPECT_EQ(doc->pages[1], page);
    EXPECT_EQ(doc->pageStates[1], 9);
    EXPECT_EQ(doc->currentPage, 1);

    vqnPageFree(page);
    EXPECT_EQ(doc->pages[1], nullptr);
    EXPECT_EQ(doc->pageStates[1], 0);
    EXPECT_EQ(doc->currentPage, -1);
    // Its lines left the owner's member list; page 0's are still there.
    int members = 0;
    // Two pages with two lines each gave four members, and freeing page 1 leaves two. Walking the
    // whole list also shows that the links around the removed lines were mended.
    for (VqnLine* line = owner.members; line; line = line->nextMember) {
        EXPECT_EQ(line->owner, &owner);
        ++members;
    }
    EXPECT_EQ(members, 2);

    // A page that is not the one in the slot leaves the slot and the current
    // index alone, but its state still goes.
    VqnPage* stray = FilledPage(doc, 0, &owner);
    // The stray page has index 0, the same as the page that really sits in slot 0. Pointing
    // currentPage there shows that the page itself is compared, not just its index.
    doc->currentPage = 0;
    vqnPageFree(stray);
    EXPECT_NE(doc->pages[0], nullptr);
    EXPECT_EQ(doc->currentPage, 0);
    // FilledDoc set this state to 1, so the 0 comes from freeing the stray page.
    EXPECT_EQ(doc->pageStates[0], 0);

    // Two pages make 0 and 1 the valid indexes, so 2 is the first one past the end. The index is
    // signed, so -1 has to be refused as well.
    EXPECT_EQ(vqnDocSetPageState(doc, 2, 1), kVqnOutOfRange);
    EXPECT_EQ(vqnDocSetPageState(doc, -1, 1), kVqnOutOfRange);
    // Slot 1 is already null here, so the close has to step over empty slots. Page 0 goes now and
    // takes the last two lines off the owner.
    EXPECT_EQ(vqnDocFree(doc), 0);
    EXPECT_EQ(owner.members, nullptr);
}

TEST(ZQAnalysisTest, ResetEmptiesThePageAndLeavesOneCurrentRun) {
    VqnLineOwner owner{};
    VqnDoc* doc = FilledDoc(1, &owner);
    VqnPage* page = doc->pages[0];
    // The same page is reset twice, first partly and then fully. The second pass therefore also
    // shows that a reset copes with lists that are already empty.
    for (int full : {0, 1}) {
        SCOPED_TRACE(full);
        // Remembered before the reset, because the first run must survive as the same object while
        // the runs behind it are freed.
        VqnWordRun* first = page->firstRun;
        ASSERT_EQ(vqnPageReset(page, full), 0);
        EXPECT_EQ(page->firstRun, first);
        EXPECT_EQ(page->currentRun, first);
        EXPECT_EQ(first->next, nullptr);
        EXPECT_EQ(first->page, page);
        EXPECT_EQ(first->text[0], 0);
        EXPECT_EQ(page->counter1, 0);
        EXPECT_EQ(page->counter2, 0);
        EXPECT_EQ(page->scratch[0], 0);
        EXPECT_EQ(page->scratch[kVqnPageScratchWords - 1], 0);
        EXPECT_EQ(page->words.count, 0u);
        EXPECT_EQ(page->lines, nullptr);
        EXPECT_EQ(page->lineGroups, nullptr);
        EXPECT_EQ(page->tags, nullptr);
        EXPECT_EQ(page->blocks, nullptr);
        EXPECT_EQ(page->scratchBlock2, nullptr);
        // Only a full reset drops the scratch block and the pool.
        EXPECT_EQ(page->scratchBlock == nullptr, full == 1);
        EXPECT_EQ(page->pool == nullptr, full == 1);
        EXPECT_EQ(owner.members, nullptr);
    }
    // A page without a first run gets one.
    vqnWordRunFreeList(page->firstRun);
    // The list was just freed, so the pointer has to be cleared before the next call, which makes
    // a run only where there is none. currentRun still points at freed memory until that call sets
    // it again.
    page->firstRun = nullptr;
    ASSERT_EQ(vqnPageFirstWordRun(page), 0);
    ASSERT_NE(page->firstRun, nullptr);
    EXPECT_EQ(page->currentRun, page->firstRun);
    EXPECT_EQ(vqnDocFree(doc), 0);
}

TEST(ZQAnalysisTest, NewWordRunHasRoomForFifteenItems) {
    VqnWordRun* run = vqnWordRunNew();
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->items, 0u);
    EXPECT_EQ(run->textLength, 0u);
    EXPECT_EQ(run->text[0], 0);
    // Capacities are in bytes: 15 items need 30 for text at 2 each, 120 for values at 8 each and
    // 60 for each int buffer at 4 each. A larger buffer is fine, hence the "at least".
    EXPECT_GE(run->textBuffer->capacity, 15 * 2);
    EXPECT_GE(run->valueBuffer->capacity, 15 * 8);
    EXPECT_GE(run->byteBuffer->capacity, 15);
    EXPECT_GE(run->intBuffer1->capacity, 15 * 4);
    EXPECT_GE(run->intBuffer2->capacity, 15 * 4);
    // The data pointers are the buffers' blocks: writing the room is fine.
    std::memset(run->values, 1, 15 * 8);
    std::memset(run->ints2, 1, 15 * 4);
    // The new run heads a chain of three, which a single call frees. A null list is no error and
    // gives 0 too.
    run->next = Runs(2);
    EXPECT_EQ(vqnWordRunFreeList(run), 0);
    EXPECT_EQ(vqnWordRunFreeList(nullptr), 0);
}

// The close of a document whose user count is above 0 used to wait for the
// count to fall, a second at a time: on the users' own thread, for ever.
TEST(ZQAnalysisTest, DocumentInUseIsRefusedNotWaitedFor) {
    VqnLineOwner owner{};
    VqnDoc* doc = FilledDoc(2, &owner);
    doc->userCount = 1;
    // The close runs on a thread of its own, so that a close that never returns can be noticed
    // here and does not hang the test.
    auto closing = std::async(std::launch::async, [doc] { return vqnDocFree(doc); });
    // Not a timing target: a close that waits only ends once the count falls.
    if (closing.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // The other thread may be reading the count at this moment, so the store is atomic.
        // Without it a waiting close would never end, and get() as well as the destructor of a
        // std::async future would block with it.
        __atomic_store_n(&doc->userCount, 0, __ATOMIC_SEQ_CST);
        closing.get();
        FAIL() << "closing a document in use waited for its users";
    }
    EXPECT_EQ(closing.get(), kVqnBadContext);
    // The error was raised on the closing thread and is read on this one, so the message must not
    // be kept per thread.
    EXPECT_NE(std::string(vqnGetErrorMessage()).find("in use"), std::string::npos);
    // Nothing was freed: the pages and their slots are as they were.
    ASSERT_NE(doc->pages, nullptr);
    EXPECT_EQ(doc->pages[1]->doc, doc);
    EXPECT_EQ(doc->pages[1]->refCount, 1);

    // A plain store is enough here, because get() has already waited for the closing thread to
    // finish.
    doc->userCount = 0;
    EXPECT_EQ(vqnDocFree(doc), 0);
    EXPECT_EQ(vqnDocFree(nullptr), 0);
}

TEST(ZQAnalysisTest, ClosingFreesPagesWithExtraReferencesAndTheOwnedDocument) {
    zqdTerm();
    ASSERT_EQ(zqdInit(), 0);
    VqnLineOwner owner{};
    VqnDoc* doc = FilledDoc(3, &owner);
    // Closing the document frees the page at once, although three references are counted. Whoever
    // still holds one must not use the page afterwards.
    doc->pages[0]->refCount = 3;
    // A page in a slot that is not its index is freed too.
    doc->pages[2]->index = 7;
    // This flag makes the close free the inner document as well.
    doc->ownsDoc = 1;
    doc->doc = zqDocCreate(nullptr, nullptr);
    ASSERT_NE(doc->doc, nullptr);
    EXPECT_EQ(vqnDocFree(doc), 0);
    EXPECT_EQ(owner.members, nullptr);
    zqdTerm();
}

// Callbacks receive nothing but their record, so the order of the calls is collected in a global.
// Clear it before each state is freed.
std::vector<int> g_calls;
void Call(void* record) {
    g_calls.push_back(*static_cast<int*>(record));
    std::free(record);
    // The record belongs to the callback, which frees it after reading its number. The error set
    // here must not leak into the result: vqnStateFree still returns 0 below when every document
    // closes.
    vqnSetError(__FILE__, __LINE__, kVqnOutOfRange, "callback");
}

int* Number(int n) {
    auto* p = static_cast<int*>(std::malloc(sizeof(int)));
    *p = n;
    return p;
}

// The state takes over both documents and everything else hung on it, so a test passes them in and
// does not free them itself, except for a document that was refused.
VqnState* FilledState(VqnDoc* a, VqnDoc* b) {
    auto* state = Zeroed<VqnState>();
    state->block = std::malloc(8);
    state->callbackCount = 3;
    state->callbacks = static_cast<VqnStateCallback*>(std::calloc(3, sizeof(VqnStateCallback)));
    state->callbacks[0] = {Call, Number(0)};
    // An entry without a function sits between two real ones, so the walk has to skip it and go
    // on.
    state->callbacks[1] = {nullptr, nullptr};
    state->callbacks[2] = {Call, Number(2)};
    state->recordCount1 = 2;
    state->records1 = static_cast<void**>(std::calloc(2, sizeof(void*)));
    state->records1[0] = std::malloc(4);
    state->recordCount2 = 1;
    state->records2 = static_cast<void**>(std::calloc(1, sizeof(void*)));
    state->records2[0] = std::malloc(4);
    state->docCount = 2;
    state->docs = static_cast<VqnDoc**>(std::calloc(2, sizeof(VqnDoc*)));
    state->docs[0] = a;
    state->docs[1] = b;
    state->entryCount = 1;
    state->entries = static_cast<VqnStateEntry*>(std::calloc(1, sizeof(VqnStateEntry)));
    state->entries[0] = {vqnStrdup("name"), std::malloc(4)};
    state->list = Blocks(2);
    state->bytes1 = vqnBufferCreate();
    state->bytes2 = vqnBufferCreate();
    state->prefs = vqnPrefsCreate();
    return state;
}

TEST(ZQAnalysisTest, StateFreeCallsBackTopDownAndClosesItsDocuments) {
    VqnLineOwner owner{};
    g_calls.clear();
    EXPECT_EQ(vqnStateFree(FilledState(FilledDoc(1, &owner), FilledDoc(2, &owner))), 0);
    // The walk goes from slot 2 over the empty slot 1 to slot 0, so the numbers arrive as 2, 0.
    EXPECT_EQ(g_calls, (std::vector<int>{2, 0}));
    EXPECT_EQ(owner.members, nullptr);

    // A document in use stays with its users; the rest still goes.
    g_calls.clear();
    VqnDoc* busy = FilledDoc(1, &owner);
    busy->userCount = 2;
    // The busy document makes the call return an error, yet the first document, the callbacks and
    // the state itself are freed.
    EXPECT_EQ(vqnStateFree(FilledState(FilledDoc(1, &owner), busy)), kVqnBadContext);
    EXPECT_EQ(g_calls.size(), 2u);
    // The state is gone, so the test is now the only one holding this document and has to close
    // it.
    busy->userCount = 0;
    EXPECT_EQ(vqnDocFree(busy), 0);
    EXPECT_EQ(vqnStateFree(nullptr), 0);
}

}  // namespace
}  // namespace kzr::PageModel
