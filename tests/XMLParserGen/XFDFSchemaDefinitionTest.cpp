/*
 * Checks the schema text that XFDFSchemaDefinition returns in three ways. Python's parser lists
 * the names it declares, which are compared with the binding's name tables; xmllint judges a table
 * of hand-written documents by it; and the valid ones among those documents are read and written
 * by the binding, then judged again. The two xmllint tests share kXsdCases, XsdCaseText and
 * XsdValidate, so a new row is tried as it stands and, when valid, a second time after a round
 * trip. Schema and documents go through a scratch directory because both tools are separate
 * processes that take file paths.
 */
#include "XMLParserGen/XFDFSchemaDefinition.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"
#include "XMLParserGen/XFDFElements.h"
#include "XMLParserGen/XFDFSchema.h"

namespace kzr::XFDF {
namespace {

// The names Python's parser finds declared in the schema: "element NAME" for
// every xs:element, "token NAME" for every enumeration value, sorted and
// each once; "no" when the document is not a schema.
const char kXsdNamesScript[] = R"(import sys, xml.etree.ElementTree as ET
XS = '{http://www.w3.org/2001/XMLSchema}'
root = ET.parse(sys.argv[1]).getroot()
if root.tag != XS + 'schema' or root.get('targetNamespace') != 'http://ns.adobe.com/xfdf/':
    print('no')
    sys.exit(0)
names = {'element ' + e.get('name') for e in root.iter(XS + 'element')}
names |= {'token ' + e.get('value') for e in root.iter(XS + 'enumeration')}
print('\n'.join(sorted(names)))
)";

// Every element name and every enumeration token of the tables is declared,
// with the export's own: a content group left out of the walk (the values of
// a field) or a type not reached would drop names.
TEST(XFDFSchemaDefinition, DeclaresEveryNameOfTheTables) {
    // The text is kept for the Python run below and compared with a second call first. That
    // comparison needs no tool, so it stands ahead of the Python probe and holds on machines
    // without an interpreter.
    const std::string schema = XFDFSchemaDefinition();
    EXPECT_EQ(schema, XFDFSchemaDefinition()) << "two runs write the same text";
    // Running the one statement "pass" shows whether an interpreter starts at all. A failure there
    // means a missing tool, not a wrong schema, and so has to be told apart from a failure of the
    // real script.
    if (support::RunCommand({support::Python(), "-c", "pass"}).status != 0) KZR_SKIP_MISSING("python3");
    support::ScratchDir dir("kzr-xsd");
    // The script reads its first argument as the schema, so the order matters: interpreter, script
    // path, schema path. The script goes into a file instead of behind -c, which keeps its quotes
    // and line breaks as written.
    const support::CommandResult run = support::RunCommand(
        {support::Python(), dir.Write("names.py", kXsdNamesScript), dir.Write("xfdf.xsd", schema)});
    // Text that is not well-formed XML makes the script raise and end with a non-zero status. A
    // well-formed document that is no schema passes here with status 0 and prints "no", which then
    // fails in the comparison of the sets.
    ASSERT_EQ(0, run.status) << run.output.substr(0, 2000);
    const std::vector<std::string> lines = support::OutputLines(run.output);
    // A set drops the script's order, which is Python's sort order and not that of the tables, so
    // both sides can be compared as they are.
    const std::set<std::string> found(lines.begin(), lines.end());
    std::set<std::string> expected;
    // Element ids start at 2 and enumeration values at 1, because the entries below those hold no
    // name. Starting lower would expect a bare "element " or "token " that no declaration gives.
    // The kind in front keeps an element and a token of the same spelling apart.
    for (UInt16 id = 2; id < NameId::kCount; ++id) expected.insert(std::string("element ") + kElementNames[id]);
    for (UInt16 v = 1; v < kEnumerationCount; ++v) expected.insert(std::string("token ") + kEnumerationNames[v]);
    // What only the export writes.
    for (const char* name : {"Action", "apref", "kzr-custom-data", "link", "measure", "projection", "redact"})
        expected.insert(std::string("element ") + name);
    // Slash has no entry in kEnumerationNames, yet the schema must declare it: the row of
    // kXsdCases with a slash ending uses it as a line head.
    expected.insert("token Slash");
    // Equality works in both directions: a table name the schema lacks fails, and so does a
    // declared name that neither the tables nor the list above know. A new name written only by
    // the export therefore has to be added above.
    EXPECT_EQ(expected, found);
}

// One document and the verdict expected of xmllint. The text in what is printed when the row
// fails, so it should name the rule the row is about.
struct XsdCase {
    const char* what;
    const char* body;  // inside <xfdf> unless it starts with "<?"
    bool valid;
};

// Each row names the rule of the tables it shows.
const XsdCase kXsdCases[] = {
    {"an empty annots with xml:space", "<annots/>", true},
    {"a note with contents and popup",
     "<annots><text page=\"0\" rect=\"1,2,3,4\" color=\"#FF0000\" opacity=\"0.5\" icon=\"Comment\" "
     "date=\"D:20240101\" name=\"n1\"><contents>Hi &amp; bye</contents>"
     "<popup open=\"no\" rect=\"5,6,7,8\"/></text></annots>",
     true},
    {"squiggly is read with the attributes of underline",
     "<annots><squiggly page=\"1\" coords=\"1,2,3,4,5,6,7,8\"/></annots>", true},
    {"caret takes defaultappearance", "<annots><caret><defaultappearance>/Helv 12 Tf</defaultappearance></caret></annots>",
     true},
    {"stamp takes appearance", "<annots><stamp icon=\"Draft\" rotation=\"90\"><appearance>AA==</appearance></stamp></annots>",
     true},
    {"stamp icon outside the tokens is text", "<annots><stamp icon=\"MyOwnIcon\"/></annots>", true},
    {"freetext takes defaultstyle",
     "<annots><freetext justification=\"centered\"><defaultstyle>font: 12pt</defaultstyle></freetext></annots>", true},
    {"the export writes an appearance and a default style on any annotation",
     "<annots><square><appearance>AA==</appearance><defaultstyle>font: 12pt</defaultstyle></square></annots>", true},
    {"a child neither vocabulary names", "<annots><square><vertex>1,2</vertex></square></annots>", false},
    {"a popup holds no children", "<annots><text><popup><contents>x</contents></popup></text></annots>", false},
    {"None and none are both tokens", "<annots><line head=\"None\" tail=\"none\"/></annots>", true},
    {"NONE is no token", "<annots><line head=\"NONE\"/></annots>", false},
    {"a token with white space is no token", "<annots><square style=\"solid \"/></annots>", false},
    {"nested fields with values",
     "<fields><field name=\"a\"><field name=\"b\"><value>1</value></field><value-richtext><body "
     "xmlns=\"http://www.w3.org/1999/xhtml\"><p>x</p></body></value-richtext></field></fields>",
     true},
    {"field belongs inside fields", "<field name=\"a\"/>", false},
    {"rich text keeps markup of its own namespace",
     "<annots><freetext><contents-richtext><body xmlns=\"http://www.w3.org/1999/xhtml\"><p "
     "style=\"x\">a <b>b</b></p></body></contents-richtext></freetext></annots>",
     true},
    {"ink with gestures", "<annots><ink width=\"2\"><inklist><gesture>1,2;3,4</gesture></inklist></ink></annots>",
     true},
    {"an ids element with hex identifiers", "<ids original=\"0A1B\" modified=\"FFEE\"/>", true},
    {"hex identifiers of odd length", "<ids original=\"0A1\"/>", false},
    {"a negative page", "<annots><text page=\"-1\"/></annots>", false},
    {"an opacity that is no number", "<annots><text opacity=\"half\"/></annots>", false},
    {"a sound encoding in the wrong case", "<annots><sound rate=\"8000\" bits=\"8\" channels=\"1\" encoding=\"Signed\"/></annots>",
     false},
    {"an annotation neither the tables nor the export know", "<annots><widget page=\"0\"/></annots>", false},
    // What the export writes beyond the binding's members.
    {"a link with its action", "<annots><link page=\"0\" rect=\"1,2,3,4\" style=\"underline\"><Action><URI "
     "Name=\"http://x\"/></Action></link></annots>", true},
    {"a redaction", "<annots><redact page=\"0\" coords=\"1,2,3,4,5,6,7,8\" justification=\"Centered\" "
     "overlay-text=\"x\"/></annots>", true},
    {"a freetext with the export's attributes",
     "<annots><freetext defaultappearance=\"/Helv 12 Tf\" IT=\"FreeTextCallout\" callout=\"1,2,3,4\" "
     "head=\"OpenArrow\" fringe=\"1,1,1,1\" replyType=\"group\"><defaultstyle>font: 12pt</defaultstyle>"
     "</freetext></annots>", true},
    {"a line with leaders, caption and a slash ending",
     "<annots><line leaderLength=\"5\" leaderExtend=\"2\" caption=\"yes\" head=\"Slash\" tail=\"None\" "
     "interior-color=\"#FF0000\"><measure scale=\"1 in = 1 ft\"/></line></annots>", true},
    {"a highlight with a border", "<annots><highlight width=\"1\" style=\"solid\"/></annots>", true},
    {"a line ending that is no PDF name", "<annots><line head=\"Arrowish\"/></annots>", false},
    {"a file attachment with its data",
     "<annots><fileattachment file=\"a.bin\" mimetype=\"application/octet-stream\">"
     "<data encoding=\"hex\" length=\"2\" filter=\"FlateDecode\">00FF</data></fileattachment></annots>",
     true},
    {"an attribute the tables do not know", "<annots><text page=\"0\" bogus=\"1\"/></annots>", false},
    {"markup-compatibility attributes pass",
     "<annots xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"x\"/>", true},
    {"every element type with its attributes",
     "<f href=\"doc.pdf\"/><ids original=\"00FF\" modified=\"ff00\"/><annots>"
     "<text page=\"0\" rect=\"1,2,3,4\" color=\"#FF0000\" flags=\"print\" title=\"T\" creationdate=\"D:2024\" "
     "subject=\"S\" inreplyto=\"a0\" state=\"Completed\" statemodel=\"Review\"/>"
     "<caret fringe=\"1,1,1,1\" symbol=\"paragraph\"><contents>c</contents><popup/></caret>"
     "<freetext width=\"2\" dashes=\"3,2\" style=\"dash\" rotation=\"90\"/>"
     "<fileattachment icon=\"Paperclip\" file=\"a.txt\" mimetype=\"text/plain\" size=\"5\" "
     "modification=\"D:2024\" creation=\"D:2023\" checksum=\"5D41402ABC4B2A76B9719D911017C592\">"
     "<data mode=\"raw\" encoding=\"hex\" length=\"5\" filter=\"FlateDecode\">68656C6C6F</data>"
     "<resource mode=\"filtered\" encoding=\"ascii\" creator=\"x\" subtype=\"y\">z</resource></fileattachment>"
     "<highlight coords=\"1,2,3,4,5,6,7,8\"/><strikeout coords=\"1,2,3,4,5,6,7,8\"/>"
     "<underline coords=\"1,2,3,4,5,6,7,8\"/>"
     "<line start=\"1,2\" end=\"3,4\" head=\"OpenArrow\" tail=\"ClosedArrow\" interior_color=\"#00FF00\"/>"
     "<square style=\"cloudy\" intensity=\"2\" fringe=\"1,1,1,1\" interior_color=\"#0000FF\"/>"
     "<circle intensity=\"-1\"/><polygon intensity=\"1\"><vertices>1,2;3,4;5,6</vertices></polygon>"
     "<polyline head=\"Circle\" tail=\"Square\"><vertices>1,2;3,4</vertices></polyline>"
     "<sound icon=\"Speaker\" rate=\"8000\" bits=\"8\" channels=\"1\" encoding=\"signed\"><data>7F80</data></sound>"
     "</annots>",
     true},
    {"a document element outside the namespace", "<?xml version=\"1.0\"?><xfdf><annots/></xfdf>", false},
    {"a value as the document element",
     "<?xml version=\"1.0\"?><value xmlns=\"http://ns.adobe.com/xfdf/\">text</value>", true},
};

// Turns a row into a whole document. For example "<ids original=\"0A1\"/>" is placed inside an
// xfdf element with the XFDF namespace as the default, while a body with its own XML declaration
// is passed through untouched, which lets a row choose another document element or no namespace.
std::string XsdCaseText(const XsdCase& c) {
    const std::string body = c.body;
    // Searching backwards from position 0 can match only at the very start, so this is a plain
    // test for a prefix; a "<?" further inside a body would not count.
    if (body.rfind("<?", 0) == 0) return body;
    // Since xml:space stands on the wrapper, each wrapped row that is valid also shows that the
    // schema accepts that attribute on the document element.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xfdf xmlns=\"http://ns.adobe.com/xfdf/\" "
           "xml:space=\"preserve\">" + body + "</xfdf>";
}

// 0 valid, 3 invalid; anything else (5: the schema does not compile) is a
// fault of the schema.
support::CommandResult XsdValidate(const support::ScratchDir& dir, const std::string& schema,
                                   const std::string& text) {
    // Every case uses the same file name, so the path serves the one run below and must not be
    // kept for a later one.
    const std::string path = dir.Write("case.xfdf", text);
    // With --noout the document itself is not echoed, which leaves the output to the messages a
    // failing test prints. With --nonet xmllint fetches nothing over the network, so the schema
    // has to compile from its own text.
    return support::RunCommand({"xmllint", "--noout", "--nonet", "--schema", schema, path});
}

// Hand-written documents through xmllint with the schema: the schema compiles
// and tells each valid document from each invalid one.
TEST(XFDFSchemaDefinition, XmllintTellsValidFromInvalid) {
    KZR_REQUIRE_TOOL("xmllint");
    support::ScratchDir dir("kzr-xsd");
    // The schema is written once, and what XsdValidate gets as its schema argument is this path,
    // not the schema text.
    const std::string schema = dir.Write("xfdf.xsd", XFDFSchemaDefinition());
    for (const XsdCase& c : kXsdCases) {
        const support::CommandResult run = XsdValidate(dir, schema, XsdCaseText(c));
        // An invalid row must give exactly 3, not just any failure. Were any non-zero status
        // accepted, a schema that does not compile would pass all the invalid rows.
        EXPECT_EQ(c.valid ? 0 : 3, run.status) << c.what << "\n" << run.output.substr(0, 2000);
    }
}

// What the binding writes of a valid document, read by the binding, is valid
// too: the schema takes the declarations and ignorable lists the writer adds.
TEST(XFDFSchemaDefinition, TheBindingWritesValidDocuments) {
    KZR_REQUIRE_TOOL("xmllint");
    support::ScratchDir dir("kzr-xsd");
    const std::string schema = dir.Write("xfdf.xsd", XFDFSchemaDefinition());
    for (const XsdCase& c : kXsdCases) {
        // An invalid row proves nothing here, because the binding may leave out the very thing
        // that made it invalid. A page of "-1", for example, is refused on reading and not
        // written, so the written document would be valid.
        if (!c.valid) continue;
        const std::string text = XsdCaseText(c);
        ParserRoot root(nullptr, StringRef());
        // The filter gets a pointer into text and its length. As text is declared before root, it
        // is destroyed after it, and the bytes are there for as long as the tree is.
        root.Parse(std::make_unique<Filters::ExtBufInputFilter>(reinterpret_cast<const unsigned char*>(text.data()),
                                                                text.size()));
        Filters::MemoryFilter memory(0, false);
        {
            // The inner scope ends the writer before the buffer is read below, so nothing can
            // still be held back in it.
            Filters::FilterWriter writer(&memory);
            root.Write(writer, NamespaceId::e_xfdf);
        }
        const std::string written(reinterpret_cast<const char*>(memory.GetBuffer()),
                                  static_cast<std::size_t>(memory.Count()));
        const support::CommandResult run = XsdValidate(dir, schema, written);
        // The expected status is 0 with no exception. The written document is printed along with
        // xmllint's output, since it differs from the row's text and is not found anywhere in this
        // table.
        EXPECT_EQ(0, run.status) << c.what << "\n" << written.substr(0, 2000) << "\n" << run.output.substr(0, 2000);
    }
}

}  // namespace
}  // namespace kzr::XFDF
