// The server shell's shutdown and the release of its conversion entries.
#include "PageModel/ZQServer.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnProgress.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/VqnString.h"
#include "PageModel/VqnUtil.h"
#include "PageModel/ZQGlobal.h"
#include "Support/ScratchDir.h"

using namespace kzr::PageModel;

namespace {

char* HeapText(const char* text) { return vqnStrdup(text); }

VqnNodeEntry* Entry(const char* name) {
    auto* entry = static_cast<VqnNodeEntry*>(std::calloc(1, sizeof(VqnNodeEntry)));
    entry->flags = kVqnOwnsName;
    entry->name = HeapText(name);
    entry->attrs = vqnEmptyAttrList();
    return entry;
}

int g_finished = 0;
void Finish(void*) { ++g_finished; }

// Everything the shell's state can hold in this layer is freed (leak
// detection checks that), the working files go, and the engine is down.
TEST(ZQServerTest, ShutdownFreesTheShellStateAndTheEngine) {
    kzr::support::ScratchDir dir("zqserver");
    const std::string engineLog = dir.File("engine.log");
    VqnLogFile* savedLog = vqnGetGlobal().logFile;
    vqnGetGlobal().logFile = vqnLogFileCreate(engineLog.c_str(), 1 << 20, 1024, false);
    ASSERT_NE(vqnGetGlobal().logFile, nullptr);

    zqdTerm();
    ASSERT_EQ(zqdInit(), 0);
    ASSERT_EQ(vqnSetEncoding("ISO-8859-1"), 0);

    ZQServerState* s = zqGetServerState();
    ASSERT_NE(s, nullptr);
    s->pool = vqnChainCreate(256);
    vqnChainAlloc(s->pool, 1000);
    s->buffer1 = vqnBufferCreate();
    vqnBufferAdd(s->buffer1, "abc", 3);
    s->buffer2 = vqnBufferCreate();
    s->buffer3 = vqnBufferCreate();
    s->workFile1 = HeapText(dir.Write("work1", "x").c_str());
    s->workFile2 = HeapText("");
    s->entries1 = Entry("m");
    s->entries1->left = Entry("a");
    s->entries1->right = Entry("z");
    s->entries2 = Entry("only");
    s->log1 = vqnLogFileCreate(dir.File("log1").c_str(), 1000, 100, false);
    s->log2 = vqnLogFileCreate(dir.File("log2").c_str(), 1000, 100, true);
    s->progress = static_cast<VqnProgress*>(std::calloc(1, sizeof(VqnProgress)));
    s->progress->finish = Finish;
    s->block1 = std::malloc(10);
    s->block2 = std::malloc(20);
    vqnSetError(__FILE__, __LINE__, kVqnOutOfRange, "earlier");

    g_finished = 0;
    EXPECT_EQ(serverShutdown(), 0);
    EXPECT_EQ(g_finished, 1);
    EXPECT_EQ(zqGetGlobal(), nullptr);
    EXPECT_EQ(vqnGetError(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.File("work1")));
    EXPECT_EQ(s->pool, nullptr);
    EXPECT_EQ(s->entries1, nullptr);
    EXPECT_EQ(s->progress, nullptr);
    // The code-page converter is closed.
    const std::uint16_t text[] = {'a', 0};
    char out[8];
    EXPECT_EQ(vqnConvertFromIstr(out, sizeof out, text, 1), -1);

    vqnLogFileFree(vqnGetGlobal().logFile);
    vqnGetGlobal().logFile = savedLog;
    EXPECT_EQ(kzr::support::ReadFile(engineLog), "Brenlow Shutdown\n");

    // With nothing to free, and again: the same, and harmless.
    EXPECT_EQ(serverShutdown(), 0);
    EXPECT_EQ(zqGetGlobal(), nullptr);
}

// An array of entries ends with one pointer to a block of its own.
ZQServerEntry* Entries(int count) {
    const std::size_t size = count * sizeof(ZQServerEntry) + sizeof(void*);
    auto* entries = static_cast<ZQServerEntry*>(std::calloc(1, size));
    for (int i = 0; i < count; ++i) {
        entries[i].block1 = std::malloc(8);
        entries[i].block2 = i % 2 ? std::malloc(16) : nullptr;
        if (i > 0) {
            entries[i].strings = static_cast<char**>(std::calloc(i + 1, sizeof(char*)));
            for (int j = 0; j < i; ++j) entries[i].strings[j] = HeapText("string");
        }
    }
    void* trailing = std::malloc(32);
    std::memcpy(reinterpret_cast<char*>(entries) + count * sizeof(ZQServerEntry), &trailing, sizeof trailing);
    return entries;
}

TEST(ZQServerTest, FreeEntriesReleasesEveryBlockOnce) {
    for (int count : {0, 1, 4}) serverFreeEntries(Entries(count), count);
    serverFreeEntries(nullptr, 3);
}

}  // namespace
