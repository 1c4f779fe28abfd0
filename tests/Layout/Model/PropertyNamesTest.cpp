// Property names: every named id maps to a distinct name and back, the
// unnamed ids give the empty text; stored values write what their kind says
// and never an address.
#include "Layout/Model/PropertyNames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "Common/BinaryKeyValueSerializer.h"
#include "Common/JsonSerializer.h"

namespace kzr::Layout {
namespace {

TEST(PropertyNamesTest, NamesAreDistinctAndMapBack) {
    std::set<std::string> seen;
    UInt32 named = 0;
    // The counter is wider than an id on purpose: a UInt16 would wrap from 0xFFFF to 0 and the
    // loop would never end.
    for (UInt32 id = 0; id <= 0xFFFF; ++id) {
        const StringRef name = PropertyName(static_cast<UInt16>(id));
        // Ids without a name are left out before the set sees them, since their shared empty text
        // would count as a duplicate.
        if (name.empty()) continue;
        ++named;
        EXPECT_TRUE(seen.insert(name.ToString()).second) << "duplicate name " << name.ToString();
        EXPECT_EQ(PropertyIdOfName(name), id) << name.ToString();
    }
    // 0 to 199 but 2 and 181.
    EXPECT_EQ(named, 198u);
}

TEST(PropertyNamesTest, KnownAndUnnamedIds) {
    const struct {
        UInt16 id;
        const char* name;
    } cases[] = {
        {Prop::INVALID, "INVALID"}, {Prop::Type, "Type"}, {2, ""}, {Prop::Children, "Children"},
        {Prop::Borders, "Borders"}, {Prop::StructProps, "StructProps"}, {180, "FooterEvenPage"},
        {181, ""}, {182, "NotePosition"}, {Prop::PreAndPostSerialized, "PreAndPostSerialized"},
        {200, ""}, {0xFFFF, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PropertyName(c.id).ToString(), c.name) << c.id;
    }
    EXPECT_EQ(PropertyName(2).data(), nullptr);
    // A failed lookup answers 0, yet id 0 has a name of its own, so a caller can't tell the two
    // apart by the result alone.
    EXPECT_EQ(PropertyIdOfName(""), 0);
    EXPECT_EQ(PropertyIdOfName("borders"), 0);  // case counts
    EXPECT_EQ(PropertyIdOfName("Border"), 0);   // a prefix is not a name
}

// Kind 2 keeps the bit pattern of the double in the integer field. An assignment would convert
// instead, turning 2.5 into 2.
StoredPropertyValue StoredNumber(UInt16 id, double d) {
    StoredPropertyValue r;
    r.id = id;
    r.kind = 2;
    std::memcpy(&r.value, &d, sizeof d);
    return r;
}

// The record holds just the address, so the bytes must outlive it; the callers pass static arrays
// or a local that lives as long as the record.
StoredPropertyValue StoredBytes(UInt16 id, UInt8 kind, const char* bytes, UInt32 length) {
    StoredPropertyValue r;
    r.id = id;
    r.kind = kind;
    r.value = reinterpret_cast<std::uintptr_t>(bytes);
    r.length = length;
    return r;
}

TEST(PropertyNamesTest, StoredValuesWriteByKind) {
    static const char kText[] = "a\"b";
    static const char kBytes[] = "\x01\xff";
    int object = 0;
    StoredPropertyValue flag;
    flag.id = 112;
    flag.kind = 1;
    flag.value = 0x0100;  // only the low byte is the flag
    StoredPropertyValue pointer = StoredBytes(116, 5, reinterpret_cast<const char*>(&object), 0);
    StoredPropertyValue unknown = StoredNumber(117, 1);
    // A kind the writer doesn't know leaves out the key as well as the value, so the object stays
    // "{}", unlike the pointer, which keeps its key with null.
    unknown.kind = 6;
    const struct {
        StoredPropertyValue record;
        const char* json;
    } cases[] = {
        {StoredPropertyValue{113, 0, 0, 0}, "{}"},
        {flag, "{\"112\":false}"},
        {StoredNumber(117, 2.5), "{\"117\":2.5}"},
        {StoredBytes(123, 3, kText, 3), "{\"123\":\"a\\\"b\"}"},
        // An address is never written.
        {pointer, "{\"116\":null}"},
        {unknown, "{}"},
    };
    for (const auto& c : cases) {
        JsonSerializer json(false, false, true);
        WriteStoredValue(json, c.record);
        EXPECT_EQ(json.GetJsonText().ToString(), c.json) << int(c.record.kind);
    }
}

TEST(PropertyNamesTest, StoredBytesGoUnkeyedAsAByteString) {
    static const char kBytes[] = "\x01\xff";
    const struct {
        UInt32 length;
        // The explicit counts are needed because the literals hold 0 bytes. Two bytes give 03,
        // then 02 00 00 00 with the low byte first, then 01 ff: 7 in all, with id 118 nowhere. A
        // length of 0 still writes the 5-byte head.
        std::string record;  // type 3, u32 length, the bytes
    } cases[] = {
        {2, std::string("\x03\x02\x00\x00\x00\x01\xff", 7)},
        {0, std::string("\x03\x00\x00\x00\x00", 5)},
    };
    for (const auto& c : cases) {
        BinaryKeyValueSerializer out;
        WriteStoredValue(out, StoredBytes(118, 4, kBytes, c.length));
        EXPECT_EQ(out.GetBytes().ToString(), c.record) << c.length;
    }
}

TEST(PropertyNamesTest, LookUpTakesTheFirstRecordOfTheId) {
    static const char kText[] = "xyz";
    const StoredPropertyValue records[] = {
        StoredNumber(117, 4), StoredBytes(123, 3, kText, 2), StoredNumber(117, 9),
    };
    // Id 117 is stored twice, as 4 and as 9, and the earlier one wins.
    EXPECT_EQ(FindStoredValue(records, 3, 117).AsNumber(), 4.0);
    EXPECT_EQ(FindStoredValue(records, 3, 123).AsBytes().ToString(), "xy");
    EXPECT_TRUE(FindStoredValue(records, 3, 5).IsEmpty());
    // The count still says 3 here, so a null array has to be noticed before the count is used.
    EXPECT_TRUE(FindStoredValue(nullptr, 3, 117).IsEmpty());
    // Asked for another kind, a view answers the neutral value.
    const StoredValueView text = FindStoredValue(records, 3, 123);
    EXPECT_EQ(text.AsNumber(), 0.0);
    EXPECT_FALSE(text.AsFlag());
    EXPECT_EQ(text.AsPointer(), nullptr);
}

}  // namespace
}  // namespace kzr::Layout
