// Appearances reused by reference: pages turned into forms (checked by
// qpdf too), and which references lend an annotation's stream to an
// arriving annotation.
#include "PDF/Annots/AppearanceReferences.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "PDF/Annot.h"
#include "PDF/Content/WriterTestUtil.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SaveTestUtil.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

using SDF::Name;
using SDF::Obj;
using testing::ObjOf;
using testing::OpenObjects;

// Objects of the target document below this number; higher ones were made
// by the code under test.
constexpr UInt32 kAprefsFixtureSize = 50;

// Objects 10 and 18 both carry these entries, so an arriving annotation written with the same text
// is a close match for either. They differ in that 18 has no /AP to lend.
const char* const kAprefsLender =
    "/Type /Annot /Subtype /Square /Rect [0 0 10 10] /M (D:20200101) /Subj (s) /Contents (c)";
// The lender with /M, /Subj and /Contents changed: every count sees three
// more differences.
const char* const kAprefsChanged =
    "/Type /Annot /Subtype /Square /Rect [0 0 10 10] /M (D:20210101) /Subj (t) /Contents (d)";

// The target holds pages (3, 7, 9), a lender with normal and down appearances (10), and
// annotations that receive one (20, 21, 22). Page 3 is awkward on purpose: its crop box has its
// corners swapped, and one of its two streams is hex coded, so joining them needs decoded data.
// Page 9 has a number for /Contents. The null object at kAprefsFixtureSize fills the table up to
// that number, so that objects made later are numbered above it.
PDFDoc AprefsTarget() {
    return OpenObjects({
        {2, "<< /Type /Pages /Count 3 /Kids [3 0 R 7 0 R 9 0 R] /MediaBox [0 0 200 100] "
            "/Resources << /ProcSet [/PDF] >> >>"},
        // Between the two streams: a dictionary and a reference to nothing.
        {3, "<< /Type /Page /Parent 2 0 R /CropBox [110 60 10 10] /Contents [4 0 R 41 0 R 99 0 R 5 0 R] "
            "/Resources << /Font << /F1 6 0 R >> >> >>"},
        {4, "<< /Length LEN >>\nstream\n0 0 m\n\nendstream"},
        {5, "<< /Length LEN /Filter /ASCIIHexDecode >>\nstream\n3120302030206C>\nendstream"},
        {6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {7, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R >>"},
        {8, "<< /Length LEN >>\nstream\nq Q\nendstream"},
        {9, "<< /Type /Page /Parent 2 0 R /Contents 5 >>"},
        {10, std::string("<< ") + kAprefsLender + " /AP << /N 11 0 R /D << /On 12 0 R /Off 13 0 R >> >> >>"},
        {11, "<< /Length LEN /Subtype /Form /BBox [0 0 10 10] >>\nstream\n0 g\nendstream"},
        {12, "<< /Length LEN /Subtype /Form /BBox [0 0 10 10] >>\nstream\n1 g\nendstream"},
        {13, "<< /Length LEN /Subtype /Form /BBox [0 0 10 10] >>\nstream\n0.5 g\nendstream"},
        {16, "<< /Type /Annot /Subtype /Foo /Rect [0 0 10 10] /AP << /N 11 0 R >> >>"},
        {17, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (w) /Rect [0 0 10 10] /F 4 /AP << /N 11 0 R >> >>"},
        {18, std::string("<< ") + kAprefsLender + " >>"},
        {20, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] >>"},
        {21, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AP << /N 13 0 R /__kzrFromImage true >> >>"},
        {22, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AP << /N 13 0 R >> >>"},
        {41, "<< /Foo 1 >>"},
        {kAprefsFixtureSize, "null"},
    });
}

// The /AP of an annotation in short: "N=11 D={Off=13 On=12}", new objects
// as "new", "none" without /AP.
std::string AprefsDescribeAp(Obj* value) {
    if (!value) return "none";
    // The stream test comes before the value is resolved, because the object number is what tells
    // a shared stream from a new one.
    if (value->IsIndirect() && value->Resolve(true)->IsStream()) {
        return value->GetObjNum() < kAprefsFixtureSize ? std::to_string(value->GetObjNum()) : "new";
    }
    value = value->Resolve(true);
    // Booleans occur for the __kzrFromImage marker, which sits in the /AP dictionary beside the
    // streams.
    if (value->IsBool()) return value->GetBool() ? "true" : "false";
    if (!value->IsDict()) return "?";
    std::string out;
    // The text relies on the dictionary being walked in name order. Object 10 is written with /N
    // before /D and /On before /Off, yet the expected strings list D and Off first.
    for (auto it = value->DictBegin(); it != value->DictEnd(); ++it) {
        if (!out.empty()) out += " ";
        // State dictionaries are described by recursion, which gives the nested "D={Off=13
        // On=12}".
        out += std::string(it->first->GetName()) + "=" + AprefsDescribeAp(it->second);
    }
    return "{" + out + "}";
}

std::string AprefsApOf(PDFDoc& doc, UInt32 annot) { return AprefsDescribeAp(ObjOf(doc, annot)->FindObj(Name("AP"))); }

std::string AprefsBoxOf(Obj* array) {
    std::string out;
    // Numbers are cut to integers, which loses nothing for the whole-number boxes of the fixture.
    for (UInt32 i = 0; i < array->Size(); ++i) out += (i ? " " : "") + std::to_string(int(array->GetAt(i)->GetNumber()));
    return out;
}

// --- Pages as appearances ---------------------------------------------------------

TEST(AppearanceReferencesTest, PageContentArrayBecomesOneFormInTheCropBox) {
    PDFDoc doc = AprefsTarget();
    Annot stored(ObjOf(doc, 20));
    // The result is true when a form was made and stored. Annotation 20 starts without /AP, so the
    // appearance found next must come from this call.
    ASSERT_TRUE(PageToAppearance(ObjOf(doc, 3), stored, Annot::e_normal, nullptr, *doc.GetSDFDoc()));
    Obj* form = stored.GetAppearance();
    ASSERT_NE(form, nullptr);
    EXPECT_GE(form->GetObjNum(), kAprefsFixtureSize);
    // The two streams back to back; the dictionary and the dangling
    // reference between them add nothing.
    EXPECT_EQ(testing::StreamText(form), "0 0 m\n1 0 0 l");
    // The sources were one plain and one hex-coded stream; the joined data is compressed afresh
    // under a single filter.
    EXPECT_EQ(std::string(form->FindObj(Name("Filter"))->GetName()), "FlateDecode");
    EXPECT_EQ(std::string(form->FindObj(Name("Type"))->GetName()), "XObject");
    EXPECT_EQ(std::string(form->FindObj(Name("Subtype"))->GetName()), "Form");
    EXPECT_EQ(form->FindObj(Name("FormType"))->GetNumber(), 1.0);
    // The crop box [110 60 10 10] names opposite corners in the wrong order, and the form's box
    // has them sorted.
    EXPECT_EQ(AprefsBoxOf(form->FindObj(Name("BBox"))), "10 10 110 60");
    // The page's own font object, not a copy of it.
    Obj* font = form->FindObj(Name("Resources"))->FindObj(Name("Font"))->FindObj(Name("F1"));
    ASSERT_TRUE(font->IsIndirect());
    EXPECT_EQ(font->GetObjNum(), 6u);

    // The same page again finds its form in place.
    const UInt32 size = doc.GetSDFDoc()->XRefSize();
    // False means nothing was changed. The unchanged table size proves that no second form was
    // created and then dropped.
    EXPECT_FALSE(PageToAppearance(ObjOf(doc, 3), stored, Annot::e_normal, nullptr, *doc.GetSDFDoc()));
    EXPECT_EQ(stored.GetAppearance(), form);
    EXPECT_EQ(doc.GetSDFDoc()->XRefSize(), size);
}

TEST(AppearanceReferencesTest, SavedPageFormReadsTheSameInQpdf) {
    KZR_REQUIRE_TOOL("qpdf");
    PDFDoc doc = AprefsTarget();
    Annot stored(ObjOf(doc, 20));
    ASSERT_TRUE(PageToAppearance(ObjOf(doc, 3), stored, Annot::e_normal, nullptr, *doc.GetSDFDoc()));
    // The number is taken from the document in memory and used on the saved file, so the check
    // depends on saving without renumbering.
    const UInt32 number = stored.GetAppearance()->GetObjNum();
    support::ScratchDir dir("aprefs");
    const std::string path = dir.Write("page-form.pdf", SDF::test::SaveToString(*doc.GetSDFDoc(), 0));
    // The fixture's page is damaged on purpose, so qpdf --check would fail
    // on it; the form itself must read cleanly.
    const std::string object = "--show-object=" + std::to_string(number);
    // With --filtered-stream-data qpdf undoes the compression itself, so the content is confirmed
    // by a second, independent reader.
    const support::CommandResult data =
        support::RunCommand({"qpdf", object, "--filtered-stream-data", path}, support::ErrorOutput::e_discard);
    EXPECT_EQ(data.output, "0 0 m\n1 0 0 l");
    const support::CommandResult dict = support::RunCommand({"qpdf", object, path}, support::ErrorOutput::e_discard);
    // The blanks inside the brackets are how qpdf prints arrays, so the search text has to have
    // them as well.
    EXPECT_NE(dict.output.find("/BBox [ 10 10 110 60 ]"), std::string::npos) << dict.output;
    EXPECT_NE(dict.output.find("/F1 6 0 R"), std::string::npos) << dict.output;
    EXPECT_NE(dict.output.find("/Subtype /Form"), std::string::npos) << dict.output;
}

TEST(AppearanceReferencesTest, SingleStreamPageKeepsItsDataAndInheritedResources) {
    // Page 7 has neither a box nor resources of its own. Both come from the page tree node, object
    // 2.
    PDFDoc doc = AprefsTarget();
    Annot stored(ObjOf(doc, 20));
    ASSERT_TRUE(PageToAppearance(ObjOf(doc, 7), stored, Annot::e_normal, nullptr, *doc.GetSDFDoc()));
    Obj* form = stored.GetAppearance();
    EXPECT_EQ(testing::StreamText(form), "q Q");
    // No crop box: the media box.
    EXPECT_EQ(AprefsBoxOf(form->FindObj(Name("BBox"))), "0 0 200 100");
    Obj* resources = form->FindObj(Name("Resources"));
    ASSERT_NE(resources, nullptr);
    EXPECT_NE(resources->FindObj(Name("ProcSet")), nullptr);
}

TEST(AppearanceReferencesTest, PageFormGoesUnderTheKindAndState) {
    PDFDoc doc = AprefsTarget();
    Obj* annot = ObjOf(doc, 22);
    // The clone gives annotation 22 a separate /AP that still refers to streams 11, 12 and 13.
    // Without it the new form would be put into the lender's own dictionary.
    annot->Put(Name("AP"), ObjOf(doc, 10)->FindObj(Name("AP"))->Clone());
    Annot stored(annot);
    // Down and "Off" pick one slot. The expected text shows that slot replaced while the normal
    // stream and the "On" state stay.
    ASSERT_TRUE(PageToAppearance(ObjOf(doc, 7), stored, Annot::e_down, "Off", *doc.GetSDFDoc()));
    EXPECT_EQ(AprefsApOf(doc, 22), "{D={Off=new On=12} N=11}");
}

TEST(AppearanceReferencesTest, PagesWithoutUsableContentsChangeNothing) {
    PDFDoc doc = AprefsTarget();
    Obj* no_contents = ObjOf(doc, 41);  // a dictionary, no page and no /Contents
    // The three cases are a page whose /Contents is a number, a dictionary without /Contents, and
    // a number with no object behind it. All use annotation 20 of one document, so a trace left by
    // one would show in the next.
    for (Obj* page : {ObjOf(doc, 9), no_contents, ObjOf(doc, 99)}) {
        Annot stored(ObjOf(doc, 20));
        EXPECT_FALSE(PageToAppearance(page, stored, Annot::e_normal, nullptr, *doc.GetSDFDoc()));
        EXPECT_EQ(AprefsApOf(doc, 20), "none");
    }
}

// --- Which references lend an appearance -----------------------------------------

struct AprefsCase {
    // Printed when a case fails, so it states the rule under test.
    const char* name;
    UInt32 stored;         // 20: no /AP, 21: an image's /AP, 22: an /AP of its own
    std::string incoming;  // the arriving annotation's entries
    const char* aprefs;    // its /Aprefs array
    const char* expected;  // the stored /AP afterwards
};

// Several bad numbers are chosen to hit lender 10 if they were converted carelessly: 10.5 cut to
// an integer gives 10, and 4294967306 is 2^32 + 10, which a 32-bit conversion turns into 10.
// Object 0 with generation 65535 is the head of the free list. An expected "N=11" means that the
// lender's stream is shared, where "N=new" means that a page was turned into a form.
const AprefsCase kAprefsCases[] = {
    {"a close match lends its normal stream itself", 20, kAprefsLender, "[<< /ObjNum 10 /GenNum 0 >>]", "{N=11}"},
    {"three more differences lend nothing", 20, kAprefsChanged, "[<< /ObjNum 10 /GenNum 0 >>]", "none"},
    {"the generation must match", 20, kAprefsLender, "[<< /ObjNum 10 /GenNum 1 >>]", "none"},
    {"references into other files are not used", 20, kAprefsLender,
     "[<< /ObjNum 10 /GenNum 0 /FileName (other.pdf) >>]", "none"},
    {"numbers that name no object", 20, kAprefsLender,
     "[<< /ObjNum 999 /GenNum 0 >> << /ObjNum 10.5 /GenNum 0 >> << /ObjNum -10 /GenNum 0 >> "
     "<< /ObjNum 0 /GenNum 65535 >> << /ObjNum 4294967306 /GenNum 0 >> << /ObjNum (10) /GenNum 0 >> "
     "<< /ObjNum 10 >> 7 (x)]",
     "none"},
    {"a bad entry leaves the next one", 20, kAprefsLender, "[<< /ObjNum 999 /GenNum 0 >> << /ObjNum 10 /GenNum 0 >>]",
     "{N=11}"},
    {"down kind and state, as a string and a name", 20, kAprefsLender,
     "[<< /ObjNum 10 /GenNum 0 /AnnotState (Down) /AppearanceState /On >>]", "{D={On=12}}"},
    {"a kind the lender lacks", 20, kAprefsLender, "[<< /ObjNum 10 /GenNum 0 /AnnotState /Rollover >>]", "none"},
    {"a stream, and an annotation without /AP", 20, kAprefsLender,
     "[<< /ObjNum 11 /GenNum 0 >> << /ObjNum 18 /GenNum 0 >>]", "none"},
    {"a subtype no annotation has", 20, "/Type /Annot /Subtype /Foo /Rect [0 0 10 10]", "[<< /ObjNum 16 /GenNum 0 >>]",
     "none"},
    {"a widget, counted as widgets are", 20, "/Type /Annot /Subtype /Widget /FT /Tx /T (w) /Rect [0 0 10 10] /F 4",
     "[<< /ObjNum 17 /GenNum 0 >>]", "{N=11}"},
    {"an appearance of its own stays", 22, kAprefsLender, "[<< /ObjNum 10 /GenNum 0 >> << /ObjNum 3 /GenNum 0 >>]",
     "{N=13}"},
    {"an image's appearance loses its marker when nothing matches", 21, kAprefsChanged,
     "[<< /ObjNum 10 /GenNum 0 >>]", "{N=13}"},
    {"an image's appearance gives way to a page", 21, kAprefsChanged, "[<< /ObjNum 3 /GenNum 0 >>]", "{N=new}"},
    {"a page is used whatever the arriving entries", 20, kAprefsChanged, "[<< /ObjNum 7 /GenNum 0 >>]", "{N=new}"},
};

TEST(AppearanceReferencesTest, ReferencesLendAppearances) {
    for (const AprefsCase& c : kAprefsCases) {
        // Applying references changes the stored annotation, so each case starts from a fresh
        // target.
        PDFDoc doc = AprefsTarget();
        // The arriving annotation lives in a document of its own, as in a merge.
        PDFDoc scratch = OpenObjects({{5, "<< " + c.incoming + " /Aprefs " + c.aprefs + " >>"}});
        ApplyAppearanceReferences(*doc.GetSDFDoc(), ObjOf(doc, c.stored), ObjOf(scratch, 5));
        EXPECT_EQ(AprefsApOf(doc, c.stored), c.expected) << c.name;
    }
}

TEST(AppearanceReferencesTest, OnePageNamedManyTimesMakesOneForm) {
    PDFDoc doc = AprefsTarget();
    std::string aprefs;
    // Even entries ask for the normal kind, odd ones for the down kind, a hundred each. The
    // arriving entries are the changed ones, which does not matter because page references are not
    // compared.
    for (int i = 0; i < 200; ++i) aprefs += i % 2 ? "<< /ObjNum 3 /GenNum 0 /AnnotState /Down >>" : "<< /ObjNum 3 /GenNum 0 >>";
    PDFDoc scratch = OpenObjects({{5, std::string("<< ") + kAprefsChanged + " /Aprefs [" + aprefs + "] >>"}});
    const UInt32 size = doc.GetSDFDoc()->XRefSize();
    ApplyAppearanceReferences(*doc.GetSDFDoc(), ObjOf(doc, 20), ObjOf(scratch, 5));
    Annot stored(ObjOf(doc, 20));
    ASSERT_NE(stored.GetAppearance(Annot::e_normal), nullptr);
    // Both kinds point at the same form object, not at two equal ones.
    EXPECT_EQ(stored.GetAppearance(Annot::e_down), stored.GetAppearance(Annot::e_normal));
    // One object more than before is the whole cost of 200 references.
    EXPECT_EQ(doc.GetSDFDoc()->XRefSize(), size + 1);
}

TEST(AppearanceReferencesTest, NothingToResolveLeavesTheAnnotation) {
    PDFDoc doc = AprefsTarget();
    // Object 5 has no /Aprefs and object 6 has a dictionary where an array is expected; both are
    // treated as having no references.
    PDFDoc scratch = OpenObjects({{5, std::string("<< ") + kAprefsLender + " >>"},
                                  {6, std::string("<< ") + kAprefsLender + " /Aprefs << /ObjNum 10 >> >>"}});
    for (UInt32 incoming : {5u, 6u}) {
        ApplyAppearanceReferences(*doc.GetSDFDoc(), ObjOf(doc, 21), ObjOf(scratch, incoming));
        // Without an /Aprefs array there is nothing to decide: the marker stays.
        EXPECT_EQ(AprefsApOf(doc, 21), "{N=13 __kzrFromImage=true}") << incoming;
    }
    // A null stored annotation and a null arriving one are both accepted, and nothing is written
    // in either case.
    ApplyAppearanceReferences(*doc.GetSDFDoc(), nullptr, ObjOf(scratch, 6));
    ApplyAppearanceReferences(*doc.GetSDFDoc(), ObjOf(doc, 20), nullptr);
    EXPECT_EQ(AprefsApOf(doc, 20), "none");
}

}  // namespace
}  // namespace kzr::PDF
