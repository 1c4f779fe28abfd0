// The server shell's shutdown and the release of its conversion entries.
#include "PageModel/ZQServer.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnPrefs.h"
#include "PageModel/VqnProgress.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/VqnString.h"
#include "PageModel/VqnUtil.h"
#include "PageModel/ZQAnalysis.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQGlobal.h"
#include "Support/ScratchDir.h"

using namespace kzr::PageModel;

namespace {

// The tests fill the server state by hand with heap blocks, buffers, logs and documents, run the
// shutdown, and then check the cleared pointers, the returned status and the engine's absence. The
// small builders give each object its own allocations, because the code under test takes over and
// frees them. Much of the checking is therefore left to a leak and heap checker; the assertions
// cover only what can still be seen afterwards.
char* HeapText(const char* text) { return vqnStrdup(text); }

// calloc leaves both child links null, so an entry is a leaf until a test links others to it. The
// flag marks the name as the entry's own to free, which is why it must be a heap copy.
VqnNodeEntry* Entry(const char* name) {
    auto* entry = static_cast<VqnNodeEntry*>(std::calloc(1, sizeof(VqnNodeEntry)));
    entry->flags = kVqnOwnsName;
    entry->name = HeapText(name);
    entry->attrs = vqnEmptyAttrList();
    return entry;
}

// A global, since the callback uses nothing from its argument; the test resets it just before the
// shutdown.
int g_finished = 0;
void Finish(void*) { ++g_finished; }

// Everything the shell's state can hold in this layer is freed (leak
// detection checks that), the working files go, and the engine is down.
TEST(ZQServerTest, ShutdownFreesTheShellStateAndTheEngine) {
    kzr::support::ScratchDir dir("zqserver");
    const std::string engineLog = dir.File("engine.log");
    VqnLogFile* savedLog = vqnGetGlobal().logFile;
    // Swapped in so that the shutdown's log output lands in a file the test can read; the saved
    // log is put back further down.
    vqnGetGlobal().logFile = vqnLogFileCreate(engineLog.c_str(), 1 << 20, 1024, false);
    ASSERT_NE(vqnGetGlobal().logFile, nullptr);

    // Brings down an engine that an earlier test may have left up, so the state filled below
    // starts from a new init.
    zqdTerm();
    ASSERT_EQ(zqdInit(), 0);
    ASSERT_EQ(vqnSetEncoding("ISO-8859-1"), 0);

    ZQServerState* s = zqGetServerState();
    ASSERT_NE(s, nullptr);
    s->pool = vqnChainCreate(256);
    // Asks for more than the 256 given at creation, so the pool has to cope with a request above
    // that size.
    vqnChainAlloc(s->pool, 1000);
    s->buffer1 = vqnBufferCreate();
    vqnBufferAdd(s->buffer1, "abc", 3);
    s->buffer2 = vqnBufferCreate();
    s->buffer3 = vqnBufferCreate();
    s->workFile1 = HeapText(dir.Write("work1", "x").c_str());
    s->workFile2 = HeapText("");
    // A root with both children makes the release follow left and right; the second tree is a lone
    // root.
    s->entries1 = Entry("m");
    s->entries1->left = Entry("a");
    s->entries1->right = Entry("z");
    s->entries2 = Entry("only");
    s->log1 = vqnLogFileCreate(dir.File("log1").c_str(), 1000, 100, false);
    s->log2 = vqnLogFileCreate(dir.File("log2").c_str(), 1000, 100, true);
    s->prefs = vqnPrefsCreate();
    ASSERT_EQ(vqnPrefsSetText(s->prefs, "Output", "Encoding", "UTF8"), 0);
    s->progress = static_cast<VqnProgress*>(std::calloc(1, sizeof(VqnProgress)));
    s->progress->finish = Finish;
    s->block1 = std::malloc(10);
    s->block2 = std::malloc(20);
    // Leaves an error pending, so that the zero read after the shutdown shows it was cleared.
    vqnSetError(__FILE__, __LINE__, kVqnOutOfRange, "earlier");

    g_finished = 0;
    EXPECT_EQ(serverShutdown(), 0);
    EXPECT_EQ(g_finished, 1);
    EXPECT_EQ(zqGetGlobal(), nullptr);
    EXPECT_EQ(vqnGetError(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.File("work1")));
    // The state record itself stays readable after the engine is gone; only what it pointed to is
    // freed and set to null.
    EXPECT_EQ(s->pool, nullptr);
    EXPECT_EQ(s->entries1, nullptr);
    EXPECT_EQ(s->progress, nullptr);
    EXPECT_EQ(s->prefs, nullptr);
    // The code-page converter is closed.
    const std::uint16_t text[] = {'a', 0};
    char out[8];
    EXPECT_EQ(vqnConvertFromIstr(out, sizeof out, text, 1), -1);

    // The log is released before its file is read, and the global pointer is replaced at once so
    // nothing uses the freed log.
    vqnLogFileFree(vqnGetGlobal().logFile);
    vqnGetGlobal().logFile = savedLog;
    EXPECT_EQ(kzr::support::ReadFile(engineLog), "Brenlow Shutdown\n");

    // With nothing to free, and again: the same, and harmless.
    EXPECT_EQ(serverShutdown(), 0);
    EXPECT_EQ(zqGetGlobal(), nullptr);
}

// Builds the smallest document with something to free at each level: a page array, a page with its
// own block, and a byte buffer. The page points back to its document, which the test later uses to
// see that a held document is intact.
VqnDoc* AnalysisDoc(std::int32_t users) {
    auto* doc = static_cast<VqnDoc*>(std::calloc(1, sizeof(VqnDoc)));
    doc->pageCount = 1;
    doc->pages = static_cast<VqnPage**>(std::calloc(1, sizeof(VqnPage*)));
    doc->pages[0] = static_cast<VqnPage*>(std::calloc(1, sizeof(VqnPage)));
    doc->pages[0]->doc = doc;
    doc->pages[0]->refCount = 1;
    doc->pages[0]->block = std::malloc(8);
    doc->bytes = vqnBufferCreate();
    doc->userCount = users;
    return doc;
}

// The analysis documents and the page records go with the shell's state
// (leak detection checks that); a document still in use is reported and
// left to its users, while everything else is still freed.
TEST(ZQServerTest, ShutdownClosesAnalysisDocumentsAndPageRecords) {
    for (std::int32_t users : {0, 1}) {
        SCOPED_TRACE(users);
        zqdTerm();
        ASSERT_EQ(zqdInit(), 0);
        ZQServerState* s = zqGetServerState();
        // This one has no users in either round, so the status depends on the held document alone.
        VqnDoc* current = AnalysisDoc(0);
        VqnDoc* held = AnalysisDoc(users);
        s->analysisDoc = current;
        s->output = static_cast<ZQOutputRecord*>(std::calloc(1, sizeof(ZQOutputRecord)));
        s->output->buffer = vqnBufferCreate();
        s->output->block = std::malloc(8);
        s->conversion = static_cast<ZQConversionRecord*>(std::calloc(1, sizeof(ZQConversionRecord)));
        s->conversion->buffers[1] = vqnBufferCreate();
        s->conversion->pool = vqnChainCreate(64);
        s->analysisState = static_cast<VqnState*>(std::calloc(1, sizeof(VqnState)));
        s->analysisState->docCount = 1;
        s->analysisState->docs = static_cast<VqnDoc**>(std::calloc(1, sizeof(VqnDoc*)));
        s->analysisState->docs[0] = held;

        // One user makes the shutdown report kVqnBadContext, yet the checks below are the same for
        // both rounds: a refused document must not stop the rest.
        EXPECT_EQ(serverShutdown(), users ? kVqnBadContext : 0);
        EXPECT_EQ(s->analysisDoc, nullptr);
        EXPECT_EQ(s->output, nullptr);
        EXPECT_EQ(s->conversion, nullptr);
        EXPECT_EQ(s->analysisState, nullptr);
        EXPECT_EQ(zqGetGlobal(), nullptr);
        if (users) {
            // Untouched: its users still have it.
            EXPECT_EQ(held->pages[0]->doc, held);
            // With the count at 0 the document can be freed, which the test must do itself because
            // the shutdown left it alone.
            held->userCount = 0;
            EXPECT_EQ(vqnDocFree(held), 0);
        }
    }
    vqnClearError();
}

// An array of entries ends with one pointer to a block of its own.
ZQServerEntry* Entries(int count) {
    // For a count of 0 this is room for just the trailing pointer.
    const std::size_t size = count * sizeof(ZQServerEntry) + sizeof(void*);
    auto* entries = static_cast<ZQServerEntry*>(std::calloc(1, size));
    for (int i = 0; i < count; ++i) {
        entries[i].block1 = std::malloc(8);
        // Odd entries get a second block and even ones a null, so both forms occur once the count
        // reaches 2.
        entries[i].block2 = i % 2 ? std::malloc(16) : nullptr;
        if (i > 0) {
            // One slot more than there are strings, left null by calloc to end the list: entry 3
            // has three strings and a null.
            entries[i].strings = static_cast<char**>(std::calloc(i + 1, sizeof(char*)));
            for (int j = 0; j < i; ++j) entries[i].strings[j] = HeapText("string");
        }
    }
    void* trailing = std::malloc(32);
    // Copied as bytes because the place after the last entry is not a ZQServerEntry field.
    std::memcpy(reinterpret_cast<char*>(entries) + count * sizeof(ZQServerEntry), &trailing, sizeof trailing);
    return entries;
}

TEST(ZQServerTest, FreeEntriesReleasesEveryBlockOnce) {
    // Count 0 has only the trailing block, 1 has no strings, and 4 covers every form. Nothing is
    // asserted; a missed or repeated free shows up only in a heap checker.
    for (int count : {0, 1, 4}) serverFreeEntries(Entries(count), count);
    // The count is 3 although there is no array, so the null must be noticed before any entry is
    // read.
    serverFreeEntries(nullptr, 3);
}

}  // namespace
