/*
 * Holds the one record of the server shell and takes it down. Shutdown frees each part, clears the
 * record and only then reports what went wrong, so that one refusal or failure does not keep the
 * rest alive. It runs when called, or at process exit if the guard was armed.
 */
#include "PageModel/ZQServer.h"

#include <cstdlib>
#include <cstring>
#include <exception>

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnFile.h"
#include "PageModel/VqnPrefs.h"
#include "PageModel/VqnProgress.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/VqnString.h"
#include "PageModel/VqnUtil.h"
#include "PageModel/ZQAnalysis.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQPage.h"

namespace kzr::PageModel {

namespace {

ZQServerState g_server{};

// Runs the shutdown at process exit once started (zqServerArmExitGuard).
struct ExitGuard {
    bool started = false;
    ~ExitGuard() {
        if (started) serverShutdown();
    }
};
ExitGuard g_exitGuard;

void FreeWorkFile(char*& path) {
    // The file goes before its name is freed, and an empty name removes nothing. The pointer is
    // cleared through the reference.
    if (path && *path) vqnRemoveFile(path);
    std::free(path);
    path = nullptr;
}

}  // namespace

ZQServerState* zqGetServerState() { return &g_server; }

void zqServerArmExitGuard() { g_exitGuard.started = true; }

int serverShutdown() {
    vqnLog(vqnGetGlobal().logFile, "Brenlow Shutdown");
    ZQServerState& s = g_server;
    int refused = vqnDocFree(s.analysisDoc);
    s.analysisDoc = nullptr;
    vqnChainFree(s.pool, __FILE__, __LINE__);
    vqnBufferFree(s.buffer1);
    vqnBufferFree(s.buffer2);
    FreeWorkFile(s.workFile1);
    FreeWorkFile(s.workFile2);
    vqnNodeTreeFree(s.entries1);
    vqnNodeTreeFree(s.entries2);
    zqOutputRecordFree(s.output);
    vqnLogFileFree(s.log1);
    vqnLogFileFree(s.log2);
    vqnPrefsFree(s.prefs);
    std::exception_ptr resourceFailure;
    // A failure here is held back so that the remaining parts are still freed. It is rethrown at
    // the end, in place of the refused status.
    try {
        zqConversionRecordFree(s.conversion);
    } catch (...) {
        resourceFailure = std::current_exception();
    }
    vqnProgressFree(s.progress);
    std::free(s.block1);
    std::free(s.block2);
    vqnBufferFree(s.buffer3);
    const int stateRefused = vqnStateFree(s.analysisState);
    if (!refused) refused = stateRefused;
    // With all pointers null, a second shutdown finds nothing of this record to free twice.
    std::memset(&s, 0, sizeof s);
    vqnCloseEncoding();
    zqdTerm();
    vqnShutdownStatus();
    if (resourceFailure) std::rethrow_exception(resourceFailure);
    if (refused) VQN_SET_ERROR(kVqnBadContext, "An analysis document is still in use");
    return refused;
}

void serverFreeEntries(ZQServerEntry* entries, std::int32_t count) {
    if (!entries) return;
    for (std::int32_t i = 0; i < count; ++i) {
        ZQServerEntry& entry = entries[i];
        std::free(entry.block1);
        std::free(entry.block2);
        if (entry.strings)
            for (char** string = entry.strings; *string; ++string) std::free(*string);
        std::free(entry.strings);
    }
    void* trailing = nullptr;
    // The extra pointer lies inside the array's own block, so it is read before that block is
    // freed.
    if (count >= 0) std::memcpy(&trailing, entries + count, sizeof trailing);
    std::free(trailing);
    std::free(entries);
}

}  // namespace kzr::PageModel
