#include "PageModel/ZQServer.h"

#include <cstdlib>
#include <cstring>

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnFile.h"
#include "PageModel/VqnProgress.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/VqnString.h"
#include "PageModel/VqnUtil.h"
#include "PageModel/ZQGlobal.h"

namespace kzr::PageModel {

namespace {

ZQServerState g_server{};

// Runs the shutdown at process exit once started; nothing starts it.
struct ExitGuard {
    bool started = false;
    ~ExitGuard() {
        if (started) serverShutdown();
    }
};
ExitGuard g_exitGuard;

void FreeWorkFile(char*& path) {
    if (path && *path) vqnRemoveFile(path);
    std::free(path);
    path = nullptr;
}

}  // namespace

ZQServerState* zqGetServerState() { return &g_server; }

int serverShutdown() {
    vqnLog(vqnGetGlobal().logFile, "Brenlow Shutdown");
    ZQServerState& s = g_server;
    vqnChainFree(s.pool, __FILE__, __LINE__);
    vqnBufferFree(s.buffer1);
    vqnBufferFree(s.buffer2);
    FreeWorkFile(s.workFile1);
    FreeWorkFile(s.workFile2);
    vqnNodeTreeFree(s.entries1);
    vqnNodeTreeFree(s.entries2);
    vqnLogFileFree(s.log1);
    vqnLogFileFree(s.log2);
    vqnProgressFree(s.progress);
    std::free(s.block1);
    std::free(s.block2);
    vqnBufferFree(s.buffer3);
    std::memset(&s, 0, sizeof s);
    vqnCloseEncoding();
    zqdTerm();
    vqnShutdownStatus();
    return 0;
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
    if (count >= 0) std::memcpy(&trailing, entries + count, sizeof trailing);
    std::free(trailing);
    std::free(entries);
}

}  // namespace kzr::PageModel
