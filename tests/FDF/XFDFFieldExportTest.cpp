// The "fields" element of the XFDF export: the exact markup of a form with
// every kind of field, the values our own import restores from it into a
// copy whose values were removed, and hostile field trees (loops, shared
// nodes, deep nesting, texts XML cannot hold) that still give well-formed
// XFDF.
#include "FDF/XFDFFieldExport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Common/Options/JSONOptionsBase.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Field.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "PDF/XFAParser.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/ExceptionText.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"
#include "XMLParserGen/XMLParser.h"

namespace kzr::FDF {
namespace {

using PDF::PDFDoc;
using SDF::Name;
using SDF::Obj;

// One page and a form: a text field "name" with markup characters and a
// line break (4), a check box "agree" (5), a radio group "size" with two
// widgets (6; 7, 8), a multi-select list "colours" (9), a combo box
// "fruit" (10), "address" with the kids "city" and "zip" (11; 12, 13, the
// zip without value), a push button (14), a signature (15), "group" whose
// only kid is a push button (16; 17) and a text field named in UTF-16
// (18).
std::map<unsigned, std::string> FieldExportFixture() {
    std::map<unsigned, std::string> o;
    o[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R 9 0 R 10 0 R 11 0 R 14 0 R "
           "15 0 R 16 0 R 18 0 R] /DA (/Helv 0 Tf 0 g) >> >>";
    o[2] = "<< /Type /Pages /Count 1 /Kids [3 0 R] >>";
    o[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
           "/Annots [4 0 R 5 0 R 7 0 R 8 0 R 9 0 R 10 0 R 12 0 R 13 0 R 14 0 R 15 0 R 17 0 R 18 0 R] >>";
    o[4] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Zo\\353 <&> \"q\"\\r\\nnext\\rlast) "
           "/Rect [50 700 300 720] /P 3 0 R >>";
    o[5] = "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Yes /AS /Yes /Rect [50 660 70 680] /P 3 0 R "
           "/AP << /N << /Yes 20 0 R /Off 21 0 R >> >> >>";
    o[6] = "<< /FT /Btn /Ff 49152 /T (size) /V /m /Kids [7 0 R 8 0 R] >>";
    o[7] = "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [50 620 66 636] /P 3 0 R /AS /Off "
           "/AP << /N << /s 20 0 R /Off 21 0 R >> >> >>";
    o[8] = "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [90 620 106 636] /P 3 0 R /AS /m "
           "/AP << /N << /m 20 0 R /Off 21 0 R >> >> >>";
    o[9] = "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 2097152 /T (colours) /Opt [(red) (green) (blue)] "
           "/V [(red) (blue)] /I [0 2] /Rect [50 480 250 570] /P 3 0 R >>";
    o[10] = "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (fruit) /Opt [[(a) (Apple)] [(b) (Banana)]] "
            "/V (b) /Rect [50 580 250 600] /P 3 0 R >>";
    o[11] = "<< /T (address) /Kids [12 0 R 13 0 R] >>";
    o[12] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (city) /Parent 11 0 R /V (Paris) /Rect [50 440 300 460] "
            "/P 3 0 R >>";
    o[13] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (zip) /Parent 11 0 R /Rect [50 410 300 430] /P 3 0 R >>";
    o[14] = "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (send) /Rect [50 380 120 400] /P 3 0 R >>";
    o[15] = "<< /Type /Annot /Subtype /Widget /FT /Sig /T (sig) /V << /Type /Sig >> /Rect [0 0 0 0] /P 3 0 R >>";
    o[16] = "<< /T (group) /Kids [17 0 R] >>";
    o[17] = "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (reset) /Parent 16 0 R /Rect [0 0 9 9] "
            "/P 3 0 R >>";
    o[18] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T <FEFF00E9007400E9> /V <FEFF20AC> /Rect [0 0 9 9] /P 3 0 R >>";
    o[20] = "<< /Type /XObject /Subtype /Form /BBox [0 0 16 16] /Length LEN >>\nstream\n0 0 m 16 16 l S\nendstream";
    o[21] = "<< /Type /XObject /Subtype /Form /BBox [0 0 16 16] /Length LEN >>\nstream\n\nendstream";
    return o;
}

// A catalog whose form lists the given fields, and the objects.
std::map<unsigned, std::string> FormOf(const std::string& fields, std::map<unsigned, std::string> objects) {
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields " + fields + " >> >>";
    objects[2] = "<< /Type /Pages /Count 0 /Kids [] >>";
    return objects;
}

// What our own XML reader makes of the text: "" when it reads to the end.
std::string ReadBackFailure(const std::string& xml) {
    Filters::ExtBufInputFilter input(reinterpret_cast<const unsigned char*>(xml.data()), xml.size());
    Filters::FilterReader reader(&input);
    return support::MessageOf([&] { XML::XMLParser(&reader, true).ReadToEnd(); });
}

std::string AsXfdf(const std::string& fields) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xfdf xmlns=\"http://ns.adobe.com/xfdf/\" "
           "xml:space=\"preserve\">" +
           fields + "<annots></annots></xfdf>";
}

// Every field node of the document with a name: object number -> node.
std::map<UInt32, Obj*> NamedNodes(PDFDoc& doc, const std::vector<UInt32>& numbers) {
    std::map<UInt32, Obj*> nodes;
    for (UInt32 n : numbers) nodes[n] = doc.GetSDFDoc()->GetObj(n);
    return nodes;
}

const std::vector<UInt32> kFieldExportValueNodes = {4, 5, 6, 9, 10, 12, 13, 18};

// The import refreshes the widgets of the choices it sets: appearances are
// made through the framework an initialised program has.
const bool g_field_export_refresh_installed = (PDF::Annots::InstallAppearanceRefresh(), true);

class XFDFFieldExportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PDF::Fnt::BuildBase14WidthTables(); }
    static void TearDownTestSuite() { PDF::Fnt::FreeBase14WidthTables(); }
};

TEST_F(XFDFFieldExportTest, WritesTheFieldTreeWithItsValues) {
    PDFDoc doc = PDF::testing::OpenObjects(FieldExportFixture());
    XFDFFieldExportCounts counts;
    const std::string fields = XFDFFieldsElement(*doc.GetSDFDoc(), &counts);
    EXPECT_EQ(fields,
              "<fields>"
              "<field name=\"name\"><value>Zo\xc3\xab &lt;&amp;&gt; &quot;q&quot;&#13;\nnext&#13;last</value></field>"
              "<field name=\"agree\"><value>Yes</value></field>"
              "<field name=\"size\"><value>m</value></field>"
              "<field name=\"colours\"><value>red</value><value>blue</value></field>"
              "<field name=\"fruit\"><value>b</value></field>"
              "<field name=\"address\"><field name=\"city\"><value>Paris</value></field></field>"
              "<field name=\"\xc3\xa9t\xc3\xa9\"><value>\xe2\x82\xac</value></field>"
              "</fields>");
    EXPECT_EQ(counts.m_fields, 8u);
    EXPECT_EQ(counts.m_values, 8u);
    EXPECT_EQ(counts.m_left_out, 0u);
    EXPECT_EQ(ReadBackFailure(AsXfdf(fields)), "");
}

// Export, merge into a copy without values, compare the values, export
// again: the XFDF texts are equal.
TEST_F(XFDFFieldExportTest, OurImportRestoresTheValues) {
    PDFDoc original = PDF::testing::OpenObjects(FieldExportFixture());
    const std::string first = XFDFFieldsElement(*original.GetSDFDoc());
    ASSERT_FALSE(first.empty());

    PDFDoc copy = PDF::testing::OpenObjects(FieldExportFixture());
    for (auto& [n, node] : NamedNodes(copy, kFieldExportValueNodes)) {
        node->Erase(Name("V"));
        node->Erase(Name("I"));
    }
    JSONOptionsBase set;
    const PDF::MergeXFDFOptions opts(&set);
    copy.MergeXFDF(AsXfdf(first), opts, false, nullptr);

    std::map<UInt32, Obj*> before = NamedNodes(original, kFieldExportValueNodes);
    for (auto& [n, node] : NamedNodes(copy, kFieldExportValueNodes)) {
        SCOPED_TRACE("object " + std::to_string(n));
        Obj* restored = node->FindObj(Name("V"));
        Obj* was = before[n]->FindObj(Name("V"));
        if (!was) {
            // Left out of the export, so not emptied by the import.
            EXPECT_EQ(restored, nullptr);
            continue;
        }
        ASSERT_NE(restored, nullptr);
        EXPECT_TRUE(PDF::ValuesEqual(was, restored));
        EXPECT_EQ(was->IsName(), restored->IsName());
    }
    // The multi-select list gets its selected indices back as well.
    Obj* indices = copy.GetSDFDoc()->GetObj(9)->FindObj(Name("I"));
    ASSERT_NE(indices, nullptr);
    EXPECT_TRUE(PDF::ValuesEqual(indices, before[9]->FindObj(Name("I"))));
    // The radio widget of the state shows it.
    EXPECT_EQ(std::string(copy.GetSDFDoc()->GetObj(8)->FindObj(Name("AS"))->GetName()), "m");

    EXPECT_EQ(XFDFFieldsElement(*copy.GetSDFDoc()), first);
}

// Hostile and unusual trees: what is written, and how many nodes are left
// out. Every output reads back through our XML reader.
TEST_F(XFDFFieldExportTest, HostileTreesGiveBoundedWellFormedOutput) {
    struct Case {
        const char* what;
        std::string fields;
        std::map<unsigned, std::string> objects;
        std::string expected;
        UInt64 left_out;
    } cases[] = {
        {"a /Kids loop", "[5 0 R]", {{5, "<< /FT /Tx /T (a) /Kids [5 0 R] >>"}}, "", 1},
        {"a loop below a value", "[5 0 R]",
         {{5, "<< /FT /Tx /T (a) /Kids [6 0 R] >>"}, {6, "<< /T (b) /V (x) /Kids [5 0 R] >>"}},
         "<fields><field name=\"a\"><field name=\"b\"><value>x</value></field></field></fields>", 1},
        {"a node listed twice", "[5 0 R 5 0 R]", {{5, "<< /FT /Tx /T (a) /V (x) >>"}},
         "<fields><field name=\"a\"><value>x</value></field></fields>", 1},
        {"a /Parent loop above the value", "[5 0 R]",
         {{5, "<< /T (a) /Parent 6 0 R >>"}, {6, "<< /FT /Tx /V (up) /Parent 7 0 R >>"}, {7, "<< /Parent 6 0 R >>"}},
         "<fields><field name=\"a\"><value>up</value></field></fields>", 0},
        {"characters XML cannot hold are dropped", "[5 0 R]",
         {{5, "<< /FT /Tx /T <FEFF0061000100620000> /V <FEFFD8000041001B0042DC00> >>"}},
         "<fields><field name=\"ab\"><value>AB</value></field></fields>", 0},
        {"a name value with an escape", "[5 0 R]", {{5, "<< /FT /Btn /T (c) /V /On#20it >>"}},
         "<fields><field name=\"c\"><value>On it</value></field></fields>", 0},
        {"values of other kinds", "[5 0 R 6 0 R 7 0 R]",
         {{5, "<< /FT /Tx /T (n) /V 3 >>"},
          {6, "<< /FT /Tx /T (d) /V << /A 1 >> >>"},
          {7, "<< /FT /Ch /T (l) /V [(x) 4 /y null] >>"}},
         "<fields><field name=\"n\"><value>3</value></field>"
         "<field name=\"l\"><value>x</value><value>y</value></field></fields>",
         0},
        {"a stream value", "[5 0 R]",
         {{5, "<< /FT /Tx /T (s) /V 6 0 R >>"}, {6, "<< /Length LEN >>\nstream\nstreamed\nendstream"}},
         "<fields><field name=\"s\"><value>streamed</value></field></fields>", 0},
        {"an unnamed node passes its kids up", "[5 0 R]",
         {{5, "<< /Kids [6 0 R] >>"}, {6, "<< /FT /Tx /T (k) /V (v) /Parent 5 0 R >>"}},
         "<fields><field name=\"k\"><value>v</value></field></fields>", 0},
        {"a field without type keeps its value", "[5 0 R]", {{5, "<< /T (u) /V (v) >>"}},
         "<fields><field name=\"u\"><value>v</value></field></fields>", 0},
        {"an intermediate value of its own", "[5 0 R]",
         {{5, "<< /FT /Tx /T (p) /V (top) /Kids [6 0 R] >>"}, {6, "<< /T (k) /Parent 5 0 R >>"}},
         "<fields><field name=\"p\"><value>top</value><field name=\"k\"><value>top</value></field></field></fields>",
         0},
        {"entries that are no fields", "[null 7 (x) 5 0 R 99 0 R]", {{5, "<< /FT /Tx /T (a) /V (x) >>"}},
         "<fields><field name=\"a\"><value>x</value></field></fields>", 0},
        {"/Fields that is no array", "<< >>", {}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PDFDoc doc = PDF::testing::OpenObjects(FormOf(c.fields, c.objects));
        XFDFFieldExportCounts counts;
        const std::string fields = XFDFFieldsElement(*doc.GetSDFDoc(), &counts);
        EXPECT_EQ(fields, c.expected);
        EXPECT_EQ(counts.m_left_out, c.left_out);
        EXPECT_EQ(ReadBackFailure(AsXfdf(fields)), "");
    }
}

// The import empties a field whose element holds no value, so a field
// without one is not written at all, and a branch left with nothing is
// dropped; an empty value is a value and is written.
TEST_F(XFDFFieldExportTest, LeavesOutFieldsWithoutValue) {
    struct Case {
        const char* what;
        std::string fields;
        std::map<unsigned, std::string> objects;
        std::string expected;
    } cases[] = {
        {"no /V, among fields with one", "[5 0 R 6 0 R 7 0 R]",
         {{5, "<< /FT /Tx /T (a) /V (x) >>"}, {6, "<< /FT /Tx /T (b) >>"}, {7, "<< /FT /Tx /T (c) /V () >>"}},
         "<fields><field name=\"a\"><value>x</value></field><field name=\"c\"><value></value></field></fields>"},
        {"values that hold no text", "[5 0 R 6 0 R 7 0 R 8 0 R]",
         {{5, "<< /FT /Tx /T (a) /V null >>"},
          {6, "<< /FT /Ch /T (b) /V [] >>"},
          {7, "<< /FT /Ch /T (c) /V [null << >>] >>"},
          {8, "<< /FT /Tx /T (d) /V true >>"}},
         ""},
        {"a check box and a radio group without /V", "[5 0 R 6 0 R]",
         {{5, "<< /FT /Btn /T (cb) /AS /Off >>"}, {6, "<< /FT /Btn /Ff 49152 /T (r) /Kids [7 0 R] >>"},
          {7, "<< /Subtype /Widget /Parent 6 0 R /AS /Off >>"}},
         ""},
        {"a branch whose fields all lack a value", "[5 0 R 8 0 R]",
         {{5, "<< /T (top) /Kids [6 0 R] >>"},
          {6, "<< /T (mid) /Parent 5 0 R /Kids [7 0 R] >>"},
          {7, "<< /FT /Tx /T (leaf) /Parent 6 0 R >>"},
          {8, "<< /FT /Tx /T (other) /V (o) >>"}},
         "<fields><field name=\"other\"><value>o</value></field></fields>"},
        {"a kid without value beside one with its own", "[5 0 R]",
         {{5, "<< /FT /Tx /T (p) /Kids [6 0 R 7 0 R] >>"}, {6, "<< /T (k) /Parent 5 0 R >>"},
          {7, "<< /T (w) /V (own) /Parent 5 0 R >>"}},
         "<fields><field name=\"p\"><field name=\"w\"><value>own</value></field></field></fields>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PDFDoc doc = PDF::testing::OpenObjects(FormOf(c.fields, c.objects));
        XFDFFieldExportCounts counts;
        EXPECT_EQ(XFDFFieldsElement(*doc.GetSDFDoc(), &counts), c.expected);
        // Nothing failed: a field without value is no loss.
        EXPECT_EQ(counts.m_left_out, 0u);
    }
}

// A chain deeper than the nesting limit: written down to the limit, the
// rest left out, and the output still reads back.
TEST_F(XFDFFieldExportTest, DeepTreesStopAtTheNestingLimit) {
    const unsigned levels = kMaxXFDFFieldNesting + 10;
    std::map<unsigned, std::string> objects;
    for (unsigned k = 0; k < levels; ++k) {
        const unsigned n = 10 + k;
        objects[n] = k + 1 < levels ? "<< /FT /Tx /T (f) /V (v) /Kids [" + std::to_string(n + 1) + " 0 R] >>"
                                    : "<< /FT /Tx /T (f) /V (v) >>";
    }
    PDFDoc doc = PDF::testing::OpenObjects(FormOf("[10 0 R]", objects));
    XFDFFieldExportCounts counts;
    const std::string fields = XFDFFieldsElement(*doc.GetSDFDoc(), &counts);
    EXPECT_EQ(counts.m_fields, UInt64(kMaxXFDFFieldNesting));
    EXPECT_EQ(counts.m_left_out, 1u);
    EXPECT_EQ(ReadBackFailure(AsXfdf(fields)), "");
}

// Run-length data decoding to count copies of "a" (128 a run).
std::string RunsOfA(UInt64 count) {
    std::string data;
    for (UInt64 i = 0; i < count / 128; ++i) data += "\x81" "a";
    return data + "\x80";
}

// Fields sharing one stream value, or streams inflating far past their
// size in the file: the texts of an export stop at the budget, the nodes
// past it are left out, and what is left out is not decoded whole.
TEST_F(XFDFFieldExportTest, ValueTextsStopAtTheBudget) {
    struct Case {
        const char* what;
        UInt64 decoded;  // bytes of the shared stream
        unsigned fields;
        UInt64 written;
        UInt64 left_out;
    } cases[] = {
        {"the second copy passes the budget", 40u << 20, 3, 1, 2},
        {"one stream larger than the budget, named a thousand times", 100u << 20, 1000, 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<unsigned, std::string> objects;
        std::string list = "[";
        for (unsigned k = 0; k < c.fields; ++k) {
            objects[10 + k] = "<< /FT /Tx /T (f" + std::to_string(k) + ") /V 5 0 R >>";
            list += std::to_string(10 + k) + " 0 R ";
        }
        objects[5] = "<< /Filter /RunLengthDecode /Length LEN >>\nstream\n" + RunsOfA(c.decoded) + "\nendstream";
        PDFDoc doc = PDF::testing::OpenObjects(FormOf(list + "]", objects));
        XFDFFieldExportCounts counts;
        const std::string fields = XFDFFieldsElement(*doc.GetSDFDoc(), &counts);
        EXPECT_EQ(counts.m_fields, c.written);
        EXPECT_EQ(counts.m_left_out, c.left_out);
        EXPECT_LE(fields.size(), kMaxXFDFFieldTextBytes + 4096);
    }
}

// A value queued from XFA data is not the document's: the stored /V is
// what goes out (a check box's XFA "0" names no state of its widgets).
TEST_F(XFDFFieldExportTest, WritesStoredValuesNotXFAData) {
    PDF::InstallXFADataLoader();
    std::map<unsigned, std::string> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] /XFA [(datasets) 8 0 R] >> >>"},
        {2, "<< /Type /Pages /Count 0 /Kids [] >>"},
        {5, "<< /T (form1[0]) /Kids [6 0 R 7 0 R] >>"},
        {6, "<< /FT /Btn /T (cb[0]) /V /Off /Parent 5 0 R >>"},
        {7, "<< /FT /Tx /T (t[0]) /V (stored) /Parent 5 0 R >>"},
        {8, "<< /Length LEN >>\nstream\n<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\">"
            "<xfa:data><form1><cb>0</cb><t>queued</t></form1></xfa:data></xfa:datasets>\nendstream"},
    };
    PDFDoc doc = PDF::testing::OpenObjects(objects);
    // The queue is there: the form layer reads the XFA value.
    Obj* queued = PDF::Field(doc.GetSDFDoc()->GetObj(7)).GetValue();
    ASSERT_NE(queued, nullptr);
    EXPECT_EQ(queued->GetAsPDFText(), "queued");
    EXPECT_EQ(XFDFFieldsElement(*doc.GetSDFDoc()),
              "<fields><field name=\"form1[0]\"><field name=\"cb[0]\"><value>Off</value></field>"
              "<field name=\"t[0]\"><value>stored</value></field></field></fields>");
}

// The exported text, hostile names and values included, parses in
// Python's xml.etree and xmllint, and names the fields as written.
TEST_F(XFDFFieldExportTest, OtherParsersReadTheExport) {
    KZR_REQUIRE_TOOL("xmllint");
    if (support::RunCommand({support::Python(), "-c", "import xml.etree.ElementTree"}).status != 0)
        KZR_SKIP_MISSING("python3 with xml.etree");
    std::map<unsigned, std::string> objects = FieldExportFixture();
    objects[19] = "<< /FT /Tx /T <FEFF003C0026FFFF0009> /V <FEFF0001001F00740061006200090065006E0064> >>";
    objects[1].replace(objects[1].find("18 0 R]"), 7, "18 0 R 19 0 R]");
    PDFDoc doc = PDF::testing::OpenObjects(objects);
    support::ScratchDir dir;
    const std::string path = dir.Write("fields.xfdf", AsXfdf(XFDFFieldsElement(*doc.GetSDFDoc())));
    const support::CommandResult lint = support::RunCommand({"xmllint", "--noout", "--nonet", path});
    EXPECT_EQ(lint.status, 0) << lint.output;
    const char* script =
        "import sys, xml.etree.ElementTree as ET\n"
        "ns = '{http://ns.adobe.com/xfdf/}'\n"
        "def walk(e, prefix):\n"
        "    for f in e.findall(ns + 'field'):\n"
        "        name = prefix + f.get('name')\n"
        "        print(name + '=' + '|'.join(v.text or '' for v in f.findall(ns + 'value')))\n"
        "        walk(f, name + '.')\n"
        "walk(ET.parse(sys.argv[1]).getroot().find(ns + 'fields'), '')\n";
    const support::CommandResult read = support::RunCommand({support::Python(), dir.Write("read.py", script), path});
    ASSERT_EQ(read.status, 0) << read.output;
    EXPECT_EQ(read.output,
              "name=Zo\xc3\xab <&> \"q\"\r\nnext\rlast\nagree=Yes\nsize=m\ncolours=red|blue\nfruit=b\naddress=\n"
              "address.city=Paris\n\xc3\xa9t\xc3\xa9=\xe2\x82\xac\n<&\t=tab\tend\n");
}

}  // namespace
}  // namespace kzr::FDF
