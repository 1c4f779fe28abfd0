// The records the builder writes for each operator, byte for byte, and the
// operators that write nothing; refs, the operands handed to the job, the
// content-end cases and contents arrays.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BuilderTestUtil.h"
#include "Common/WarningCapture.h"
#include "PDF/DispCache/DispListRecord.h"
#include "PDF/DispCache/InterruptedException.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF::builder_testing {
namespace {

struct BuilderOperatorCase {
    const char* content;
    Bytes expected;
    const char* warning = nullptr;
};

std::vector<BuilderOperatorCase> BuilderBuilderOperatorCases() {
    std::vector<BuilderOperatorCase> cases;
    auto add = [&](const char* content, Bytes expected, const char* warning = nullptr) {
        cases.push_back({content, std::move(expected), warning});
    };
    // Operators without operands.
    add("b b* B B* BT EMC ET f F f* h n q Q s S T* W W*",
        Bytes().Code(0).Code(1).Code(2).Code(3).Code(6).Code(9).Code(10).Code(11).Code(11).Code(12).Code(38)
            .Code(14).Code(15).Code(16).Code(17).Code(18).Code(24).Code(71).Code(72));
    add("10 20 30 40 re", Bytes().Code(47).F(10).F(20).F(30).F(40));
    add("1 0 0 1 5.5 -7 cm", Bytes().Code(29).D(1).D(0).D(0).D(1).D(5.5).D(-7));
    add("2 0 0 2 10 20 Tm", Bytes().Code(64).D(2).D(0).D(0).D(2).D(10).D(20));
    add("[3 1] 0 d", Bytes().Code(32).F(2).F(3).F(1).F(0));
    add("[] 5 d", Bytes().Code(32).F(0).F(5));
    add("0.5 g 0.25 G 3 i 1 j 2 J 10 M 4 w",
        Bytes().Code(35).F(0.5f).Code(37).F(0.25f).Code(39).F(3).Code(40).F(1).Code(41).F(2).Code(46).F(10)
            .Code(70).F(4));
    // j and J keep their value; only Tr is truncated before it is stored.
    add("1.5 j 2.7 Tr", Bytes().Code(40).F(1.5f).Code(65).F(2));
    add("12 TL 1 Tc 2 Ts 3 Tw 90 Tz",
        Bytes().Code(63).F(12).Code(61).F(1).Code(66).F(2).Code(67).F(3).Code(68).F(90));
    add("1 2 Td 3 4 TD 5 6 m 7 8 l 9 10 d0",
        Bytes().Code(20).F(1).F(2).Code(21).F(3).F(4).Code(45).F(5).F(6).Code(44).F(7).F(8).Code(33).F(9).F(10));
    add("0.1 0.2 0.3 rg 1 0 0 RG", Bytes().Code(48).F(0.1f).F(0.2f).F(0.3f).Code(50).F(1).F(0).F(0));
    add("0 1 0 1 k 1 1 1 1 K", Bytes().Code(42).F(0).F(1).F(0).F(1).Code(43).F(1).F(1).F(1).F(1));
    add("1 2 3 4 v 5 6 7 8 y", Bytes().Code(69).F(1).F(2).F(3).F(4).Code(73).F(5).F(6).F(7).F(8));
    add("1 2 3 4 5 6 c", Bytes().Code(28).F(1).F(2).F(3).F(4).F(5).F(6));
    add("1 0 0 0 1 1 d1", Bytes().Code(34).F(1).F(0).F(0).F(0).F(1).F(1));
    add("0.5 sc 1 0 0 sc 0 0 0 1 sc", Bytes().Code(51).F(0.5f).Code(52).F(1).F(0).F(0).Code(53).F(0).F(0).F(0).F(1));
    add("0.5 SC 1 0 0 SC 0 0 0 1 SC", Bytes().Code(56).F(0.5f).Code(57).F(1).F(0).F(0).Code(58).F(0).F(0).F(0).F(1));
    add("0.5 0.5 sc", Bytes().Code(55).F(2).F(0.5f).F(0.5f), "Invalid number of arguments for sc operator.");
    add("1 2 3 4 5 SC", Bytes().Code(59).F(5).F(1).F(2).F(3).F(4).F(5), "Invalid number of arguments for SC operator.");
    add("0.1 0.2 scn 7 SCN", Bytes().Code(55).F(2).F(0.1f).F(0.2f).Code(59).F(1).F(7));
    add("/AbsoluteColorimetric ri /RelativeColorimetric ri /Saturation ri /Perceptual ri /Other ri",
        Bytes().Code(49).F(0).Code(49).F(1).Code(49).F(2).Code(49).F(3).Code(49).F(4));
    // Too few operands, or of the wrong kind: nothing.
    add("10 20 30 re 1 2 3 4 5 cm (x) g /N 1 l 1 ri 1 d [1 (x)] 0 d", Bytes());
    add("BX EX /Tag foo EX", Bytes());
    // A number beyond the float range saturates instead of converting
    // with undefined behaviour.
    add("1000000000000000000000000000000000000000000000000000000000000.5 w", Bytes().Code(70).F(3.40282347e38f));
    // An exponent and an integer beyond 32 bits keep their values; a token
    // with other bytes after its number reads as 0.
    add("1e2 99999999999 m 2.5E-1 7x l", Bytes().Code(45).F(100).F(99999999999.0f).Code(44).F(0.25f).F(0));
    // Extra operands below the ones an operator takes are ignored.
    add("9 9 1 2 m", Bytes().Code(45).F(1).F(2));
    // endstream ends the list.
    add("q endstream Q", Bytes().Code(15));
    return cases;
}

TEST(DispListBuilder, WritesEachOperatorsRecordExactly) {
    for (const BuilderOperatorCase& c : BuilderBuilderOperatorCases()) {
        PDFDoc doc = OpenBytes(PageFile(c.content));
        TestHost host;
        Common::WarningCapture warnings;
        const std::vector<UInt8> bytes = host.Build(PageObj(doc));
        EXPECT_EQ(bytes, c.expected.Get()) << c.content;
        if (c.warning) {
            EXPECT_TRUE(warnings.Contains(c.warning)) << c.content;
        }
    }
}

TEST(DispListBuilder, EdgeSizesOfTheFormat) {
    struct SizeCase {
        const char* content;
        std::size_t size;
    };
    const SizeCase cases[] = {
        {"10 20 30 40 re", 17},
        {"1 0 0 1 0 0 cm", 49},
        {"[3 1] 0 d", 17},
    };
    for (const SizeCase& c : cases) {
        PDFDoc doc = OpenBytes(PageFile(c.content));
        TestHost host;
        EXPECT_EQ(host.Build(PageObj(doc)).size(), c.size) << c.content;
    }
}

// BT, Tf with a font name and the size 12, Tj with one string and ET give
// the codes 6, 62, 22 and 10; the font is the page's resource and the string
// is an operand the job keeps.
TEST(DispListBuilder, TextRecordsNameTheFontAndTheStringOperand) {
    PDFDoc doc = OpenBytes(PageFile("BT /F1 12 Tf (Hi) Tj 1 2 (x) \" [(a) 5 (b)] TJ (q) ' ET",
                                    "<< /Font << /F1 5 0 R >> >>",
                                    {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}}));
    TestHost host;
    const std::vector<UInt8> bytes = host.Build(PageObj(doc));
    ASSERT_EQ(bytes.size(), 1u + 13 + 9 + 17 + 9 + 9 + 1);
    EXPECT_EQ(bytes[0], 6);
    EXPECT_EQ(bytes[1], 62);
    EXPECT_EQ(RefAt(bytes, 2), ObjOf(doc, 5));
    EXPECT_EQ(FloatAt(bytes, 10), 12.0f);
    EXPECT_EQ(bytes[14], 22);
    SDF::Obj* hi = RefAt(bytes, 15);
    ASSERT_TRUE(hi && hi->IsString());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(hi->GetBuffer()), hi->Size()), "Hi");
    EXPECT_EQ(bytes[23], 26);
    EXPECT_TRUE(RefAt(bytes, 24)->IsString());
    EXPECT_EQ(FloatAt(bytes, 32), 1.0f);
    EXPECT_EQ(FloatAt(bytes, 36), 2.0f);
    EXPECT_EQ(bytes[40], 23);
    SDF::Obj* array = RefAt(bytes, 41);
    ASSERT_TRUE(array && array->IsArray());
    EXPECT_EQ(array->Size(), 3u);
    EXPECT_EQ(bytes[49], 25);
    EXPECT_EQ(bytes[58], 10);
    // Every ref the list names was registered with the job; the operands
    // are the job's to keep.
    for (std::size_t at : {2u, 15u, 24u, 41u, 50u}) EXPECT_TRUE(host.m_refs.count(RefAt(bytes, at))) << at;
    for (std::size_t at : {15u, 24u, 41u, 50u}) {
        EXPECT_NE(std::find(host.m_kept.begin(), host.m_kept.end(), RefAt(bytes, at)), host.m_kept.end()) << at;
    }
}

TEST(DispListBuilder, AMissingFontIsReplacedWithAWarning) {
    PDFDoc doc = OpenBytes(PageFile("BT /Nope 9 Tf ET"));
    TestHost host;
    Common::WarningCapture warnings;
    const std::vector<UInt8> bytes = host.Build(PageObj(doc));
    ASSERT_EQ(bytes.size(), 15u);
    EXPECT_EQ(bytes[1], 62);
    SDF::Obj* font = RefAt(bytes, 2);
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->IsDict());
    EXPECT_TRUE(warnings.Contains("Font reference not found"));
}

TEST(DispListBuilder, ColourSpacesAreNamesResourcesOrArrays) {
    PDFDoc doc = OpenBytes(PageFile("/DeviceRGB cs /CS0 CS /Missing cs [/Indexed /DeviceRGB 1 <000000FFFFFF>] cs 5 cs",
                                    "<< /ColorSpace << /CS0 [/CalRGB << /WhitePoint [1 1 1] >>] >> >>"));
    TestHost host;
    const std::vector<UInt8> bytes = host.Build(PageObj(doc));
    ASSERT_EQ(bytes.size(), 27u);
    EXPECT_EQ(bytes[0], 30);
    SDF::Obj* rgb = RefAt(bytes, 1);
    ASSERT_TRUE(rgb && rgb->IsName());
    EXPECT_STREQ(rgb->GetName(), "DeviceRGB");
    EXPECT_EQ(bytes[9], 31);
    SDF::Obj* page_resources = Page::FindInheritedResources(PageObj(doc));
    SDF::Obj* cs0 = page_resources->FindObj(SDF::Name("ColorSpace"))->FindObj(SDF::Name("CS0"));
    EXPECT_EQ(RefAt(bytes, 10), cs0);
    EXPECT_EQ(bytes[18], 30);
    SDF::Obj* indexed = RefAt(bytes, 19);
    ASSERT_TRUE(indexed && indexed->IsArray());
    EXPECT_EQ(indexed->Size(), 4u);
}

TEST(DispListBuilder, MarkedContentResolvesNamedProperties) {
    PDFDoc doc = OpenBytes(PageFile("/OC /P1 BDC EMC /Span << /MCID 0 >> BDC EMC /Tag BMC EMC /T MP /T /P1 DP",
                                    "<< /Properties << /P1 5 0 R >> >>",
                                    {{5, "<< /Type /OCG /Name (L) >>"}}));
    TestHost host;
    const std::vector<UInt8> bytes = host.Build(PageObj(doc));
    ASSERT_EQ(bytes.size(), 25u + 1 + 25 + 1 + 9 + 1 + 9 + 25);
    EXPECT_EQ(bytes[0], 4);
    EXPECT_STREQ(RefAt(bytes, 1)->GetName(), "OC");
    EXPECT_STREQ(RefAt(bytes, 9)->GetName(), "P1");
    EXPECT_EQ(RefAt(bytes, 17), ObjOf(doc, 5));
    EXPECT_EQ(bytes[26], 4);
    EXPECT_TRUE(RefAt(bytes, 35)->IsDict());
    EXPECT_EQ(RefAt(bytes, 43), nullptr);
    EXPECT_EQ(bytes[52], 5);
    EXPECT_EQ(bytes[62], 13);
    EXPECT_EQ(bytes[71], 8);
    EXPECT_EQ(RefAt(bytes, 88), ObjOf(doc, 5));
}

// Missing resources of Do, sh and scn skip the operator, as the content
// reader skips it; the list goes on.
TEST(DispListBuilder, MissingResourcesSkipTheirOperator) {
    for (const char* content : {"q /X Do Q", "q /S sh Q", "q /P scn Q", "q /P SCN Q"}) {
        PDFDoc doc = OpenBytes(PageFile(content));
        TestHost host;
        auto sink = std::make_unique<DispRecordVectorSink>();
        DispRecordVectorSink* raw = sink.get();
        DispListBuilder builder(PageObj(doc), host, std::move(sink), ContentResources(), DispRecursionSet());
        builder.BeginContent();
        EXPECT_NO_THROW(builder.ParseAll()) << content;
        EXPECT_EQ(raw->GetBytes(), Bytes().Code(15).Code(16).Get()) << content;
    }
    // A missing property list: the marked content is recorded without one.
    PDFDoc doc = OpenBytes(PageFile("/T /P BDC EMC"));
    TestHost host;
    const std::vector<UInt8> bytes = host.Build(PageObj(doc));
    ASSERT_EQ(bytes.size(), 25u + 1);
    EXPECT_EQ(bytes[0], 4);
    EXPECT_STREQ(RefAt(bytes, 1)->GetName(), "T");
    EXPECT_STREQ(RefAt(bytes, 9)->GetName(), "P");
    EXPECT_EQ(RefAt(bytes, 17), nullptr);
}

TEST(DispListBuilder, GraphicsStatesAndShadingsNameTheirResources) {
    PDFDoc doc = OpenBytes(PageFile("/G0 gs /None gs /Sh sh",
                                    "<< /ExtGState << /G0 5 0 R >> /Shading << /Sh 6 0 R >> >>",
                                    {{5, "<< /Type /ExtGState /LW 2 >>"},
                                     {6, "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] "
                                         "/Function << /FunctionType 2 /Domain [0 1] /N 1 >> >>"}}));
    TestHost host;
    const std::vector<UInt8> bytes = host.Build(PageObj(doc));
    EXPECT_EQ(bytes, Bytes().Code(36).R(ObjOf(doc, 5)).Code(19).R(ObjOf(doc, 6)).Get());
    EXPECT_TRUE(host.m_subs.empty());
}

TEST(DispListBuilder, ACancelledJobStopsAtTheNextOperator) {
    PDFDoc doc = OpenBytes(PageFile("q Q"));
    TestHost host;
    host.m_cancel = true;
    EXPECT_THROW(host.Build(PageObj(doc)), InterruptedException);
}

// A contents array: an element that is no stream is skipped, an operand
// left open at the end of one stream goes on in the next.
TEST(DispListBuilder, ContentArraysReadOnInTheNextStream) {
    std::map<unsigned, std::string> objects;
    objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents [4 0 R 5 0 R 6 0 R 7 0 R] >>";
    objects[4] = "<< /Length LEN >>\nstream\nq\nendstream";
    objects[5] = "<< /NotAStream true >>";
    objects[6] = "<< /Length LEN >>\nstream\n1 2 m [(a)\nendstream";
    objects[7] = "<< /Length LEN >>\nstream\n(b)] TJ Q\nendstream";
    PDFDoc doc = OpenObjects(objects);
    TestHost host;
    const std::vector<UInt8> bytes = host.Build(PageObj(doc));
    ASSERT_EQ(bytes.size(), 1u + 9 + 9 + 1);
    EXPECT_EQ(bytes[0], 15);
    EXPECT_EQ(bytes[1], 45);
    EXPECT_EQ(bytes[10], 23);
    SDF::Obj* array = RefAt(bytes, 11);
    ASSERT_TRUE(array && array->IsArray());
    EXPECT_EQ(array->Size(), 2u);
    EXPECT_EQ(bytes[19], 16);
}

// The data ending inside an operand of the last stream ends the list; the
// records before it stay.
TEST(DispListBuilder, AnOperandOpenAtTheEndEndsTheList) {
    PDFDoc doc = OpenBytes(PageFile("q [1 2"));
    TestHost host;
    EXPECT_EQ(host.Build(PageObj(doc)), Bytes().Code(15).Get());
    EXPECT_TRUE(host.m_top->IsContentEnd());
}

// A second '[' before the text array closed: TJ with the inner array's
// three elements, and the warning.
TEST(DispListBuilder, ASecondBracketBeforeTJIsMended) {
    PDFDoc doc = OpenBytes(PageFile("BT [[(a) (b) 5] TJ ET"));
    TestHost host;
    Common::WarningCapture warnings;
    const std::vector<UInt8> bytes = host.Build(PageObj(doc));
    ASSERT_EQ(bytes.size(), 11u);
    EXPECT_EQ(bytes[1], 23);
    SDF::Obj* array = RefAt(bytes, 2);
    ASSERT_TRUE(array && array->IsArray());
    ASSERT_EQ(array->Size(), 3u);
    EXPECT_TRUE(array->GetAt(0)->IsString());
    EXPECT_TRUE(array->GetAt(2)->IsNumber());
    EXPECT_TRUE(warnings.Contains("Bad arr"));
    EXPECT_EQ(bytes[10], 10);
}

// Every 252nd operator publishes what is committed; so do the start of
// each turn and the end.
TEST(DispListBuilder, PublishesEvery252ndOperator) {
    std::string content;
    for (int i = 0; i < 600; ++i) content += "q ";
    PDFDoc doc = OpenBytes(PageFile(content));
    TestHost host;
    DispRecordVectorSink* sink = nullptr;
    const std::vector<UInt8> bytes = host.Build(PageObj(doc), &sink);
    ASSERT_EQ(bytes.size(), 600u);
    EXPECT_EQ(sink->GetPublished(), (std::vector<std::size_t>{252, 504, 600}));
}

// A record that does not fit the rest of a chunk starts a fresh one; the
// commit point before it is published.
TEST(DispListBuilder, AFullChunkIsReplacedAtOnce) {
    PDFDoc doc = OpenBytes(PageFile("q q q 1 2 3 4 re"));
    TestHost host;
    host.m_chunk = 3;
    DispRecordVectorSink* sink = nullptr;
    const std::vector<UInt8> bytes = host.Build(PageObj(doc), &sink);
    EXPECT_EQ(bytes.size(), 20u);
    // q q q fill the first chunk, re its own, and a full chunk is replaced.
    EXPECT_EQ(sink->GetChunkCount(), 4u);
    EXPECT_EQ(sink->GetPublished().front(), 3u);
}

}  // namespace
}  // namespace kzr::PDF::builder_testing
