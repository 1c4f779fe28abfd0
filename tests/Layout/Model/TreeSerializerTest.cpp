// Tree serializers: named objects stored once and referenced, kept apart by
// their bytes and not only by their digest, written in place by the inlining
// serializer and hashed by value.
#include "Layout/Model/TreeSerializer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Common/Exception.h"
#include "Common/JsonSerializer.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/PropertyNames.h"

namespace kzr::Layout {
namespace {

// A border of one colour, written as a node writes its borders.
void TreeSerWriteBorder(iTreeSerializer& out, UInt32 color) {
    out.BeginNamedObjectAtIndex("Borders", Prop::Borders);
    out.PutUInt32AtIndex(Prop::Background, color);
    out.EndNamedObject();
}

std::string TreeSerJson(const std::function<void(iTreeSerializer&)>& write) {
    JsonSerializer json(false, false, true);
    TreeSerializer tree(json);
    write(tree);
    tree.Finish();
    return json.GetJsonText().ToString();
}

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

TEST(TreeSerializerTest, NoNamedObjectWritesNoResources) {
    EXPECT_EQ(TreeSerJson([](iTreeSerializer& out) { out.PutString("Type", "Section"); }),
              "{\"Type\":\"Section\"}");
}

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
    BinaryKeyValueSerializer::Digest DigestOf(BinaryKeyValueSerializer&) override { return {{1, 2, 3, 4}}; }
};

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

TEST(TreeSerializerTest, HashesFollowTheValues) {
    struct Border {
        UInt32 color;
        void WriteProperties(iTreeSerializer& out, UInt32) const { TreeSerWriteBorder(out, color); }
    };
    EXPECT_EQ(HashProperties(Border{7}), HashProperties(Border{7}));
    EXPECT_NE(HashProperties(Border{7}), HashProperties(Border{8}));
}

TEST(TreeSerializerTest, RefusesNestingPastTheLimitAndUnpairedEnds) {
    JsonSerializer json(false, false, true);
    TreeSerializer tree(json);
    EXPECT_THROW(tree.EndNamedObject(), Common::Exception);
    for (UInt32 i = 0; i < Limits::kMaxNesting; ++i) tree.BeginNamedObject("N", "k");
    EXPECT_THROW(tree.BeginNamedObject("N", "k"), Common::Exception);
    for (UInt32 i = 0; i < Limits::kMaxNesting; ++i) tree.EndNamedObject();
    tree.Finish();
    // The innermost object is empty, each outer one holds one reference.
    const std::string text = json.GetJsonText().ToString();
    EXPECT_EQ(text.rfind("{\"k\":\"N256\",\"Resources\":{\"N1\":{},\"N2\":{\"k\":\"N1\"}", 0), 0u) << text.substr(0, 80);
}

}  // namespace
}  // namespace kzr::Layout
