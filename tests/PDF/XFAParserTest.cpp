/*
 * Checks how the values in a form's XFA data reach its fields, first through whole documents and
 * then through the path and matching functions alone. The document tests build a small PDF in
 * memory, open it and read the table of deferred values that belongs to the document, where values
 * wait until ApplyDeferredFieldValues writes them into the field dictionaries. The later tests
 * need no PDF: they run ParseXFAData over a packet in memory, or push path elements by hand, and
 * watch the occurrence counters, the one-entry cache and the step budget. Two tests also use qpdf,
 * to check saved output and to make an encrypted input.
 */
#include "PDF/XFAParser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "PDF/Annots/FieldValues.h"
#include "PDF/Field.h"
#include "PDF/PDFDoc.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocInternal.h"
#include "SDF/Str.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"
#include "XMLParserGen/XMLParser.h"

namespace kzr::PDF {
namespace {

using SDF::Name;
using SDF::Obj;
using Table = std::map<std::string, std::string>;

// Test data goes between these two strings and so becomes the children of xfa:data. A case can
// still leave that element by closing and reopening xfa:data in its own text, as the one with
// xfa:other does.
const char* const kDataOpen =
    "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><xfa:data>";
const char* const kDataClose = "</xfa:data></xfa:datasets>";

std::string Packet(const std::string& data) { return kDataOpen + data + kDataClose; }

// A one-page PDF whose form has a field tree made from the full names (a
// node per dotted part, terminal text fields) and, when xfa is not empty,
// the /XFA entry as given, which may name the streams of `streams` as
// objects 100, 101, ...
std::string FormPdf(const std::vector<std::string>& names, const std::string& xfa,
                    const std::vector<std::string>& streams = {}) {
    // One field dictionary to be written. A parent of 0 means a root field, which works because
    // field object numbers start at 10.
    struct Node {
        std::string part;
        int parent = 0;
        std::vector<int> kids;
    };
    std::map<int, Node> nodes;
    std::vector<int> roots;
    // Objects 1 to 4 are the catalog, form, page tree and page, and the XFA streams start at 100.
    // This leaves 10 to 99 for field nodes, so a form of more than 90 nodes would run into the
    // stream numbers.
    int next = 10;
    for (const std::string& name : names) {
        int parent = 0;
        std::size_t start = 0;
        // The last part has no dot after it, so dot becomes the name's size and start ends one
        // past it, which stops the loop. For "form1[0].Name[0]", 16 characters long, start goes 0,
        // 9, 17. Every dot splits here, with no escape, so "Na.me[0]" makes two nodes, "Na" and
        // "me[0]".
        while (start <= name.size()) {
            std::size_t dot = name.find('.', start);
            if (dot == std::string::npos) dot = name.size();
            const std::string part = name.substr(start, dot - start);
            start = dot + 1;
            // A part already present under the same parent is reused, so names with a common
            // beginning share their upper nodes. "form1[0].page1[0].Name[0]" and
            // "form1[0].page1[0].Name[1]" give nodes 10 and 11 once, then 12 and 13 as the two
            // kids of 11.
            std::vector<int>& siblings = parent ? nodes[parent].kids : roots;
            int found = 0;
            for (int kid : siblings)
                if (nodes[kid].part == part) found = kid;
            if (!found) {
                found = next++;
                nodes[found] = Node{part, parent, {}};
                (parent ? nodes[parent].kids : roots).push_back(found);
            }
            parent = found;
        }
    }
    auto refs = [](const std::vector<int>& list) {
        std::string out = "[";
        for (int n : list) out += std::to_string(n) + " 0 R ";
        return out + "]";
    };
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 3 0 R /AcroForm 2 0 R >>");
    pdf.Obj(2, "<< /Fields " + refs(roots) + (xfa.empty() ? "" : " /XFA " + xfa) + " >>");
    pdf.Obj(3, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
    pdf.Obj(4, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 200] >>");
    for (const auto& [number, node] : nodes) {
        std::string dict = "<< /T (" + node.part + ")";
        if (node.parent) dict += " /Parent " + std::to_string(node.parent) + " 0 R";
        if (node.kids.empty()) {
            dict += " /FT /Tx";
        } else {
            dict += " /Kids " + refs(node.kids);
        }
        pdf.Obj(unsigned(number), dict + " >>");
    }
    // Stream i becomes object 100 + i, the number that the /XFA text passed by the caller must
    // use.
    for (std::size_t i = 0; i < streams.size(); ++i)
        pdf.Obj(100 + unsigned(i), "<< /Length LEN >>\nstream\n" + streams[i] + "\nendstream");
    return pdf.Build("/Root 1 0 R");
}

// The usual case: one "datasets" packet after a template.
std::string DataPdf(const std::vector<std::string>& names, const std::string& data) {
    // The datasets pair stands second, so these tests also need the reader to get past a packet of
    // another name.
    return FormPdf(names, "[(template) 100 0 R (datasets) 101 0 R]", {"<template/>", Packet(data)});
}

PDFDoc Open(const std::string& bytes) {
    return PDFDoc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
}

// Gives the document's own table by reference, not a copy, so a test can empty it and see whether
// something fills it again.
SDF::DeferredFieldValues& Values(PDFDoc& doc) { return SDF::GetDeferredFieldValues(*doc.GetSDFDoc()->GetImpl()); }

// A null value or one of another type turns into a marker text. The comparison then fails with a
// readable table instead of dereferencing null.
Table TableOf(PDFDoc& doc) {
    Table out;
    for (const auto& [name, value] : Values(doc))
        out[name.ConvertToUtf8()] = value && value->IsString() ? value->GetAsPDFText() : "<not a string>";
    return out;
}

class XFAParserTest : public ::testing::Test {
protected:
    // Runs once, before the first test of this suite opens a document. The XFAPathTest and
    // XFABoundsTest suites do without it because they call the binding functions directly.
    static void SetUpTestSuite() { InstallXFADataLoader(); }
};

// The data is placed inside xfa:data, and expected is the whole table: a field that gets no value
// must be missing from it, not present with an empty text.
struct BindCase {
    const char* what;
    std::vector<std::string> fields;
    std::string data;
    Table expected;
};

TEST_F(XFAParserTest, DataElementsBindToTheFieldsTheirPathsName) {
    // Several cases turn on path length. In "<Name>A</Name><a><Name></Name></a>" the path
    // form1[0].Name[0] first gives A to the field form1[0].a[0].Name[0]. The longer path
    // form1[0].a[0].Name[0] then matches the same field, and its empty text removes A. Written as
    // "<Name/>", the inner element only advances the counter, and A stays.
    const std::vector<BindCase> cases = {
        {"repeated elements take [0], [1]",
         {"form1[0].page1[0].Name[0]", "form1[0].page1[0].Name[1]"},
         "<form1><page1><Name>A</Name><Name>B</Name></page1></form1>",
         {{"form1[0].page1[0].Name[0]", "A"}, {"form1[0].page1[0].Name[1]", "B"}}},
        {"the index counts per parent occurrence",
         {"form1[0].p[0].Name[0]", "form1[0].p[1].Name[0]"},
         "<form1><p><Name>A</Name></p><p><Name>B</Name></p></form1>",
         {{"form1[0].p[0].Name[0]", "A"}, {"form1[0].p[1].Name[0]", "B"}}},
        {"extra middle parts in the field name",
         {"form1[0].#subform[0].page1[0].Name[0]"},
         "<form1><page1><Name>A</Name></page1></form1>",
         {{"form1[0].#subform[0].page1[0].Name[0]", "A"}}},
        {"the first parts must be equal", {"form1.Name"}, "<form1><Name>A</Name></form1>", {}},
        {"middle parts must all occur, in order",
         {"form1[0].b[0].a[0].Name[0]"},
         "<form1><a><b><Name>A</Name></b></a></form1>",
         {}},
        {"the k-th field of one base takes index k",
         {"form1[0].x[0].Name[0]", "form1[0].y[0].Name[1]"},
         "<form1><Name>A</Name><Name>B</Name></form1>",
         {{"form1[0].x[0].Name[0]", "A"}, {"form1[0].y[0].Name[1]", "B"}}},
        {"an empty-element tag only takes an index",
         {"form1[0].Name[0]", "form1[0].Name[1]"},
         "<form1><Name/><Name>B</Name></form1>",
         {{"form1[0].Name[1]", "B"}}},
        {"a start tag with its end removes the value a shorter path stored",
         {"form1[0].a[0].Name[0]"},
         "<form1><Name>A</Name><a><Name></Name></a></form1>",
         {}},
        {"the same element as an empty-element tag keeps it",
         {"form1[0].a[0].Name[0]"},
         "<form1><Name>A</Name><a><Name/></a></form1>",
         {{"form1[0].a[0].Name[0]", "A"}}},
        {"text in several pieces is one value",
         {"form1[0].Name[0]"},
         "<form1><Name>A&amp;B\nsecond line&#x263A;</Name></form1>",
         {{"form1[0].Name[0]", "A&B\nsecond line\xE2\x98\xBA"}}},
        {"a shorter path does not replace a longer one's value",
         {"form1[0].a[0].Name[0]"},
         "<form1><a><Name>X</Name></a><Name>Y</Name></form1>",
         {{"form1[0].a[0].Name[0]", "X"}}},
        {"a longer path replaces a shorter one's value",
         {"form1[0].a[0].Name[0]"},
         "<form1><Name>Y</Name><a><Name>X</Name></a></form1>",
         {{"form1[0].a[0].Name[0]", "X"}}},
        {"a dotted element name stands for one part",
         {"form1[0].Na.me[0]", "form1[0].Na\\[0]"},
         "<form1><Na.me>A</Na.me></form1>",
         {}},
        {"indentation after a child is no value",
         {"form1[0].page1[0].Name[0]", "form1[0].page1[0].Name[1]"},
         "\n  <form1>\n    <page1>\n      <Name>A</Name>\n      <Name>B</Name>\n    </page1>\n  </form1>\n",
         {{"form1[0].page1[0].Name[0]", "A"}, {"form1[0].page1[0].Name[1]", "B"}}},
        {"children of the data root's siblings are not data",
         {"form1[0].Name[0]"},
         "<form1><Name>A</Name></form1></xfa:data><xfa:other><form1><Name>Z</Name></form1></xfa:other><xfa:data>",
         {{"form1[0].Name[0]", "A"}}},
    };
    // Each case gets a document of its own, so occurrence counts and stored values cannot carry
    // over from one case to the next.
    for (const BindCase& c : cases) {
        PDFDoc doc = Open(DataPdf(c.fields, c.data));
        EXPECT_EQ(TableOf(doc), c.expected) << c.what;
    }
}

TEST_F(XFAParserTest, TheWidgetsOfOneFieldCountOnce) {
    // Name[0] has two widgets without /T, which the field walk visits each.
    SDF::testing::PdfFixture pdf;
    // Built by hand because FormPdf gives every node a /T and so cannot make widgets that are bare
    // kids of a field.
    pdf.Obj(1, "<< /Type /Catalog /Pages 3 0 R /AcroForm 2 0 R >>");
    pdf.Obj(2, "<< /Fields [10 0 R] /XFA [(datasets) 100 0 R] >>");
    pdf.Obj(3, "<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.Obj(10, "<< /T (form1[0]) /Kids [11 0 R 14 0 R] >>");
    // If the visits to widgets 12 and 13 counted as two fields, they would take indices 0 and 1 of
    // the base Name. B, which has index 1, would then land on Name[0] instead of on object 14.
    pdf.Obj(11, "<< /T (Name[0]) /FT /Tx /Parent 10 0 R /Kids [12 0 R 13 0 R] >>");
    pdf.Obj(12, "<< /Subtype /Widget /Rect [0 0 10 10] /Parent 11 0 R >>");
    pdf.Obj(13, "<< /Subtype /Widget /Rect [0 20 10 30] /Parent 11 0 R >>");
    pdf.Obj(14, "<< /T (Name[1]) /FT /Tx /Parent 10 0 R >>");
    pdf.Obj(100, "<< /Length LEN >>\nstream\n" + Packet("<form1><Name>A</Name><Name>B</Name></form1>") +
                     "\nendstream");
    PDFDoc doc = Open(pdf.Build("/Root 1 0 R"));
    EXPECT_EQ(TableOf(doc), (Table{{"form1[0].Name[0]", "A"}, {"form1[0].Name[1]", "B"}}));
}

TEST_F(XFAParserTest, PathsMatchingNoFieldAreWarnedAbout) {
    // The capture has to exist before the document is opened, or warnings raised while opening
    // would be missed.
    Common::WarningCapture warnings;
    // Neither element can match. "form1" differs from "form1[0]" in the first part, and the field
    // tree holds "Na" and "me[0]" as two parts where the data has the single element Na.me.
    PDFDoc doc = Open(DataPdf({"form1.Name", "form1[0].Na.me[0]"}, "<form1><Name>A</Name><Na.me>B</Na.me></form1>"));
    EXPECT_TRUE(Values(doc).empty());
    EXPECT_TRUE(warnings.Contains("Couldn't find XFA node: form1[0].Name[0]"));
    // The dot inside an element name is written with a backslash before it, which tells it apart
    // from the dots that separate the parts of a path.
    EXPECT_TRUE(warnings.Contains("Couldn't find XFA node: form1[0].Na\\.me[0]"));
}

TEST_F(XFAParserTest, PacketsAreFoundOnlyInAnXFAArray) {
    const std::vector<std::string> fields = {"form1[0].Name[0]", "form1[0].Other[0]"};
    // Both packets bind when they are reached properly, as the case of two pairs shows, so an
    // empty table in the cases that use them comes from the shape of /XFA alone.
    const std::string one = Packet("<form1><Name>A</Name><Other>O</Other></form1>");
    const std::string two = Packet("<form1><Name>B</Name></form1>");
    struct Case {
        const char* what;
        std::string xfa;
        std::vector<std::string> streams;
        Table expected;
    };
    // Only the entry right after the string "datasets" counts: in "[(datasets) (x) (y) 100 0 R]"
    // that entry is a string, and the stream further on is not taken. With two pairs, B from the
    // second packet replaces A, since both have the same path, while Other is only in the first
    // packet and keeps O.
    const std::vector<Case> cases = {
        {"a single stream", "100 0 R", {one}, {}},
        {"datasets at the end", "[(template) 100 0 R (datasets)]", {one}, {}},
        {"datasets before a non-stream", "[(datasets) (x) (y) 100 0 R]", {one}, {}},
        {"the name is a name, not a string", "[/datasets 100 0 R]", {one}, {}},
        {"two pairs, in array order",
         "[(datasets) 100 0 R (datasets) 101 0 R]",
         {one, two},
         {{"form1[0].Name[0]", "B"}, {"form1[0].Other[0]", "O"}}},
        {"a packet without a data root", "[(datasets) 100 0 R]", {"<xfa:datasets xmlns:xfa=\"x\"><form1/></xfa:datasets>"}, {}},
    };
    for (const Case& c : cases) {
        PDFDoc doc = Open(FormPdf(fields, c.xfa, c.streams));
        EXPECT_EQ(TableOf(doc), c.expected) << c.what;
    }
}

TEST_F(XFAParserTest, MalformedPacketEndsTheLoadWithAWarningKeepingEarlierValues) {
    const std::string good = Packet("<form1><Name>A</Name></form1>");
    // The fault is the end tag Oops, which does not close Third. By then the text C has been read,
    // so it is expected in the table along with B. The std::string in the middle is needed because
    // two char pointers cannot be added.
    const std::string bad = kDataOpen + std::string("<form1><Other>B</Other><Third>C</Oops></form1>") + kDataClose;
    // Well formed and with a matching field, so Fourth can be missing from the table only because
    // the load had already ended.
    const std::string after = Packet("<form1><Fourth>D</Fourth></form1>");
    Common::WarningCapture warnings;
    PDFDoc doc = Open(FormPdf({"form1[0].Name[0]", "form1[0].Other[0]", "form1[0].Third[0]", "form1[0].Fourth[0]"},
                              "[(datasets) 100 0 R (datasets) 101 0 R (datasets) 102 0 R]", {good, bad, after}));
    // The failing packet's values before the fault stay; the packets after it are not read.
    EXPECT_EQ(TableOf(doc), (Table{{"form1[0].Name[0]", "A"}, {"form1[0].Other[0]", "B"}, {"form1[0].Third[0]", "C"}}));
    EXPECT_TRUE(warnings.Contains("XML Parsing error"));
}

TEST_F(XFAParserTest, LoadsOncePerDocument) {
    PDFDoc doc = Open(DataPdf({"form1[0].Name[0]"}, "<form1><Name>A</Name></form1>"));
    ASSERT_EQ(Values(doc).size(), 1u);
    // With the table emptied by hand, a second load would show up as A coming back. Both security
    // calls succeed on this unencrypted document, and neither may start the load again.
    Values(doc).clear();
    EXPECT_TRUE(doc.InitSecurityHandler(nullptr));
    EXPECT_TRUE(doc.InitStdSecurityHandler(UString("")));
    EXPECT_TRUE(Values(doc).empty());
}

TEST_F(XFAParserTest, ValuesReachTheFieldsAndTheSavedFile) {
    const std::string bytes = DataPdf({"form1[0].page1[0].Name[0]", "form1[0].page1[0].Name[1]"},
                                      "<form1><page1><Name>Ann</Name><Name>B\xE2\x98\xBA</Name></page1></form1>");
    PDFDoc doc = Open(bytes);
    FieldIterator first = FindField(*doc.GetSDFDoc(), UString("form1[0].page1[0].Name[0]"));
    ASSERT_FALSE(first.IsEnd());
    // Pending: the field reads the value, its dictionary has none yet.
    ASSERT_NE(first.GetField().GetValue(), nullptr);
    EXPECT_EQ(first.GetField().GetValue()->GetAsPDFText(), "Ann");
    EXPECT_EQ(first.Current()->FindObj(Name("V")), nullptr);

    // Applying empties the table, removes /XFA from the form dictionary and writes /V into the
    // fields. The iterator found earlier still points at the same dictionary and sees the new
    // entry.
    ApplyDeferredFieldValues(*doc.GetSDFDoc());
    EXPECT_TRUE(Values(doc).empty());
    EXPECT_EQ(GetAcroFormDict(*doc.GetSDFDoc())->FindObj(Name("XFA")), nullptr);
    ASSERT_NE(first.Current()->FindObj(Name("V")), nullptr);
    EXPECT_EQ(first.Current()->FindObj(Name("V"))->GetAsPDFText(), "Ann");

    // Placed after the checks in memory, so those have run even where qpdf is missing.
    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf (qpdf)");
    support::ScratchDir dir;
    const std::string in = dir.Write("in.pdf", bytes), out = dir.File("out.pdf");
    // The input is checked as well, so that a complaint about the saved file cannot come from the
    // fixture's own bytes.
    EXPECT_EQ(support::RunCommand({"qpdf", "--check", in}).status, 0);
    doc.GetSDFDoc()->Save(UString::FromStdStringUtf8(out), 0, nullptr, "%PDF-1.7");
    EXPECT_EQ(support::RunCommand({"qpdf", "--check", out}).status, 0);
    // Every text field's /T and /V as qpdf reads them.
    const char* script =
        "import json,subprocess,sys\n"
        "d=json.loads(subprocess.run(['qpdf','--json=2','--json-key=qpdf',sys.argv[1]],capture_output=True).stdout)\n"
        "r=[]\n"
        "for v in d['qpdf'][1].values():\n"
        "  v=v.get('value')\n"
        "  if isinstance(v,dict) and v.get('/FT')=='/Tx': r.append(v['/T']+'='+v.get('/V','-'))\n"
        "print(' '.join(sorted(r)))\n";
    // The script sorts its lines, so the order of objects in the saved file does not matter, and a
    // text field without /V would print "-". /T holds only the field's own part of the name, hence
    // Name[0] and not the full path. The "u:" is how qpdf's JSON marks text strings.
    const support::CommandResult read = support::RunCommand({support::Python(), "-c", script, out});
    ASSERT_EQ(read.status, 0) << read.output;
    EXPECT_EQ(read.output, "u:Name[0]=u:Ann u:Name[1]=u:B\xE2\x98\xBA\n");
}

TEST_F(XFAParserTest, APasswordDocumentLoadsAfterThePasswordIsAccepted) {
    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf (qpdf)");
    support::ScratchDir dir;
    const std::string plain = dir.Write("plain.pdf", DataPdf({"form1[0].Name[0]"}, "<form1><Name>A</Name></form1>"));
    const std::string locked = dir.File("locked.pdf");
    const support::CommandResult made =
        support::RunCommand({"qpdf", "--encrypt", "user", "owner", "256", "--", plain, locked});
    ASSERT_EQ(made.status, 0) << made.output;
    // Opening without a password succeeds but leaves the table empty, and so does a wrong
    // password. The values appear only once the user password has been accepted.
    PDFDoc doc(UString::FromStdStringUtf8(locked));
    EXPECT_TRUE(Values(doc).empty());
    EXPECT_FALSE(doc.InitStdSecurityHandler(UString("wrong")));
    EXPECT_TRUE(Values(doc).empty());
    ASSERT_TRUE(doc.InitStdSecurityHandler(UString("user")));
    EXPECT_EQ(TableOf(doc), (Table{{"form1[0].Name[0]", "A"}}));
}

// The walk on a packet in memory, with the field list and budget given.
struct MemoryPacket {
    explicit MemoryPacket(std::string text)
        : bytes(std::move(text)),
          filter(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()),
          reader(&filter),
          parser(&reader, true) {}
    // The order of these members matters. They are constructed as declared, and filter, reader and
    // parser are each given a pointer to the member before them or to its data. Destruction runs
    // the other way, so what is pointed at outlives its user.
    std::string bytes;
    Filters::ExtBufInputFilter filter;
    Filters::FilterReader reader;
    XML::XMLParser parser;
};

// Values go straight into the local table, so after an exception those bound so far can still be
// returned. The extra "<failed>" entry marks such a run and adds one to the size of the result.
// The budget is the caller's variable and is left at what remains.
Table Bind(const XFAFieldList& fields, const std::string& packet, UInt64& budget) {
    SDF::DeferredFieldValues table;
    MemoryPacket source(packet);
    try {
        ParseXFAData(fields, source.parser, table, budget);
    } catch (...) {
        Table out;
        for (const auto& [name, value] : table) out[name.ConvertToUtf8()] = value->GetAsPDFText();
        out["<failed>"] = "";
        return out;
    }
    Table out;
    for (const auto& [name, value] : table) out[name.ConvertToUtf8()] = value->GetAsPDFText();
    return out;
}

// The counters start afresh in each call, so every name gets index 0 here: {"form1", "a", "Name"}
// stands for form1[0].a[0].Name[0].
XFAPathStack Path(std::initializer_list<const char*> names) {
    XFAPathStack stack;
    XFAOccurrences counters;
    for (const char* name : names) PushXFAPathElement(stack, counters, UString(name));
    return stack;
}

TEST(XFAPathTest, OccurrenceIndicesCountPerNameBelowEachParent) {
    XFAPathStack stack;
    // The counters are kept apart from the stack, so popping an element does not forget its count:
    // the second Name under the first form1 is Name[1], and the third, after Other, is Name[2].
    XFAOccurrences counters;
    std::vector<std::string> pushed;
    auto push = [&](const char* name) {
        PushXFAPathElement(stack, counters, UString(name));
        pushed.push_back(stack.back().m_text.ConvertToUtf8());
    };
    push("form1");
    push("Name");
    stack.pop_back();
    push("Name");
    push("x");
    stack.pop_back();
    stack.pop_back();
    push("Other");
    stack.pop_back();
    push("Name");
    stack.pop_back();
    stack.pop_back();
    // This form1 is a new parent with index 1, and the Name below it starts again from 0.
    push("form1");
    push("Name");
    EXPECT_EQ(pushed, (std::vector<std::string>{"form1[0]", "Name[0]", "Name[1]", "x[0]", "Other[0]", "Name[2]",
                                                "form1[1]", "Name[0]"}));
}

TEST(XFAPathTest, SplittingHonoursTheEscapeOnlyWhenAsked) {
    // Holds an escaped dot, a double dot and a dot at the end. Empty parts are dropped in both
    // modes. Honouring the escape keeps "Na\.me[0]" whole with its backslash still in it, while
    // the plain mode cuts there and leaves "Na\" and "me[0]".
    const UString path("form1[0].Na\\.me[0]..x[1].");
    std::vector<std::string> escaped, plain;
    for (const UString& part : SplitXFAName(path, true)) escaped.push_back(part.ConvertToUtf8());
    for (const UString& part : SplitXFAName(path, false)) plain.push_back(part.ConvertToUtf8());
    EXPECT_EQ(escaped, (std::vector<std::string>{"form1[0]", "Na\\.me[0]", "x[1]"}));
    EXPECT_EQ(plain, (std::vector<std::string>{"form1[0]", "Na\\", "me[0]", "x[1]"}));
}

TEST(XFAPathTest, TheCacheAndTheUsedPathsFollowEachLookup) {
    XFAFieldList fields;
    fields.Add(UString("form1[0].Name[0]"));
    fields.Add(UString("form1[0].a[0].b[0].Name[0]"));
    UInt64 budget = kMaxXFAMatchSteps;
    XFABindState state(fields, budget);
    SDF::DeferredFieldValues table;
    const UString a("A"), b("B");
    ProcessChildElementAndValue(Path({"form1", "Name"}), &a, state, table);
    EXPECT_EQ(state.m_cached_path.ConvertToUtf8(), "form1[0].Name[0]");
    EXPECT_EQ(state.m_cached_field.ConvertToUtf8(), "form1[0].Name[0]");
    EXPECT_EQ(state.m_last_path.ConvertToUtf8(), "form1[0].Name[0]");
    // A hit answers from the cache without spending steps.
    const UInt64 spent = budget;
    // Same path as before, so the text is added to the value being gathered instead of replacing
    // it: after Flush the field holds "AB".
    ProcessChildElementAndValue(Path({"form1", "Name"}), &b, state, table);
    EXPECT_EQ(budget, spent);
    state.Flush(table);
    EXPECT_EQ(table.at(UString("form1[0].Name[0]"))->GetAsPDFText(), "AB");
    // A miss caches the empty name and leaves the last path.
    Common::WarningCapture warnings;
    ProcessChildElementAndValue(Path({"form2", "Name"}), &a, state, table);
    EXPECT_EQ(state.m_cached_path.ConvertToUtf8(), "form2[0].Name[0]");
    EXPECT_TRUE(state.m_cached_field.Empty());
    EXPECT_EQ(state.m_last_path.ConvertToUtf8(), "form1[0].Name[0]");
    EXPECT_EQ(warnings.Count(), 1u);
    // The second field is matched by a[0] and by b[0] in the middle; the
    // equally long second path is refused and clears the last path.
    ProcessChildElementAndValue(Path({"form1", "a", "Name"}), &a, state, table);
    EXPECT_EQ(state.m_last_path.ConvertToUtf8(), "form1[0].a[0].Name[0]");
    ProcessChildElementAndValue(Path({"form1", "b", "Name"}), &b, state, table);
    EXPECT_EQ(state.m_cached_field.ConvertToUtf8(), "form1[0].a[0].b[0].Name[0]");
    EXPECT_TRUE(state.m_last_path.Empty());
    // The field remembers which data path gave its value. A later path must have more parts than
    // that one to replace it; with three parts each, b[0] loses to a[0], and the A in the table
    // stays.
    EXPECT_EQ(state.m_used_paths.at(UString("form1[0].a[0].b[0].Name[0]")).ConvertToUtf8(), "form1[0].a[0].Name[0]");
    EXPECT_EQ(table.at(UString("form1[0].a[0].b[0].Name[0]"))->GetAsPDFText(), "A");
}

TEST(XFABoundsTest, LargeAndHostilePacketsEndInBoundedWork) {
    XFAFieldList fields;
    for (int i = 0; i < 3; ++i) fields.Add(UString(("form1[0].Name[" + std::to_string(i) + "]").c_str()));
    {
        // Many siblings of one name: the counters hold one key, and only
        // the first three find a field (bench/XFADataBench.cpp times more).
        std::string data;
        for (int i = 0; i < 50000; ++i) data += "<Name>v</Name>";
        UInt64 budget = kMaxXFAMatchSteps;
        Common::WarningCapture warnings;
        const Table bound = Bind(fields, Packet("<form1>" + data + "</form1>"), budget);
        EXPECT_EQ(bound, (Table{{"form1[0].Name[0]", "v"}, {"form1[0].Name[1]", "v"}, {"form1[0].Name[2]", "v"}}));
        // One warning for each element without a field: 50000 less the three that were bound.
        EXPECT_EQ(warnings.Count(), 50000u - 3u);
    }
    {
        // Nesting past the parser's depth is an XML error; values before stay.
        std::string deep = "<form1><Name>A</Name>";
        for (int i = 0; i < 10000; ++i) deep += "<d>";
        UInt64 budget = kMaxXFAMatchSteps;
        EXPECT_EQ(Bind(fields, Packet(deep), budget), (Table{{"form1[0].Name[0]", "A"}, {"<failed>", ""}}));
    }
    {
        // A megabyte-long name above 20000 children: no path is joined.
        const std::string name(1 << 20, 'n');
        std::string data = "<" + name + ">";
        // Every child has a different name and matches no field. Joining the full path for each
        // one would copy about 20000 times a megabyte, some 20 GB.
        for (int i = 0; i < 20000; ++i) data += "<c" + std::to_string(i) + ">v</c" + std::to_string(i) + ">";
        data += "</" + name + ">";
        UInt64 budget = kMaxXFAMatchSteps;
        // The table is empty and has no "<failed>" entry, so the walk reached the end of the
        // packet within its budget.
        EXPECT_EQ(Bind(fields, Packet(data), budget), Table{});
    }
    {
        // A megabyte value in many pieces is gathered once.
        std::string value;
        for (int i = 0; i < 100000; ++i) value += "line&amp;\n";
        UInt64 budget = kMaxXFAMatchSteps;
        const Table bound = Bind(fields, Packet("<form1><Name>" + value + "</Name></form1>"), budget);
        ASSERT_EQ(bound.count("form1[0].Name[0]"), 1u);
        // Each piece is 10 characters in the packet and 6 once the entity is decoded ("line&" and
        // a line feed), so a million characters become 600000 bytes.
        EXPECT_EQ(bound.at("form1[0].Name[0]").size(), 100000u * 6u);
    }
}

TEST(XFABoundsTest, MatchingStopsWhenItsBudgetIsSpent) {
    XFAFieldList fields;
    for (int i = 0; i < 1000; ++i) fields.Add(UString(("form1[0].Name[" + std::to_string(i) + "]").c_str()));
    std::string data;
    for (int i = 0; i < 1000; ++i) data += "<Name>" + std::to_string(i) + "</Name>";
    // Finding Name[k] passes over the k fields before it: about 1500 steps
    // for the first 30.
    UInt64 budget = 1500;
    const Table bound = Bind(fields, Packet("<form1>" + data + "</form1>"), budget);
    EXPECT_EQ(bound.count("<failed>"), 1u);
    // The size includes the "<failed>" entry, so the two bounds allow from 20 to 38 bound values.
    EXPECT_GT(bound.size(), 20u);
    EXPECT_LT(bound.size(), 40u);
    EXPECT_EQ(bound.at("form1[0].Name[0]"), "0");
    // The same packet binds in full with the normal budget, which shows that the stop above came
    // from the small budget and not from the data.
    UInt64 plenty = kMaxXFAMatchSteps;
    EXPECT_EQ(Bind(fields, Packet("<form1>" + data + "</form1>"), plenty).size(), 1000u);
}

}  // namespace
}  // namespace kzr::PDF
