// Look-ups and edits of the interactive form: dotted names resolved in the
// field tree (with nodes without /T, dotted root names, loops, shared and
// deep trees), terminal nodes, the unlinking of fields and widgets (checked
// in the saved file by qpdf), and the catalog look-ups beside them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Common/WarningCapture.h"
#include "PDF/Annots/FieldTestUtil.h"
#include "PDF/Field.h"
#include "PDF/PDFAcroFormsImpl.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SaveTestUtil.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

using SDF::Name;
using SDF::Obj;
using testing::ItemNumbers;
using testing::Objects;
using testing::ObjOf;
using testing::OpenForm;

using SDF::test::U;

// The object number of a node, 0 for null, -1 for a direct object.
long Num(const Obj* obj) {
    if (!obj) return 0;
    return obj->IsIndirect() ? long(obj->GetObjNum()) : -1;
}

// Field names ------------------------------------------------------------------

TEST(FindFirstDotTest, IndexOfTheFirstDot) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"", -1}, {"abc", -1}, {"a.b", 1}, {".x", 0}, {"ab.", 2}, {"a.b.c", 1}, {"\xC3\xA9\xE2\x82\xAC.x", 2}};
    for (const auto& [text, index] : cases) EXPECT_EQ(FindFirstDot(U(text)), index) << text;
}

// a (kids b, an empty name, and a node without /T holding d), b (kid c),
// the empty name (kid b).
const Objects kTree = {
    {10, "<< /T (a) /Kids [11 0 R 14 0 R 16 0 R] >>"},
    {11, "<< /T (b) /Parent 10 0 R /Kids [12 0 R] >>"},
    {12, "<< /T (c) /FT /Tx /Parent 11 0 R >>"},
    {14, "<< /T () /Parent 10 0 R /Kids [15 0 R] >>"},
    {15, "<< /T (b) /FT /Tx /Parent 14 0 R >>"},
    {16, "<< /Parent 10 0 R /Kids [17 0 R] >>"},
    {17, "<< /T (d) /FT /Tx /Parent 16 0 R >>"},
    {18, "<< /T <FEFF00E9> /FT /Tx >>"},
};

struct NameCase {
    const char* name;
    long node;
    const char* remainder;
};

TEST(FindFieldNameTest, DeepestMatchAndTheRest) {
    PDFDoc doc = OpenForm("[10 0 R 18 0 R]", kTree);
    const NameCase cases[] = {
        {"a.b.c", 12, ""},
        {"a.b.x", 11, "x"},
        {"a.x", 10, "x"},
        {"x.b", 0, ""},
        {"a", 10, ""},
        {"a.b.c.d.e", 12, "d.e"},
        // A node without /T is passed through.
        {"a.d", 17, ""},
        // An empty component matches the empty /T.
        {"a..b", 15, ""},
        {"a.", 10, ""},
        // Case matters; texts compare as Unicode.
        {"A.b", 0, ""},
        {"\xC3\xA9", 18, ""},
        {"", 0, ""},
    };
    for (const NameCase& c : cases) {
        UString rest = U("junk");
        Obj* node = FindFieldName(*doc.GetSDFDoc(), U(c.name), rest);
        EXPECT_EQ(Num(node), c.node) << c.name;
        if (node) {
            EXPECT_EQ(rest.ConvertToUtf8(), c.remainder) << c.name;
        }
    }
}

TEST(FindFieldNameTest, RootFieldWithADottedName) {
    // No root named a: the dotted /T matches the whole name.
    PDFDoc dotted = OpenForm("[30 0 R 31 0 R]", {{30, "<< /T (a.b) /FT /Tx >>"}, {31, "<< /T (z) /FT /Tx >>"}});
    UString rest;
    EXPECT_EQ(Num(FindFieldName(*dotted.GetSDFDoc(), U("a.b"), rest)), 30);
    EXPECT_TRUE(rest.Empty());
    EXPECT_EQ(Num(FindFieldName(*dotted.GetSDFDoc(), U("a.b.c"), rest)), 0);
    // A root named a before it wins.
    Objects both = kTree;
    both[30] = "<< /T (a.b) /FT /Tx >>";
    PDFDoc first = OpenForm("[10 0 R 30 0 R]", both);
    EXPECT_EQ(Num(FindFieldName(*first.GetSDFDoc(), U("a.b"), rest)), 11);
}

TEST(FindFieldNameTest, FormsWithoutFields) {
    struct Case {
        const char* what;
        const char* catalog;
        bool warns;
    };
    const Case cases[] = {
        {"no form", "<< /Type /Catalog /Pages 2 0 R >>", false},
        {"form that is no dictionary", "<< /Type /Catalog /Pages 2 0 R /AcroForm 5 >>", false},
        {"form without /Fields", "<< /Type /Catalog /Pages 2 0 R /AcroForm << /DA (x) >> >>", true},
        {"/Fields that is no array", "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields 10 0 R >> >>", true},
    };
    for (const Case& c : cases) {
        PDFDoc doc = testing::OpenObjects(
            {{1, c.catalog}, {2, "<< /Type /Pages /Count 0 /Kids [] >>"}, {10, "<< /T (a) /FT /Tx >>"}});
        Common::WarningCapture capture;
        UString rest;
        EXPECT_EQ(FindFieldName(*doc.GetSDFDoc(), U("a"), rest), nullptr) << c.what;
        EXPECT_EQ(capture.Contains("AcroForm missing required Fields entry"), c.warns) << c.what;
    }
}

TEST(FindFieldNameTest, RootItemsOfOtherKindsArePassedOver) {
    // A stream is taken as a root, but not as a kid.
    PDFDoc doc = OpenForm("[null 5 (a) 99 0 R [10 0 R] 11 0 R 10 0 R]",
                          {{10, "<< /T (a) /FT /Tx /Kids [11 0 R] >>"},
                           {11, "<< /T (s) /Length LEN >>\nstream\nq Q\nendstream"}});
    UString rest;
    EXPECT_EQ(Num(FindFieldName(*doc.GetSDFDoc(), U("a"), rest)), 10);
    EXPECT_EQ(Num(FindFieldName(*doc.GetSDFDoc(), U("s"), rest)), 11);
    EXPECT_EQ(Num(FindFieldName(*doc.GetSDFDoc(), U("a.s"), rest)), 10);
    EXPECT_EQ(rest.ConvertToUtf8(), "s");
}

TEST(FindFieldNameTest, LoopsEndTheSearch) {
    PDFDoc doc = OpenForm("[10 0 R 20 0 R]",
                          {// a lists itself: each component is one step down.
                           {10, "<< /T (a) /Kids [10 0 R] >>"},
                           // x has a node without /T that lists itself and its parent.
                           {20, "<< /T (x) /Kids [21 0 R] >>"},
                           {21, "<< /Parent 20 0 R /Kids [21 0 R 20 0 R 22 0 R] >>"},
                           {22, "<< /T (y) /Parent 21 0 R >>"}});
    UString rest;
    EXPECT_EQ(Num(FindFieldName(*doc.GetSDFDoc(), U("a.a.a.a.b"), rest)), 10);
    EXPECT_EQ(rest.ConvertToUtf8(), "b");
    EXPECT_EQ(Num(FindFieldName(*doc.GetSDFDoc(), U("x.y"), rest)), 22);
    EXPECT_EQ(Num(FindFieldName(*doc.GetSDFDoc(), U("x.z"), rest)), 20);
    EXPECT_EQ(rest.ConvertToUtf8(), "z");
}

// Levels of nodes without /T, each listing the next twice: 2^levels paths
// lead to the bottom.
Objects SharedLevels(int levels, const std::string& bottom) {
    Objects objects;
    objects[10] = "<< /T (r) /Kids [100 0 R] >>";
    for (int i = 0; i < levels; ++i) {
        const std::string next = std::to_string(101 + i) + " 0 R";
        objects[100 + i] = "<< /Kids [" + next + " " + next + "] >>";
    }
    objects[100 + levels] = bottom;
    return objects;
}

TEST(FindFieldNameTest, SharedNodesAreSearchedOnce) {
    // Searched path by path, a miss below 40 such levels would not end.
    PDFDoc doc = OpenForm("[10 0 R]", SharedLevels(40, "<< /T (leaf) /FT /Tx >>"));
    UString rest;
    EXPECT_EQ(Num(FindFieldName(*doc.GetSDFDoc(), U("r.leaf"), rest)), 140);
    EXPECT_EQ(Num(FindFieldName(*doc.GetSDFDoc(), U("r.other"), rest)), 10);
    EXPECT_EQ(rest.ConvertToUtf8(), "other");
    EXPECT_FALSE(IsTerminalFieldNode(ObjOf(doc, 10)));
    PDFDoc unnamed = OpenForm("[10 0 R]", SharedLevels(40, "<< /Subtype /Widget >>"));
    EXPECT_TRUE(IsTerminalFieldNode(ObjOf(unnamed, 10)));
}

TEST(FindFieldNameTest, DeepTrees) {
    // Named levels take one component each, however many; nodes without /T
    // are passed through only down to the nesting bound.
    const int named_levels = 1000;
    Objects named;
    std::string name = "n";
    for (int i = 0; i < named_levels; ++i) {
        const std::string kids = i + 1 < named_levels ? " /Kids [" + std::to_string(1001 + i) + " 0 R]" : "";
        named[1000 + i] = "<< /T (n)" + kids + " >>";
        if (i > 0) name += ".n";
    }
    PDFDoc doc = OpenForm("[1000 0 R]", named);
    UString rest;
    EXPECT_EQ(Num(FindFieldName(*doc.GetSDFDoc(), U(name), rest)), 1000 + named_levels - 1);
    EXPECT_TRUE(rest.Empty());

    for (const UInt32 levels : {kMaxFieldDepth - 2, kMaxFieldDepth + 50}) {
        Objects unnamed;
        unnamed[10] = "<< /T (r) /Kids [100 0 R] >>";
        for (UInt32 i = 0; i < levels; ++i) unnamed[100 + i] = "<< /Kids [" + std::to_string(101 + i) + " 0 R] >>";
        unnamed[100 + levels] = "<< /T (leaf) >>";
        PDFDoc deep = OpenForm("[10 0 R]", unnamed);
        const bool reachable = levels < kMaxFieldDepth;
        EXPECT_EQ(Num(FindFieldName(*deep.GetSDFDoc(), U("r.leaf"), rest)), reachable ? long(100 + levels) : 10)
            << levels;
        EXPECT_EQ(IsTerminalFieldNode(ObjOf(deep, 10)), !reachable) << levels;
    }
}

// Terminal nodes ---------------------------------------------------------------

TEST(IsTerminalFieldNodeTest, NamedNodesBelowMakeANodeNonTerminal) {
    struct Case {
        const char* what;
        const char* node;
        bool terminal;
    };
    const Case cases[] = {
        {"no kids", "<< /T (a) >>", true},
        {"widget kids", "<< /T (a) /Kids [20 0 R 21 0 R] >>", true},
        {"a named kid", "<< /T (a) /Kids [20 0 R 22 0 R] >>", false},
        {"a name two levels down", "<< /T (a) /Kids [23 0 R] >>", false},
        {"kids that loop without names", "<< /T (a) /Kids [24 0 R] >>", true},
        {"kids that are no dictionaries", "<< /T (a) /Kids [5 (b) null 99 0 R] >>", true},
        {"/Kids that is no array", "<< /T (a) /Kids 20 0 R >>", true},
        {"empty /Kids", "<< /T (a) /Kids [] >>", true},
    };
    for (const Case& c : cases) {
        PDFDoc doc = OpenForm("[10 0 R]", {{10, c.node},
                                           {20, "<< /Subtype /Widget >>"},
                                           {21, "<< /Subtype /Widget >>"},
                                           {22, "<< /T (b) >>"},
                                           {23, "<< /Kids [20 0 R 22 0 R] >>"},
                                           {24, "<< /Kids [25 0 R] >>"},
                                           {25, "<< /Kids [24 0 R 25 0 R] >>"}});
        EXPECT_EQ(IsTerminalFieldNode(ObjOf(doc, 10)), c.terminal) << c.what;
    }
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /T (a) >>"}, {11, "<< /Kids [12 0 R] >>"}, {12, "<< /T (b) >>"}});
    EXPECT_TRUE(HasNamedDescendant(ObjOf(doc, 10)));
    EXPECT_TRUE(HasNamedDescendant(ObjOf(doc, 11)));
    EXPECT_FALSE(HasNamedDescendant(ObjOf(doc, 2)));
    EXPECT_FALSE(HasNamedDescendant(nullptr));
}

// Unlinking --------------------------------------------------------------------

// One page with the widgets 20, 21, 22 and 13. Fields: r (kid f, whose
// only widget is 20), g (widgets 21 and 22), h (its own widget, 13).
Objects PageForm() {
    return {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 12 0 R 13 0 R] >> >>"},
            {2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [20 0 R 21 0 R 22 0 R 13 0 R] >>"},
            {10, "<< /T (r) /Kids [11 0 R] >>"},
            {11, "<< /T (f) /FT /Tx /Parent 10 0 R /Kids [20 0 R] >>"},
            {12, "<< /T (g) /FT /Tx /Kids [21 0 R 22 0 R] >>"},
            {13, "<< /T (h) /FT /Tx /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /P 3 0 R >>"},
            {20, "<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /Parent 11 0 R /P 3 0 R >>"},
            {21, "<< /Type /Annot /Subtype /Widget /Rect [0 20 10 30] /Parent 12 0 R /P 3 0 R >>"},
            {22, "<< /Type /Annot /Subtype /Widget /Rect [0 40 10 50] /Parent 12 0 R /P 3 0 R >>"}};
}

// Takes the widgets off the page as well, saves, and answers qpdf's list of
// the form's widgets ("full name object", sorted), or a failure text.
std::vector<std::string> SavedFieldList(PDFDoc& doc, const std::vector<unsigned>& removed) {
    Obj* annots = ObjOf(doc, 3)->FindObj(Name("Annots"));
    for (unsigned n : removed) {
        bool gone = false;
        EraseFieldNode(*annots, ObjOf(doc, n), gone);
    }
    return testing::SavedQpdfFieldRows(doc, "f['fullname']+' '+f['object']");
}

TEST(RemoveAcroformReferencesTest, UnlinksParentsLeftWithoutKids) {
    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf");
    {
        // The only widget of the only kid of a root: all three go.
        PDFDoc doc = testing::OpenObjects(PageForm());
        Field(ObjOf(doc, 20)).RemoveAcroformReferences();
        EXPECT_EQ(ItemNumbers(ObjOf(doc, 11), "Kids"), "");
        EXPECT_EQ(ItemNumbers(ObjOf(doc, 10), "Kids"), "");
        EXPECT_EQ(ItemNumbers(GetAcroFormDict(*doc.GetSDFDoc()), "Fields"), "12 13");
        EXPECT_EQ(SavedFieldList(doc, {20}), (std::vector<std::string>{"g 21 0 R", "g 22 0 R", "h 13 0 R"}));
    }
    {
        // One of two widgets: only that one.
        PDFDoc doc = testing::OpenObjects(PageForm());
        Field(ObjOf(doc, 21)).RemoveAcroformReferences();
        EXPECT_EQ(ItemNumbers(ObjOf(doc, 12), "Kids"), "22");
        EXPECT_EQ(ItemNumbers(GetAcroFormDict(*doc.GetSDFDoc()), "Fields"), "10 12 13");
        EXPECT_EQ(SavedFieldList(doc, {21}), (std::vector<std::string>{"g 22 0 R", "h 13 0 R", "r.f 20 0 R"}));
    }
    {
        // A root field with its widgets: out of /Fields, kids kept.
        PDFDoc doc = testing::OpenObjects(PageForm());
        Field(ObjOf(doc, 12)).RemoveAcroformReferences();
        EXPECT_EQ(ItemNumbers(GetAcroFormDict(*doc.GetSDFDoc()), "Fields"), "10 13");
        EXPECT_EQ(ItemNumbers(ObjOf(doc, 12), "Kids"), "21 22");
        EXPECT_EQ(SavedFieldList(doc, {21, 22}), (std::vector<std::string>{"h 13 0 R", "r.f 20 0 R"}));
    }
}

TEST(RemoveAcroformReferencesTest, HostileTrees) {
    // A /Parent loop of nodes that list each other: each is unlinked once.
    PDFDoc loop = OpenForm("[10 0 R]", {{10, "<< /T (a) /Parent 11 0 R /Kids [11 0 R] >>"},
                                        {11, "<< /T (b) /Parent 10 0 R /Kids [10 0 R] >>"}});
    // 10 leaves 11, which is left empty; 11 would leave 10, met before.
    Field(ObjOf(loop, 10)).RemoveAcroformReferences();
    EXPECT_EQ(ItemNumbers(ObjOf(loop, 11), "Kids"), "");
    EXPECT_EQ(ItemNumbers(ObjOf(loop, 10), "Kids"), "11");
    EXPECT_EQ(ItemNumbers(GetAcroFormDict(*loop.GetSDFDoc()), "Fields"), "10");

    // A node its own parent.
    PDFDoc self = OpenForm("[10 0 R]", {{10, "<< /T (a) /Parent 10 0 R /Kids [10 0 R] >>"}});
    Field(ObjOf(self, 10)).RemoveAcroformReferences();
    EXPECT_EQ(ItemNumbers(ObjOf(self, 10), "Kids"), "");
    EXPECT_EQ(ItemNumbers(GetAcroFormDict(*self.GetSDFDoc()), "Fields"), "");

    // A chain of kMaxFieldDepth + 50 parents each left empty: the walk stops
    // at the bound and changes no more.
    Objects chain;
    const UInt32 levels = kMaxFieldDepth + 50;
    for (UInt32 i = 0; i < levels; ++i) {
        const std::string parent = i + 1 < levels ? " /Parent " + std::to_string(101 + i) + " 0 R" : "";
        const std::string kids = i > 0 ? " /Kids [" + std::to_string(99 + i) + " 0 R]" : "";
        chain[100 + i] = "<< /T (n)" + parent + kids + " >>";
    }
    PDFDoc deep = OpenForm("[" + std::to_string(100 + levels - 1) + " 0 R]", chain);
    Field(ObjOf(deep, 100)).RemoveAcroformReferences();
    EXPECT_EQ(ItemNumbers(ObjOf(deep, 101), "Kids"), "");
    EXPECT_EQ(ItemNumbers(ObjOf(deep, 100 + kMaxFieldDepth), "Kids"), "");
    EXPECT_EQ(ItemNumbers(ObjOf(deep, 101 + kMaxFieldDepth), "Kids"), std::to_string(100 + kMaxFieldDepth));
    EXPECT_EQ(ItemNumbers(GetAcroFormDict(*deep.GetSDFDoc()), "Fields"), std::to_string(100 + levels - 1));

    // Parents and /Kids of the wrong kinds end the unlinking quietly; a
    // root listed directly is still taken out of /Fields.
    PDFDoc odd = OpenForm("[10 0 R 11 0 R]", {{10, "<< /T (a) /Parent 5 >>"},
                                              {11, "<< /T (b) /Parent 12 0 R >>"},
                                              {12, "<< /T (p) /Kids 7 >>"}});
    Field(ObjOf(odd, 10)).RemoveAcroformReferences();
    Field(ObjOf(odd, 11)).RemoveAcroformReferences();
    EXPECT_EQ(ItemNumbers(GetAcroFormDict(*odd.GetSDFDoc()), "Fields"), "");
}

TEST(RemoveAcroformReferencesTest, DirectKidsAreFreedOnce) {
    // The widget is a direct dictionary inside /Kids: the unlinking frees it
    // and must not touch it again (the sanitizer watches).
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /T (a) /FT /Tx /Kids [<< /Subtype /Widget /Parent 10 0 R >>] >>"}});
    Obj* widget = ObjOf(doc, 10)->FindObj(Name("Kids"))->GetAt(0);
    Field(widget).RemoveAcroformReferences();
    EXPECT_EQ(ItemNumbers(ObjOf(doc, 10), "Kids"), "");
    EXPECT_EQ(ItemNumbers(GetAcroFormDict(*doc.GetSDFDoc()), "Fields"), "");
}

TEST(RemoveAcroformReferencesTest, HandleWithoutDocumentFailsAndChangesNothing) {
    SDF::Dict loose;
    for (Field field : {Field(), Field(&loose)}) {
        try {
            field.RemoveAcroformReferences();
            ADD_FAILURE() << "no failure";
        } catch (const Common::Exception& e) {
            EXPECT_EQ(std::string(e.GetMessage()), "corrupt forms");
            EXPECT_EQ(std::string(e.GetConditionalExpression()), "mp_leaf_node && mp_leaf_node->GetDoc()");
        }
    }
}

TEST(RemoveWidgetFromFormTest, GoesUpOneLevelOnly) {
    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf");
    {
        // f is left without kids, but is no root: r keeps it.
        PDFDoc doc = testing::OpenObjects(PageForm());
        RemoveWidgetFromForm(*doc.GetSDFDoc(), ObjOf(doc, 20));
        EXPECT_EQ(ItemNumbers(ObjOf(doc, 11), "Kids"), "");
        EXPECT_EQ(ItemNumbers(ObjOf(doc, 10), "Kids"), "11");
        EXPECT_EQ(ItemNumbers(GetAcroFormDict(*doc.GetSDFDoc()), "Fields"), "10 12 13");
        EXPECT_EQ(SavedFieldList(doc, {20}), (std::vector<std::string>{"g 21 0 R", "g 22 0 R", "h 13 0 R"}));
    }
    {
        // Both widgets of the root g: g goes from /Fields with the second.
        PDFDoc doc = testing::OpenObjects(PageForm());
        RemoveWidgetFromForm(*doc.GetSDFDoc(), ObjOf(doc, 22));
        EXPECT_EQ(ItemNumbers(GetAcroFormDict(*doc.GetSDFDoc()), "Fields"), "10 12 13");
        RemoveWidgetFromForm(*doc.GetSDFDoc(), ObjOf(doc, 21));
        EXPECT_EQ(ItemNumbers(ObjOf(doc, 12), "Kids"), "");
        // The merged field and widget h, without /Parent: from /Fields.
        RemoveWidgetFromForm(*doc.GetSDFDoc(), ObjOf(doc, 13));
        EXPECT_EQ(ItemNumbers(GetAcroFormDict(*doc.GetSDFDoc()), "Fields"), "10");
        EXPECT_EQ(SavedFieldList(doc, {21, 22, 13}), (std::vector<std::string>{"r.f 20 0 R"}));
    }
}

TEST(RemoveWidgetFromFormTest, OtherObjectsChangeNothing) {
    Objects objects = PageForm();
    objects[30] = "<< /Type /Annot /Subtype /Text /Parent 12 0 R /Rect [0 0 1 1] >>";
    PDFDoc doc = testing::OpenObjects(objects);
    RemoveWidgetFromForm(*doc.GetSDFDoc(), nullptr);
    RemoveWidgetFromForm(*doc.GetSDFDoc(), ObjOf(doc, 30));
    EXPECT_THROW(RemoveWidgetFromForm(*doc.GetSDFDoc(), ObjOf(doc, 3)->FindObj(Name("MediaBox"))),
                 Common::Exception);
    EXPECT_EQ(ItemNumbers(ObjOf(doc, 12), "Kids"), "21 22");
    EXPECT_EQ(ItemNumbers(GetAcroFormDict(*doc.GetSDFDoc()), "Fields"), "10 12 13");
    // Without a form nothing is looked up.
    PDFDoc bare = testing::OpenObjects({{2, "<< /Type /Pages /Count 0 /Kids [] >>"},
                                        {20, "<< /Type /Annot /Subtype /Widget /Parent 21 0 R >>"},
                                        {21, "<< /T (a) /Kids [20 0 R] >>"}});
    RemoveWidgetFromForm(*bare.GetSDFDoc(), ObjOf(bare, 20));
    EXPECT_EQ(ItemNumbers(ObjOf(bare, 21), "Kids"), "20");
}

// Catalog look-ups -------------------------------------------------------------

TEST(CatalogLookupTest, StructTreeRootAndCalculationOrder) {
    struct Case {
        const char* catalog;
        long struct_root;
        bool calculation_order;
    };
    const Case cases[] = {
        {"<< /Type /Catalog /Pages 2 0 R >>", 0, false},
        {"<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 10 0 R /AcroForm << /Fields [] /CO [] >> >>", 10, true},
        {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] >> >>", 0, false},
        {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /CO null >> >>", 0, false},
        {"<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 5 /AcroForm 11 0 R >>", -1, true},
    };
    for (const Case& c : cases) {
        PDFDoc doc = testing::OpenObjects({{1, c.catalog},
                                           {2, "<< /Type /Pages /Count 0 /Kids [] >>"},
                                           {10, "<< /Type /StructTreeRoot >>"},
                                           {11, "<< /CO 12 0 R >>"},
                                           {12, "[]"}});
        EXPECT_EQ(Num(GetStructTreeRootObj(*doc.GetSDFDoc())), c.struct_root) << c.catalog;
        EXPECT_EQ(HasCalculationOrder(*doc.GetSDFDoc()), c.calculation_order) << c.catalog;
    }
}

}  // namespace
}  // namespace kzr::PDF
