// Type ids, property values, lengths, the direction helpers and the small
// settable classes.
#include "Layout/Model/SettableProperties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Common/Exception.h"
#include "Layout/Model/Direction.h"
#include "Layout/Model/ElementTypeId.h"

namespace kzr::Layout {
namespace {

// Pins down the value layer that the settable classes build on. A PropertyValue carries one kind
// of content, and a reader for another kind gives a neutral value instead of failing. The integer
// readers add truncation and saturation, and PaddingX4 and DirectionContainerSz take their sides
// through SetProperty with those same readings. Directions outside the four throw instead. The
// tests share no state, and most run a table of inputs against expected results.
TEST(SettableTypeIdTest, KindTestsAndTypeNumbers) {
    const struct {
        ElementTypeId id;
        // The number is the position of the highest counted bit plus one: 0x88 has bits 3 and 7
        // set and gives 8, not 4. An id with no counted bit gives 0.
        UInt32 type_number;
        bool is_content_element;
        bool is_node;
        // Tested against kTextBearing, which kTextRun passes and kParagraph does not.
        bool is_text;
    } cases[] = {
        {TypeId::kConstElement, 1, false, false, false},
        {TypeId::kContentElement, 2, true, false, false},
        {TypeId::kContentNode, 3, true, true, false},
        {TypeId::kMutableElement, 4, false, false, false},
        {TypeId::kTextRun, 7, true, false, true},
        {TypeId::kGroup, 8, true, true, false},
        {TypeId::kIndirectContentStream, 11, true, true, false},
        {TypeId::kBox, 12, true, true, false},
        {TypeId::kParagraph, 14, true, true, false},
        {TypeId::kTableCell, 15, true, true, false},
        {TypeId::kImage, 19, true, false, false},
        {TypeId::kFloatingBox, 28, true, true, false},
        {TypeId::kReference, 38, true, true, false},
        {TypeId::kSignal, 39, true, false, false},
        {TypeId::kNullElement, 29, false, false, false},
        // Bits 3 and 7 only.
        {0x88, 8, false, false, false},
        // Bits above 54 do not count.
        {ElementTypeId(1) << 60, 0, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id));
        EXPECT_EQ(TypeNumber(c.id), c.type_number);
        EXPECT_EQ(IsKindOf(c.id, TypeId::kContentElement), c.is_content_element);
        EXPECT_EQ(IsKindOf(c.id, TypeId::kContentNode), c.is_node);
        EXPECT_EQ(IsKindOf(c.id, TypeId::kTextBearing), c.is_text);
    }
    // A null element passes no test but its own.
    EXPECT_FALSE(IsKindOf(TypeId::kNullElement, TypeId::kConstElement));
    EXPECT_TRUE(IsKindOf(TypeId::kNullElement, TypeId::kNullElement));
    // A table cell is a box.
    EXPECT_TRUE(IsKindOf(TypeId::kTableCell, TypeId::kBox));
}

TEST(SettablePropertyValueTest, ReadersGiveNeutralValuesForOtherKinds) {
    const bool yes = true;
    const double number = -7.9;
    const char bytes[] = {'a', 'b', '\0', 'c'};
    // The test compares just the address of this int; its value plays no part.
    int object = 0;
    // One value of each kind, starting with the default-constructed one, so that every reader
    // below meets its own kind once and the other kinds as well.
    const PropertyValue values[] = {PropertyValue(), PropertyValue::Bool(yes), PropertyValue::Number(number),
                                    PropertyValue::String(StringRef("text")), PropertyValue::Binary(bytes, 4),
                                    PropertyValue::Object(&object)};
    for (const PropertyValue& v : values) {
        SCOPED_TRACE(int(v.GetKind()));
        // The number -7.9 has to read as false here: non-zero numbers are not converted to true.
        EXPECT_EQ(v.AsBool(), v.GetKind() == PropertyValue::eBool);
        EXPECT_EQ(v.AsNumber(), v.GetKind() == PropertyValue::eNumber ? -7.9 : 0.0);
        // The string and the binary block are both 4 long, so a reader that accepted the other's
        // kind would show 4 where 0 is expected.
        EXPECT_EQ(v.AsString().size(), v.GetKind() == PropertyValue::eString ? 4u : 0u);
        EXPECT_EQ(v.AsBinary().size(), v.GetKind() == PropertyValue::eBinary ? 4u : 0u);
        EXPECT_EQ(v.AsObject(), v.GetKind() == PropertyValue::eObject ? &object : nullptr);
    }
    // Binary blocks keep embedded zero bytes.
    EXPECT_EQ(PropertyValue::Binary(bytes, 4).AsBinary().data()[3], 'c');
}

TEST(SettablePropertyValueTest, IntegersTruncateAndSaturate) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double in;
        Int32 as_int32;
        // Negative input clamps to 0 here, so -2.9 gives 0 and does not wrap round.
        UInt32 as_uint32;
        // Follows the low 16 bits of the Int32 result, not a clamp of its own: -2.9 becomes -2 and
        // then 0xFFFE, 65537 becomes 1, and -1e300 saturates to 0x80000000, whose low half is 0.
        UInt16 as_uint16;
    } cases[] = {
        {2.9, 2, 2, 2},
        {-2.9, -2, 0, 0xFFFE},
        {65537.0, 65537, 65537, 1},
        {1e300, std::numeric_limits<Int32>::max(), std::numeric_limits<UInt32>::max(), 0xFFFF},
        {-1e300, std::numeric_limits<Int32>::min(), 0, 0},
        {inf, std::numeric_limits<Int32>::max(), std::numeric_limits<UInt32>::max(), 0xFFFF},
        {std::nan(""), 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const PropertyValue v = PropertyValue::Number(c.in);
        EXPECT_EQ(v.AsInt32(), c.as_int32);
        EXPECT_EQ(v.AsUInt32(), c.as_uint32);
        EXPECT_EQ(v.AsUInt16(), c.as_uint16);
    }
}

// A point is 40 units. 0.0625 * 40 = 2.5 rounds to 2 and 0.1875 * 40 = 7.5 rounds to 8; both
// inputs are exact in binary, so they are true ties. Results out of range saturate, and NaN gives
// 0.
TEST(SettableLengthTest, PointsConvertToFortiethsTiesToEven) {
    const struct {
        double points;
        Int32 length;
    } cases[] = {
        {2.5, 100}, {0.0625, 2}, {0.1875, 8}, {-0.0625, -2}, {1e12, std::numeric_limits<Int32>::max()},
        {-1e12, std::numeric_limits<Int32>::min()}, {std::nan(""), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.points);
        EXPECT_EQ(PointsToLength(c.points), c.length);
    }
    EXPECT_EQ(LengthToPoints(100), 2.5);
}

TEST(SettableSidesTest, PaddingAndDirectionContainersTakeTheFourSides) {
    const double up_value = 2.9;
    const bool on = true;
    PaddingX4 padding;
    // Ids 11, 12, 13 and 14 stand for left, up, right and down; the neighbours 10 and 15 are
    // refused with false.
    EXPECT_TRUE(padding.SetProperty(12, PropertyValue::Number(up_value), 0));
    EXPECT_EQ(padding.m_up, 2);
    // A value of the wrong kind is still accepted: the call returns true and the neutral 0
    // replaces the earlier 2.
    EXPECT_TRUE(padding.SetProperty(12, PropertyValue::Bool(on), 0));
    EXPECT_EQ(padding.m_up, 0);
    EXPECT_TRUE(padding.SetProperty(14, PropertyValue::Number(up_value), 0));
    EXPECT_EQ(padding[eDownDir], 2);
    EXPECT_FALSE(padding.SetProperty(15, PropertyValue::Number(up_value), 0));
    EXPECT_FALSE(padding.SetProperty(10, PropertyValue::Number(up_value), 0));
    // A side is a plain value, so even the valid id 11 has no nested target.
    EXPECT_EQ(padding.GetPropertyTarget(11), nullptr);
    EXPECT_TRUE(padding.EndProperties());

    DirectionContainerSz<bool> flags;
    EXPECT_TRUE(flags.SetProperty(13, PropertyValue::Bool(on), 0));
    EXPECT_TRUE(flags[eRightDir]);
    // 2.9 is no Bool, so it reads as false and clears the flag set just before.
    EXPECT_TRUE(flags.SetProperty(13, PropertyValue::Number(up_value), 0));
    EXPECT_FALSE(flags[eRightDir]);

    DirectionContainerSz<double> numbers;
    EXPECT_TRUE(numbers.SetProperty(11, PropertyValue::Number(up_value), 0));
    // The element type decides the conversion: a double keeps 2.9, which PaddingX4 cut to 2.
    EXPECT_EQ(numbers[eLeftDir], 2.9);
    EXPECT_FALSE(numbers.SetProperty(0, PropertyValue::Number(up_value), 0));
}

TEST(SettableSidesTest, DirectionsOutsideTheFourAreAssertions) {
    AxisPair<int> pair{10, 20};
    EXPECT_EQ(SelectOnAxis(eLeftDir, pair), 10);
    EXPECT_EQ(SelectOnAxis(eRightDir, pair), 10);
    EXPECT_EQ(SelectOnAxis(eDownDir, pair), 20);
    // SelectOnAxis returns a reference, so assigning to the result writes into the pair itself.
    SelectOnAxis(eUpDir, pair) = 5;
    EXPECT_EQ(pair.vertical, 5);
    try {
        SelectOnAxis(4, pair);
        // Reached if nothing was thrown; without it a silently accepted direction would pass the
        // test.
        FAIL() << "direction 4 was taken";
    } catch (const LayoutAssertException& e) {
        // The reported name is the broader "LayoutException", not the name of the class caught
        // here, which matters to code that compares names.
        EXPECT_STREQ(e.GetTypeName(), "LayoutException");
        EXPECT_STREQ(e.GetConditionalExpression(), "(m_val == eDownDir)");
        EXPECT_STREQ(e.GetMessage(), "m_val == eDownDir");
        EXPECT_EQ(e.GetCode(), 0);
    }
    PaddingX4 padding;
    EXPECT_THROW(padding[7] = 1, LayoutAssertException);
    DirectionContainer<int> four;
    EXPECT_THROW(four[4], LayoutAssertException);
    EXPECT_STREQ(BadDocumentException("c", 1, "f", "fn", "m", 0).GetTypeName(), "BadDocumentException");
}

}  // namespace
}  // namespace kzr::Layout
