// Actions, form fields and widgets of the XFDF reader, through whole small
// XFDF documents driven step by step as the merge drives them. What the
// reader built is saved and read back with qpdf --json, so the entries
// (DA strings, Rect, MK, A/AA chains, Flags) are seen by an independent
// reader.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "FDF/XFDFParser.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "SDF/Array.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "SDF/SaveTestUtil.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::FDF {
namespace {

using Entries = std::map<std::string, std::string>;

// What the merge would have taken from the reader.
struct XfdfFormsImport {
    std::vector<SDF::Obj*> annots;
    std::vector<UInt32> widget_indexes;
};

// Drives the reader over the XFDF as the merge does: level 0; after a step
// that stopped at a start tag the level follows into the element while it
// is open; after false it goes back up, and the walk ends below 0. A
// finished annotation is taken and replaced by a fresh indirect dictionary.
XfdfFormsImport DriveXfdfForms(SDF::SDFDoc& doc, const std::string& xfdf) {
    Filters::ExtBufInputFilter filter(reinterpret_cast<const unsigned char*>(xfdf.data()), xfdf.size());
    Filters::FilterReader reader(&filter);
    XFDFParser parser(&reader, doc);
    XfdfFormsImport out;
    Int32 level = 0;
    parser.SetLevel(level);
    for (;;) {
        const bool more = parser.Advance();
        if (more) {
            if (parser.GetEvent() == XML::XMLParser::Event::e_start && parser.IsElementOpen()) parser.SetLevel(++level);
        } else {
            if (--level < 0) break;
            parser.SetLevel(level);
        }
        if (parser.m_annot_done) {
            out.annots.push_back(parser.m_annot);
            out.widget_indexes.push_back(parser.m_widget_index);
            parser.m_annot_done = false;
            parser.m_annot = SDF::SDFDoc::CreateIndirectDict(doc);
        }
    }
    return out;
}

std::string XfdfDocument(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" xml:space=\"preserve\">" +
           body + "</xfdf>\n";
}

// qpdf's view of each annotation: its top-level keys with their values in
// a PDF-like text (references followed, keys sorted, text strings in
// parentheses, names with their slash).
const char* const kXfdfFormsRender =
    "import json,subprocess,sys\n"
    "j=json.loads(subprocess.run(['qpdf','--json','--json-key=qpdf',sys.argv[1]],capture_output=True,check=True).stdout)\n"
    "objs=j['qpdf'][1]\n"
    "def r(v,seen):\n"
    "  if isinstance(v,bool): return 'true' if v else 'false'\n"
    "  if v is None: return 'null'\n"
    "  if isinstance(v,(int,float)):\n"
    "    return str(int(v)) if float(v).is_integer() else repr(v)\n"
    "  if isinstance(v,str):\n"
    "    if v.endswith(' R') and 'obj:'+v in objs:\n"
    "      return '@loop' if v in seen else r(objs['obj:'+v]['value'],seen|{v})\n"
    "    if v.startswith('u:'): return '('+v[2:]+')'\n"
    "    if v.startswith('b:'): return '<'+v[2:]+'>'\n"
    "    return v\n"
    "  if isinstance(v,list): return '['+' '.join(r(x,seen) for x in v)+']'\n"
    "  return '<<'+' '.join(k+' '+r(x,seen) for k,x in sorted(v.items()))+'>>'\n"
    "root=objs['trailer']['value']['/Root']\n"
    "for ref in objs['obj:'+root]['value']['/KzrImported']:\n"
    "  print('--')\n"
    "  for k,x in sorted(objs['obj:'+ref]['value'].items()): print(k+'='+r(x,{ref}))\n";

// Saves the annotations in a catalog's array and answers qpdf's reading of
// each; one entry "qpdf" holding the failure when qpdf could not read it.
std::vector<Entries> XfdfFormsAsQpdfSees(SDF::SDFDoc& doc, const std::vector<SDF::Obj*>& annots) {
    SDF::Indirect* catalog = SDF::SDFDoc::CreateIndirectDict(doc);
    SDF::PutName(*catalog, "Type", "Catalog");
    SDF::Indirect* pages = SDF::SDFDoc::CreateIndirectDict(doc);
    SDF::PutName(*pages, "Type", "Pages");
    SDF::PutArray(*pages, "Kids");
    SDF::PutNumberByName(*pages, "Count", 0);
    catalog->Put(SDF::Name("Pages"), pages);
    SDF::Obj* list = SDF::PutArray(*catalog, "KzrImported");
    for (SDF::Obj* annot : annots) list->PushBack(annot);
    doc.GetTrailer()->Put(SDF::Name("Root"), catalog);
    support::ScratchDir dir("kzr-xfdf-forms");
    const std::string path = dir.Write("imported.pdf", SDF::test::SaveToString(doc, 0));
    const std::string check = SDF::test::QpdfCheck(path);
    if (!check.empty()) return {Entries{{"qpdf", check}}};
    const support::CommandResult listed = support::RunCommand({support::Python(), "-c", kXfdfFormsRender, path});
    if (listed.status != 0) return {Entries{{"qpdf", listed.output}}};
    std::vector<Entries> out;
    for (const std::string& line : support::OutputLines(listed.output)) {
        if (line == "--") {
            out.emplace_back();
        } else if (!out.empty()) {
            const std::size_t eq = line.find('=');
            out.back()[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return out;
}

// One document's annotations as qpdf reads them.
struct XfdfFormsResult {
    std::vector<Entries> annots;
    std::vector<UInt32> widget_indexes;
};

XfdfFormsResult ImportXfdfForms(const std::string& body) {
    SDF::SDFDoc doc;
    XfdfFormsImport imported = DriveXfdfForms(doc, XfdfDocument(body));
    return {XfdfFormsAsQpdfSees(doc, imported.annots), imported.widget_indexes};
}

std::string EntryOf(const Entries& entries, const char* key) {
    auto it = entries.find(key);
    return it == entries.end() ? "absent" : it->second;
}

#define XFDF_FORMS_REQUIRE_QPDF()   \
    do {                            \
        KZR_REQUIRE_TOOL("qpdf");   \
        KZR_REQUIRE_TOOL("python3"); \
    } while (0)

const char* const kXfdfLinkBox = " page=\"0\" rect=\"0,0,10,10\"";

}  // namespace

TEST(XFDFFormsActions, FitKindNames) {
    const std::pair<const char*, int> cases[] = {
        {"XYZ", 0},  {"Fit", 1},   {"FitH", 2},  {"FitV", 3},  {"FitR", 4},   {"FitB", 5},
        {"FitBH", 6}, {"FitBV", 7}, {"Named", 8}, {"fit", 9},   {"FitX", 9},   {"FitBHV", 9},
        {"xyz", 9},  {"", 9},      {"GoTo", 9},  {"Fi", 9},    {"NamedX", 9}, {"FitRH", 9},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(kind, ParseFitKindName(name)) << name;
}

// The element form: Action elements (or Dest inside a link) whose children
// are named like action and destination types.
TEST(XFDFFormsActions, ElementFormBuildsAndChainsActions) {
    XFDF_FORMS_REQUIRE_QPDF();
    const std::string box = kXfdfLinkBox;
    const XfdfFormsResult r = ImportXfdfForms(
        "<annots>"
        "<link" + box + "><OnActivation><Action><URI Name=\"u\" IsMap=\"false\"/></Action></OnActivation></link>"
        "<link" + box + "><Dest><Fit Page=\"3\"/></Dest></link>"
        "<link" + box + "><OnActivation><Action><Named Name=\"NextPage\"/></Action>"
        "<Action><URI Name=\"v\" IsMap=\"maybe\"/></Action></OnActivation></link>"
        "<link" + box + "><OnActivation><Action><Launch Name=\"x\"/></Action></OnActivation></link>"
        "<link" + box + "><OnActivation><Action><GoToE NewWindow=\"true\"><Target>"
        "<Child FileName=\"a.pdf\" Page=\"3\"/><Target><Parent AnnotName=\"n1\" Annot=\"4\"/></Target>"
        "</Target></GoToE></Action></OnActivation></link>"
        "<text" + box + "><Action><Hide Hide=\"false\" Fields=\"a,,b\"/></Action>"
        "<Action><SubmitForm Fields=\"a,b,\" Flags=\"12x\" URL=\"http://x/\"/></Action></text>"
        "<link" + box + "><Dest><XYZ Page=\"1\" Left=\"5\"/></Dest><Action><GoToR><File OriginalName=\"r.pdf\"/>"
        "<FitH Page=\"x\" Top=\"9\"/></GoToR></Action></link>"
        "</annots>");
    ASSERT_EQ(7u, r.annots.size()) << EntryOf(r.annots.empty() ? Entries() : r.annots[0], "qpdf");
    EXPECT_EQ("<</IsMap false /S /URI /URI (u)>>", EntryOf(r.annots[0], "/A"));
    EXPECT_EQ("<</D [2 /Fit] /S /GoTo>>", EntryOf(r.annots[1], "/A"));
    // The second action is the first one's Next; an unreadable boolean writes nothing.
    EXPECT_EQ("<</N /NextPage /Next <</S /URI /URI (v)>> /S /Named>>", EntryOf(r.annots[2], "/A"));
    // An unknown type leaves the action empty, and an empty action is not attached.
    EXPECT_EQ("absent", EntryOf(r.annots[3], "/A"));
    // Each Target level nests the next relation inside the one before.
    EXPECT_EQ("<</NewWindow true /S /GoToE /T <</N (a.pdf) /P 3 /R /C /T <</A (n1) /R /P>>>>>>",
              EntryOf(r.annots[4], "/A"));
    EXPECT_EQ("<</H false /Next <</F <</F (http://x/) /FS /URL>> /Fields [(a) (b)] /Flags 12 /S /SubmitForm>> "
              "/S /Hide /T [(a) () (b)]>>",
              EntryOf(r.annots[5], "/A"));
    // A page that is no number gives no destination; File names the target file.
    EXPECT_EQ("<</D [0 /XYZ 5 0 0] /Next <</F <</F (r.pdf) /Type /Filespec>> /S /GoToR>> /S /GoTo>>",
              EntryOf(r.annots[6], "/A"));
}

// An action chained after an annotation that got its A elsewhere (here a
// widget trigger) joins that annotation's own chain, never the chain of
// the annotation read before it.
TEST(XFDFFormsActions, NextActionStaysWithItsAnnotation) {
    XFDF_FORMS_REQUIRE_QPDF();
    const std::string box = kXfdfLinkBox;
    const XfdfFormsResult r = ImportXfdfForms(
        "<annots>"
        "<link" + box + "><OnActivation><Action><URI Name=\"first\"/></Action></OnActivation></link>"
        "<widget field=\"w\"><actions><action trigger=\"U\"><uri uri=\"http://w/\"/></action></actions>"
        "<Action><Named Name=\"Print\"/></Action><Action><Named Name=\"Close\"/></Action></widget>"
        "</annots>");
    ASSERT_EQ(2u, r.annots.size()) << EntryOf(r.annots.empty() ? Entries() : r.annots[0], "qpdf");
    EXPECT_EQ("<</S /URI /URI (first)>>", EntryOf(r.annots[0], "/A"));
    EXPECT_EQ("<</Next <</N /Print /Next <</N /Close /S /Named>> /S /Named>> /S /URI /URI (http://w/)>>",
              EntryOf(r.annots[1], "/A"));
}

// The attribute form: actions > action (trigger first) > lower-case action
// elements; U goes to A, other triggers to AA, later elements chain by Next.
TEST(XFDFFormsActions, AttributeFormTriggersAndBodies) {
    XFDF_FORMS_REQUIRE_QPDF();
    SDF::SDFDoc doc;
    const XfdfFormsImport imported = DriveXfdfForms(doc, XfdfDocument(
        "<annots>"
        "<widget field=\"w1\"><actions>"
        "<action trigger=\"U\"><goto><dest page=\"2\" fit=\"XYZ\" left=\"10\" top=\"20\" zoom=\"0\"/></goto></action>"
        "<action trigger=\"E\"><goto><dest page=\"2\" fit=\"FitR\" top=\"4\" left=\"1\" right=\"3\" bottom=\"2\"/>"
        "</goto><uri uri=\"http://a/\"/></action>"
        "</actions></widget>"
        "<widget field=\"w2\"><actions>"
        "<action trigger=\"U\"><goto><dest page=\"0\" fit=\"Fit\"/></goto></action>"
        "<action trigger=\"D\"><GoToR NewWindow=\"true\"><file name=\"other.pdf\"/><dest Name=\"chap1\"/></GoToR></action>"
        "<action trigger=\"X\"><gotor NewWindow=\"true\"/></action>"
        "<action trigger=\"PO\"><GoToR><dest page=\"3\" fit=\"FitH\" top=\"700\"/></GoToR></action>"
        "</actions></widget>"
        "<widget field=\"w3\"><actions>"
        "<action trigger=\"U\"><submit-form url=\"http://s/\" format=\"HTML\" method=\"GET\">"
        "<ffield name=\"a\"/><ffield name=\"\"/></submit-form></action>"
        "<action trigger=\"K\"><submit-form flags=\"IncludeAnnotations XFDF\"/></action>"
        "<action trigger=\"F\"><submit-form flags=\"Bogus  XFDF\" exclude=\"yes\"/></action>"
        "<action trigger=\"V\"><submit-form exclude=\"false\"/></action>"
        "<action trigger=\"C\"><reset-form exclude=\"true\"><ffield name=\"a\"/><ffield name=\"b\"/></reset-form></action>"
        "<action trigger=\"Bl\"><reset-form exclude=\"false\"/></action>"
        "<action trigger=\"Fo\"><hide hide=\"true\"><ffield name=\"h\"/></hide><named name=\"NextPage\"/>"
        "<javascript>app.alert(1)</javascript></action>"
        "<action trigger=\"PC\"><hide hide=\"no\"/></action>"
        "</actions></widget>"
        "</annots>"));
    ASSERT_EQ(3u, imported.annots.size());
    // Triggers other than U are new indirect objects under AA.
    SDF::Obj* triggers = imported.annots[0]->FindObj(SDF::Name("AA"));
    ASSERT_NE(nullptr, triggers);
    ASSERT_NE(nullptr, triggers->FindObj(SDF::Name("E")));
    EXPECT_TRUE(triggers->FindObj(SDF::Name("E"))->IsIndirect());
    EXPECT_FALSE(imported.annots[0]->FindObj(SDF::Name("A"))->IsIndirect());

    const std::vector<Entries> a = XfdfFormsAsQpdfSees(doc, imported.annots);
    ASSERT_EQ(3u, a.size()) << EntryOf(a.empty() ? Entries() : a[0], "qpdf");
    EXPECT_EQ("<</D [1 /XYZ 10 20 0] /S /GoTo>>", EntryOf(a[0], "/A"));
    // Destination numbers follow left, bottom, right, top whatever their order.
    EXPECT_EQ("<</E <</D [1 /FitR 1 2 3 4] /Next <</S /URI /URI (http://a/)>> /S /GoTo>>>>", EntryOf(a[0], "/AA"));

    // Page 0 gives no destination; a lower-case gotor starts no action.
    EXPECT_EQ("<</S /GoTo>>", EntryOf(a[1], "/A"));
    EXPECT_EQ("<</D <</D (chap1) /F <</F (other.pdf) /Type /Filespec>> /NewWindow true /S /GoToR>> "
              "/PO <</D [2 /FitH 700] /S /GoToR>>>>",
              EntryOf(a[1], "/AA"));

    EXPECT_EQ("<</F <</F (http://s/) /FS /URL>> /Fields [(a)] /Flags 12 /S /SubmitForm>>", EntryOf(a[2], "/A"));
    EXPECT_EQ("<</Bl <</S /ResetForm>> "
              "/C <</Fields [(a) (b)] /Flags 1 /S /ResetForm>> "
              "/F <</Flags 33 /S /SubmitForm>> "
              "/Fo <</H true /Next <</N /NextPage /Next <</JS (app.alert(1)) /S /JavaScript>> /S /Named>> /S /Hide /T [(h)]>> "
              "/K <</Flags 160 /S /SubmitForm>> "
              "/PC <</H false /S /Hide>> "
              "/V <</S /SubmitForm>>>>",
              EntryOf(a[2], "/AA"));
}

// A widget naming a known field starts as a copy of the field's dictionary.
TEST(XFDFFormsFields, WidgetOfAKnownFieldCarriesFieldAndWidgetKeys) {
    XFDF_FORMS_REQUIRE_QPDF();
    const XfdfFormsResult r = ImportXfdfForms(
        "<ffield name=\"a\" type=\"Tx\" flags=\"Required Multiline\" max-len=\"5\"/>"
        "<ffield name=\"d\" type=\"Tx\" tooltip-name=\"first\"/>"
        "<ffield name=\"d\" type=\"Ch\" tooltip-name=\"second\"/>"
        "<ffield name=\"lonely\"/>"
        "<annots>"
        "<widget field=\"a\" page=\"1\" index=\"2\" flags=\"Print\"><rect x1=\"0\" y1=\"0\" x2=\"100\" y2=\"20\"/></widget>"
        "<widget field=\"d\"/>"
        "<widget field=\"lonely\"/>"
        "<widget field=\"nobody\" page=\"2\"/>"
        "<widget field=\"a\" flags=\"NoPrint\"/>"
        "</annots>");
    ASSERT_EQ(5u, r.annots.size()) << EntryOf(r.annots.empty() ? Entries() : r.annots[0], "qpdf");
    const Entries first = {{"/F", "4"},        {"/FT", "/Tx"},       {"/Ff", "4098"},
                           {"/MaxLen", "5"},   {"/Page", "0"},       {"/Rect", "[0 0 100 20]"},
                           {"/Subtype", "/Widget"}, {"/T", "(a)"},  {"/Type", "/Annot"}};
    EXPECT_EQ(first, r.annots[0]);
    EXPECT_EQ(2u, r.widget_indexes[0]);
    // The first definition of a name wins.
    EXPECT_EQ("/Tx", EntryOf(r.annots[1], "/FT"));
    EXPECT_EQ("(first)", EntryOf(r.annots[1], "/TU"));
    // A field with only a name defines nothing to copy.
    const Entries lonely = {{"/F", "4"}, {"/Subtype", "/Widget"}, {"/T", "(lonely)"}, {"/Type", "/Annot"}};
    EXPECT_EQ(lonely, r.annots[2]);
    const Entries nobody = {{"/F", "4"}, {"/Page", "1"}, {"/Subtype", "/Widget"}, {"/T", "(nobody)"}, {"/Type", "/Annot"}};
    EXPECT_EQ(nobody, r.annots[3]);
    EXPECT_EQ(0u, r.widget_indexes[3]);
    // A widget given F 0 keeps it.
    EXPECT_EQ("0", EntryOf(r.annots[4], "/F"));
}

TEST(XFDFFormsFields, WidgetRectColoursBorderCaptionsAndLock) {
    XFDF_FORMS_REQUIRE_QPDF();
    const XfdfFormsResult r = ImportXfdfForms(
        "<annots>"
        "<widget field=\"b1\" rotation=\"90\"><rect x1=\"10\" y1=\"20\" x2=\"30\" y2=\"60\"/><border style=\"solid\"/></widget>"
        "<widget field=\"b2\"><color r=\"255\" g=\"0\" b=\"0\"/><border width=\"2\" style=\"dash\"/>"
        "<captions Normal=\"OK\" Rollover=\"R\" Down=\"D\"/><background-color r=\"0\" g=\"128\" b=\"255\"/></widget>"
        "<widget field=\"b3\"><color a=\"0\" r=\"255\"/><captions Normal=\"\" Down=\"D\"/></widget>"
        "<widget field=\"b4\" rotation=\"90\"><rect x1=\"0\" y1=\"0\" x2=\"100\" y2=\"20\"/>"
        "<rect x1=\"0\" y1=\"0\" x2=\"100\" y2=\"20\"/></widget>"
        "<widget field=\"b5\" rotation=\"270\"><rect x1=\"0\" y1=\"0\" x2=\"100\" y2=\"20\"/></widget>"
        "<widget field=\"b6\" rotation=\"180\"><rect x1=\"0\" y1=\"0\" x2=\"100\" y2=\"20\"/></widget>"
        "<widget field=\"b7\"><color g=\"64\"/><border/>"
        "<lock type=\"Lock\" action=\"Include\" fields=\"a,b\" permission=\"2\"/></widget>"
        "<widget field=\"b8\"><border style=\"cloudy\"/><lock permission=\"2x\"/></widget>"
        "</annots>");
    ASSERT_EQ(8u, r.annots.size()) << EntryOf(r.annots.empty() ? Entries() : r.annots[0], "qpdf");
    // Rotation 90 or 270 trades width and height about the upper-left
    // corner; without a colour a border is black.
    EXPECT_EQ("[10 40 50 60]", EntryOf(r.annots[0], "/Rect"));
    EXPECT_EQ("<</BC [0 0 0] /R 90>>", EntryOf(r.annots[0], "/MK"));
    EXPECT_EQ("<</S /S /W 1>>", EntryOf(r.annots[0], "/BS"));

    EXPECT_EQ("<</AC (D) /BC [1 0 0] /BG [0 0.502 1] /CA (OK) /RC (R)>>", EntryOf(r.annots[1], "/MK"));
    EXPECT_EQ("<</S /D /W 2>>", EntryOf(r.annots[1], "/BS"));
    // A transparent colour makes MK without BC; captions with an empty first value write nothing.
    EXPECT_EQ("<<>>", EntryOf(r.annots[2], "/MK"));
    // The rotation serves the next rect only; each rect appends its four numbers.
    EXPECT_EQ("[0 -80 20 20 0 0 100 20]", EntryOf(r.annots[3], "/Rect"));
    EXPECT_EQ("[0 -80 20 20]", EntryOf(r.annots[4], "/Rect"));
    EXPECT_EQ("[0 0 100 20]", EntryOf(r.annots[5], "/Rect"));
    // A border without attributes makes no BS; missing components are 0.
    EXPECT_EQ("<</BC [0 0.251 0]>>", EntryOf(r.annots[6], "/MK"));
    EXPECT_EQ("absent", EntryOf(r.annots[6], "/BS"));
    EXPECT_EQ("<</Action /Include /Fields [(a) (b)] /P 2 /Type /Lock>>", EntryOf(r.annots[6], "/Lock"));
    // A cloudy style goes to BE; BS still gets its width. A permission that
    // is no whole integer writes no P.
    EXPECT_EQ("<</S /C>>", EntryOf(r.annots[7], "/BE"));
    EXPECT_EQ("<</W 1>>", EntryOf(r.annots[7], "/BS"));
    EXPECT_EQ("<<>>", EntryOf(r.annots[7], "/Lock"));
}

// Default appearance text from font and colour elements: ffield children,
// and a widget's extra element (a font directly in a widget writes nothing).
TEST(XFDFFormsFields, DefaultAppearanceStrings) {
    XFDF_FORMS_REQUIRE_QPDF();
    const std::pair<const char*, const char*> cases[] = {
        {"<font name=\"Helv\" size=\"12\"/>", "(/Helv 12 Tf 0 g)"},
        {"<font name=\"Helv\" size=\"12\"><fill-color r=\"255\" g=\"0\" b=\"0\"/></font>", "(/Helv 12 Tf 1 0 0 rg)"},
        {"<font name=\"Helv\" size=\"12\" text-rendering=\"2\" horizontal-scaling=\"90\"/>", "(2 Tr /Helv 12 Tf 90 Tz 0 g)"},
        {"<font name=\"Helv\"/>", "(/Helv 0 Tf 0 g)"},
        {"<font name=\"Helv\" size=\"10\"><stroke-color r=\"0\" g=\"0\" b=\"255\"/></font>", "(/Helv 10 Tf 0 0 1 RG 0 g)"},
        {"<fill-color r=\"255\"/><font name=\"Helv\" size=\"12\"/>", "( 1 0 0 rg/Helv 12 Tf)"},
        {"<fill-color g=\"128\"/><font/>", "( 0 0.502 0 rg 0)"},
        {"<fill-color/><font name=\"F\"/>", "( 0 0 0/F 0 Tf)"},
        {"<font name=\"Helv\" size=\"9\"><fill-color r=\"-128\" g=\"300\" b=\"1e999\"/></font>", "(/Helv 9 Tf -0.502 1.176 0 rg)"},
    };
    std::string body;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        body += "<ffield name=\"f" + std::to_string(i) + "\" type=\"Tx\">" + cases[i].first + "</ffield>";
    }
    body += "<annots>";
    for (std::size_t i = 0; i < std::size(cases); ++i) body += "<widget field=\"f" + std::to_string(i) + "\"/>";
    body +=
        "<widget field=\"x\"><extra><font name=\"Helv\" size=\"0\"/></extra></widget>"
        "<widget field=\"y\"><font name=\"Helv\" size=\"0\"/></widget>"
        "</annots>";
    const XfdfFormsResult r = ImportXfdfForms(body);
    ASSERT_EQ(std::size(cases) + 2, r.annots.size()) << EntryOf(r.annots.empty() ? Entries() : r.annots[0], "qpdf");
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].second, EntryOf(r.annots[i], "/DA")) << cases[i].first;
    EXPECT_EQ("(/Helv 0 Tf 0 g)", EntryOf(r.annots[std::size(cases)], "/DA"));
    EXPECT_EQ("absent", EntryOf(r.annots[std::size(cases) + 1], "/DA"));
}

TEST(XFDFFormsFields, OptionsDefaultsFieldActionsAndFlags) {
    XFDF_FORMS_REQUIRE_QPDF();
    const XfdfFormsResult r = ImportXfdfForms(
        "<ffield name=\"c\" type=\"Ch\" flags=\"ReadOnly Required Comb Bogus\"><options>"
        "<option display-value=\"Yes\" value=\"Y\"/><option value=\"N\"/><option value=\"V\" display-value=\"D\"/>"
        "</options><default-value>N</default-value></ffield>"
        "<ffield name=\"btn\" type=\"Btn\"><default-value>On</default-value>"
        "<actions><action trigger=\"K\"><javascript>go()</javascript></action></actions></ffield>"
        "<ffield name=\"after\" type=\"Tx\"><option value=\"lost\"/></ffield>"
        "<annots><widget field=\"c\"/><widget field=\"btn\"/><widget field=\"after\"/></annots>");
    ASSERT_EQ(3u, r.annots.size()) << EntryOf(r.annots.empty() ? Entries() : r.annots[0], "qpdf");
    // A value before its display-value gives the plain value and an empty pair.
    EXPECT_EQ("[[(Y) (Yes)] (N) (V) []]", EntryOf(r.annots[0], "/Opt"));
    EXPECT_EQ("16777219", EntryOf(r.annots[0], "/Ff"));
    EXPECT_EQ("(N)", EntryOf(r.annots[0], "/DV"));
    // A push-button default is a name; the field's actions reach its widgets.
    EXPECT_EQ("/On", EntryOf(r.annots[1], "/DV"));
    EXPECT_EQ("<</K <</JS (go()) /S /JavaScript>>>>", EntryOf(r.annots[1], "/AA"));
    // An option outside any options element of its own field goes nowhere.
    EXPECT_EQ("absent", EntryOf(r.annots[2], "/Opt"));
}

}  // namespace kzr::FDF
