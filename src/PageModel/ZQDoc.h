#pragma once
// A page-model document: the engine's side of one toolkit PDF document. It
// owns the pages opened for editing, the engine fonts, the undo log, its
// pools, its temporary files and the documents that hang off it; zqDocFree
// closes it and everything it owns in one call. A plain record: every field
// may be zero, and every operation here accepts null.

#include <cstdint>

namespace kzr::PDF {
class PDFDoc;
struct VqnFont;
}

namespace kzr::PageModel {

struct VqnBuffer;
struct VqnChainBlock;
struct ZQPage;
struct ZQParseContext;
struct ZQUndoLog;
struct ZQDoc;
struct ZQPtrTable;

// Longest path kept by a temporary-file node (without the terminator).
constexpr int kZQTempPathMax = 511;
// The identity text is compared on this many characters.
constexpr int kZQIdentityLength = 19;
// No document holds more pages than this, whatever the file's page tree
// claims: the page array is allocated up front.
constexpr std::int32_t kZQMaxPages = 1 << 20;
// Closing a document closes the documents hanging off it; a tree deeper
// than this (or one that reaches back to itself) is cut there.
constexpr int kZQMaxDocDepth = 64;

struct ZQDocTempFile {
    char path[kZQTempPathMax + 1];
    ZQDocTempFile* next;
};

// A node of the document's node lists: each owns one heap block.
struct ZQDocNode {
    ZQDocNode* next;
    void* block;
};

// An entry of the document's chain array: a head node whose next link
// starts the entry's chain.
struct ZQDocChain {
    ZQDocNode* head;
};

struct ZQDocListNode {
    ZQDocListNode* next;
    ZQDoc* doc;
};

struct ZQPageListNode {
    ZQPageListNode* next;
    ZQPage* page;
};

// Released through an (empty) hook when the document closes.
struct ZQDocHookNode {
    ZQDocHookNode* next;
    void* data;
};

struct ZQDocLink {
    ZQDoc* doc;
};

// An entry of the document's font list: a name with the engine-made font and
// the font found for the name, and what was allocated to make them.
struct ZQDocFontEntry {
    char* name;
    PDF::VqnFont* made;
    PDF::VqnFont* found;
    VqnBuffer* buffer;
    void* items[3];
    // A font file written for this entry, deleted with the list.
    char* tempFontPath;
    // Set for an entry that replaces fonts of its name.
    std::uint8_t replacement;
};

// The auxiliary record: one byte buffer.
struct ZQDocAux {
    VqnBuffer* buffer;
};

struct ZQDoc {
    // The toolkit's COS document (kzr::SDF::SDFDoc) this one stands for; the
    // engine's document map is keyed by it.
    void* toolkitDoc;
    char* filePath;
    // kZQIdentityLength characters, unique among the living documents and
    // the same for the same sequence of documents in every run; the bridge's
    // record references carry it.
    char* identity;
    // The number the identity text shows (0: none taken yet).
    std::uint64_t identityNumber;
    // Nodes owning byte buffers (zqBufferListFree).
    void* bufferList;
    ZQDocAux* auxiliary;
    // Long-lived memory of the document.
    VqnChainBlock* pool;
    ZQParseContext* parse;

    ZQPage** pages;
    std::int32_t pageCount;
    PDF::VqnFont* fontChain;
    PDF::VqnFont* controlFont;
    std::uint32_t numberCounter;
    VqnBuffer* buffer1;
    VqnBuffer* buffer2;
    ZQUndoLog* undoLog;
    ZQDocListNode* subDocs;
    ZQPageListNode* heldPages;
    ZQDocTempFile* tempFiles;
    ZQDocFontEntry* fontList;
    std::int32_t fontCount;
    // Present when some font-list entries replace fonts of their name.
    void* replacementList;

    ZQDocNode* nodeList1;
    void* block1;
    ZQDocNode* nodeList;
    // The chain array (ZQDocChain entries) and its count, with its heap block.
    VqnBuffer* chains;
    std::int32_t chainCount;
    void* chainBlock;
    VqnChainBlock* pool3;

    std::int16_t modified;
    std::uint8_t readOnly;
    std::uint32_t glyphCheck;
    ZQPage** extraPages;
    std::int32_t extraPageCount;
    ZQDocLink* linkedDocs;
    std::int32_t linkedDocCount;
    // Cleared before this document is closed as a linked document.
    std::int64_t linkBack;
    // 0 turns the page-structure reading off.
    std::uint32_t structure;
    // Set to 1 when the structure switch goes from non-zero to 0.
    std::uint32_t structureOff;
    std::uint32_t clipDisplay;
    // Pointers to heap blocks the document owns, with their count.
    VqnBuffer* records;
    std::int32_t recordCount;
    // Set: images are not shown and new text is made invisible.
    std::uint32_t hide;
    ZQDoc* child1;
    ZQDoc* child2;
    ZQDocHookNode* hookList;

    // The shared colour table: a byte buffer of colour-record pointers.
    VqnBuffer* colourTable;
    // The style dictionary's lists.
    void* styleLists[2];
    std::int64_t decodedImageBytes;

    // The toolkit document handle, owned (destroyed on close); null when
    // the document is not bound.
    PDF::PDFDoc* kzrDoc;
    // Engine records referred to from COS strings, by handle number.
    ZQPtrTable* ptrTable;
    // Files the engine made as this document's autosave; only these are
    // removed on close.
    ZQDocTempFile* autosaveFiles;
    // Set while the document is being closed, so a tree that reaches back
    // to it is cut instead of freeing it twice.
    std::uint8_t closing;
    // The engine's scratch dictionary (a free-standing kzr::SDF::Dict, owned;
    // zqDocFreeScratch): kept out of the toolkit document so that no save
    // writes it and no edit changes the catalog.
    void* scratch;
};

// A new, empty document bound to a copy of the toolkit document handle (or
// to none), with the file path (or none) and a fresh identity text, entered
// in the engine's document map. Pages are counted (up to kZQMaxPages) but
// not opened. Null with the status on failure (a toolkit document that
// cannot be read: status 14); needs zqdInit for a bound one.
ZQDoc* zqDocCreate(const PDF::PDFDoc* kzrDoc, const char* filePath);

int zqDocAddTempFile(ZQDoc* doc, const char* path);
std::uint32_t zqDocNextNumber(ZQDoc* doc);
std::uint32_t zqDocGetStructure(const ZQDoc* doc);
void zqDocSetStructure(ZQDoc* doc, std::uint32_t value);
std::uint32_t zqDocGetHide(const ZQDoc* doc);
std::uint32_t zqDocGetClipDisplay(const ZQDoc* doc);
int zqDocGetGlyphCheck(const ZQDoc* doc);
void zqDocMarkModified(ZQDoc* doc);
std::uint8_t zqDocIsReadOnly(const ZQDoc* doc);
void zqDocPageHook(ZQPage* page);

// The path of the document's autosave file in the given folder (none or
// empty: beside the file); false when there is no file path or it does not fit.
bool zqDocAutosavePath(const ZQDoc* doc, const char* folder, char* out, int outSize);
// Records that the engine wrote the autosave file at path; close removes it.
int zqDocNoteAutosave(ZQDoc* doc, const char* path);

void zqDocFree(ZQDoc* doc);
void zqDocFreeNodeChains(ZQDoc* doc);
void zqDocFreeHookList(ZQDocHookNode* list);

}  // namespace kzr::PageModel
