// XFDF export of measures, destinations, embedded-go-to targets and
// actions: the exact text of each form, Python's xml.etree reading all of
// it (hostile names and texts among them), and our reader taking the
// elements back to the entries they came from.
#include "FDF/XFDFExport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "CorpusManifest.h"
#include "FDF/XFDFParser.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Filters/XmlWriter.h"
#include "PDF/AnnotOptions.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"
#include "XFDFImportDriver.h"

namespace kzr::FDF {
namespace {

using PDF::PDFDoc;
using SDF::Obj;

// A canonical text of an object tree for comparisons across documents:
// texts by their PDF text (so encodings do not matter), numbers with six
// digits, dictionaries in key order, references followed (a loop shown as
// "loop").
std::string ExportDestShape(Obj* obj, int depth = 0) {
    // A missing object and a null object give different texts, so an entry that was dropped is
    // told apart from one that came back as null.
    if (!obj) return "none";
    // The limit is on depth alone, with no record of objects already seen. The root has depth 0,
    // so depths 0 to 16 are written out and anything nested deeper reads "loop", whether or not it
    // leads back.
    if (depth > 16) return "loop";
    if (obj->IsNull()) return "null";
    if (obj->IsBool()) return obj->GetBool() ? "true" : "false";
    if (obj->IsNumber()) {
        char text[40];
        // Values that differ beyond the sixth significant digit compare as equal: 1234567 becomes
        // 1.23457e+06.
        std::snprintf(text, sizeof text, "%g", obj->GetNumber());
        return text;
    }
    // The slash and, for strings, the parentheses keep a name and a string with the same
    // characters apart.
    if (obj->IsName()) return std::string("/") + obj->GetName();
    if (obj->IsString()) return "(" + obj->GetAsPDFText() + ")";
    if (obj->IsArray()) {
        std::string out = "[";
        for (UInt32 i = 0; i < obj->Size(); ++i) out += (i ? " " : "") + ExportDestShape(obj->GetAt(i), depth + 1);
        return out + "]";
    }
    if (obj->IsDict()) {
        // The map sorts by key, so two dictionaries with the same entries in a different order
        // give the same text.
        std::map<std::string, std::string> entries;
        for (auto it = obj->DictBegin(); it != obj->DictEnd(); ++it) {
            entries[it->first->GetName()] = ExportDestShape(it->second, depth + 1);
        }
        std::string out = "<<";
        for (const auto& [key, value] : entries) out += " /" + key + " " + value;
        return out + " >>";
    }
    return "?";
}

// The helpers Measure, Dest, Target and Action build a small document from object texts, hand its
// object 10 to one method of the tables and return the XML. That document lives until the call has
// returned, as the tables read from its objects while writing.
class XFDFExportDest : public ::testing::Test {
protected:
    // What the call writes, without declaration or indentation.
    std::string Written(const std::function<void(XmlWriter&)>& write) {
        // The XML is gathered in memory. An exception from the call passes through to the test,
        // which MeasureOfWrongKindsFails relies on.
        Filters::MemoryFilter memory(4096, false);
        Filters::FilterWriter out(&memory);
        {
            // The writer has its own scope, so it is gone before the flush and cannot add anything
            // after it.
            XmlWriter writer(out, true, false);
            write(writer);
            // The call must close the elements it opens, since the tests put these pieces next to
            // one another or inside other elements.
            EXPECT_EQ(0u, writer.GetOpenElementCount());
        }
        out.Flush();
        return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), std::size_t(memory.Count()));
    }

    // A document of the given objects (object 1 the catalog unless given,
    // 2 the page tree with pages 3 and 4).
    static PDFDoc Doc(std::map<unsigned, std::string> objects) {
        // emplace leaves an existing key alone, so a test that passes its own object 2, 3 or 4
        // keeps it. The map is taken by value, so the caller's copy is not changed.
        objects.emplace(2, "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >>");
        objects.emplace(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
        objects.emplace(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
        return PDF::testing::OpenObjects(objects);
    }

    // The text becomes object 10, which may also be something other than a dictionary; the tests
    // of wrong kinds use this.
    std::string Measure(const std::string& measure) {
        PDFDoc doc = Doc({{10, measure}});
        return Written([&](XmlWriter& w) { m_tables.WriteMeasureEntry(w, PDF::testing::ObjOf(doc, 10), nullptr); });
    }
    std::string Dest(const std::string& action, const std::string& dest = "") {
        // Without a destination text, object 11 is a plain null and the call gets a null pointer,
        // so the action's own /D is used. With one, object 11 is the destination passed in.
        PDFDoc doc = Doc({{10, action}, {11, dest.empty() ? "null" : dest}});
        Obj* d = dest.empty() ? nullptr : PDF::testing::ObjOf(doc, 11);
        return Written([&](XmlWriter& w) { m_tables.WriteDest(w, PDF::testing::ObjOf(doc, 10), d); });
    }
    // Object 10 is the first target level; the others are there for it to refer to, as chains and
    // loops need.
    std::string Target(const std::map<unsigned, std::string>& objects) {
        PDFDoc doc = Doc(objects);
        return Written([&](XmlWriter& w) { m_tables.WriteTarget(w, PDF::testing::ObjOf(doc, 10)); });
    }
    std::string Action(const std::map<unsigned, std::string>& objects) {
        PDFDoc doc = Doc(objects);
        return Written([&](XmlWriter& w) { m_tables.WriteAction(w, PDF::testing::ObjOf(doc, 10), nullptr); });
    }

    // m_tables is built with a pointer to m_options, so the options have to be declared first:
    // members are initialised in that order and destroyed in the reverse one.
    PDF::XFDFExportOptions m_options;
    XFDFExportTables m_tables{&m_options};
};

// A label for failure messages, the text of the object under test, and the exact XML expected for
// it.
struct ExportDestCase {
    const char* what;
    const char* input;
    const char* xml;
};

// The comparison covers the order of attributes and the space before "/>", so a change of either
// in the writer shows up here. A number format without /U and /C still gets unit="" and
// factor="0", while the other attributes appear when there is something to say.
TEST_F(XFDFExportDest, Measures) {
    const ExportDestCase cases[] = {
        {"scale only: RL is the default subtype, cyx 0 is left out",
         "<< /R (1 in = 1 ft) /Subtype /RL /X [<< /U (ft) /C 1 /D 100 >>] >>",
         R"(<measure scale="1 in = 1 ft"><axis><numberformat precision="100" factor="1" unit="ft" /></axis></measure>)"},
        {"a number format without U and C still has unit and factor", "<< /R (s) /D [<< >>] >>",
         R"(<measure scale="s"><distance><numberformat factor="0" unit="" /></distance></measure>)"},
        {"every number-format attribute, reduce from a true FD",
         "<< /X [<< /U (mi) /C 0.5 /RD (,) /RT (.) /D 10 /F /D /SS (!) /O /S /PS (~) /FD true >>] >>",
         R"(<measure scale=""><axis><numberformat reduce="yes" unit-prefix="~" unit-position="S" unit-suffix="!" )"
         R"(display="D" precision="10" thousand-symbol="." decimal-symbol="," factor="0.5" unit="mi" /></axis></measure>)"},
        {"FD false is written, precision 0 and empty symbols are not",
         "<< /X [<< /U (a) /C 2 /D 0 /RD () /FD false >>] >>",
         R"(<measure scale=""><axis><numberformat reduce="no" factor="2" unit="a" /></axis></measure>)"},
        {"cyx, origin and a subtype other than RL", "<< /R (x) /CYX 0.5 /O [10 20.25] /Subtype /GEO >>",
         R"(<measure subtype="GEO" origin="10,20.25" cyx="0.5" scale="x" />)"},
        {"the six axes in their order whatever the key order, one numberformat per item",
         "<< /S [<< /U (s) >>] /T [<< /U (t) >>] /A [<< /U (a) >>] /D [<< /U (d) >>] /Y [<< /U (y) >>] "
         "/X [<< /U (x1) >> << /U (x2) >>] >>",
         R"(<measure scale=""><axis><numberformat factor="0" unit="x1" /><numberformat factor="0" unit="x2" /></axis>)"
         R"(<axis-y><numberformat factor="0" unit="y" /></axis-y><distance><numberformat factor="0" unit="d" /></distance>)"
         R"(<area><numberformat factor="0" unit="a" /></area><angle><numberformat factor="0" unit="t" /></angle>)"
         R"(<slope><numberformat factor="0" unit="s" /></slope></measure>)"},
        {"an axis that is no array is an empty element", "<< /X 5 >>", R"(<measure scale=""><axis /></measure>)"},
        {"texts escaped; numbers with six digits", "<< /R (<a&\"b>) /CYX 1234567 /X [<< /U (x) /C 0.0000001 >>] >>",
         R"(<measure cyx="1.23457e+06" scale="&lt;a&amp;&quot;b&gt;"><axis><numberformat factor="1e-07" unit="x" /></axis></measure>)"},
    };
    for (const ExportDestCase& c : cases) EXPECT_EQ(c.xml, Measure(c.input)) << c.what;
}

TEST_F(XFDFExportDest, MeasureOfWrongKindsFails) {
    // As every dictionary access on an object of another kind does.
    for (const char* measure : {"5", "<< /Subtype 3 >>", "<< /X [5] >>", "<< /X [null] >>"}) {
        // The inputs are a measure that is no dictionary, a /Subtype that is no name, and axis
        // items that are no dictionaries. An axis that is itself no array is different: Measures
        // expects an empty element for it, not an exception.
        EXPECT_THROW(Measure(measure), Common::Exception) << measure;
    }
}

TEST_F(XFDFExportDest, MeasureParsesAndReadsBack) {
    // The values are ones the export writes out: /GEO is named where /RL would be left out, and
    // /CYX is not 0. The comparison therefore does not depend on how the reader fills in a
    // default.
    PDFDoc doc = Doc({{10, "<< /R (1 in = 1 ft) /Subtype /GEO /CYX 0.5 /O [10 20] /X [<< /U (ft) /C 1 /D 100 /F /D /FD true >> "
                           "<< /U (in) /C 12 /RD (,) /RT (.) /SS (x) /O /P /PS (y) >>] /A [<< /U (sq ft) /C 1 >>] >>"}});
    const std::string body = Written([&](XmlWriter& w) {
        // The attributes are added before StartElement because they belong to the "line" start
        // tag. The measure is then written as a child of that element, which is where the reader
        // takes it from.
        w.AddAttribute("rect", "0,0,10,10");
        w.AddAttribute("page", "0");
        w.StartElement("line");
        m_tables.WriteMeasure(w, PDF::testing::ObjOf(doc, 10));
        w.EndElement();
    });
    xfdftest::XfdfImport x(xfdftest::Annots(body));
    ASSERT_EQ("", x.RunForMessage()) << body;
    ASSERT_EQ(1u, x.annots.size()) << body;
    // The shapes are compared because the two measures live in different documents, where key
    // order and string encoding may differ without a difference in content.
    EXPECT_EQ(ExportDestShape(PDF::testing::ObjOf(doc, 10)), ExportDestShape(x.annots[0]->FindObj(SDF::Name("Measure"))));
}

// WriteDest puts a page number down as it stands, so [2 /FitH 500] gives Page="2". An action's
// destination is treated differently: Actions expects page index 0 to become Page="1". Coordinates
// missing from the array, or null, become empty attributes instead of being dropped.
TEST_F(XFDFExportDest, Destinations) {
    const ExportDestCase cases[] = {
        {"XYZ with a null zoom", "<< /S /GoTo /D [0 /XYZ 100 700 null] >>",
         R"(<Dest><XYZ Zoom="" Top="700" Left="100" Page="0" /></Dest>)"},
        {"FitBV", "<< /D [2 /FitBV 36] >>", R"(<Dest><FitBV Left="36" Page="2" /></Dest>)"},
        {"FitH", "<< /D [2 /FitH 500] >>", R"(<Dest><FitH Top="500" Page="2" /></Dest>)"},
        {"FitV", "<< /D [2 /FitV 7.5] >>", R"(<Dest><FitV Left="7.5" Page="2" /></Dest>)"},
        {"FitBH", "<< /D [2 /FitBH 8] >>", R"(<Dest><FitBH Top="8" Page="2" /></Dest>)"},
        {"FitR in array order", "<< /D [1 /FitR 1 2 3 4] >>",
         R"(<Dest><FitR Top="4" Right="3" Bottom="2" Left="1" Page="1" /></Dest>)"},
        {"Fit and FitB have no coordinates", "<< /D [1 /FitB 9 9] >>", R"(<Dest><FitB Page="1" /></Dest>)"},
        {"another fit name is Fit", "<< /D [1 /Fitted 9] >>", R"(<Dest><Fit Page="1" /></Dest>)"},
        {"a fit of another kind is Fit", "<< /D [1 (XYZ) 9] >>", R"(<Dest><Fit Page="1" /></Dest>)"},
        {"a short array gives empty coordinates", "<< /D [1 /XYZ 5] >>",
         R"(<Dest><XYZ Zoom="" Top="" Left="5" Page="1" /></Dest>)"},
        {"an array without a fit is Fit", "<< /D [1] >>", R"(<Dest><Fit Page="1" /></Dest>)"},
        {"an empty array gives an empty page", "<< /D [] >>", R"(<Dest><Fit Page="" /></Dest>)"},
        {"a page dictionary gives its NM text", "<< /D [3 0 R /Fit] >>", R"(<Dest><Fit Page="" /></Dest>)"},
        {"a destination dictionary's D", "<< /D << /D [4 /FitH 1] >> >>", R"(<Dest><FitH Top="1" Page="4" /></Dest>)"},
        {"a named destination as a string", "<< /D (chap\"1) >>", R"(<Dest><Named Name="chap&quot;1" /></Dest>)"},
        {"a named destination as a name", "<< /D /Intro >>", R"(<Dest><Named Name="Intro" /></Dest>)"},
        {"no D", "<< /S /GoTo >>", ""},
        {"a D of another kind", "<< /D 5 >>", ""},
        {"a dictionary without an explicit D", "<< /D << /S /GoTo >> >>", ""},
    };
    // Inputs without a usable destination expect an empty text, meaning that not even an empty
    // Dest element is written.
    for (const ExportDestCase& c : cases) EXPECT_EQ(c.xml, Dest(c.input)) << c.what;
    // A destination passed in replaces the action's D.
    EXPECT_EQ(R"(<Dest><FitV Left="3" Page="9" /></Dest>)", Dest("<< /D [1 /Fit] >>", "[9 /FitV 3]"));
    // The destination passed in is enough on its own; the action needs no /D.
    EXPECT_EQ(R"(<Dest><Named Name="x" /></Dest>)", Dest("<< >>", "(x)"));
}

// The type of a value picks the attribute: /P 3 gives Page and /P (dest) gives NamedDest, /A 2
// gives Annot and /A (note) gives AnnotName. Each further /T level is a Target nested in the one
// before, placed after its relation element.
TEST_F(XFDFExportDest, Targets) {
    const struct {
        const char* what;
        std::map<unsigned, std::string> objects;
        const char* xml;
    } cases[] = {
        {"child with file and page, then parent",
         {{10, "<< /R /C /N (a.pdf) /P 3 /T << /R /P >> >>"}},
         R"(<Target><Child Page="3" FileName="a.pdf" /><Target><Parent /></Target></Target>)"},
        {"named destination and annotation name; other names as they stand",
         {{10, "<< /R /Sibling /P (dest) /A (note) /T << /R /P /A 2 >> >>"}},
         R"(<Target><Sibling AnnotName="note" NamedDest="dest" /><Target><Parent Annot="2" /></Target></Target>)"},
        {"no R, and an R of another kind", {{10, "<< /N (b.pdf) /T << /R (C) >> >>"}},
         R"(<Target><relation_missed FileName="b.pdf" /><Target><relation_missed /></Target></Target>)"},
        {"relation names that are no XML names", {{10, "<< /R /a#20b /T << /R /#C3#A9 /T << /R /x:y /T << /R /9 >> >> >> >>"}},
         R"(<Target><relation_missed /><Target><relation_missed /><Target><relation_missed />)"
         R"(<Target><relation_missed /></Target></Target></Target></Target>)"},
        {"texts escaped, entries of other kinds left out", {{10, "<< /R /P /N 5 /P true /A null /T 7 >>"}},
         R"(<Target><Parent /></Target>)"},
        {"a level leading back to an earlier one is written once",
         {{10, "<< /R /C /T 11 0 R >>"}, {11, "<< /R /P /T 10 0 R >>"}},
         R"(<Target><Child /><Target><Parent /></Target></Target>)"},
        {"a target of another kind", {{10, "[/R /C]"}}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.xml, Target(c.objects)) << c.what;

    // A chain deeper than the limit ends at the limit.
    std::map<unsigned, std::string> deep;
    // Objects 10 to 109 each lead to the next one and object 110 ends the chain, which makes 101
    // different levels. No level repeats, so the loop check does not end this chain and the depth
    // limit has to.
    for (unsigned i = 0; i < 100; ++i) deep[10 + i] = "<< /R /C /T " + std::to_string(11 + i) + " 0 R >>";
    deep[110] = "<< /R /P >>";
    const std::string xml = Target(deep);
    std::size_t levels = 0;
    // Searching for "<Target>" counts start tags only, since an end tag has a slash after the
    // bracket. Moving on by one character is enough to leave the match just counted.
    for (std::size_t at = xml.find("<Target>"); at != std::string::npos; at = xml.find("<Target>", at + 1)) ++levels;
    // Of the 101 levels, 32 are written; the rest are dropped without an exception.
    EXPECT_EQ(32u, levels);
}

// Following actions are written beside the first as further Action elements, not inside it. An
// action type without an element, such as /Launch, writes nothing, but its /Next is still
// followed. For the array [11 12], 11 comes first, then 12 with its own follower 14.
TEST_F(XFDFExportDest, Actions) {
    const struct {
        const char* what;
        std::map<unsigned, std::string> objects;
        const char* xml;
    } cases[] = {
        {"a go-to of this document by its page number from 1",
         {{10, "<< /S /GoTo /D [4 0 R /XYZ 10 20 0] /Next << /S /Named /N /NextPage >> >>"}},
         R"(<Action><GoTo><Dest><XYZ Zoom="0" Top="20" Left="10" Page="2" /></Dest></GoTo></Action>)"
         R"(<Action><Named Name="NextPage" /></Action>)"},
        {"a remote go-to with its file and new window",
         {{10, "<< /S /GoToR /F (other.pdf) /D [0 /Fit] /NewWindow true >>"}},
         R"(<Action><GoToR NewWindow="true"><File OriginalName="other.pdf" /><Dest><Fit Page="1" /></Dest></GoToR></Action>)"},
        {"a file specification's first name that is a string",
         {{10, "<< /S /GoToR /F << /UF 5 /Unix (u.pdf) /F (f.pdf) >> /D (d) /Next 11 0 R >>"},
          {11, "<< /S /GoToR /F << /UF 5 >> /D (e) >>"}},
         R"(<Action><GoToR><File OriginalName="u.pdf" /><Dest><Named Name="d" /></Dest></GoToR></Action>)"
         R"(<Action><GoToR><Dest><Named Name="e" /></Dest></GoToR></Action>)"},
        {"an embedded go-to with target and a named destination",
         {{10, "<< /S /GoToE /T << /R /C /N (e.pdf) >> /D (there) >>"}},
         R"(<Action><GoToE><Target><Child FileName="e.pdf" /></Target><Dest><Named Name="there" /></Dest></GoToE></Action>)"},
        {"URI, hide with field names and dictionaries, submit, reset",
         {{10, "<< /S /URI /URI (http://x/?a&b) /IsMap false /Next [11 0 R 12 0 R] >>"},
          {11, "<< /S /Hide /T [(a) 13 0 R] /H false >>"},
          {12, "<< /S /SubmitForm /F << /F (http://s/) /FS /URL >> /Fields [(f)] /Flags 1048580 /Next 14 0 R >>"},
          {13, "<< /T (kid) /Parent << /T (top) >> >>"},
          {14, "<< /S /ResetForm /Fields [(g) (h)] /Flags 1 >>"}},
         R"(<Action><URI IsMap="false" Name="http://x/?a&amp;b" /></Action>)"
         R"(<Action><Hide Hide="false" Fields="a,top.kid" /></Action>)"
         R"(<Action><SubmitForm Flags="1048580" Fields="f" URL="http://s/" /></Action>)"
         R"(<Action><ResetForm Flags="1" Fields="g,h" /></Action>)"},
        {"hide naming a field whose partial name is a name, as the form names it",
         {{10, "<< /S /Hide /T 11 0 R >>"}, {11, "<< /T /kid /Parent << /T (top) >> >>"}},
         R"(<Action><Hide Fields="top.kid" /></Action>)"},
        {"script text as data; types without an element left out",
         {{10, "<< /S /Launch /F (x.exe) /Next << /S /JavaScript /JS (if \\(a<b\\) go\\(\\);) >> >>"}},
         R"(<Action><JavaScript>if (a&lt;b) go();</JavaScript></Action>)"},
        {"a loop of Next writes each action once",
         {{10, "<< /S /Named /N /A /Next 11 0 R >>"}, {11, "<< /S /Named /N /B /Next 10 0 R >>"}},
         R"(<Action><Named Name="A" /></Action><Action><Named Name="B" /></Action>)"},
        {"no action", {{10, "<< /Next << /S 5 >> >>"}}, ""},
    };
    // Hide fields given as dictionaries are written by their full name: "kid" under the parent
    // "top" becomes "top.kid", joined by commas with names given as strings.
    for (const auto& c : cases) EXPECT_EQ(c.xml, Action(c.objects)) << c.what;
}

// Texts and names no reader should choke on: control bytes, bytes that are
// no UTF-8, markup characters, odd relation names.
const std::map<unsigned, std::string> kXFDFExportDestHostile = {
    {10, "<< /R (\\000\\001<&>\\377\\376) /CYX 2 /Subtype /A#22B /O [1 2] "
         "/X [<< /U (\\033]) /RD (\\200) /F /#01x /O /#3Ca#3E /PS (\\r\\n\\t) >>] >>"},
    {11, "<< /S /GoToE /F (\\001.pdf) /NewWindow false /T << /R /a#3Cb /N (\\377) /P (\\000) /A (]]>) /T << /R /ok-rel >> >> "
         "/D (\"\\001) /Next << /S /JavaScript /JS (]]></x>\\000\\033) /Next << /S /URI /URI (\\377\\376\\000a) >> >> >>"},
    {12, "<< /S /Hide /T [(a,b) (\\001)] /Next << /S /Named /N /#FF#01 >> >>"},
};

TEST_F(XFDFExportDest, OutputParsesInXmlEtree) {
    const std::string python = support::Python();
    if (!support::HaveTool("python3")) KZR_SKIP_MISSING("python3 (python3)");
    PDFDoc doc = Doc(kXFDFExportDestHostile);
    // The calls below write several elements side by side, while an XML document may have one
    // root, so the text is wrapped in one.
    std::string xml = "<root>";
    xml += Written([&](XmlWriter& w) {
        m_tables.WriteMeasure(w, PDF::testing::ObjOf(doc, 10));
        m_tables.WriteAction(w, PDF::testing::ObjOf(doc, 11), nullptr);
        m_tables.WriteAction(w, PDF::testing::ObjOf(doc, 12), nullptr);
        m_tables.WriteDest(w, PDF::testing::ObjOf(doc, 11), nullptr);
        // The same target was already written inside the action of object 11; here WriteTarget is
        // called directly, so its output is tested without an action around it.
        m_tables.WriteTarget(w, PDF::testing::ObjOf(doc, 11)->FindObj(SDF::Name("T")));
    });
    xml += "</root>";
    support::ScratchDir dir("kzr-xfdf-export");
    const std::string file = dir.Write("out.xml", xml);
    // The element names in document order, so a part that went missing
    // fails as well as text that does not parse.
    const std::string script = dir.Write("tags.py",
                                         "import sys, xml.etree.ElementTree as ET\n"
                                         "root = ET.parse(sys.argv[1]).getroot()\n"
                                         "print(' '.join(e.tag for e in root.iter()))\n");
    // A parse error makes the script end with a nonzero status, so the status check below covers
    // well-formed XML and the tag list covers completeness.
    const support::CommandResult run = support::RunCommand({python, script, file});
    ASSERT_EQ(0, run.status) << run.output << "\n" << xml;
    // The tags follow the five calls: the measure, the chain of object 11 (GoToE, JavaScript,
    // URI), the chain of object 12 (Hide, Named), the lone destination and the lone target. The
    // relation "a<b" cannot be an element name and appears as relation_missed, while "ok-rel" is
    // kept.
    EXPECT_EQ("root measure axis numberformat Action GoToE File Target relation_missed Target ok-rel Dest Named "
              "Action JavaScript Action URI Action Hide Action Named Dest Named Target relation_missed Target ok-rel\n",
              run.output);
}

// Our reader takes the written actions back to the entries they came from
// (page numbers of this document as indexes from 0, as the reader gives
// them; a target level without R comes back with the relation element's
// name).
TEST_F(XFDFExportDest, ReaderTakesTheElementsBack) {
    // Objects 20 to 29 form one chain through /Next, so a single WriteAction call covers ten
    // actions, and an action lost on the way would also shift those after it.
    PDFDoc doc = Doc({
        {20, "<< /S /GoTo /D [4 0 R /FitR 1 2 3 4] /Next 21 0 R >>"},
        {21, "<< /S /GoToR /F (r.pdf) /D [5 /XYZ 1 2 3] /NewWindow true /Next 22 0 R >>"},
        {22, "<< /S /GoToE /T << /R /C /N (e.pdf) /P 3 /A (n) /T << /R /P /P (d) /A 2 /T << /N (z) >> >> >> "
             "/D (there) /Next 23 0 R >>"},
        {23, "<< /S /URI /URI (http://u/) /Next 24 0 R >>"},
        {24, "<< /S /Hide /T [(a) (b)] /H false /Next 25 0 R >>"},
        {25, "<< /S /Named /N /PrevPage /Next 26 0 R >>"},
        {26, "<< /S /SubmitForm /F << /F (http://s/) /FS /URL >> /Fields [(f) (g)] /Flags 4 /Next 27 0 R >>"},
        {27, "<< /S /ResetForm /Fields [(h)] /Flags 1 /Next 28 0 R >>"},
        {28, "<< /S /JavaScript /JS (app.alert\\(1\\);) /Next 29 0 R >>"},
        {29, "<< /S /GoTo /D [3 0 R /FitBV 36] >>"},
    });
    // The actions are placed in OnActivation inside a link, and the reader stores the first of
    // them as the annotation's /A with the others linked through /Next.
    const std::string body = Written([&](XmlWriter& w) {
        w.AddAttribute("rect", "0,0,10,10");
        w.AddAttribute("page", "0");
        w.StartElement("link");
        w.StartElement("OnActivation");
        m_tables.WriteAction(w, PDF::testing::ObjOf(doc, 20), nullptr);
        w.EndElement();
        w.EndElement();
    });
    xfdftest::XfdfImport x(xfdftest::Annots(body));
    ASSERT_EQ("", x.RunForMessage()) << body;
    ASSERT_EQ(1u, x.annots.size()) << body;

    std::vector<std::string> chain;
    Obj* action = x.annots[0]->FindObj(SDF::Name("A"));
    // The bound of 20 is above the ten actions expected, so extra ones are still collected and
    // reported, while a chain leading back to itself cannot keep the loop running.
    for (int i = 0; action && i < 20; ++i) {
        // The follower is fetched before its entry is erased. Without the erasure, the shape of
        // the first action would hold the whole chain, cut off at the depth limit of
        // ExportDestShape.
        Obj* next = action->FindObj(SDF::Name("Next"));
        action->Erase(SDF::Name("Next"));
        chain.push_back(ExportDestShape(action));
        action = next;
    }
    // Some entries return in another form. The reference to page object 4 becomes index 1, the
    // destination string "there" becomes a name, and the file string "r.pdf" becomes a /Filespec
    // dictionary. The remote page index 5 is unchanged, as the step to counting from 1 is undone
    // on reading.
    const std::vector<std::string> expected = {
        "<< /D [1 /FitR 1 2 3 4] /S /GoTo >>",
        "<< /D [5 /XYZ 1 2 3] /F << /F (r.pdf) /Type /Filespec >> /NewWindow true /S /GoToR >>",
        "<< /D /there /S /GoToE /T << /A (n) /N (e.pdf) /P 3 /R /C /T << /A 2 /P (d) /R /P "
        "/T << /N (z) /R /relation_missed >> >> >> >>",
        "<< /S /URI /URI (http://u/) >>",
        "<< /H false /S /Hide /T [(a) (b)] >>",
        "<< /N /PrevPage /S /Named >>",
        "<< /F << /F (http://s/) /FS /URL >> /Fields [(f) (g)] /Flags 4 /S /SubmitForm >>",
        "<< /Fields [(h)] /Flags 1 /S /ResetForm >>",
        "<< /JS (app.alert(1);) /S /JavaScript >>",
        "<< /D [0 /FitBV 36] /S /GoTo >>",
    };
    EXPECT_EQ(expected, chain) << body;
}

// Every action, measure and destination of the corpus: the text of each
// object parses in xml.etree, and our reader links as many actions as
// were written. Measures of a wrong kind fail as a dictionary access does;
// those are counted, not written.
TEST_F(XFDFExportDest, CorpusActionsMeasuresAndDestinations) {
    const std::filesystem::path corpus = test::CorpusDir();
    if (corpus.empty()) KZR_SKIP_MISSING(test::kCorpusWhat);
    if (!support::HaveTool("python3")) KZR_SKIP_MISSING("python3 (python3)");
    support::ScratchDir dir("kzr-xfdf-export-corpus");
    int files = 0, actions = 0, measures = 0, dests = 0, refused = 0;
    for (const test::ManifestRow& row : test::ReadManifest(corpus)) {
        Common::CountedRef<SDF::SDFLinarDoc> doc;
        // A file that cannot be opened is skipped and not counted in files.
        try {
            doc = SDF::SDFLinarDoc::OpenFile(UString::FromStdStringUtf8((corpus / row.file).string()));
        } catch (const Common::Exception&) {
            continue;
        }
        std::string xml;
        // Every object number is tried, starting after object 0, which heads the free list. The
        // three entries are looked up in any dictionary found, not just in annotations.
        for (UInt32 n = 1; n < doc->XRefSize(); ++n) {
            Obj* obj = nullptr;
            try {
                obj = doc->GetObj(n)->Resolve(true);
            } catch (const Common::Exception&) {
                continue;
            }
            if (!obj || !obj->IsDict()) continue;
            Obj* action = obj->FindObj(SDF::Name("A"));
            Obj* measure = obj->FindObj(SDF::Name("Measure"));
            Obj* dest = obj->FindObj(SDF::Name("Dest"));
            if (action && action->IsDict()) {
                // The dictionary holding the action is passed along as the third argument, where
                // the other tests pass null.
                const std::string written =
                    Written([&](XmlWriter& w) { m_tables.WriteAction(w, action, obj); });
                std::size_t count = 0;
                // Markup in texts is escaped, so a script that contains "<Action>" as text is not
                // counted as an element.
                for (std::size_t at = written.find("<Action>"); at != std::string::npos;
                     at = written.find("<Action>", at + 1)) {
                    ++count;
                }
                // The written text goes straight into a link, without the OnActivation element of
                // the previous test. Each chain gets an import of its own, so a failure names one
                // object.
                xfdftest::XfdfImport x(xfdftest::Annots("<link page=\"0\" rect=\"0,0,1,1\">" + written + "</link>"));
                EXPECT_EQ("", x.RunForMessage()) << row.file << " " << n << ": " << written;
                std::size_t linked = 0;
                // If the import did not give exactly one annotation, linked stays 0 and the
                // comparison below fails whenever an action was written.
                if (x.annots.size() == 1) {
                    Obj* a = x.annots[0]->FindObj(SDF::Name("A"));
                    // The bound ends the walk if the links lead back to an earlier action.
                    for (; a && linked < 2000; a = a->FindObj(SDF::Name("Next"))) ++linked;
                }
                EXPECT_EQ(count, linked) << row.file << " " << n << ": " << written;
                xml += written;
                ++actions;
            }
            if (measure) {
                try {
                    // Written either returns the complete text or throws, so a measure that fails
                    // leaves no half-written element in xml.
                    xml += Written([&](XmlWriter& w) { m_tables.WriteMeasureEntry(w, measure, obj); });
                    ++measures;
                } catch (const Common::Exception&) {
                    ++refused;
                }
            }
            if (dest) {
                // These destinations stand alone, with no action around them, so the action is
                // null and the destination is passed in.
                xml += Written([&](XmlWriter& w) { m_tables.WriteDest(w, nullptr, dest); });
                ++dests;
            }
        }
        // Each corpus file gets its own numbered XML file with its own root, so the name printed
        // for a parse error leads back to one document. A file without any of the three entries
        // gives an empty root, which also parses.
        dir.Write(std::to_string(files++) + ".xml", "<root>" + xml + "</root>");
    }
    // With no file opened the script would have nothing to parse and the test would pass without a
    // check.
    ASSERT_GT(files, 0);
    // The script catches parse errors and prints them, so one bad file does not hide the others.
    // It still exits with status 0 then, so the empty output is what shows that the files parsed;
    // the status covers the script failing for another reason.
    const std::string script = dir.Write("parse.py",
                                         "import glob, sys, xml.etree.ElementTree as ET\n"
                                         "for name in sorted(glob.glob(sys.argv[1] + '/*.xml')):\n"
                                         "    try:\n"
                                         "        ET.parse(name)\n"
                                         "    except ET.ParseError as e:\n"
                                         "        print(name, e)\n");
    const support::CommandResult run = support::RunCommand({support::Python(), script, dir.File("")});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", run.output);
    std::printf("corpus: %d files, %d action chains, %d measures (%d refused), %d destinations\n", files, actions,
                measures, refused, dests);
}

}  // namespace
}  // namespace kzr::FDF
