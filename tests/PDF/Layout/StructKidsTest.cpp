// Marked-content ids added to a structure element's kids: the first id of a
// write goes to the front of an existing "K", the rest after everything.
#include "PDF/Layout/StructKids.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {
namespace {

using SDF::Obj;
using SDF::SDFDoc;

// The kids as text: numbers as themselves, a dictionary as its /Type.
std::string Kids(Obj& element) {
    Obj* k = element.FindObj(SDF::Name("K"));
    if (!k) return "none";
    if (!k->IsArray()) return "no array";
    std::string text;
    for (UInt32 i = 0; i < k->Size(); ++i) {
        Obj* kid = k->GetAt(i);
        if (!text.empty()) text += ' ';
        if (kid->IsNumber()) {
            text += std::to_string(static_cast<int>(kid->GetNumber()));
        } else if (Obj* type = kid->IsDict() ? kid->FindObj(SDF::Name("Type")) : nullptr; type && type->IsName()) {
            text += type->GetName();
        } else {
            text += '?';
        }
    }
    return "[" + text + "]";
}

TEST(StructKids, FirstIdInFrontOfTheOldKidsTheRestAppended) {
    struct Case {
        const char* what;
        void (*k)(Obj& element);  // the element's "K" before
        std::vector<UInt32> ids;
        std::string kids;
    };
    const Case cases[] = {
        {"no K", [](Obj&) {}, {7, 8}, "[7 8]"},
        {"an array", [](Obj& e) { SDF::PushBackNumber(*SDF::PutArray(e, "K"), 5); }, {7, 8}, "[7 5 8]"},
        {"an empty array", [](Obj& e) { SDF::PutArray(e, "K"); }, {7, 8}, "[7 8]"},
        // A single kid that is no array is kept, not dropped.
        {"a single number", [](Obj& e) { SDF::PutNumberByName(e, "K", 5); }, {7, 8, 9}, "[7 5 8 9]"},
        {"a single reference",
         [](Obj& e) { SDF::PutName(*SDF::PutDict(e, "K"), "Type", "MCR"); }, {7}, "[7 MCR]"},
        {"no ids", [](Obj& e) { SDF::PushBackNumber(*SDF::PutArray(e, "K"), 5); }, {}, "[5]"},
        {"no ids and no K", [](Obj&) {}, {}, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SDFDoc doc;
        Obj* element = SDFDoc::CreateIndirectDict(doc);
        c.k(*element);
        Obj* slot = nullptr;
        AddStructKids(*element, slot, c.ids.data(), static_cast<UInt32>(c.ids.size()));
        EXPECT_EQ(Kids(*element), c.kids);
        EXPECT_EQ(slot != nullptr, !c.ids.empty());
    }
}

TEST(StructKids, TheSlotDecidesWhereTheNextIdsGo) {
    SDFDoc doc;
    Obj* element = SDFDoc::CreateIndirectDict(doc);
    SDF::PushBackNumber(*SDF::PutArray(*element, "K"), 5);
    Obj* slot = nullptr;
    const UInt32 first[] = {7}, second[] = {8, 9}, later[] = {1, 2};
    AddStructKids(*element, slot, first, 1);
    AddStructKids(*element, slot, second, 2);  // the same write: appended
    EXPECT_EQ(Kids(*element), "[7 5 8 9]");
    EXPECT_EQ(slot, element->FindObj(SDF::Name("K")));
    Obj* fresh = nullptr;
    AddStructKids(*element, fresh, later, 2);  // another write: in front again
    EXPECT_EQ(Kids(*element), "[1 7 5 8 9 2]");
}

}  // namespace
}  // namespace kzr::PDF
