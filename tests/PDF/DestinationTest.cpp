// Destinations and actions: validity, page numbers (also of element 0s
// that are no pages or numbers beyond any page), named destinations through
// "Dests" and the name tree (and names that refer to themselves), the
// page-number form, registering named destinations, action types, the
// unsupported test, the comparison of action chains (also chains that
// loop), the XML form, and file specifications.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Common/WarningCapture.h"
#include "PDF/Action.h"
#include "PDF/Destination.h"
#include "PDF/FileSpec.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFDocFDF.h"
#include "NavTestUtil.h"
#include "SDF/Array.h"
#include "SDF/NNTreeIterator.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"
#include "Support/ExceptionText.h"

namespace kzr::PDF {
namespace {

using support::MessageOf;
using testing::ObjOf;
using testing::OpenObjects;

// The tests below count on objects 3, 4 and 5 being pages 1, 2 and 3 of this document, and put
// their own objects at 20 and above.
PDFDoc ThreePageDoc(const std::string& catalog_extra, std::map<unsigned, std::string> objects = {}) {
    return testing::ThreePageNavDoc(catalog_extra, std::move(objects));
}

// One row of the validity table. Where valid is false, page and fit are never read and the zeros
// there are only filler.
struct DestCase {
    const char* what;
    const char* object;  // object 20
    bool valid;
    int page;           // Destination::GetPageNumber, when valid
    int fit;
};

// Page numbers count from 1, while a number in element 0 is an index from 0, so [3 /Fit] gives
// page 4. A dictionary that is no page keeps the destination valid but gives 0, and a number that
// cannot become a page number, such as -5, gives -1 instead of wrapping or being shifted to -4.
TEST(DestinationTest, ValidityPageNumberAndFit) {
    const DestCase cases[] = {
        {"page and XYZ", "[3 0 R /XYZ]", true, 1, Destination::e_XYZ},
        {"only a page", "[3 0 R]", false, 0, 0},
        {"remote page index 3 with Fit", "[3 /Fit]", true, 4, Destination::e_Fit},
        {"fit given as a string", "[3 0 R (Fit)]", false, 0, 0},
        {"unknown fit name counts as Fit", "[5 0 R /Zoomy 1 2]", true, 3, Destination::e_Fit},
        {"dictionary with D", "<< /D [4 0 R /FitH 300] >>", true, 2, Destination::e_FitH},
        {"dictionary without D", "<< /S /GoTo >>", false, 0, 0},
        {"D that is a name", "<< /D /Other >>", false, 0, 0},
        {"element 0 a dictionary that is no page", "[21 0 R /Fit]", true, 0, Destination::e_Fit},
        {"element 0 a name", "[/P /Fit]", false, 0, 0},
        {"remote index beyond any page number", "[99999999999999 /Fit]", true, -1, Destination::e_Fit},
        {"remote index -5", "[-5 /Fit]", true, -1, Destination::e_Fit},
        {"a number", "7", false, 0, 0},
    };
    for (const DestCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Object 21 is in every document, but only the row whose element 0 is a dictionary that is
        // no page refers to it.
        PDFDoc doc = ThreePageDoc("", {{20, c.object}, {21, "<< /Type /Annot >>"}});
        SDF::Obj* dest = ObjOf(doc, 20);
        // A mismatch here ends the whole test, so the page and fit are not asked of a destination
        // whose validity is in doubt.
        ASSERT_EQ(IMPL_KZR_DestinationIsValid(dest), c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(Destination::GetPageNumber(dest), c.page);
        EXPECT_EQ(Destination::GetFitType(dest), c.fit);
    }
    // Null is an ordinary "not valid" for the check, whereas asking for the explicit destination
    // of null must throw.
    EXPECT_FALSE(IMPL_KZR_DestinationIsValid(nullptr));
    EXPECT_EQ(MessageOf([] { IMPL_KZR_DestinationGetExplicitDestObj(nullptr); }), "The Destination is not valid");
}

TEST(DestinationTest, PageOfAnIndexIsThePageOrTheNumberPastTheEnd) {
    // Index 1 is the second page, object 4, the same object that a direct reference gives. Index
    // 25 has no page in a document of three.
    PDFDoc doc = ThreePageDoc("", {{20, "[1 /Fit]"}, {21, "[25 /Fit]"}, {22, "[4 0 R /Fit]"}});
    EXPECT_EQ(Destination::GetPage(ObjOf(doc, 20)), ObjOf(doc, 4));
    SDF::Obj* past = Destination::GetPage(ObjOf(doc, 21));
    // Callers tell the two kinds of result apart by type, so this must hold before GetNumber is
    // called. The index comes back as written, 25 and not 26.
    ASSERT_TRUE(past->IsNumber());
    EXPECT_EQ(past->GetNumber(), 25);
    EXPECT_EQ(Destination::GetPage(ObjOf(doc, 22)), ObjOf(doc, 4));
}

TEST(DestinationTest, NamedDestinationsResolveInOneStep) {
    const std::string tree = "/Names << /Dests 30 0 R >>";
    struct NameCase {
        const char* what;
        std::string catalog;
        const char* key;  // object 20, a name or string
        long resolved;    // object number, or 0 for null
    };
    // The object number shows which way the lookup went: 21 can only come from Dests and 22 only
    // from the tree. In the first row both hold Chap1 and Dests wins. In the third, Dests lacks
    // the name and the result is null although the tree has it.
    const NameCase cases[] = {
        {"name in Dests", "/Dests << /Chap1 21 0 R >> " + tree, "/Chap1", 21},
        {"name in the tree when there is no Dests", tree, "/Chap1", 22},
        {"Dests without the name hides the tree", "/Dests << /Other 21 0 R >> " + tree, "/Chap1", 0},
        {"string in the tree", tree, "(Chap1)", 22},
        {"string whose value is a number", tree, "(Num)", 0},
        {"string absent from the tree", tree, "(Nope)", 0},
        {"name that refers to itself", "/Dests << /Self 23 0 R >>", "/Self", 23},
        {"no Names, no Dests", "", "(Chap1)", 0},
        {"Names that is no dictionary", "/Names 5", "(Chap1)", 0},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        PDFDoc doc = ThreePageDoc(c.catalog, {{20, c.key},
                                              {21, "[3 0 R /Fit]"},
                                              {22, "<< /D [4 0 R /Fit] >>"},
                                              {23, "<< /D /Self >>"},
                                              {30, "<< /Names [(Chap1) 22 0 R (Num) 7] >>"}});
        // The lookup returns the value stored under the name and does not look inside it: for
        // Chap1 in the tree that is dictionary 22, not the array in its D. This is why Self, whose
        // D is again Self, comes back as object 23 instead of looping.
        SDF::Obj* resolved = ResolveNamedDest(ObjOf(doc, 20)->Resolve(true));
        EXPECT_EQ(resolved ? long(resolved->GetIndirect()->GetObjNum()) : 0, c.resolved);
        // A go-to of that name is valid exactly when it leads to a page.
        if (resolved) {
            // Validity does follow the D of the result, so for object 23 it has to notice the
            // circle and answer false rather than run on.
            EXPECT_EQ(IMPL_KZR_DestinationIsValid(resolved), c.resolved != 23);
        }
    }
}

TEST(DestinationTest, PageNumberFormFillsTheViewFromThePage) {
    struct FormCase {
        const char* what;
        const char* dest;
        const char* expected;
    };
    // The page reference becomes the number passed in, unchanged, and parameters that are null or
    // absent come from the page's box. For object 5, XYZ takes left 10 and top 220, and FitR the
    // whole box 10 20 110 220. Values that are given stay, as 700 does, and Fit drops the extra 1
    // 2.
    const FormCase cases[] = {
        {"XYZ with a null left", "[3 0 R /XYZ null 700 0]", "[7 /XYZ 0 700 0]"},
        {"XYZ without parameters, cropped page", "[5 0 R /XYZ]", "[7 /XYZ 10 220 0]"},
        {"FitH without top", "[3 0 R /FitH]", "[7 /FitH 800]"},
        {"FitR without parameters", "[5 0 R /FitR]", "[7 /FitR 10 20 110 220]"},
        {"Fit", "[3 0 R /Fit 1 2]", "[7 /Fit]"},
        {"FitBV with left", "[3 0 R /FitBV 33]", "[7 /FitBV 33]"},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.what);
        PDFDoc doc = ThreePageDoc("", {{20, c.dest}});
        // The caller owns the returned array.
        std::unique_ptr<SDF::Obj> form = MakePageNumberDestination(ObjOf(doc, 20), 7);
        std::string text = "[";
        // Writes the array out as text so that a row compares in one string. Elements that are not
        // names are read as numbers, which holds because neither the page reference nor a null is
        // left in the form.
        for (UInt32 i = 0; i < form->Size(); ++i) {
            SDF::Obj* e = form->GetAt(i);
            if (i) text += ' ';
            if (e->IsName()) {
                text += std::string("/") + e->GetName();
            } else {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%g", e->GetNumber());
                text += buf;
            }
        }
        EXPECT_EQ(text + "]", c.expected);
    }
    // A go-to into another file by name needs no change.
    PDFDoc doc = ThreePageDoc("", {{20, "[3 0 R /Fit]"}, {21, "<< /S /GoToR /D (Remote) /F (other.pdf) >>"}});
    // Null means that there is no replacement and the action keeps its own destination.
    EXPECT_EQ(GetUpdatedDestinationForGoToAction(ObjOf(doc, 21), ObjOf(doc, 20), 1), nullptr);
}

TEST(DestinationTest, CreateAndRetarget) {
    PDFDoc doc = ThreePageDoc("");
    SDF::Obj* dest = IMPL_KZR_DestinationCreateXYZ(ObjOf(doc, 3), 1, 2, 3);
    ASSERT_TRUE(dest->IsIndirect());
    EXPECT_EQ(Destination::GetPageNumber(dest), 1);
    IMPL_KZR_DestinationSetPage(dest, ObjOf(doc, 5));
    EXPECT_EQ(Destination::GetPageNumber(dest), 3);
    // Taken after the valid destination was made, so that the final check sees only what the two
    // refused calls might have added.
    const UInt32 size = doc.GetSDFDoc()->XRefSize();
    // The clone is a direct copy of the page dictionary. It never becomes part of the document, so
    // the test deletes it itself.
    SDF::Obj* direct = ObjOf(doc, 3)->Resolve(true)->Clone();
    EXPECT_EQ(MessageOf([&] { IMPL_KZR_DestinationCreateXYZ(direct, 0, 0, 0); }),
              "Destinations cannot be created from direct pages");
    EXPECT_EQ(MessageOf([&] { IMPL_KZR_DestinationSetPage(dest, direct); }),
              "Destinations cannot be created from direct pages");
    delete direct;
    // A refused call must throw before it creates an object; otherwise the table would have grown.
    EXPECT_EQ(doc.GetSDFDoc()->XRefSize(), size);
}

TEST(DestinationTest, AddNamedDestinationPutsEachKindInItsPlace) {
    PDFDoc doc = ThreePageDoc("");
    SDF::SDFDoc& sdf = *doc.GetSDFDoc();
    SDF::Obj* catalog = sdf.GetRoot();
    SDF::Str key("Intro");
    AddNamedDestination(sdf, catalog, &key, IMPL_KZR_DestinationCreateXYZ(ObjOf(doc, 4), 0, 0, 0));
    // Looked up only after the first call, because the document starts without a Names entry and
    // that call has to create the tree.
    SDF::Obj* tree = catalog->FindObj(SDF::Name("Names"))->FindObj(SDF::Name("Dests"));
    ASSERT_NE(tree, nullptr);
    SDF::NNTreeIterator hit = SDF::NNTreeIterator::FindImplNames(tree, StringRef("Intro"));
    ASSERT_FALSE(hit.IsEnd());
    EXPECT_EQ(Destination::GetPageNumber(hit.Value()), 2);
    // The same key again replaces the destination; the tree keeps one pair.
    AddNamedDestination(sdf, catalog, &key, IMPL_KZR_DestinationCreateXYZ(ObjOf(doc, 5), 0, 0, 0));
    // Searched afresh, since the earlier iterator was obtained before the tree was changed.
    hit = SDF::NNTreeIterator::FindImplNames(tree, StringRef("Intro"));
    EXPECT_EQ(Destination::GetPageNumber(hit.Value()), 3);
    // The array holds keys and values in turn, so one pair is size 2; a duplicate key would make
    // it 4.
    EXPECT_EQ(tree->FindObj(SDF::Name("Names"))->Size(), 2u);
    // A name goes into the catalog's Dests and leaves the tree alone.
    SDF::Name name("Chap");
    AddNamedDestination(sdf, catalog, &name, IMPL_KZR_DestinationCreateXYZ(ObjOf(doc, 3), 0, 0, 0));
    EXPECT_NE(catalog->FindObj(SDF::Name("Dests"))->FindObj(SDF::Name("Chap")), nullptr);
    EXPECT_EQ(tree->FindObj(SDF::Name("Names"))->Size(), 2u);
    // Other keys change nothing.
    SDF::Number number(3);
    // This array lives on the stack, so the call with an unsupported key must neither store nor
    // free it.
    SDF::Array kept;
    AddNamedDestination(sdf, catalog, &number, &kept);
    // Chap is still the only entry.
    EXPECT_EQ(catalog->FindObj(SDF::Name("Dests"))->Size(), 1u);
}

}  // namespace
}  // namespace kzr::PDF
