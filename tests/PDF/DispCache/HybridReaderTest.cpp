// The hybrid reader over a display-list side that stops where a test says:
// wherever the list stops (before the page, at any element, inside a form,
// a pattern, a soft mask or a Type 3 glyph, at the end of a level), the
// caller gets exactly the elements of the content-stream reader, none lost
// or repeated; the next page starts on a fresh list reader; appearance
// streams never ask the list; other errors reach the caller.
#include "PDF/DispCache/HybridReader.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/ElementReaderImpl.h"
#include "PDF/Content/ShadowElement.h"
#include "PDF/Content/ReaderTestUtil.h"
#include "PDF/DispCache/CacheStorage.h"
#include "PDF/DispCache/DispListReader.h"
#include "PDF/DispCache/ElementWalk.h"
#include "PDF/PDFDoc.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::PDF::testing {
// Test sources compile in batches: these helpers keep to a namespace of their own.
namespace hybrid_reader_test {

enum class Stop { e_cache, e_malformed, e_error };

// What the list readers of one hybrid reader saw.
struct Spy {
    // The Next call (counted over a page, from 1) that fails; 0 fails the
    // page Begin; negative never.
    long stop_at = -1;
    Stop how = Stop::e_cache;
    int made = 0;
    int object_begins = 0;
    long nexts = 0;
    int option = 0;
    const UInt8* interrupt = nullptr;
};

[[noreturn]] void Throw(Stop how) {
    switch (how) {
        case Stop::e_cache:
            throw CacheException("m_caching_failed", "PDF/DispCache/DispView", "Next",
                                 "Caching Failed for this DispView, revert to ElementReader", 116);
        case Stop::e_malformed:
            throw DispListFormatException("a record past its range");
        case Stop::e_error:
            break;
    }
    Common::ReportText({"false", __LINE__, "tests/HybridReaderTest", "Next"}, "The stored error of the view");
}

// Stands in for the display-list reader: a content reader that fails where
// the spy says, as a view that stops does.
class StoppingListReader final : public IPDFElementReader {
public:
    explicit StoppingListReader(Spy& spy) : m_spy(spy) { ++m_spy.made; }

    Element* Next() override {
        ++m_spy.nexts;
        if (++m_calls == m_spy.stop_at) Throw(m_spy.how);
        return m_inner.Next();
    }
    Element* Current() override { return m_inner.Current(); }
    void FormBegin() override { m_inner.FormBegin(); }
    void SoftMaskBegin(bool flag) override { m_inner.SoftMaskBegin(flag); }
    void PatternBegin(GState* gs, bool fill, bool reset) override { m_inner.PatternBegin(gs, fill, reset); }
    void Type3FontBegin(const Type3GlyphRecord& glyph, SDF::Obj* resources) override {
        m_inner.Type3FontBegin(glyph, resources);
    }
    void GroupBegin() override { m_inner.GroupBegin(); }
    bool End() override { return m_inner.End(); }
    bool IsFormEmpty() override { return m_inner.IsFormEmpty(); }
    void SetDispListOption(int option) override { m_spy.option = option; }
    void SetInterruptFlag(const UInt8* flag) override { m_spy.interrupt = flag; }
    Common::Matrix2D GetPatternLevelMatrix(GState& gs, bool fill) override {
        return m_inner.GetPatternLevelMatrix(gs, fill);
    }
    GState& GetGState() override { return m_inner.GetGState(); }
    using IPDFElementReader::Begin;
    void Begin(const Page& page, OCGContext* ctx) override {
        m_calls = 0;
        if (m_spy.stop_at == 0) Throw(m_spy.how);
        m_inner.Begin(page, ctx);
    }
    void Begin(SDF::Obj* stream, SDF::Obj* resources, OCGContext* ctx, bool ignore_matrix) override {
        ++m_spy.object_begins;
        m_inner.Begin(stream, resources, ctx, ignore_matrix);
    }
    GStateChangeIterator ChangesBegin() override { return m_inner.ChangesBegin(); }
    GStateChangeIterator ChangesEnd() override { return m_inner.ChangesEnd(); }
    bool IsChanged(int attribute) override { return m_inner.IsChanged(attribute); }
    void ClearChangeList() override { m_inner.ClearChangeList(); }
    SDF::Obj* GetResourceDict() override { return m_inner.GetResourceDict(); }

private:
    Spy& m_spy;
    ElementReaderImpl m_inner;
    long m_calls = 0;
};

std::unique_ptr<HybridReader> MakeHybrid(Spy& spy) {
    return std::make_unique<HybridReader>([&spy] { return std::make_unique<StoppingListReader>(spy); });
}

std::string Form(const std::string& content, const std::string& extra = "") {
    return StreamBody(content, "/Type /XObject /Subtype /Form /BBox [0 0 100 100] " + extra);
}

// Page 1 (object 3) opens two levels of forms, a tiling pattern, a soft
// mask and a Type 3 glyph, with an inline image between; page 2 (object 11)
// is plain; object 13 is an appearance stream.
std::string Fixture() {
    std::map<unsigned, std::string> objects;
    objects[2] = "<< /Type /Pages /Kids [3 0 R 11 0 R] /Count 2 >>";
    objects[3] =
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << "
        "/XObject << /Fm1 5 0 R >> /Pattern << /P1 7 0 R >> /ExtGState << /GS1 << /Type /ExtGState "
        "/SMask << /Type /Mask /S /Luminosity /G 8 0 R >> >> >> /Font << /T3 9 0 R >> >> >>";
    objects[4] = StreamBody(
        "0 0 10 10 re f 1 0 0 rg 10 10 20 20 re S 0 0 m 5 5 l S q 1 0 0 1 5 5 cm /Fm1 Do Q 30 30 5 5 re f "
        "/Pattern cs /P1 scn 0 0 100 100 re f "
        "q /GS1 gs 0 0 1 rg 20 20 40 40 re f Q "
        "BI /W 2 /H 2 /BPC 8 /CS /G ID \x01\xfe\xfe\x01 EI "
        "BT /T3 12 Tf 10 200 Td (ab) Tj ET 1 1 1 1 re f");
    objects[5] = Form("0 0 1 1 re f 0 0 2 2 re f 0 0 3 3 re f 0 0 4 4 re f /Fm2 Do 0 0 5 5 re f",
                      "/Matrix [2 0 0 2 10 10] /Resources << /XObject << /Fm2 6 0 R >> >>");
    objects[6] = Form("0 0 1 1 re S 1 1 2 2 re S 3 3 m 4 4 l S");
    objects[7] = StreamBody("0 0 5 5 re f 5 5 5 5 re f 1 0 0 1 2 2 cm 0 0 1 1 re f",
                            "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] "
                            "/XStep 10 /YStep 10 /Matrix [1 0 0 1 3 3] /Resources << >>");
    objects[8] = Form("1 g 0 0 50 50 re f 0.5 g 50 50 50 50 re f",
                      "/Group << /S /Transparency /CS /DeviceGray >>");
    objects[9] =
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /ga 10 0 R >> /Encoding << /Type /Encoding /Differences [97 /ga /ga] >> "
        "/FirstChar 97 /LastChar 98 /Widths [1000 1000] >>";
    objects[10] = StreamBody("1000 0 d0 0 0 500 500 re f 0 0 m 500 500 l S 10 10 20 20 re f");
    objects[11] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 12 0 R >>";
    objects[12] = StreamBody("0 0 5 5 re f 0 0 6 6 re f 0 0 7 7 re S");
    objects[13] = Form("0 0 7 7 re f 1 1 2 2 re S");
    return ObjectsFile(objects);
}

class HybridReaderTest : public ::testing::Test {
protected:
    HybridReaderTest() : m_bytes(Fixture()), m_doc(OpenFile(m_bytes)) {}

    Page PageAt(int n) { return m_doc.GetPageIterator(n).Current(); }

    std::vector<ElementRecord> Walk(IPDFElementReader& reader, const Page& page) {
        reader.Begin(page, nullptr);
        ElementWalk walk(reader);
        walk.Level(0);
        reader.End();
        return walk.Records();
    }

    std::vector<ElementRecord> Expected(int n) {
        ElementReaderImpl plain;
        return Walk(plain, PageAt(n));
    }

    static void ExpectSame(const std::vector<ElementRecord>& got, const std::vector<ElementRecord>& want,
                           const std::string& what) {
        ASSERT_EQ(got.size(), want.size()) << what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(CompareRecords(got[i], want[i], 1e-9), "") << what << ", element " << i;
        }
    }

    std::string m_bytes;
    PDFDoc m_doc;
};

TEST_F(HybridReaderTest, WhereverTheListStopsTheElementsAreTheContentReaders) {
    const std::vector<ElementRecord> want = Expected(1);
    // How many Next calls the walk makes on page 1 (one more than the
    // elements per level, for the null at each level's end).
    Spy counting;
    {
        auto hybrid = MakeHybrid(counting);
        ExpectSame(Walk(*hybrid, PageAt(1)), want, "a list that never stops");
        EXPECT_EQ(hybrid->GetFallbackCount(), 0u);
    }
    const long calls = counting.nexts;

    ASSERT_GT(calls, static_cast<long>(want.size()));

    for (const Stop how : {Stop::e_cache, Stop::e_malformed}) {
        for (long stop = 0; stop <= calls; ++stop) {
            Spy spy;
            spy.stop_at = stop;
            spy.how = how;
            auto hybrid = MakeHybrid(spy);
            const std::string what = std::string(how == Stop::e_cache ? "caching failed" : "malformed record") +
                                     " at Next " + std::to_string(stop);
            ExpectSame(Walk(*hybrid, PageAt(1)), want, what);
            EXPECT_EQ(hybrid->GetFallbackCount(), 1u) << what;
            // Ending the page's last level brings the list side back.
            EXPECT_FALSE(hybrid->IsReadingContent()) << what;
            EXPECT_EQ(spy.made, 2) << what;
        }
    }
}

TEST_F(HybridReaderTest, AfterAFallbackTheNextPageStartsOnAFreshListReader) {
    Spy spy;
    spy.stop_at = 3;
    auto hybrid = MakeHybrid(spy);
    // Page 1 is left before its end: the page Begin of page 2 ends it.
    hybrid->Begin(PageAt(1), nullptr);
    for (int i = 0; i < 5; ++i) ASSERT_NE(hybrid->Next(), nullptr);
    ASSERT_TRUE(hybrid->IsReadingContent());
    ASSERT_EQ(spy.made, 1);

    spy.stop_at = -1;
    const long before = spy.nexts;
    ExpectSame(Walk(*hybrid, PageAt(2)), Expected(2), "page 2");
    EXPECT_EQ(spy.made, 2);
    EXPECT_FALSE(hybrid->IsReadingContent());
    // Every element of page 2 and the end came from the list.
    EXPECT_EQ(spy.nexts - before, 4);
    EXPECT_EQ(hybrid->GetFallbackCount(), 1u);
}

TEST_F(HybridReaderTest, AppearanceStreamsAreReadFromTheirContentOnly) {
    SDF::Obj* appearance = m_doc.GetSDFDoc()->GetObj(13);
    ASSERT_NE(appearance, nullptr);
    ElementReaderImpl plain;
    plain.Begin(appearance, nullptr, nullptr, true);
    ElementWalk want(plain);
    want.Level(0);
    plain.End();

    Spy spy;
    auto hybrid = MakeHybrid(spy);
    // Inside a page read from the list, as the converter reads the page's
    // annotations before it ends the page.
    hybrid->Begin(PageAt(2), nullptr);
    ASSERT_NE(hybrid->Next(), nullptr);
    hybrid->Begin(appearance, nullptr, nullptr, true);
    EXPECT_TRUE(hybrid->IsReadingContent());
    ElementWalk got(*hybrid);
    got.Level(0);
    hybrid->End();
    hybrid->End();
    ExpectSame(got.Records(), want.Records(), "the appearance");
    EXPECT_EQ(spy.object_begins, 0);
    EXPECT_FALSE(hybrid->IsReadingContent());
    EXPECT_EQ(hybrid->GetFallbackCount(), 0u);
}

TEST_F(HybridReaderTest, OtherErrorsReachTheCallerWithoutAFallback) {
    Spy spy;
    spy.stop_at = 2;
    spy.how = Stop::e_error;
    auto hybrid = MakeHybrid(spy);
    hybrid->Begin(PageAt(1), nullptr);
    ASSERT_NE(hybrid->Next(), nullptr);
    EXPECT_THROW(hybrid->Next(), Common::Exception);
    EXPECT_FALSE(hybrid->IsReadingContent());
    EXPECT_EQ(hybrid->GetFallbackCount(), 0u);
    spy.stop_at = 0;
    EXPECT_THROW(hybrid->Begin(PageAt(2), nullptr), Common::Exception);
    EXPECT_EQ(hybrid->GetFallbackCount(), 0u);
}

TEST_F(HybridReaderTest, OptionAndInterruptFlagReachEveryListReader) {
    Spy spy;
    spy.stop_at = 2;
    auto hybrid = MakeHybrid(spy);
    EXPECT_EQ(spy.option, 1);
    const UInt8 cancel = 0;
    hybrid->SetDispListOption(5);
    hybrid->SetInterruptFlag(&cancel);
    EXPECT_EQ(spy.option, 5);
    EXPECT_EQ(spy.interrupt, &cancel);
    spy.option = 0;
    spy.interrupt = nullptr;
    Walk(*hybrid, PageAt(2));
    ASSERT_EQ(spy.made, 2);
    EXPECT_EQ(spy.option, 5);
    EXPECT_EQ(spy.interrupt, &cancel);
}

TEST_F(HybridReaderTest, ThePublicReaderReadsThroughItWithItsShadow) {
    // As the converter reads: change tracking over a hybrid reader whose list
    // stops inside the first form.
    Spy spy;
    spy.stop_at = 7;
    ElementReader reader(MakeHybrid(spy), 1);
    EXPECT_EQ(reader.GetImpl(), nullptr);
    reader.Begin(PageAt(1), nullptr);
    Element* first = reader.Next();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(dynamic_cast<ShadowElement*>(first), nullptr);
    reader.End();
    ExpectSame(Walk(reader, PageAt(1)), Expected(1), "through the public reader");
    EXPECT_EQ(spy.made, 2);
}

TEST_F(HybridReaderTest, WithoutAListSideEveryPageIsReadFromItsContent) {
    HybridReader hybrid([] { return std::unique_ptr<IPDFElementReader>(); });
    for (int n : {1, 2, 1}) {
        ExpectSame(Walk(hybrid, PageAt(n)), Expected(n), "page " + std::to_string(n));
        EXPECT_TRUE(hybrid.IsReadingContent());
    }
    EXPECT_EQ(hybrid.GetFallbackCount(), 0u);
}

// With the document's own display cache: a job that runs out of room in
// the middle of the page (its list ends as caching-failed) or before its
// first record leaves the rest of the page to the content stream, and the
// caller still gets the content reader's elements, one each.
TEST(HybridReaderCacheTest, AJobOutOfRoomLeavesTheRestOfThePageToTheContentStream) {
    // About a megabyte of records: a form and the page each draw many
    // rectangles, the page entering the form half-way.
    std::string rects;
    for (int i = 0; i < 12000; ++i) rects += std::to_string(i % 97) + " " + std::to_string(i % 89) + " 3 4 re f\n";
    std::map<unsigned, std::string> objects;
    objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R "
                 "/Resources << /XObject << /Fm1 5 0 R >> >> >>";
    objects[4] = StreamBody(rects + "/Fm1 Do\n" + rects);
    objects[5] = Form(rects);
    const std::string bytes = ObjectsFile(objects);

    const struct {
        const char* what;
        UInt64 limit;
    } cases[] = {{"room for the first part of the list", 300000}, {"no room at all", 1}};
    for (const auto& c : cases) {
        PDFDoc doc = OpenFile(bytes);
        doc.GetSDFDoc()->GetImpl()->m_caches.m_disp_disk_limit = c.limit;
        const Page page = doc.GetPageIterator().Current();
        ElementReaderImpl plain;
        plain.Begin(page, nullptr);
        ElementWalk want(plain);
        want.Level(0);
        plain.End();

        HybridReader hybrid;
        hybrid.Begin(page, nullptr);
        ElementWalk got(hybrid);
        got.Level(0);
        hybrid.End();
        ASSERT_EQ(got.Records().size(), want.Records().size()) << c.what;
        ASSERT_GT(want.Records().size(), 36000u);
        for (std::size_t i = 0; i < want.Records().size(); ++i) {
            ASSERT_EQ(CompareRecords(got.Records()[i], want.Records()[i], 1e-9), "") << c.what << ", element " << i;
        }
        EXPECT_EQ(hybrid.GetFallbackCount(), 1u) << c.what;
        EXPECT_FALSE(hybrid.IsReadingContent()) << c.what;
    }
}

}  // namespace hybrid_reader_test
}  // namespace kzr::PDF::testing
