/*
 * Checks how named resources are looked up through the stack of resource dictionaries that nested
 * content builds up, and what a missing name leads to: an exception, a null, a substitute font or
 * an entry in the conformance log. The lookup tests write a small PDF from a map of object numbers
 * to text, open it, and push some of its objects as levels, outermost first. The fonts differ by
 * object number, so the number of the result tells which level answered. Further tests cover the
 * structure parent tree, matrix arrays, rendering intent names and the parts that conformance
 * modes belong to.
 */
#include "PDF/Content/ContentResources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/RefCounted.h"
#include "Common/WarningCapture.h"
#include "PDF/Content/ContentTestUtil.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/ConformanceLog.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocInternal.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using DocPtr = Common::CountedRef<SDF::SDFDoc>;

// The conformance mode is given to the document when it is opened; a ContentResources made for
// that document takes its mode from there.
DocPtr Open(const std::map<unsigned, std::string>& objects, UInt32 conformance_mode = 0) {
    const std::string bytes = testing::ObjectsFile(objects);
    return DocPtr(new SDF::SDFDoc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), true, conformance_mode));
}

// Objects 2 and 3 make the file a document; 20 to 22 are three fonts that
// the lookups tell apart by number, 30 a content stream.
std::map<unsigned, std::string> BaseObjects() {
    // Object 23 is not a font but a category dictionary, which lets a level refer to its /Font
    // indirectly. Tests that need other objects change or extend this map before opening it.
    return {
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"},
        {20, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {21, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"},
        {22, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"},
        {23, "<< /F1 22 0 R >>"},
        {30, "<< /Length LEN >>\nstream\nq Q\nendstream"},
    };
}

// Gives 0 both for null and for an object without a number of its own. No PDF object in use has
// number 0, so 0 can stand for "not found" in the tables.
UInt32 NumberOf(SDF::Obj* obj) { return obj && obj->GetIndirect() ? obj->GetObjNum() : 0; }

// Resource levels, outermost first, as objects 10 and up ("null" pushes a
// level without resources).
void PushLevels(ContentResources& res, DocPtr& doc, const std::vector<std::string>& levels) {
    // Level i is always object 10 + i. The texts matter here just for being "null" or not; the
    // dictionaries themselves come from the opened document.
    for (std::size_t i = 0; i < levels.size(); ++i) {
        res.PushResources(levels[i] == "null" ? nullptr : doc->GetObj(static_cast<UInt32>(10 + i)));
    }
}

DocPtr OpenWithLevels(const std::vector<std::string>& levels, UInt32 conformance_mode = 0) {
    auto objects = BaseObjects();
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // A "null" level writes no object but keeps its place in the numbering, so OpenWithLevels
        // and PushLevels must be given lists that are null in the same places.
        if (levels[i] != "null") objects[static_cast<unsigned>(10 + i)] = levels[i];
    }
    return Open(objects, conformance_mode);
}

// found and index describe the walk through all levels, top_found the same name in the innermost
// level alone. When an outer level answers, found is set and top_found is 0.
struct LookupCase {
    const char* what;
    std::vector<std::string> levels;  // outermost first
    const char* category;
    const char* name;
    UInt32 found;     // object number, 0 for none
    Int32 index;      // level that held it
    UInt32 top_found; // what FindInTop answers
};

TEST(ContentResourcesTest, FindWalksFromTheInnermostLevelOutward) {
    const std::string page = "<< /Font << /F1 20 0 R >> >>";
    const std::vector<LookupCase> cases = {
        {"form without resources sees the page's font", {page, "null"}, "Font", "F1", 20, 0, 0},
        {"form resources lacking the name: the walk goes on", {page, "<< /Font << /F2 21 0 R >> >>"}, "Font", "F1",
         20, 0, 0},
        {"form's own font wins", {page, "<< /Font << /F1 21 0 R >> >>"}, "Font", "F1", 21, 1, 21},
        {"middle level of three", {page, "<< /Font << /F1 21 0 R >> >>", "<< /XObject << /F1 22 0 R >> >>"},
         "Font", "F1", 21, 1, 0},
        {"innermost of three", {page, "<< /Font << /F1 21 0 R >> >>", "<< /Font << /F1 22 0 R >> >>"}, "Font",
         "F1", 22, 2, 22},
        {"category that is no dictionary is passed over", {page, "<< /Font 5 >>"}, "Font", "F1", 20, 0, 0},
        {"resources that are no dictionary are passed over", {page, "[/Font]"}, "Font", "F1", 20, 0, 0},
        {"a null value counts as absent", {page, "<< /Font << /F1 null >> >>"}, "Font", "F1", 20, 0, 0},
        {"an indirect category dictionary", {"<< /Font 23 0 R >>"}, "Font", "F1", 22, 0, 22},
        {"other categories do not answer", {page}, "XObject", "F1", 0, -1, 0},
        {"missing everywhere", {page, "<< /Font << /F2 21 0 R >> >>"}, "Font", "F9", 0, -1, 0},
        {"no levels at all", {}, "Font", "F1", 0, -1, 0},
        {"only null levels", {"null", "null"}, "Font", "F1", 0, -1, 0},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.what);
        DocPtr doc = OpenWithLevels(c.levels);
        // The resources get a plain pointer, so the counted reference is declared first: locals
        // are destroyed in reverse order, and the document outlives its user.
        ContentResources res(doc.Get());
        PushLevels(res, doc, c.levels);
        // No case expects 7, so a failing Find must really write -1 instead of leaving the
        // variable alone.
        Int32 index = 7;
        EXPECT_EQ(NumberOf(res.Find(c.category, c.name, &index)), c.found);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(NumberOf(res.FindInTop(c.category, c.name)), c.top_found);
    }
}

TEST(ContentResourcesTest, PoppedLevelsNoLongerAnswer) {
    DocPtr doc = OpenWithLevels({"<< /Font << /F1 20 0 R >> >>", "<< /Font << /F1 21 0 R >> >>"});
    ContentResources res(doc.Get());
    // The document already holds both dictionaries; any text other than "null" will do to push
    // them.
    PushLevels(res, doc, {"a", "b"});
    EXPECT_EQ(NumberOf(res.Find("Font", "F1")), 21u);
    res.PopResources();
    EXPECT_EQ(NumberOf(res.Find("Font", "F1")), 20u);
    res.PopResources();
    res.PopResources();  // one too many: nothing
    // The extra pop must leave the count at 0 and not drive it below.
    EXPECT_EQ(res.GetResourceCount(), 0);
    EXPECT_EQ(res.Find("Font", "F1"), nullptr);
    // An index out of range and an empty stack both answer with null, not with an exception.
    EXPECT_EQ(res.GetResourcesAt(-1), nullptr);
    EXPECT_EQ(res.GetTopResources(), nullptr);
}

// Each Get answers its own category only, and fails alike when the name is
// missing.
TEST(ContentResourcesTest, EachGetLooksInItsCategoryAndFailsWhenMissing) {
    using Getter = SDF::Obj* (*)(ContentResources&, const char*);
    // Wrapping each method in a lambda without captures gives them one type, though GetPattern
    // also takes an index to fill in.
    struct GetCase {
        const char* category;
        Getter get;
    };
    const std::vector<GetCase> cases = {
        {"Pattern", [](ContentResources& r, const char* n) { return r.GetPattern(n); }},
        {"Shading", [](ContentResources& r, const char* n) { return r.GetShading(n); }},
        {"XObject", [](ContentResources& r, const char* n) { return r.GetXObject(n); }},
        {"Properties", [](ContentResources& r, const char* n) { return r.GetProperties(n); }},
        {"ColorSpace", [](ContentResources& r, const char* n) { return r.GetColorSpace(n); }},
    };
    // Font is present as a further place where a wrong lookup could find something, but has no
    // case above: GetFont does not fail like the others, it falls back.
    const char* all[] = {"Pattern", "Shading", "XObject", "Properties", "ColorSpace", "Font"};
    for (const GetCase& c : cases) {
        SCOPED_TRACE(c.category);
        // Every category holds R; only this one holds R1.
        std::string level = "<< ";
        // For Shading the level has /R 21 0 R in all six categories and /R1 20 0 R under /Shading
        // alone. A getter that looked in another category would miss R1.
        for (const char* other : all) {
            level += std::string("/") + other + " << /R 21 0 R";
            if (!std::strcmp(other, c.category)) level += " /R1 20 0 R";
            level += " >> ";
        }
        level += ">>";
        DocPtr doc = OpenWithLevels({level});
        ContentResources res(doc.Get());
        PushLevels(res, doc, {level});
        EXPECT_EQ(NumberOf(c.get(res, "R1")), 20u);
        // A try block instead of EXPECT_THROW, because the message and the failed expression are
        // checked as well.
        try {
            c.get(res, "R2");
            ADD_FAILURE() << "no failure for a missing name";
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetMessage(), "Missing resource");
            EXPECT_STREQ(e.GetConditionalExpression(), "res");
        }
    }
}

TEST(ContentResourcesTest, GetPatternGivesTheLevelThatHeldIt) {
    const std::vector<std::string> levels = {"<< /Pattern << /P1 20 0 R >> >>", "<< /Pattern << /P2 21 0 R >> >>"};
    DocPtr doc = OpenWithLevels(levels);
    ContentResources res(doc.Get());
    PushLevels(res, doc, levels);
    // Starts at a value that no level has, so the 0 below must have been written by the call.
    Int32 index = -5;
    // The inner level does have a /Pattern dictionary, just without P1, so the walk goes on to
    // level 0.
    EXPECT_EQ(NumberOf(res.GetPattern("P1", &index)), 20u);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(NumberOf(res.GetPattern("P2", &index)), 21u);
    EXPECT_EQ(index, 1);
}

// Issue 46223 belongs to part 4 (modes 9 to 11) and needs a content object
// to refer to; other modes and a lookup outside content record nothing.
TEST(ContentResourcesTest, MissingResourcesAreRecordedOnlyInPartFour) {
    // recorded is the expected outcome, which needs both a mode of part 4 and a content object.
    struct ModeCase {
        UInt32 mode;
        bool with_content;
        bool recorded;
    };
    // Modes 8 and 12 sit just outside the range on either side; the last row has a matching mode
    // but no content object.
    const std::vector<ModeCase> cases = {
        {0, true, false},  {1, true, false}, {3, true, false},  {8, true, false}, {9, true, true},
        {11, true, true},  {12, true, false}, {9, false, false},
    };
    const std::string level = "<< /Font << /F1 20 0 R >> >>";
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << (c.with_content ? " in content" : ""));
        DocPtr doc = OpenWithLevels({level}, c.mode);
        ContentResources res(doc.Get());
        PushLevels(res, doc, {level});
        if (c.with_content) res.PushContentObject(doc->GetObj(30));
        // Three lookups miss in a row, each ending differently: GetPattern throws, FindColorSpace
        // returns null, and GetFont hands out the fallback.
        EXPECT_THROW(res.GetPattern("P9"), Common::Exception);
        EXPECT_EQ(res.FindColorSpace("CS9"), nullptr);  // records, does not fail
        Common::WarningCapture warnings;
        EXPECT_EQ(NumberOf(res.GetFont("F9", false)), NumberOf(SDF::GetFallbackFont(*doc->GetImpl())));
        // The log itself exists in every mode, 0 included; the mode only decides whether the issue
        // is entered.
        const SDF::ConformanceLog::Issue* issue = res.GetConformanceLog()->Find(SDF::kIssueMissingResource);
        ASSERT_EQ(issue != nullptr, c.recorded);
        if (issue) {
            // The objects form a set, so three misses in the same content stream leave the single
            // number 30.
            EXPECT_EQ(issue->objects, std::set<UInt64>{30});
        }
        // A name that is found records nothing.
        res.GetConformanceLog()->Clear();
        res.GetFont("F1", false);
        EXPECT_FALSE(res.GetConformanceLog()->HasIssue(SDF::kIssueMissingResource));
    }
}

TEST(ContentResourcesTest, IssuesReferToTheInnermostContentObject) {
    auto objects = BaseObjects();
    objects[31] = "<< /Length LEN >>\nstream\nq Q\nendstream";
    // Mode 9 belongs to part 4, where missing resources are recorded.
    DocPtr doc = Open(objects, 9);
    ContentResources res(doc.Get());
    // One level without resources, so that the colour space lookup cannot succeed.
    res.PushResources(nullptr);
    res.PushContentObject(doc->GetObj(30));
    res.PushContentObject(doc->GetObj(31));
    EXPECT_EQ(res.FindColorSpace("X"), nullptr);
    // With 31 popped, object 30 is the innermost again, and the next issue must name it.
    res.PopContentObject();
    res.RecordIssue(SDF::kIssueUnknownOperator);
    res.PopContentObject();
    res.RecordIssue(SDF::kIssueDamagedFile);  // no content object: the code alone
    const SDF::ConformanceLog& log = *res.GetConformanceLog();
    // Each issue keeps the object that was innermost when it was recorded; popping that object
    // later does not change the entry.
    EXPECT_EQ(log.Find(SDF::kIssueMissingResource)->objects, std::set<UInt64>{31});
    EXPECT_EQ(log.Find(SDF::kIssueUnknownOperator)->objects, std::set<UInt64>{30});
    ASSERT_NE(log.Find(SDF::kIssueDamagedFile), nullptr);
    // An issue without objects is still marked as seen, so whether it occurred must be read from
    // seen and not from an empty set.
    EXPECT_TRUE(log.Find(SDF::kIssueDamagedFile)->seen);
    EXPECT_TRUE(log.Find(SDF::kIssueDamagedFile)->objects.empty());
}

TEST(ContentResourcesTest, NoDocumentMeansNoModeNoLogAndAFailingFallback) {
    ContentResources res;
    EXPECT_EQ(res.GetConformanceMode(), 0u);
    EXPECT_EQ(res.GetConformanceLog(), nullptr);
    res.RecordIssue(SDF::kIssueUnknownOperator);  // nothing to record into
    Common::WarningCapture warnings;
    try {
        // The fallback font belongs to a document, so without one GetFont has nothing to offer and
        // throws. The expression is "font" here, whereas the other getters report "res".
        res.GetFont("F1", false);
        ADD_FAILURE() << "a missing font without a document answered";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Missing resource");
        EXPECT_STREQ(e.GetConditionalExpression(), "font");
    }
    // Asked for a replacement to store, GetFont returns null instead of throwing when there is no
    // place for it.
    EXPECT_EQ(res.GetFont("F1", true), nullptr);
}

TEST(ContentResourcesTest, MissingFontFallsBackToOneSharedHelvetica) {
    const std::vector<std::string> levels = {"<< /Font << /F1 20 0 R >> >>"};
    DocPtr doc = OpenWithLevels(levels);
    ContentResources res(doc.Get());
    PushLevels(res, doc, levels);
    Common::WarningCapture warnings;
    // Two different missing names must give the very same object, so a file with many bad
    // references does not collect many fallback fonts.
    SDF::Obj* first = res.GetFont("F9", false);
    SDF::Obj* second = res.GetFont("F8", false);
    EXPECT_TRUE(warnings.Contains("Font reference not found"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first->FindObj(SDF::Name("BaseFont"))->GetName(), "Helvetica");
    EXPECT_STREQ(first->FindObj(SDF::Name("Subtype"))->GetName(), "Type1");
    EXPECT_STREQ(first->FindObj(SDF::Name("Encoding"))->GetName(), "WinAnsiEncoding");
    // The fallback goes into no resources dictionary.
    EXPECT_EQ(res.Find("Font", "F9"), nullptr);

    // Drops the warnings of the two misses, so that the count of 0 below speaks for the successful
    // lookup alone.
    warnings.Clear();
    EXPECT_EQ(NumberOf(res.GetFont("F1", false)), 20u);
    EXPECT_EQ(warnings.Count(), 0u);
}

TEST(ContentResourcesTest, ReplacementFontGoesIntoTheInnermostResources) {
    // The inner level has no /Font at all, so the category dictionary has to be created along with
    // the entry.
    const std::vector<std::string> levels = {"<< /Font << /F1 20 0 R >> >>", "<< /XObject << >> >>"};
    DocPtr doc = OpenWithLevels(levels);
    ContentResources res(doc.Get());
    PushLevels(res, doc, levels);
    // With true, the replacement is stored under the missing name; the Find below then returns the
    // same object, at level 1.
    SDF::Obj* font = res.GetFont("F9", true);
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->FindObj(SDF::Name("BaseFont"))->GetName(), "Helvetica");
    Int32 index = -1;
    EXPECT_EQ(res.Find("Font", "F9", &index), font);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(res.FindInTop("Font", "F1"), nullptr);  // the new /Font holds only F9

    // A level without resources has nowhere to put it.
    res.PushResources(nullptr);
    // The outer levels do have dictionaries, but the replacement is not put there: only the
    // innermost level counts.
    EXPECT_EQ(res.GetFont("F7", true), nullptr);
}

// mutool's interpreter resolves the two cases where both readers must agree:
// a form without resources takes the page's font, a form with its own
// font takes that one.
TEST(ContentResourcesTest, FormFontsAgreeWithMutool) {
    const std::string form_text = "BT /F1 10 Tf 5 5 Td (A) Tj ET";
    struct FormCase {
        const char* what;
        std::string form_resources;
    };
    const std::vector<FormCase> cases = {
        {"form without resources", ""},
        {"form with its own F1", "/Resources << /Font << /F1 21 0 R >> >>"},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto objects = BaseObjects();
        objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /Font << /F1 20 0 R >> "
                     "/XObject << /X1 5 0 R >> >> /Contents 4 0 R >>";
        objects[4] = "<< /Length LEN >>\nstream\n/X1 Do\nendstream";
        objects[5] = "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] " + c.form_resources +
                     " /Length LEN >>\nstream\n" + form_text + "\nendstream";
        // mutool and the lookup below read files made from the same map, so a difference can only
        // come from how they resolve the name.
        const std::string file = testing::ObjectsFile(objects);
        const std::string trace = testing::MutoolTrace(file);
        // An empty trace is taken to mean that the tool is not there, and the test is skipped.
        if (trace.empty()) KZR_SKIP_MISSING("mutool");
        std::smatch m;
        // The page's own content just draws the form, so the first font in the trace is the one
        // used inside it.
        ASSERT_TRUE(std::regex_search(trace, m, std::regex(R"re(font="([^"]+)")re"))) << trace;

        DocPtr doc = Open(objects);
        SDF::Obj* page = doc->GetObj(3);
        SDF::Obj* form = doc->GetObj(5);
        ContentResources res(doc.Get());
        res.PushResources(page->FindObj(SDF::Name("Resources")));
        // In the first case the form has no /Resources, FindObj gives null, and a level without
        // resources is pushed, as for a form met while reading a page. The expected fonts are then
        // Helvetica from the page and Courier from the form.
        res.PushResources(form->FindObj(SDF::Name("Resources")));
        SDF::Obj* font = res.GetFont("F1", false);
        // Looks for the name within the name mutool prints, so extra characters around it do not
        // matter.
        EXPECT_NE(m[1].str().find(font->FindObj(SDF::Name("BaseFont"))->GetName()), std::string::npos)
            << "mutool: " << m[1];
    }
}

// Parent tree: 0 an array, 1 a dictionary, 2 a number (not an entry).
std::map<unsigned, std::string> StructObjects(const std::string& struct_root, const std::string& page_keys) {
    // struct_root is put into the catalog and page_keys into the page, object 3. Entries 40 and 41
    // differ in kind, an array and a dictionary, and their numbers show which key was followed.
    auto objects = BaseObjects();
    objects[1] = "<< /Type /Catalog /Pages 2 0 R " + struct_root + " >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] " + page_keys + " >>";
    objects[40] = "[41 0 R]";
    objects[41] = "<< /Type /StructElem /S /P >>";
    return objects;
}

TEST(ContentResourcesTest, StructParentsOfPagesAndXObjects) {
    const std::string tree = "/StructTreeRoot << /ParentTree << /Nums [0 40 0 R 1 41 0 R 2 5] >> >>";
    // The same three entries one level down, so that the lookup has to go through /Kids and
    // /Limits to reach them.
    const std::string kids_tree =
        "/StructTreeRoot << /ParentTree << /Kids [<< /Limits [0 2] /Nums [0 40 0 R 1 41 0 R 2 5] >>] >> >>";
    struct StructCase {
        const char* what;
        std::string root;
        std::string keys;  // of the page (or XObject) dictionary
        UInt32 found;
    };
    // Worked through: 1.9 is cut to 1 and leads to object 41. 99999999999 is larger than the
    // greatest 32-bit int, 2147483647, and must give no entry instead of wrapping round to some
    // other key. Key 2 is in the tree, but its value 5 is neither an array nor a dictionary.
    const std::vector<StructCase> cases = {
        {"page's StructParents names an array", tree, "/StructParents 0", 40},
        {"XObject's StructParent names a dictionary", tree, "/StructParent 1", 41},
        {"StructParents wins over StructParent", tree, "/StructParents 0 /StructParent 1", 40},
        {"StructParents that is no number: StructParent", tree, "/StructParents /X /StructParent 1", 41},
        {"a key missing from the tree", tree, "/StructParents 7", 0},
        {"a value that is a number", tree, "/StructParents 2", 0},
        {"a real key is truncated", tree, "/StructParents 1.9", 41},
        {"a key beyond the int range", tree, "/StructParents 99999999999", 0},
        {"no key at all", tree, "", 0},
        {"tree with kids", kids_tree, "/StructParents 1", 41},
        {"no structure tree", "", "/StructParents 0", 0},
        {"structure root that is no dictionary", "/StructTreeRoot 5", "/StructParents 0", 0},
        {"no parent tree", "/StructTreeRoot << >>", "/StructParents 0", 0},
    };
    for (const StructCase& c : cases) {
        SCOPED_TRACE(c.what);
        DocPtr doc = Open(StructObjects(c.root, c.keys));
        // The lookup gets nothing but the page and reaches the tree through the document it
        // belongs to. The rows for XObjects use the same page dictionary, as only the keys matter.
        EXPECT_EQ(NumberOf(FindStructParentTree(doc->GetObj(3))), c.found);
    }
    EXPECT_EQ(FindStructParentTree(nullptr), nullptr);
}

TEST(ContentResourcesTest, DamagedParentTreesGiveNoEntryWithoutFailing) {
    const std::vector<std::string> roots = {
        // A kid that is no dictionary: the tree walk fails inside.
        "/StructTreeRoot << /ParentTree << /Kids [5] >> >>",
        // A node that is its own kid.
        "/StructTreeRoot << /ParentTree 42 0 R >>",
        // Nums of the wrong kind.
        "/StructTreeRoot << /ParentTree << /Nums 3 >> >>",
    };
    for (const std::string& root : roots) {
        SCOPED_TRACE(root);
        // A valid key makes sure the lookup reaches the damaged tree; without it null would come
        // back before the tree was read.
        auto objects = StructObjects(root, "/StructParents 0");
        // Added for every root, though just the second one refers to it. Its only kid is itself,
        // so a walk that did not notice would never end.
        objects[42] = "<< /Kids [42 0 R] >>";
        DocPtr doc = Open(objects);
        // An exception leaving the call would fail the test, so errors raised inside the tree walk
        // have to end as null.
        EXPECT_EQ(FindStructParentTree(doc->GetObj(3)), nullptr);
    }
}

TEST(ContentResourcesTest, MatrixFromArray) {
    // A missing matrix entry counts as the identity, and the null array tells the caller that
    // there was none.
    ArrayMatrix none = MatrixFromArray(nullptr);
    EXPECT_TRUE(none.matrix.IsIdentity());
    EXPECT_EQ(none.array, nullptr);

    auto objects = BaseObjects();
    objects[50] = "[2 0.5 -1 3 10 -20]";
    // Five numbers instead of six, and below six entries with a name among them: both must throw,
    // not be filled up with defaults.
    objects[51] = "[1 0 0 1 5]";
    objects[52] = "[1 0 /x 1 0 0]";
    DocPtr doc = Open(objects);
    ArrayMatrix m = MatrixFromArray(doc->GetObj(50));
    // The result refers to the document's own array object, not to a copy of it.
    EXPECT_EQ(m.array, doc->GetObj(50));
    const double expected[6] = {2, 0.5, -1, 3, 10, -20};
    // The six numbers fill a, b, c, d, h and v in the array's order, the translation (10, -20)
    // coming last. They can be compared exactly since doubles hold each of them without rounding.
    const double got[6] = {m.matrix.a, m.matrix.b, m.matrix.c, m.matrix.d, m.matrix.h, m.matrix.v};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], expected[i]) << i;
    EXPECT_THROW(MatrixFromArray(doc->GetObj(51)), Common::Exception);
    EXPECT_THROW(MatrixFromArray(doc->GetObj(52)), Common::Exception);
}

TEST(ContentResourcesTest, RenderingIntentNames) {
    // Names must match to the letter: a different case, a trailing space, an empty name and null
    // all give 4.
    const std::vector<std::pair<const char*, int>> cases = {
        {"AbsoluteColorimetric", 0}, {"RelativeColorimetric", 1}, {"Saturation", 2}, {"Perceptual", 3},
        {"perceptual", 4},           {"Perceptual ", 4},          {"", 4},           {nullptr, 4},
    };
    // Null is replaced in the message because streaming a null character pointer is undefined.
    for (const auto& [name, code] : cases) EXPECT_EQ(GetRenderingIntentFromName(name), code) << (name ? name : "null");
}

TEST(ContentResourcesTest, ConformancePartsOfTheModes) {
    // Indexed by mode: 1 and 2 are part 1, then three modes for each of the parts 2, 3 and 4, so 8
    // is still part 3 and 9 the first of part 4. Mode 0 and those from 12 on belong to none.
    const int parts[] = {0, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 0, 0};
    for (UInt32 mode = 0; mode < 14; ++mode) EXPECT_EQ(SDF::GetConformancePart(mode), UInt32(parts[mode])) << mode;
    // The largest possible mode must give 0 as well, so any value may be passed without a range
    // check before.
    EXPECT_EQ(SDF::GetConformancePart(0xFFFFFFFFu), 0u);
}

}  // namespace
}  // namespace kzr::PDF
