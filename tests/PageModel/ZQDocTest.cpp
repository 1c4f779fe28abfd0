// Page-model documents: binding to a toolkit document, switches, temporary
// files, the autosave file and closing a tree of documents.
#include "PageModel/ZQDoc.h"

#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/VqnBuffer.h"
#include "PageModel/ZQBridge.h"
#include "PageModel/ZQColour.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQVisList.h"
#include "Support/ScratchDir.h"
#include "ZQTestDocs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

using namespace kzr::PageModel;
using kzr::PDF::PDFDoc;
namespace fs = std::filesystem;

namespace zqdoc_test {

using kzr::PageModel::testing::ThreePages;

// The engine's state is global: the map of documents, the temporary folder and the last error
// outlive any one document. Each test therefore runs between a fresh start and a shutdown. The
// shutdown before the start clears what code run earlier in the process may have left.
class ZQDocTest : public ::testing::Test {
protected:
    void SetUp() override {
        zqdTerm();
        ASSERT_EQ(zqdInit(), 0);
    }
    void TearDown() override { zqdTerm(); }

    // Temporary files of the engine go to the folder.
    static void UseTempFolder(const fs::path& folder) {
        // Writes straight into the engine's global record and adds the closing slash. The folder
        // is not checked, which a test below uses to name one that does not exist.
        std::snprintf(zqGetGlobal()->tempDir, sizeof zqGetGlobal()->tempDir, "%s/", folder.c_str());
    }
};

TEST_F(ZQDocTest, AutosaveNames) {
    // The given folder replaces the file's own, and a null folder keeps it. The extension starts
    // at the last dot of the file name, so the dot in the folder v1.2 is ignored and a.b.pdf
    // splits after a.b. A leading dot starts no extension, and a name without one still gets the
    // dot at the end.
    const struct {
        const char* file;
        const char* folder;
        const char* expected;
    } cases[] = {
        {"/data/in/report.pdf", "/tmp", "/tmp/report(autosave).pdf"},
        {"/data/in/report.pdf", nullptr, "/data/in/report(autosave).pdf"},
        {"/data/in/notes", "/tmp", "/tmp/notes(autosave)."},
        {"/data/in/v1.2/a.b.pdf", nullptr, "/data/in/v1.2/a.b(autosave).pdf"},
        {"/data/in/.hidden", "/t", "/t/.hidden(autosave)."},
    };
    for (const auto& c : cases) {
        // A zeroed record with a path is all the function needs. It is never passed to zqDocFree,
        // so the string literal behind the path is never freed.
        ZQDoc doc{};
        doc.filePath = const_cast<char*>(c.file);
        char out[256];
        ASSERT_TRUE(zqDocAutosavePath(&doc, c.folder, out, sizeof out)) << c.file;
        EXPECT_STREQ(out, c.expected) << c.file;
    }
    ZQDoc none{};
    char out[8];
    EXPECT_FALSE(zqDocAutosavePath(&none, "/tmp", out, sizeof out)) << "no file path";
    none.filePath = const_cast<char*>("/data/in/report.pdf");
    // The full name takes 25 characters and a closing zero, far more than the 8 bytes given. The
    // answer is a refusal, not a cut name that could be some other file's.
    EXPECT_FALSE(zqDocAutosavePath(&none, "/tmp", out, sizeof out)) << "does not fit";
}

// A file that has the autosave file's name but was not made by the engine is
// the user's: closing leaves it, in the temporary folder and beside the file.
TEST_F(ZQDocTest, CloseRemovesOnlyTheAutosaveFileTheEngineMade) {
    kzr::support::ScratchDir temp;
    kzr::support::ScratchDir data;
    const std::string pdf = data.Write("report.pdf", "%PDF-1.4\n");
    // Both decoys have exactly the name the engine would choose for report.pdf, one for each
    // folder it may use, so a close that deleted by name would remove them.
    const std::string decoyTemp = temp.Write("report(autosave).pdf", "mine");
    const std::string decoyBeside = data.Write("report(autosave).pdf", "mine too");

    UseTempFolder(temp.Path());
    ZQDoc* doc = zqDocCreate(nullptr, pdf.c_str());
    ASSERT_NE(doc, nullptr);
    zqDocFree(doc);
    EXPECT_TRUE(fs::exists(decoyTemp)) << "a decoy in the temporary folder survives close";

    zqGetGlobal()->tempDir[0] = '\0';
    // With a folder that does not exist, the place beside the document comes into play, where the
    // second decoy lies.
    UseTempFolder(data.Path() / "no-such-folder");
    doc = zqDocCreate(nullptr, pdf.c_str());
    ASSERT_NE(doc, nullptr);
    zqDocFree(doc);
    EXPECT_TRUE(fs::exists(decoyBeside)) << "without a temporary folder, the decoy beside the file survives";

    // One the engine recorded goes.
    UseTempFolder(temp.Path());
    doc = zqDocCreate(nullptr, pdf.c_str());
    ASSERT_NE(doc, nullptr);
    // This is the same path that survived the first close. The only change is that the document
    // has now recorded it, so the record and not the name decides what is deleted.
    ASSERT_EQ(zqDocNoteAutosave(doc, decoyTemp.c_str()), 0);
    zqDocFree(doc);
    EXPECT_FALSE(fs::exists(decoyTemp));
    EXPECT_TRUE(fs::exists(decoyBeside));
    EXPECT_TRUE(fs::exists(pdf));
}

TEST_F(ZQDocTest, TemporaryFilesGoOnClose) {
    kzr::support::ScratchDir dir;
    const std::string a = dir.Write("a.tmp", "a");
    const std::string b = dir.Write("b.tmp", "b");
    const std::string keep = dir.Write("keep.tmp", "k");
    ZQDoc* doc = zqDocCreate(nullptr, nullptr);
    ASSERT_NE(doc, nullptr);
    // Recording a path hands the file over to the document, which deletes it when it closes.
    EXPECT_EQ(zqDocAddTempFile(doc, a.c_str()), 0);
    EXPECT_EQ(zqDocAddTempFile(doc, b.c_str()), 0);
    EXPECT_EQ(zqDocAddTempFile(doc, dir.File("gone.tmp").c_str()), 0) << "a path that does not exist is skipped";
    EXPECT_EQ(zqDocAddTempFile(doc, ""), 0);
    // Cut at 511 bytes: the cut path is not the kept file's.
    const std::string longPath = keep + std::string(600, 'x');
    EXPECT_EQ(zqDocAddTempFile(doc, longPath.c_str()), 0);
    ASSERT_NE(doc->tempFiles, nullptr);
    // The head of the list is the path added last. It is cut and not refused, and as some of the
    // added letters remain it still differs from keep.tmp, which must survive.
    EXPECT_EQ(std::strlen(doc->tempFiles->path), 511u);
    EXPECT_EQ(zqDocAddTempFile(nullptr, a.c_str()), 0);
    zqDocFree(doc);
    // Compares the whole folder, so a file left behind and a file wrongly deleted both fail.
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"keep.tmp"}));
}

TEST_F(ZQDocTest, Switches) {
    const struct {
        // The latch is set only by a change from non-zero to 0. Setting 0 again does not set it,
        // going from 5 to 3 does not either, and turning the switch back on does not clear it.
        std::uint32_t from, to, latchBefore, latchAfter;
    } cases[] = {
        {1, 0, 0, 1},
        {0, 0, 0, 0},
        {0, 0, 1, 1},
        {5, 3, 0, 0},
        {0, 2, 1, 1},
    };
    for (const auto& c : cases) {
        ZQDoc doc{};
        doc.structure = c.from;
        doc.structureOff = c.latchBefore;
        zqDocSetStructure(&doc, c.to);
        EXPECT_EQ(zqDocGetStructure(&doc), c.to);
        EXPECT_EQ(doc.structureOff, c.latchAfter) << c.from << " -> " << c.to;
    }
    zqDocSetStructure(nullptr, 0);
    EXPECT_EQ(zqDocGetStructure(nullptr), 0u);

    ZQDoc doc{};
    // The low byte of 0x100 is 0, so a getter that cut the value to a byte would say 0. Any such
    // set bit has to come out as 1.
    doc.glyphCheck = 0x100;
    EXPECT_EQ(zqDocGetGlyphCheck(&doc), 1);
    // Numbering in a zeroed document starts at 1, and each call uses a number up.
    EXPECT_EQ(zqDocNextNumber(&doc), 1u);
    EXPECT_EQ(zqDocNextNumber(&doc), 2u);
    doc.readOnly = 1;
    zqDocMarkModified(&doc);
    EXPECT_EQ(doc.modified, 0) << "a read-only document is not marked modified";
    doc.readOnly = 0;
    zqDocMarkModified(&doc);
    EXPECT_EQ(doc.modified, 1);
}

TEST_F(ZQDocTest, BindingToAToolkitDocument) {
    // Declared before the page-model document and still alive after it is freed, so the lookup at
    // the end works on a valid root object.
    PDFDoc pdf = ThreePages();
    // No file has to exist at this path for the document to be created.
    ZQDoc* doc = zqDocCreate(&pdf, "/data/in/three.pdf");
    ASSERT_NE(doc, nullptr) << vqnGetErrorMessage();
    EXPECT_EQ(doc->pageCount, 3);
    EXPECT_EQ(zqGlobalDocMapGet(pdf.GetSDFDoc()), doc);
    EXPECT_EQ(zqDocFromCos(pdf.GetRoot()), doc);
    ASSERT_NE(doc->identity, nullptr);
    EXPECT_EQ(std::strlen(doc->identity), 19u);
    // The refusal must leave the first binding alone. A clean-up on failure that removed the map
    // entry by toolkit document would take away the entry of the document that is still open.
    EXPECT_EQ(zqDocCreate(&pdf, nullptr), nullptr) << "one page-model document per toolkit document";
    EXPECT_EQ(vqnGetError(), kVqnBadContext);
    EXPECT_EQ(zqGlobalDocMapGet(pdf.GetSDFDoc()), doc) << "the refused one took nothing away";

    PDFDoc second = ThreePages();
    ZQDoc* other = zqDocCreate(&second, nullptr);
    ASSERT_NE(other, nullptr);
    // Two documents with the same pages still get different identities.
    EXPECT_STRNE(other->identity, doc->identity);
    zqDocFree(other);
    zqDocFree(doc);
    EXPECT_EQ(zqGlobalDocMapCount(), 0u);
    EXPECT_EQ(zqDocFromCos(pdf.GetRoot()), nullptr);
}

// A page tree that claims more pages than a document may have is refused
// before anything is allocated for them.
TEST_F(ZQDocTest, ClaimedPageCountIsBounded) {
    // Two thousand million still fits in a 32-bit int, so the limit is put to the test and not an
    // overflow.
    PDFDoc pdf = kzr::PDF::testing::OpenObjects({
        {2, "<< /Type /Pages /Count 2000000000 /Kids [3 0 R] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"},
    });
    // The toolkit may pass on the claimed number or arrive at a smaller one of its own, so the
    // test asks first and accepts the outcome that goes with the answer.
    const int claimed = pdf.GetPageCount();
    ZQDoc* doc = zqDocCreate(&pdf, nullptr);
    if (claimed > kZQMaxPages) {
        EXPECT_EQ(doc, nullptr);
        EXPECT_EQ(vqnGetError(), kVqnLimitExceeded);
        EXPECT_EQ(zqGlobalDocMapCount(), 0u);
    } else {
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->pageCount, claimed);
    }
    // In the refused case this is a null pointer, which zqDocFree accepts.
    zqDocFree(doc);
}

// A document the toolkit cannot read, or a page of it, is a status: no
// exception leaves the engine.
TEST_F(ZQDocTest, DamagedToolkitDocumentsAreStatuses) {
    // The catalog has no Pages entry at all, so the failure comes while the document is being
    // bound, before there is a page to open.
    PDFDoc noTree = kzr::PDF::testing::OpenObjects({{1, "<< /Type /Catalog >>"}, {2, "<< >>"}});
    ZQDoc* doc = nullptr;
    EXPECT_NO_THROW(doc = zqDocCreate(&noTree, nullptr));
    EXPECT_EQ(doc, nullptr) << "no page tree";
    EXPECT_EQ(vqnGetError(), kVqnBadFormat) << vqnGetErrorMessage();
    EXPECT_EQ(zqGlobalDocMapCount(), 0u);
    zqDocFree(doc);

    // Kids that lead back to their own node, and a page that is no dictionary.
    PDFDoc looped = kzr::PDF::testing::OpenObjects({
        {2, "<< /Type /Pages /Count 3 /Kids [4 0 R 3 0 R 5 0 R] >>"},
        {3, "<< /Type /Pages /Count 1 /Kids [3 0 R] /Parent 2 0 R >>"},
        {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"},
        {5, "7"},
    });
    // Creating the document succeeds because it takes only the count of 3 from the tree. The
    // damage is met later, when the single pages are opened.
    doc = nullptr;
    ASSERT_NO_THROW(doc = zqDocCreate(&looped, nullptr));
    ASSERT_NE(doc, nullptr) << vqnGetErrorMessage();
    ASSERT_EQ(doc->pageCount, 3);
    ZQPage* page = nullptr;
    // Page 0 is sound, which shows that bad neighbours do not keep a good page from opening.
    EXPECT_NO_THROW(page = zqDocOpenPage(doc, 0));
    EXPECT_NE(page, nullptr);
    // Page 1 leads into the node that lists itself as its kid, where a search without a limit
    // would never end. Page 2 is the number 7 where a dictionary belongs.
    for (std::int32_t k : {1, 2}) {
        EXPECT_NO_THROW(page = zqDocOpenPage(doc, k)) << k;
        EXPECT_EQ(page, nullptr) << k;
        EXPECT_EQ(vqnGetError(), kVqnBadFormat) << k;
        // A slot that is not null would look like an open page to the next caller, so a failed
        // open has to leave it empty.
        EXPECT_EQ(doc->pages[k], nullptr) << "nothing left behind";
    }
    zqDocFree(doc);
}

// Builds a list by adding at the front, each node with a heap block of its own. Everything comes
// from calloc or malloc, and the document that gets the list becomes its owner.
ZQDocNode* Nodes(int count) {
    ZQDocNode* first = nullptr;
    for (int k = 0; k < count; ++k) {
        auto* node = static_cast<ZQDocNode*>(std::calloc(1, sizeof(ZQDocNode)));
        node->block = std::malloc(8);
        node->next = first;
        first = node;
    }
    return first;
}

// Everything a document owns goes with it; the leak checker holds the
// test to that.
TEST_F(ZQDocTest, ClosingFreesWhatTheDocumentOwns) {
    ZQDoc* doc = zqDocCreate(nullptr, nullptr);
    ASSERT_NE(doc, nullptr);
    doc->nodeList1 = Nodes(2);
    doc->block1 = std::malloc(8);
    doc->nodeList = Nodes(3);
    doc->chains = vqnBufferCreate();
    for (int k = 0; k < 2; ++k) {
        // The head is a heap node itself, and three more are inserted behind it, so each chain has
        // four nodes to free.
        ZQDocChain chain{static_cast<ZQDocNode*>(std::calloc(1, sizeof(ZQDocNode)))};
        // The chain's nodes own nothing of their own here.
        for (int n = 0; n < 3; ++n) {
            auto* node = static_cast<ZQDocNode*>(std::calloc(1, sizeof(ZQDocNode)));
            node->next = chain.head->next;
            chain.head->next = node;
        }
        ASSERT_EQ(vqnBufferAdd(doc->chains, &chain, sizeof chain), 0);
        // The count is raised by hand, because the buffer knows nothing of the document's field.
        // The two have to agree when the document closes.
        ++doc->chainCount;
    }
    doc->chainBlock = std::malloc(8);
    doc->records = vqnBufferCreate();
    for (int k = 0; k < 2; ++k) {
        // The buffer holds pointers, so closing has to free each record as well as the buffer.
        ASSERT_EQ(vqnBufferAddPointer(doc->records, std::malloc(16)), 0);
        ++doc->recordCount;
    }
    for (int k = 0; k < 2; ++k) {
        auto* hook = static_cast<ZQDocHookNode*>(std::calloc(1, sizeof(ZQDocHookNode)));
        hook->next = doc->hookList;
        doc->hookList = hook;
    }
    doc->auxiliary = static_cast<ZQDocAux*>(std::calloc(1, sizeof(ZQDocAux)));
    // Ownership two levels deep: the buffer has to go before the record that points to it.
    doc->auxiliary->buffer = vqnBufferCreate();
    auto* buffers = static_cast<ZQBufferNode*>(std::calloc(1, sizeof(ZQBufferNode)));
    buffers->buffer = vqnBufferCreate();
    doc->bufferList = buffers;
    doc->buffer1 = vqnBufferCreate();
    doc->buffer2 = vqnBufferCreate();
    doc->pool3 = vqnChainCreate(256);
    doc->colourTable = vqnBufferCreate();
    ASSERT_EQ(vqnBufferAddPointer(doc->colourTable, std::calloc(1, sizeof(ZQColour))), 0);
    // Two slots that are both null. Closing has to pass over them and still free the array.
    doc->extraPages = static_cast<ZQPage**>(std::calloc(2, sizeof(ZQPage*)));
    doc->extraPageCount = 2;
    // The file does not exist, so closing has to cope with a failed delete and still free the
    // recorded name.
    ASSERT_EQ(zqDocNoteAutosave(doc, "/no/such/report(autosave).pdf"), 0);
    // No expectation follows. The test passes if this call neither crashes nor leaves anything
    // behind.
    zqDocFree(doc);
}

// Closing a document closes what hangs off it once, even when the tree
// reaches back to a document already being closed.
TEST_F(ZQDocTest, ClosingATreeOfDocuments) {
    // Each of the other three hangs off the top document in a different way: sub in a list, linked
    // in an array with a count, and child through a direct pointer.
    ZQDoc* top = zqDocCreate(nullptr, nullptr);
    ZQDoc* sub = zqDocCreate(nullptr, nullptr);
    ZQDoc* linked = zqDocCreate(nullptr, nullptr);
    ZQDoc* child = zqDocCreate(nullptr, nullptr);
    ASSERT_TRUE(top && sub && linked && child);
    // The list node and the array below are allocated with calloc because the top document owns
    // them and frees them with itself.
    auto* node = static_cast<ZQDocListNode*>(std::calloc(1, sizeof(ZQDocListNode)));
    node->doc = sub;
    top->subDocs = node;
    top->linkedDocs = static_cast<ZQDocLink*>(std::calloc(1, sizeof(ZQDocLink)));
    top->linkedDocs[0].doc = linked;
    top->linkedDocCount = 1;
    linked->linkBack = 7;
    top->child1 = child;
    // Back to the top, and to itself.
    child->child1 = top;
    sub->child2 = sub;
    // Only the top is freed here. The other three are closed through it, so their pointers must
    // not be used after this.
    zqDocFree(top);  // the sanitizer reports any double free or leak
    zqDocFree(nullptr);
}

}  // namespace zqdoc_test
