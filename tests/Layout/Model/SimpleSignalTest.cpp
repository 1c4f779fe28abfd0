// Signals as nodes: their kinds, setters, structure properties, written form
// and the kind tests of line building.
#include "Layout/Model/SimpleSignal.h"

#include <gtest/gtest.h>

#include "Common/JsonSerializer.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/TreeSerializer.h"

namespace kzr::Layout {
namespace {

// Writes a signal's properties as compact JSON whose keys are property numbers, which lets the
// tests compare whole strings. The tests below build signals without a parent, change them through
// the property interface and read the result back through getters or this text. Key 120 holds the
// kind and key 121 the structure properties, an object of its own that is made on request and
// copied in depth.
std::string SignalJson(const SimpleSignal& signal, UInt32 flags = 0) {
    JsonSerializer json(false, false, true);
    InliningTreeSerializer tree(json);
    signal.WriteProperties(tree, flags);
    return json.GetJsonText().ToString();
}

TEST(SimpleSignalTest, KindsAndSetters) {
    struct Case {
        Int32 kind;
        bool page_break, marker;
    } cases[] = {{2, false, false}, {4, true, false}, {8, false, true}, {9, false, true},
                 {10, false, true}, {16, false, true}, {5, false, false}, {20, false, false}};
    for (const Case& c : cases) {
        SimpleSignal signal(nullptr, c.kind);
        EXPECT_EQ(signal.IsPageBreak(), c.page_break) << c.kind;
        EXPECT_EQ(signal.IsMarker(), c.marker) << c.kind;
        EXPECT_FALSE(signal.IsCarriageReturn()) << c.kind;
    }
    SimpleSignal signal(nullptr, SignalTab);
    const bool yes = true;
    const double eleven = 11.7, flags = 65536 + 3;
    // The result tells that the property is known, not that the value suited it: a Bool is
    // accepted here and still leaves kind 0.
    EXPECT_TRUE(signal.SetProperty(Prop::SignalType, PropertyValue::Bool(yes), 0));
    EXPECT_EQ(signal.GetKind(), 0);  // another kind gives 0
    // A fractional number is cut, not rounded: 11.7 gives 11, where rounding would give 12.
    EXPECT_TRUE(signal.SetProperty(Prop::SignalType, PropertyValue::Number(eleven), 0));
    EXPECT_EQ(signal.GetKind(), 11);
    // The flags keep the low 16 bits: 65539 is 65536 + 3, so 3 remains.
    EXPECT_TRUE(signal.SetProperty(Prop::Flags, PropertyValue::Number(flags), 0));
    EXPECT_EQ(signal.GetFlags(), 3);
    EXPECT_FALSE(signal.SetProperty(Prop::Name, PropertyValue::String("x"), 0));  // no fallback
}

TEST(SimpleSignalTest, StructurePropertiesAndWrittenForm) {
    SimpleSignal signal(nullptr, SignalBeginStructureTag);
    EXPECT_EQ(SignalJson(signal), R"({"120":8})");
    // A search with rfind from position 0 can match only at the start, so this checks the prefix
    // and leaves the properties after it open. With kWriteAll an absent structure object is
    // written as null instead of being left out.
    EXPECT_EQ(SignalJson(signal, WriteFlags::kWriteAll).rfind(R"({"120":8,"121":null,"3":null)", 0), 0u)
        << SignalJson(signal, WriteFlags::kWriteAll);
    // Asking for the target makes the structure object, so no separate create call comes first.
    // The pointer is used for both the id and the alias below, and not after the object is
    // replaced.
    iSettableProperties* props = signal.GetPropertyTarget(Prop::StructProps);
    ASSERT_TRUE(props);
    const double id = 42;
    props->SetProperty(Prop::Id, PropertyValue::Number(id), 0);
    EXPECT_EQ(SignalJson(signal), R"({"120":8,"121":{"122":42}})");
    props->SetProperty(Prop::Alias, PropertyValue::String("Figure"), 0);
    EXPECT_EQ(SignalJson(signal), R"({"120":8,"121":{"122":42,"123":"Figure"}})");
    // A second target replaces them with empty ones; 121 as a value drops them.
    SimpleSignal copy(nullptr, SignalTab);
    copy.CopySignal(signal);
    EXPECT_EQ(SignalJson(copy), SignalJson(signal));
    // Making the object again must not keep the old alias "Figure", which is why the next line
    // expects an empty one.
    ASSERT_TRUE(signal.CreateStructureProps());
    EXPECT_EQ(signal.GetStructureProps()->m_alias, "");
    signal.SetProperty(Prop::StructProps, PropertyValue(), 0);
    EXPECT_EQ(signal.GetStructureProps(), nullptr);
    EXPECT_EQ(copy.GetStructureProps()->m_alias, "Figure");  // the copy is its own
}

}  // namespace
}  // namespace kzr::Layout
