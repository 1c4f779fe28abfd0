// The XFDF reader driven over whole small documents as the merge drives it.
// What it builds is saved and read back with qpdf, so that names, strings,
// numbers and stream data are checked by an independent reader.
#include "FDF/XFDFParser.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/ExceptionText.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::FDF {
namespace {

// Flattens what qpdf reads from the catalog's KzrTest entry into lines
// "path=value": names as /Name, text strings in double quotes, numbers
// rounded to four places (strings qpdf gives as bytes decoded as UTF-16BE
// after a byte-order mark, else as Latin-1), array sizes as path#, stream data (decoded by
// qpdf) as path/#data in hexadecimal.
constexpr const char kFlattenScript[] = R"PY(
import base64, json, sys
doc = json.loads(open(sys.argv[1], 'rb').read().decode('utf-8', 'surrogateescape'))
objs = doc['qpdf'][1]
out = []
def text(v):
    if isinstance(v, bool): return 'true' if v else 'false'
    if isinstance(v, (int, float)):
        r = round(float(v), 4)
        return '%d' % r if r == int(r) else repr(r)
    if v is None: return 'null'
    if v.startswith('u:'): return '"' + v[2:] + '"'
    if v.startswith('b:'):
        raw = bytes.fromhex(v[2:])
        return '"' + (raw[2:].decode('utf-16-be') if raw[:2] == b'\xfe\xff' else raw.decode('latin-1')) + '"'
    return v
def walk(path, v, seen):
    if isinstance(v, str) and v.endswith(' R'):
        if v in seen:
            out.append(path + '=loop'); return
        o = objs.get('obj:' + v)
        if o is None:
            out.append(path + '=null'); return
        if 'stream' in o:
            walk(path, o['stream']['dict'], seen | {v})
            out.append(path + '/#data=' + base64.b64decode(o['stream'].get('data', '')).hex())
            return
        walk(path, o['value'], seen | {v}); return
    if isinstance(v, dict):
        if not v: out.append(path + '=<<>>')
        for k in sorted(v): walk(path + k, v[k], seen)
        return
    if isinstance(v, list):
        out.append(path + '#=' + str(len(v)))
        for i, x in enumerate(v): walk(path + '[' + str(i) + ']', x, seen)
        return
    out.append(path + '=' + text(v))
walk('', objs['trailer']['value']['/Root'], set())
lines = [line[len('/KzrTest'):] for line in out if line.startswith('/KzrTest')]
sys.stdout.buffer.write('\n'.join(lines).encode('utf-8', 'surrogateescape') + b'\n')
)PY";

using Lines = std::map<std::string, std::string>;

// One XFDF document read into a scratch document, step by step as the merge
// does: the level follows the innermost open element, and after each step
// what the reader reports ready is taken and reset.
class XfdfImport {
public:
    explicit XfdfImport(std::string xfdf)
        : m_bytes(std::move(xfdf)),
          m_filter(reinterpret_cast<const unsigned char*>(m_bytes.data()), m_bytes.size()),
          m_reader(&m_filter),
          m_parser(&m_reader, m_doc) {}

    void Run() {
        m_parser.SetLevel(0);
        for (;;) {
            const bool started = m_parser.Advance();
            Collect();
            if (started) {
                if (m_parser.IsElementOpen()) m_parser.SetLevel(m_parser.GetLevel() + 1);
            } else {
                m_parser.SetLevel(m_parser.GetLevel() - 1);
                if (m_parser.GetLevel() < 0) break;
            }
        }
    }

    // Runs and answers the report of the failure ("" when none).
    std::string RunForMessage() {
        return support::MessageOf([this] { Run(); });
    }

    // Saves the finished annotations (in the catalog's KzrTest array) and
    // answers qpdf's reading of them; empty when qpdf is missing (the
    // caller has skipped then).
    Lines Dump() {
        SDF::Indirect* catalog = SDF::SDFDoc::CreateIndirectDict(m_doc);
        SDF::PutName(*catalog, "Type", "Catalog");
        SDF::Indirect* pages = SDF::SDFDoc::CreateIndirectDict(m_doc);
        SDF::PutName(*pages, "Type", "Pages");
        SDF::PutArray(*pages, "Kids");
        SDF::PutNumberByName(*pages, "Count", 0);
        catalog->Put(SDF::Name("Pages"), pages);
        SDF::Obj* list = SDF::PutArray(*catalog, "KzrTest");
        for (SDF::Obj* annot : annots) list->PushBack(annot);
        m_doc.GetTrailer()->Put(SDF::Name("Root"), catalog);

        support::ScratchDir dir("kzr-xfdf");
        const std::string pdf = dir.File("out.pdf");
        m_doc.Save(UString(pdf.c_str()), SDF::SDFDoc::e_no_object_streams, nullptr, "%PDF-1.7");
        const support::CommandResult check = support::RunCommand({"qpdf", "--check", pdf});
        EXPECT_EQ(0, check.status) << check.output;
        const std::string json = dir.File("out.json");
        const support::CommandResult dump = support::RunCommand(
            {"qpdf", "--json=2", "--json-key=qpdf", "--json-stream-data=inline", pdf, json});
        EXPECT_EQ(0, dump.status) << dump.output;
        const std::string script = dir.Write("flatten.py", kFlattenScript);
        const support::CommandResult flat = support::RunCommand({support::Python(), script, json});
        EXPECT_EQ(0, flat.status) << flat.output;
        Lines lines;
        for (const std::string& line : support::OutputLines(flat.output)) {
            const std::size_t eq = line.find('=');
            if (eq != std::string::npos) lines[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return lines;
    }

    SDF::SDFDoc m_doc;
    std::vector<SDF::Obj*> annots;
    std::vector<UInt32> widget_indexes;
    std::vector<std::pair<std::string, std::vector<std::string>>> values;
    std::vector<std::string> deleted;

private:
    void Collect() {
        if (m_parser.m_field_value_ready) {
            values.emplace_back(m_parser.m_ready_field_name, m_parser.m_field_values);
            m_parser.m_field_value_ready = false;
        }
        if (m_parser.m_annot_done) {
            annots.push_back(m_parser.m_annot);
            widget_indexes.push_back(m_parser.m_widget_index);
            m_parser.m_annot_done = false;
            m_parser.m_annot = SDF::SDFDoc::CreateIndirectDict(m_doc);
        }
        if (m_parser.m_in_delete && m_parser.m_id_ready) {
            deleted.push_back(m_parser.m_id);
            m_parser.m_id_ready = false;
        }
    }

    std::string m_bytes;
    Filters::ExtBufInputFilter m_filter;
    Filters::FilterReader m_reader;

public:
    XFDFParser m_parser;
};

std::string Xfdf(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" xml:space=\"preserve\">" +
           body + "</xfdf>";
}

std::string Annots(const std::string& body) { return Xfdf("<annots>" + body + "</annots>"); }

// Checks every expected line and names the missing or different ones.
void ExpectLines(const Lines& got, const Lines& expected) {
    for (const auto& [path, value] : expected) {
        const auto it = got.find(path);
        if (it == got.end()) ADD_FAILURE() << path << " missing (expected " << value << ")";
        else EXPECT_EQ(value, it->second) << path;
    }
}

void ExpectAbsent(const Lines& got, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) EXPECT_EQ(0u, got.count(path)) << path << " = " << got.at(path);
}

// Every element end runs the field steps, and destination elements need
// the fit kinds; until those are in the build the reader cannot run.
bool FieldStepsBuilt() {
    XfdfImport probe(Xfdf(""));
    return probe.RunForMessage().find("not built yet") == std::string::npos;
}

class XFDFParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!FieldStepsBuilt()) GTEST_SKIP() << "the field steps of the reader are not in this build";
    }
};

// --- Annotations and their attributes -----------------------------------------

TEST_F(XFDFParserTest, AnnotationAttributesBecomeTypedEntries) {
    KZR_REQUIRE_TOOL("qpdf");
    XfdfImport x(Annots(
        "<square page=\"2\" rect=\"10,20,30,40\" color=\"#FF8000\" interior-color=\"#00ff00\" flags=\"print,nozoom\""
        " open=\"no\" name=\"n1\" title=\"Ann\xC3\xA9\" opacity=\"0.5x\" icon=\"Caf\xC3\xA9\" vendor-extra=\"1\""
        " replyType=\"group\" symbol=\"paragraph\" justification=\"centered\" caption=\"false\"/>"
        "<text rect=\"1 2 3 4\" flags=\"togglenoview,lockedcontents\" open=\"false\" replyType=\"\"/>"
        "<redact rect=\"10;20\" color=\"#000080\" flags=\"noview,locked\"/>"));
    x.Run();
    ASSERT_EQ(3u, x.annots.size());
    const Lines got = x.Dump();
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
    ExpectAbsent(got, {"[0]/OC#", "[1]/C#", "[0]/vendor-extra"});
    // The accented letter of a name value is one Latin-1 byte.
    EXPECT_EQ("/Caf\xE9", got.count("[0]/Name") ? got.at("[0]/Name") : "");
}

TEST_F(XFDFParserTest, ColourTooShortIsRefused) {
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
    EXPECT_FALSE(x.m_parser.m_in_delete);
    EXPECT_EQ(0, x.m_parser.m_section);
    EXPECT_EQ("outside", x.m_parser.m_id);
    ASSERT_EQ(1u, x.annots.size());
    EXPECT_TRUE(x.m_parser.m_annot_element.empty());
}

TEST_F(XFDFParserTest, ElementsAreMatchedByTheirLocalName) {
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
    for (const char* text : cases) {
        XfdfImport x(text);
        EXPECT_NE(std::string::npos, x.RunForMessage().find("XML Parsing error")) << text;
    }
}

TEST_F(XFDFParserTest, ExternalEntitiesAreNeverRead) {
    support::ScratchDir dir("kzr-xfdf");
    const std::string secret = dir.Write("secret.txt", "SECRET");
    XfdfImport x("<!DOCTYPE xfdf [<!ENTITY e SYSTEM \"file://" + secret +
                 "\">]><xfdf><annots><text><contents>[&e;]</contents></text></annots></xfdf>");
    x.Run();
    ASSERT_EQ(1u, x.annots.size());
    SDF::Obj* contents = x.annots[0]->FindObj(SDF::Name("Contents"));
    ASSERT_TRUE(contents && contents->IsString());
    EXPECT_EQ("[]", contents->GetAsPDFText());
}

}  // namespace
}  // namespace kzr::FDF
