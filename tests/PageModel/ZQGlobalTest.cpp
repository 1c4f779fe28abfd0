// The engine's global record: set-up and its roll-back, identifiers, the
// document map, author colours and resource files.
#include "PageModel/ZQGlobal.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Common/PathRegistry.h"
#include "Common/UString.h"
#include "Filters/FilterReader.h"
#include "Filters/StdFile.h"
#include "PageModel/VqnProgress.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQColour.h"
#include "PageModel/ZQObj.h"
#include "Support/ScratchDir.h"

using namespace kzr::PageModel;

namespace {

// The bytes are copied, not read through a cast pointer, which the aliasing rules forbid.
// Comparing the result pins a colour component to its last bit: 1.0f gives 0x3F800000, and a
// neighbouring float that prints alike would differ.
std::uint32_t Bits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The record is one per process, so a test has to drop whatever an earlier one left before it
// starts, and drop its own afterwards.
class ZQGlobalTest : public ::testing::Test {
protected:
    void SetUp() override { zqdTerm(); }
    void TearDown() override {
        // TearDown also runs after a fatal assertion, so a failure still planned for a set-up step
        // is withdrawn here before it can hit another test's zqdInit.
        zqdInitFailAtStep(0);
        zqdTerm();
        vqnClearError();
    }
};

// Everything a finished set-up leaves, beyond the zeroed fields.
void ExpectComplete(const ZQGlobal* g) {
    // A fatal assertion inside a helper leaves the helper alone. It guards the reads below, while
    // the calling test carries on.
    ASSERT_NE(g, nullptr);
    EXPECT_NE(g->nameTree, nullptr);
    EXPECT_NE(g->chainPool, nullptr);
    EXPECT_NE(g->docMap, nullptr);
    ASSERT_NE(g->uniTable[150], nullptr);
    // U+0152 is the capital OE ligature, which PDFDocEncoding has at code 150.
    EXPECT_EQ(g->uniTable[150][0], 0x0152);
    EXPECT_EQ(g->nextUid, 1u);
    EXPECT_EQ(g->showInvisibles, 1);
    EXPECT_EQ(g->formFieldOpacity, 0.75f);

    ASSERT_NE(g->invisibleCol, nullptr);
    EXPECT_EQ(g->invisibleCol->kind, kZQColourRGB);
    EXPECT_EQ(g->invisibleCol->count, 3);
    // As decimals the three components are 1.0, about 0.639 and about 0.882; those of formFieldCol
    // below are about 0.867, about 0.894 and 1.0.
    EXPECT_EQ(Bits(g->invisibleCol->comps[0]), 0x3F800000u);
    EXPECT_EQ(Bits(g->invisibleCol->comps[1]), 0x3F23A29Cu);
    EXPECT_EQ(Bits(g->invisibleCol->comps[2]), 0x3F61E4F7u);
    ASSERT_NE(g->formFieldCol, nullptr);
    EXPECT_EQ(g->formFieldCol->kind, kZQColourRGB);
    EXPECT_EQ(g->formFieldCol->count, 3);
    EXPECT_EQ(Bits(g->formFieldCol->comps[0]), 0x3F5DDDDEu);
    EXPECT_EQ(Bits(g->formFieldCol->comps[1]), 0x3F64E4E5u);
    EXPECT_EQ(Bits(g->formFieldCol->comps[2]), 0x3F800000u);
}

TEST_F(ZQGlobalTest, InitFillsTheRecordAndASecondCallLeavesItAlone) {
    // Without a record these getters answer with null, an empty string and false, so they can be
    // asked before set-up.
    EXPECT_EQ(zqGetGlobal(), nullptr);
    EXPECT_STREQ(zqGetTempDir(), "");
    EXPECT_FALSE(zqGetTextExportFlag());

    ASSERT_EQ(zqdInit(), 0);
    ZQGlobal* g = zqGetGlobal();
    ExpectComplete(g);
    EXPECT_EQ(g->fontAliases, nullptr);
    EXPECT_EQ(g->fallbackFont, nullptr);
    EXPECT_EQ(g->hyphenator, 0u);
    EXPECT_EQ(g->inputMaps, nullptr);
    EXPECT_EQ(g->defaultFontName[1], 0);
    EXPECT_EQ(g->webFontUrl[0], 0);
    EXPECT_STREQ(zqGetTempDir(), "");
    // Joined by OR, the five flags give 0 when all of them are 0; a failure here does not tell
    // which one was set.
    EXPECT_EQ(zqGetOutlineView() | zqGetSmartQuotes() | zqGetIgnoreStrokeAdjust() | zqGetNoGroupDirty() |
                  zqGetEditFallbackActive(),
              0);
    EXPECT_EQ(zqGetSmartQuoteStyle(), 0);
    EXPECT_EQ(zqGetEditInsertCount(), 0u);
    EXPECT_EQ(g->editCharFlag, 0);
    EXPECT_EQ(g->serial, 0);
    EXPECT_EQ(g->copyFit.maxWordSpace, 0);
    // The getter hands out the address of a member inside the record, so the pointer is good no
    // longer than the record.
    EXPECT_EQ(zqGetCopyFit(), &g->copyFit);
    EXPECT_EQ(zqGetUniTable(), g->uniTable);
    EXPECT_EQ(zqGetInvisibleCol(), g->invisibleCol);

    EXPECT_EQ(zqNextUid(), 1u);
    // The changed component and the spent identifier 1 mark this record. Had the second zqdInit
    // refilled it, the component would be 1.0 again and the next identifier 1 instead of 2.
    g->invisibleCol->comps[0] = 0.25f;
    ZQColour* const invisible = g->invisibleCol;
    // An error is planted first to show that a call which finds the record already made still
    // clears the status.
    vqnSetError(__FILE__, __LINE__, kVqnOutOfRange, "earlier");
    EXPECT_EQ(zqdInit(), 0);
    EXPECT_EQ(vqnGetError(), 0);
    EXPECT_EQ(zqGetGlobal(), g);
    EXPECT_EQ(g->invisibleCol, invisible);
    EXPECT_EQ(g->invisibleCol->comps[0], 0.25f);
    EXPECT_EQ(zqNextUid(), 2u);
}

// A step that fails leaves no record behind, so the next call builds a whole
// one instead of answering success on half of it. Leak detection at exit
// shows that the roll-back freed what the step before had made.
TEST_F(ZQGlobalTest, AFailedStepRollsBackAndTheNextInitStartsAgain) {
    struct Case {
        int step;
        const char* message;
    };
    const Case cases[] = {
        {1, "zqdInit"}, {2, "zqdInit"},        {3, "Chain block"},        {4, "istrdup"},
        {5, "invis col init"}, {6, "formfield col init"}, {7, "Chain block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // The planned failure counts once: the second zqdInit below succeeds without its being
        // withdrawn.
        zqdInitFailAtStep(c.step);
        EXPECT_EQ(zqdInit(), kVqnNoMemory);
        EXPECT_STREQ(vqnGetErrorMessage(), c.message);
        // An existing record makes zqdInit return 0 at once, so a half-built one left here would
        // pass for a finished set-up.
        EXPECT_EQ(zqGetGlobal(), nullptr);
        ASSERT_EQ(zqdInit(), 0);
        ExpectComplete(zqGetGlobal());
        // Without this the next case would find a record, return early and never reach its failing
        // step.
        zqdTerm();
        EXPECT_EQ(zqGetGlobal(), nullptr);
    }
}

TEST_F(ZQGlobalTest, IdentifiersSerialAndAFreshRecordAfterTerm) {
    zqdTerm();  // without a record: nothing
    ASSERT_EQ(zqdInit(), 0);
    EXPECT_EQ(zqNextUid(), 1u);
    EXPECT_EQ(zqNextUid(), 2u);
    // Reserving 10 moves the counter beyond it: 1 and 2 are handed out, and the next is 11, not 3.
    zqReserveUid(10);
    EXPECT_EQ(zqNextUid(), 11u);
    // 5 lies behind the counter, which must not go back, or identifiers in use would be handed out
    // again.
    zqReserveUid(5);
    EXPECT_EQ(zqNextUid(), 12u);
    // The boundary: 12 was the last one handed out, so reserving it changes nothing and no number
    // is skipped.
    zqReserveUid(12);
    EXPECT_EQ(zqNextUid(), 13u);
    // The serial starts at 0 and the raised value is returned, whereas zqNextUid returns the value
    // held before the raise.
    EXPECT_EQ(zqBumpSerial(), 1);
    EXPECT_EQ(zqBumpSerial(), 2);

    zqSetEditInsertCount(7);
    zqSetEditFallbackActive(1);
    EXPECT_EQ(zqGetEditInsertCount(), 7u);
    EXPECT_EQ(zqGetEditFallbackActive(), 1);

    // The progress block lives outside the record: its address is the same after zqdTerm, when
    // zqGetGlobal already gives null.
    VqnProgress* progress = zqGetProgress();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->progress, nullptr);
    EXPECT_EQ(progress->cancelCheck, nullptr);
    EXPECT_EQ(progress->finish, nullptr);

    zqdTerm();
    EXPECT_EQ(zqGetGlobal(), nullptr);
    EXPECT_EQ(zqGetProgress(), progress);
    ASSERT_EQ(zqdInit(), 0);
    // Counting starts again with the new record, so identifiers are unique within one record's
    // life and not across two.
    EXPECT_EQ(zqNextUid(), 1u);
    EXPECT_EQ(zqBumpSerial(), 1);
    EXPECT_EQ(zqGetEditInsertCount(), 0u);
}

TEST_F(ZQGlobalTest, TermReleasesTheDefaultDictionaryOnlyWhenMarked) {
    VqnGlobal& base = vqnGetGlobal();
    // The pointer sits in the base global, which outlives the record. It must be empty here, or
    // the test would overwrite a block it does not own.
    ASSERT_EQ(base.defaultHyphenAux1, nullptr);
    // A real heap block is needed, because the second zqdTerm below releases it.
    void* block = std::malloc(16);
    base.defaultHyphenAux1 = block;
    ASSERT_EQ(zqdInit(), 0);
    zqdTerm();
    EXPECT_EQ(base.defaultHyphenAux1, block);

    ASSERT_EQ(zqdInit(), 0);
    // A non-zero hyphenator hands the dictionary to the record's tear-down. With 0, as in the
    // first round, zqdTerm leaves both block and pointer alone; now it also clears the pointer, so
    // no later call can meet a released block.
    zqGetGlobal()->hyphenator = 1;
    zqdTerm();
    EXPECT_EQ(base.defaultHyphenAux1, nullptr);
}

// Asking about a toolkit document adds nothing: an entry made on a miss would
// outlive the document and answer for whatever is later made at its address.
TEST_F(ZQGlobalTest, TheDocumentMapOnlyLooksUp) {
    EXPECT_EQ(zqGlobalDocMapGet(nullptr), nullptr);  // no record
    ASSERT_EQ(zqdInit(), 0);
    // Only the addresses of the toolkit documents count.
    alignas(8) char storage[2][8];
    const auto* kzrA = reinterpret_cast<const kzr::SDF::SDFDoc*>(storage[0]);
    const auto* kzrB = reinterpret_cast<const kzr::SDF::SDFDoc*>(storage[1]);
    ZQDoc a{};
    ZQDoc b{};
    // Entries are put under the toolkit document's address but erased by ZQDoc, so each ZQDoc here
    // names the address it is filed under.
    a.toolkitDoc = storage[0];
    b.toolkitDoc = storage[1];
    ZQDoc* docA = &a;
    ZQDoc* docB = &b;

    EXPECT_EQ(zqGlobalDocMapGet(kzrA), nullptr);
    // A lookup that inserted on a miss would still answer null, even twice; the count of 0 below
    // is what rules it out.
    EXPECT_EQ(zqGlobalDocMapGet(kzrA), nullptr);
    EXPECT_EQ(zqGlobalDocMapCount(), 0u);

    ASSERT_EQ(zqGlobalDocMapPut(kzrA, docA), 0);
    ASSERT_EQ(zqGlobalDocMapPut(kzrB, docB), 0);
    EXPECT_EQ(zqGlobalDocMapGet(kzrA), docA);
    EXPECT_EQ(zqGlobalDocMapGet(kzrB), docB);
    zqGlobalDocMapErase(docA);
    EXPECT_EQ(zqGlobalDocMapGet(kzrA), nullptr);
    EXPECT_EQ(zqGlobalDocMapGet(kzrB), docB);
    EXPECT_EQ(zqGlobalDocMapCount(), 1u);
    zqGlobalDocMapErase(nullptr);
    EXPECT_EQ(zqGlobalDocMapCount(), 1u);
}

// The lesser components are 0.8 of the full value. For 7: one step down gives 255 * 5/6 = 212.5,
// and 212.5 * 0.8 = 170; 7 is odd, and 7 / 2 = 3 leaves 0 when divided by 3, so red is the odd one
// out: (170, 212.5, 212.5).
TEST(ZQColorFromIndexTest, DistinctColoursOnThe255Scale) {
    struct Case {
        std::uint32_t n;
        float r, g, b;
    };
    // Even numbers take the full value on one component, odd ones on the
    // other two; every 6 the value steps down (1, 5/6, 2/3), every 18 it
    // comes back.
    const Case cases[] = {
        {0, 255, 204, 204},   {1, 204, 255, 255},   {2, 204, 255, 204},   {3, 255, 204, 255},
        {4, 204, 204, 255},   {5, 255, 255, 204},   {6, 212.5f, 170, 170}, {7, 170, 212.5f, 212.5f},
        {12, 170, 136, 136},  {17, 170, 170, 136},  {18, 255, 204, 204},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        ZQColour colour;
        zqColorReset(&colour);
        zqColorFromIndex(&colour, c.n);
        EXPECT_EQ(colour.kind, kZQColourRGB);
        EXPECT_EQ(colour.count, 3);
        EXPECT_NEAR(colour.comps[0], c.r, 1e-3);
        EXPECT_NEAR(colour.comps[1], c.g, 1e-3);
        EXPECT_NEAR(colour.comps[2], c.b, 1e-3);
    }
    // A null target is accepted; returning without a crash is the whole check.
    zqColorFromIndex(nullptr, 3);
}

// Resource folders on the toolkit's search list, each removed again.
class ResourceTest : public ::testing::Test {
protected:
    void SetUp() override { kzr::CreatePathRegistry(); }
    void TearDown() override {
        for (const std::string& folder : m_added) kzr::RemoveResourceSearchPath(kzr::UString(folder.c_str()));
        vqnClearError();
    }
    // The folder is remembered exactly as given, trailing slash included, so that TearDown removes
    // it by the same text.
    void Add(const std::string& folder) {
        kzr::AddResourceSearchPath(kzr::UString(folder.c_str()));
        m_added.push_back(folder);
    }
    // Takes over the path and frees it, as the lookup hands out malloc memory. A null becomes
    // "(null)", so a failed lookup shows as a mismatch instead of a crash.
    static std::string Take(char* path) {
        std::string text = path ? path : "(null)";
        std::free(path);
        return text;
    }

    // Members are destroyed after TearDown, so the folders leave the search list before this
    // directory object goes.
    kzr::support::ScratchDir m_dir{"zqres"};
    std::vector<std::string> m_added;
};

TEST_F(ResourceTest, TheFirstFolderHoldingTheNameJoinedWithOneSlash) {
    const std::string base = m_dir.Path().string();
    std::filesystem::create_directories(base + "/one");
    std::filesystem::create_directories(base + "/two");
    // Where a join without a separator would look.
    m_dir.Write("oneres-a.dat", "decoy");
    m_dir.Write("two/res-a.dat", "two");
    m_dir.Write("one/res-b.dat", "one");
    m_dir.Write("two/res-b.dat", "two");
    std::filesystem::create_directories(base + "/three");
    m_dir.Write("three/res-e.dat", "three");
    // The order of adding is the order of search: res-b.dat is in both of the first two folders,
    // and "one" wins. The third already ends in a slash and must not get a second.
    Add(base + "/one");
    Add(base + "/two");
    Add(base + "/three/");

    EXPECT_EQ(Take(zqResourceFindFile("res-a.dat")), base + "/two/res-a.dat");
    EXPECT_EQ(Take(zqResourceFindFile("res-b.dat")), base + "/one/res-b.dat");
    EXPECT_EQ(Take(zqResourceFindFile("res-e.dat")), base + "/three/res-e.dat");

    EXPECT_EQ(zqResourceFindFile("res-absent.dat"), nullptr);
    EXPECT_EQ(vqnGetError(), kVqnOpenFailed);
    // rfind with position 0 tests for a prefix, which leaves the rest of the message open.
    EXPECT_EQ(std::string(vqnGetErrorMessage()).rfind("Unable to create Filter for 'res-absent.dat'", 0), 0u);
}

// A folder too long for the engine's path text is passed over, not cut: the
// cut text names another place, here a file that must not be found.
TEST_F(ResourceTest, AFolderLongerThan511BytesIsSkippedNotCut) {
    const std::string base = m_dir.Path().string();
    // The path grows by 121 bytes a round, a slash and 120 letters, so it gets long while each
    // folder name stays within the usual 255-byte limit.
    std::string longFolder = base;
    while (longFolder.size() <= 600) longFolder += "/" + std::string(120, 'd');
    std::filesystem::create_directories(longFolder);
    std::filesystem::create_directories(base + "/short");
    ASSERT_GT(longFolder.size(), 511u);
    const std::string cut = longFolder.substr(0, 511);
    ASSERT_NE(cut.back(), '/');
    // The folder this lands in exists, since create_directories made every parent of the long one.
    kzr::support::WriteFile(cut + "res-c.dat", "cut");
    // The long folder really holds the file and is added first, so finding the short one proves it
    // was passed over and not just empty.
    kzr::support::WriteFile(longFolder + "/res-c.dat", "long");
    m_dir.Write("short/res-c.dat", "short");
    Add(longFolder);
    Add(base + "/short");

    EXPECT_EQ(Take(zqResourceFindFile("res-c.dat")), base + "/short/res-c.dat");
}

TEST_F(ResourceTest, OpenFilterReadsTheFoundFileAndNeverTheCurrentFolder) {
    const std::string base = m_dir.Path().string();
    std::filesystem::create_directories(base + "/res");
    m_dir.Write("res/res-d.dat", "resource bytes");
    m_dir.Write("cwd-only.dat", "not a resource");
    Add(base + "/res");

    // A junk value shows that the call writes the pointer itself, on success and, further down, on
    // failure, where it must come back null.
    char* path = reinterpret_cast<char*>(1);
    std::unique_ptr<kzr::Filters::StdFile> filter(zqResourceOpenFilter("res-d.dat", &path));
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(Take(path), base + "/res/res-d.dat");
    kzr::Filters::FilterReader reader(filter.get());
    unsigned char bytes[64] = {};
    // 64 bytes are asked for and 14 come back, the length of "resource bytes".
    EXPECT_EQ(reader.Read(bytes, sizeof bytes), 14u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 14), "resource bytes");
    // A null second argument means the caller does not want the path.
    filter.reset(zqResourceOpenFilter("res-d.dat", nullptr));
    EXPECT_NE(filter, nullptr);

    // Found in the current folder only: that depends on where the program
    // was started, so it is not found at all.
    char cwd[4096];
    // The current folder belongs to the whole process, so it is noted here and put back before the
    // results are checked; a failed check then cannot strand later tests in the scratch folder.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(base.c_str()), 0);
    path = reinterpret_cast<char*>(1);
    filter.reset(zqResourceOpenFilter("cwd-only.dat", &path));
    const int status = vqnGetError();
    const std::string message = vqnGetErrorMessage();
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(filter, nullptr);
    EXPECT_EQ(path, nullptr);
    EXPECT_EQ(status, kVqnOpenFailed);
    EXPECT_EQ(message.rfind("Unable to load Filter for 'cwd-only.dat'", 0), 0u);
}

}  // namespace
