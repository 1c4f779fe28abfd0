// Nested content: forms, soft-mask groups, patterns and Type 3 glyphs are
// recorded as lists of their own, once each; content that reaches itself
// is refused with a warning and the page is still recorded.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BuilderTestUtil.h"
#include "Common/WarningCapture.h"
#include "PDF/DispCache/InterruptedException.h"
#include "SDF/Obj.h"

namespace kzr::PDF::builder_testing {
namespace {

TEST(DispListNested, AFormUsedTwiceIsRecordedOnce) {
    PDFDoc doc = OpenBytes(PageFile("/A Do /A Do", "<< /XObject << /A 5 0 R >> >>", {{5, Form("0 0 1 1 re f")}}));
    TestHost host;
    SDF::Obj* form = ObjOf(doc, 5);
    const std::vector<UInt8> bytes = host.Build(PageObj(doc));
    EXPECT_EQ(bytes, Bytes().Code(7).R(form).Code(7).R(form).Get());
    EXPECT_EQ(host.m_subs.size(), 2u);
    EXPECT_EQ(host.m_parses[form], 1);
    EXPECT_EQ(host.m_lists[form], Bytes().Code(47).F(0).F(0).F(1).F(1).Code(11).Get());
    EXPECT_TRUE(host.m_refs.count(form));
}

// Nested content without resources of its own uses those of the content
// that draws it.
TEST(DispListNested, AFormWithoutResourcesUsesThePages) {
    PDFDoc doc = OpenBytes(PageFile("/A Do", "<< /XObject << /A 5 0 R /Im 6 0 R >> >>",
                                    {{5, Form("/Im Do")},
                                     {6, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                                         "/ColorSpace /DeviceGray /Length 1 >>\nstream\nx\nendstream"}}));
    TestHost host;
    host.Build(PageObj(doc));
    EXPECT_EQ(host.m_lists[ObjOf(doc, 5)], Bytes().Code(74).R(ObjOf(doc, 6)).Get());
}

TEST(DispListNested, AFormThatDrawsItselfIsRefused) {
    struct Case {
        const char* what;
        std::map<unsigned, std::string> objects;
        const char* page_resources;
    };
    const Case cases[] = {
        {"directly", {{5, Form("/A Do q Q", "<< /XObject << /A 5 0 R >> >>")}}, "<< /XObject << /A 5 0 R >> >>"},
        {"through another form", {{5, Form("/B Do q Q")}, {6, Form("/A Do q Q")}},
         "<< /XObject << /A 5 0 R /B 6 0 R >> >>"},
    };
    for (const Case& c : cases) {
        PDFDoc doc = OpenBytes(PageFile("/A Do 1 w", c.page_resources, c.objects));
        TestHost host;
        Common::WarningCapture warnings;
        const std::vector<UInt8> bytes = host.Build(PageObj(doc));
        SDF::Obj* a = ObjOf(doc, 5);
        EXPECT_EQ(bytes, Bytes().Code(7).R(a).Code(70).F(1).Get()) << c.what;
        EXPECT_TRUE(warnings.Contains("Ignoring recursive FormX Object")) << c.what;
        EXPECT_EQ(host.m_parses[a], 1) << c.what;
        if (c.objects.size() == 1) {
            EXPECT_EQ(host.m_lists[a], Bytes().Code(15).Code(16).Get()) << c.what;
        } else {
            SDF::Obj* b = ObjOf(doc, 6);
            EXPECT_EQ(host.m_lists[a], Bytes().Code(7).R(b).Code(15).Code(16).Get()) << c.what;
            EXPECT_EQ(host.m_lists[b], Bytes().Code(15).Code(16).Get()) << c.what;
        }
    }
}

// A pattern that paints with itself gets, inside its own list, a white
// fill instead.
TEST(DispListNested, APatternThatPaintsWithItselfBecomesWhite) {
    const std::string pattern =
        "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
        "/Resources << /Pattern << /P 5 0 R >> >> /Length LEN >>\nstream\n/Pattern cs /P scn 0 0 5 5 re f\nendstream";
    PDFDoc doc = OpenBytes(PageFile("/Pattern cs 0.5 /P scn /P SCN", "<< /Pattern << /P 5 0 R >> >>", {{5, pattern}}));
    TestHost host;
    Common::WarningCapture warnings;
    const std::vector<UInt8> bytes = host.Build(PageObj(doc));
    SDF::Obj* p = ObjOf(doc, 5);
    ASSERT_EQ(bytes.size(), 9u + 25 + 21);
    EXPECT_EQ(bytes[9], 54);
    EXPECT_EQ(RefAt(bytes, 10), p);
    SDF::Obj* name = RefAt(bytes, 18);
    ASSERT_TRUE(name && name->IsName());
    EXPECT_STREQ(name->GetName(), "P");
    EXPECT_TRUE(host.m_refs.count(name));
    EXPECT_EQ(FloatAt(bytes, 26), 1.0f);
    EXPECT_EQ(FloatAt(bytes, 30), 0.5f);
    EXPECT_EQ(bytes[34], 60);
    EXPECT_EQ(FloatAt(bytes, 51), 0.0f);
    EXPECT_EQ(host.m_parses[p], 1);
    const std::vector<UInt8>& inner = host.m_lists[p];
    ASSERT_EQ(inner.size(), 9u + 13 + 17 + 1);
    EXPECT_EQ(std::vector<UInt8>(inner.begin() + 9, inner.begin() + 22),
              Bytes().Code(48).F(1).F(1).F(1).Get());
    EXPECT_TRUE(warnings.Contains("Recursive pattern detected.  Setting fill color to white instead"));
}

TEST(DispListNested, ASoftMaskGroupThatSetsItselfIsDropped) {
    PDFDoc doc = OpenBytes(PageFile("/GS gs", "<< /ExtGState << /GS 5 0 R >> >>",
                                    {{5, "<< /Type /ExtGState /SMask << /S /Luminosity /G 6 0 R >> >>"},
                                     {6, Form("/GS gs 0 0 1 1 re f", "<< /ExtGState << /GS 5 0 R >> >>")}}));
    TestHost host;
    Common::WarningCapture warnings;
    const std::vector<UInt8> bytes = host.Build(PageObj(doc));
    EXPECT_EQ(bytes, Bytes().Code(36).R(ObjOf(doc, 5)).Get());
    EXPECT_EQ(host.m_lists[ObjOf(doc, 6)], Bytes().Code(47).F(0).F(0).F(1).F(1).Code(11).Get());
    EXPECT_TRUE(warnings.Contains("Ignoring gs because of recursive SMask"));
}

// Glyph a selects its own font: inside its list the font stays the Type 3
// font (the content reader keeps it too) and the loop stops; the page keeps
// the font and glyph b is recorded.
TEST(DispListNested, AType3GlyphThatUsesItsOwnFontKeepsIt) {
    const std::string font =
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /FirstChar 97 /LastChar 98 "
        "/Widths [1 1] /Encoding << /Type /Encoding /Differences [97 /a /b] >> /CharProcs << /a 7 0 R /b 8 0 R >> "
        "/Resources << /Font << /T3 6 0 R >> >> >>";
    PDFDoc doc = OpenBytes(PageFile("BT /T3 10 Tf (ab) Tj ET", "<< /Font << /T3 6 0 R >> >>",
                                    {{6, font},
                                     {7, "<< /Length LEN >>\nstream\n1 0 d0 /T3 1 Tf\nendstream"},
                                     {8, "<< /Length LEN >>\nstream\n1 0 d0 0 0 1 1 re f\nendstream"}}));
    TestHost host;
    Common::WarningCapture warnings;
    const std::vector<UInt8> bytes = host.Build(PageObj(doc));
    SDF::Obj* t3 = ObjOf(doc, 6);
    ASSERT_EQ(bytes.size(), 1u + 13 + 9 + 1);
    EXPECT_EQ(bytes[1], 62);
    EXPECT_EQ(RefAt(bytes, 2), t3);
    EXPECT_EQ(FloatAt(bytes, 10), 10.0f);
    // Glyph procedures are keyed as the font hands them out: resolved.
    const std::vector<UInt8>& a = host.m_lists[ObjOf(doc, 7)->Resolve(true)];
    ASSERT_EQ(a.size(), 9u + 13);
    EXPECT_EQ(a[9], 62);
    EXPECT_EQ(RefAt(a, 10), t3);
    EXPECT_EQ(host.m_lists[ObjOf(doc, 8)->Resolve(true)].size(), 9u + 17 + 1);
}

// Readers waiting on the page see its records before the form is parsed.
TEST(DispListNested, PublishesBeforeEachNestedList) {
    PDFDoc doc = OpenBytes(PageFile("q q /A Do Q Q", "<< /XObject << /A 5 0 R >> >>", {{5, Form("0 g")}}));
    TestHost host;
    std::vector<std::size_t> seen;
    host.m_on_sub = [&](SDF::Obj*) { seen = host.m_top_sink->GetPublished(); };
    DispRecordVectorSink* sink = nullptr;
    const std::vector<UInt8> bytes = host.Build(PageObj(doc), &sink);
    EXPECT_EQ(bytes.size(), 13u);
    EXPECT_EQ(seen, (std::vector<std::size_t>{11}));
    // The page goes on in a fresh chunk after the form's list.
    EXPECT_EQ(sink->GetChunkCount(), 2u);
    EXPECT_EQ(sink->GetPublished().back(), 13u);
}

// The nested list is findable before the record naming it is readable: a
// reader that meets the form record at once must not find the list missing.
TEST(DispListNested, TheNestedListExistsBeforeItsRecordIsPublished) {
    PDFDoc doc = OpenBytes(PageFile("q /A Do Q", "<< /XObject << /A 5 0 R >> >>", {{5, Form("0 g")}}));
    TestHost host;
    host.Build(PageObj(doc));
    ASSERT_EQ(host.m_prepared.size(), 1u);
    EXPECT_EQ(host.m_prepared[0].first, host.m_subs.at(0));
    // Nothing of the top list was published yet when the list was made.
    EXPECT_EQ(host.m_prepared[0].second, 0u);
}

// A cancelled job records no nested list and the interruption goes on to
// the job.
TEST(DispListNested, ACancelledJobStartsNoNestedList) {
    PDFDoc doc = OpenBytes(PageFile("q", "<< /XObject << /A 5 0 R >> >>", {{5, Form("0 g")}}));
    TestHost host;
    auto sink = std::make_unique<DispRecordVectorSink>();
    DispRecordVectorSink* raw = sink.get();
    DispListBuilder builder(PageObj(doc), host, std::move(sink), ContentResources(), DispRecursionSet());
    builder.BeginContent();
    host.m_cancel = true;
    EXPECT_THROW(builder.BuildSubList(ObjOf(doc, 5), builder.GetResources()), InterruptedException);
    EXPECT_TRUE(host.m_subs.empty());
    EXPECT_TRUE(raw->GetBytes().empty());
    EXPECT_TRUE(raw->GetPublished().empty());
}

// A chain of distinct forms, each drawing the next, is cut at a fixed depth
// instead of running the job thread's stack out.
TEST(DispListNested, DeepChainsOfFormsAreCut) {
    std::map<unsigned, std::string> objects;
    constexpr unsigned kForms = 200;
    for (unsigned k = 0; k < kForms; ++k) {
        const unsigned n = 5 + k;
        objects[n] = Form("/N Do", "<< /XObject << /N " + std::to_string(n + 1) + " 0 R >> >>");
    }
    objects[5 + kForms] = Form("0 g");
    PDFDoc doc = OpenBytes(PageFile("/N Do", "<< /XObject << /N 5 0 R >> >>", objects));
    TestHost host;
    Common::WarningCapture warnings;
    const std::vector<UInt8> bytes = host.Build(PageObj(doc));
    EXPECT_EQ(bytes, Bytes().Code(7).R(ObjOf(doc, 5)).Get());
    EXPECT_TRUE(warnings.Contains("Content nesting deeper than 64 levels is cut"));
    EXPECT_LT(host.m_lists.size(), 70u);
}

}  // namespace
}  // namespace kzr::PDF::builder_testing
