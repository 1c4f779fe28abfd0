// Role-map merging pieces: the standard structure types, the two taken
// tests given to the key deduplicators, and the renaming of name values
// through one table.
#include "SDF/RoleMapNames.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Str.h"
#include "SDF/StructTree.h"

namespace kzr::SDF {
namespace {

TEST(RoleMapNamesTest, StandardStructureTypes) {
    for (const char* type : {"Document", "Sub", "H", "H6", "TOCI", "Formula", "WP", "Caption"}) {
        EXPECT_TRUE(IsStandardStructureType(type)) << type;
    }
    for (const char* type : {"Textbox", "document", "Artifact", "", "H7", "Doc", "Sub "}) {
        EXPECT_FALSE(IsStandardStructureType(type)) << type;
    }
    EXPECT_FALSE(IsStandardStructureType(nullptr));
}

TEST(RoleMapNamesTest, TakenTestsShareAnExistingMappingOnly) {
    SDFDoc doc;
    Indirect* role_map = SDFDoc::CreateIndirectDict(doc);
    role_map->Put(Name("Heading"), new Name("H1"));
    role_map->Put(Name("Box"), new Name("Div"));
    role_map->Put(Name("Count"), new Number(3));  // no name: neither used nor shareable
    RoleNameSet used = CollectRoleNames(role_map);
    EXPECT_EQ(used, (RoleNameSet{"Box", "Div", "H1", "Heading"}));

    StrMapKeyDeduplicator pairs{RoleMapEntryInUse(role_map, used)};
    using Pair = std::pair<std::string, std::string>;
    // The same mapping is reused as it stands.
    EXPECT_EQ(pairs.MakeUnique({"Heading", "H1"}), (Pair{"Heading", "H1"}));
    // Another meaning of a used name gets a new key.
    EXPECT_EQ(pairs.MakeUnique({"Heading", "P"}), (Pair{"Heading_1", "P"}));
    // A value that is itself a used name is taken as a key too.
    EXPECT_EQ(pairs.MakeUnique({"Div", "P"}), (Pair{"Div_1", "P"}));
    EXPECT_EQ(pairs.MakeUnique({"Count", "3"}), (Pair{"Count", "3"}));
    EXPECT_EQ(pairs.MakeUnique({"Fresh", "Span"}), (Pair{"Fresh", "Span"}));

    // The tests read the set as it grows.
    used.insert("Heading_1");
    EXPECT_EQ(pairs.MakeUnique({"Heading", "P"}), (Pair{"Heading_2", "P"}));
    SimpleStringDeduplicator names{RoleNameInUse(used)};
    EXPECT_EQ(names.MakeUnique("Heading"), "Heading_2");
    EXPECT_EQ(names.MakeUnique("Note"), "Note");

    // Without a dictionary no mapping is shared.
    Number not_a_map(1);
    StrMapKeyDeduplicator no_map{RoleMapEntryInUse(&not_a_map, used)};
    EXPECT_EQ(no_map.MakeUnique({"Heading", "H1"}), (Pair{"Heading_2", "H1"}));
}

TEST(RoleMapNamesTest, RenameGivesOneOldNameOneNewName) {
    // Object 9 is free: a reference to it is no value.
    testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog >>");
    pdf.Obj(2,
            "<< /A /Heading /B /Heading /C /Fresh /D (Heading) /E 7 /F 9 0 R /G /Box /H /Heading >>");
    const std::string bytes = pdf.Build("/Root 1 0 R");
    const auto doc = SDFLinarDoc::OpenBuffer(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    Obj* dict = doc->GetObj(2);

    RoleNameSet used{"Heading", "Box", "Heading_1"};
    RoleRenameTable table;
    // Counts the deduplicator's answers: one per old name, however often met.
    int asked = 0;
    SimpleStringDeduplicator counting{[&](const std::string& name) {
        if (name.find('_') == std::string::npos) ++asked;
        return used.count(name) != 0;
    }};
    RenameNameValues rename(table, counting);

    std::map<std::string, std::string> after;
    // The values as stored: a reference stays a reference.
    std::vector<std::pair<std::string, Obj*>> entries;
    for (DictIterator it = dict->DictBegin(); it != dict->DictEnd(); ++it) {
        entries.emplace_back(it->first->GetName(), it->second);
    }
    Obj* free_ref = nullptr;
    for (const auto& [key, value] : entries) {
        if (key == "F") free_ref = value;
        rename(key.c_str(), value, [&, k = key](Obj* new_value) { dict->Put(Name(k), new_value); });
    }
    rename("Z", nullptr, [&](Obj*) { ADD_FAILURE() << "absent value renamed"; });

    auto name_at = [&](const char* key) {
        Obj* v = dict->FindObj(Name(key));
        return v && v->IsName() ? std::string(v->GetName()) : std::string("<not a name>");
    };
    EXPECT_EQ(name_at("A"), "Heading_2");
    EXPECT_EQ(name_at("B"), "Heading_2");
    EXPECT_EQ(name_at("H"), "Heading_2");
    EXPECT_EQ(name_at("C"), "Fresh");
    EXPECT_EQ(name_at("G"), "Box_1");
    EXPECT_EQ(asked, 3);  // Heading, Fresh, Box
    EXPECT_EQ(table, (RoleRenameTable{{"Box", "Box_1"}, {"Fresh", "Fresh"}, {"Heading", "Heading_2"}}));

    Obj* str = dict->FindObj(Name("D"));
    ASSERT_TRUE(str && str->IsString());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(str->GetBuffer()), str->Size()), "Heading");
    EXPECT_TRUE(dict->FindObj(Name("E"))->IsNumber());
    ASSERT_NE(free_ref, nullptr);
    EXPECT_TRUE(free_ref->IsFree());
}

}  // namespace
}  // namespace kzr::SDF
