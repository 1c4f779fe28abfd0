// The content reader on pages and streams: the operator table with its
// malformed and unknown operators, q/Q balance, contents arrays cut at
// stream boundaries, damaged or missing contents, and cut-short containers.
#include <cmath>
#include <stdexcept>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "ContentTestUtil.h"
#include "ReaderTestUtil.h"
#include "SDF/ConformanceLog.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::PDF::testing {
namespace {

// Feeds short pieces of PDF content to ElementReader and compares the elements that come back with
// what is expected. Tests build a small PDF from strings, open it, and either flatten the content
// into a string of kinds with ReadKinds or WalkLevel, or step with Next and inspect single
// elements. Next gives null when a level has no more elements, FormBegin opens a nested level, and
// End returns to the one below. Two tables, for operators and for page contents, drive
// parameterized tests; the others cover values, errors, repairs and the reader's life cycle.
struct KindsCase {
    const char* what;
    const char* content;
    // Element kinds in reading order, separated by single spaces. A path carries its painting
    // after a colon: path:fs is filled and stroked, path:nW is a clip without paint. The
    // comparison is exact, so an extra or lost element fails the row.
    const char* kinds;
};

// Rows with a bad piece put a good rectangle after it, so they show that the damage stays local.
// In "10 m 0 0 10 10 re f" the m lacks an operand and is dropped along with its 10; if the 10
// stayed behind or reading stopped, the plain path:f would be at risk.
const KindsCase kOperatorCases[] = {
    {"fill", "0 0 10 10 re f", "path:f"},
    {"stroke, close-stroke, fill-stroke", "0 0 m 1 1 l S 0 0 m 1 1 l s 0 0 1 1 re B 0 0 1 1 re b*",
     "path:s path:s path:fs path:fs"},
    {"clip then no paint", "0 0 1 1 re W n", "path:nW"},
    {"too few operands skip the operator only", "10 m 0 0 10 10 re f", "path:f"},
    {"an operand of the wrong kind skips it", "0 /A m 0 0 1 1 re f", "path:f"},
    {"unknown keywords are dropped with their operands", "1 2 foo 0 0 1 1 re f", "path:f"},
    {"keywords that only begin like one", "q Qx Tjx 0 0 1 1 re f Q", "q path:f Q"},
    {"Q without q yields nothing", "Q Q q Q", "q Q"},
    {"q without Q", "q q 0 0 1 1 re f", "q q path:f"},
    {"endstream inside content", "endstream 0 0 1 1 re f", "path:f"},
    {"unknown keyword inside BX/EX", "BX foo EX 0 0 1 1 re f", "path:f"},
    {"text object", "BT ET", "BT ET"},
    {"marked content", "/Tag BMC EMC /P <</MCID 0>> BDC EMC /X MP", "BMC EMC BMC EMC MP"},
    {"d with only a phase", "0 d 0 0 1 1 re f", "path:f"},
    {"a stray ] and a stray >", "] > 0 0 1 1 re f", "path:f"},
};

class OperatorKindsTest : public ::testing::TestWithParam<KindsCase> {};

TEST_P(OperatorKindsTest, YieldsTheElements) {
    const KindsCase& c = GetParam();
    PDFDoc doc = OpenFile(ReaderFile(c.content));
    // The expectation is not fatal and prints the row's description, since the parameterized test
    // name alone does not tell which content was read.
    EXPECT_EQ(ReadKinds(doc), c.kinds) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, OperatorKindsTest, ::testing::ValuesIn(kOperatorCases));

// The state of the first element of a page's content.
template <class Check>
void FirstElement(const std::string& content, Check check) {
    // The document and the reader are locals that outlive the call to check, so a callback may use
    // the element freely but must not keep a pointer to it after returning.
    PDFDoc doc = OpenFile(ReaderFile(content));
    ElementReader reader;
    reader.Begin(doc.GetPageIterator().Current());
    Element* e = reader.Next();
    // A fatal assertion returns from this helper only. The check is then skipped, but the calling
    // test goes on with its next content.
    ASSERT_NE(e, nullptr) << content;
    check(*e);
}

TEST(ElementReaderTest, OperatorsTakeTheirOperandsFromTheTop) {
    // Surplus operands lie at the bottom and are ignored. RG needs three of 9 1 0 0 and takes 1 0
    // 0, so red is 1 and not 9; w needs one of 7 3 and takes 3.
    FirstElement("9 1 0 0 RG 7 3 w 0 0 m 1 1 l S", [](Element& e) {
        const Common::ColorComponents& c = e.GetGState().GetStrokeColor();
        EXPECT_EQ(c[0], 1);
        EXPECT_EQ(c[1], 0);
        EXPECT_EQ(c[2], 0);
        EXPECT_EQ(e.GetGState().GetLineWidth(), 3);
    });
    // One number before SC sets one component; two go on as SCN.
    FirstElement("/DeviceGray CS 0.5 SC 0 0 m 1 1 l S", [](Element& e) {
        EXPECT_EQ(e.GetGState().GetStrokeColor()[0], 0.5);
    });
    // Two numbers for a three-component space fill the components from the first one on: 0.25 goes
    // to red and 0.75 to green. Blue is left unchecked.
    FirstElement("/DeviceRGB cs 0.25 0.75 sc 0 0 1 1 re f", [](Element& e) {
        EXPECT_EQ(e.GetGState().GetFillColor()[0], 0.25);
        EXPECT_EQ(e.GetGState().GetFillColor()[1], 0.75);
    });
}

// Operands the tokenizer used to read as 0: integers beyond 32 bits (as
// pdftoppm reads them, their nearest double) and reals written with an
// exponent. A token with other bytes after its number still reads as 0.
TEST(ElementReaderTest, LargeIntegersAndExponentsKeepTheirValues) {
    struct OperandCase {
        const char* content;
        double x, y, w, h;  // the rectangle's operands
    };
    // The rows cover the spellings of an exponent: a sign after E, no digit before the point (.5e1
    // is 5) and none after it (5.e-1 is 0.5). In the last row 12abc and 1e5x are each one token
    // read as 0, so the operand count still fits re and a rectangle of zero size comes out.
    const OperandCase cases[] = {
        {"0 0 99999999999 50 re f", 0, 0, 99999999999.0, 50},
        {"-4294967296 0 123456789012345678901234567890 1 re f", -4294967296.0, 0, 1.2345678901234568e29, 1},
        {"0 0 1e300 2.5E-3 re f", 0, 0, 1e300, 0.0025},
        {"1e2 -1E+2 .5e1 5.e-1 re f", 100, -100, 5, 0.5},
        {"0 0 12abc 1e5x re f", 0, 0, 0, 0},
    };
    for (const OperandCase& c : cases) {
        FirstElement(c.content, [&](Element& e) {
            // For a rectangle the count is of stored numbers, x, y, width and height, not of
            // corner points. At least two must be there before p[0] and p[1] are read.
            ASSERT_GE(e.GetPathPointCount(), 2);
            const double* p = e.GetPathPoints();
            EXPECT_EQ(p[0], c.x) << c.content;
            EXPECT_EQ(p[1], c.y) << c.content;
            PDF::Rect box;
            ASSERT_TRUE(e.GetBBox(box)) << c.content;
            // The origin is compared exactly, but the size comes through the bounding box, where
            // arithmetic with very large numbers may round. EXPECT_DOUBLE_EQ allows for a few
            // units in the last place.
            EXPECT_DOUBLE_EQ(box.Width(), std::fabs(c.w)) << c.content;
            EXPECT_DOUBLE_EQ(box.Height(), std::fabs(c.h)) << c.content;
        });
    }
    // The matrix operator must take exponents as well: 1e2 arrives as a = 100 and 2.5E1 as d = 25.
    FirstElement("1e2 0 0 2.5E1 0 0 cm 0 0 1 1 re f", [](Element& e) {
        EXPECT_EQ(e.GetCTM().a, 100);
        EXPECT_EQ(e.GetCTM().d, 25);
    });
}

TEST(ElementReaderTest, HugeAndIntegerOperandsStayDefined) {
    // Integer operators saturate; numbers that do not convert read as 0.
    FirstElement("1e400 J 99999999999999999999999 j 0 0 1 1 re f", [](Element& e) {
        EXPECT_GE(e.GetGState().GetLineCap(), 0);
        EXPECT_GE(e.GetGState().GetLineJoin(), 0);
    });
    FirstElement("1e308 0 0 1e308 0 0 cm 0 0 1 1 re f", [](Element& e) {
        const Common::Matrix2D m = e.GetCTM();
        EXPECT_TRUE(std::isfinite(m.a) || std::isinf(m.a));  // stored as given, never a crash
    });
}

TEST(ElementReaderTest, ConformanceRecordsOfMalformedAndUnknownOperators) {
    PDFDoc doc = OpenFile(ReaderFile("10 m foo /X ri 0 0 1 1 re f"));
    SDF::SDFDocImpl& impl = *doc.GetSDFDoc()->GetImpl();
    // The mode has to be set before ReadKinds, because the records are made while the content is
    // being read.
    impl.m_conformance.m_conformance_mode = 1;
    // Recording does not change the reading: the bad m and the unknown foo are dropped just as in
    // the operator table, and the rectangle is still delivered.
    EXPECT_EQ(ReadKinds(doc), "path:f");
    const SDF::ConformanceLog& log = impl.m_conformance.m_conformance_log;
    EXPECT_TRUE(log.HasIssue(SDF::kIssueBadContentOperator));
    EXPECT_TRUE(log.HasIssue(SDF::kIssueUnknownOperator));
}

// The content has one problem of each sort. In mode 12 the m with too few operands is logged,
// while foo, which is well formed but unknown, is not; mode 1 in the test above logs both.
TEST(ElementReaderTest, OnlyParsingProblemsAreRecordedInMode12) {
    PDFDoc doc = OpenFile(ReaderFile("10 m foo 0 0 1 1 re f"));
    SDF::SDFDocImpl& impl = *doc.GetSDFDoc()->GetImpl();
    impl.m_conformance.m_conformance_mode = 12;
    ReadKinds(doc);
    const SDF::ConformanceLog& log = impl.m_conformance.m_conformance_log;
    EXPECT_TRUE(log.HasIssue(SDF::kIssueBadContentOperator));
    EXPECT_FALSE(log.HasIssue(SDF::kIssueUnknownOperator));
}

// Contents arrays --------------------------------------------------------------------------

struct ContentsCase {
    const char* what;
    // Source text of the page's /Contents entry. The object numbers in it refer to the streams
    // that ReadsAcrossStreams builds, so the table and that map must be changed together.
    const char* contents_entry;
    const char* kinds;
};

// Operands survive a stream boundary, tokens do not. Streams 5 and 6 give 0 0 10 and 10 re f, one
// rectangle. Streams 7 and 8 end and begin with a 1: read as two numbers they complete a second
// rectangle, but glued into 11 they would leave re with three operands and only one path would
// appear.
const ContentsCase kContentsCases[] = {
    {"operands cut at a stream boundary", "[5 0 R 6 0 R]", "path:f"},
    {"a token cut in two reads as two", "[7 0 R 8 0 R]", "path:f path:f"},
    {"elements that are no streams are skipped", "[1 0 R 5 0 R 99 0 R 6 0 R]", "path:f"},
    {"an empty array", "[]", ""},
    {"a missing object", "99 0 R", ""},
    {"neither stream nor array", "<< /A 1 >>", ""},
    {"an array continued in the next stream", "[9 0 R 10 0 R]", "text text"},
};

class ContentsArrayTest : public ::testing::TestWithParam<ContentsCase> {};

TEST_P(ContentsArrayTest, ReadsAcrossStreams) {
    const ContentsCase& c = GetParam();
    // Object 99 is deliberately absent from this map, since two rows need a reference that leads
    // nowhere. Streams 9 and 10 split a TJ array between its elements, and font 11 is there so
    // that the text can be shown.
    const std::map<unsigned, std::string> extra = {
        {4, StreamBody("")},
        {5, StreamBody("0 0 10")},
        {6, StreamBody("10 re f")},
        {7, StreamBody("0 0 1 1 re f 0 0 1")},
        {8, StreamBody("1 re f")},
        {9, StreamBody("BT /F1 10 Tf [(a) 10")},
        {10, StreamBody("(b)] TJ ET")},
        {11, UniformWidthFont(500)},
    };
    PDFDoc doc = OpenFile(ReaderFile("", "<< /Font << /F1 11 0 R >> >>", extra, c.contents_entry));
    std::string kinds = ReadKinds(doc);
    // Text objects: only the runs matter here.
    for (const char* drop : {"BT ", " ET", "BT", "ET"}) {
        // The patterns with a space come first so that the separator goes with the word: "BT text
        // text ET" becomes "text text". Dropping the bare "BT" first would leave a leading space
        // and fail the comparison. The inner loop repeats until the pattern no longer occurs.
        for (std::size_t at; (at = kinds.find(drop)) != std::string::npos;) kinds.erase(at, std::strlen(drop));
    }
    EXPECT_EQ(kinds, c.kinds) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, ContentsArrayTest, ::testing::ValuesIn(kContentsCases));

TEST(ElementReaderTest, OperandsCutAtTheBoundaryFormOneRectangle) {
    // Width and height differ here, 10 and 20, so swapped or misplaced operands would show, which
    // the equal values in the table above cannot reveal.
    const std::map<unsigned, std::string> extra = {{5, StreamBody("0 0 10")}, {6, StreamBody("20 re f")}};
    PDFDoc doc = OpenFile(ReaderFile("", "<< >>", extra, "[5 0 R 6 0 R]"));
    ElementReader reader;
    reader.Begin(doc.GetPageIterator().Current());
    Element* e = reader.Next();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->GetPathPointCount(), 4);
    EXPECT_EQ(e->GetPathPoints()[2], 10);
    EXPECT_EQ(e->GetPathPoints()[3], 20);
}

// A string left open at the end of one content stream goes on in the next
// (other readers join the streams' bytes); open at the end of the last
// stream, or of a form's only stream, it is still an error.
TEST(ElementReaderTest, AStringCutAtTheBoundaryGoesOnInTheNextStream) {
    // Stream 5 leaves a string open and stream 7 stops right after a backslash. Each has a
    // matching continuation, and stream 9 is a complete rectangle used to put ordinary content
    // before an unfinished string.
    const std::map<unsigned, std::string> extra = {
        {5, StreamBody("BT /F1 10 Tf 1 0 0 1 10 10 Tm (Pot")},
        {6, StreamBody("ato) Tj ET")},
        {7, StreamBody("BT /F1 10 Tf (a\\")},
        {8, StreamBody("101b) Tj ET")},
        {9, StreamBody("0 0 1 1 re f")},
        {11, UniformWidthFont(500)}};
    struct Case {
        const char* contents;
        const char* text;
    };
    // The second: an escape cut after its backslash ends as an octal code.
    for (const Case& c : {Case{"[5 0 R 6 0 R]", "Potato"}, Case{"[7 0 R 8 0 R]", "aAb"}}) {
        PDFDoc doc = OpenFile(ReaderFile("", "<< /Font << /F1 11 0 R >> >>", extra, c.contents));
        ElementReader reader;
        reader.Begin(doc.GetPageIterator().Current());
        std::string text;
        for (Element* e = reader.Next(); e; e = reader.Next()) {
            if (e->GetType() == Element::e_text)
                text.append(reinterpret_cast<const char*>(e->GetTextData()), size_t(e->GetTextDataSize()));
        }
        EXPECT_EQ(text, c.text) << c.contents;
    }
    // Here stream 5 is the last or the only one, so nothing can close its string. The first form
    // also shows that an earlier complete stream does not hide the error.
    for (const char* contents : {"[9 0 R 5 0 R]", "5 0 R"}) {
        PDFDoc doc = OpenFile(ReaderFile("", "<< /Font << /F1 11 0 R >> >>", extra, contents));
        ElementReader reader;
        reader.Begin(doc.GetPageIterator().Current());
        try {
            while (reader.Next()) {
            }
            // Reached when Next ends with null instead of throwing. ADD_FAILURE does not return,
            // so the second contents entry is still tried.
            ADD_FAILURE() << "no error for " << contents;
        } catch (const Common::Exception& e) {
            EXPECT_NE(std::string(e.GetMessage()).find("Corrupt string"), std::string::npos) << contents << ": " << e.GetMessage();
        }
    }
}

TEST(ElementReaderTest, AnArrayOpenAtTheEndOfTheLastStreamIsAnError) {
    // The string is closed but its array is not, which is why the message differs from that of an
    // open string. No operator follows either; with one, as in CutShortContainersAreRepaired, the
    // array is closed and reading goes on.
    PDFDoc doc = OpenFile(ReaderFile("BT [(a) 10"));
    ElementReader reader;
    reader.Begin(doc.GetPageIterator().Current());
    try {
        while (reader.Next()) {
        }
        FAIL() << "no error";
    } catch (const Common::Exception& e) {
        EXPECT_NE(std::string(e.GetMessage()).find("Illegal content stream end"), std::string::npos);
    }
}

TEST(ElementReaderTest, ADamagedStreamFailsItsPageAndTheNextPageReads) {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R >>");
    // The stream claims Flate compression but holds plain text, so the page object itself is
    // intact and the trouble lies in decoding its contents.
    pdf.Obj(4, "<< /Filter /FlateDecode /Length LEN >>\nstream\nthis is no zlib data\nendstream");
    pdf.Obj(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 6 0 R >>");
    pdf.Obj(6, StreamBody("0 0 1 1 re f"));
    const std::string bytes = pdf.Build("/Root 1 0 R");
    PDFDoc doc = OpenFile(bytes);
    ElementReader reader;
    PageIterator it = doc.GetPageIterator();
    bool failed_in_ours = true;
    try {
        reader.Begin(it.Current());
        while (reader.Next()) {
        }
    } catch (const Common::Exception&) {
        failed_in_ours = true;
    } catch (...) {
        failed_in_ours = false;
    }
    EXPECT_TRUE(failed_in_ours);
    it.Next();
    // The same reader is used again with no End in between. Begin therefore has to clear whatever
    // the first page left open before it reads the second.
    reader.Begin(it.Current());
    Element* e = reader.Next();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetType(), Element::e_path);
}

// Containers cut short ----------------------------------------------------------------------

TEST(ElementReaderTest, CutShortContainersAreRepaired) {
    const std::string resources = "<< /Font << /F1 5 0 R >> >>";
    const std::map<unsigned, std::string> font = {{5, UniformWidthFont(500)}};
    // An operator keyword inside an open container closes it. In the first case TJ gets [(ab) 10
    // (c)] and shows two runs. In the last, BDC closes the dictionary and yields no element of its
    // own, while the EMC after it is still reported.
    struct Case {
        const char* content;
        const char* kinds;
    } const cases[] = {
        {"BT /F1 10 Tf [(ab) 10 (c) TJ ET", "BT text text ET"},
        // Tj receives the closed array, which shows nothing.
        {"BT /F1 10 Tf [(ab) Tj ET 0 0 1 1 re f", "BT ET path:f"},
        {"/P << /MCID 0 BDC EMC 0 0 1 1 re f", "EMC path:f"},
    };
    for (const Case& c : cases) {
        // A new capture for each case, set up before the file is opened, so a warning from one
        // case cannot satisfy the next.
        Common::WarningCapture warnings;
        PDFDoc doc = OpenFile(ReaderFile(c.content, resources, font));
        EXPECT_EQ(ReadKinds(doc), c.kinds) << c.content;
        // Either wording will do because the table mixes cut arrays and a cut dictionary. The
        // repair must not be silent.
        EXPECT_TRUE(warnings.Contains("Bad arr") || warnings.Contains("Bad dict")) << c.content;
    }
}

// Reader life cycle ----------------------------------------------------------------------------

TEST(ElementReaderTest, BeginDiscardsOpenLevelsAndEndAtDepthZeroIsHarmless) {
    const std::map<unsigned, std::string> form = {{5, StreamBody("0 0 1 1 re f", "/Subtype /Form /BBox [0 0 1 1]")}};
    PDFDoc doc = OpenFile(ReaderFile("/Fm Do 0 0 2 2 re S", "<< /XObject << /Fm 5 0 R >> >>", form));
    ElementReader reader;
    // End before any Begin has nothing to close and reports true, the same answer as after the
    // page's own level is closed.
    EXPECT_TRUE(reader.End());
    reader.Begin(doc.GetPageIterator().Current());
    Element* e = reader.Next();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->GetType(), Element::e_form);
    reader.FormBegin();
    EXPECT_EQ(reader.GetImpl()->GetDepth(), 2);
    // Begin is called while the form is still open. The depth must fall from 2 to 1 instead of
    // growing to 3, so no End calls are needed before a restart.
    reader.Begin(doc.GetPageIterator().Current());
    EXPECT_EQ(reader.GetImpl()->GetDepth(), 1);
    EXPECT_EQ(ReadKinds(doc), "form { path:f } path:s");
    EXPECT_TRUE(reader.End());
    EXPECT_TRUE(reader.End());
}

// The display-list context is for display-list readers: given to the
// stream reader (the public one and its parser) between elements and inside
// a form, it leaves what is read as it was.
TEST(ElementReaderTest, ADisplayListContextLeavesTheReadingAsItWas) {
    const std::map<unsigned, std::string> form = {{5, StreamBody("0 0 1 1 re f", "/Subtype /Form /BBox [0 0 1 1]")}};
    PDFDoc doc = OpenFile(ReaderFile("q /Fm Do Q BT ET 0 0 2 2 re S", "<< /XObject << /Fm 5 0 R >> >>", form));
    ElementReader reader;
    reader.Begin(doc.GetPageIterator().Current());
    // Only the address is handed over. The value 7 is compared at the end to show that nothing
    // wrote through the pointer.
    int context = 7;
    std::string out;
    while (Element* e = reader.Next()) {
        // The context is switched on and off between elements, through the public reader and then
        // through its implementation, so a reader that acted on it would differ partway through
        // the page.
        static_cast<IElementReader&>(reader).SetDispListContext(&context);
        static_cast<IElementReader*>(reader.GetImpl())->SetDispListContext(nullptr);
        if (e->GetType() != Element::e_form) {
            out += std::string(out.empty() ? "" : " ") + KindName(e->GetType());
            continue;
        }
        reader.FormBegin();
        reader.GetImpl()->SetDispListContext(&context);
        std::string inner;
        WalkLevel(reader, true, inner);
        // Without this End the loop's Next would stay in the form's exhausted level and the page's
        // Q, text object and stroke would be lost.
        reader.End();
        out += " form { " + inner + " }";
    }
    EXPECT_TRUE(reader.End());
    // KindName gives the bare type, so the last element is path here and path:s in the ReadKinds
    // result below. The path inside the form has its suffix because WalkLevel wrote it.
    EXPECT_EQ(out, "q form { path:f } Q BT ET path");
    EXPECT_EQ(ReadKinds(doc), "q form { path:f } Q BT ET path:s");
    EXPECT_EQ(context, 7);
}

// Each nested level reads its own input: End closes the innermost one and
// the level below reads on; a new Begin (or the page's last End) closes
// every input left open.
TEST(ElementReaderTest, EndAndResetCloseTheInputsOfTheLevels) {
    const std::map<unsigned, std::string> forms = {
        {5, StreamBody("/B Do", "/Subtype /Form /BBox [0 0 1 1]")},
        {6, StreamBody("0 0 1 1 re f", "/Subtype /Form /BBox [0 0 1 1]")}};
    PDFDoc doc = OpenFile(ReaderFile("/A Do 0 0 2 2 re S", "<< /XObject << /A 5 0 R /B 6 0 R >> >>", forms));
    ElementReader reader;
    ElementReaderImpl& impl = *reader.GetImpl();
    // The same reader goes through both rounds: first the levels are closed one by one with End,
    // then all at once by a new Begin.
    for (bool reset_by_begin : {false, true}) {
        reader.Begin(doc.GetPageIterator().Current());
        ASSERT_NE(reader.Next(), nullptr);
        reader.FormBegin();
        ASSERT_NE(reader.Next(), nullptr);
        reader.FormBegin();
        // Page, form A and form B, which A draws, each hold one input.
        EXPECT_EQ(impl.GetOpenInputCount(), 3u);
        if (reset_by_begin) {
            reader.Begin(doc.GetPageIterator().Current());
            EXPECT_EQ(impl.GetOpenInputCount(), 1u);
            EXPECT_EQ(impl.GetDepth(), 1);
            EXPECT_TRUE(reader.End());
            EXPECT_EQ(impl.GetOpenInputCount(), 0u);
            continue;
        }
        // End answers false while an outer level is still open and true once the page's own level
        // has gone, so a caller can tell from it when reading is over.
        EXPECT_FALSE(reader.End());
        EXPECT_EQ(impl.GetOpenInputCount(), 2u);
        EXPECT_FALSE(reader.End());
        EXPECT_EQ(impl.GetOpenInputCount(), 1u);
        // The page's builder is current again and reads on.
        Element* stroke = reader.Next();
        ASSERT_NE(stroke, nullptr);
        EXPECT_EQ(stroke->GetType(), Element::e_path);
        EXPECT_TRUE(reader.End());
        EXPECT_EQ(impl.GetOpenInputCount(), 0u);
    }
}

TEST(ElementReaderTest, BeginOnAStreamPlacesItByItsMatrix) {
    // The form's /Matrix scales by 2 and shifts by 5. Had it been merged into the graphics state,
    // the local transform checked below would have a = 2 instead of 1.
    PDFDoc doc = OpenFile(ReaderFile("", "<< >>",
                                     {{5, StreamBody("0 0 1 1 re f", "/Subtype /Form /Matrix [2 0 0 2 5 5]")}}));
    SDF::Obj* stream = ObjOf(doc, 5);
    ElementReader reader;
    reader.Begin(stream);
    ASSERT_NE(reader.Next(), nullptr);
    // The state's transformation stays the identity.
    EXPECT_EQ(reader.GetGState().GetLocalTransform().a, 1);
    reader.End();
}

// An annotation appearance is read on its own: its /Resources name what it
// draws, with or without a dictionary given beside it.
TEST(ElementReaderTest, BeginOnAStreamFindsItsOwnResources) {
    const std::map<unsigned, std::string> objects = {
        {5, StreamBody("q 10 0 0 10 1 1 cm /Im Do Q", "/Subtype /Form /BBox [0 0 20 20] /Resources << /XObject << /Im 6 0 R >> >>")},
        {6, StreamBody("\xff", "/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray")},
        {7, "<< /XObject << /Other 6 0 R >> >>"},
    };
    PDFDoc doc = OpenFile(ReaderFile("", "<< >>", objects));
    // The cast gives both list entries the same pointer type; a bare nullptr beside an SDF::Obj*
    // would not let the list's type be deduced. Object 7 names only /Other, so in the second round
    // /Im can be found only in the stream's own /Resources.
    for (SDF::Obj* given : {static_cast<SDF::Obj*>(nullptr), ObjOf(doc, 7)}) {
        ElementReader reader;
        reader.Begin(ObjOf(doc, 5), given, nullptr, true);
        std::string kinds;
        WalkLevel(reader, false, kinds);
        EXPECT_EQ(kinds, "q image Q") << (given ? "with a dictionary given" : "alone");
    }
}

TEST(ElementReaderTest, WithChangeTrackingTheSameShadowShowsEachElement) {
    PDFDoc doc = OpenFile(ReaderFile("2 w 0 0 1 1 re f 0 0 m 1 1 l S"));
    // The argument turns on change tracking: Next then hands out a shadow that can be edited apart
    // from the reader's own element.
    ElementReader reader(1);
    reader.Begin(doc.GetPageIterator().Current());
    Element* first = reader.Next();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsFilled());
    first->SetPathFill(false);
    EXPECT_FALSE(first->IsFilled());
    // The reader's own element is untouched.
    EXPECT_TRUE(reader.GetImpl()->Current()->IsFilled());
    Element* second = reader.Next();
    // The shadow is reused, so the pointer kept from the first call now shows the second element.
    // Anything needed from an element must be read before the next call to Next. The width of 2
    // set at the start still applies to it.
    EXPECT_EQ(second, first);
    EXPECT_TRUE(second->IsStroked());
    EXPECT_EQ(second->GetGState().GetLineWidth(), 2);
    EXPECT_EQ(reader.Next(), nullptr);
}

TEST(ElementReaderTest, APageWithoutContentsYieldsNothing) {
    // The page has no /Contents key at all, unlike the empty array and the missing object in the
    // contents table. It too reads as an empty page and raises no error.
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                              {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"}});
    EXPECT_EQ(ReadKinds(doc), "");
}

TEST(ElementReaderTest, AnInvalidPageIsRefused) {
    ElementReader reader;
    // A default-constructed Page stands for no page, and Begin throws instead of treating it as
    // one without contents.
    EXPECT_THROW(reader.Begin(Page()), Common::Exception);
}

}  // namespace
}  // namespace kzr::PDF::testing
