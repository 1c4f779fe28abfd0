// Pages of the page model: lookup, reference counts and edits, the parse
// context's stacks and marked-content owner, images and their picture data.
#include "PageModel/ZQPage.h"

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnFont.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQBridge.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQUndo.h"
#include "PageModel/ZQObj.h"
#include "PageModel/ZQPath.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/ZQFont.h"
#include "PageModel/ZQText.h"
#include "PageModel/ZQVisList.h"
#include "PageModel/ZQGroup.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "Support/ScratchDir.h"
#include "ZQTestDocs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>
#include <string>

using namespace kzr::PageModel;
using kzr::PDF::PDFDoc;

namespace zqpage_test {

using kzr::PageModel::testing::ThreePages;

// Drives page lookup, reference and edit counts, parse-context stacks, picture data, font
// replacement and edit flushing against a real document. The fixture builds a page-model document
// over a three-page PDF; tests open pages with zqDocOpenPage, act on them, then read the results
// back from fields of the page and the document. The document works on a borrowed PDFDoc pointer,
// so set-up goes global state, PDF, document, and teardown runs the other way. Several tests leave
// pages open, so closing the document has to deal with them. The last test needs no document: it
// frees shell records built by hand with calloc.
class ZQPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs before zqdInit so that the test starts from fresh global state even when something
        // earlier in the process left it initialised.
        zqdTerm();
        ASSERT_EQ(zqdInit(), 0);
        m_pdf = std::make_unique<PDFDoc>(ThreePages());
        m_doc = zqDocCreate(m_pdf.get(), nullptr);
        ASSERT_NE(m_doc, nullptr);
    }
    void TearDown() override {
        // The document goes first because it was created over the raw PDFDoc pointer; releasing
        // the PDF before it would leave that pointer dangling during the close.
        zqDocFree(m_doc);
        m_pdf.reset();
        zqdTerm();
    }

    // Owner of the PDF that m_doc points into, so it has to outlive m_doc.
    std::unique_ptr<PDFDoc> m_pdf;
    // Starts as null because gtest runs TearDown even after a failed assertion in SetUp, and
    // zqDocFree would otherwise get an indeterminate pointer.
    ZQDoc* m_doc = nullptr;
};

TEST_F(ZQPageTest, LookupOfAbsentPages) {
    // Indices count from zero but the messages count from one, so index 3 is reported as 4 and -1
    // as 0. Index 1 lies inside the document, yet it fails with a different status because lookup
    // does not open pages.
    const struct {
        std::int32_t index;
        int status;
        // Null skips the text check. The row with the largest 32-bit index uses it; that index
        // plus one no longer fits the same type.
        const char* message;
    } cases[] = {
        {3, kVqnOutOfRange, "zqDocGetPage: pageNum (4)"},
        {-1, kVqnOutOfRange, "zqDocGetPage: pageNum (0)"},
        {0x7FFFFFFF, kVqnOutOfRange, nullptr},
        {1, kVqnNoSuchObject, "Page 2 is not alive"},
    };
    for (const auto& c : cases) {
        // Three rows expect the same status, so an error left by the previous row could pass for
        // this row's result without the clear.
        vqnClearError();
        EXPECT_EQ(zqDocGetPage(m_doc, c.index), nullptr) << c.index;
        EXPECT_EQ(vqnGetError(), c.status) << c.index;
        if (c.message) {
            EXPECT_STREQ(vqnGetErrorMessage(), c.message);
        }
    }
    EXPECT_EQ(zqDocGetPage(nullptr, 0), nullptr);
    // Opening keeps to the same bounds as lookup: index 3 is one past the last of three pages, and
    // no page is added for it.
    EXPECT_EQ(zqDocOpenPage(m_doc, 3), nullptr);
    EXPECT_EQ(vqnGetError(), kVqnOutOfRange);
    ZQPage* page = zqDocOpenPage(m_doc, 1);
    ASSERT_NE(page, nullptr);
    // Opening is what makes the page visible to lookup, and lookup returns the very same record,
    // not a copy.
    EXPECT_EQ(zqDocGetPage(m_doc, 1), page);
    EXPECT_EQ(zqPageNumber(page), 1);
    EXPECT_EQ(zqPageGetDoc(page), m_doc);
    EXPECT_EQ(page->marking->width, 612.0f) << "inherited from the page tree";
    // The first visual reads the content, once.
    int status = -1;
    // The -1 set beforehand shows whether the call wrote a status at all. What the first read
    // answers is left open; the repeat is the call pinned to 0 and to the same visual.
    ZQVis* first = zqPageFirstVisual(page, &status);
    EXPECT_TRUE(page->contentLoaded);
    EXPECT_NE(status, -1);
    EXPECT_EQ(zqPageFirstVisual(page, &status), first);
    EXPECT_EQ(status, 0) << "read only once";
}

// Recorded edits keep a page through its releases until they are saved.
TEST_F(ZQPageTest, ReferencesAndEdits) {
    ZQPage* page = zqDocOpenPage(m_doc, 0);
    ASSERT_NE(page, nullptr);
    // Opening a page that is already open hands back the same record and takes one more reference,
    // so the two opens need two releases.
    EXPECT_EQ(zqDocOpenPage(m_doc, 0), page);
    EXPECT_EQ(zqPageRefCount(page), 2);
    // One call moves three counters together: the page's edit count, the document's modified count
    // and the undo log's counter.
    zqPageRaiseEditCount(page);
    EXPECT_EQ(zqPageEditCount(page), 1);
    EXPECT_EQ(m_doc->modified, 1);
    EXPECT_EQ(m_doc->undoLog->counter, 1) << "the undo log counts the modification";
    // The first release takes the count from 2 to 1. The second would take it to 0, but the
    // recorded edit holds the page, so it answers 0 as well and one reference remains.
    EXPECT_EQ(zqPageFree(page), 0);
    EXPECT_EQ(zqPageFree(page), 0);
    EXPECT_EQ(zqPageRefCount(page), 1) << "released twice with edits: alive with one reference";
    EXPECT_EQ(zqDocGetPage(m_doc, 0), page);
    // With the edit count cleared, the same release call now drops the last reference and answers
    // 1. The page pointer is dead from there on, which is why the lookup goes by index.
    zqPageResetEditCount(page);
    EXPECT_EQ(zqPageFree(page), 1);
    EXPECT_EQ(zqDocGetPage(m_doc, 0), nullptr);
    EXPECT_EQ(vqnGetError(), kVqnNoSuchObject);

    // Read-only: edits are not counted.
    m_doc->readOnly = 1;
    // The first half left modified raised; without this reset the check for 0 below would fail
    // whatever the read-only rule does.
    m_doc->modified = 0;
    ZQPage* other = zqDocOpenPage(m_doc, 2);
    ASSERT_NE(other, nullptr);
    zqPageRaiseEditCount(other);
    EXPECT_EQ(zqPageEditCount(other), 0);
    EXPECT_EQ(m_doc->modified, 0);
    // Left open with an edit: closing the document flushes and frees it.
    m_doc->readOnly = 0;
    zqPageRaiseEditCount(other);
    // Takes a second reference and drops the result, so TearDown closes the document over a page
    // with two references and one edit.
    zqDocOpenPage(m_doc, 2);
}

// The last release frees the record (LeakSanitizer would report it) and the
// document opens the page afresh.
TEST_F(ZQPageTest, LastReleaseFreesThePage) {
    // The second round shows that the release really unlinked the page: opening it again has to
    // succeed and start from a single reference.
    for (int round = 0; round < 2; ++round) {
        ZQPage* page = zqDocOpenPage(m_doc, 1);
        ASSERT_NE(page, nullptr) << round;
        int status = -1;
        // Loads the content first, so the release has more to give back than a bare page record.
        zqPageFirstVisual(page, &status);
        EXPECT_EQ(zqPageRefCount(page), 1);
        EXPECT_EQ(zqPageRelease(page), 1) << round;
        // Keeps the status checked below tied to this lookup rather than to a call made earlier.
        vqnClearError();
        EXPECT_EQ(zqDocGetPage(m_doc, 1), nullptr) << round;
        EXPECT_EQ(vqnGetError(), kVqnNoSuchObject);
    }
}

// A page can carry a list of temporary file paths. Freeing the page deletes the files as well as
// the list, which the test sees from the scratch directory being empty afterwards.
TEST_F(ZQPageTest, TeardownRemovesThePagesTemporaryFiles) {
    kzr::support::ScratchDir dir;
    ZQPage* page = zqDocOpenPage(m_doc, 0);
    ASSERT_NE(page, nullptr);
    // The page takes over the buffer and the strings in it; nothing in the test frees them.
    page->tempRecords = vqnBufferCreate();
    for (const char* name : {"a.tmp", "b.tmp"}) {
        // The buffer stores the pointer itself and the page reads it at teardown, so the path has
        // to be a heap copy that outlives this statement.
        char* path = vqnStrdup(dir.Write(name, "x").c_str());
        ASSERT_EQ(vqnBufferAddPointer(page->tempRecords, path), 0);
        // The count is kept beside the buffer and not by it, so it has to go up once for each path
        // added.
        ++page->tempRecordCount;
    }
    ASSERT_EQ(zqPageFree(page), 1);
    EXPECT_TRUE(dir.Entries().empty());
}

// Returns a copy because zqObjMakeName answers a pointer to the local it filled, which would
// dangle outside. The callers pass string literals, so the characters stay valid.
ZQObj NameValue(const char* name) {
    ZQObj value{};
    return *zqObjMakeName(&value, name);
}

// The owner is sought from the newest entry back. Lock and redaction names are stepped over, a
// lock also raising the locked flag, while an optional-content dictionary ends the search with no
// owner.
TEST_F(ZQPageTest, MarkedContentOwner) {
    ZQDict* plain = zqDictCreate(m_doc, m_doc->pool);
    ZQDict* ocg = zqDictCreate(m_doc, m_doc->pool);
    ZQObj yes{};
    // This entry is the one difference between the two dictionaries, and it turns the last row's
    // answer from the dictionary itself to null.
    ASSERT_EQ(zqDictPut(ocg, m_doc->pool, "Is_OCG", zqObjMakeBool(&yes, 1)), 0);
    ZQObj a = NameValue("A"), b = NameValue("B"), lock = NameValue("MorwenLock"), redact = NameValue("Redact");
    ZQObj plainValue{}, ocgValue{};
    zqObjMakeDict(&plainValue, plain);
    zqObjMakeDict(&ocgValue, ocg);
    // In the first row the search passes "Redact", passes "MorwenLock" and sets locked to 1, then
    // stops at "A". In the last row "A" lies under the optional-content dictionary and is not
    // reached, so the answer is null and not "A".
    const struct {
        std::vector<ZQObj*> stack;  // oldest first
        // Compared by address: the stack holds pointers to the values above, which must stay in
        // place while a context uses them.
        ZQObj* owner;
        int locked;
        const char* why;
    } cases[] = {
        {{&a, &lock, &redact}, &a, 1, "lock and redaction passed over"},
        {{&a, &b}, &b, 0, "the newest"},
        {{&b, &redact}, &b, 0, "redaction passed over"},
        {{&lock}, nullptr, 1, "only a lock"},
        {{}, nullptr, 0, "empty"},
        {{&a, &plainValue}, &plainValue, 0, "a property dictionary"},
        {{&a, &ocgValue}, nullptr, 0, "an optional-content dictionary owns nothing"},
    };
    for (const auto& c : cases) {
        ZQParseContext context{};
        // Zeroing the context is not enough, because an empty stack has its top at -1; a top of 0
        // would count as one entry.
        zqParseResetIndices(&context);
        for (ZQObj* entry : c.stack) ASSERT_EQ(zqParsePushMarked(&context, entry), 0);
        int locked = -1;
        // Starts non-null so that the null expected afterwards proves the call wrote to it.
        ZQObj* second = &a;
        EXPECT_EQ(zqParseMarkedOwner(&context, &locked, &second), c.owner) << c.why;
        EXPECT_EQ(locked, c.locked) << c.why;
        EXPECT_EQ(second, nullptr);
    }
    int locked = -1;
    // Without a context there is no owner and no lock, and the last output may be left out.
    EXPECT_EQ(zqParseMarkedOwner(nullptr, &locked, nullptr), nullptr);
    EXPECT_EQ(locked, 0);
}

// Nesting from the content is untrusted: a full stack refuses more.
TEST_F(ZQPageTest, StacksAreBounded) {
    auto context = std::make_unique<ZQParseContext>();
    zqParseResetIndices(context.get());
    EXPECT_EQ(zqParseCurrentOC(context.get()), nullptr);
    ZQObj a = NameValue("A");
    ZQDict* oc = zqDictCreate(m_doc, m_doc->pool);
    // Fills both stacks exactly, so their tops end at kZQMarkedStackSize - 1 and the next push is
    // the first one refused.
    for (int k = 0; k < kZQMarkedStackSize; ++k) {
        ASSERT_EQ(zqParsePushMarked(context.get(), &a), 0);
        ASSERT_EQ(zqParsePushOC(context.get(), oc), 0);
    }
    // A refused push must leave the stack as it was: the top does not move, and the current
    // optional content is still oc although null was offered.
    EXPECT_EQ(zqParsePushMarked(context.get(), &a), kVqnStackOverflow);
    EXPECT_EQ(zqParsePushOC(context.get(), nullptr), kVqnStackOverflow);
    EXPECT_EQ(context->markedTop, kZQMarkedStackSize - 1);
    EXPECT_EQ(zqParseCurrentOC(context.get()), oc);
    // Pops five times more than was pushed. The surplus pops have to stop at -1, or an unbalanced
    // page would drive the index below the empty mark.
    for (int k = 0; k < kZQMarkedStackSize + 5; ++k) {
        zqParsePopMarked(context.get());
        zqParsePopOC(context.get());
    }
    EXPECT_EQ(context->markedTop, -1);
    EXPECT_EQ(zqParseCurrentOC(context.get()), nullptr);
    VqnChainBlock* mine = m_doc->pool;
    // A swap answers the pool held before, null at first and then mine, so a caller can put the
    // old one back by passing on what it received.
    EXPECT_EQ(zqParseSwapPool(context.get(), mine), nullptr);
    EXPECT_EQ(zqParseSwapPool(context.get(), nullptr), mine);
}

TEST_F(ZQPageTest, ImagesAndTheirPictureData) {
    ZQPage* page = zqDocOpenPage(m_doc, 0);
    ASSERT_NE(page, nullptr);
    auto* image = static_cast<ZQImage*>(vqnChainAlloc(page->pool, sizeof(ZQImage)));
    ASSERT_NE(image, nullptr);
    // Cleared by hand so that the fields the test does not set, picInfo among them, start at zero.
    std::memset(static_cast<void*>(image), 0, sizeof(ZQImage));
    image->kind = kZQVisImage;
    image->matrix = ZQMatrix{100, 0, 0, 50, 10, 20};
    image->dict = kzr::SDF::SDFDoc::CreateIndirectDict(*m_pdf->GetSDFDoc());
    zqImageQuad(image);
    // The matrix carries the unit square to the page: (0,0) goes to (10,20), (0,1) to (10,20+50),
    // (1,1) to (10+100,70) and (1,0) to (110,20). The corners are stored in that order.
    const VqnQuad expected{10, 20, 10, 70, 110, 70, 110, 20};
    EXPECT_EQ(std::memcmp(&image->quad, &expected, sizeof expected), 0);
    EXPECT_FLOAT_EQ(image->box.left, 10);
    EXPECT_FLOAT_EQ(image->box.right, 110);

    // The picture data is made on request and entered in the image's dictionary under "PicInfo",
    // so it can be found again from the dictionary as well as from the field.
    ASSERT_EQ(zqImagePicInfo(image, page), 0);
    ASSERT_NE(image->picInfo, nullptr);
    EXPECT_TRUE(vqnChainContains(m_doc->pool, image->picInfo)) << "from the document's pool";
    EXPECT_EQ(zqCosGetPtrRef(zqCosGetAny(image->dict, "PicInfo")), image->picInfo);
    EXPECT_EQ(zqImageIsInline(image), 0);

    // The document's hide value of 1 suppresses both image kinds but leaves text alone. Either
    // noSelect or hidden is enough to suppress text, and kZQVisGSave and kZQVisMP are not shown
    // even with everything clear.
    const struct {
        std::uint8_t kind;
        std::uint8_t noSelect, hidden;
        std::uint32_t hide;
        int shown;
    } cases[] = {
        {kZQVisImage, 0, 0, 0, 1},     {kZQVisImage, 0, 0, 1, 0},     {kZQVisInlineImage, 0, 0, 1, 0},
        {kZQVisText, 0, 0, 1, 1},      {kZQVisText, 1, 0, 0, 0},      {kZQVisText, 0, 1, 0, 0},
        {kZQVisGSave, 0, 0, 0, 0},     {kZQVisMP, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        ZQVis vis{};
        vis.kind = c.kind;
        vis.noSelect = c.noSelect;
        vis.hidden = c.hidden;
        // The setting belongs to the document and not to the visual, so each row sets it afresh
        // and it goes back to 0 after the loop.
        m_doc->hide = c.hide;
        EXPECT_EQ(zqPageIsShown(page, &vis), c.shown) << int(c.kind) << " hide " << c.hide;
    }
    m_doc->hide = 0;
    EXPECT_EQ(zqImagePicInfo(nullptr, page), kVqnTypeCheck);
}

// A font dictionary with its own widths (none of the built-in fonts).
kzr::SDF::Obj* FontDict(PDFDoc& pdf, const char* base, bool offDisc) {
    kzr::SDF::Obj* dict = kzr::SDF::SDFDoc::CreateIndirectDict(*pdf.GetSDFDoc());
    zqCosPutName(dict, "Type", "Font");
    zqCosPutName(dict, "Subtype", "Type1");
    zqCosPutName(dict, "BaseFont", base);
    zqCosPutInt(dict, "FirstChar", 32);
    zqCosPutInt(dict, "LastChar", 32);
    // One width is enough because FirstChar and LastChar are both 32, and the array covers
    // LastChar - FirstChar + 1 codes.
    zqCosPush(zqCosPutArray(dict, "Widths"), new kzr::SDF::Number(250));
    // Left out altogether when not wanted, so the ordinary fonts test a missing key and not a
    // false one.
    if (offDisc) zqCosPutBool(dict, "OffDisc", true);
    return dict;
}

TEST_F(ZQPageTest, ReplacementFonts) {
    kzr::PDF::VqnFont* bodoni = kzr::PDF::zqDocFontForDict(m_doc, FontDict(*m_pdf, "Bodoni", false));
    kzr::PDF::VqnFont* garamond = kzr::PDF::zqDocFontForDict(m_doc, FontDict(*m_pdf, "Garamond", false));
    kzr::PDF::VqnFont* kept = kzr::PDF::zqDocFontForDict(m_doc, FontDict(*m_pdf, "Bodoni", true));
    ASSERT_TRUE(bodoni && garamond && kept);
    int replaced = -1;
    EXPECT_EQ(zqDocReplacementFont(bodoni, m_doc, &replaced), bodoni) << "no replacement list";
    EXPECT_EQ(replaced, 0);

    // The document takes over the array and the names in it; the test frees neither, so both come
    // from the C heap.
    m_doc->fontList = static_cast<ZQDocFontEntry*>(std::calloc(2, sizeof(ZQDocFontEntry)));
    m_doc->fontCount = 2;
    // Both entries carry the name "Bodoni", but this one ends in 0 and is not marked as a
    // replacement. The search must go past it to the second entry, which ends in 1 and gives
    // garamond.
    m_doc->fontList[0] = ZQDocFontEntry{vqnStrdup("Bodoni"), nullptr, garamond, nullptr, {}, nullptr, 0};
    m_doc->fontList[1] = ZQDocFontEntry{vqnStrdup("Bodoni"), garamond, nullptr, nullptr, {}, nullptr, 1};
    int list = 0;
    m_doc->replacementList = &list;
    EXPECT_EQ(zqDocReplacementFont(bodoni, m_doc, &replaced), garamond);
    EXPECT_EQ(replaced, 1) << "the entry marked as a replacement";
    EXPECT_EQ(zqDocReplacementFont(kept, m_doc, &replaced), kept) << "OffDisc keeps its font";
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(zqDocReplacementFont(garamond, m_doc, &replaced), garamond) << "no entry of its name";
    EXPECT_EQ(replaced, 0);
    // The pointer refers to a local of this test, and TearDown runs after that local is gone.
    m_doc->replacementList = nullptr;
}

TEST_F(ZQPageTest, ShownPathsAndClips) {
    ZQPage* page = zqDocOpenPage(m_doc, 0);
    ASSERT_NE(page, nullptr);
    // Clip paths follow the document's clip display: kZQPathPaintClip goes from 0 to 1 when it is
    // on. kZQPathPaintAfterEmptyClip and kZQPathPaintNone stay unshown with it on, while 17, a
    // value without a name here, is shown.
    const struct {
        std::uint16_t paint;
        std::uint32_t clipDisplay;
        int shown;
    } cases[] = {
        {kZQPathPaintFill, 0, 1},   {kZQPathPaintStroke, 0, 1}, {kZQPathPaintAfterEmptyClip, 1, 0},
        {kZQPathPaintNone, 1, 0},   {kZQPathPaintClip, 0, 0},   {kZQPathPaintClip, 1, 1},
        {kZQPathPaintClipEO, 1, 1}, {17, 0, 1},
    };
    for (const auto& c : cases) {
        ZQPathVis path{};
        path.kind = kZQVisPath;
        path.paintKind = c.paint;
        m_doc->clipDisplay = c.clipDisplay;
        EXPECT_EQ(zqPageIsShown(page, &path), c.shown) << c.paint << " clip display " << c.clipDisplay;
    }
    ZQGroup group{};
    group.kind = kZQVisGroup;
    // The last path row left clipDisplay at 0, so these groups are shown without its help.
    for (std::uint8_t sub : {1, 2, 4, 5, 10}) {
        group.subkind = sub;
        EXPECT_EQ(zqPageIsShown(page, &group), 1) << int(sub);
    }
    for (std::uint8_t sub : {0, 6, 7}) {
        group.subkind = sub;
        EXPECT_EQ(zqPageIsShown(page, &group), 0) << int(sub);
    }
}

// After edits, a flush drops typed breaks, tabs and marks (text in a
// synthetic font) and every character no font could show.
TEST_F(ZQPageTest, FlushingEditsDropsWhatOnlyTheEditorShowed) {
    ZQPage* page = zqDocOpenPage(m_doc, 0);
    ASSERT_NE(page, nullptr);
    page->contentLoaded = 1;  // the visuals below stand for the content
    kzr::PDF::VqnFont* real = kzr::PDF::zqDocFontForDict(m_doc, FontDict(*m_pdf, "Bodoni", false));
    kzr::PDF::VqnFont* synthetic = kzr::PDF::zqDocSyntheticFont(m_doc);
    ASSERT_TRUE(real && synthetic && synthetic->synthetic);
    // The rows cover a text that loses one character, one that goes because of its font, one left
    // with no characters, and one that must not change.
    const struct {
        const char* name;
        kzr::PDF::VqnFont* font;
        std::vector<std::uint16_t> codes;
    } made[] = {
        {"A", real, {'a', kZQNoGlyph, 'b'}},
        {"B", synthetic, {'\t'}},
        {"C", real, {kZQNoGlyph, kZQNoGlyph}},
        {"D", real, {'d'}},
    };
    std::map<ZQVis*, std::string> names;
    // Each text goes in after the one before it, starting at the root, so the walk meets them in
    // the table's order.
    ZQVis* previous = page->root;
    for (const auto& m : made) {
        ZQText* text = zqTextVisCreate(m_doc, page->pool, nullptr);
        ASSERT_NE(text, nullptr);
        text->font = m.font;
        text->chars = zqCharArrayNew(page->pool, m.codes.size());
        for (std::size_t k = 0; k < m.codes.size(); ++k) zqCharEntries(text->chars)[k].code = m.codes[k];
        zqVisInsertAfter(page, previous, text);
        previous = text;
        names[text] = m.name;
    }
    // Writes the surviving visuals as text, with a question mark for a character no font shows:
    // codes a, kZQNoGlyph, b under name A read "A:a?b ".
    auto Left = [&] {
        std::string out;
        for (ZQVis* v = zqPageFirstVisual(page, nullptr); v; v = zqVisWalkNext(v)) {
            out += names[v] + ":";
            // The cast holds because the page's own content was kept out above, so the walk meets
            // nothing but the texts made here.
            const ZQCharArray* chars = static_cast<ZQText*>(v)->chars;
            for (std::uint64_t k = 0; k < chars->count; ++k)
                out += zqCharEntries(chars)[k].code == kZQNoGlyph ? '?' : char(zqCharEntries(chars)[k].code);
            out += " ";
        }
        return out;
    };
    ASSERT_EQ(Left(), "A:a?b B:\t C:?? D:d ");
    EXPECT_EQ(zqPageFlushEdits(page), 0);
    EXPECT_EQ(Left(), "A:a?b B:\t C:?? D:d ") << "no recorded edits: nothing goes";
    zqPageRaiseEditCount(page);
    // A loses its middle character, B goes for its synthetic font, and C goes whole once both its
    // characters are dropped. D comes through untouched.
    EXPECT_EQ(zqPageFlushEdits(page), 0);
    EXPECT_EQ(Left(), "A:ab D:d ");
    zqPageResetEditCount(page);
}

// The answer is 1 unless something speaks against it: a missing page, dictionary or entry counts
// as valid, while a stored 0 or structure reading switched off gives 0.
TEST_F(ZQPageTest, ValidStructure) {
    ZQPage* page = zqDocOpenPage(m_doc, 0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(zqPageHasValidStructure(nullptr), 1);
    EXPECT_EQ(zqPageHasValidStructure(page), 1) << "no page dictionary";
    page->pageDict = zqDictCreate(m_doc, page->pool);
    EXPECT_EQ(zqPageHasValidStructure(page), 1) << "no entry";
    ZQObj zero{};
    ASSERT_EQ(zqDictPut(page->pageDict, page->pool, "VQNValidStructure", zqObjMakeInt(&zero, 0)), 0);
    EXPECT_EQ(zqPageHasValidStructure(page), 0);
    // The entry is put back to 1 first, so the 0 expected below can come from the document's
    // setting alone.
    zqObjMakeInt(&zero, 1);
    ASSERT_EQ(zqDictPut(page->pageDict, page->pool, "VQNValidStructure", &zero), 0);
    zqDocSetStructure(m_doc, 0);
    EXPECT_EQ(zqPageHasValidStructure(page), 0) << "structure reading is off";
}

}  // namespace zqpage_test

namespace zqpage_test {

// A chain whose flush fails as the test says.
class FailingFilter : public kzr::Filters::Filter {
public:
    // The counter belongs to the caller because the filter may be deleted with its record before
    // the test reads the count.
    explicit FailingFilter(int mode, int* flushed) : m_mode(mode), m_flushed(flushed) {}
    const char* GetName() const override { return "Failing"; }
    unsigned char* Begin() override { return nullptr; }
    kzr::UInt64 Size() override { return 0; }
    void Consume(kzr::UInt64) override {}
    kzr::UInt64 Count() override { return 0; }
    kzr::UInt64 SetCount(kzr::UInt64) override { return 0; }
    void Flush() override {
        // Counted before the throw, so a flush that fails still shows up.
        ++*m_flushed;
        if (m_mode == 1) throw kzr::Common::Exception();
        if (m_mode == 2) throw kzr::Common::BadAllocException();
    }
    bool IsInputFilter() override { return false; }
    kzr::UInt64 Process() override { return 0; }

private:
    int m_mode;
    int* m_flushed;
};

// The shell's conversion record goes whole, whatever its chain's flush does;
// only running out of memory is passed on. The sanitizer reports a leak.
TEST(ZQShellRecords, ConversionRecordsGoWholeWhateverTheFlushDoes) {
    for (int mode : {0, 1, 2}) {
        int flushed = 0;
        auto* record = static_cast<ZQConversionRecord*>(std::calloc(1, sizeof(ZQConversionRecord)));
        // The calloc above left borrowed at 0, so the record owns this chain and has to delete it
        // after the flush.
        record->chain = new FailingFilter(mode, &flushed);
        record->buffers[0] = vqnBufferCreate();
        record->pool = vqnChainCreate(1024);
        record->nodes = static_cast<ZQPageHeapNode*>(std::calloc(1, sizeof(ZQPageHeapNode)));
        record->nodes->block = std::malloc(16);
        if (mode == 2) {
            // The exception may leave only once the rest of the record is released; buffer, pool,
            // node and block have no other owner.
            EXPECT_THROW(zqConversionRecordFree(record), kzr::Common::BadAllocException);
        } else {
            EXPECT_NO_THROW(zqConversionRecordFree(record)) << mode;
        }
        // One flush in all three modes: a failed flush is not tried again.
        EXPECT_EQ(flushed, 1);
    }
    // A borrowed chain is flushed and left to its owner.
    int flushed = 0;
    // Lives on the stack, so deleting it with the record would be an error; the borrowed mark is
    // what prevents that.
    FailingFilter borrowed(0, &flushed);
    auto* record = static_cast<ZQConversionRecord*>(std::calloc(1, sizeof(ZQConversionRecord)));
    record->chain = &borrowed;
    record->borrowed = 1;
    zqConversionRecordFree(record);
    EXPECT_EQ(flushed, 1);
    zqConversionRecordFree(nullptr);
    auto* output = static_cast<ZQOutputRecord*>(std::calloc(1, sizeof(ZQOutputRecord)));
    output->buffer = vqnBufferCreate();
    output->block = std::malloc(8);
    zqOutputRecordFree(output);
}

}  // namespace zqpage_test
