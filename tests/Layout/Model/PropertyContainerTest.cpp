// Properties kept for others: one entry per id, copies of strings and
// blocks, replacement in place, and the written form (no addresses).
#include "Layout/Model/PropertyContainer.h"

#include <gtest/gtest.h>

#include <string>

#include "Common/JsonSerializer.h"

namespace kzr::Layout {
namespace {

TEST(PropertyContainerTest, KeepsCopiesAndReplacesByKind) {
    PropertyContainer container;
    EXPECT_FALSE(container.GetContainerProperty(118));
    {
        std::string text = "hello";
        // The new text has the same length, so it would normally overwrite the same characters;
        // reading "hello" after the block shows the container holds its own copy.
        container.SetContainerProperty(118, PropertyValue::String(text));
        text.assign("XXXXX");  // the caller's buffer goes away
    }
    const double level = 3;
    container.SetContainerProperty(119, PropertyValue::Number(level));
    ASSERT_TRUE(container.GetContainerProperty(118));
    EXPECT_EQ(container.GetContainerProperty(118)->text, "hello");
    EXPECT_EQ(container.GetContainerProperty(118)->kind, PropertyValue::eString);

    // Same id: replaced in place, order kept.
    container.SetContainerProperty(118, PropertyValue::String("a longer text than before"));
    EXPECT_EQ(container.GetContainerProperty(118)->text, "a longer text than before");
    const bool yes = true;
    container.SetContainerProperty(118, PropertyValue::Bool(yes));
    EXPECT_EQ(container.GetContainerProperty(118)->kind, PropertyValue::eBool);
    EXPECT_TRUE(container.GetContainerProperty(118)->flag);
    // Changing the kind from string to bool must also drop the old text, not just set the flag.
    EXPECT_TRUE(container.GetContainerProperty(118)->text.empty());
    const char bytes[] = {'\0', '\x7f', '\xff'};
    // The length is passed explicitly because the first byte is zero, where a C string would end.
    container.SetContainerProperty(200, PropertyValue::Binary(bytes, 3));
    EXPECT_EQ(container.GetContainerProperty(200)->text, StringRef(bytes, 3));
    container.SetContainerProperty(201, PropertyValue());
    EXPECT_EQ(container.GetContainerProperty(201)->kind, PropertyValue::eEmpty);
    // Ids 118, 119, 200 and 201: the three values set on 118 share one entry, and the empty value
    // on 201 still counts as one.
    EXPECT_EQ(container.ContainerSize(), 4u);
    EXPECT_EQ(container.GetContainerProperty(119)->number, 3);
}

TEST(PropertyContainerTest, EveryIdOnceHoweverManyAreSet) {
    PropertyContainer container;
    for (int round = 0; round < 2; ++round) {
        // The counter is wider than the id: a UInt16 would wrap from 65535 to 0 and the loop would
        // never end.
        for (UInt32 id = 0; id < 65536; ++id) {
            const double value = id + round;
            container.SetContainerProperty(static_cast<UInt16>(id), PropertyValue::Number(value));
        }
    }
    EXPECT_EQ(container.ContainerSize(), 65536u);
    for (UInt32 id : {0u, 15u, 16u, 17u, 40000u, 65535u}) {
        ASSERT_TRUE(container.GetContainerProperty(static_cast<UInt16>(id))) << id;
        // The second round's value must have replaced the first: id 40000 holds 40001, not 40000.
        EXPECT_EQ(container.GetContainerProperty(static_cast<UInt16>(id))->number, id + 1.0) << id;
    }
    container.ClearContainer();
    EXPECT_FALSE(container.HasContainerProperty(40000));
    // Presence depends on the entry, not on its kind, so an empty value makes the id present.
    container.SetContainerProperty(7, PropertyValue());
    EXPECT_TRUE(container.HasContainerProperty(7));
}

TEST(PropertyContainerTest, WritesEntriesInOrderAndNoAddress) {
    PropertyContainer container;
    const double n = 2.5;
    int object = 0;
    // 119 is set before 118, so the expected text tells insertion order from order by id.
    container.SetContainerProperty(119, PropertyValue::Number(n));
    container.SetContainerProperty(118, PropertyValue::String("q\"r"));
    container.SetContainerProperty(150, PropertyValue::Object(&object));
    container.SetContainerProperty(151, PropertyValue::Binary("\x01\xab", 2));
    JsonSerializer json(false, false, true);
    container.WriteContainer(json);
    // The object pointer becomes null, and each binary byte becomes two hex digits, keeping the
    // leading zero of 01.
    EXPECT_EQ(json.GetJsonText(), R"({"119":2.5,"118":"q\"r","150":null,"151":"01ab"})");
}

}  // namespace
}  // namespace kzr::Layout
