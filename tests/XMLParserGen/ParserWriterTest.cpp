// The binding's writer: exact output for the rules that shape it, and
// documents written by it read back equal, checked by our own reader and by
// Python's xml.etree (an independent parser) against the original.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BindingTestSchema.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::XML {
namespace {

using namespace testschema;

// The declaration is compared byte for byte and the root element follows it directly, with no line
// break between, so a change in quotes, case or spacing here fails every exact comparison.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
// Held as a std::string so that the tables below can join it to string literals with +.
const std::string kMc = kMarkupCompatibilityUri;
// The schema does not know this namespace, so the writer gives it a dynamic prefix. The inputs
// declare it as a default namespace, with no prefix to reuse, and it comes out as u_.
const std::string kXhtml = "http://www.w3.org/1999/xhtml";

// Each call reads into a new Root, so dynamic namespaces and the prefixes they take cannot leak
// from one case into the next. The default namespace is the one written without a prefix: with
// Ns::kA the root comes out as doc, with Ns::kB as t:doc.
std::string ReadAndWrite(const std::string& document, NamespaceId defaultNamespace = Ns::kA,
                         const SchemaDescriptor* schema = &kSchema) {
    Root root(nullptr, ParseLimits(), schema);
    ParseInto(root, document);
    return WriteToString(root, defaultNamespace);
}

// An empty tree gives an empty string, without even the XML declaration.
TEST(ParserWriter, NothingWithoutADocumentElement) {
    Root root;
    EXPECT_EQ("", WriteToString(root));
    // Built in memory, the tree is written like a read one.
    ParserBranchBase* doc = root.GetDocumentNode()->AppendChild(Name::kDoc, ParserID::kTypeAny);
    // The text is parsed into the typed value rather than stored as given, so "On" is written as
    // "true".
    doc->AppendChild(Name::kFlag, ParserID::kTypeAny)->SetText("On");
    auto* item = static_cast<Item*>(doc->AppendChild(Name::kItem, ParserID::kTypeAny));
    // This sets the member directly instead of going through SetAttribute. Having a value is
    // separate from being true: "off" becomes 0 and the attribute is still written, as on="0".
    SetValueFromText(&item->on, BuiltinType(ValueKind::e_boolean), "off", &root);
    EXPECT_EQ(kDeclaration + "<doc xmlns=\"urn:test:a\"><flag>true</flag><item on=\"0\"/></doc>", WriteToString(root));
}

// An aggregate, so a row may leave off the trailing members and get the defaults. A row that needs
// another schema has to spell out the default namespace too, since that member comes first.
struct WriteCase {
    const char* what;
    std::string input;
    std::string output;  // after the declaration
    NamespaceId default_namespace = Ns::kA;
    const SchemaDescriptor* schema = &kSchema;
};

// The rules that shape the output, one document each.
TEST(ParserWriter, ExactOutput) {
    // Typed attributes come out in a fixed order, whatever order the input had: in the first row
    // small is read first but on is written first. Values are rewritten from their parsed form, so
    // 007 becomes 7 and #abc becomes 000ABC. Dynamic namespaces are declared on the document
    // element even when the input declares them deeper, and their prefixes are listed in
    // mc:Ignorable, which is why mc is declared in those rows.
    const WriteCase cases[] = {
        {"typed values in canonical form",
         "<doc xmlns='urn:test:a'><item small='007' color='#abc' hex='0aff' data='aGk=' on='True' side='right'/></doc>",
         "<doc xmlns=\"urn:test:a\"><item on=\"1\" small=\"7\" color=\"000ABC\" data=\"aGk=\" hex=\"0AFF\" "
         "side=\"right\"/></doc>"},
        {"escaping by mode",
         "<doc xmlns='urn:test:a'><item name='&quot;a&#9;b&#10;c&gt;&apos;'/><note>&quot;a\tb\nc&gt;&amp;'</note></doc>",
         "<doc xmlns=\"urn:test:a\"><item name=\"&quot;a&#x9;b&#xA;c>'\"/><note>\"a\tb\nc&gt;&amp;'</note></doc>"},
        {"CR kept as a reference", "<doc xmlns='urn:test:a'><note>a&#13;b</note><zzz k='&#13;'/></doc>",
         "<doc xmlns=\"urn:test:a\"><note>a&#xD;b</note><zzz k=\"&#xD;\"/></doc>"},
        {"XHTML inside mixed content",
         "<doc xmlns='urn:test:a'><mixed><body xmlns='" + kXhtml + "'><p dir='ltr'>x<b>y</b></p></body></mixed></doc>",
         "<doc xmlns:mc=\"" + kMc + "\" xmlns=\"urn:test:a\" xmlns:u_=\"" + kXhtml +
             "\" mc:Ignorable=\"u_\"><mixed><u_:body><u_:p dir=\"ltr\">x<u_:b>y</u_:b></u_:p></u_:body></mixed></doc>"},
        {"qualified typed attribute",
         "<doc xmlns='urn:test:a' xmlns:q='urn:test:b'><item q:tag='x'/><q:extra name='e'/></doc>",
         "<doc xmlns=\"urn:test:a\" xmlns:b=\"urn:test:b\"><item b:tag=\"x\"/><b:extra name=\"e\"/></doc>"},
        {"schema order", "<doc xmlns='urn:test:a'><ordered><note>3</note><second>2</second><first>1</first></ordered></doc>",
         "<doc xmlns=\"urn:test:a\"><ordered><first>1</first><second>2</second><note>3</note></ordered></doc>"},
        {"unknown element in the default namespace", "<doc xmlns='urn:test:a'><zzz a='1'><first/></zzz></doc>",
         "<doc xmlns=\"urn:test:a\"><zzz a=\"1\"><first/></zzz></doc>"},
        {"xml attributes keep their prefix, undeclared",
         "<doc xmlns='urn:test:a'><zzz xml:lang='en' xml:space='preserve'> </zzz><note xml:space='preserve'> x</note></doc>",
         "<doc xmlns=\"urn:test:a\"><zzz xml:lang=\"en\" xml:space=\"preserve\"> </zzz>"
         "<note xml:space=\"preserve\"> x</note></doc>"},
        {"xml attributes where the schema lacks that namespace",
         "<doc xmlns='urn:test:a'><zzz xml:lang='en'><y xml:space='preserve'/></zzz><note xml:space='preserve'> x</note>"
         "</doc>",
         "<doc xmlns=\"urn:test:a\"><zzz xml:lang=\"en\"><y xml:space=\"preserve\"/></zzz><note> x</note></doc>", Ns::kA,
         &kSchemaWithoutXml},
        {"undeclared default namespace",
         "<doc xmlns='urn:test:a'><zzz xmlns=''><item xmlns='urn:test:a'/><y/></zzz></doc>",
         "<doc xmlns=\"urn:test:a\"><zzz xmlns=\"\"><item xmlns=\"urn:test:a\"/><y/></zzz></doc>"},
        {"document element outside the default namespace", "<doc xmlns='urn:test:a'><item/></doc>",
         "<t:doc xmlns:t=\"urn:test:a\"><t:item/></t:doc>", Ns::kB},
        {"document element in no namespace", "<r><item xmlns='urn:test:a'/></r>",
         "<r xmlns:t=\"urn:test:a\"><t:item/></r>"},
        {"a schema prefix taken by a document",
         "<doc xmlns='urn:test:a' xmlns:t='urn:other' xmlns:mc='urn:not-mc'><t:x mc:y='1'/></doc>",
         "<doc xmlns:mc=\"" + kMc + "\" xmlns=\"urn:test:a\" xmlns:t_=\"urn:other\" xmlns:mc_=\"urn:not-mc\" "
             "mc:Ignorable=\"t_ mc_\"><t_:x mc_:y=\"1\"/></doc>"},
        {"own Ignorable merged",
         "<r xmlns:mc='" + kMc + "' xmlns:x='urn:x' xmlns:z='urn:z' mc:Ignorable='z' a='1'><x:y/></r>",
         "<r a=\"1\" xmlns:mc=\"" + kMc + "\" xmlns:x=\"urn:x\" mc:Ignorable=\"z x\"><x:y/></r>"},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row's
    // description tells which one failed.
    for (const WriteCase& c : cases)
        EXPECT_EQ(kDeclaration + c.output, ReadAndWrite(c.input, c.default_namespace, c.schema)) << c.what;
}

// Documents with the namespace and escaping cases that matter, each written
// by us; the second reading writes the same bytes, and Python reads our
// output as the same document as the original (names by namespace URI,
// attributes, text), mc:Ignorable aside.
struct RoundTrip {
    // There is no expected output here: one test compares the writer's output with its own second
    // pass, the other with the original document.
    const char* what;
    std::string document;
    NamespaceId default_namespace = Ns::kA;
    const SchemaDescriptor* schema = &kSchema;
};

// Both tests below use this list. Typed values must already be in canonical form and the children
// of ordered in schema order, because Python compares strings and element order exactly:
// color='#abc' would come back as 000ABC and count as a difference. Attribute order is free, as
// the script sorts attributes.
std::vector<RoundTrip> RoundTrips() {
    // Rows that start with this must close the doc element themselves.
    const std::string a = "<doc xmlns='urn:test:a'>";
    return {
        {"escapes in attributes", a + "<zzz q='&quot;' lt='&lt;' amp='&amp;' gt='&gt;' apos=\"'\" tab='&#9;' lf='&#10;' "
                                      "cr='&#13;' mixed='a&#13;&#10;b&#9;&lt;c&gt;'/></doc>"},
        {"escapes in text", a + "<note>&lt;&amp;&gt;]]&gt; 'q' \"d\" &#13;&#10;\t</note>"
                                "<mixed>a<![CDATA[<x>&amp;]]>b&#13;</mixed></doc>"},
        {"unicode", a + "<note>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 \xE4\xB8\xAD</note>"
                        "<zzz v='\xC3\xA9&#x1F600;'/></doc>"},
        {"nested default namespaces",
         a + "<mixed><body xmlns='" + kXhtml + "'><p>x<span xmlns='urn:s'>y<i xmlns='" + kXhtml +
             "'>z</i></span></p></body></mixed></doc>"},
        {"one prefix for two URIs", a + "<mixed><p:x xmlns:p='urn:1'><p:y p:k='1'/></p:x>"
                                        "<p:x xmlns:p='urn:2' p:k='2'/></mixed></doc>"},
        {"one URI under two prefixes", a + "<mixed><p:x xmlns:p='urn:1'/><q:x xmlns:q='urn:1' q:k='v'/></mixed></doc>"},
        {"undeclared default namespace", a + "<zzz xmlns=''><item xmlns='urn:test:a' name='n'/><y k='1'/></zzz></doc>"},
        {"schema prefixes reused", a + "<mixed><t:x xmlns:t='urn:other'/><mc:y xmlns:mc='urn:not-mc'/>"
                                       "<b:z xmlns:b='urn:test:b'/></mixed></doc>"},
        {"xml attributes", a + "<zzz xml:lang='fr'><w xml:space='preserve'>  a  </w></zzz>"
                               "<note xml:space='preserve' lang='de'>  </note></doc>"},
        {"typed values", a + "<item name='a&amp;b' on='1' small='44' count='-8' ratio='2.5' color='00ABCD' data='aGVsbG8=' "
                             "hex='0AFF' side='left'><item side='other text'><note>n</note></item></item>"
                             "<ordered><first>1</first><second>2</second></ordered><flag>false</flag></doc>"},
        {"document element outside the default namespace", a + "<item name='x'/><zzz/></doc>", Ns::kB},
        {"xml attributes unknown to the schema", a + "<zzz xml:lang='fr'><w xml:space='preserve'>  a  </w></zzz></doc>",
         Ns::kA, &kSchemaWithoutXml},
        {"unknown document element", "<r xmlns:mc='" + kMc + "' xmlns:x='urn:x' mc:Ignorable='x' k='v'>"
                                     "<x:y>t</x:y><item xmlns='urn:test:a'/></r>"},
    };
}

// The first pass may change quotes, prefixes and the place of declarations, so its output is
// compared with a second pass and not with the input. Equal passes show only that the output is
// stable; that the content survived the first one is checked by the Python test.
TEST(ParserWriter, WrittenDocumentsReadBackEqual) {
    for (const RoundTrip& c : RoundTrips()) {
        const std::string once = ReadAndWrite(c.document, c.default_namespace, c.schema);
        // The second pass needs the same default namespace and schema as the first, or prefixes
        // and typed attributes could differ for that reason alone.
        EXPECT_EQ(once, ReadAndWrite(once, c.default_namespace, c.schema)) << c.what;
    }
}

// Each document is flattened into start, text and end events. ElementTree names carry the URI, so
// a changed prefix makes no difference. A child's tail is the text after its end tag, so the
// parent's loop adds it. The search for the first difference runs one past the shorter list: with
// 3 events against 5 that agree so far, it stops at index 3. An exception is printed for its own
// pair and the loop goes on.
const char kCompareScript[] = R"PY(
import sys, xml.etree.ElementTree as ET
IGNORABLE = "{http://schemas.openxmlformats.org/markup-compatibility/2006}Ignorable"
def dump(el, out):
    attrs = sorted((k, v) for k, v in el.attrib.items() if k != IGNORABLE)
    out.append(("S", el.tag, attrs))
    if el.text: out.append(("T", el.text))
    for child in el:
        dump(child, out)
        if child.tail: out.append(("T", child.tail))
    out.append(("E", el.tag))
def read(path):
    out = []
    dump(ET.parse(path).getroot(), out)
    return out
args = sys.argv[1:]
for i in range(0, len(args), 2):
    try:
        want, got = read(args[i]), read(args[i + 1])
        if want == got:
            print(i // 2, "ok")
        else:
            first = next(k for k in range(min(len(want), len(got)) + 1) if k >= len(want) or k >= len(got) or want[k] != got[k])
            print(i // 2, "differs at", want[first:first + 2], "vs", got[first:first + 2])
    except Exception as e:
        print(i // 2, "failed:", e)
)PY";

TEST(ParserWriter, PythonReadsOurOutputAsTheOriginal) {
    // Importing the module, not just starting the interpreter, also catches a Python installed
    // without xml.etree.
    if (support::RunCommand({support::Python(), "-c", "import xml.etree.ElementTree"}).status != 0)
        KZR_SKIP_MISSING("python3 with xml.etree");
    support::ScratchDir dir("kzr-xmlwriter");
    // The script sees the arguments after its own path, so the document paths must start right
    // behind it.
    std::vector<std::string> argv{support::Python(), dir.Write("compare.py", kCompareScript)};
    const std::vector<RoundTrip> cases = RoundTrips();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The original goes first and our output second, as the script reads them as want and got.
        // Case 2 is therefore args[4] and args[5], and is reported as "2 ok".
        argv.push_back(dir.Write("in" + std::to_string(i) + ".xml", cases[i].document));
        argv.push_back(dir.Write("out" + std::to_string(i) + ".xml", ReadAndWrite(cases[i].document, cases[i].default_namespace, cases[i].schema)));
    }
    // One Python process checks all the pairs, and the case count ties its numbered lines back to
    // the rows.
    const std::vector<std::string> results = support::RunCaseChecks(argv, cases.size());
    // An empty result means the pair matched; otherwise the string shows up in the failure
    // message.
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ("", results[i]) << cases[i].what;
}

}  // namespace
}  // namespace kzr::XML
