#pragma once
// The page-model engine's process-wide record: what every page-model
// document shares. zqdInit creates it once (the toolkit's initialisation
// calls it last), zqdTerm frees it; the rest of the engine reads it through
// the accessors below, which (unless said) expect the record to exist.
// Unguarded: the engine runs on one thread at a time.

#include <cstddef>
#include <cstdint>

#include "PageModel/VqnRect.h"
#include "PageModel/ZQFitSettings.h"

namespace kzr::SDF {
class SDFDoc;
}
namespace kzr::PDF {
struct VqnFont;
}
namespace kzr::Filters {
class StdFile;
}

namespace kzr::PageModel {

struct VqnBuffer;
struct VqnChainBlock;
struct VqnTree;
struct VqnProgress;
struct ZQColour;
struct ZQDoc;
struct VqnNamePattern;
// Ordered map from toolkit document to page-model document.
struct ZQDocMap;

// Texts "behind one leading byte": the text starts at index 1.
constexpr int kZQFontNameSize = 1 + 256;
constexpr int kZQWebFontUrlSize = 1 + 1024;
constexpr int kZQTempDirSize = 513;

struct ZQGlobal {
    VqnTree* nameTree;
    char defaultFontName[kZQFontNameSize];
    VqnBuffer* fontAliases;
    PDF::VqnFont* fallbackFont;
    // Non-zero: release the base library's default hyphenation dictionary
    // at termination. Nothing sets it.
    std::uintptr_t hyphenator;
    ZQColour* invisibleCol;
    ZQColour* formFieldCol;
    float formFieldOpacity;
    VqnChainBlock* chainPool;
    std::uint32_t nextUid;
    // Name patterns of fonts, each with its input character map.
    VqnNamePattern* inputMaps;
    std::int32_t editCharFlag;
    std::uint32_t editInsertCount;
    std::int32_t editFallbackActive;
    std::int32_t outlineView;
    std::int32_t showInvisibles;
    std::int32_t smartQuotes;
    std::uint16_t* uniTable[256];
    ZQFitSettings copyFit;
    std::int32_t ignoreStrokeAdjust;
    std::int32_t noGroupDirty;
    std::int64_t serial;
    char webFontUrl[kZQWebFontUrlSize];
    char tempDir[kZQTempDirSize];
    std::uint16_t smartQuoteStyle;
    ZQDocMap* docMap;
    // Read by the text export; nothing sets it.
    std::uint8_t textExportFlag;
    // The galley boxes of the story a galley was last unthreaded from.
    VqnRect storyBox;
};

// 0 on success, else the recorded status; a second call while the record
// exists changes nothing and answers 0. A failed call leaves no record, so
// the next one starts afresh.
int zqdInit();
// Frees the record and everything it owns (not the documents of docMap).
void zqdTerm();
// For tests: step 1 to 7 of the next zqdInit (record, document map, pool,
// code table, the two colours, name tree) fails as an exhausted allocator
// would; 0 turns it off.
void zqdInitFailAtStep(int step);

ZQGlobal* zqGetGlobal();
ZQColour* zqGetInvisibleCol();
std::int32_t zqGetShowInvisibles();
std::int32_t zqGetOutlineView();
std::int32_t zqGetSmartQuotes();
std::uint16_t zqGetSmartQuoteStyle();
PDF::VqnFont* zqGetFallbackFont();
void zqSetFallbackFont(PDF::VqnFont* font);
VqnNamePattern* zqGetInputMaps();
std::int32_t zqGetIgnoreStrokeAdjust();
std::int32_t zqGetNoGroupDirty();
std::uint16_t** zqGetUniTable();
ZQFitSettings* zqGetCopyFit();
// Null without a record.
VqnRect* zqGetStoryBox();
// The folder for temporary files; empty (also without a record) means the default.
const char* zqGetTempDir();
void zqSetEditCharFlag(std::int32_t value);
void zqSetEditInsertCount(std::uint32_t value);
std::uint32_t zqGetEditInsertCount();
void zqSetEditFallbackActive(std::int32_t value);
std::int32_t zqGetEditFallbackActive();
// False also without a record.
bool zqGetTextExportFlag();

// The current identifier, then one more.
std::uint32_t zqNextUid();
// Keeps identifiers read back from colliding with new ones.
void zqReserveUid(std::uint32_t n);
std::int64_t zqBumpSerial();

// Process-wide, with or without the record; created empty on first use
// (null when that fails).
VqnProgress* zqGetProgress();

// Looks up only: a miss answers null and adds nothing, so that no entry is
// left keyed by a toolkit document that may be freed and its address reused.
ZQDoc* zqGlobalDocMapGet(const SDF::SDFDoc* doc);
// Records the page-model document of a toolkit document; 0, or status 4.
int zqGlobalDocMapPut(const SDF::SDFDoc* key, ZQDoc* doc);
// Removes the entry of the page-model document's toolkit document.
void zqGlobalDocMapErase(const ZQDoc* doc);
std::size_t zqGlobalDocMapCount();

// A distinct RGB colour for n, components on the 0-255 scale.
void zqColorFromIndex(ZQColour* colour, std::uint32_t n);

// The first resource folder holding name: a path from vqnMalloc that the
// caller frees, or null with status 5.
char* zqResourceFindFile(const char* name);
// A read filter on the resource, or null with status 5; when path is given
// it receives the found path (the caller frees it) or null. A file that
// cannot be opened throws the filter's exception.
Filters::StdFile* zqResourceOpenFilter(const char* name, char** path);

}  // namespace kzr::PageModel
