// The engine's status record, log files, buffers, chains and file helpers.
#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnFile.h"
#include "PageModel/VqnStatus.h"
#include "Support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace kzr::PageModel;

namespace {

std::string ReadAll(const std::string& path) {
    // A file that cannot be opened reads as empty text, so a missing file shows up as a failed
    // comparison in the caller.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(VqnStatusTest, SetGetClearAndTheFileCodeSuffix) {
    vqnSetError(__FILE__, __LINE__, kVqnLimitExceeded, "Name %s", "too long");
    EXPECT_EQ(vqnGetError(), kVqnLimitExceeded);
    EXPECT_STREQ(vqnGetErrorMessage(), "Name too long");
    EXPECT_EQ(vqnClearError(), 0);
    EXPECT_EQ(vqnGetError(), 0);

    char cwd[512];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    vqnSetError(__FILE__, __LINE__, kVqnOpenFailed, "short");
    // This status code makes the message end with the current folder. The limit error above got no
    // such ending.
    EXPECT_EQ(std::string(vqnGetErrorMessage()), std::string("short [CWD:") + cwd + "]");
    // A message that leaves no room for the folder gets none.
    const std::string long_text(1023 - 10 - std::strlen(cwd) + 1, 'x');
    vqnSetError(__FILE__, __LINE__, kVqnOpenFailed, "%s", long_text.c_str());
    // The suffix is left out whole and not cut short. For a folder name of 20 characters the text
    // is 1023 - 10 - 20 + 1 = 994 long and comes back unchanged.
    EXPECT_EQ(std::string(vqnGetErrorMessage()), long_text);
    // Messages are cut at 1,022 characters.
    const std::string huge(5000, 'y');
    vqnSetError(__FILE__, __LINE__, kVqnLimitExceeded, "%s", huge.c_str());
    EXPECT_EQ(std::strlen(vqnGetErrorMessage()), 1022u);
    // A null format is accepted and leaves an empty message, not the previous one.
    vqnSetError(__FILE__, __LINE__, kVqnLimitExceeded, nullptr);
    EXPECT_STREQ(vqnGetErrorMessage(), "");
    vqnClearError();
}

TEST(VqnStatusTest, AllocationOfNothingKeepsTheStatusAndStrdupCopies) {
    vqnSetError(__FILE__, __LINE__, kVqnOutOfRange, "earlier");
    // A request for zero bytes gives null without being an error, and an earlier status survives
    // it. A null result therefore proves a failure only when the size was not zero.
    EXPECT_EQ(vqnMalloc(0, "nothing"), nullptr);
    EXPECT_EQ(vqnGetError(), kVqnOutOfRange);
    vqnClearError();
    EXPECT_EQ(vqnStrdup(nullptr), nullptr);
    char* copy = vqnStrdup("abc");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "abc");
    // The copy comes from the heap and belongs to the caller.
    std::free(copy);
}

TEST(VqnStatusTest, LogWithoutARecordOnlyFormatsAndACutDropsTheOldestLines) {
    EXPECT_STREQ(vqnLog(nullptr, "n=%d", 7), "n=7");

    kzr::support::ScratchDir dir;
    const std::string path = dir.Write("engine.log", "line one\nline two\nline three\n");  // 29 bytes
    // Maximum 19 and margin 9: keep 10, so the cut starts at the first break at or after offset 19.
    VqnLogFile* log = vqnLogFileCreate(path.c_str(), 19, 9, false);
    ASSERT_NE(log, nullptr);
    EXPECT_STREQ(vqnLog(log, "line %s", "four"), "line four");
    // The file has 29 bytes, so keeping 10 starts the search at offset 19, inside "line three".
    // The next break is the file's last byte, nothing follows it, and the new message ends up
    // alone.
    EXPECT_EQ(ReadAll(path), "line four\n");
    vqnLogFileFree(log);

    // Without a line break in the kept part the message is not written, and the record stays usable.
    const std::string flat = dir.Write("flat.log", std::string(40, 'z'));
    log = vqnLogFileCreate(flat.c_str(), 20, 5, false);
    ASSERT_NE(log, nullptr);
    // The null tells the caller that the message was dropped. The stream must still be open
    // afterwards, as checked next.
    EXPECT_EQ(vqnLog(log, "lost"), nullptr);
    ASSERT_NE(log->stream, nullptr);
    vqnLogFileFree(log);
}

TEST(VqnStatusTest, TraceWritesOnlyWhenOn) {
    kzr::support::ScratchDir dir;
    const std::string path = dir.File("trace.txt");
    vqnSetTrace(false, path.c_str());
    vqnTrace("src/a/File.cpp", 12, "Fn", "off %d", 1);
    // Switching tracing off with a path given must not even create the file.
    EXPECT_FALSE(vqnFileExists(path.c_str()));
    vqnSetTrace(true, path.c_str());
    vqnTrace("src/a/File.cpp", 12, "Fn", "on %d", 2);
    const std::string text = ReadAll(path);
    // The source path is cut to its last part. The text is searched for and not compared whole,
    // because something may precede the bracket.
    EXPECT_NE(text.find(" [File.cpp:12:Fn] on 2\n"), std::string::npos) << text;
    // The trace setting stays in force after the test, so it is switched off here.
    vqnSetTrace(false, "");
}

TEST(VqnBufferTest, GrowthTerminatorAndPointers) {
    VqnBuffer* buffer = vqnBufferCreate();
    ASSERT_NE(buffer, nullptr);
    for (int i = 0; i < 160; ++i) ASSERT_EQ(vqnBufferAddByte(buffer, 1), 0);
    EXPECT_EQ(buffer->capacity, 160);
    // At 160 bytes the buffer is full but has not grown. It is the next byte that doubles it to
    // 320, and a reset then sets the length to 0 without giving the memory back.
    ASSERT_EQ(vqnBufferAddByte(buffer, 1), 0);
    EXPECT_EQ(buffer->capacity, 320);
    vqnBufferReset(buffer);
    EXPECT_EQ(vqnBufferLength(buffer), 0);
    EXPECT_EQ(buffer->capacity, 320);

    VqnBuffer* text = vqnBufferCreate();
    ASSERT_EQ(vqnBufferAdd(text, "0123456789", 10), 0);
    EXPECT_EQ(vqnBufferLength(text), 10);
    // Four zero bytes follow the data and are not part of the length.
    EXPECT_EQ(std::memcmp(static_cast<char*>(vqnBufferData(text)) + 10, "\0\0\0\0", 4), 0);
    const std::uint16_t units[] = {'h', 'i', 0};
    ASSERT_EQ(vqnBufferAddIstr(text, units), 0);
    // The two 16-bit units add 4 bytes to the 10. Their terminating zero is not counted, so later
    // additions continue straight after the text.
    EXPECT_EQ(vqnBufferLength(text), 14);
    auto* out = static_cast<char*>(vqnBufferCopyOut(text, "copy", __LINE__));
    // Compares 16 bytes: the 14 of content and a two-byte zero behind them, so the copy also ends
    // properly as 16-bit text.
    EXPECT_EQ(std::memcmp(out, "0123456789h\0i\0\0\0", 16), 0);
    std::free(out);

    // Pointers land on multiples of 8 whatever the length.
    VqnBuffer* list = vqnBufferCreate();
    vqnBufferAddByte(list, 9);
    int a = 0, b = 0;
    ASSERT_EQ(vqnBufferAddPointer(list, &a), 0);
    ASSERT_EQ(vqnBufferAddPointer(list, &b), 0);
    // The position is rounded down: at length 1 the first pointer goes to offset 0 and replaces
    // the byte 9, the second goes to offset 8, and the length is 16, not 24. Other data and
    // pointers therefore do not mix in one buffer.
    EXPECT_EQ(vqnBufferLength(list), 16);
    void* slots[2];
    std::memcpy(slots, vqnBufferData(list), sizeof slots);
    EXPECT_EQ(slots[0], &a);
    EXPECT_EQ(slots[1], &b);

    EXPECT_NE(vqnBufferReserve(text, 500), nullptr);
    EXPECT_GT(text->capacity, 514);
    // A size no buffer can reach fails instead of doubling forever.
    EXPECT_EQ(vqnBufferEnsure(text, SIZE_MAX), nullptr);
    EXPECT_EQ(vqnGetError(), kVqnNoMemory);
    // Added to the length of 14, this size wraps round to 10, which would look as if it already
    // fitted. The sum has to be checked for overflow.
    EXPECT_EQ(vqnBufferReserve(text, SIZE_MAX - 3), nullptr);
    vqnClearError();
    // Even without a buffer the result is a fresh block with a two-byte zero, which the caller
    // frees.
    auto* empty = static_cast<char*>(vqnBufferCopyOut(nullptr, "copy", __LINE__));
    EXPECT_EQ(std::memcmp(empty, "\0\0", 2), 0);
    std::free(empty);
    vqnBufferFree(buffer);
    vqnBufferFree(text);
    vqnBufferFree(list);
    vqnBufferFree(nullptr);
}

TEST(VqnChainTest, BlocksGrowAndAllocationContinuesInTheNewest) {
    // Without a chain the memory comes from the heap, so the caller must free it, unlike memory
    // from a chain.
    void* heap = vqnChainAllocr(nullptr, 24);
    ASSERT_NE(heap, nullptr);
    std::free(heap);

    VqnChainBlock* chain = vqnChainCreate(4096);
    ASSERT_NE(chain, nullptr);
    auto* first = static_cast<std::uint8_t*>(vqnChainAlloc(chain, 10));
    auto* second = static_cast<std::uint8_t*>(vqnChainAlloc(chain, 10));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(second) % 8, 0u);
    // Ten bytes take up 16, because sizes are rounded up to a multiple of 8.
    EXPECT_EQ(second - first, 16);
    auto* big = static_cast<std::uint8_t*>(vqnChainAlloc(chain, 10000));
    ASSERT_NE(chain->next, nullptr);
    // A request larger than the chain's block size gets a block of exactly its own size. That
    // block is then full, so even the 16 bytes below need a third one.
    EXPECT_EQ(chain->next->size, 10000);
    EXPECT_EQ(big, chain->next->Data());
    // The first block still has room, but earlier blocks are never searched again.
    auto* after = static_cast<std::uint8_t*>(vqnChainAlloc(chain, 16));
    ASSERT_NE(chain->next->next, nullptr);
    EXPECT_EQ(after, chain->next->next->Data());
    EXPECT_NE(vqnChainContains(chain, big), 0);
    EXPECT_EQ(vqnChainContains(chain, &after), 0);
    // A request for nothing answers the current position and uses no space.
    EXPECT_EQ(vqnChainAlloc(chain, 0), chain->current->nextFree);

    char* text = vqnChainStrdup(chain, "chained");
    EXPECT_STREQ(text, "chained");
    vqnChainReset(chain);
    EXPECT_EQ(chain->next, nullptr);
    // After a reset the later blocks are gone and the first one is filled from its start again.
    // Pointers handed out earlier must not be used any more.
    EXPECT_EQ(vqnChainAlloc(chain, 8), first);
    vqnChainFree(chain, __FILE__, __LINE__);
}

TEST(VqnChainTest, AReleaseMarkTakesMemoryBackAtTheNextAllocation) {
    VqnChainBlock* chain = vqnChainCreate(64);
    void* a = vqnChainAlloc(chain, 16);
    void* b = vqnChainAlloc(chain, 16);
    // The first two allocations leave 64 - 32 = 32 bytes, too few for 80.
    void* c = vqnChainAlloc(chain, 80);  // a second block
    ASSERT_NE(chain->next, nullptr);
    vqnChainSetReleaseMark(chain, c);
    vqnChainSetReleaseMark(chain, b);  // earlier block: the mark moves back
    vqnChainSetReleaseMark(chain, c);  // later: no effect
    EXPECT_EQ(chain->releaseMark, b);
    EXPECT_EQ(vqnChainContains(chain, a), 1);
    // Memory behind the mark counts as outside the chain at once, although it is only taken back
    // by the next allocation.
    EXPECT_EQ(vqnChainContains(chain, c), 0);
    EXPECT_EQ(vqnChainAlloc(chain, 16), b);
    // The second block is emptied but stays linked for reuse.
    EXPECT_EQ(chain->next->left, chain->next->size);

    int outside = 0;
    chain->releaseMark = reinterpret_cast<std::uint8_t*>(&outside);
    // A mark that lies in none of the blocks makes the allocation fail, since there is no place to
    // go back to.
    EXPECT_EQ(vqnChainAlloc(chain, 4), nullptr);
    EXPECT_EQ(vqnGetError(), kVqnOutOfRange);
    EXPECT_STREQ(vqnGetErrorMessage(), "data not in chain");
    vqnClearError();
    vqnChainFree(chain, __FILE__, __LINE__);
}

TEST(VqnFileTest, SplitsSizesAndTheTemporaryFolder) {
    struct Split { const char* path; const char* folder; const char* name; };
    // The separator goes to neither part, so "/c" and a bare "c" both answer an empty folder.
    for (const Split& row : {Split{"a/b/c.txt", "a/b", "c.txt"}, Split{"c.txt", "", "c.txt"}, Split{"/c", "", "c"},
                             Split{"", "", ""}}) {
        char folder[64], name[64];
        vqnSplitPath(folder, sizeof folder, name, sizeof name, row.path);
        EXPECT_STREQ(folder, row.folder) << row.path;
        EXPECT_STREQ(name, row.name) << row.path;
    }
    struct Ext { const char* name; const char* stem; const char* extension; };
    // Only the last dot splits, and a leading dot belongs to the name. A trailing dot is dropped:
    // "name." and "name" give the same two parts.
    for (const Ext& row : {Ext{"report.final.pdf", "report.final", "pdf"}, Ext{".profile", ".profile", ""},
                           Ext{"name.", "name", ""}, Ext{"x", "x", ""}, Ext{"", "", ""}}) {
        char stem[64], extension[64];
        vqnSplitExtension(stem, sizeof stem, extension, sizeof extension, row.name);
        EXPECT_STREQ(stem, row.stem) << row.name;
        EXPECT_STREQ(extension, row.extension) << row.name;
    }
    // Outputs are cut to their size.
    char small[4];
    // A null output of size 0 is simply not filled in. Four bytes hold three characters and the
    // terminator.
    vqnSplitPath(nullptr, 0, small, sizeof small, "dir/longname");
    EXPECT_STREQ(small, "lon");

    kzr::support::ScratchDir dir;
    const std::string missing = dir.File("missing");
    // A missing file has size 0, as an empty one would, so the status is what tells them apart.
    EXPECT_EQ(vqnFileSize(missing.c_str()), 0);
    EXPECT_EQ(vqnGetError(), kVqnOpenFailed);
    EXPECT_EQ(vqnRemoveFile(missing.c_str()), 2);
    EXPECT_EQ(vqnFOpen(missing.c_str(), "rb"), nullptr);
    EXPECT_EQ(vqnGetError(), kVqnOpenFailed);
    const std::string present = dir.Write("present", "12345");
    EXPECT_EQ(vqnFileSize(present.c_str()), 5);
    EXPECT_EQ(vqnFileExists(present.c_str()), 1);
    EXPECT_EQ(vqnRemoveFile(present.c_str()), 0);
    EXPECT_EQ(vqnFileExists(present.c_str()), 0);
    EXPECT_EQ(vqnFClose(nullptr), 0);

    char folder[600];
    ASSERT_EQ(vqnGetTempFolder(folder, sizeof folder), 0);
    EXPECT_STREQ(folder, "/tmp");
}

}  // namespace
