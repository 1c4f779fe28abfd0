// Logical structure: element handles and kids, parent-tree entries, the
// page structure pass, the pruning and linking of page import with its
// class, role and ID merges, and walks over looping and deep trees.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "PDF/AnnotRepair.h"
#include "PDF/Struct/PageStructProcessor.h"
#include "PDF/Struct/SElement.h"
#include "PDFTestUtil.h"
#include "SDF/Name.h"
#include "SDF/NNTreeIterator.h"
#include "SDF/ObjBuilder.h"
#include "SDF/ObjImport.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SaveTestUtil.h"
#include "SDF/StructImport.h"
#include "SDF/StructTree.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using SDF::Name;
using SDF::Obj;
using testing::ObjOf;
using testing::OpenObjects;

// The dictionary must not be null, as it is dereferenced here. A missing key comes back as null,
// which the tests compare against directly.
Obj* Get(Obj* dict, const char* key) { return dict->FindObj(Name(key)); }
std::string NameOf(Obj* obj) { return obj && obj->IsName() ? obj->GetName() : "<none>"; }
// Gives -1 for an absent entry and for one that is no number. The tables below use -1 for "no
// key", so this only works while the expected numbers are not negative.
double Num(Obj* obj) { return obj && obj->IsNumber() ? obj->GetNumber() : -1; }

// ---------------------------------------------------------------------------
// Element handles and kids.

struct KidCase {
    const char* name;
    const char* element;  // object 20
    UInt32 kids;
    // Valid means that the handle holds something, not that it holds an element: for /K 3 kid 0 is
    // a plain number and the row still expects true.
    bool kid0_valid;
    bool kid1_valid;
    bool item0;           // kid 0 is a content item
};

// The last two rows differ from each other in item0 alone: both have one valid kid, but an object
// reference is a content item and an element is not. In the mixed array kid 0 is the
// marked-content reference, so item0 is true although kid 1 is an element.
const KidCase kKidCases[] = {
    {"single mcid", "<< /S /P /K 3 >>", 1, true, false, true},
    // An empty array is no kid of its own.
    {"empty array", "<< /S /P /K [] >>", 0, false, false, false},
    {"mixed array", "<< /S /P /K [<< /Type /MCR /MCID 1 >> 21 0 R] >>", 2, true, true, true},
    {"no K", "<< /S /P >>", 0, false, false, false},
    {"objr", "<< /S /P /K << /Type /OBJR /Obj 21 0 R >> >>", 1, true, false, true},
    {"element kid", "<< /S /P /K 21 0 R >>", 1, true, false, false},
};

TEST(StructElementTest, KidCountsAndContentItems) {
    for (const KidCase& c : kKidCases) {
        SCOPED_TRACE(c.name);
        PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                                  {20, c.element},
                                  {21, "<< /S /Span >>"}});
        Obj* element = ObjOf(doc, 20);
        EXPECT_EQ(SElement::GetNumKids(element), c.kids);
        EXPECT_EQ(SElement::GetKidAsElement(element, 0).IsValid(), c.kid0_valid);
        // Index 1 is past the end in five of the six rows, and index 0 in the two without kids.
        // The lookup has to answer that with an invalid handle and not with an exception.
        EXPECT_EQ(SElement::GetKidAsElement(element, 1).IsValid(), c.kid1_valid);
        EXPECT_EQ(SElement(element).IsContentItem(0), c.item0);
    }
}

// Follows one element, object 20, from a single /K to an array of three kids. The steps build on
// each other: the content item is read while /K is still the number 5, and GetKidsArray must come
// before the size checks on the array.
TEST(StructElementTest, ContentItemsAndKidArray) {
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                              {20, "<< /S /P /K 5 >>"},
                              {21, "<< /S /P /K [] >>"},
                              {22, "<< /Type /StructTreeRoot >>"},
                              {23, "<< /S /Span >>"}});
    SElement single(ObjOf(doc, 20));
    ContentItem item = single.GetAsContentItem(0);
    EXPECT_EQ(item.GetType(), ContentItem::e_MCID);
    // The parent of the item is the element that was asked, which is where a bare number in /K
    // gets its context from.
    EXPECT_EQ(item.GetParent(), ObjOf(doc, 20));
    // Caught by hand so that the message can be compared as well. ADD_FAILURE is reached when
    // nothing is thrown, which would otherwise pass unnoticed.
    try {
        single.GetAsContentItem(1);
        ADD_FAILURE() << "index 1 of a single kid";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Failed to get the content item");
    }
    // An empty array is kid 0 itself.
    EXPECT_TRUE(SElement(ObjOf(doc, 21)).GetAsContentItem(0).GetSDFObj()->IsArray());

    // Turns the single kid 5 into an array holding 5 and leaves that array in the element: the
    // insertions below go through object 20, and their result is read through this same pointer.
    Obj* kids = SElement::GetKidsArray(*ObjOf(doc, 20));
    ASSERT_TRUE(kids->IsArray());
    ASSERT_EQ(kids->Size(), 1u);
    EXPECT_EQ(Num(kids->GetAt(0)), 5);

    SElement kid(ObjOf(doc, 23));
    SElement::InsertKid(*ObjOf(doc, 20), kid, 0);
    SElement last(ObjOf(doc, 21));
    // An index beyond the end appends. The array holds two kids by now, so the new one lands at
    // index 2 and not at the number passed.
    SElement::InsertKid(*ObjOf(doc, 20), last, 0x7FFFFFFF);
    EXPECT_EQ(kids->Size(), 3u);
    EXPECT_EQ(kids->GetAt(0)->GetObjNum(), 23u);
    EXPECT_EQ(kids->GetAt(2)->GetObjNum(), 21u);
    EXPECT_EQ(last.GetSDFObj()->GetObjNum(), 21u);
    // Inserting also sets the kid's parent: object 23 had no /P when the document was opened.
    EXPECT_EQ(Get(ObjOf(doc, 23), "P")->GetObjNum(), 20u);

    // A tree root is not an element, even though it can have kids. Object 23 has no /Type and
    // counts as an element through its /S, and null is answered with false.
    EXPECT_FALSE(PDF::IsStructElem(ObjOf(doc, 22)));
    EXPECT_TRUE(PDF::IsStructElem(ObjOf(doc, 23)));
    EXPECT_FALSE(PDF::IsStructElem(nullptr));
}

TEST(StructElementTest, ParentTreeNextKey) {
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                              {20, "<< /ParentTreeNextKey 12.7 >>"},
                              {21, "<< /ParentTreeNextKey (x) >>"}});
    // A fractional key loses its fraction, so 12.7 gives 12.
    EXPECT_EQ(GetParentTreeNextKey(*ObjOf(doc, 20)), 12);
    EXPECT_EQ(GetParentTreeNextKey(*ObjOf(doc, 21)), 0);
    // Reading has a side effect here: the string that was no number is replaced by 0 in the
    // dictionary itself, so that later keys count on from a number.
    EXPECT_EQ(Num(Get(ObjOf(doc, 21), "ParentTreeNextKey")), 0);
}

TEST(StructTreeTest, ParentTreeEntriesSkipDirectValues) {
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                              {20, "<< /Type /StructTreeRoot /ParentTreeNextKey 5 >>"},
                              {21, "[22 0 R]"},
                              {22, "<< /S /P >>"},
                              {23, "<< /Type /Page >>"},
                              {24, "<< /Type /Annot >>"}});
    Obj* root = ObjOf(doc, 20);
    // A dictionary placed inside object 24 is a direct object with no number of its own, so a
    // parent tree could not refer to it.
    Obj* direct = (Obj*)SDF::PutDict(*ObjOf(doc, 24), "Tmp");
    // Each pair is a value and the object that owns it. The direct value is passed first on
    // purpose: if it used up a key, the array would get 6 and the next key would be 7. Skipped, it
    // leaves 5 for the page and 6 as the next key.
    SDF::AddParentTreeEntries(*root, {{direct, ObjOf(doc, 24)}, {ObjOf(doc, 21), ObjOf(doc, 23)}});
    EXPECT_EQ(Num(Get(root, "ParentTreeNextKey")), 6);
    EXPECT_EQ(Num(Get(ObjOf(doc, 23), "StructParents")), 5);
    EXPECT_EQ(Get(ObjOf(doc, 24), "StructParent"), nullptr);
    // The root came without a /ParentTree, so the call has to create one. The entry refers to the
    // array as object 21 and does not hold a copy of it.
    Obj* value = SDF::NumberTreeValue(Get(root, "ParentTree"), 5);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetObjNum(), 21u);
    EXPECT_EQ(SDF::NumberTreeValue(Get(root, "ParentTree"), 6), nullptr);
}

// ---------------------------------------------------------------------------
// Annotations linked to their elements through custom data.

// A page with annotations 10 to 13; a structure tree (root 20) whose ID tree
// names the link element 21 "link1" and the non-element 24 "notelem".
std::map<unsigned, std::string> TaggedAnnots(bool with_structure) {
    std::map<unsigned, std::string> objects = {
        {2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R 11 0 R 12 0 R 13 0 R] >>"},
        {10, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] "
             "/KzrCustomData ({\"StructNodeID\":\"link1\",\"x\":\"y\"}) >>"},
        {11, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /KzrCustomData ({\"StructNodeID\":\"nothing\"}) >>"},
        {12, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /KzrCustomData ({\"StructNodeID\":\"notelem\"}) >>"},
        {13, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /KzrCustomData ({\"a\":\"b\"}) >>"},
        {20, "<< /Type /StructTreeRoot /K 21 0 R /IDTree 22 0 R /ParentTree 23 0 R /ParentTreeNextKey 4 >>"},
        {21, "<< /Type /StructElem /S /Link /P 20 0 R /ID (link1) /Pg 3 0 R /K [<< /Type /OBJR /Obj 10 0 R >>] >>"},
        {22, "<< /Names [(link1) 21 0 R (notelem) 24 0 R] >>"},
        {23, "<< /Nums [] >>"},
        {24, "<< /Type /OBJR /Obj 10 0 R >>"},
    };
    // Without this, object 1 is not in the map and no catalog entry names the tree. Objects 20 to
    // 24 are in the document either way, so the tests can still look at them.
    if (with_structure) {
        objects[1] = "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 20 0 R /MarkInfo << /Marked true >> >>";
    }
    return objects;
}

std::string CustomDataText(Obj* annot) {
    Obj* data = Get(annot, "KzrCustomData");
    // The marker keeps a removed entry apart from one that is still there with some text in it.
    return data ? data->GetAsPDFText() : "<absent>";
}

TEST(StructNodeIDTest, AnnotationsJoinTheElementTheirIDNames) {
    // Object 10 takes 4, the root's next key, and loses just the ID from its data. In 11 and 12
    // the ID was the sole member, so dropping it leaves nothing and the whole entry goes, although
    // no key was given out.
    const struct {
        unsigned annot;
        double struct_parent;     // -1: none
        const char* custom_data;  // afterwards
    } cases[] = {
        {10, 4, "{\"x\":\"y\"}"},
        {11, -1, "<absent>"},       // names no element
        {12, -1, "<absent>"},       // names an object that is no element
        {13, -1, "{\"a\":\"b\"}"},  // no ID: untouched
    };
    PDFDoc doc = OpenObjects(TaggedAnnots(true));
    // All four are applied before anything is checked, so the next key read below shows how many
    // keys they took together: 4 became 5, which is one.
    for (const auto& c : cases) ApplyStructNodeID(ObjOf(doc, c.annot), *doc.GetSDFDoc());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.annot);
        EXPECT_EQ(Num(Get(ObjOf(doc, c.annot), "StructParent")), c.struct_parent);
        EXPECT_EQ(CustomDataText(ObjOf(doc, c.annot)), c.custom_data);
    }
    Obj* root = ObjOf(doc, 20);
    EXPECT_EQ(Num(Get(root, "ParentTreeNextKey")), 5);
    // The entry is the element itself. An annotation's /StructParent leads to one element, where a
    // page's /StructParents leads to an array of them.
    Obj* value = SDF::NumberTreeValue(Get(root, "ParentTree"), 4);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetObjNum(), 21u);

    // Applying again finds no ID left and changes nothing.
    ApplyStructNodeID(ObjOf(doc, 10), *doc.GetSDFDoc());
    EXPECT_EQ(Num(Get(root, "ParentTreeNextKey")), 5);

    // qpdf reads the saved file, with the new parent-tree entry.
    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf");
    // The file is checked last, so a machine without qpdf has still run the checks on the objects
    // in memory.
    SDF::test::ScratchDir dir;
    const std::string path = dir.File("linked.pdf");
    SDF::test::WriteFile(path, SDF::test::SaveToString(*doc.GetSDFDoc(), SDF::SDFDoc::e_no_object_streams));
    EXPECT_EQ(SDF::test::QpdfCheck(path), "");
    const auto [status, json] = SDF::test::RunQpdf("--json=1 --json-key=objects", path);
    EXPECT_EQ(status, 0) << json;
    // One annotation only took a key.
    const size_t struct_parent = json.find("\"/StructParent\": 4");
    EXPECT_NE(struct_parent, std::string::npos) << json;
    // Searches for the name without a value, starting just after the first hit, so a second
    // annotation with whatever key would be found. The closing quote keeps /StructParents from
    // matching.
    EXPECT_EQ(json.find("\"/StructParent\"", struct_parent + 1), std::string::npos) << json;
    EXPECT_NE(json.find("\"/ParentTreeNextKey\": 5"), std::string::npos) << json;
    // Pins the whole /Nums array, key 4 with element 21 and nothing else. The text includes qpdf's
    // line breaks and indentation, so a change in its layout fails this check too.
    EXPECT_NE(json.find("\"/Nums\": [\n        4,\n        \"21 0 R\"\n      ]"), std::string::npos) << json;
}

TEST(StructNodeIDTest, WithoutAStructureTreeTheIDIsDropped) {
    PDFDoc doc = OpenObjects(TaggedAnnots(false));
    ApplyStructNodeID(ObjOf(doc, 10), *doc.GetSDFDoc());
    EXPECT_EQ(Get(ObjOf(doc, 10), "StructParent"), nullptr);
    EXPECT_EQ(CustomDataText(ObjOf(doc, 10)), "{\"x\":\"y\"}");
    // Object 20 is still in the document but the catalog does not name it. The unchanged 4 shows
    // that the annotation was not linked into a tree reached some other way.
    EXPECT_EQ(Num(Get(ObjOf(doc, 20), "ParentTreeNextKey")), 4);
    // Something that is no annotation is left alone.
    ApplyStructNodeID(nullptr, *doc.GetSDFDoc());
    // An array stands in for an object that is no dictionary. Nothing is expected beyond both
    // calls returning without an exception.
    ApplyStructNodeID(Get(ObjOf(doc, 3), "MediaBox"), *doc.GetSDFDoc());
}

TEST(StructTreeTest, MapsAndIDs) {
    PDFDoc doc = OpenObjects({{1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 20 0 R >>"},
                              {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                              {20, "<< /Type /StructTreeRoot /IDTree 21 0 R >>"},
                              {21, "<< /Names [(a) 22 0 R] >>"},
                              {22, "<< /S /P /ID (a) >>"},
                              {23, "<< /S /P >>"}});
    Obj* root = ObjOf(doc, 20);
    // An existing ID tree is answered as it is.
    EXPECT_EQ(SDF::GetOrCreateIDTree(*root)->GetObjNum(), 21u);
    // The size counts array items, so 2 is one name with its element: asking for the tree added
    // nothing to it.
    EXPECT_EQ(Get(ObjOf(doc, 21), "Names")->Size(), 2u);
    // IDs are byte strings passed with their length, hence the cast and the explicit 1, which
    // leaves out the literal's closing zero.
    EXPECT_EQ(PDF::FindStructElementByID(root, reinterpret_cast<const UInt8*>("a"), 1).GetSDFObj()->GetObjNum(), 22u);
    EXPECT_FALSE(PDF::FindStructElementByID(root, reinterpret_cast<const UInt8*>("b"), 1).IsValid());
    // A taken ID changes nothing; a free one is registered.
    EXPECT_FALSE(SElement(ObjOf(doc, 23)).RegisterID(reinterpret_cast<const UInt8*>("a"), 1));
    // The ID is looked up before anything is written: a refused registration must not leave
    // element 23 with an /ID that the tree gives to element 22.
    EXPECT_EQ(Get(ObjOf(doc, 23), "ID"), nullptr);
    // Element 23 has no /P, so registering cannot depend on climbing from the element to the root.
    EXPECT_TRUE(SElement(ObjOf(doc, 23)).RegisterID(reinterpret_cast<const UInt8*>("b"), 1));
    EXPECT_EQ(PDF::FindStructElementByID(root, reinterpret_cast<const UInt8*>("b"), 1).GetSDFObj()->GetObjNum(), 23u);

    // The root has no /RoleMap yet, so the call must make one, and as an indirect object. Source
    // types such as Workbook are mapped to a standard type.
    SDF::WriteFlowRoleMap(*root);
    Obj* role_map = Get(root, "RoleMap");
    ASSERT_NE(role_map, nullptr);
    EXPECT_TRUE(role_map->IsIndirect());
    EXPECT_EQ(role_map->Size(), 18u);
    EXPECT_EQ(NameOf(Get(role_map, "Workbook")), "Document");
}

// ---------------------------------------------------------------------------
// Page import: the source has two pages; page 3 carries elements 23 and 24
// (through its content, its widget 10 and its form 11, which lists itself),
// page 4 element 22 and a marked-content reference of element 23.

std::map<unsigned, std::string> SourceObjects() {
    // The parent tree ties these together: page 3 uses key 0, page 4 key 1, widget 10 key 2 and
    // form 11 key 4. Elements 23 and 24 can each be reached by two of those keys. The form is also
    // reached twice, from the page's resources and from the widget's appearance, and /Bad 7 puts a
    // number where a stream belongs.
    return {
        {1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 20 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 100 100] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /StructParents 0 /Annots [10 0 R 10 0 R] "
            "/Resources << /XObject << /Fm 11 0 R >> >> >>"},
        {4, "<< /Type /Page /Parent 2 0 R /StructParents 1 >>"},
        {10, "<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /StructParent 2 /AP << /N << /On 11 0 R /Bad 7 >> >> >>"},
        {11, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /StructParents 4 "
             "/Resources << /XObject << /Self 11 0 R >> >> /Length LEN >>\nstream\n\nendstream"},
        {20, "<< /Type /StructTreeRoot /K [21 0 R 22 0 R] /ParentTree 30 0 R /ParentTreeNextKey 5 "
             "/RoleMap << /Heading1 /H1 >> /IDTree 31 0 R /ClassMap << /P1 << /O /Layout >> >> >>"},
        {21, "<< /S /Sect /P 20 0 R /K [23 0 R 24 0 R] >>"},
        {22, "<< /S /P /P 20 0 R /Pg 4 0 R /K 0 >>"},
        {23, "<< /S /Heading1 /P 21 0 R /Pg 3 0 R /ID (e1) /C [/P1 /Other] "
             "/K [0 << /Type /MCR /Pg 4 0 R /MCID 0 >>] >>"},
        {24, "<< /S /P /P 21 0 R /K << /Type /OBJR /Obj 10 0 R /Pg 3 0 R >> >>"},
        {30, "<< /Nums [0 [23 0 R] 1 [22 0 R] 2 24 0 R 4 [23 0 R 24 0 R]] >>"},
        {31, "<< /Names [(e1) 23 0 R] >>"},
    };
}

// Runs the page pass without Finish, so these are the raw collections before the tree is pruned.
// The page is passed twice, and everything it leads to must still be recorded once.
TEST(PageStructProcessorTest, CollectsOncePerObject) {
    PDFDoc src = OpenObjects(SourceObjects());
    Struct::PageStructProcessor processor(*src.GetSDFDoc());
    Common::WarningCapture warnings;
    processor.ProcessPage(ObjOf(src, 3));
    processor.ProcessPage(ObjOf(src, 3));
    EXPECT_EQ(processor.GetProcessedPages().size(), 1u);
    EXPECT_TRUE(warnings.Contains("Unexpected revisiting Annotation"));
    EXPECT_TRUE(warnings.Contains("Appearance Sub-Dictionary must only contain Streams!"));
    const auto& collected = processor.GetCollectedElements();
    // Element 23 comes up under key 0 of the page and again under key 4 of the form, and 24 under
    // key 2 of the widget and again under key 4.
    EXPECT_EQ(collected.size(), 2u);  // 23 and 24, each once
    // Element 22 stands only under key 1, which belongs to page 4, and that page was not
    // processed.
    EXPECT_FALSE(collected.count(ObjOf(src, 22)));
    EXPECT_TRUE(collected.count(ObjOf(src, 24)));
    ASSERT_EQ(processor.GetWidgetElements().size(), 1u);
    EXPECT_EQ(processor.GetWidgetElements().begin()->second->GetObjNum(), 24u);
    // Widget 10 is not among these: it carries a /StructParent for a single element, not a
    // /StructParents for a list.
    EXPECT_EQ(processor.GetStructParentsDone().size(), 2u);  // page 3 and form 11
}

// The page has a /StructParents key, but there is no tree in which to look it up. The processor
// must take that as nothing to collect, and Finish must be callable in this state as well.
TEST(PageStructProcessorTest, NoStructureOnlyRecordsThePage) {
    PDFDoc src = OpenObjects({{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                              {3, "<< /Type /Page /Parent 2 0 R /StructParents 0 >>"}});
    Struct::PageStructProcessor processor(*src.GetSDFDoc());
    processor.ProcessPage(ObjOf(src, 3));
    processor.Finish();
    EXPECT_EQ(processor.GetProcessedPages().size(), 1u);
    EXPECT_TRUE(processor.GetCollectedElements().empty());
    EXPECT_TRUE(processor.GetRootKids().empty());
    EXPECT_TRUE(processor.GetSkipObjects().empty());
}

// What the import takes over from the processor: the skip set gains each
// object once, the root kids and class objects are appended each time.
TEST(PageStructProcessorTest, StructListsAreAddedToWhatTheCallerHas) {
    PDFDoc plain = OpenObjects({{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}, {3, "<< /Type /Page /Parent 2 0 R >>"}});
    Struct::PageStructProcessor none(*plain.GetSDFDoc());
    const SDF::StructImportContext& context = none.GetContext();
    EXPECT_EQ(context.source_root, nullptr);
    EXPECT_EQ(context.source_class_map, nullptr);
    EXPECT_EQ(context.source_id_tree, nullptr);
    EXPECT_EQ(context.source_role_map, nullptr);
    EXPECT_EQ(none.GetParentTree(), nullptr);
    // The containers start with something in them, so a call that cleared them would be told apart
    // from one that adds nothing.
    SDF::StructObjSet skip{ObjOf(plain, 3)};
    std::vector<Obj*> list_a{ObjOf(plain, 2)}, list_b;
    none.AddStructLists(skip, list_a, list_b);
    EXPECT_EQ(skip, SDF::StructObjSet{ObjOf(plain, 3)});
    EXPECT_EQ(list_a, std::vector<Obj*>{ObjOf(plain, 2)});
    EXPECT_TRUE(list_b.empty());

    PDFDoc src = OpenObjects(SourceObjects());
    Struct::PageStructProcessor processor(*src.GetSDFDoc());
    processor.ProcessPage(ObjOf(src, 3));
    processor.Finish();
    SDF::StructObjSet once;
    std::vector<Obj*> a_once, b_once;
    processor.AddStructLists(once, a_once, b_once);
    // These three guard the comparisons below, which would hold trivially if the first run had
    // produced nothing.
    ASSERT_FALSE(once.empty());
    ASSERT_FALSE(a_once.empty());
    ASSERT_FALSE(b_once.empty());
    // Fresh containers filled by two calls are compared with one call's result: the set must be
    // equal, and the lists must be that result twice over, in the same order.
    SDF::StructObjSet twice;
    std::vector<Obj*> a_twice, b_twice;
    processor.AddStructLists(twice, a_twice, b_twice);
    processor.AddStructLists(twice, a_twice, b_twice);
    EXPECT_EQ(twice, once);
    std::vector<Obj*> a_expected = a_once, b_expected = b_once;
    // The second half is taken from a_once, as a vector's insert does not accept a range of the
    // vector itself.
    a_expected.insert(a_expected.end(), a_once.begin(), a_once.end());
    b_expected.insert(b_expected.end(), b_once.begin(), b_once.end());
    EXPECT_EQ(a_twice, a_expected);
    EXPECT_EQ(b_twice, b_expected);
}

// The result of one import, by position and by source object. The map is keyed by StructIdentity,
// so a lookup has to pass its object through that function too.
struct ImportRun {
    std::vector<Obj*> copies;  // of the inputs, in order
    std::map<const Obj*, Obj*> map;
};

// Copies objs into dest with one cloner, as page import does.
ImportRun Copy(PDFDoc& dest, const std::vector<Obj*>& objs, const SDF::StructObjSet& skip) {
    ImportRun run;
    // The whole list goes through one call, so when two inputs refer to the same object, their
    // copies share its copy. Objects in skip are left out.
    run.copies = SDF::ImportObjs(*dest.GetSDFDoc()->GetImpl(), objs, SDF::ObjSet(skip.begin(), skip.end()));
    // Pairs inputs and copies by index, which relies on the import returning an entry for every
    // input in the order given.
    for (std::size_t i = 0; i < objs.size(); ++i) run.map[SDF::StructIdentity(objs[i])] = run.copies[i];
    return run;
}

// Goes through the whole order that import needs: process the pages, finish, take the lists, copy,
// link, and then fill the map of annotations. The destination is set up to collide with the source
// on a role, a class and an ID, each of which must be renamed in the copy while the destination
// keeps its own.
TEST(StructImportTest, PrunesCopiesAndLinksIntoTheDestination) {
    PDFDoc src = OpenObjects(SourceObjects());
    PDFDoc dest = OpenObjects({{1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 40 0 R "
                                   "/MarkInfo << /Suspects true >> >>"},
                               {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                               {40, "<< /Type /StructTreeRoot /K [41 0 R] /ParentTreeNextKey 7 "
                                    "/RoleMap << /Heading1 /P >> /ClassMap << /P1 << >> >> /IDTree 42 0 R >>"},
                               {41, "<< /S /Part /P 40 0 R >>"},
                               {42, "<< /Names [(e1) 41 0 R] >>"}});
    Struct::PageStructProcessor processor(*src.GetSDFDoc());
    processor.ProcessPage(ObjOf(src, 3));
    processor.Finish();
    // Element 22 is a kid of the source root too, but its content is on page 4, so the pruning
    // keeps 21 alone.
    ASSERT_EQ(processor.GetRootKids().size(), 1u);
    EXPECT_EQ(processor.GetRootKids()[0]->GetObjNum(), 21u);

    SDF::StructObjSet skip;
    std::vector<Obj*> list_a, list_b;
    processor.AddStructLists(skip, list_a, list_b);
    // Element 21 names the root in its /P. Were the root not skipped, copying 21 would bring the
    // source's tree root into the destination.
    EXPECT_TRUE(skip.count(ObjOf(src, 20)));
    EXPECT_TRUE(skip.count(ObjOf(src, 22)));  // only on page 4
    // One class object, the one for /P1. The heading also names /Other, which the source class map
    // does not define.
    ASSERT_EQ(list_b.size(), 1u);

    // The order matters: index 2 is the class object, and its copy is handed to LinkTree below as
    // run.copies[2].
    std::vector<Obj*> inputs{ObjOf(src, 3), list_a[0], list_b[0], ObjOf(src, 10), ObjOf(src, 11),
                             ObjOf(src, 23), ObjOf(src, 24)};
    ImportRun run = Copy(dest, inputs, skip);
    // Answers null for an object that was not among the inputs, so the linking can tell that there
    // is no copy.
    auto copy_of = [&](Obj* obj) -> Obj* {
        auto it = run.map.find(SDF::StructIdentity(obj));
        return it == run.map.end() ? nullptr : it->second;
    };
    // Position 0 puts the imported element in front of the destination's own 41, which is why kid
    // 0 of the tree is expected to be the copied Sect.
    processor.LinkTree(*dest.GetSDFDoc(), 0, {run.copies[2]}, copy_of);

    Obj* tree = ObjOf(dest, 40);
    Obj* sect = copy_of(ObjOf(src, 21));
    ASSERT_NE(sect, nullptr);
    EXPECT_EQ(SElement::GetKidAsElement(tree, 0).GetSDFObj(), sect);
    EXPECT_EQ(SDF::StructIdentity(Get(sect, "P")), SDF::StructIdentity(tree));
    // The marked-content reference to page 4 is left to the copy to skip.
    Obj* heading = copy_of(ObjOf(src, 23));
    // Kid 1 refers to content on page 4, which is not imported. Kid 0 is the marked content on
    // page 3 and has to stay.
    EXPECT_TRUE(skip.count(SElement(ObjOf(src, 23)).GetAsContentItem(1).GetSDFObj()));
    EXPECT_FALSE(skip.count(SElement(ObjOf(src, 23)).GetAsContentItem(0).GetSDFObj()));
    // The source maps Heading1 to H1 and the destination maps it to P. The copy takes a new name
    // that keeps the meaning H1, so the destination's existing headings are not changed by the
    // import.
    EXPECT_EQ(NameOf(Get(heading, "S")), "Heading1_1");
    EXPECT_EQ(NameOf(Get(Get(tree, "RoleMap"), "Heading1_1")), "H1");
    EXPECT_EQ(NameOf(Get(Get(tree, "RoleMap"), "Heading1")), "P");
    EXPECT_EQ(NameOf(Get(heading, "C")->GetAt(0)), "P1_1");
    EXPECT_NE(Get(Get(tree, "ClassMap"), "P1_1"), nullptr);
    ASSERT_TRUE(Get(heading, "ID")->IsString());
    EXPECT_EQ(Get(heading, "ID")->GetAsPDFText(), "e1_1");
    // Keys 7, 8 and 9 for the widget, the page and the form, whatever the set order.
    EXPECT_EQ(Num(Get(tree, "ParentTreeNextKey")), 10);
    Obj* page = copy_of(ObjOf(src, 3));
    Obj* widget = copy_of(ObjOf(src, 10));
    EXPECT_EQ(Num(Get(widget, "StructParent")), 7);
    const double page_key = Num(Get(page, "StructParents"));
    EXPECT_TRUE(page_key == 8 || page_key == 9);
    // The page and the form share the keys 8 and 9 in either order, so the entry is looked up by
    // the key the page really got. Its first element must be the copied heading itself.
    Obj* page_parents = SDF::NumberTreeValue(Get(tree, "ParentTree"), Int32(page_key));
    ASSERT_NE(page_parents, nullptr);
    EXPECT_EQ(page_parents->GetAt(0), heading);
    Obj* mark_info = Get(ObjOf(dest, 1), "MarkInfo");
    // Linking adds /Marked to the destination's existing dictionary, and the /Suspects entry that
    // was there must survive.
    EXPECT_TRUE(Get(mark_info, "Marked")->GetBool());
    EXPECT_TRUE(Get(mark_info, "Suspects")->GetBool());

    std::map<const Obj*, Obj*> structure_map;
    processor.FillStructureMap(structure_map, copy_of);
    // One entry, for widget 10, the one annotation on the page. It leads to the copy of element 24
    // and not to the source element.
    ASSERT_EQ(structure_map.size(), 1u);
    EXPECT_EQ(structure_map.begin()->second, copy_of(ObjOf(src, 24)));
}

TEST(StructImportTest, SeveralRootKidsGoUnderADocumentElement) {
    auto objects = SourceObjects();
    // Page 3 now also owns element 22.
    objects[30] = "<< /Nums [0 [23 0 R 22 0 R] 2 24 0 R] >>";
    // Moves element 22 to page 3, as its second piece of marked content, so both kids of the
    // source root now have content on an imported page.
    objects[22] = "<< /S /P /P 20 0 R /Pg 3 0 R /K 1 >>";
    PDFDoc src = OpenObjects(objects);
    PDFDoc dest = OpenObjects({{2, "<< /Type /Pages /Kids [] /Count 0 >>"}});
    Struct::PageStructProcessor processor(*src.GetSDFDoc());
    processor.ProcessPage(ObjOf(src, 3));
    processor.Finish();
    ASSERT_EQ(processor.GetRootKids().size(), 2u);
    SDF::StructObjSet skip;
    std::vector<Obj*> list_a, list_b;
    processor.AddStructLists(skip, list_a, list_b);
    // The root kids go first, so copies 0 and 1 are theirs and can be compared with the Document
    // element's kids below.
    std::vector<Obj*> inputs = list_a;
    inputs.push_back(ObjOf(src, 3));
    ImportRun run = Copy(dest, inputs, skip);
    auto copy_of = [&](Obj* obj) -> Obj* {
        auto it = run.map.find(SDF::StructIdentity(obj));
        return it == run.map.end() ? nullptr : it->second;
    };
    // The destination has no tree, so position 5 has no kids to count past, and linking must still
    // succeed. The class list is empty because list_b was not imported here.
    processor.LinkTree(*dest.GetSDFDoc(), 5, {}, copy_of);
    // The tree root is made by the linking and must be an indirect object, since the elements
    // under it refer back to it through /P.
    Obj* tree = Get(ObjOf(dest, 1), "StructTreeRoot");
    ASSERT_TRUE(tree && tree->IsIndirect());
    EXPECT_EQ(NameOf(Get(tree, "Type")), "StructTreeRoot");
    SElement document = SElement::GetKidAsElement(tree, 0);
    EXPECT_EQ(NameOf(Get(document.GetSDFObj(), "S")), "Document");
    ASSERT_EQ(SElement::GetNumKids(document.GetSDFObj()), 2u);
    EXPECT_EQ(SElement::GetKidAsElement(document.GetSDFObj(), 0).GetSDFObj(), run.copies[0]);
    EXPECT_EQ(SElement::GetKidAsElement(document.GetSDFObj(), 1).GetSDFObj(), run.copies[1]);
}

// ---------------------------------------------------------------------------
// Damaged trees: loops through "K" and "P", shared kids, depth.

TEST(StructImportTest, LoopingAndSharedKidsAreEnteredOnce) {
    // 21 lists 22 twice and itself; 22 lists 21; 23 is a kid of the root and of 21.
    PDFDoc src = OpenObjects({{1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 20 0 R >>"},
                              {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                              {3, "<< /Type /Page /Parent 2 0 R >>"},
                              {20, "<< /Type /StructTreeRoot /K [21 0 R 23 0 R 20 0 R 21 0 R] >>"},
                              {21, "<< /S /Sect /P 22 0 R /K [22 0 R 21 0 R 22 0 R 23 0 R] >>"},
                              {22, "<< /S /Div /P 21 0 R /K [21 0 R] >>"},
                              {23, "<< /S /P /P 21 0 R /K 0 >>"}});
    // The context is filled by hand in place of the page pass, so the pruning is tested alone: it
    // needs the source root, the imported pages and the elements known to have content.
    SDF::StructImportContext context;
    context.source_root = ObjOf(src, 20);
    context.imported_pages.insert(ObjOf(src, 3));
    context.elements_with_content.insert(ObjOf(src, 23));
    // The walk goes from the root to 21, from there to 22, and meets 21 again. Without a record of
    // visited objects it would not end. Content in 23 is what keeps 21 alive.
    SDF::PruneStructTreeForImport(context);
    EXPECT_TRUE(context.exclusion.count(ObjOf(src, 20)));
    EXPECT_EQ(context.visited.size(), 4u);  // the root and three elements, once each
    // 21 once; 23, met below 21 first, hangs there only.
    ASSERT_EQ(context.retained_root_kids.size(), 1u);
    EXPECT_EQ(context.retained_root_kids[0]->GetObjNum(), 21u);
}

// The classes an element's /C brings along: a name, or each name of an
// array, that the source class map defines; the first entry for a name.
struct ClassNameCase {
    const char* name;
    const char* classes;  // the /C of element 21
    // In name order, not in the order of /C, since it is compared with the keys of a sorted map:
    // [/B /A /B /A] is expected as A, B.
    std::vector<std::string> recorded;
};

// Objects 41 to 44 are defined in the test below, and 99 is left undefined on purpose. The rows
// with 43 and 44 refer to themselves, so following references without a limit would not end.
const ClassNameCase kClassNameCases[] = {
    {"one name", "/A", {"A"}},
    {"array with a repeat", "[/B /A /B /A]", {"A", "B"}},
    {"not in the class map", "[/Z /A]", {"A"}},
    {"a class map entry of null is none", "/N", {}},
    {"a string is no name", "(A)", {}},
    {"nested arrays are not entered", "[[/A] /B]", {"B"}},
    {"a name through a reference", "41 0 R", {"B"}},
    {"an array through a reference, with referenced items", "42 0 R", {"A", "B"}},
    {"an array holding itself", "43 0 R", {"A"}},
    {"a reference to itself", "44 0 R", {}},
    {"a reference to nothing", "[99 0 R /A]", {"A"}},
    {"null", "null", {}},
    {"a number", "[7 /B]", {"B"}},
};

TEST(StructImportTest, ClassNamesOfTheCopiedElements) {
    for (const ClassNameCase& c : kClassNameCases) {
        PDFDoc src = OpenObjects({{1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 20 0 R >>"},
                                  {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                  {3, "<< /Type /Page /Parent 2 0 R >>"},
                                  {20, "<< /Type /StructTreeRoot /K [21 0 R] /ClassMap 30 0 R >>"},
                                  {21, std::string("<< /S /P /Pg 3 0 R /K 0 /C ") + c.classes + " >>"},
                                  {30, "<< /A 31 0 R /B << /O /Layout >> /N null >>"},
                                  {31, "<< /O /Table >>"},
                                  {41, "/B"},
                                  {42, "[41 0 R /A]"},
                                  {43, "[43 0 R /A 43 0 R]"},
                                  {44, "44 0 R"}});
        SDF::StructImportContext context;
        context.source_root = ObjOf(src, 20);
        context.source_class_map = ObjOf(src, 30);
        context.imported_pages.insert(ObjOf(src, 3));
        // Marks element 21 as having content, so that the pruning keeps it and gets to its /C.
        context.elements_with_content.insert(ObjOf(src, 21));
        SDF::PruneStructTreeForImport(context);
        std::vector<std::string> recorded;
        for (const auto& entry : context.class_entries) recorded.push_back(entry.first);
        EXPECT_EQ(recorded, c.recorded) << c.name;
        // The entry recorded is the class map's own object.
        if (context.class_entries.count("A")) {
            // Object 31 is what the source map gives for A. The recorded entry must be that
            // object, so that the class definition copied later is the right one.
            EXPECT_EQ(SDF::StructIdentity(context.class_entries["A"]), SDF::StructIdentity(ObjOf(src, 31))) << c.name;
        }
        // A /C of null is no entry at all.
        const bool has_classes = std::string(c.classes) != "null";
        // An element is noted for having a /C at all, not for naming a usable class: a string such
        // as (A) records no class but still counts here. The count is turned into a bool so that
        // both sides have the same type.
        EXPECT_EQ(context.elements_with_classes.count(SDF::StructIdentity(ObjOf(src, 21))) != 0, has_classes)
            << c.name;
    }
}

TEST(StructImportTest, ClassNamesKeepTheirFirstEntry) {
    PDFDoc src = OpenObjects({{30, "<< /A 31 0 R /B 32 0 R >>"}, {31, "<< /O /Table >>"}, {32, "<< >>"}});
    SDF::StructImportContext context;
    Name a("A");
    // Without a class map nothing is recorded.
    SDF::CollectClassName(context, &a);
    EXPECT_TRUE(context.class_entries.empty());
    context.source_class_map = ObjOf(src, 30);
    // Planted to differ from the class map, which gives 31 for A. If collecting overwrote entries,
    // 32 would be gone afterwards.
    context.class_entries["A"] = ObjOf(src, 32);
    SDF::CollectClassName(context, &a);
    // A null name is accepted and ignored, so the size below stays at 1.
    SDF::CollectClassName(context, nullptr);
    ASSERT_EQ(context.class_entries.size(), 1u);
    EXPECT_EQ(context.class_entries["A"], ObjOf(src, 32));
    // A class map that is no dictionary defines nothing.
    context.class_entries.clear();
    // The /O of object 31 is the name /Table, which serves as a class map of the wrong type.
    context.source_class_map = ObjOf(src, 31)->FindObj(Name("O"));
    SDF::CollectClassName(context, &a);
    EXPECT_TRUE(context.class_entries.empty());
}

TEST(StructImportTest, DeepTreeEndsAtTheLimit) {
    std::map<unsigned, std::string> objects{{1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 20 0 R >>"},
                                            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                            {3, "<< /Type /Page /Parent 2 0 R >>"},
                                            {20, "<< /Type /StructTreeRoot /K 100 0 R >>"}};
    // Past the limit by 50, and counted from the constant, so the test still exceeds the limit if
    // that is changed.
    const unsigned depth = SDF::kMaxStructTreeDepth + 50;
    for (unsigned i = 0; i < depth; ++i) {
        // Builds a chain in which object 100 + i has 101 + i as its one kid, and the last has the
        // marked content 0. With a depth of 3 that would be 100, 101, 102, the last with /K 0.
        objects[100 + i] = "<< /S /Div /Pg 3 0 R /K " +
                           (i + 1 < depth ? std::to_string(101 + i) + " 0 R" : std::string("0")) + " >>";
    }
    PDFDoc src = OpenObjects(objects);
    SDF::StructImportContext context;
    context.source_root = ObjOf(src, 20);
    context.imported_pages.insert(ObjOf(src, 3));
    // Content is at the very bottom, below the limit. The walk stops before reaching it, so no
    // element above it is known to lead to content and the root keeps no kids.
    context.elements_with_content.insert(ObjOf(src, 100 + depth - 1));
    Common::WarningCapture warnings;
    SDF::PruneStructTreeForImport(context);
    EXPECT_TRUE(warnings.Contains("Structure tree too deep"));
    EXPECT_TRUE(context.retained_root_kids.empty());
    // Walking the whole chain would visit the limit plus 51 objects, the root included, so this
    // bound shows that the walk really stopped.
    EXPECT_LE(context.visited.size(), SDF::kMaxStructTreeDepth + 2);
}

TEST(StructTreeTest, LoopingParentChainEnds) {
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                              {20, "<< /S /P /P 21 0 R /K 0 >>"},
                              {21, "<< /S /P /P 20 0 R >>"}});
    // Neither element has a /Pg, so the search for a page climbs from 20 to 21 and back to 20. It
    // has to notice the loop and answer null.
    EXPECT_EQ(SElement(ObjOf(doc, 20)).GetAsContentItem(0).GetPage(), nullptr);
}

// In the source A maps to B and B back to A, so following the roles reaches no standard type and
// must stop by itself. Custom is an ordinary mapping for comparison.
TEST(StructImportTest, RoleMapLoopEndsAndIsRenamedAsAWhole) {
    PDFDoc src = OpenObjects({{1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 20 0 R >>"},
                              {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                              {3, "<< /Type /Page /Parent 2 0 R >>"},
                              {20, "<< /Type /StructTreeRoot /K 21 0 R /RoleMap << /A /B /B /A /Custom /P >> >>"},
                              {21, "<< /S /A /Pg 3 0 R /K [0 22 0 R] >>"},
                              {22, "<< /S /Custom /Pg 3 0 R /K 1 >>"}});
    SDF::StructImportContext context;
    context.source_root = ObjOf(src, 20);
    context.source_role_map = Get(ObjOf(src, 20), "RoleMap");
    context.imported_pages.insert(ObjOf(src, 3));
    context.elements_with_content.insert(ObjOf(src, 21));
    context.elements_with_content.insert(ObjOf(src, 22));
    SDF::PruneStructTreeForImport(context);
    // A, B and Custom. Element 21 uses just A, so B is recorded because A leads to it.
    EXPECT_EQ(context.role_targets.size(), 3u);
    EXPECT_TRUE(context.standard_types_reached.count("P"));
    EXPECT_EQ(context.elements_carrying_roles.size(), 2u);

    // The destination agrees with the source about Custom and disagrees about A, which it maps to
    // Span. B is not taken.
    PDFDoc dest = OpenObjects({{2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                               {40, "<< /Type /StructTreeRoot /RoleMap << /Custom /P /A /Span >> >>"}});
    std::map<const Obj*, Obj*> copies;
    ImportRun run = Copy(dest, {ObjOf(src, 21), ObjOf(src, 22)}, context.exclusion);
    auto copy_of = [&](Obj* obj) -> Obj* {
        auto it = run.map.find(SDF::StructIdentity(obj));
        return it == run.map.end() ? nullptr : it->second;
    };
    SDF::MergeRoleMap(*ObjOf(dest, 40), *dest.GetSDFDoc(), context, copy_of);
    Obj* role_map = Get(ObjOf(dest, 40), "RoleMap");
    EXPECT_EQ(NameOf(Get(role_map, "Custom")), "P");  // same mapping, not renamed
    EXPECT_EQ(NameOf(Get(run.copies[1], "S")), "Custom");
    // A is renamed because the destination uses it for Span. B keeps its free name, but its target
    // has to follow the rename to A_1, or the copied loop would run into the destination's A.
    EXPECT_EQ(NameOf(Get(run.copies[0], "S")), "A_1");
    EXPECT_EQ(NameOf(Get(role_map, "A_1")), "B");
    EXPECT_EQ(NameOf(Get(role_map, "B")), "A_1");
    EXPECT_EQ(NameOf(Get(role_map, "A")), "Span");
}

// ---------------------------------------------------------------------------
// Annotation repair.

TEST(AnnotRepairTest, FailingStructureStepIsReportedOnceAndSwitchesOff) {
    Common::WarningCapture warnings;
    bool skip = false;
    int runs = 0;
    // The first step counts itself and then fails, which sets the flag passed by reference. The
    // second step must then not be run at all, so the count stays at 1.
    TryIfNotSkipAndSetSkipOnCatch(skip, [&] {
        ++runs;
        Common::ReportText(KZR_SITE("false", "Step"), "broken");
    });
    TryIfNotSkipAndSetSkipOnCatch(skip, [&] { ++runs; });
    EXPECT_TRUE(skip);
    EXPECT_EQ(runs, 1);
    // Both warnings come from the one failure: the error with its own text, then the note that
    // copying is switched off. The skipped step adds none.
    ASSERT_EQ(warnings.Count(), 2u);
    EXPECT_EQ(warnings.Messages()[0], "An error occurred during processing of logical structure:\nbroken");
    EXPECT_EQ(warnings.Messages()[1], "Structure copying will be disabled going forward");
}

// Answers every request with a new indirect field, so a replaced widget can be recognised by its
// object number. It merges nothing and carries over nothing but the subtype.
class RenewingMerger : public iWidgetMerger {
public:
    Obj* MergeWidget(const WidgetMergeRequest& request) override {
        Obj* field = SDF::SDFDoc::CreateIndirectDict(*request.doc);
        SDF::PutName(*field, "Subtype", "Widget");
        return field;
    }
};

TEST(AnnotRepairTest, WidgetsAreReplacedAndLinksRetargeted) {
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"},
                              {3, "<< /Type /Page /Parent 2 0 R /Annots [10 0 R 11 0 R] >>"},
                              {4, "<< /Type /Page /Parent 2 0 R /Annots [12 0 R 13 0 R] >>"},
                              {5, "<< /Type /Page /Parent 2 0 R >>"},
                              {10, "<< /Subtype /Widget /T (a) /FT /Tx >>"},
                              {11, "<< /Subtype /Link /Dest [null /XYZ 1 2 3] >>"},
                              {12, "<< /Subtype /Widget /T (a) /FT /Tx >>"},
                              {13, "<< /Subtype /Link /Dest [4 0 R /XYZ 1 2 3] >>"},
                              {20, "<< /S /Form /K << /Type /OBJR /Obj 10 0 R >> >>"}});
    RenewingMerger merger;
    // The merger is a local object set for the whole process, so the previous one is kept and put
    // back as soon as the call is done. Otherwise a later call would use a merger that no longer
    // exists.
    iWidgetMerger* old = SetWidgetMerger(&merger);
    // Link 11 on page 3 has lost its target page and holds null. Link 13 on page 4 still names
    // page 4, and this map turns that into page 5, the number expected at the end.
    PageMap pages{{ObjOf(doc, 4), ObjOf(doc, 5)}};
    // Element 20 refers to widget 10. When the widget is replaced, this map is what leads to the
    // element, whose /Obj must then name the new field.
    AnnotStructMap structure{{ObjOf(doc, 10), ObjOf(doc, 20)}};
    OnStateCounts counts;
    IMPL_KZR_PDFDocFixAnnots(doc, ObjOf(doc, 3), ObjOf(doc, 4), &pages, 0, structure, false, counts);
    SetWidgetMerger(old);
    Obj* annots = Get(ObjOf(doc, 3), "Annots");
    Obj* field = annots->GetAt(0);
    EXPECT_NE(field->GetObjNum(), 10u);
    EXPECT_EQ(Get(Get(ObjOf(doc, 20), "K"), "Obj"), field);
    Obj* dest = Get(ObjOf(doc, 11), "Dest");
    EXPECT_EQ(dest->GetAt(0)->GetObjNum(), 5u);
    // The page is put in the place of the null, not inserted before it: the destination array
    // still has its five items.
    EXPECT_EQ(dest->Size(), 5u);
}

TEST(AnnotRepairTest, PageWithoutAnnotsIsUnchanged) {
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                              {3, "<< /Type /Page /Parent 2 0 R /Annots [] >>"}});
    OnStateCounts counts;
    // Passes the same page as both arguments, no page map and an empty structure map, so an empty
    // /Annots has to be handled without needing any of them.
    IMPL_KZR_PDFDocFixAnnots(doc, ObjOf(doc, 3), ObjOf(doc, 3), nullptr, 0, {}, false, counts);
    EXPECT_EQ(Get(ObjOf(doc, 3), "Annots")->Size(), 0u);
}

}  // namespace
}  // namespace kzr::PDF
