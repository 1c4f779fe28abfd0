// The lookups on structure-tree items: the name under a key, the kind of a
// kid and the page an item lies on.
#include <gtest/gtest.h>

#include <string>

#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"
#include "SDF/StructTree.h"

namespace kzr::SDF {
namespace {

// Tells two results apart that are easy to confuse: an empty name gives "", while a missing key or
// a value of another kind gives null. Null objects, null keys and objects that are not
// dictionaries also give null and do not throw.
TEST(StructTreeItemsTest, NameEntryIsTheNameTextOrNothing) {
    SDFDoc doc;
    Indirect* dict = SDFDoc::CreateIndirectDict(doc);
    PutName(*dict, "S", "P");
    PutName(*dict, "Empty", "");
    PutNumberByName(*dict, "Number", 3);
    dict->Put(Name("Text"), new Str("P"));
    dict->Put(Name("Ref"), SDFDoc::CreateIndirectName(doc, "Figure"));
    Number number(1);

    const struct {
        Obj* obj;
        const char* key;
        const char* name;  // null: none
    } cases[] = {
        {dict, "S", "P"},
        {dict, "Empty", ""},
        {dict, "Ref", "Figure"},  // through the reference
        {dict, "Number", nullptr},
        {dict, "Text", nullptr},  // a string is no name
        {dict, "Missing", nullptr},
        {dict, "s", nullptr},  // keys match exactly
        {dict, nullptr, nullptr},
        {&number, "S", nullptr},
        {nullptr, "S", nullptr},
    };
    for (const auto& c : cases) {
        // A null key cannot be streamed as text, so a placeholder stands in for it in the trace.
        SCOPED_TRACE(c.key ? c.key : "(no key)");
        const char* got = GetNameEntry(c.obj, c.key);
        if (!c.name) {
            EXPECT_EQ(got, nullptr);
        } else {
            // Must be an ASSERT, because building a std::string from a null pointer below is
            // undefined. The string then compares characters, not addresses.
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(std::string(got), c.name);
        }
    }
}

TEST(StructTreeItemsTest, KidKindsComeFromTheTypeName) {
    SDFDoc doc;
    // A null type leaves /Type out altogether, which is a different case from a type that is not
    // recognised.
    const auto typed = [&](const char* type) {
        Indirect* kid = SDFDoc::CreateIndirectDict(doc);
        if (type) PutName(*kid, "Type", type);
        return kid;
    };
    Indirect* string_type = SDFDoc::CreateIndirectDict(doc);
    string_type->Put(Name("Type"), new Str("MCR"));
    // A bare number is a marked-content id whatever its value, so 0 must not be mistaken for
    // "nothing".
    Number zero(0);
    Str text("MCR");

    const struct {
        Obj* kid;
        ContentItemKind kind;
    } cases[] = {
        {typed("MCR"), ContentItemKind::e_mcr},
        {typed("OBJR"), ContentItemKind::e_objr},
        {&zero, ContentItemKind::e_mcid},
        {typed("StructElem"), ContentItemKind::e_unknown},
        {typed("mcr"), ContentItemKind::e_unknown},
        {typed(nullptr), ContentItemKind::e_unknown},
        {string_type, ContentItemKind::e_unknown},
        {&text, ContentItemKind::e_unknown},
        {nullptr, ContentItemKind::e_unknown},
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        // The index identifies the failing row, since the kids have no text of their own to print.
        EXPECT_EQ(GetContentItemKind(cases[i].kid), cases[i].kind) << "case " << i;
    }
}

// The item's own /Pg is looked at first, then the /Pg of the given parent and of each element up
// its /P links.
TEST(StructTreeItemsTest, ItemPageIsTheNearestPageUpAndEndsOnALoop) {
    SDFDoc doc;
    Indirect* page = SDFDoc::CreateIndirectDict(doc);
    Indirect* own_page = SDFDoc::CreateIndirectDict(doc);
    Indirect* root_element = SDFDoc::CreateIndirectDict(doc);
    Indirect* middle = SDFDoc::CreateIndirectDict(doc);
    Indirect* leaf = SDFDoc::CreateIndirectDict(doc);
    root_element->Put(Name("Pg"), page);
    middle->Put(Name("P"), root_element);
    leaf->Put(Name("P"), middle);
    Indirect* objr = SDFDoc::CreateIndirectDict(doc);
    PutName(*objr, "Type", "OBJR");
    // Neither the item, `leaf` nor `middle` has a /Pg, so the search climbs to `root_element` to
    // find `page`.
    EXPECT_EQ(GetContentItemPage(objr, leaf), page);

    objr->Put(Name("Pg"), own_page);
    // The chain above still leads to `page`, so this shows that the item's own entry wins.
    EXPECT_EQ(GetContentItemPage(objr, leaf), own_page);

    // A parent chain that comes back to itself has no page.
    Indirect* a = SDFDoc::CreateIndirectDict(doc);
    Indirect* b = SDFDoc::CreateIndirectDict(doc);
    a->Put(Name("P"), b);
    b->Put(Name("P"), a);
    // A number has no /Pg, which leaves only the parents a and b. They point at each other, so a
    // walk without loop detection would never return.
    Number mcid(4);
    EXPECT_EQ(GetContentItemPage(&mcid, a), nullptr);
    EXPECT_EQ(GetContentItemPage(&mcid, nullptr), nullptr);
}

}  // namespace
}  // namespace kzr::SDF
