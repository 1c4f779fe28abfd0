#pragma once
// Analysis records of the documents and pages the engine examines: an
// analysis document wraps a page-model document with one analysis page per
// page index; each analysis page keeps the word runs, lines, lists and
// scratch areas its analysis builds. Nothing in the system runs an analysis:
// what lives here is who owns what, the reference count of analysis pages,
// making and resetting word runs, and the ordered teardown the shutdown uses.
//
// Every function takes null. Lists are singly linked and owned by the
// record that heads them; each node owns what its comment says.

#include <cstdint>

namespace kzr::PageModel {

struct VqnBuffer;
struct VqnChainBlock;
struct VqnPrefs;
struct ZQDoc;
struct ZQPage;
struct VqnPage;

// A node that owns one heap block.
struct VqnBlockNode {
    VqnBlockNode* next;
    void* block;
};

// A word run: item and text counts, and five byte buffers whose data it
// keeps at hand: the 16-bit text (terminated), 8-byte values, one byte and
// two 32-bit values per item.
struct VqnWordRun {
    std::uint32_t items;
    std::uint32_t textLength;
    VqnBuffer* textBuffer;
    VqnBuffer* valueBuffer;
    VqnBuffer* byteBuffer;
    VqnBuffer* intBuffer1;
    VqnBuffer* intBuffer2;
    std::uint16_t* text;
    std::uint64_t* values;
    std::uint8_t* bytes;
    std::int32_t* ints1;
    std::int32_t* ints2;
    VqnWordRun* next;
    VqnPage* page;
};

// A group of lines with its own chain of word runs.
struct VqnLineGroup {
    VqnLineGroup* next;
    VqnWordRun* runs;
};

// What a line belongs to: its member list, from which a freed line is taken.
struct VqnLine;
struct VqnLineOwner {
    VqnLine* members;
};

struct VqnLine {
    VqnLine* next;
    VqnBlockNode* nodes;
    VqnLineOwner* owner;
    // The next member of the owner's list.
    VqnLine* nextMember;
    void* block;
};

struct VqnCharNode {
    VqnCharNode* next;
};
struct VqnLineNode {
    VqnLineNode* next;
    VqnCharNode* chars;
};
// A block of line nodes, each holding its character nodes.
struct VqnLineBlock {
    VqnLineBlock* next;
    VqnLineNode* lines;
};

struct VqnTagNode {
    VqnTagNode* next;
    std::uint16_t tag;
    std::uint8_t flags;
};

// Heap blocks (the array of blocks with its count), a buffer and a byte buffer.
struct VqnWordStore {
    void** blocks;
    std::uint32_t count;
    VqnBuffer* buffer;
    VqnBuffer* bytes;
};

// Zeroed by a reset.
constexpr int kVqnPageScratchWords = 1024;

struct VqnPage {
    struct VqnDoc* doc;
    // Released (zqPageRelease) when the analysis page is freed.
    ZQPage* page;
    std::int32_t index;
    std::int32_t counter1;
    std::int32_t counter2;
    VqnWordRun* firstRun;
    VqnWordRun* currentRun;
    VqnLineGroup* lineGroups;
    VqnBlockNode* nodes;
    std::int32_t resetCount;
    VqnLine* lines;
    VqnLineBlock* blocks;
    VqnWordStore words;
    void* block;
    std::int32_t scratch[kVqnPageScratchWords];
    VqnTagNode* tags;
    VqnBlockNode* list1;
    VqnBlockNode* list2;
    VqnBlockNode* ownedList;
    VqnChainBlock* pool;
    void* scratchBlock;
    std::int64_t scratchSize;
    void* scratchBlock2;
    void* block2;
    std::int32_t refCount;
};

// A record of the document's record list, chained through its last field.
struct VqnDocRecord {
    void* block;
    VqnDocRecord* next;
};

struct VqnDoc {
    ZQDoc* doc;
    // Set: closing the analysis document closes the page-model document.
    std::int32_t ownsDoc;
    // By page index; pageCount slots.
    VqnPage** pages;
    std::uint32_t pageCount;
    void* buffer1;
    void* buffer2;
    // pageCount values.
    std::int32_t* pageStates;
    std::int32_t lastState;
    // Ongoing users; a document in use is not closed.
    std::int32_t userCount;
    VqnBuffer* vectors[3];
    VqnChainBlock* pool;
    VqnBuffer* bytes;
    // -1 once the current page has been freed.
    std::int32_t currentPage;
    // pageCount heads each.
    VqnBlockNode** lineLists;
    VqnBlockNode** nodeLists;
    VqnChainBlock* pool2;
    VqnDocRecord* records;
    std::int32_t recordCount;
    VqnBlockNode* nodeList;
    VqnBlockNode* furtherList;
    // The label table: pointers to heap blocks, one per label record.
    VqnBuffer* labels;
};

// A callback of the analysis state's stack, called with its own record.
struct VqnStateCallback {
    void (*callback)(void* record);
    void* record;
};

struct VqnStateEntry {
    char* name;
    void* record;
};

// The engine's analysis state: heap records, a callback stack, the analysis
// documents it holds and named entries.
struct VqnState {
    void* block;
    VqnStateCallback* callbacks;
    std::int32_t callbackCount;
    void** records1;
    std::int32_t recordCount1;
    void** records2;
    std::int32_t recordCount2;
    VqnDoc** docs;
    std::int32_t docCount;
    VqnStateEntry* entries;
    std::int32_t entryCount;
    VqnBlockNode* list;
    VqnBuffer* bytes1;
    VqnBuffer* bytes2;
    VqnPrefs* prefs;
};

// A zeroed word run with its five buffers; null (status 4) when it cannot
// be made.
VqnWordRun* vqnWordRunNew();
// Frees every run of the chain with its buffers; 0.
int vqnWordRunFreeList(VqnWordRun* first);
// The page's first word run, made when missing, emptied, alone (the rest of
// its chain is freed), current and owned by the page. The status.
int vqnPageFirstWordRun(VqnPage* page);
// Clears the page's analysis state; full also drops its scratch block and pool.
int vqnPageReset(VqnPage* page, int full);
// Drops one reference; the last frees the page, clears the document's slot
// (when it holds this page) and its page state.
void vqnPageFree(VqnPage* page);
// Closes the analysis document and what it owns. A document still in use
// (user count above 0) is left as it is: status 36, and nothing is freed.
int vqnDocFree(VqnDoc* doc);
// Sets the state of a page index and the last state; status 19 outside the pages.
int vqnDocSetPageState(VqnDoc* doc, std::int32_t index, std::int32_t value);
// Frees the state: its callbacks run from the top of the stack down, then
// every record, document and entry goes. A document still in use is left
// to its users (not freed); its status is answered after the rest is done.
int vqnStateFree(VqnState* state);

}  // namespace kzr::PageModel
