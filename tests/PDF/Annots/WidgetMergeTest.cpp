// Widgets of a copied page joining the document's form: new fields, widgets
// of existing fields, renumbered radio on-states, carried values, hostile
// field trees; and corpus forms copied and saved, checked with qpdf and
// rendered with poppler.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Common/WarningCapture.h"
#include "CorpusManifest.h"
#include "PDF/AnnotRepair.h"
#include "PDF/Annots/FieldTestUtil.h"
#include "PDF/Annots/WidgetMerge.h"
#include "PDF/PDFAcroFormsImpl.h"
#include "PDF/Field.h"
#include "PDF/Page.h"
#include "SDF/Array.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/StructTree.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using SDF::Name;
using SDF::Obj;
using testing::Objects;
using testing::ObjOf;
using testing::OpenObjects;

Obj* Get(Obj* dict, const char* key) { return dict ? dict->FindObj(Name(key)) : nullptr; }

std::string Text(Obj* value) {
    if (!value) return "-";
    if (value->IsName()) return std::string("/") + value->GetName();
    if (value->IsNumber()) return std::to_string(static_cast<long long>(value->GetNumber()));
    if (value->IsString()) return "(" + value->GetAsPDFText() + ")";
    if (value->IsArray()) {
        std::string out = "[";
        for (UInt32 i = 0; i < value->Size(); ++i) out += (i ? " " : "") + Text(value->GetAt(i));
        return out + "]";
    }
    return "?";
}

Obj* PageOf(PDFDoc& doc, int n) {
    PageIterator it = doc.GetPageIterator(n);
    return it.Current().GetSDFObj();
}

// The page with its inherited attributes, without its links into its
// document, copied into dest and appended to dest's page tree: what a page
// import makes before the repair. scratch is a second opening of the
// source, so that the source itself stays as it is.
Obj* CopyPage(PDFDoc& dest, PDFDoc& scratch, UInt32 page_index) {
    Obj* page = PageOf(scratch, int(page_index) + 1);
    for (const char* key : {"MediaBox", "Resources", "CropBox", "Rotate"}) {
        if (Obj* value = Page::FindInheritedAttr(page, key)) {
            if (!page->FindObj(Name(key))) page->Put(Name(key), value->Clone());
        }
    }
    page->Erase(Name("Parent"));
    page->Erase(Name("StructParents"));
    if (Obj* annots = Page::GetAnnotsArray(page)) {
        for (UInt32 i = 0; i < annots->Size(); ++i) {
            Obj* annot = annots->GetAt(i);
            if (!annot || !annot->IsDict()) continue;
            annot->Erase(Name("Parent"));
            annot->Erase(Name("P"));
            annot->Erase(Name("StructParent"));
        }
    }
    Obj* copy = dest.GetSDFDoc()->ImportObj(page, true);
    if (Obj* annots = Page::GetAnnotsArray(copy)) {
        for (UInt32 i = 0; i < annots->Size(); ++i) {
            if (Obj* annot = annots->GetAt(i); annot && annot->IsDict()) annot->Put(Name("P"), copy);
        }
    }
    Obj* pages = dest.GetPagesDict();
    copy->Put(Name("Parent"), pages);
    Get(pages, "Kids")->PushBack(copy);
    const double count = Get(pages, "Count") ? Get(pages, "Count")->GetNumber() : 0;
    pages->Put(Name("Count"), new SDF::Number(count + 1));
    return copy;
}

// Copies every page of the source file into the destination and repairs
// each against its source page, with one on-state count map for the run.
// With same_doc the source pages are the destination's own (a copy of a
// page of the same document).
void CopyAndRepair(PDFDoc& dest, const std::string& source_bytes, std::vector<std::string>& warnings,
                   OnStateCounts& counts, bool same_doc = false) {
    PDFDoc opened(reinterpret_cast<const UInt8*>(source_bytes.data()), source_bytes.size());
    PDFDoc& source = same_doc ? dest : opened;
    PDFDoc scratch(reinterpret_cast<const UInt8*>(source_bytes.data()), source_bytes.size());
    Common::WarningCapture capture;
    const int pages = scratch.GetPageCount();
    for (int n = 0; n < pages; ++n) {
        Obj* copy = CopyPage(dest, scratch, UInt32(n));
        Obj* source_page = PageOf(source, n + 1);
        IMPL_KZR_PDFDocFixAnnots(dest, copy, source_page, nullptr, 0, {}, false, counts);
    }
    for (const auto& w : capture.Messages()) warnings.push_back(w);
}

// Each terminal field of the form: its full name, /FT, /Ff, /V, and the
// on-states (or "-") of its widgets in order.
std::string FormSummary(PDFDoc& doc) {
    std::map<const Obj*, std::string> widgets;
    std::vector<Obj*> order;
    for (FieldIterator it = FieldIterator::Begin(*doc.GetSDFDoc()); !it.IsEnd(); it.Next()) {
        Obj* field = it.GetField().GetActualField().mp_leaf_node;
        if (!field) field = it.Current();
        if (!widgets.count(field)) order.push_back(field);
        Obj* ap = Get(it.Current(), "AP");
        const char* on = WidgetMergerImpl::GetOnStateName(ap);
        std::string& list = widgets[field];
        list += std::string(list.empty() ? "" : ",") + (on ? on : "-");
    }
    std::string out;
    for (Obj* field : order) {
        Field view(field);
        out += GetFullFieldName(field).ConvertToUtf8() + " FT=" + Text(view.FindInheritedAttribute("FT")) +
               " Ff=" + Text(view.FindInheritedAttribute("Ff")) + " V=" + Text(view.GetValue()) + " {" +
               widgets[field] + "}\n";
    }
    return out;
}

// A source page of widgets: a text field "name" (value, options, /MaxLen,
// /DA and /Q inherited from its parent node), a check box "agree" and a radio
// group "choice" of two widgets.
const char* const kAp = "/AP << /N << /%s 20 0 R /Off 20 0 R >> /D << /%s 20 0 R /Off 20 0 R >> >>";

std::string Ap(const std::string& on) {
    char buf[256];
    std::snprintf(buf, sizeof buf, kAp, on.c_str(), on.c_str());
    return buf;
}

std::string SourceFile(const Objects& extra = {}, const std::string& annots = "[10 0 R 11 0 R 12 0 R 13 0 R]") {
    Objects objects = {
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Annots " + annots + " >>"},
        {9, "<< /T (person) /Kids [10 0 R] /DA (/Helv 10 Tf 0 g) /Q 1 >>"},
        {10, "<< /Type /Annot /Subtype /Widget /Rect [10 10 90 30] /P 3 0 R /Parent 9 0 R /T (name) /FT /Tx "
             "/V (Ann) /DV (none) /MaxLen 12 /Ff 4096 >>"},
        {11, "<< /Type /Annot /Subtype /Widget /Rect [10 40 30 60] /P 3 0 R /T (agree) /FT /Btn /V /Yes "
             "/AS /Yes " + Ap("Yes") + " >>"},
        {12, "<< /Type /Annot /Subtype /Widget /Rect [10 70 30 90] /P 3 0 R /Parent 14 0 R /AS /Off " + Ap("A") +
                 " >>"},
        {13, "<< /Type /Annot /Subtype /Widget /Rect [40 70 60 90] /P 3 0 R /Parent 14 0 R /AS /B " + Ap("B") +
                 " >>"},
        {14, "<< /T (choice) /FT /Btn /Ff 49152 /V /B /Kids [12 0 R 13 0 R] >>"},
        {20, "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length LEN >>\nstream\n0 0 20 20 re f\nendstream"},
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [9 0 R 11 0 R 14 0 R] >> >>"},
    };
    for (const auto& [n, body] : extra) objects[n] = body;
    return testing::ObjectsFile(objects);
}

// A destination whose form holds the given /Fields and objects (no form
// when fields is empty).
PDFDoc Dest(const std::string& fields, Objects objects = {}) {
    objects[1] = fields.empty() ? "<< /Type /Catalog /Pages 2 0 R >>"
                                : "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields " + fields + " >> >>";
    objects[2] = "<< /Type /Pages /Kids [] /Count 0 >>";
    if (!objects.count(20)) objects[20] = "<< /Length 0 >>\nstream\n\nendstream";
    return OpenObjects(objects);
}

struct MergeCase {
    const char* what;
    std::string source;
    std::string dest_fields;
    Objects dest_objects;
    int copies;                 // the source copied this many times in one run
    std::string expected;       // FormSummary after the run
    const char* warning;        // a warning containing this text, or null
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.what; }

class WidgetMergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(WidgetMergeTest, FormAfterCopy) {
    const MergeCase& c = GetParam();
    PDFDoc dest = Dest(c.dest_fields, c.dest_objects);
    std::vector<std::string> warnings;
    OnStateCounts counts;
    for (int i = 0; i < c.copies; ++i) CopyAndRepair(dest, c.source, warnings, counts);
    EXPECT_EQ(FormSummary(dest), c.expected) << c.what;
    std::string all;
    for (const auto& w : warnings) all += w + "\n";
    if (c.warning) {
        EXPECT_NE(all.find(c.warning), std::string::npos) << all;
    } else {
        EXPECT_EQ(all.find("could not be created"), std::string::npos) << all;
    }
}

const std::string kRadioKids =
    "<< /T (agree) /FT /Btn /Ff 49152 /Kids [31 0 R 32 0 R] >>";
const std::string kKid1 = "<< /Subtype /Widget /Rect [0 0 1 1] /Parent 30 0 R " + Ap("Yes") + " >>";

const MergeCase kMergeCases[] = {
    {"into a document without a form: new fields, values carried", SourceFile(), "", {}, 1,
     "person.name FT=/Tx Ff=4096 V=(Ann) {-}\n"
     "agree FT=/Btn Ff=0 V=/Yes {Yes}\n"
     "choice FT=/Btn Ff=49152 V=/B {A,B}\n",
     nullptr},
    {"copied twice: each widget joins the field made by the first copy", SourceFile(), "", {}, 2,
     "person.name FT=/Tx Ff=4096 V=(Ann) {-,-}\n"
     "agree FT=/Btn Ff=0 V=/Yes {Yes,Yes}\n"
     "choice FT=/Btn Ff=49152 V=/B {A,B,A,B}\n",
     nullptr},
    {"a text field of the same name: the widget joins it and the value follows", SourceFile(),
     "[30 0 R]", {{30, "<< /T (person) /Kids [31 0 R] >>"},
                  {31, "<< /Subtype /Widget /Rect [0 0 1 1] /Parent 30 0 R /T (name) /FT /Tx /V (Old) >>"}},
     1,
     "person.name FT=/Tx Ff=4096 V=(Ann) {-,-}\n"
     "agree FT=/Btn Ff=0 V=/Yes {Yes}\n"
     "choice FT=/Btn Ff=49152 V=/B {A,B}\n",
     nullptr},
    {"a check box named like a radio field whose kids use Yes: Yes2, then Yes3", SourceFile(), "[30 0 R]",
     {{30, kRadioKids}, {31, kKid1}, {32, "<< /Subtype /Widget /Rect [0 0 1 1] /Parent 30 0 R " + Ap("No") + " >>"}},
     2,
     "agree FT=/Btn Ff=49152 V=/Yes {Yes,No,Yes2,Yes3}\n"
     "person.name FT=/Tx Ff=4096 V=(Ann) {-,-}\n"
     "choice FT=/Btn Ff=49152 V=/B {A,B,A,B}\n",
     "An existing field with the same name has a different type"},
    {"renumbering passes over numbers already taken", SourceFile(), "[30 0 R]",
     {{30, kRadioKids}, {31, kKid1}, {32, "<< /Subtype /Widget /Rect [0 0 1 1] /Parent 30 0 R " + Ap("Yes2") + " >>"}},
     1,
     "agree FT=/Btn Ff=49152 V=/Yes {Yes,Yes2,Yes3}\n"
     "person.name FT=/Tx Ff=4096 V=(Ann) {-}\n"
     "choice FT=/Btn Ff=49152 V=/B {A,B}\n",
     "An existing field with the same name has a different type"},
    {"radio widgets joining a radio field keep their states", SourceFile(), "[30 0 R]",
     {{30, "<< /T (choice) /FT /Btn /Ff 49152 /Kids [31 0 R] >>"}, {31, kKid1}}, 1,
     "choice FT=/Btn Ff=49152 V=/B {Yes,A,B}\n"
     "person.name FT=/Tx Ff=4096 V=(Ann) {-}\n"
     "agree FT=/Btn Ff=0 V=/Yes {Yes}\n",
     nullptr},
    {"a text widget named like a choice field stays as copied", SourceFile(), "[30 0 R]",
     {{30, "<< /T (person) /Kids [31 0 R] >>"},
      {31, "<< /Subtype /Widget /Rect [0 0 1 1] /Parent 30 0 R /T (name) /FT /Ch >>"}},
     1,
     "person.name FT=/Ch Ff=- V=- {-}\n"
     "agree FT=/Btn Ff=0 V=/Yes {Yes}\n"
     "choice FT=/Btn Ff=49152 V=/B {A,B}\n",
     "could not be created: person.name\n\nAn existing field with the same name has a different type"},
    {"a name that goes on below a terminal field is refused", SourceFile(), "[30 0 R]",
     {{30, "<< /Subtype /Widget /Rect [0 0 1 1] /T (person) /FT /Tx >>"}}, 1,
     "person FT=/Tx Ff=- V=- {-}\n"
     "agree FT=/Btn Ff=0 V=/Yes {Yes}\n"
     "choice FT=/Btn Ff=49152 V=/B {A,B}\n",
     "An existing field of the same type already has this name"},
    {"a /T with dots and empty parts: one node per part",
     SourceFile({{9, "<< /T (a.b) /Kids [10 0 R] /DA (/Helv 10 Tf 0 g) >>"},
                 {10, "<< /Subtype /Widget /Rect [0 0 1 1] /P 3 0 R /Parent 9 0 R /T () /FT /Tx /V (x) >>"}}),
     "", {}, 1,
     "a.b. FT=/Tx Ff=- V=(x) {-}\n"
     "agree FT=/Btn Ff=0 V=/Yes {Yes}\n"
     "choice FT=/Btn Ff=49152 V=/B {A,B}\n",
     nullptr},
    {"a source widget without /FT stays as copied", SourceFile({{14, "<< /T (choice) /Kids [12 0 R 13 0 R] >>"}}),
     "", {}, 1,
     "person.name FT=/Tx Ff=4096 V=(Ann) {-}\n"
     "agree FT=/Btn Ff=0 V=/Yes {Yes}\n",
     "could not be created: choice\n\nRequired field attribute (/FT) not found"},
    {"a source /Parent chain that loops ends", SourceFile({{9, "<< /T (person) /Parent 10 0 R /Kids [10 0 R] >>"}}),
     "", {}, 1,
     "person.name FT=/Tx Ff=4096 V=(Ann) {-}\n"
     "agree FT=/Btn Ff=0 V=/Yes {Yes}\n"
     "choice FT=/Btn Ff=49152 V=/B {A,B}\n",
     nullptr},
    {"a destination tree whose /Kids loop and share a node: each name found once", SourceFile(),
     "[30 0 R 30 0 R]",
     {{30, "<< /T (person) /Kids [31 0 R 30 0 R 31 0 R] >>"},
      {31, "<< /Subtype /Widget /Rect [0 0 1 1] /Parent 30 0 R /T (name) /FT /Tx >>"}},
     1,
     "person.name FT=/Tx Ff=4096 V=(Ann) {-,-}\n"
     "agree FT=/Btn Ff=0 V=/Yes {Yes}\n"
     "choice FT=/Btn Ff=49152 V=/B {A,B}\n",
     nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, WidgetMergeTest, ::testing::ValuesIn(kMergeCases));

// The merged widget carries the page, the inherited /DA and /Q, and its
// field node the values; the structure element that referred to the copy
// refers to the merged widget.
TEST(WidgetMergeDetailTest, PageAppearanceAndStructureReference) {
    PDFDoc dest = Dest("");
    const std::string bytes = SourceFile({}, "[10 0 R]");
    PDFDoc source(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    PDFDoc scratch(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    Obj* copy = CopyPage(dest, scratch, 0);
    Obj* old_widget = Page::GetAnnot(copy, 0);
    Obj* element = SDF::SDFDoc::CreateIndirectDict(*dest.GetSDFDoc());
    Obj* objr = SDF::SDFDoc::CreateIndirectDict(*dest.GetSDFDoc());
    objr->Put(Name("Type"), new Name("OBJR"));
    objr->Put(Name("Obj"), old_widget);
    element->Put(Name("S"), new Name("Form"));
    element->Put(Name("K"), objr);
    OnStateCounts counts;
    IMPL_KZR_PDFDocFixAnnots(dest, copy, PageOf(source, 1), nullptr, 0,
                             {{SDF::StructIdentity(old_widget), element}}, false, counts);
    Obj* widget = Page::GetAnnot(copy, 0);
    ASSERT_NE(widget, old_widget);
    EXPECT_EQ(Get(objr, "Obj"), widget);
    EXPECT_EQ(Get(widget, "P"), copy);
    EXPECT_EQ(Text(Get(widget, "DA")), "(/Helv 10 Tf 0 g)");
    EXPECT_EQ(Text(Get(widget, "Q")), "1");
    EXPECT_EQ(Text(Get(widget, "Rect")), "[10 10 90 30]");
    EXPECT_EQ(Text(Get(widget, "MaxLen")), "12");
    EXPECT_EQ(Text(Get(widget, "DV")), "(none)");
    // A new terminal "name" below a new node "person", the widget itself.
    EXPECT_EQ(Text(Get(Get(widget, "Parent"), "T")), "(person)");
    UString rest;
    EXPECT_EQ(FindFieldName(*dest.GetSDFDoc(), UString(StringRef(std::string("person.name"))), rest), widget);
    EXPECT_TRUE(rest.Empty());
}

// A renamed on-state renames the widget's down appearance and its /AS with
// it (else a checked widget would show nothing), and leaves the appearance
// of the page's original copy alone.
TEST(WidgetMergeDetailTest, RenamedStateKeepsWidgetShowing) {
    PDFDoc dest = Dest("[30 0 R]", {{30, kRadioKids}, {31, kKid1}, {32, kKid1}});
    OnStateCounts counts;
    std::vector<std::string> warnings;
    CopyAndRepair(dest, SourceFile({}, "[11 0 R]"), warnings, counts);
    Obj* widget = Page::GetAnnot(PageOf(dest, 1), 0);
    EXPECT_EQ(Text(Get(widget, "AS")), "/Yes3");
    EXPECT_NE(Get(Get(Get(widget, "AP"), "N"), "Yes3"), nullptr);
    EXPECT_NE(Get(Get(Get(widget, "AP"), "D"), "Yes3"), nullptr);
    EXPECT_EQ(counts["Yes"], 3);
}

TEST(WidgetMergeDetailTest, CountsThatWouldOverflowLeaveTheWidgetAsCopied) {
    PDFDoc dest = Dest("[30 0 R]", {{30, kRadioKids}, {31, kKid1}, {32, kKid1}});
    OnStateCounts counts{{"Yes", INT32_MAX}};
    std::vector<std::string> warnings;
    CopyAndRepair(dest, SourceFile({}, "[11 0 R]"), warnings, counts);
    EXPECT_EQ(counts["Yes"], INT32_MAX);
    Obj* widget = Page::GetAnnot(PageOf(dest, 1), 0);
    EXPECT_EQ(Text(Get(widget, "T")), "(agree)");  // the copy, not merged
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(warnings.back().find("could not be created: agree"), std::string::npos);
}

// Corpus forms -----------------------------------------------------------------

std::string Scratch(const char* tag) {
    std::string name = std::string("/tmp/kzr-widgets-") + tag + "-XXXXXX";
    const int fd = ::mkstemp(name.data());
    EXPECT_GE(fd, 0);
    ::close(fd);
    return name;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The sorted full names of the form's terminal fields and the number of
// widgets of each, as qpdf lists them.
std::map<std::string, int> QpdfFields(const std::string& path) {
    const support::CommandResult json = support::RunCommand(
        {support::Python(), "-c",
         "import json,subprocess,sys,collections\n"
         "j=json.loads(subprocess.run(['qpdf','--json','--json-key=acroform',sys.argv[1]],"
         "capture_output=True).stdout)\n"
         "c=collections.Counter(f['fullname'] for f in j['acroform']['fields'])\n"
         "print('\\n'.join('%s\\t%d'%(k,v) for k,v in sorted(c.items())))\n",
         path},
        support::ErrorOutput::e_discard);
    std::map<std::string, int> out;
    std::istringstream lines(json.output);
    for (std::string line; std::getline(lines, line);) {
        const auto tab = line.find('\t');
        if (tab != std::string::npos) out[line.substr(0, tab)] = std::stoi(line.substr(tab + 1));
    }
    return out;
}

std::string Render(const std::string& path, int page) {
    const std::string out = Scratch("ppm");
    support::RunCommand({"pdftoppm", "-r", "36", "-f", std::to_string(page), "-l", std::to_string(page),
                         "-singlefile", path, out});
    std::string bytes = ReadFile(out + ".ppm");
    std::remove((out + ".ppm").c_str());
    std::remove(out.c_str());
    return bytes;
}

struct CorpusCase {
    const char* file;
    // Widgets that no /Parent links to their field: the name cannot be
    // found from the widget, so they stay as copied (qpdf lists them with
    // an empty name) and each gives one warning.
    std::map<std::string, int> unnamed;
    // The source asks for /NeedAppearances, which a viewer honours by
    // drawing the fields anew; the copy's form does not carry it.
    bool compare_rendering;
};

void PrintTo(const CorpusCase& c, std::ostream* os) { *os << c.file; }

class CorpusFormCopyTest : public ::testing::TestWithParam<CorpusCase> {};

// Into a blank document: qpdf finds every field of the source, one widget
// each, the file passes qpdf --check, and the page renders as its source.
// Then into the source itself: every field has one widget more.
TEST_P(CorpusFormCopyTest, CopiedFormMatchesSource) {
    for (const char* tool : {"qpdf", "pdftoppm"}) {
        if (!support::HaveTool(tool)) KZR_SKIP_MISSING(tool);
    }
    const std::filesystem::path dir = test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    const CorpusCase& c = GetParam();
    const std::string path = (dir / c.file).string();
    const std::string bytes = ReadFile(path);
    ASSERT_FALSE(bytes.empty()) << path;
    const std::map<std::string, int> source_fields = QpdfFields(path);
    ASSERT_FALSE(source_fields.empty()) << "qpdf lists no fields of " << path;

    PDFDoc blank = Dest("");
    std::vector<std::string> warnings;
    OnStateCounts counts;
    CopyAndRepair(blank, bytes, warnings, counts);
    std::map<std::string, int> expected = source_fields;
    int refused = 0;
    for (const auto& [name, widgets] : c.unnamed) {
        if (!(expected[name] -= widgets)) expected.erase(name);
        expected[""] += widgets;
        refused += widgets;
    }
    int refusals = 0;
    for (const auto& w : warnings) refusals += w.find("could not be created") != std::string::npos;
    EXPECT_EQ(refusals, refused);
    const std::string out = Scratch("out");
    blank.GetSDFDoc()->Save(UString(StringRef(out)), 0, nullptr, "%PDF-1.7");
    const support::CommandResult check = support::RunCommand({"qpdf", "--check", out});
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(QpdfFields(out), expected);
    if (c.compare_rendering) {
        EXPECT_TRUE(Render(out, 1) == Render(path, 1)) << "the copied page renders unlike its source";
    }

    PDFDoc same(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    OnStateCounts fresh;
    CopyAndRepair(same, bytes, warnings, fresh, true);
    same.GetSDFDoc()->Save(UString(StringRef(out)), 0, nullptr, "%PDF-1.7");
    EXPECT_EQ(support::RunCommand({"qpdf", "--check", out}).status, 0);
    std::map<std::string, int> doubled = source_fields;
    for (auto& [name, widgets] : doubled) widgets *= 2;
    for (const auto& [name, widgets] : c.unnamed) {
        doubled[name] -= widgets;
        doubled[""] += widgets;
    }
    EXPECT_EQ(QpdfFields(out), doubled);
    std::remove(out.c_str());
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusFormCopyTest,
                         ::testing::Values(CorpusCase{"qpdf/button-set.pdf", {{"checkbox1", 1}, {"r1", 1}}, false},
                                           CorpusCase{"qpdf/field-types.pdf", {}, false},
                                           CorpusCase{"pdfium/text_form_multiple.pdf", {}, true}));

}  // namespace
}  // namespace kzr::PDF
