/*
 * Creates, hands out and tears down the one engine record, g_zq, and finds resource files on the
 * registered folders. zqdInit publishes the zeroed record first and then fills it step by step; a
 * step that fails goes through Abandon, which uses the same zqdTerm as a normal shutdown. The
 * accessors read g_zq directly, so most need a successful zqdInit before them. The document map
 * links toolkit documents to page-model ones without owning either. The resource functions do not
 * use the record.
 */
#include "PageModel/ZQGlobal.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/PathRegistry.h"
#include "Common/UString.h"
#include "Filters/StdFile.h"
#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnFile.h"
#include "PageModel/VqnFont.h"
#include "PageModel/VqnHyphen.h"
#include "PageModel/VqnProgress.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQAtom.h"
#include "PageModel/ZQColour.h"
#include "PageModel/ZQObj.h"
#include "PageModel/ZQUniTable.h"

namespace kzr::PageModel {

// Keyed by the toolkit document's address, so an entry has to be erased before that address can be
// reused. The documents are not owned.
struct ZQDocMap {
    std::map<const SDF::SDFDoc*, ZQDoc*> entries;
};

namespace {

ZQGlobal* g_zq = nullptr;
// The step that is to fail, or 0 for none. Injected clears it when it strikes, so one setting
// causes one failure.
int g_failStep = 0;

constexpr std::size_t kChainPoolBlock = 65536;
// In bytes of UTF-8, without a terminating zero.
constexpr std::size_t kResourceFolderMax = 511;
constexpr Filters::StdFile::OpenMode kReadMode = Filters::StdFile::e_read_mode;
constexpr UInt64 kResourceBuffer = 65536;

// Stores the components as given, without scaling: zqdInit passes values from 0 to 1, whereas
// zqColorFromIndex writes 0 to 255 itself.
void SetRGB(ZQColour* colour, float r, float g, float b) {
    colour->kind = kZQColourRGB;
    colour->count = 3;
    colour->comps[0] = r;
    colour->comps[1] = g;
    colour->comps[2] = b;
}

// The numbers are those zqdInitFailAtStep takes. Counting starts at 1 because 0 means no failure.
enum InitStep {
    kStepRecord = 1,
    kStepDocMap,
    kStepPool,
    kStepUniTable,
    kStepInvisibleCol,
    kStepFormFieldCol,
    kStepNameTree,
};

// The injected failure of a step, recorded as its allocator would.
bool Injected(int step, const char* tag) {
    if (g_failStep != step) return false;
    g_failStep = 0;
    VQN_SET_ERROR(kVqnNoMemory, "%s", tag);
    return true;
}

void* StepAlloc(int step, std::size_t size, const char* tag) {
    return Injected(step, tag) ? nullptr : vqnMalloc(size, tag);
}

// The status of a failed step, after the partly built record is gone:
// leaving it published would make the next zqdInit answer success on a
// record without its tables.
int Abandon() {
    // Read before zqdTerm, so that nothing done during the teardown can replace it. A step that
    // failed without recording a status is reported as out of memory.
    const int status = vqnGetError();
    zqdTerm();
    return status ? status : kVqnNoMemory;
}

}  // namespace

void zqdInitFailAtStep(int step) { g_failStep = step; }

int zqdInit() {
    if (g_zq) return vqnClearError();

    auto* g = static_cast<ZQGlobal*>(StepAlloc(kStepRecord, sizeof(ZQGlobal), "zqdInit"));
    if (!g) return vqnGetError();
    // The teardown relies on this: a member whose step was not reached is null, and zqdTerm can
    // run on a half-built record.
    std::memset(g, 0, sizeof *g);
    // Published before the other steps because Abandon frees the record through g_zq.
    g_zq = g;

    void* map = StepAlloc(kStepDocMap, sizeof(ZQDocMap), "zqdInit");
    if (!map) return Abandon();
    // Built in raw memory, so zqdTerm has to run the destructor by hand before freeing it.
    g->docMap = new (map) ZQDocMap();

    // An injected failure skips the call and leaves the member null, so the check below covers
    // both cases. The name tree works the same way.
    if (!Injected(kStepPool, "Chain block")) g->chainPool = vqnChainCreate(kChainPoolBlock);
    if (!g->chainPool) return Abandon();

    // Injected after the fill, so that a failure leaves entries to free.
    if (zqUniTableInit() != 0 || Injected(kStepUniTable, "istrdup")) return Abandon();

    g->invisibleCol = static_cast<ZQColour*>(StepAlloc(kStepInvisibleCol, sizeof(ZQColour), "invis col init"));
    if (!g->invisibleCol) return Abandon();
    zqColorReset(g->invisibleCol);
    SetRGB(g->invisibleCol, 1.0f, 0.6392f, 0.8824f);

    g->formFieldCol = static_cast<ZQColour*>(StepAlloc(kStepFormFieldCol, sizeof(ZQColour), "formfield col init"));
    if (!g->formFieldCol) return Abandon();
    std::memset(g->formFieldCol, 0, sizeof(ZQColour));
    // 221/255 and 228/255, that is 0.8667 and 0.8941 to four places.
    SetRGB(g->formFieldCol, 221.0f / 255.0f, 228.0f / 255.0f, 1.0f);
    g->formFieldOpacity = 0.75f;

    g->showInvisibles = 1;
    vqnBufferFree(g->fontAliases);
    g->fontAliases = nullptr;
    // Byte 0 is the leading byte and the text starts at index 1, so these two zeros make an empty
    // name.
    g->defaultFontName[0] = 0;
    g->defaultFontName[1] = 0;

    if (!Injected(kStepNameTree, "Chain block")) g->nameTree = zqAtomTreeCreate();
    if (!g->nameTree) return Abandon();

    g->nextUid = 1;
    return vqnClearError();
}

// Also serves as the clean-up of a failed zqdInit, so it has to cope with members that are still
// null. Without a record it returns at once and leaves the font providers alone.
void zqdTerm() {
    ZQGlobal* g = g_zq;
    if (!g) return;
    zqUniTableFree();
    if (g->hyphenator) vqnHyphenFreeDefault();
    g->hyphenator = 0;
    vqnChainFree(g->chainPool, __FILE__, __LINE__);
    g->chainPool = nullptr;
    g->nameTree = nullptr;
    std::free(g->invisibleCol);
    std::free(g->formFieldCol);
    vqnBufferFree(g->fontAliases);
    if (g->docMap) {
        // This frees the entries of the map, not the documents they point to.
        g->docMap->~ZQDocMap();
        std::free(g->docMap);
    }
    std::free(g);
    // Cleared only now, so the functions called above still find the record, while a later zqdInit
    // starts afresh.
    g_zq = nullptr;
    // Last: the documents' fonts may still hold faces of a provider.
    PDF::zqFontProvidersReset();
}

ZQGlobal* zqGetGlobal() { return g_zq; }
ZQColour* zqGetInvisibleCol() { return g_zq->invisibleCol; }
std::int32_t zqGetShowInvisibles() { return g_zq->showInvisibles; }
std::int32_t zqGetOutlineView() { return g_zq->outlineView; }
std::int32_t zqGetSmartQuotes() { return g_zq->smartQuotes; }
std::uint16_t zqGetSmartQuoteStyle() { return g_zq->smartQuoteStyle; }
PDF::VqnFont* zqGetFallbackFont() { return g_zq->fallbackFont; }
void zqSetFallbackFont(PDF::VqnFont* font) { g_zq->fallbackFont = font; }
VqnNamePattern* zqGetInputMaps() { return g_zq->inputMaps; }
std::int32_t zqGetIgnoreStrokeAdjust() { return g_zq->ignoreStrokeAdjust; }
std::int32_t zqGetNoGroupDirty() { return g_zq->noGroupDirty; }
std::uint16_t** zqGetUniTable() { return g_zq->uniTable; }
ZQFitSettings* zqGetCopyFit() { return &g_zq->copyFit; }
VqnRect* zqGetStoryBox() { return g_zq ? &g_zq->storyBox : nullptr; }
// The file helpers ask before any record may exist.
const char* zqGetTempDir() { return g_zq ? g_zq->tempDir : ""; }
void zqSetEditCharFlag(std::int32_t value) { g_zq->editCharFlag = value; }
void zqSetEditInsertCount(std::uint32_t value) { g_zq->editInsertCount = value; }
std::uint32_t zqGetEditInsertCount() { return g_zq->editInsertCount; }
void zqSetEditFallbackActive(std::int32_t value) { g_zq->editFallbackActive = value; }
std::int32_t zqGetEditFallbackActive() { return g_zq->editFallbackActive; }
bool zqGetTextExportFlag() { return g_zq && g_zq->textExportFlag != 0; }

// Returns the value before the increment: the first identifier after zqdInit is 1, the next 2.
std::uint32_t zqNextUid() { return g_zq->nextUid++; }

void zqReserveUid(std::uint32_t n) {
    // With nextUid at 5, reserving 10 moves it to 11, while reserving 3 changes nothing, so the
    // counter is not set back to numbers already given out.
    if (n >= g_zq->nextUid) g_zq->nextUid = n + 1;
}

// Returns the value after the increment, unlike zqNextUid: the first call on a new record gives 1.
std::int64_t zqBumpSerial() { return ++g_zq->serial; }

VqnProgress* zqGetProgress() { return vqnProgressGlobal(); }

ZQDoc* zqGlobalDocMapGet(const SDF::SDFDoc* doc) {
    if (!g_zq || !g_zq->docMap) return nullptr;
    const auto& entries = g_zq->docMap->entries;
    const auto found = entries.find(doc);
    return found == entries.end() ? nullptr : found->second;
}

int zqGlobalDocMapPut(const SDF::SDFDoc* key, ZQDoc* doc) {
    if (!g_zq || !g_zq->docMap) {
        VQN_SET_ERROR(kVqnBadContext, "No engine record");
        return vqnGetError();
    }
    try {
        // An existing entry for the key is replaced. If the insertion runs out of memory the map
        // is unchanged, and the failure becomes a status instead of an exception.
        g_zq->docMap->entries[key] = doc;
    } catch (const std::bad_alloc&) {
        VQN_SET_ERROR(kVqnNoMemory, "zqGlobalDocMapPut");
        return vqnGetError();
    }
    return vqnClearError();
}

void zqGlobalDocMapErase(const ZQDoc* doc) {
    if (!g_zq || !g_zq->docMap || !doc) return;
    // The key is read from the document, so this must run while toolkitDoc still holds the pointer
    // used in zqGlobalDocMapPut.
    g_zq->docMap->entries.erase(static_cast<const SDF::SDFDoc*>(doc->toolkitDoc));
}

std::size_t zqGlobalDocMapCount() { return g_zq && g_zq->docMap ? g_zq->docMap->entries.size() : 0; }

void zqColorFromIndex(ZQColour* colour, std::uint32_t n) {
    if (!colour) return;
    // The colours repeat every 18 numbers: n / 2 picks the main component, n / 6 one of three
    // brightness levels, and the parity whether the main component or the other two are the
    // stronger.
    const std::uint32_t main = (n / 2) % 3;
    const float v = static_cast<float>(3 - (n / 6) % 3) / 6.0f + 0.5f;
    const float full = v * 255.0f;
    const float light = 0.8f * v * 255.0f;
    colour->kind = kZQColourRGB;
    colour->count = 3;
    // Even n strengthens the main component, odd n the other two. n = 0 gives 255, 204, 204 and n
    // = 1 gives 204, 255, 255; n = 8 has main component 1 at the second level, about 170, 212.5,
    // 170.
    for (std::uint32_t i = 0; i < 3; ++i) colour->comps[i] = (i == main) == (n % 2 == 0) ? full : light;
}

namespace {

// The folder as UTF-8; empty when it has no such form.
std::string FolderText(const UString& folder) {
    try {
        return folder.ConvertToUtf8();
    } catch (const Common::Exception& e) {
        // Running out of resources is passed on, so that it is not mistaken for a folder without a
        // UTF-8 form, which is merely skipped.
        if (Common::IsResourceFailure(e)) throw;
        return std::string();
    }
}

// Tries the folders in their registered order, and the first one holding the file wins. The path
// returned belongs to the caller; those that miss are freed on the way.
char* FindOnFolders(const char* name) {
    const std::vector<UString> folders = GetResourceSearchPaths();
    const std::size_t nameLength = std::strlen(name);
    for (const UString& entry : folders) {
        const std::string folder = FolderText(entry);
        // A folder cut short would name another place; an empty one would
        // join to the root.
        if (folder.empty() || folder.size() > kResourceFolderMax) continue;
        const bool slash = folder.back() == '/';
        // For folder /res and name a.icc this is 4 + 1 + 5 = 10, and one more byte is allocated
        // for the terminating zero.
        const std::size_t length = folder.size() + (slash ? 0 : 1) + nameLength;
        auto* path = static_cast<char*>(vqnMalloc(length + 1, "Resource search path"));
        if (!path) return nullptr;
        std::memcpy(path, folder.data(), folder.size());
        std::size_t at = folder.size();
        if (!slash) path[at++] = '/';
        // The extra byte copies the terminating zero of name along with it.
        std::memcpy(path + at, name, nameLength + 1);
        if (vqnFileExists(path)) return path;
        std::free(path);
    }
    VQN_SET_ERROR(kVqnOpenFailed, "Unable to create Filter for '%s'", name);
    return nullptr;
}

}  // namespace

char* zqResourceFindFile(const char* name) {
    try {
        // A plain miss returns null from here with its own status; only the exceptions caught
        // below go on to the out-of-memory status.
        return FindOnFolders(name ? name : "");
    } catch (const std::bad_alloc&) {
    } catch (const Common::Exception&) {
        // Only running out of memory gets here.
    }
    VQN_SET_ERROR(kVqnNoMemory, "Resource search path");
    return nullptr;
}

Filters::StdFile* zqResourceOpenFilter(const char* name, char** path) {
    // Cleared first, so the caller has nothing to free when this returns null or throws.
    if (path) *path = nullptr;
    char* found = zqResourceFindFile(name);
    // Whatever status the search left is replaced: a null result is reported as an open failure,
    // even when memory ran out.
    vqnClearError();
    // A name found on no resource folder is not looked for in the current
    // folder: what is there depends on where the program was started.
    if (!found) {
        VQN_SET_ERROR(kVqnOpenFailed, "Unable to load Filter for '%s'", name ? name : "");
        return nullptr;
    }
    Filters::StdFile* filter = nullptr;
    try {
        filter = new Filters::StdFile(found, kReadMode, kResourceBuffer);
    } catch (...) {
        // The path has not been handed over yet, so it must be freed here before the exception
        // goes on to the caller.
        std::free(found);
        throw;
    }
    if (path)
        *path = found;
    else
        std::free(found);
    return filter;
}

}  // namespace kzr::PageModel
