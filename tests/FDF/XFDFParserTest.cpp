// The XFDF reader driven over whole small documents as the merge drives it.
// What it builds is saved and read back with qpdf, so that names, strings,
// numbers and stream data are checked by an independent reader.
#include "FDF/XFDFParser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Support/Missing.h"
#include "Support/ScratchDir.h"
#include "XFDFImportDriver.h"

namespace kzr::FDF {
namespace {

using xfdftest::Annots;
using xfdftest::ExpectAbsent;
using xfdftest::ExpectLines;
using xfdftest::Lines;
using xfdftest::Xfdf;
using xfdftest::XfdfImport;

// A COS value as short text: numbers as %g, names as /N, strings in
// parentheses (UTF-8), arrays in brackets, dictionaries with their keys in
// order; "" for none.
std::string Cos(const SDF::Obj* obj) {
    // A missing object gives an empty result, which stays distinct from an empty string object,
    // written "()". Tests use this to check that a key was not written.
    if (!obj) return "";
    if (obj->IsNumber()) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", obj->GetNumber());
        return buf;
    }
    if (obj->IsBool()) return obj->GetBool() ? "true" : "false";
    if (obj->IsName()) return std::string("/") + obj->GetName();
    if (obj->IsString()) return "(" + obj->GetAsPDFText() + ")";
    if (obj->IsArray()) {
        std::string out = "[";
        // Elements are rendered by recursion with no check for cycles, so the value passed in must
        // be a finite tree.
        for (UInt32 i = 0; i < obj->Size(); ++i) out += (i ? " " : "") + Cos(obj->GetAt(i));
        return out + "]";
    }
    if (obj->IsDict()) {
        // Collecting into a map sorts the keys by byte value, so expected texts do not depend on
        // the order in which the dictionary stores them: /S comes before /Subtype, and both before
        // /Y. A dictionary without entries comes out as "<< >>".
        std::map<std::string, std::string> keys;
        for (auto it = obj->DictBegin(); it != obj->DictEnd(); ++it) keys[it->first->GetName()] = Cos(it->second);
        std::string out = "<<";
        for (const auto& [key, value] : keys) out += " /" + key + " " + value;
        return out + " >>";
    }
    // Any other kind of object shows as a question mark, so it fails a comparison visibly instead
    // of passing for a missing value.
    return "?";
}

// A null dictionary and an absent key both give "", so a caller that must tell them apart has to
// check the dictionary itself.
std::string Entry(SDF::Obj* dict, const char* key) {
    return dict ? Cos(dict->FindObj(SDF::Name(key))) : "";
}

// The fixture holds no state: each test builds its own XfdfImport. The widget test at the end uses
// plain TEST and therefore needs another suite name, because GoogleTest does not allow TEST and
// TEST_F in one suite.
class XFDFParserTest : public ::testing::Test {};

// --- Annotations and their attributes -----------------------------------------

TEST_F(XFDFParserTest, AnnotationAttributesBecomeTypedEntries) {
    // Dump() depends on this tool. Tests that look only at objects in memory leave the line out.
    KZR_REQUIRE_TOOL("qpdf");
    // The values probe the edges of each conversion. The opacity "0.5x" keeps its leading number,
    // 0.5. For open and caption, "no" gives false while the word "false" gives true. An empty
    // replyType still writes a name, the empty one. A semicolon does not separate rectangle
    // numbers, so "10;20" yields an array of one element.
    XfdfImport x(Annots(
        "<square page=\"2\" rect=\"10,20,30,40\" color=\"#FF8000\" interior-color=\"#00ff00\" flags=\"print,nozoom\""
        " open=\"no\" name=\"n1\" title=\"Ann\xC3\xA9\" opacity=\"0.5x\" icon=\"Caf\xC3\xA9\" vendor-extra=\"1\""
        " replyType=\"group\" symbol=\"paragraph\" justification=\"centered\" caption=\"false\"/>"
        "<text rect=\"1 2 3 4\" flags=\"togglenoview,lockedcontents\" open=\"false\" replyType=\"\"/>"
        "<redact rect=\"10;20\" color=\"#000080\" flags=\"noview,locked\"/>"));
    x.Run();
    ASSERT_EQ(3u, x.annots.size());
    const Lines got = x.Dump();
    // Flag words add up to the PDF annotation flag bits: print 4 and nozoom 8 make 12,
    // togglenoview 256 and lockedcontents 512 make 768, noview 32 and locked 128 make 160. Colour
    // bytes are divided by 255, so hexadecimal 80 is 128/255, printed as 0.502. Page stays 2 here,
    // while the widget table in the last test turns page 2 into 1.
    ExpectLines(got, {
                         {"[0]/Type", "/Annot"},
                         {"[0]/Subtype", "/Square"},
                         {"[0]/Page", "2"},
                         {"[0]/Rect#", "4"},
                         {"[0]/Rect[0]", "10"},
                         {"[0]/Rect[3]", "40"},
                         {"[0]/C[0]", "1"},
                         {"[0]/C[1]", "0.502"},
                         {"[0]/C[2]", "0"},
                         {"[0]/IC[1]", "1"},
                         {"[0]/F", "12"},
                         {"[0]/Open", "false"},
                         {"[0]/NM", "\"n1\""},
                         {"[0]/T", "\"Ann\xC3\xA9\""},
                         {"[0]/CA", "0.5"},
                         {"[0]/RT", "/Group"},
                         {"[0]/Sy", "/P"},
                         {"[0]/Q", "1"},
                         {"[0]/Cap", "true"},
                         {"[1]/Subtype", "/Text"},
                         {"[1]/Rect[2]", "3"},
                         {"[1]/F", "768"},
                         {"[1]/Open", "true"},
                         {"[1]/RT", "/"},
                         {"[2]/Subtype", "/Redact"},
                         {"[2]/Rect#", "1"},
                         {"[2]/C[2]", "0.502"},
                         {"[2]/OC[2]", "0.502"},
                         {"[2]/F", "160"},
                     });
    // A redact annotation gets its colour under both C and OC, a square under C alone. An
    // attribute the reader does not know leaves no entry behind.
    ExpectAbsent(got, {"[0]/OC#", "[1]/C#", "[0]/vendor-extra"});
    // The accented letter of a name value is one Latin-1 byte.
    EXPECT_EQ("/Caf\xE9", got.count("[0]/Name") ? got.at("[0]/Name") : "");
}

TEST_F(XFDFParserTest, ColourTooShortIsRefused) {
    // The two inputs lie on either side of offset 5, where the digits for blue begin. "#FF" has
    // length 3, so that offset is past the end. "#FFFF" has length 5, and std::string::substr
    // accepts a start equal to the length and returns an empty string.
    XfdfImport x(Annots("<square color=\"#FF\"/>"));
    EXPECT_EQ("basic_string::substr", x.RunForMessage());
    // Five characters read the missing blue as 0.
    XfdfImport y(Annots("<square color=\"#FFFF\"/>"));
    y.Run();
    SDF::Obj* c = y.annots.at(0)->FindObj(SDF::Name("C"));
    ASSERT_TRUE(c && c->IsArray());
    EXPECT_EQ(3u, c->Size());
    EXPECT_DOUBLE_EQ(0.0, c->GetAt(2)->GetNumber());
}

// --- Fields, sections and the driver's flags -------------------------------------

TEST_F(XFDFParserTest, FieldValuesCarryTheirDottedNames) {
    // The fields cover nesting, a CDATA section joined to ordinary text, an id standing in for a
    // name, a name that already contains a dot, and a value outside any field.
    XfdfImport x(Xfdf(
        "<fields>"
        "<field name=\"a\"><field name=\"b\"><value>1</value><value>2</value></field>"
        "<field name=\"c\"><value>x &amp; <![CDATA[y]]></value></field></field>"
        "<field id=\"odd\"/>"
        "<field name=\"p.q\"><field name=\"r\"><value>3</value></field></field>"
        "</fields>"
        "<value>outside</value>"));
    x.Run();
    using Value = std::pair<std::string, std::vector<std::string>>;
    // The comparison includes order. A field reports after each of its values with the list
    // gathered so far, so a.b appears first with 1 and then with 1 and 2. A field without a value
    // of its own reports once with an empty list, after its children: a follows a.b and a.c.
    // Values of a child must not leak into its parent or the next sibling. The value outside the
    // fields reports nothing.
    const std::vector<Value> expected = {
        {"a.b", {"1"}},      {"a.b", {"1", "2"}}, {"a.c", {"x & y"}}, {"a", {}},
        {"odd", {}},         {"p.q.r", {"3"}},    {"p.q", {}},
    };
    EXPECT_EQ(expected, x.values);
}

TEST_F(XFDFParserTest, SectionsAndIdsReachTheDriver) {
    XfdfImport x(Xfdf(
        "<annots><square rect=\"0 0 1 1\"/></annots>"
        "<delete><id>A1</id><id page=\"2\">B2</id></delete>"
        "<id>outside</id>"));
    x.Run();
    EXPECT_EQ((std::vector<std::string>{"A1", "B2"}), x.deleted);
    // These members steer how later elements are read, so they must be back at rest once their
    // section has closed. An id outside the delete section is still stored in m_id, but it does
    // not join the list of deleted ids.
    EXPECT_FALSE(x.m_parser.m_in_delete);
    EXPECT_EQ(0, x.m_parser.m_section);
    EXPECT_EQ("outside", x.m_parser.m_id);
    ASSERT_EQ(1u, x.annots.size());
    EXPECT_TRUE(x.m_parser.m_annot_element.empty());
}

TEST_F(XFDFParserTest, ElementsAreMatchedByTheirLocalName) {
    // Both prefixes are deliberate: the circle belongs to a foreign namespace and still becomes an
    // annotation, so the namespace plays no part in the match. The contents element inside it is
    // prefixed differently again.
    XfdfImport x("<?xml version=\"1.0\"?><x:xfdf xmlns:x=\"http://ns.adobe.com/xfdf/\" xmlns:o=\"urn:other\">"
                 "<x:annots><o:circle rect=\"1,2,3,4\"><x:contents>Hi &lt;there&gt;</x:contents></o:circle>"
                 "</x:annots></x:xfdf>");
    x.Run();
    ASSERT_EQ(1u, x.annots.size());
    SDF::Obj* contents = x.annots[0]->FindObj(SDF::Name("Contents"));
    ASSERT_TRUE(contents && contents->IsString());
    EXPECT_EQ("Hi <there>", contents->GetAsPDFText());
    SDF::Obj* subtype = x.annots[0]->FindObj(SDF::Name("Subtype"));
    ASSERT_TRUE(subtype && subtype->IsName());
    EXPECT_STREQ("Circle", subtype->GetName());
}

TEST_F(XFDFParserTest, MalformedDocumentsFailWithTheParserMessage) {
    const char* const cases[] = {
        "<xfdf><annots><square></annots></xfdf>",
        "",
    };
    // One case has mismatched tags and the other has no root element at all. Only the fixed part
    // of the message is looked for, so the details around it may vary.
    for (const char* text : cases) {
        XfdfImport x(text);
        EXPECT_NE(std::string::npos, x.RunForMessage().find("XML Parsing error")) << text;
    }
}

TEST_F(XFDFParserTest, DocumentTypesWithDeclarationsAreRefused) {
    // An entity declaration could name a local file or expand without bound:
    // the reader refuses the whole document before any entity is resolved.
    support::ScratchDir dir("kzr-xfdf");
    // The file really exists, so if the entity were resolved its text could turn up in the result.
    // A missing file would let the later check for SECRET pass for the wrong reason.
    const std::string secret = dir.Write("secret.txt", "SECRET");
    XfdfImport x("<!DOCTYPE xfdf [<!ENTITY e SYSTEM \"file://" + secret +
                 "\">]><xfdf><annots><text><contents>[&e;]</contents></text></annots></xfdf>");
    const std::string message = x.RunForMessage();
    EXPECT_NE(message.find("not allowed"), std::string::npos) << message;
    EXPECT_EQ(message.find("SECRET"), std::string::npos);
    // No annotation may have been delivered, which shows that the refusal comes before the body of
    // the document takes effect.
    EXPECT_TRUE(x.annots.empty());
}


// --- Destination elements of element-form actions ---------------------------

TEST_F(XFDFParserTest, DestinationElementsWriteTheirParametersInArrayOrder) {
    // Attributes are a flat list of alternating names and values. The last member is the expected
    // D entry as Cos() writes it, with "" meaning that no D is written.
    struct Case {
        const char* element;
        std::vector<const char*> attributes;
        const char* d;
    };
    // The array holds the page counted from 0, the type name, and then the parameters in an order
    // fixed by the type, whatever order the attributes came in. For FitR that is left, bottom,
    // right, top: Top 4, Page 1, Right 3, Left 1, Bottom 2 gives [0 /FitR 1 2 3 4]. A missing or
    // unreadable parameter becomes 0, but a missing or unreadable page means no destination. Named
    // needs no page and writes a plain name.
    const Case cases[] = {
        {"XYZ", {"Page", "3", "Left", "10", "Top", "20"}, "[2 /XYZ 10 20 0]"},
        {"XYZ", {"Page", "1"}, "[0 /XYZ 0 0 0]"},
        {"XYZ", {"Left", "10"}, ""},  // no page, no destination
        {"FitR", {"Top", "4", "Page", "1", "Right", "3", "Left", "1", "Bottom", "2"}, "[0 /FitR 1 2 3 4]"},
        {"Fit", {"Page", "5"}, "[4 /Fit]"},
        {"FitB", {"Page", "2", "Left", "9"}, "[1 /FitB]"},
        {"FitH", {"Page", "2", "Top", "30"}, "[1 /FitH 30]"},
        {"FitV", {"Page", "2", "Left", "-7.5"}, "[1 /FitV -7.5]"},
        {"FitBH", {"Page", "2", "Top", "30"}, "[1 /FitBH 30]"},
        {"FitBV", {"Page", "2", "Left", "30"}, "[1 /FitBV 30]"},
        // The whole value must be one number; other letter cases are other names.
        {"FitH", {"Page", "2", "Top", "30x"}, "[1 /FitH 0]"},
        {"FitH", {"Page", "2", "Top", "30 "}, "[1 /FitH 0]"},
        {"XYZ", {"page", "2", "Page", "2", "left", "5"}, "[1 /XYZ 0 0 0]"},
        {"XYZ", {"Page", "nan"}, ""},
        {"FitX", {"Page", "1"}, ""},
        {"fit", {"Page", "1"}, ""},
        {"Named", {"Name", "chapter 1"}, "/chapter 1"},
        {"Named", {"name", "x"}, ""},
    };
    // This import is never run; it supplies a document and a parser to call directly. Sharing it
    // between cases is possible because each case writes into a new action dictionary.
    XfdfImport x(Xfdf(""));
    for (const Case& c : cases) {
        std::vector<const char*> list = c.attributes;
        // The attribute list ends with a null pointer, as in the arrays an expat start handler
        // receives. It has to be appended to a copy because the cases are const.
        list.push_back(nullptr);
        SDF::Obj* action = SDF::SDFDoc::CreateIndirectDict(x.m_doc);
        x.m_parser.DestinationElement(action, c.element, AttributeVector(list.data()));
        EXPECT_EQ(c.d, Entry(action, "D")) << c.element << " " << c.attributes.size() / 2 << " attributes";
    }
}

// --- Rich text ------------------------------------------------------------------

TEST_F(XFDFParserTest, RichTextIsWrittenBackAsMarkup) {
    // The tag is left open so that each case can add its own attributes before the closing
    // bracket.
    const std::string head = "<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\"";
    const std::string xfa = " xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"";
    struct Case {
        const char* what;
        std::string inner;
        std::string rc;
    };
    // Text without a body element is stored decoded and unwrapped. A body element discards what
    // came before it, and from there the markup is rebuilt with an XML declaration and the XHTML
    // namespace, even if the input did not declare that. Attributes with the xfa prefix survive,
    // those of other namespaces are dropped. Ampersands and less-than signs are escaped again;
    // double quotes are escaped in attributes but not in text. A carriage return must go back as a
    // character reference, since an XML parser turns a literal one into a line feed.
    const Case cases[] = {
        {"text only", "plain &amp; simple", "plain & simple"},
        {"body restarts the markup",
         "<p>lost</p><body xmlns=\"http://www.w3.org/1999/xhtml\" dir=\"ltr\"><p xml:lang=\"fr\""
         " title=\"a&quot;b&amp;c\">x &lt; y</p></body>",
         head + " dir=\"ltr\"><p xml:lang=\"fr\" title=\"a&quot;b&amp;c\">x &lt; y</p></body>"},
        {"namespaced attributes",
         "<body xmlns:o=\"urn:o\" xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\" o:x=\"1\" xfa:spec=\"9\">"
         "<span o:y=\"2\" xfa:embed=\"e\" style=\"s\">t</span></body>",
         head + xfa + " xfa:spec=\"9\"><span xfa:embed=\"e\" style=\"s\">t</span></body>"},
        {"the body's own xfa attributes are kept as they were",
         "<body xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\""
         " xfa:APIVersion=\"Acrobat:11.0.23\" xfa:spec=\"2.0.2\" style=\"font-size:12pt\"><p>x</p></body>",
         head + xfa + " xfa:APIVersion=\"Acrobat:11.0.23\" xfa:spec=\"2.0.2\" style=\"font-size:12pt\"><p>x</p></body>"},
        {"text around nested tags keeps its letters and line breaks",
         "<body><p>a<b>b</b>c\xE2\x82\xAC&#13;\n&lt;&amp;\"'</p></body>",
         head + "><p>a<b>b</b>c\xE2\x82\xAC&#13;\n&lt;&amp;\"'</p></body>"},
    };
    for (const Case& c : cases) {
        XfdfImport x(Annots("<text><contents-richtext>" + c.inner + "</contents-richtext></text>"));
        x.Run();
        ASSERT_EQ(1u, x.annots.size()) << c.what;
        SDF::Obj* rc = x.annots[0]->FindObj(SDF::Name("RC"));
        ASSERT_TRUE(rc && rc->IsString()) << c.what;
        EXPECT_EQ(c.rc, rc->GetAsPDFText()) << c.what;
        // If the flag stayed set after the closing tag, the elements that follow would still count
        // as rich text.
        EXPECT_FALSE(x.m_parser.m_in_rich_text) << c.what;
    }
}

// --- Embedded files and sounds -----------------------------------------------------

TEST_F(XFDFParserTest, BadEmbeddedDataIsRefusedAndChangesNothing) {
    struct Case {
        const char* what;
        std::string xfdf;
        const char* message;
    };
    const char* const kFile = "Invalid Hexadecimal string in file attachment.";
    const char* const kSound = "Invalid Hexadecimal string in sound.";
    // File data must have an even number of digits, counted across line breaks: "41", a break and
    // "4" make three. The first two sound messages differ by a single space before the colon,
    // which tells a missing filter from a missing encoding. An empty filter attribute counts as
    // present.
    const Case cases[] = {
        {"odd digit count", "<fileattachment file=\"a\"><data>414</data></fileattachment>", kFile},
        {"odd across a line break", "<fileattachment><data>41\n4</data></fileattachment>", kFile},
        {"not a digit", "<fileattachment><data>41G1</data></fileattachment>", kFile},
        {"end marker", "<fileattachment><data>41&gt;42</data></fileattachment>", kFile},
        {"sound without filter", "<sound bits=\"8\"><data encoding=\"hex\">41</data></sound>",
         "Corrupt sound stream : no encoding"},
        {"sound without encoding", "<sound bits=\"8\"><data filter=\"\">41</data></sound>",
         "Corrupt sound stream: no encoding"},
        {"sound digits", "<sound bits=\"8\"><data filter=\"\" encoding=\"hex\">4x</data></sound>", kSound},
    };
    for (const Case& c : cases) {
        XfdfImport x(Annots(c.xfdf));
        EXPECT_EQ(c.message, x.RunForMessage()) << c.what;
        // The annotation is taken from the parser because the failure happens inside its data
        // element, before its end tag is reached.
        SDF::Obj* annot = x.m_parser.m_annot;
        EXPECT_EQ("", Entry(annot, "Sound")) << c.what;
        // A file attachment may keep its file specification but must have no embedded file in it.
        // The else branch is for sounds, whose bits attribute was applied before the data failed.
        // A file attachment that lacked FS would also land there and fail, as it has no B.
        if (SDF::Obj* spec = annot->FindObj(SDF::Name("FS"))) EXPECT_EQ("", Entry(spec, "EF")) << c.what;
        else EXPECT_EQ("8", Entry(annot, "B")) << c.what;
    }
}

TEST_F(XFDFParserTest, EmbeddedDataIsStoredUnderTheFilterItNames) {
    KZR_REQUIRE_TOOL("qpdf");
    // "Hello world" compressed, in hexadecimal: data as a writer finds it in
    // a stream.
    const std::string flate_hex = "789cf348cdc9c95728cf2fca49010018ab043d";
    // The sounds differ in how the filter and encoding combine, and the two attachments in whether
    // a filter is named. With text/plain and no filter, the data is taken as text and not as
    // hexadecimal digits.
    XfdfImport x(Annots(
        "<sound><data filter=\"\" encoding=\"ASCII\">plain text</data></sound>"
        "<sound><data filter=\"ASCIIHexDecode\" encoding=\"ASCII\">48 49&gt;</data></sound>"
        "<sound><data filter=\"FlateDecode\" encoding=\"hex\">" + flate_hex + "</data></sound>"
        "<sound><data filter=\"\" encoding=\"hex\">414</data></sound>"
        "<fileattachment><data mimetype=\"application/octet-stream\" filter=\"FlateDecode\">" + flate_hex +
        "</data></fileattachment>"
        "<fileattachment file=\"caf\xC3\xA9.txt\"><data mimetype=\"text/plain\">caf\xC3\xA9</data></fileattachment>"));
    x.Run();
    ASSERT_EQ(6u, x.annots.size());
    const Lines got = x.Dump();
    // The #data lines show content after the stream's filter has been undone. Plain text is
    // compressed on storing, while data that already names FlateDecode is stored as it is, since
    // compressing it again would not read back as "Hello world". The sound digits 414 give bytes
    // 41 and 40, although a file attachment refuses the same digits. In the file name, F replaces
    // the accented letter with an underscore and UF keeps it.
    ExpectLines(got, {
                         {"[0]/Sound/Filter", "/FlateDecode"},
                         {"[0]/Sound/#data", "706c61696e2074657874"},
                         {"[1]/Sound/Filter", "/ASCIIHexDecode"},
                         {"[1]/Sound/#data", "4849"},
                         {"[2]/Sound/Filter", "/FlateDecode"},
                         {"[2]/Sound/#data", "48656c6c6f20776f726c64"},
                         {"[2]/Sound/Type", "/Sound"},
                         // An odd last digit is the high half of a byte.
                         {"[3]/Sound/#data", "4140"},
                         {"[4]/FS/EF/F/Filter", "/FlateDecode"},
                         {"[4]/FS/EF/F/#data", "48656c6c6f20776f726c64"},
                         {"[4]/FS/EF/F/Subtype", "/application/octet-stream"},
                         {"[5]/FS/EF/F/Filter", "/FlateDecode"},
                         {"[5]/FS/EF/F/#data", "636166c3a9"},
                         {"[5]/FS/F", "\"caf_.txt\""},
                         {"[5]/FS/UF", "\"caf\xC3\xA9.txt\""},
                     });
    // Hexadecimal sound data with an empty filter is stored without any filter. The second key
    // would exist if the first sound's filter were an array, so it must be a single name.
    ExpectAbsent(got, {"[3]/Sound/Filter", "[0]/Sound/Filter#"});
}

// --- Measures, appearance states and references ----------------------------------

TEST_F(XFDFParserTest, MeasureStatesAndReferencesOfAnAnnotation) {
    // Several elements are placed where they must have no effect: a number format directly under
    // measure, another after measure has closed, and a Normal element outside any appearance.
    XfdfImport x(Annots(
        "<line><measure subtype=\"RL\" cyx=\"0.5\" vendor=\"1\"><numberformat unit=\"lost\"/>"
        "<axis-y><numberformat unit=\"y\" reduce=\"no\"/></axis-y><slope><numberformat display=\"F\"/></slope>"
        "</measure><numberformat unit=\"after\"/></line>"
        "<square><aappearance name=\"_DEFAULT\"><Normal>QUJD</Normal></aappearance><aappearance name=\"oFF\"/>"
        "<aappearance name=\"On\"/><aappearance name=\"Second\"/><Normal>outside</Normal>"
        "<apref objnum=\"5\" gennum=\"0\" x=\"1\" y=\"2\" blend-mode=\"Multiply\" appearance-state=\"On\"/>"
        "<apref objnum=\"6\"/></square>"
        "<circle><aappearance name=\"Caf\xC3\xA9\xE2\x82\xAC\"/></circle>"));
    x.Run();
    ASSERT_EQ(3u, x.annots.size());
    // A number format goes into the array of the axis or slope that encloses it: axis-y fills Y
    // and slope fills S. The ones marked "lost" and "after" have no such parent and vanish.
    EXPECT_EQ("<< /CYX 0.5 /S [<< /F /F >>] /Subtype /RL /Y [<< /FD false /U (y) >>] >>",
              Entry(x.annots[0], "Measure"));
    // The first usable state wins. "_DEFAULT" and "oFF" are passed over, the latter showing that
    // letter case is ignored for off, then "On" is taken and "Second" does not replace it.
    EXPECT_EQ("/On", Entry(x.annots[1], "OnState"));
    EXPECT_EQ("/QUJD", Entry(x.annots[1], "imagedata"));
    // References are appended in document order, and an attribute that is not given adds no key,
    // so the second entry has nothing but its object number.
    EXPECT_EQ("[<< /AppearanceState /On /BlendMode /Multiply /GenNum 0 /ObjNum 5 /X 1 /Y 2 >> << /ObjNum 6 >>]",
              Entry(x.annots[1], "Aprefs"));
    // Characters past 255 as \U and four digits.
    EXPECT_EQ("/Caf\xE9\\U20AC", Entry(x.annots[2], "OnState"));
}


// --- The widget table's conversions ------------------------------------------

// Needs no element end, so it runs without the field steps.
TEST(XFDFParserTables, WidgetAttributesConvertTheirValues) {
    struct Case {
        std::vector<const char*> attributes;
        const char* dict;
        // The index attribute is kept in the parser and not in the dictionary, so it is checked
        // separately. Cases without one expect 0.
        UInt32 index;
    };
    // Index reading skips leading blanks and stops at the first other character: " -2x" gives -2,
    // stored as unsigned. No digits, or a number too large for 32 bits, give 0. For flags the
    // print bit, 4, is set from the start and NoPrint clears it, so "Hidden NoPrint" is 2 and an
    // empty value is 4. NoZoom 8, NoRotate 16 and Locked 128 added to that 4 make 156. Rotation is
    // placed in a nested MK dictionary.
    const Case cases[] = {
        // XFDF pages count from 1; "_DEFAULT" is no state.
        {{"page", "2", "appearance", "_DEFAULT", "index", "3"}, "<< /Page 1 >>", 3},
        {{"appearance", "On", "index", " -2x"}, "<< /AS /On >>", static_cast<UInt32>(-2)},
        {{"index", "abc"}, "<< >>", 0},
        {{"index", "99999999999"}, "<< >>", 0},
        {{"flags", "Hidden NoPrint"}, "<< /F 2 >>", 0},
        {{"flags", ""}, "<< /F 4 >>", 0},
        {{"flags", "NoZoom NoRotate Locked"}, "<< /F 156 >>", 0},
        {{"rotation", "90", "quadding", "Right-justified", "max-len", "8", "NewWindow", "no"},
         "<< /MK << /R 90 >> /MaxLen 8 /NewWindow false /Q 2 >>", 0},
        {{"field", "f\xC3\xA9", "Name", "dest", "title", "me"}, "<< /Author (me) /D (dest) /T (f\xC3\xA9) >>", 0},
    };
    for (const Case& c : cases) {
        // Each case needs a new parser because m_widget_index lives in it: the 3 from the first
        // case would otherwise remain for a later case that sets no index.
        XfdfImport x(Xfdf(""));
        std::vector<const char*> list = c.attributes;
        list.push_back(nullptr);
        SDF::Obj* widget = SDF::SDFDoc::CreateIndirectDict(x.m_doc);
        // The table passed last decides which key and conversion each attribute name gets. Here it
        // is the widget table, in which title becomes Author and field becomes T.
        x.m_parser.ApplyAttributes(widget, list.data(), x.m_parser.m_field_attrs);
        EXPECT_EQ(c.dict, Cos(widget)) << c.attributes[0] << "=" << c.attributes[1];
        EXPECT_EQ(c.index, x.m_parser.m_widget_index) << c.attributes[0] << "=" << c.attributes[1];
    }
}

}  // namespace
}  // namespace kzr::FDF
