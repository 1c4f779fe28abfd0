// Direct paths: finding a direct object inside its parent and following the
// same path in another copy of the parent.
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "SDF/Array.h"
#include "SDF/DirectPath.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/PathKeyedEntries.h"
#include "SDF/ObjVisitor.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SDFLimits.h"
#include "SDF/Str.h"
#include "TestStream.h"

namespace kzr::SDF {
namespace {

// Holds copies of the exception's texts, since the exception itself is gone once the handler ends.
struct Report {
    std::string message, condition, function, file;
};

// Runs the call and answers what it threw. If nothing was thrown all fields are empty, so a
// comparison with an expected message fails without a separate check.
Report ReportOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Common::Exception& e) {
        return {e.GetMessage(), e.GetConditionalExpression(), e.GetFunction(), e.GetFileName()};
    }
    return {};
}

// "K" for a dictionary step, "3" for an array step, joined by "/".
std::string Text(const DirectPath& path) {
    // The root gives an empty string, and an array step must carry no key, which is checked on the
    // way.
    std::string out;
    for (const DirectPathStep& step : path) {
        if (!out.empty()) out += "/";
        out += step.m_kind == Obj::e_dict ? step.m_key : std::to_string(step.m_index);
        EXPECT_TRUE(step.m_kind == Obj::e_dict || step.m_key.empty());
    }
    return out;
}

DirectPathStep Key(const char* key) {
    DirectPathStep step;
    step.m_kind = Obj::e_dict;
    step.m_key = key;
    return step;
}

// The index is signed and pointer-sized, so tests can also ask for negative places and ones beyond
// 32 bits.
DirectPathStep Index(std::ptrdiff_t index) {
    DirectPathStep step;
    step.m_kind = Obj::e_array;
    step.m_index = index;
    return step;
}

TEST(DirectPathFind, KeysAndIndexesFromTheIndirectParentDown) {
    SDFDoc doc;
    auto* dict = new Dict();
    auto* array = new Array();
    auto* target = new Number(2);
    array->PushBack(new Number(1));
    array->PushBack(target);
    dict->Put(Name("Kids"), array);
    // Visited before Kids, but without a match inside: the finished path must hold no trace of it.
    dict->Put(Name("A"), new Str("earlier in key order"));
    Indirect* parent = doc.GetImpl()->AddObj(dict);

    DirectPath path;
    FindDirectPath(parent, target, path);
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(path[0].m_kind, UInt32{Obj::e_dict});
    EXPECT_EQ(path[0].m_key, "Kids");
    EXPECT_EQ(path[1].m_kind, UInt32{Obj::e_array});
    EXPECT_EQ(path[1].m_index, 1);

    // The same place in a copy, and in the parent itself.
    std::unique_ptr<Obj> copy(dict->Clone());
    // The path starts at the parent's value, not at the Indirect around it. So it fits a bare
    // dictionary such as this clone as well as the Indirect used below.
    Obj* found = FollowDirectPath(copy.get(), path);
    ASSERT_NE(found, nullptr);
    EXPECT_NE(found, target);
    EXPECT_EQ(found->GetNumber(), 2);
    EXPECT_EQ(FollowDirectPath(parent, path), target);

    // The parent's value itself: an empty path; a direct parent works too.
    path.clear();
    FindDirectPath(parent, dict, path);
    EXPECT_TRUE(path.empty());
    // The path was just seen to be empty, so it needs no clearing before this search.
    FindDirectPath(dict, target, path);
    EXPECT_EQ(Text(path), "Kids/1");
}

TEST(DirectPathFind, StreamDictionariesAreEnteredAndReferencesAreNot) {
    SDFDoc doc;
    auto* other = new Dict();
    auto* behind_reference = new Number(5);
    // This number can be reached from the stream only through the reference under Ref, so the
    // search below must fail.
    other->Put(Name("X"), behind_reference);
    Indirect* referenced = doc.GetImpl()->AddObj(other);

    auto* stream = new test::TestStream();
    auto* in_stream = new Str("s");
    auto* filters = new Array();
    filters->PushBack(new Name("FlateDecode"));
    filters->PushBack(in_stream);
    stream->Put(Name("Filter"), filters);
    stream->Put(Name("Ref"), referenced);
    Indirect* parent = doc.GetImpl()->AddObj(stream);

    DirectPath path;
    FindDirectPath(parent, in_stream, path);
    EXPECT_EQ(Text(path), "Filter/1");
    EXPECT_EQ(FollowDirectPath(parent, path), in_stream);

    path.clear();
    // A failed search throws and leaves the path empty, with no steps from the places it tried.
    const Report r = ReportOf([&] { FindDirectPath(parent, behind_reference, path); });
    EXPECT_EQ(r.message, "Could not locate the object within its parent indirect object");
    EXPECT_EQ(r.condition, "v.m_done");
    EXPECT_EQ(r.function, "FindDirectPath");
    EXPECT_NE(r.file.find("DirectPath"), std::string::npos) << r.file;
    EXPECT_TRUE(path.empty());

    // The Indirect itself is not found either: it is not direct content.
    EXPECT_EQ(ReportOf([&] { FindDirectPath(parent, referenced, path); }).condition, "v.m_done");
}

// An array that shows one element at both of its indexes, as a direct object
// shared by two places would be seen.
class TwiceArray : public Array {
public:
    // The base array's own storage stays empty; the overrides below show the element twice.
    explicit TwiceArray(Obj* element) : m_element(element) {}
    UInt32 Size() const override { return 2; }
    Obj* GetAt(UInt32) const override { return m_element.get(); }

private:
    // One owner for an element seen at two indexes, so it is deleted once.
    std::unique_ptr<Obj> m_element;
};

TEST(DirectPathFind, TheFirstOccurrenceInVisitingOrderWins) {
    auto* shared = new Number(1);
    TwiceArray twice(shared);
    DirectPath path;
    FindDirectPath(&twice, shared, path);
    EXPECT_EQ(Text(path), "0");

    // Pre-order: an entry's whole content comes before the next entry.
    Dict dict;
    auto* deep = new Array();
    auto* target = new Number(3);
    // An empty array at index 0 has to be entered and left again before the target at index 1 is
    // met.
    deep->PushBack(new Array());
    deep->PushBack(target);
    dict.Put(Name("A"), deep);
    // An equal number one level higher: a search by value that went level by level would answer
    // "B" here.
    dict.Put(Name("B"), new Number(3));
    path.clear();
    FindDirectPath(&dict, target, path);
    EXPECT_EQ(Text(path), "A/1");
}

// An array nested depth levels deep; the innermost array is answered.
std::unique_ptr<Array> Nested(UInt32 depth, Obj*& innermost) {
    // Built from the inside out, each round wrapping what exists in a new array. A depth of 3
    // wraps twice, so the innermost array is at "0/0". The caller owns the outermost array, and
    // innermost is a bare pointer that is valid as long as that lives.
    auto outer = std::make_unique<Array>();
    innermost = outer.get();
    for (UInt32 i = 1; i < depth; ++i) {
        auto next = std::make_unique<Array>();
        // The new array takes over ownership, so the old outer pointer must let go first.
        next->PushBack(outer.release());
        outer = std::move(next);
    }
    return outer;
}

TEST(DirectPathFind, DeepParentsAreSearchedWithoutRecursionUpToTheBound) {
    Obj* innermost = nullptr;
    auto deep = Nested(kMaxNestingDepth, innermost);
    DirectPath path;
    FindDirectPath(deep.get(), innermost, path);
    // One step fewer than there are levels, because the outermost array is the starting point and
    // needs no step.
    EXPECT_EQ(path.size(), kMaxNestingDepth - 1);
    EXPECT_EQ(FollowDirectPath(deep.get(), path), innermost);

    auto too_deep = Nested(kMaxNestingDepth + 2, innermost);
    // The path still holds the steps of the successful search, which would spoil the check that it
    // is empty after the throw.
    path.clear();
    EXPECT_EQ(ReportOf([&] { FindDirectPath(too_deep.get(), innermost, path); }).message,
              "Exceeds maximum nesting level");
    EXPECT_TRUE(path.empty());
}

TEST(DirectPathFollow, StepsThatNoLongerFitGiveNone) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    auto* inner = new Dict();
    inner->Put(Name("K"), new Number(9));
    Indirect* inner_ref = impl.AddObj(inner);
    Indirect* freed = impl.AddObj(new Dict());
    auto holder = std::make_unique<Array>();
    Array* array = holder.get();
    array->PushBack(inner_ref);
    array->PushBack(freed);
    array->PushBack(new Number(0));
    // Freed after it was put in the array, so element 1 is a reference to an entry that has since
    // become free.
    impl.FreeObj(freed);

    struct Case {
        const char* what;
        DirectPath path;
        const char* result;  // the number found, "none", or the object itself
    };
    // Element 0 leads to a dictionary with K = 9, element 1 to the free entry, and element 2 is
    // the number 0. A wrong turn thus shows as a different result: {Index(0), Key("K")} gives "9",
    // while {Index(2), Index(0)} stops at a number that has no children.
    const Case cases[] = {
        {"an empty path answers the object", {}, "self"},
        {"a reference on the way is followed", {Index(0), Key("K")}, "9"},
        {"a missing key", {Index(0), Key("L")}, "none"},
        {"a key step on an array", {Key("K")}, "none"},
        {"an index step on a dictionary", {Index(0), Index(0)}, "none"},
        {"a free entry", {Index(1), Key("K")}, "none"},
        {"a step after a number", {Index(2), Index(0)}, "none"},
        {"a step after nothing", {Index(0), Key("L"), Key("M")}, "none"},
    };
    for (const Case& c : cases) {
        Obj* found = FollowDirectPath(array, c.path);
        // The start object is compared first because it is an array, and asking it for a number
        // would be wrong.
        const std::string result =
            found == array ? "self" : !found ? "none" : std::to_string(int(found->GetNumber()));
        EXPECT_EQ(result, c.result) << c.what;
    }
    EXPECT_EQ(FollowDirectPath(nullptr, {}), nullptr);

    // Unlike a missing key, an index outside the array throws. 3 is one past the last of three
    // elements. The low 32 bits of 1 << 40 are all zero, so an index cut to 32 bits before the
    // range check would wrongly find element 0.
    for (std::ptrdiff_t index : {std::ptrdiff_t{3}, std::ptrdiff_t{-1}, std::ptrdiff_t{1} << 40}) {
        EXPECT_EQ(ReportOf([&] { FollowDirectPath(array, {Index(index)}); }).message,
                  "Array::GetAt - Index is out of range")
            << index;
    }
}

// The first step that differs decides, and there a key comes before an index. So A/B/0 sorts
// before A/3 although it is longer; length matters only when one path is the beginning of the
// other.
TEST(DirectPathOrder, StepsByKindThenKeyOrIndexAndAPrefixFirst) {
    const struct {
        DirectPath a, b;
        bool less;  // a < b; b < a is checked as false whenever this is true
    } cases[] = {
        {{Key("A"), Key("B")}, {Key("A"), Key("B"), Index(0)}, true},
        {{Key("A"), Key("B")}, {Key("A"), Index(3)}, true},
        {{Key("A"), Key("B"), Index(0)}, {Key("A"), Index(3)}, true},
        {{}, {Index(0)}, true},
        // Byte-wise: capitals before small letters, a shorter key first.
        {{Key("Z")}, {Key("a")}, true},
        {{Key("F")}, {Key("F1")}, true},
        // Numerically, not as text.
        {{Index(2)}, {Index(10)}, true},
        {{Key("A"), Index(1)}, {Key("A"), Index(1)}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a < c.b, c.less);
        // The order must hold in one direction only, as sorted containers require. The equal pair
        // is less in neither, so its reverse needs no check.
        if (c.less) {
            EXPECT_FALSE(c.b < c.a);
        }
    }
    // Owners come before paths.
    Indirect first(nullptr, nullptr, 0, 1, 0, 0), second(nullptr, nullptr, 0, 2, 0, 0);
    // The built-in < on pointers to unrelated objects has no specified result; std::less gives a
    // total order. Which of the two is lower depends on where they were placed, so it is found out
    // here.
    const Indirect* low = std::less<const Indirect*>()(&first, &second) ? &first : &second;
    const Indirect* high = low == &first ? &second : &first;
    // By path alone the empty one would come first, being a prefix of the other. The expected
    // result is the opposite, so it can come only from the owners.
    EXPECT_TRUE((PathKey{low, {Index(9)}} < PathKey{high, {}}));
    EXPECT_FALSE((PathKey{high, {}} < PathKey{low, {Index(9)}}));
}

}  // namespace
}  // namespace kzr::SDF
