// Name and number trees: key order, search, walk, insertion with node
// splits, the limits helpers, and damaged trees (loops, absurd depth, lying
// or missing limits, keys of the wrong kind, odd leaf arrays).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/NNTreeCheck.h"
#include "SDF/NNTreeIterator.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFLimits.h"
#include "SDF/Str.h"

namespace kzr::SDF {
namespace {

// What a call threw, as text. Both strings stay empty when it threw nothing, so a check against an
// expected message also fails for a call that went through.
struct Report {
    std::string message;
    std::string function;
};

// Catches only Common::Exception and copies its texts into strings before the exception goes away.
// Anything else thrown passes on to the test framework and fails the test there.
Report ReportOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Common::Exception& e) {
        return {e.GetMessage(), e.GetFunction()};
    }
    return {};
}

// The messages are compared word for word, so a change of wording in the tree code has to be made
// here too.
constexpr char kOdd[] = "The size of Names/Nums array in the name/number tree is not an even number";
constexpr char kTooDeep[] = "The name/number tree is nested too deeply";
constexpr char kLoop[] = "The kids of the name/number tree form a loop";

// The small makers below return bare new objects. Whoever receives one has to take it over: a
// container it is stored in, or a unique_ptr in the test.
Obj* N(double v) { return new Number(v); }
// The length comes from the std::string, so zero bytes survive. A plain literal would end at its
// first zero byte on the way into the string, which is why such keys are built as std::string(n,
// '\0').
Obj* S(const std::string& s) {
    return new Str(reinterpret_cast<const UInt8*>(s.data()), static_cast<UInt32>(s.size()));
}
Obj* Arr(std::initializer_list<Obj*> items) {
    auto* a = new Array();
    for (Obj* o : items) a->PushBack(o);
    return a;
}
// Reads by size and not up to a terminator, so keys with zero bytes inside compare in full.
std::string Text(const Obj* str) {
    return std::string(reinterpret_cast<const char*>(str->GetBuffer()), str->Size());
}

// Nodes of hand-built trees in one document.
class Trees {
public:
    Indirect* Node() { return SDFDoc::CreateIndirectDict(doc); }
    // A node with the given entries (each value passes to the node).
    Indirect* Node(std::initializer_list<std::pair<const char*, Obj*>> entries) {
        Indirect* n = Node();
        for (const auto& e : entries) n->Put(Name(e.first), e.second);
        return n;
    }
    SDFDoc doc;
};

// The shape of a tree after insertions: order and "Limits" right (see
// NNTreeCheck.h), every node within the size limit.
test::TreeShape Checked(Obj* root, bool is_name_tree) {
    test::TreeShape shape = test::ShapeOf(root, is_name_tree);
    EXPECT_EQ(shape.problem, "");
    // A leaf array holds a key and a value for each pair, so pairs count double against the limit
    // on array elements, while a kid counts once: 20 pairs fill a leaf just as 40 kids fill an
    // inner node.
    EXPECT_LE(2 * std::max(shape.max_pairs, shape.root_pairs), NNTreeIterator::kMaxNodeSize);
    EXPECT_LE(std::max(shape.max_kids, shape.root_kids), NNTreeIterator::kMaxNodeSize);
    return shape;
}

// Keys of a walk from Begin through Next.
std::vector<Obj*> Walk(Obj* root, bool is_name_tree) {
    std::vector<Obj*> keys;
    for (NNTreeIterator it = NNTreeIterator::Begin(root, is_name_tree); !it.IsEnd(); it.Next()) {
        keys.push_back(it.Key());
    }
    return keys;
}

// Key order --------------------------------------------------------------------------

// Every form of the comparison on a pair of keys: the general one and, with
// either side given as a plain value or bytes, the number and string forms.
std::vector<int> AllForms(const Obj& a, const Obj& b) {
    std::vector<int> out = {CompareKeys(a, b)};
    if (a.IsNumber()) out.push_back(CompareKeys(a.GetNumber(), b));
    if (b.IsNumber()) out.push_back(CompareKeys(a, b.GetNumber()));
    if (a.IsString()) out.push_back(CompareKeys(a.GetBuffer(), a.Size(), b));
    if (b.IsString()) out.push_back(CompareKeys(a, b.GetBuffer(), b.Size()));
    return out;
}

// The two sides are functions and not objects, so the table owns nothing. Each test run makes its
// own pair and frees it.
struct OrderCase {
    const char* what;
    std::function<Obj*()> a;
    std::function<Obj*()> b;
    int result;  // exact: callers use the sign, but the byte difference is kept
};

// The first differing byte decides before the length does and its difference is the result: 0xFF
// against 0x7F gives 255 - 127 = 0x80 although the second key is longer. When one key is a prefix
// of the other the result is just -1 or 1, and numbers also give only -1, 0 or 1.
const OrderCase kOrderCases[] = {
    {"prefix first", [] { return S("ab"); }, [] { return S("abc"); }, -1},
    {"later byte", [] { return S("b"); }, [] { return S("a"); }, 1},
    {"byte difference", [] { return S("az"); }, [] { return S("aa"); }, 25},
    {"bytes are unsigned", [] { return S("\xFF"); }, [] { return S("\x7F" "zzz"); }, 0x80},
    {"0xFF after 0x41", [] { return S("A"); }, [] { return S("\xFF"); }, 0x41 - 0xFF},
    {"empty equals empty", [] { return S(""); }, [] { return S(""); }, 0},
    {"empty first is least", [] { return S(""); }, [] { return S(std::string(1, '\0')); }, -1},
    {"empty second", [] { return S("a"); }, [] { return S(""); }, 1},
    {"zero byte before a longer key", [] { return S(std::string(1, '\0')); }, [] { return S(std::string(2, '\0')); }, -1},
    {"same bytes", [] { return S("key"); }, [] { return S("key"); }, 0},
    {"3 and 3.0 are one key", [] { return N(3); }, [] { return N(3.0); }, 0},
    {"numbers by value, not truncated", [] { return N(3); }, [] { return N(3.5); }, -1},
    {"negative numbers", [] { return N(-1); }, [] { return N(-2); }, 1},
    {"far apart numbers give 1", [] { return N(1e9); }, [] { return N(-1e9); }, 1},
    // NaN equals only NaN and orders after every number, so that it is one
    // key of its own rather than equal to all.
    {"NaN after a number", [] { return N(std::nan("")); }, [] { return N(1e300); }, 1},
    {"NaN after infinity", [] { return N(std::nan("")); }, [] { return N(HUGE_VAL); }, 1},
    {"NaN equals NaN", [] { return N(std::nan("")); }, [] { return N(-std::nan("")); }, 0},
};

class TreeKeyOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(TreeKeyOrder, EveryFormGivesTheSameResult) {
    const OrderCase& c = GetParam();
    std::unique_ptr<Obj> a(c.a());
    std::unique_ptr<Obj> b(c.b());
    for (int r : AllForms(*a, *b)) EXPECT_EQ(r, c.result) << c.what;
    // Swapping the sides has to negate the exact value and not only the sign: "az" against "aa"
    // gives 25, so "aa" against "az" must give -25.
    for (int r : AllForms(*b, *a)) EXPECT_EQ(r, -c.result) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Keys, TreeKeyOrder, ::testing::ValuesIn(kOrderCases));

// The first side chooses how both are read. A number there asks the second for GetNumber; any
// other first side, even a Name, is taken as bytes and leads to GetBuffer. So the same two keys
// fail with different messages depending on their order.
TEST(TreeKeys, KeysOfDifferentKindsFailNamingTheCall) {
    Number n(1);
    Str s("a");
    Name name("a");
    const UInt8 bytes[] = {'a'};
    constexpr char kNumber[] = "GetNumber() can't be invoked on Obj of this type.";
    constexpr char kBuffer[] = "GetBuffer() can't be invoked on Obj of this type.";
    const struct {
        const char* what;
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {"number, string", [&] { CompareKeys(n, s); }, kNumber},
        {"string, number", [&] { CompareKeys(s, n); }, kBuffer},
        {"name, string", [&] { CompareKeys(name, s); }, kBuffer},
        {"value, string", [&] { CompareKeys(1.0, s); }, kNumber},
        {"string, value", [&] { CompareKeys(s, 1.0); }, kBuffer},
        {"name, value", [&] { CompareKeys(name, 1.0); }, kBuffer},
        {"bytes, number", [&] { CompareKeys(bytes, 1, n); }, kBuffer},
        {"number, bytes", [&] { CompareKeys(n, bytes, 1); }, kNumber},
        {"name, bytes", [&] { CompareKeys(name, bytes, 1); }, kBuffer},
    };
    for (const auto& c : cases) {
        const Report r = ReportOf(c.call);
        EXPECT_EQ(r.message, c.message) << c.what;
        EXPECT_EQ(r.function, "IllegalFunctionException") << c.what;
    }
}

TEST(TreeKeys, InsertKeyValueKeepsPairsInOrder) {
    Array arr;
    arr.PushBack(S("a"));
    arr.PushBack(N(1));
    arr.PushBack(S("c"));
    arr.PushBack(N(3));
    // Prints the array as keys and values in turn, each followed by a space, with numbers cut to
    // whole ones. An empty key shows up as a lone space, which is why the last expected text
    // starts with one.
    auto texts = [&] {
        std::string out;
        for (UInt32 i = 0; i < arr.Size(); ++i) {
            Obj* o = arr.GetAt(i);
            out += o->IsString() ? Text(o) : std::to_string(static_cast<int>(o->GetNumber()));
            out += ' ';
        }
        return out;
    };
    Str b("b");
    Obj* two = N(2);
    // The new pair goes in front of the first greater key: "b" lands before "c", so its key is
    // element 2 and its value element 3.
    InsertKeyValue(arr, b, two);
    EXPECT_EQ(texts(), "a 1 b 2 c 3 ");
    EXPECT_EQ(arr.GetAt(3), two);  // the value itself is stored
    EXPECT_NE(arr.GetAt(2), &b);   // the key is cloned
    Str c("c");
    // An equal key replaces the value in place and adds no pair, so 3 becomes 30 and the array
    // keeps its length.
    InsertKeyValue(arr, c, N(30));
    EXPECT_EQ(texts(), "a 1 b 2 c 30 ");
    Str d("d");
    InsertKeyValue(arr, d, N(4));
    EXPECT_EQ(texts(), "a 1 b 2 c 30 d 4 ");
    EXPECT_NE(arr.GetAt(6), &d);
    Str first("");
    // The empty string is less than every other string, so this pair goes to the very front and
    // moves all others by two elements.
    InsertKeyValue(arr, first, N(0));
    EXPECT_EQ(texts(), " 0 a 1 b 2 c 30 d 4 ");

    // Number keys the same way; a key of the other kind fails before any change.
    Array nums;
    for (double k : {2.0, 4.0}) {
        // The key is a temporary that dies at the end of the statement. That works only because
        // InsertKeyValue stores a clone of the key; the value, in contrast, is handed over and
        // must be a new object.
        InsertKeyValue(nums, Number(k), N(k * 10));
    }
    InsertKeyValue(nums, Number(3), N(30));
    // Equal by value to the stored 4, so it overwrites 40 with 41. Keys 2, 3 and 4 make three
    // pairs, hence six elements.
    InsertKeyValue(nums, Number(4.0), N(41));
    EXPECT_EQ(nums.Size(), 6u);
    EXPECT_EQ(nums.GetAt(2)->GetNumber(), 3);
    EXPECT_EQ(nums.GetAt(5)->GetNumber(), 41);
    // A refused insertion does not take the value, so the test keeps ownership. If the array did
    // take it, both would free the same object.
    std::unique_ptr<Obj> spare(N(0));
    EXPECT_EQ(ReportOf([&] { InsertKeyValue(nums, Str("x"), spare.get()); }).message,
              "GetNumber() can't be invoked on Obj of this type.");
    EXPECT_EQ(nums.Size(), 6u);
}

// The three forms of ExtendLimits on number limits [1 9] and string limits
// [(b) (m)]: a key inside or equal to a limit changes nothing (the very
// same elements stay); one outside replaces only its end, with a new object
// of the key's kind and value.
TEST(TreeKeys, ExtendLimitsReplacesOneEndAtMost) {
    // Selects which overload gets the key: the general one on an Obj, the one on a plain number,
    // or the one on bytes and a length.
    enum Form { kGeneral, kValue, kBytes };
    const struct {
        Form form;
        std::string key;  // a number's text for number limits
        std::string lo, hi;
    } cases[] = {
        {kGeneral, "5", "1", "9"},   {kGeneral, "1", "1", "9"},   {kGeneral, "0", "0", "9"},
        {kGeneral, "12", "1", "12"}, {kValue, "9", "1", "9"},     {kValue, "-3", "-3", "9"},
        {kValue, "9.5", "1", "9.5"}, {kGeneral, "c", "b", "m"},   {kGeneral, "b", "b", "m"},
        {kGeneral, "a", "a", "m"},   {kBytes, "m", "b", "m"},     {kBytes, "ba", "b", "m"},
        {kBytes, "", "", "m"},       {kBytes, "mm", "b", "mm"},   {kBytes, "\xFF", "b", "\xFF"},
    };
    auto text = [](const Obj* o) {
        if (!o->IsNumber()) return Text(o);
        std::ostringstream out;
        out << o->GetNumber();
        return out.str();
    };
    for (const auto& c : cases) {
        const bool numbers = std::isdigit(static_cast<unsigned char>(c.lo.back())) != 0;
        Dict node;
        Obj* limits = node.Put(Name("Limits"), numbers ? Arr({N(1), N(9)}) : Arr({S("b"), S("m")}))->second;
        Obj* const before[] = {limits->GetAt(0), limits->GetAt(1)};
        // The old texts are taken before the call because an element may be replaced by it.
        // Afterwards the pointers in before are only compared as addresses and no longer followed.
        const std::string was[] = {text(before[0]), text(before[1])};
        std::unique_ptr<Obj> key(numbers ? N(std::stod(c.key)) : S(c.key));
        switch (c.form) {
        case kGeneral: ExtendLimits(node, *key); break;
        case kValue: ExtendLimits(node, key->GetNumber()); break;
        case kBytes: ExtendLimits(node, key->GetBuffer(), key->Size()); break;
        }
        const std::string want[] = {c.lo, c.hi};
        for (UInt32 i = 0; i < 2; ++i) {
            Obj* now = limits->GetAt(i);
            EXPECT_EQ(text(now), want[i]) << c.key << " element " << i;
            EXPECT_EQ(now->IsNumber(), numbers) << c.key;
            EXPECT_NE(now, key.get()) << c.key;  // a copy, never the key itself
            // An element must be the same object exactly when its text was to stay the same. For
            // key 12 on [1 9], element 0 is still the old object, and element 1 is a new one
            // holding 12.
            EXPECT_EQ(now == before[i], was[i] == want[i]) << c.key << " element " << i;
        }
        EXPECT_EQ(limits->Size(), 2u);
    }
    // ExtendLimits does not create limits. A node without them is an error in both the general and
    // the number form.
    Dict bare;
    EXPECT_EQ(ReportOf([&] { ExtendLimits(bare, Number(1)); }).message,
              "The dictionary does not contain required key: Limits");
    EXPECT_EQ(ReportOf([&] { ExtendLimits(bare, 1.0); }).message,
              "The dictionary does not contain required key: Limits");
    Dict strings;
    strings.Put(Name("Limits"), Arr({S("b"), S("m")}));
    EXPECT_EQ(ReportOf([&] { ExtendLimits(strings, 1.0); }).message,
              "GetNumber() can't be invoked on Obj of this type.");
}

// The first amount goes to element 0 and the second to element 1: [1 5] with -1 and 2 becomes [0
// 7]. An element that is no number is passed over while the other still moves. An array of another
// length, an object that is no array, or a null pointer is left alone without an error.
TEST(TreeKeys, AddToLimitsTouchesOnlyNumbersOfATwoElementArray) {
    std::unique_ptr<Obj> pair(Arr({N(1), N(5)}));
    AddToLimits(pair.get(), -1, 2);
    EXPECT_EQ(pair->GetAt(0)->GetNumber(), 0);
    EXPECT_EQ(pair->GetAt(1)->GetNumber(), 7);

    std::unique_ptr<Obj> mixed(Arr({S("a"), N(5)}));
    AddToLimits(mixed.get(), 3, 3);
    EXPECT_EQ(Text(mixed->GetAt(0)), "a");
    EXPECT_EQ(mixed->GetAt(1)->GetNumber(), 8);

    std::unique_ptr<Obj> three(Arr({N(1), N(2), N(3)}));
    AddToLimits(three.get(), 3, 3);
    EXPECT_EQ(three->GetAt(0)->GetNumber(), 1);
    Number not_array(4);
    AddToLimits(&not_array, 3, 3);
    EXPECT_EQ(not_array.GetNumber(), 4);
    AddToLimits(nullptr, 3, 3);
}

// Searching and walking ------------------------------------------------------------

TEST(NNTreeSearch, SingleLeafHitsMissesAndNullValues) {
    Trees t;
    Indirect* root = t.Node({{"Names", Arr({S("a"), N(1), S("c"), N(3), S("n"), new Null()})}});
    NNTreeIterator hit = NNTreeIterator::FindImplNames(root, StringRef("c"));
    ASSERT_FALSE(hit.IsEnd());
    EXPECT_EQ(Text(hit.Key()), "c");
    EXPECT_EQ(hit.Value()->GetNumber(), 3);
    // The position has one index per level, so a root that is itself a leaf gives one. The index
    // counts array elements and not pairs: "c" is the second pair but stands at element 2.
    EXPECT_EQ(hit.GetPos().size(), 1u);
    EXPECT_EQ(hit.GetPos().back(), 2);

    EXPECT_TRUE(NNTreeIterator::FindImplNames(root, StringRef("b")).IsEnd());
    EXPECT_TRUE(NNTreeIterator::FindImplNames(root, StringRef("n")).IsEnd());  // null value
    EXPECT_TRUE(NNTreeIterator::FindImplNames(nullptr, StringRef("a")).IsEnd());
    // A name-tree search does not read "Nums".
    EXPECT_TRUE(NNTreeIterator::FindImpl(root, 1).IsEnd());
}

TEST(NNTreeSearch, BeginSkipsLeavesWhoseFirstValueIsNull) {
    Trees t;
    Indirect* l1 = t.Node({{"Limits", Arr({N(1), N(1)})}, {"Nums", Arr({N(1), new Null()})}});
    Indirect* l2 = t.Node({{"Limits", Arr({N(4), N(6)})}, {"Nums", Arr({N(4), S("x"), N(6), S("y")})}});
    Indirect* empty = t.Node({{"Limits", Arr({N(7), N(7)})}, {"Nums", Arr({})}});
    Indirect* root = t.Node({{"Kids", Arr({l1, empty, l2})}});
    NNTreeIterator it = NNTreeIterator::Begin(root, false);
    ASSERT_FALSE(it.IsEnd());
    EXPECT_EQ(it.Key()->GetNumber(), 4);
    EXPECT_EQ(it.GetPos().size(), 2u);
    // The index among the kids is 2 because both leaves before l2 are passed over: l1 for its null
    // value and the other for having no pairs.
    EXPECT_EQ(it.GetPos()[0], 2);
    // The same tree read as a name tree holds nothing, since its leaves have "Nums" and no
    // "Names". The result is the end and not an error.
    EXPECT_TRUE(NNTreeIterator::Begin(root, true).IsEnd());
}

TEST(NNTreeWalk, NextCrossesLeavesSkipsEmptyOnesAndEnds) {
    Trees t;
    Indirect* l1 = t.Node({{"Limits", Arr({N(1), N(2)})}, {"Nums", Arr({N(1), S("a"), N(2), S("b")})}});
    std::vector<Obj*> kids = {l1};
    // Many empty leaves in a row: skipped without recursion.
    for (int i = 0; i < 5000; ++i) {
        kids.push_back(t.Node({{"Limits", Arr({N(3), N(3)})}, {"Nums", Arr({})}}));
    }
    // An inner node without kids is to be skipped like an empty leaf, although it has no pair
    // array at all.
    Indirect* inner = t.Node({{"Limits", Arr({N(3), N(3)})}, {"Kids", Arr({})}});
    kids.push_back(inner);
    Indirect* l2 = t.Node({{"Limits", Arr({N(5), N(5)})}, {"Nums", Arr({N(5), new Null()})}});
    kids.push_back(l2);
    auto* kid_arr = new Array();
    for (Obj* k : kids) kid_arr->PushBack(k);
    Indirect* root = t.Node({{"Kids", kid_arr}});

    NNTreeIterator it = NNTreeIterator::Begin(root, false);
    std::vector<double> seen;
    NNTreeIterator last;
    for (; !it.IsEnd(); it.Next()) {
        seen.push_back(it.Key()->GetNumber());
        // Copied before Next moves on, so after the loop it still stands on the last pair, key 5,
        // while it has reached the end. Copies move independently of each other.
        last = it;
    }
    // Next does not skip null values.
    EXPECT_EQ(seen, (std::vector<double>{1, 2, 5}));
    EXPECT_TRUE(it == NNTreeIterator(false));
    EXPECT_TRUE(it == NNTreeIterator(true));  // the kind is not compared
    // Next on an iterator at the end is allowed and leaves it there.
    it.Next();
    EXPECT_TRUE(it.IsEnd());
    EXPECT_FALSE(last == it);
    NNTreeIterator copy = last;
    EXPECT_TRUE(copy == last);
    copy.Next();
    EXPECT_TRUE(copy.IsEnd());
}

TEST(NNTreeWalk, AccessorsReportTheEndAndCorruptPositions) {
    Trees t;
    NNTreeIterator end(true);
    const Report at_end = ReportOf([&] { end.Key(); });
    EXPECT_EQ(at_end.message, "Dereferencing NULL Name/NumberTreeIterator");
    EXPECT_EQ(at_end.function, "Key");
    EXPECT_EQ(ReportOf([&] { end.Value(); }).function, "Value");

    // A leaf array cut short under a standing iterator: [(a) 1 (b)] at 2.
    Indirect* root = t.Node({{"Names", Arr({S("a"), N(1), S("b"), N(2)})}});
    NNTreeIterator it = NNTreeIterator::Begin(root, true);
    it.Next();
    ASSERT_EQ(it.GetPos().back(), 2);
    // Removes the value of "b" and leaves [(a) 1 (b)]. The iterator stands on element 2, where the
    // key still exists, yet Key fails like Value: both want the whole pair to be there.
    root->FindObj(Name("Names"))->EraseAt(3);
    EXPECT_EQ(ReportOf([&] { it.Key(); }).message, "Name/NumberTreeIterator is corrupt");
    EXPECT_EQ(ReportOf([&] { it.Value(); }).message, "Name/NumberTreeIterator is corrupt");

    // A leaf of one element reached by Next.
    Indirect* l1 = t.Node({{"Limits", Arr({S("a"), S("a")})}, {"Names", Arr({S("a"), N(1)})}});
    // Next enters this leaf without an error and IsEnd is false, although its key has no value.
    // The damage is reported only when the entry is read.
    Indirect* l2 = t.Node({{"Limits", Arr({S("b"), S("b")})}, {"Names", Arr({S("b")})}});
    Indirect* two = t.Node({{"Kids", Arr({l1, l2})}});
    NNTreeIterator walk = NNTreeIterator::Begin(two, true);
    walk.Next();
    ASSERT_FALSE(walk.IsEnd());
    EXPECT_EQ(ReportOf([&] { walk.Key(); }).message, "Name/NumberTreeIterator is corrupt");
}

// Damaged trees -----------------------------------------------------------------------

TEST(NNTreeDamaged, OddLeafArraysFailSearchBeginAndInsert) {
    Trees t;
    Indirect* root = t.Node({{"Names", Arr({S("a"), N(1), S("b")})}});
    // The search asks for "a", whose own pair is intact. It fails all the same, because the length
    // of the whole array is checked before a hit is returned. Begin reports the same function name
    // as the search.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { NNTreeIterator::FindImplNames(root, StringRef("a")); },
             [&] { NNTreeIterator::Begin(root, true); }}) {
        const Report r = ReportOf(call);
        EXPECT_EQ(r.message, kOdd);
        EXPECT_EQ(r.function, "FindImpl");
    }
    // The value is a fresh node of the document, which keeps it when the insertion is refused. A
    // direct object from N or S would have to be freed by the test.
    const Report put = ReportOf([&] { NNTreeIterator::PutNode(root, StringRef("c"), t.Node()); });
    EXPECT_EQ(put.message, kOdd);
    EXPECT_EQ(put.function, "PutNode");
    EXPECT_EQ(root->FindObj(Name("Names"))->Size(), 3u);
}

TEST(NNTreeDamaged, KeysOfTheWrongKind) {
    Trees t;
    // The bad key is the second one. A search reads keys only until it can decide, so "a" is found
    // before the number is reached, while "b" has to read it and fails.
    Indirect* names = t.Node({{"Names", Arr({S("a"), N(1), N(7), N(2)})}});
    EXPECT_FALSE(NNTreeIterator::FindImplNames(names, StringRef("a")).IsEnd());  // stops before
    EXPECT_EQ(ReportOf([&] { NNTreeIterator::FindImplNames(names, StringRef("b")); }).message,
              "Wrong type of the the key in the name/number tree");

    Indirect* nums = t.Node({{"Nums", Arr({N(1), S("a"), S("x"), S("b")})}});
    EXPECT_EQ(ReportOf([&] { NNTreeIterator::FindImpl(nums, 5); }).message,
              "Wrong type of the the key in the name/number tree");
    // Search and insertion meet the same string key but fail differently: the search has its own
    // message for a key of the wrong kind, while the insertion lets the comparison fail with the
    // stored key on the left.
    EXPECT_EQ(ReportOf([&] { NNTreeIterator::PutNode(nums, Number(5), t.Node()); }).message,
              "GetBuffer() can't be invoked on Obj of this type.");

    // String limits in a number tree.
    Indirect* leaf = t.Node({{"Limits", Arr({S("a"), S("z")})}, {"Nums", Arr({N(1), S("a")})}});
    Indirect* root = t.Node({{"Kids", Arr({leaf})}});
    EXPECT_EQ(ReportOf([&] { NNTreeIterator::FindImpl(root, 1); }).message,
              "GetNumber() can't be invoked on Obj of this type.");
    // The insertion puts the limit first.
    EXPECT_EQ(ReportOf([&] { NNTreeIterator::PutNode(root, Number(1), t.Node()); }).message,
              "GetBuffer() can't be invoked on Obj of this type.");
}

TEST(NNTreeDamaged, KidsLoopsEndSearchesAndFailWalksAndInserts) {
    Trees t;
    Indirect* l1 = t.Node({{"Limits", Arr({N(1), N(2)})}, {"Nums", Arr({N(1), S("a"), N(2), S("b")})}});
    Indirect* loop = t.Node({{"Limits", Arr({N(3), N(9)})}});
    // The node has to exist before it can be its own kid, so "Kids" is added in a second step.
    loop->Put(Name("Kids"), Arr({loop}));
    Indirect* root = t.Node({{"Kids", Arr({l1, loop})}});

    // Key 5 lies only in the limits 3 to 9 of the looping node. A search answers a loop with "not
    // found", whereas Next and PutNode report it as an error. Key 2 is still found, since its path
    // does not touch the loop.
    EXPECT_TRUE(NNTreeIterator::FindImpl(root, 5).IsEnd());
    EXPECT_FALSE(NNTreeIterator::FindImpl(root, 2).IsEnd());

    NNTreeIterator it = NNTreeIterator::Begin(root, false);
    // Begin stands on key 1 and this step moves to key 2 in the same leaf. The next step has to
    // leave l1 and enter the looping node.
    it.Next();
    const Report walk = ReportOf([&] { it.Next(); });
    EXPECT_EQ(walk.message, kLoop);
    EXPECT_EQ(walk.function, "Next");

    const Report put = ReportOf([&] { NNTreeIterator::PutNode(root, Number(5), t.Node()); });
    EXPECT_EQ(put.message, kLoop);
    EXPECT_EQ(put.function, "PutNode");

    // A kid that leads back to the root.
    Indirect* back = t.Node({{"Limits", Arr({N(0), N(10)})}});
    Indirect* top = t.Node({{"Kids", Arr({back})}, {"Limits", Arr({N(0), N(10)})}});
    back->Put(Name("Kids"), Arr({top}));
    EXPECT_TRUE(NNTreeIterator::FindImpl(top, 4).IsEnd());
    EXPECT_TRUE(NNTreeIterator::Begin(top, false).IsEnd());
    EXPECT_EQ(ReportOf([&] { NNTreeIterator::PutNode(top, Number(4), t.Node()); }).message, kLoop);
}

TEST(NNTreeDamaged, SharedEmptySubtreesAreWalkedOnce) {
    Trees t;
    // Twelve levels, each node the eight kids of the one above: 8^12 paths
    // down to one empty leaf. A walk that followed every path would not end.
    Indirect* shared = t.Node({{"Limits", Arr({N(2), N(3)})}, {"Nums", Arr({})}});
    for (int level = 0; level < 12; ++level) {
        auto* kids = new Array();
        // The same node is pushed eight times, so the tree has only 13 shared nodes but 8^12, over
        // 68 billion, paths. The walk finishes only if it does not go again into a subtree it has
        // found empty.
        for (int k = 0; k < 8; ++k) kids->PushBack(shared);
        shared = t.Node({{"Limits", Arr({N(2), N(3)})}, {"Kids", kids}});
    }
    Indirect* l1 = t.Node({{"Limits", Arr({N(1), N(1)})}, {"Nums", Arr({N(1), S("a")})}});
    Indirect* l2 = t.Node({{"Limits", Arr({N(5), N(5)})}, {"Nums", Arr({N(5), S("b")})}});
    Indirect* root = t.Node({{"Kids", Arr({l1, shared, shared, l2})}});
    std::vector<double> keys;
    for (Obj* key : Walk(root, false)) keys.push_back(key->GetNumber());
    EXPECT_EQ(keys, (std::vector<double>{1, 5}));

    // A shared subtree that holds entries is walked as often as it is a kid.
    Indirect* twice = t.Node({{"Kids", Arr({l1, l1})}});
    EXPECT_EQ(Walk(twice, false).size(), 2u);
}

TEST(NNTreeDamaged, AbsurdDepthFailsClearly) {
    Trees t;
    // A chain of 10,000 nodes, each the only kid of the one before.
    Indirect* bottom = t.Node({{"Limits", Arr({N(0), N(10)})}, {"Nums", Arr({N(5), S("deep")})}});
    Indirect* chain = bottom;
    for (int i = 0; i < 10000; ++i) {
        chain = t.Node({{"Limits", Arr({N(0), N(10)})}, {"Kids", Arr({chain})}});
    }
    Indirect* l1 = t.Node({{"Limits", Arr({N(-1), N(-1)})}, {"Nums", Arr({N(-1), S("first")})}});
    Indirect* root = t.Node({{"Kids", Arr({l1, chain})}});

    EXPECT_EQ(ReportOf([&] { NNTreeIterator::FindImpl(root, 5); }).message, kTooDeep);
    EXPECT_EQ(ReportOf([&] { NNTreeIterator::PutNode(root, Number(5), t.Node()); }).message, kTooDeep);
    // Begin finds its pair in l1, the first kid, and so does not go into the chain. The failure
    // comes with the first Next, which has to.
    NNTreeIterator it = NNTreeIterator::Begin(root, false);
    ASSERT_FALSE(it.IsEnd());
    const Report walk = ReportOf([&] { it.Next(); });
    EXPECT_EQ(walk.message, kTooDeep);
    EXPECT_EQ(walk.function, "Next");
    EXPECT_EQ(ReportOf([&] { NNTreeIterator::Begin(chain, false); }).message, kTooDeep);

    // A chain within the limit is searched, walked and extended.
    Indirect* shallow = bottom;
    // Puts kMaxNestingDepth - 2 nodes above the leaf, so the tree has one level less than the
    // constant. Were it 5, i would run over 0, 1 and 2, giving three nodes and the leaf, four
    // levels. Adding 2 to i avoids an unsigned subtraction that would wrap for a tiny constant.
    for (UInt32 i = 0; i + 2 < kMaxNestingDepth; ++i) {
        shallow = t.Node({{"Limits", Arr({N(0), N(10)})}, {"Kids", Arr({shallow})}});
    }
    EXPECT_EQ(Text(NNTreeIterator::FindImpl(shallow, 5).Value()), "deep");
    NNTreeIterator::PutNode(shallow, Number(6), S("six"));
    EXPECT_EQ(Text(NNTreeIterator::FindImpl(shallow, 6).Value()), "six");
    EXPECT_EQ(Walk(shallow, false).size(), 2u);
}

TEST(NNTreeDamaged, LyingLimitsHideKeysButNeverGiveAWrongValue) {
    Trees t;
    Indirect* l1 = t.Node({{"Limits", Arr({N(1), N(2)})}, {"Nums", Arr({N(1), S("a"), N(2), S("b")})}});
    // Claims 20 to 30, holds 5 and 25.
    Indirect* l2 = t.Node({{"Limits", Arr({N(20), N(30)})}, {"Nums", Arr({N(5), S("v"), N(25), S("w")})}});
    Indirect* root = t.Node({{"Kids", Arr({l1, l2})}});

    EXPECT_TRUE(NNTreeIterator::FindImpl(root, 5).IsEnd());
    EXPECT_EQ(Text(NNTreeIterator::FindImpl(root, 25).Value()), "w");
    // The walk does not read limits.
    EXPECT_EQ(Walk(root, false).size(), 4u);

    // An insertion widens the limits on its path, so the new key is found.
    NNTreeIterator::PutNode(root, Number(7), S("x"));
    EXPECT_EQ(Text(NNTreeIterator::FindImpl(root, 7).Value()), "x");
    Obj* limits = l2->FindObj(Name("Limits"));
    EXPECT_EQ(limits->GetAt(0)->GetNumber(), 7);

    // Reversed limits admit nothing; short ones fail as the array does.
    l2->Put(Name("Limits"), Arr({N(30), N(20)}));
    EXPECT_TRUE(NNTreeIterator::FindImpl(root, 25).IsEnd());
    l2->Put(Name("Limits"), Arr({N(20)}));
    EXPECT_EQ(ReportOf([&] { NNTreeIterator::FindImpl(root, 25); }).message,
              "Array::GetAt - Index is out of range");
    // A kid without limits stops an insertion.
    l2->Erase(Name("Limits"));
    EXPECT_EQ(ReportOf([&] { NNTreeIterator::PutNode(root, Number(40), t.Node()); }).message,
              "The dictionary does not contain required key: Limits");
}

// Inserting -------------------------------------------------------------------------------

TEST(NNTreePut, FirstPairMakesTheRootALeafAndEqualKeysReplace) {
    Trees t;
    Indirect* root = t.Node();
    NNTreeIterator::PutNode(root, StringRef("b"), N(2));
    NNTreeIterator::PutNode(root, StringRef("a"), N(1));
    // Replaces the value 2 and adds no pair, so the array ends as [(a) 1 (b) 20], four elements.
    // The keys were put in as b, a, b to show that order does not depend on the order of the
    // calls.
    NNTreeIterator::PutNode(root, StringRef("b"), N(20));
    Obj* names = root->FindObj(Name("Names"));
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->Size(), 4u);
    EXPECT_EQ(Text(names->GetAt(0)), "a");
    EXPECT_EQ(names->GetAt(3)->GetNumber(), 20);
    // The root gets no limits even when it is a leaf; the nodes below it carry them.
    EXPECT_EQ(root->FindObj(Name("Limits")), nullptr);

    // A root with an empty "Kids" gets a new leaf.
    Indirect* kids_root = t.Node({{"Kids", Arr({})}});
    NNTreeIterator::PutNode(kids_root, Number(3), S("c"));
    // The new leaf holds one pair, so both of its limits are that key, 3. It is made as an
    // indirect object, for which the root needs a document.
    Obj* leaf = kids_root->FindObj(Name("Kids"))->GetAt(0);
    EXPECT_TRUE(leaf->IsIndirect());
    EXPECT_EQ(leaf->FindObj(Name("Limits"))->GetAt(1)->GetNumber(), 3);
    EXPECT_EQ(Text(NNTreeIterator::FindImpl(kids_root, 3).Value()), "c");
}

TEST(NNTreePut, TwentyOnePairsSplitTheRootIntoTwoLeaves) {
    Trees t;
    Indirect* root = t.Node();
    // Twenty pairs fill the 40 elements a leaf may hold, and key 21 makes 42. The lower half, 1 to
    // 10, and the rest, 11 to 21, go to two new leaves. The root stays the same object and only
    // trades its "Nums" for "Kids", so the caller's pointer to it remains good.
    for (int k = 1; k <= 21; ++k) NNTreeIterator::PutNode(root, Number(k), N(100 + k));
    EXPECT_EQ(root->FindObj(Name("Nums")), nullptr);
    EXPECT_EQ(root->FindObj(Name("Limits")), nullptr);
    Obj* kids = root->FindObj(Name("Kids"));
    ASSERT_NE(kids, nullptr);
    ASSERT_EQ(kids->Size(), 2u);
    const struct {
        UInt32 pairs;
        double lo, hi;
    } want[] = {{10, 1, 10}, {11, 11, 21}};
    for (UInt32 i = 0; i < 2; ++i) {
        Obj* leaf = kids->GetAt(i);
        EXPECT_TRUE(leaf->IsIndirect());
        EXPECT_EQ(leaf->FindObj(Name("Nums"))->Size(), 2 * want[i].pairs);
        EXPECT_EQ(leaf->FindObj(Name("Limits"))->GetAt(0)->GetNumber(), want[i].lo);
        EXPECT_EQ(leaf->FindObj(Name("Limits"))->GetAt(1)->GetNumber(), want[i].hi);
    }
    EXPECT_EQ(NNTreeIterator::FindImpl(root, 21).Value()->GetNumber(), 121);
}

TEST(NNTreePut, FortyOneKidsSplitIntoTwentyAndTwentyOne) {
    Trees t;
    Indirect* root = t.Node();
    // Ascending keys: every ten more keys split the last leaf once; the 40th
    // split brings the root to 41 kids.
    for (int k = 1; k <= 411; ++k) NNTreeIterator::PutNode(root, Number(k), N(k));
    Obj* kids = root->FindObj(Name("Kids"));
    ASSERT_EQ(kids->Size(), 2u);
    // The first 20 leaves hold ten keys each, so the left node covers 1 to 200. The other 21
    // leaves hold 20 * 10 + 11 = 211 keys, 201 to 411.
    const struct {
        UInt32 kids;
        double lo, hi;
    } want[] = {{20, 1, 200}, {21, 201, 411}};
    for (UInt32 i = 0; i < 2; ++i) {
        Obj* node = kids->GetAt(i);
        EXPECT_EQ(node->FindObj(Name("Kids"))->Size(), want[i].kids);
        EXPECT_EQ(node->FindObj(Name("Limits"))->GetAt(0)->GetNumber(), want[i].lo);
        EXPECT_EQ(node->FindObj(Name("Limits"))->GetAt(1)->GetNumber(), want[i].hi);
    }
    EXPECT_EQ(Checked(root, false).keys.size(), 411u);
}

TEST(NNTreePut, RandomInsertionsKeepTheTreeOrderedAndBalanced) {
    for (const bool names : {false, true}) {
        Trees t;
        Indirect* root = t.Node();
        // The seeds are fixed, so a failing run can be repeated with the same keys in the same
        // order.
        std::mt19937 rng(names ? 7 : 11);
        std::map<std::string, double> model;  // key bytes (or number text) to value
        std::map<double, double> numbers;
        for (int i = 0; i < 3000; ++i) {
            const double value = i;
            if (names) {
                std::string key;
                const int len = static_cast<int>(rng() % 4);
                // Picks one of six bytes, among them zero and two above 0x7F, to test that keys
                // are compared as unsigned bytes and by length. With 0 to 3 bytes there are 1 + 6
                // + 36 + 216 = 259 different keys, so 3000 insertions replace values often.
                for (int j = 0; j < len; ++j) key += static_cast<char>("a\x00\x7F\x80\xFFz"[rng() % 6]);
                NNTreeIterator::PutNode(root, StringRef(key.data(), static_cast<UInt32>(key.size())),
                                        N(value));
                model[key] = value;
            } else {
                // Gives 0 to 999.5 in steps of one half, so that keys with a fraction lie between
                // the whole ones and would collide with them if a comparison cut them off.
                const double key = static_cast<double>(rng() % 2000) / 2;
                NNTreeIterator::PutNode(root, Number(key), N(value));
                numbers[key] = value;
            }
        }
        const test::TreeShape shape = Checked(root, names);
        const std::vector<test::CheckKey>& keys = shape.keys;
        EXPECT_EQ(keys.size(), names ? model.size() : numbers.size());
        // Forty leaves of twenty pairs hold 800 at most, so the many different number keys drawn
        // here need one more level of inner nodes. The 259 possible names do not, and for them
        // only a split root is required.
        EXPECT_GE(*shape.leaf_depths.begin(), names ? 1u : 2u);
        EXPECT_EQ(Walk(root, names).size(), keys.size());
        if (names) {
            for (const auto& [key, value] : model) {
                NNTreeIterator it = NNTreeIterator::FindImplNames(root, StringRef(key.data(), static_cast<UInt32>(key.size())));
                ASSERT_FALSE(it.IsEnd());
                EXPECT_EQ(it.Value()->GetNumber(), value);
            }
        } else {
            for (const auto& [key, value] : numbers) {
                if (key != static_cast<int>(key)) continue;  // the search takes whole numbers
                NNTreeIterator it = NNTreeIterator::FindImpl(root, static_cast<Int32>(key));
                ASSERT_FALSE(it.IsEnd());
                EXPECT_EQ(it.Value()->GetNumber(), value);
            }
        }
    }
}

TEST(NNTreePut, DirectKidsAreCopiedWhenTheirParentSplits) {
    Trees t;
    // Forty direct leaves under the root, the last one full.
    auto* kids = new Array();
    // These leaves are direct dictionaries inside the array and not objects of the document. A
    // direct object cannot be stored in two containers, so a split cannot just put the same leaf
    // into another "Kids".
    for (int i = 0; i < 39; ++i) {
        auto* leaf = new Dict();
        leaf->Put(Name("Limits"), Arr({N(i * 100), N(i * 100)}));
        leaf->Put(Name("Nums"), Arr({N(i * 100), S("v")}));
        kids->PushBack(leaf);
    }
    auto* full = new Dict();
    auto* pairs = new Array();
    for (int k = 0; k < 20; ++k) {
        pairs->PushBack(N(5000 + k));
        pairs->PushBack(S("w"));
    }
    full->Put(Name("Limits"), Arr({N(5000), N(5019)}));
    full->Put(Name("Nums"), pairs);
    kids->PushBack(full);
    Indirect* root = t.Node({{"Kids", kids}});

    // The last leaf is full with 20 pairs, so 6000 splits it. That gives the root 41 kids and
    // splits it in turn, and the direct leaves have to move to the two new nodes.
    NNTreeIterator::PutNode(root, Number(6000), S("new"));
    EXPECT_EQ(Checked(root, false).keys.size(), 39u + 21u);
    EXPECT_EQ(root->FindObj(Name("Kids"))->Size(), 2u);
    EXPECT_EQ(Text(NNTreeIterator::FindImpl(root, 6000).Value()), "new");
    EXPECT_EQ(Text(NNTreeIterator::FindImpl(root, 3800).Value()), "v");
    EXPECT_EQ(Text(NNTreeIterator::FindImpl(root, 5000).Value()), "w");
}

TEST(NNTreePut, NeedsADocumentOnlyForNewNodes) {
    Dict root;  // belongs to no document
    // Twenty pairs fit into the root itself, so no node has to be made and the absence of a
    // document does not matter yet. The 21st pair would need new leaves, and the insertion then
    // fails with the 40 elements unchanged.
    for (int k = 0; k < 20; ++k) NNTreeIterator::PutNode(&root, Number(k), N(k));
    EXPECT_EQ(root.FindObj(Name("Nums"))->Size(), 40u);
    std::unique_ptr<Obj> spare(N(0));  // refused: stays ours
    EXPECT_EQ(ReportOf([&] { NNTreeIterator::PutNode(&root, Number(99), spare.get()); }).message,
              "The name/number tree belongs to no document");
    EXPECT_EQ(root.FindObj(Name("Nums"))->Size(), 40u);
    EXPECT_EQ(ReportOf([&] { NNTreeIterator::PutNode(nullptr, Number(1), spare.get()); }).message,
              "The root of the name/number tree is NULL");
}

// An insertion that fails leaves the value the caller's (freed here by the
// unique_ptr, once: ASan) and every key of the tree where it was; a
// damaged tree fails before a split moves anything.
TEST(NNTreePut, AFailedInsertionKeepsTheTreeAndGivesTheValueBack) {
    struct Case {
        const char* what;
        // Builds the tree, answers its root and the key to insert.
        std::function<Obj*(Trees&, double&)> tree;
        std::function<Obj*(Trees&)> value;
        const char* message;
    };
    // Forty leaves of one pair under the root, the first full: a pair
    // below all keys splits it, and its new sibling splits the root.
    const auto forty_leaves = [](Trees& t, bool last_has_limits) {
        auto* kids = new Array();
        for (int i = 0; i < 40; ++i) {
            auto* leaf = new Dict();
            if (i == 0) {
                auto* pairs = new Array();
                for (int k = 0; k < 20; ++k) {
                    pairs->PushBack(N(k));
                    pairs->PushBack(S("v"));
                }
                leaf->Put(Name("Limits"), Arr({N(0), N(19)}));
                leaf->Put(Name("Nums"), pairs);
            } else {
                if (i < 39 || last_has_limits) leaf->Put(Name("Limits"), Arr({N(i * 100), N(i * 100)}));
                leaf->Put(Name("Nums"), Arr({N(i * 100), S("v")}));
            }
            kids->PushBack(leaf);
        }
        return t.Node({{"Kids", kids}});
    };
    // Declared outside the loop, so it outlives every case. The indirect values made in it belong
    // to it and are not freed by the test.
    SDFDoc other;
    const Case cases[] = {
        {"a kid without limits where the root splits",
         [&](Trees& t, double& key) {
             key = -1;
             return forty_leaves(t, false);
         },
         [](Trees&) { return N(1); }, "The dictionary does not contain required key: Limits"},
        {"a value of another document, with splits",
         [&](Trees& t, double& key) {
             key = -1;
             return forty_leaves(t, true);
         },
         [&](Trees&) { return SDFDoc::CreateIndirectDict(other); }, "Objects cannot belong to different documents"},
        {"a value of another document, into a new root leaf",
         [](Trees& t, double& key) {
             key = 5;
             return t.Node();
         },
         [&](Trees&) { return SDFDoc::CreateIndirectDict(other); }, "Objects cannot belong to different documents"},
        {"a value stored in a container already",
         [](Trees& t, double& key) {
             key = 5;
             return t.Node({{"Nums", Arr({N(1), S("a"), N(9), S("b")})}});
         },
         [](Trees& t) { return t.Node({{"Held", N(7)}})->FindObj(Name("Held")); },
         "A direct object can't be stored in two containers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Trees t;
        double key = 0;
        Obj* root = c.tree(t, key);
        Obj* value = c.value(t);
        // An indirect value belongs to its document and a stored one to its container, so only a
        // free direct value is the test's to delete. Here that is just the N(1) of the first case.
        const bool caller_frees = !value->IsIndirect() && !value->IsStored();
        std::unique_ptr<Obj> owned(caller_frees ? value : nullptr);
        // Taken before the call for its length only: the keys afterwards must be as many, still
        // sorted, and without the refused key. For the empty root both walks give nothing.
        const std::vector<Obj*> before = Walk(root, false);
        EXPECT_EQ(ReportOf([&] { NNTreeIterator::PutNode(root, Number(key), value); }).message, c.message);
        std::vector<double> keys;
        for (Obj* k : Walk(root, false)) keys.push_back(k->GetNumber());
        ASSERT_EQ(keys.size(), before.size());
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        EXPECT_EQ(std::count(keys.begin(), keys.end(), key), 0);
    }
}

// A NaN key is a key of its own: it takes no other key's value.
TEST(NNTreePut, ANaNKeyReplacesNoOtherKey) {
    Trees t;
    Indirect* root = t.Node({{"Nums", Arr({N(1), S("one"), N(2), S("two")})}});
    // NaN orders after every number, so the pair goes to the end as elements 4 and 5. Were NaN
    // equal to everything, it would overwrite the value of key 1.
    NNTreeIterator::PutNode(root, Number(std::nan("")), S("nan"));
    Obj* nums = root->FindObj(Name("Nums"));
    ASSERT_EQ(nums->Size(), 6u);
    EXPECT_EQ(Text(NNTreeIterator::FindImpl(root, 1).Value()), "one");
    EXPECT_TRUE(std::isnan(nums->GetAt(4)->GetNumber()));
    // A second NaN equals the first and replaces its value, so the array keeps three pairs.
    NNTreeIterator::PutNode(root, Number(std::nan("")), S("again"));
    EXPECT_EQ(nums->Size(), 6u);
    EXPECT_EQ(Text(nums->GetAt(5)), "again");
}

// Limits moved by a walk --------------------------------------------------------------------

TEST(NNTreeLimits, ShiftLimitsUpFromLeafStopsBelowTheRoot) {
    Trees t;
    auto leaf = [&](double a, double b) {
        return t.Node({{"Limits", Arr({N(a), N(b)})}, {"Nums", Arr({N(a), S("x"), N(b), S("y")})}});
    };
    Indirect* l1 = leaf(0, 5);
    Indirect* l2 = leaf(8, 12);
    Indirect* l3 = leaf(20, 30);
    Indirect* i1 = t.Node({{"Limits", Arr({N(0), N(12)})}, {"Kids", Arr({l1, l2})}});
    Indirect* i2 = t.Node({{"Limits", Arr({N(20), N(30)})}, {"Kids", Arr({l3})}});
    // The root gets limits of its own, which the insertion tests do without, so that the last
    // check can tell whether a shift went too far up.
    Indirect* root = t.Node({{"Kids", Arr({i1, i2})}, {"Limits", Arr({N(0), N(30)})}});
    auto limits = [](Obj* node) {
        Obj* l = node->FindObj(Name("Limits"));
        return std::make_pair(l->GetAt(0)->GetNumber(), l->GetAt(1)->GetNumber());
    };
    // Walks by the keys in the leaves, which the shifts do not touch, so the lookups keep working
    // after the limits have moved. The key must exist: past the last pair Key throws.
    auto at = [&](double key) {
        NNTreeIterator it = NNTreeIterator::Begin(root, false);
        while (it.Key()->GetNumber() != key) it.Next();
        return it;
    };

    NNTreeIterator second = at(8);  // first pair of a second kid
    // The leaf moves from [8 12] to [7 11]. As it is the second kid of i1, the shift stops there
    // and i1 keeps [0 12].
    ShiftLimitsUpFromLeaf(-1, second.GetArr(), second.GetPos());
    EXPECT_EQ(limits(l2), std::make_pair(7.0, 11.0));
    EXPECT_EQ(limits(i1), std::make_pair(0.0, 12.0));

    NNTreeIterator first = at(0);  // first pair of a first kid of a first kid
    // Here each step up is from a first kid, so the leaf goes from [0 5] to [2 7] and then i1 from
    // [0 12] to [2 14]. Both ends move by the same amount. The root above is left out.
    ShiftLimitsUpFromLeaf(2, first.GetArr(), first.GetPos());
    EXPECT_EQ(limits(l1), std::make_pair(2.0, 7.0));
    EXPECT_EQ(limits(i1), std::make_pair(2.0, 14.0));

    NNTreeIterator third = at(20);
    // The leaf l3 is the only kid of i2, so both go from [20 30] to [19 29]. The root is still [0
    // 30] after three shifts.
    ShiftLimitsUpFromLeaf(-1, third.GetArr(), third.GetPos());
    EXPECT_EQ(limits(l3), std::make_pair(19.0, 29.0));
    EXPECT_EQ(limits(i2), std::make_pair(19.0, 29.0));
    EXPECT_EQ(limits(root), std::make_pair(0.0, 30.0));

    // Key 30 is the second pair of its leaf, at element 2, so even the leaf's own limits stay as
    // they were.
    NNTreeIterator not_first = at(30);  // not a first pair: nothing moves
    ShiftLimitsUpFromLeaf(-1, not_first.GetArr(), not_first.GetPos());
    EXPECT_EQ(limits(l3), std::make_pair(19.0, 29.0));
}

}  // namespace
}  // namespace kzr::SDF
