// Tree serializers: named objects stored once and referenced, kept apart by
// their bytes and not only by their digest, written in place by the inlining
// serializer and hashed by value.
#include "Layout/Model/TreeSerializer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "Common/Exception.h"
#include "Common/JsonSerializer.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/iContentNode.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::Layout {
namespace {

// A border of one colour, written as a node writes its borders.
void TreeSerWriteBorder(iTreeSerializer& out, UInt32 color) {
    // The first argument is the kind, which numbers the resource (Borders1, Borders2). The id
    // gives the key: the property's name in the stored form, 81 in the inlined form.
    out.BeginNamedObjectAtIndex("Borders", Prop::Borders);
    out.PutUInt32AtIndex(Prop::Background, color);
    out.EndNamedObject();
}

// Runs `write` against a storing serializer and returns the JSON. Finish must come before the text
// is read, because it adds the Resources member behind everything the callback wrote.
std::string TreeSerJson(const std::function<void(iTreeSerializer&)>& write) {
    JsonSerializer json(false, false, true);
    TreeSerializer tree(json);
    write(tree);
    tree.Finish();
    return json.GetJsonText().ToString();
}

// The first two objects write the same colour and so refer to Borders1; the third differs and
// becomes Borders2. Colours are printed as unsigned decimals: 0xFF0000FF is 4278190335.
TEST(TreeSerializerTest, EqualObjectsShareOneResource) {
    const std::string text = TreeSerJson([](iTreeSerializer& out) {
        out.StartArray("Children");
        for (UInt32 color : {0xFF0000FFu, 0xFF0000FFu, 0xFF00FF00u}) {
            out.StartObject("");
            TreeSerWriteBorder(out, color);
            out.EndObject();
        }
        out.EndArray();
    });
    EXPECT_EQ(text,
              "{\"Children\":[{\"Borders\":\"Borders1\"},{\"Borders\":\"Borders1\"},{\"Borders\":\"Borders2\"}],"
              "\"Resources\":{\"Borders1\":{\"17\":4278190335},\"Borders2\":{\"17\":4278255360}}}");
}

// With nothing stored, the Resources member is left out altogether rather than written as an empty
// object.
TEST(TreeSerializerTest, NoNamedObjectWritesNoResources) {
    EXPECT_EQ(TreeSerJson([](iTreeSerializer& out) { out.PutString("Type", "Section"); }),
              "{\"Type\":\"Section\"}");
}

// Two orders are at work. Kinds are sorted by name (Border, Borders, StructPropArray), while
// inside a kind the number follows first appearance: colour 2 is written before colour 1, so it is
// Borders1 although its value is larger.
TEST(TreeSerializerTest, ResourcesInNameOrderThenFirstAppearance) {
    const std::string text = TreeSerJson([](iTreeSerializer& out) {
        out.BeginNamedObject("StructPropArray", "NestedStructProps");
        out.PutUInt32AtIndex(Prop::Id, 7);
        out.EndNamedObject();
        TreeSerWriteBorder(out, 2);
        TreeSerWriteBorder(out, 1);
        // "Border" sorts before "Borders": the shorter of a common prefix first.
        out.BeginNamedObject("Border", "X");
        out.EndNamedObject();
    });
    EXPECT_EQ(text,
              "{\"NestedStructProps\":\"StructPropArray1\",\"Borders\":\"Borders1\",\"Borders\":\"Borders2\","
              "\"X\":\"Border1\",\"Resources\":{\"Border1\":{},\"Borders1\":{\"17\":2},\"Borders2\":{\"17\":1},"
              "\"StructPropArray1\":{\"122\":7}}}");
}

// The border is written while the style is still open, yet it gets its own entry in Resources, and
// the body of TStyle1 holds just the reference. With BeginNamedObject the second argument, "3", is
// used as the key as it stands.
TEST(TreeSerializerTest, NestedNamedObjectIsStoredApart) {
    const std::string text = TreeSerJson([](iTreeSerializer& out) {
        out.BeginNamedObject("TStyle", "3");
        out.PutDoubleAtIndex(Prop::FontSize, 12);
        TreeSerWriteBorder(out, 5);
        out.EndNamedObject();
    });
    EXPECT_EQ(text,
              "{\"3\":\"TStyle1\",\"Resources\":{\"Borders1\":{\"17\":5},"
              "\"TStyle1\":{\"34\":12.0,\"Borders\":\"Borders1\"}}}");
}

// Every object gets the same digest, as two different objects might.
class CollidingTreeSerializer : public TreeSerializer {
public:
    using TreeSerializer::TreeSerializer;

protected:
    // A constant digest makes every lookup a collision, so sharing has to be decided by comparing
    // the stored bytes.
    BinaryKeyValueSerializer::Digest DigestOf(BinaryKeyValueSerializer&) override { return {{1, 2, 3, 4}}; }
};

// The colours go 1, 2, 1, 2. The third border has to find the first again although the second,
// stored after it, has the same digest; a lookup that gave up at the first mismatch would store it
// anew and count more than two resources.
TEST(TreeSerializerTest, EqualDigestsOfDifferentBytesStayTwoResources) {
    JsonSerializer json(false, false, true);
    CollidingTreeSerializer tree(json);
    TreeSerWriteBorder(tree, 1);
    TreeSerWriteBorder(tree, 2);
    TreeSerWriteBorder(tree, 1);
    TreeSerWriteBorder(tree, 2);
    tree.Finish();
    EXPECT_EQ(tree.ResourceCount(), 2u);
    // Merged on the digest alone, the second border would read as the first.
    EXPECT_EQ(json.GetJsonText().ToString(),
              "{\"Borders\":\"Borders1\",\"Borders\":\"Borders2\",\"Borders\":\"Borders1\",\"Borders\":\"Borders2\","
              "\"Resources\":{\"Borders1\":{\"17\":1},\"Borders2\":{\"17\":2}}}");
}

// The repeated border is written out in full both times, so the key 81 appears twice in one
// object. An object begun with a key keeps that key, and the array inside it is written under its
// own name.
TEST(TreeSerializerTest, InliningWritesInPlaceUnderTheId) {
    JsonSerializer json(false, false, true);
    InliningTreeSerializer tree(json);
    TreeSerWriteBorder(tree, 1);
    tree.BeginNamedObject("StructPropArray", "NestedStructProps");
    tree.StartArray("NestedStructProps");
    tree.EndArray();
    tree.EndNamedObject();
    TreeSerWriteBorder(tree, 1);
    tree.Finish();
    EXPECT_EQ(json.GetJsonText().ToString(),
              "{\"81\":{\"17\":1},\"NestedStructProps\":{\"NestedStructProps\":[]},\"81\":{\"17\":1}}");
}

// HashProperties takes any type with a WriteProperties of this shape, so a local struct will do.
// Two separate objects with equal values must hash alike, which rules out hashing by address.
TEST(TreeSerializerTest, HashesFollowTheValues) {
    struct Border {
        UInt32 color;
        void WriteProperties(iTreeSerializer& out, UInt32) const { TreeSerWriteBorder(out, color); }
    };
    EXPECT_EQ(HashProperties(Border{7}), HashProperties(Border{7}));
    EXPECT_NE(HashProperties(Border{7}), HashProperties(Border{8}));
}

// An end without a begin throws and leaves the serializer usable, for the same object goes on to
// take the full nesting afterwards.
TEST(TreeSerializerTest, RefusesNestingPastTheLimitAndUnpairedEnds) {
    JsonSerializer json(false, false, true);
    TreeSerializer tree(json);
    EXPECT_THROW(tree.EndNamedObject(), Common::Exception);
    for (UInt32 i = 0; i < Limits::kMaxNesting; ++i) tree.BeginNamedObject("N", "k");
    EXPECT_THROW(tree.BeginNamedObject("N", "k"), Common::Exception);
    // The refused begin must not count as open: exactly kMaxNesting ends follow, and Finish then
    // has to find everything closed.
    for (UInt32 i = 0; i < Limits::kMaxNesting; ++i) tree.EndNamedObject();
    tree.Finish();
    // The innermost object is empty, each outer one holds one reference.
    const std::string text = json.GetJsonText().ToString();
    // A number is given when an object ends, so the innermost is N1 and the outermost N256. N2
    // follows N1 directly, where sorting the full names as strings would put N10 there. The rfind
    // from position 0 is a prefix test.
    EXPECT_EQ(text.rfind("{\"k\":\"N256\",\"Resources\":{\"N1\":{},\"N2\":{\"k\":\"N1\"}", 0), 0u) << text.substr(0, 80);
}

// A random tree of values, arrays, objects and named objects (borders and
// styles by id, structure lists by key), nested up to five levels, with
// repeats so that resources are shared.
void TreeSerRandomTree(std::mt19937& rng, iTreeSerializer& out, int depth) {
    // Every choice is drawn from `rng` and none depends on `out`, so the same generator state
    // gives the same calls on any serializer. The comparison below rests on this; a draw that
    // depended on the serializer would make the two trees drift apart.
    std::uniform_int_distribution<int> pick(0, 9);
    const int members = std::uniform_int_distribution<int>(0, 5)(rng);
    for (int m = 0; m < members; ++m) {
        // From depth 5 on just the four plain values remain, which ends the recursion. Borders go
        // down two levels at once, so a depth of 6 is possible and the test has to be >=, not ==.
        const int what = depth >= 5 ? pick(rng) % 4 : pick(rng);
        // Ids from 4 to 60 stay clear of 3 and 81, the ids under which styles and borders appear
        // in the inlined form.
        const Int32 id = std::uniform_int_distribution<Int32>(4, 60)(rng);
        switch (what) {
        case 0: out.PutInt32AtIndex(id, std::uniform_int_distribution<Int32>(-3, 3)(rng)); break;
        case 1: out.PutBoolAtIndex(id, pick(rng) < 5); break;
        // Neither string can equal a resource name such as TStyle1, so the script below may take
        // any string found in Resources for a reference.
        case 2: out.PutStringAtIndex(id, pick(rng) < 5 ? "a" : "b\u00e9"); break;
        case 3: out.PutNullAtIndex(id); break;
        case 4:
            out.StartArrayAtIndex(id);
            out.PutInt32("", pick(rng));
            out.EndArray();
            break;
        case 5:
            out.StartObjectAtIndex(id);
            TreeSerRandomTree(rng, out, depth + 1);
            out.EndObject();
            break;
        case 6:
        case 7:
            // Mostly one of three small borders, so that trees share them.
            out.BeginNamedObjectAtIndex("Borders", Prop::Borders);
            if (pick(rng) < 7) {
                out.PutInt32AtIndex(Prop::Background, pick(rng) % 3);
            } else {
                TreeSerRandomTree(rng, out, depth + 2);
            }
            out.EndNamedObject();
            break;
        case 8:
            // Here kind and key differ: TStyle and PStyle are numbered apart, but both are
            // referenced under the one property, Style.
            out.BeginNamedObjectAtIndex(pick(rng) < 5 ? "TStyle" : "PStyle", Prop::Style);
            TreeSerRandomTree(rng, out, depth + 1);
            out.EndNamedObject();
            break;
        default:
            out.BeginNamedObject("StructPropArray", "NestedStructProps");
            out.StartArray("NestedStructProps");
            out.StartObject("");
            out.PutUInt32AtIndex(Prop::Id, static_cast<UInt32>(pick(rng)));
            out.EndObject();
            out.EndArray();
            out.EndNamedObject();
            break;
        }
    }
}

// Python expands every reference of the stored form with its resource (the
// key of a reference by id being the property's name) and compares the
// result with the inlined form, member by member and in order.
TEST(TreeSerializerTest, ExpandedResourcesEqualTheInlinedTree) {
    if (!support::HaveTool(support::Python())) KZR_SKIP_MISSING("python3 (python3)");
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's files; the
    // remove_all clears what an earlier process with the same id may have left.
    const fs::path dir = fs::temp_directory_path() / ("kzr-treeser-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::mt19937 rng(1000);
    UInt32 shared = 0;
    for (int i = 0; i < 1000; ++i) {
        // The generator is copied before the first tree and put back before the second, so both
        // serializers receive the same calls. After the second tree it stands where the first left
        // it, and the next round goes on from there.
        const std::mt19937 start = rng;
        JsonSerializer stored_json(false, false, true);
        TreeSerializer stored(stored_json);
        TreeSerRandomTree(rng, stored, 0);
        stored.Finish();
        rng = start;
        JsonSerializer inlined_json(false, false, true);
        InliningTreeSerializer inlined(inlined_json);
        TreeSerRandomTree(rng, inlined, 0);
        const std::string a = stored_json.GetJsonText().ToString();
        // A shared border: referenced twice and stored once.
        UInt32 mentions = 0;
        // The closing quote is part of the search, so that Borders10 is not counted as Borders1.
        // The key in Resources is itself one mention, which is why sharing starts at three.
        for (std::size_t at = a.find("\"Borders1\""); at != std::string::npos; at = a.find("\"Borders1\"", at + 1)) {
            ++mentions;
        }
        if (mentions >= 3) ++shared;
        // The temporary stream is destroyed at the end of the statement, so each file is flushed
        // and closed before Python opens it.
        std::ofstream(dir / ("stored" + std::to_string(i) + ".json")) << a;
        std::ofstream(dir / ("inlined" + std::to_string(i) + ".json")) << inlined_json.GetJsonText().ToString();
    }
    // Objects are loaded as lists of pairs because a dict would drop repeated keys and lose the
    // inlined form's duplicates. A non-empty list of tuples is therefore an object, any other list
    // an array. The script's range(1000) must match the loop above.
    const char* kCompare = R"(
import json, sys
by_id = {'Borders': '81', 'Style': '3'}
def load(p): return json.load(open(p, encoding='utf-8'), object_pairs_hook=lambda kv: kv)
def expand(pairs, res):
    out = []
    for k, v in pairs:
        if isinstance(v, str) and v in res:
            out.append((by_id.get(k, k), expand(res[v], res)))
        elif isinstance(v, list) and v and all(isinstance(e, tuple) for e in v):
            out.append((k, expand(v, res)))
        elif isinstance(v, list):
            out.append((k, [expand(e, res) if isinstance(e, list) and e and isinstance(e[0], tuple) else e for e in v]))
        else:
            out.append((k, v))
    return out
bad = []
for i in range(1000):
    stored = load(sys.argv[1] + '/stored%d.json' % i)
    res = dict(next((v for k, v in stored if k == 'Resources'), []))
    body = [(k, v) for k, v in stored if k != 'Resources']
    if expand(body, res) != load(sys.argv[1] + '/inlined%d.json' % i): bad.append(i)
print('differ:', bad[:5]) if bad else print('ok')
)";
    const auto cmp = support::RunCommand({support::Python(), "-c", kCompare, dir.string()});
    EXPECT_EQ(cmp.output, "ok\n");
    // The trees do share and separate resources.
    EXPECT_GT(shared, 50u);
    fs::remove_all(dir);
}

// An element that writes the flags it is given.
class TreeSerFlagsElement : public iConstElement {
public:
    const iConstElement* Next() const override { return nullptr; }
    ElementTypeId GetTypeId() const override { return TypeId::kBox; }
    iMutableElement* AsMutable(iMutableElement*, PaginationContext&) override { return nullptr; }
    // The flags received come out as a member, which makes visible what SnapshotElement passes on.
    // The empty border shows how named objects are kept: as "81":{} in place, not as a reference.
    void WriteProperties(iTreeSerializer& out, UInt32 flags) const override {
        out.PutUInt32AtIndex(Prop::Flags, flags);
        out.BeginNamedObjectAtIndex("Borders", Prop::Borders);
        out.EndNamedObject();
    }
};

// For mode 3 the flags reaching the element are 13 whether the snapshot flags are 0 or 1. Mode 1
// puts an extra member before the element's own and passes flags of 0.
TEST(TreeSerializerTest, SnapshotsByMode) {
    const struct {
        Int32 mode;
        UInt32 snapshot_flags;
        const char* json;
    } cases[] = {
        {3, 0, "{\"7\":13,\"81\":{}}"},
        {5, 2, "{\"7\":77,\"81\":{}}"},
        {3, 1, "{\"7\":13,\"81\":{}}"},
        {1, 2, "{\"1\":12,\"7\":0,\"81\":{}}"},
    };
    const TreeSerFlagsElement element;
    for (const auto& c : cases) {
        // The snapshot is recorded in binary form and replayed into JSON, so that the table can
        // state the expected members, and their order, as text.
        BinaryKeyValueSerializer buffer;
        SnapshotElement(element, buffer, c.mode, c.snapshot_flags);
        JsonSerializer json(false, false, true);
        buffer.Replay(json);
        EXPECT_EQ(json.GetJsonText().ToString(), c.json) << c.mode;
    }
}

}  // namespace
}  // namespace kzr::Layout
