#pragma once
// A page of the page model and the parse context used while its content is
// read. Pages live in their document's page array, are counted by reference
// and are torn down by their last release; a page with recorded text edits
// outlives its last reference. Plain records; the operations accept null.

#include <cstdint>

#include "PageModel/ZQGroup.h"
#include "PageModel/ZQPathPage.h"

namespace kzr::SDF {
class Obj;
}
namespace kzr::Filters {
class Filter;
}
namespace kzr::PDF {
class Page;
struct VqnFont;
}

namespace kzr::PageModel {

struct VqnBuffer;
struct VqnChainBlock;
struct VqnOutputMap;
struct VqnPrefs;
struct ZQAnnot;
struct ZQDict;
struct ZQDoc;
struct ZQGalley;
struct ZQGState;
struct ZQGroup;
struct ZQObj;
struct ZQVis;
struct ZQPage;

// Marked-content and optional-content nesting kept by a parse context.
constexpr int kZQMarkedStackSize = 256;

// A text-object span of the content: element indices of BT and ET (0 until seen).
struct ZQTextSpan {
    std::int32_t begin;
    std::int32_t end;
};

struct ZQMarkingContext {
    float width;
    float height;
    std::uint8_t rotation;
};

struct ZQParseContext {
    void* block1;
    void* block2;
    // The current pool; new arrays are carved from it.
    VqnChainBlock* pool;
    std::int32_t index;
    std::int32_t index2;
    // Property objects of the open marked content, newest last.
    ZQObj* marked[kZQMarkedStackSize];
    std::int32_t markedTop;
    // Optional-content dictionaries in force, newest last.
    ZQDict* optional[kZQMarkedStackSize];
    std::int32_t optionalTop;
    // The last optional-content dictionary asked about and its answer.
    ZQDict* ocCacheDict;
    std::int32_t ocCacheVisible;
    std::uint32_t galleyNumber;
    ZQDict* lastParaStyle;
    ZQDict* lastTextAttribs;
    // The ExtGState array last given to a visual, and its index.
    void* extGStateCache;
    std::int32_t extGStateCacheIndex;
    std::uint8_t resetFlag;
    ZQPage* page;
    ZQDoc* doc;
    // Read by the content import; reset with the indices.
    // The current attribute dictionary: a copy, in the document, of the
    // last "TextAttribs" met on a page without a valid structure.
    ZQDict* attribDict;
    // Breaks and tabs marked since the last text; the text parser moves
    // them, the tab values, the further counter and the flag word into
    // the next text visual.
    std::uint16_t pendingBreaks;
    std::uint16_t pendingTabs;
    float tabValues[2];
    std::int32_t further;
    std::uint32_t flags;
    // The size a MorwenFontSize point gives.
    float fontSize;
};

struct ZQPage {
    ZQDict* pageDict;
    std::uint32_t value;
    // The bridge's content writer of this page.
    void* writer;
    VqnBuffer* scratch;
    VqnBuffer* scratchList;
    std::int32_t index;
    ZQDoc* doc;
    std::uint8_t rotation;
    ZQMarkingContext* marking;
    ZQParseContext* parse;

    // The current graphics state and kZQGStateStackSize saved ones.
    ZQGState* gstate;
    ZQGState* savedStates;
    std::int32_t gstateDepth;
    float initialMatrix[6];
    std::uint8_t contentLoaded;
    std::uint8_t galleyFlag;
    std::int32_t editCount;
    std::int16_t counter2;
    std::int16_t stylesPresent;

    // The visual block: two visual lists released with the page and the
    // root visual, whose chain is the top-level content.
    void* visualLists[2];
    ZQVis* root;
    // New visuals are put after this one.
    ZQVis* insertion;
    VqnChainBlock* pool;
    VqnChainBlock* pool2;
    VqnChainBlock* pool3;
    ZQGroupStack groupStack;
    std::int32_t droppedTextClips;
    std::int32_t stackIndex2;
    ZQGalley* firstGalley;
    VqnChainBlock* galleyPool;
    std::int32_t refCount;
    ZQAnnot* annots;
    VqnBuffer* deletedData;
    std::uint32_t deletedCount;
    // May be absent.
    VqnChainBlock* editPool;
    std::uint32_t storyTracking;
    VqnChainBlock* lastPool;
    struct ZQPageHeapNode* heapNodes;
    VqnBuffer* buffers[4];
    // Records of files to remove at teardown: char* paths (heap), with their count.
    VqnBuffer* tempRecords;
    std::int32_t tempRecordCount;
    void* block;

    // Kept by the content import.
    PDF::Page* toolkitPage;
    ZQTextSpan* spans;
    std::int32_t spanCount;
    std::int32_t spanCapacity;
    VqnBuffer* removedIndices;
    std::int32_t elementIndex;
    // The character identifier of the last MorwenCID point.
    std::int32_t cid;
    // What painting and showing text read beyond the graphics state.
    ZQPathPage paint;
    // Data the import hangs on the page, freed through its function at teardown.
    void* importData;
    void (*importDataFree)(void*);
};

struct ZQPageHeapNode {
    ZQPageHeapNode* next;
    void* block;
};

// The picture data of an image visual, from the document's pool: decoded
// samples and mask cached on demand, counted in the document's decoded-image
// byte count while they are held.
struct ZQPicInfo {
    void* decoded;
    std::int64_t decodedSize;
    void* mask;
    std::int64_t maskSize;
    std::int32_t width;
    std::int32_t height;
};

// An image visual (kind 3, or 6 for an inline image).
struct ZQImage : ZQVis {
    // Maps the unit square onto the page.
    ZQMatrix matrix;
    // The image's COS dictionary (the XObject stream, or the inline image's).
    SDF::Obj* dict;
    ZQPicInfo* picInfo;
    // Images drawn as one (a mask chain), following this one.
    ZQImage* nextImage;
    std::uint8_t imageByte;
};

static_assert(sizeof(ZQImage) <= kZQVisSizeImage, "image record");

// Pages: lookup, numbering, content.
ZQPage* zqDocGetPage(ZQDoc* doc, std::int32_t index);
// The page of the index, made on first use, with one more reference; null
// with the status for an index outside the document (19) or a page the
// toolkit cannot read (14).
ZQPage* zqDocOpenPage(ZQDoc* doc, std::int32_t index);
std::int32_t zqPageNumber(const ZQPage* page);
std::int32_t zqPageHasValidStructure(const ZQPage* page);
ZQDoc* zqPageGetDoc(const ZQPage* page);
ZQVis* zqPageGetInsertion(const ZQPage* page);
std::uint32_t zqPageGetValue(const ZQPage* page);
void zqPageSetValue(ZQPage* page, std::uint32_t value);
int zqPageHasGalleys(const ZQPage* page);
ZQVis* zqPageFirstVisual(ZQPage* page, int* status);
int zqPageIsShown(const ZQPage* page, const ZQVis* vis);

// Edit counters.
std::int32_t zqPageEditCount(const ZQPage* page);
void zqPageResetEditCount(ZQPage* page);
void zqPageRaiseEditCount(ZQPage* page);
void zqPageRaiseCounter2(ZQPage* page);
std::int32_t zqPageRefCount(const ZQPage* page);

// Teardown: 1 when the page was torn down and its record freed, 0 when it
// lives on.
int zqPageRelease(ZQPage* page);
// The same as zqPageRelease.
int zqPageFree(ZQPage* page);
int zqPageFlushEdits(ZQPage* page);

// Parse context.
void zqParseResetIndices(ZQParseContext* context);
void zqParseResetIndexLight(ZQParseContext* context);
ZQDict* zqParseCurrentOC(const ZQParseContext* context);
ZQObj* zqParseMarkedOwner(const ZQParseContext* context, int* locked, ZQObj** second);
VqnChainBlock* zqParseSwapPool(ZQParseContext* context, VqnChainBlock* pool);
ZQPage* zqParseGetPage(const ZQParseContext* context);
// Pushes and pops of the two stacks; a push beyond kZQMarkedStackSize
// records status 20 and keeps nothing.
int zqParsePushMarked(ZQParseContext* context, ZQObj* properties);
void zqParsePopMarked(ZQParseContext* context);
int zqParsePushOC(ZQParseContext* context, ZQDict* oc);
void zqParsePopOC(ZQParseContext* context);

// Fonts.
PDF::VqnFont* zqDocReplacementFont(PDF::VqnFont* font, ZQDoc* doc, int* replaced);

// Images.
int zqImagePicInfo(ZQVis* image, ZQPage* page);
void zqImageQuad(ZQVis* image);
int zqImageIsInline(const ZQVis* image);

std::uint8_t zqImageByte(const ZQVis* image);

// Records of the server shell, freed by its shutdown.
struct ZQOutputRecord {
    VqnBuffer* buffer;
    void* block;
};

struct ZQConversionRecord {
    // Owned unless borrowed.
    Filters::Filter* chain;
    std::uint8_t borrowed;
    VqnBuffer* buffers[2];
    VqnOutputMap* outputMap;
    VqnPrefs* prefs;
    VqnChainBlock* pool;
    ZQPageHeapNode* nodes;
};

void zqOutputRecordFree(ZQOutputRecord* record);
// Flushes the chain before it goes; a chain that cannot be flushed is still
// destroyed, and only a resource failure passes on (after everything is freed).
void zqConversionRecordFree(ZQConversionRecord* record);

// Helpers of other parts.
ZQObj* zqDocResolveNum(ZQDoc* doc, std::uint32_t number);
void zqDocFreeAux(ZQDoc* doc);
void zqDocFreeNodeList(ZQDoc* doc);
void zqDocReleaseHook(ZQDoc* doc);
void zqPageArrayHook(ZQPage* page, ZQObj* obj);

}  // namespace kzr::PageModel
