// Entries of one object or an array of objects, and the first key of a map
// range that another map lacks.
#include "SDF/ObjEntryValues.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"

namespace kzr::SDF {
namespace {

std::vector<std::string> Visits(Obj& dict, const char* key) {
    std::vector<std::string> seen;
    ForEachValue(dict, Name(key), [&seen](Obj* value, UInt32 index) {
        seen.push_back(std::to_string(index) + ":" + (value->IsNumber() ? std::to_string(int(value->GetNumber()))
                                                                         : std::string(value->IsArray() ? "array" : "other")));
    });
    return seen;
}

TEST(ForEachValue, VisitsOneObjectOrEachElement) {
    SDFDoc doc;
    Obj* dict = SDFDoc::CreateIndirectDict(doc);
    dict->Put(Name("One"), new Number(7));
    auto* arr = new Array();
    for (int v : {1, 2, 3}) arr->PushBack(new Number(v));
    dict->Put(Name("Many"), arr);
    Obj* shared = SDFDoc::CreateIndirectArray(doc);
    shared->PushBack(new Number(9));
    dict->Put(Name("Ref"), shared);
    dict->Put(Name("Nothing"), new Null());
    dict->Put(Name("Empty"), new Array());

    EXPECT_EQ(Visits(*dict, "One"), (std::vector<std::string>{"0:7"}));
    EXPECT_EQ(Visits(*dict, "Many"), (std::vector<std::string>{"0:1", "1:2", "2:3"}));
    EXPECT_EQ(Visits(*dict, "Ref"), (std::vector<std::string>{"0:9"}));
    EXPECT_TRUE(Visits(*dict, "Nothing").empty());
    EXPECT_TRUE(Visits(*dict, "Empty").empty());
    EXPECT_TRUE(Visits(*dict, "Absent").empty());

    std::vector<double> values;
    ForEachValueInto(*dict, Name("Many"), [&values](Obj* value) { values.push_back(value->GetNumber()); });
    EXPECT_EQ(values, (std::vector<double>{1, 2, 3}));

    // An empty callback fails only when there is something to visit.
    EXPECT_NO_THROW(ForEachValue(*dict, Name("Absent"), EntryValueCallback()));
    EXPECT_THROW(ForEachValue(*dict, Name("One"), EntryValueCallback()), std::bad_function_call);
    EXPECT_THROW(ForEachValueInto(*dict, Name("Many"), std::function<void(Obj*)>()), std::bad_function_call);
}

TEST(FirstKeyMissingFrom, StopsAtTheFirstKeyTheOtherMapLacks) {
    using Map = std::map<int, int>;
    struct Case {
        Map range, other;
        int expected;  // key found, or -1 for the range end
    };
    const Case cases[] = {
        {{{1, 0}, {2, 0}}, {}, 1},                      // other empty: the first element
        {{}, {}, -1},                                   // both empty: the end
        {{{1, 0}, {2, 0}, {4, 0}}, {{1, 0}, {2, 0}, {3, 0}}, 4},
        {{{1, 0}, {2, 0}}, {{0, 0}, {1, 0}, {2, 0}, {5, 0}}, -1},
        {{{3, 0}}, {{1, 0}, {5, 0}}, 3},               // lower bound past it
        {{{9, 0}}, {{1, 0}, {5, 0}}, 9},               // lower bound at the end
    };
    for (const Case& c : cases) {
        const auto found = FirstKeyMissingFrom(c.range.begin(), c.range.end(), c.other);
        EXPECT_EQ(found == c.range.end() ? -1 : found->first, c.expected);
    }
    // The other map's own ordering decides.
    const std::map<int, int, std::greater<int>> descending = {{3, 0}, {2, 0}};
    const Map range = {{2, 0}, {3, 0}, {4, 0}};
    EXPECT_EQ(FirstKeyMissingFrom(range.begin(), range.end(), descending)->first, 4);
}

}  // namespace
}  // namespace kzr::SDF
