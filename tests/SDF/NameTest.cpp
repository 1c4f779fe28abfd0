// Names: the built-in table, private copies, texts with odd bytes, and the
// key order of dictionaries.
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "SDF/BuiltinNameTable.h"
#include "SDF/BuiltinNames.h"
#include "SDF/FakeOwner.h"
#include "SDF/Name.h"

namespace kzr::SDF {
namespace {

using test::FakeOwner;

TEST(BuiltinNameTable, EveryNameHashesToItsOwnSlot) {
    using namespace BuiltinNameTable;
    UInt32 names = 0;
    for (UInt32 slot = 0; slot < kSlotCount; ++slot) {
        const char* text = SlotText(&kSlots[slot]);
        if (!*text) continue;
        ++names;
        SCOPED_TRACE(text);
        EXPECT_EQ(Name::LookupBuiltin(StringRef(text)), &kSlots[slot]);
        EXPECT_LE(std::strlen(text), kMaxLength);
    }
    EXPECT_EQ(names, 630u);
    // Bytes that no name has at a hashed position send the hash past the table.
    EXPECT_EQ(kAssoValues[0], kSlotCount);
    EXPECT_EQ(kAssoValues[0xFF], kSlotCount);
}

// Which texts refer to the table and which get a private copy.
TEST(NameText, TableOrPrivateCopy) {
    struct Case {
        std::string text;
        bool builtin;
    };
    const Case cases[] = {
        {"Type", true},
        {"Page Element", true},  // the one table name with a blank
        {".notdef", true},
        {"XFA", true},
        {"Typ", false},   // a prefix of a table name
        {"Types", false},  // extends a table name
        {"type", false},
        {"", false},
        {std::string(25, 'A'), false},
        {std::string(26, 'A'), false},
        {std::string("Type\0", 5), false},  // a zero byte never matches
        {"\xFF" "ype", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Name name(c.text);
        EXPECT_EQ(name.IsBuiltin(), c.builtin);
        // The text reads up to the first zero byte.
        EXPECT_STREQ(name.GetName(), c.text.c_str());
        // A copy takes the text up to its first zero byte.
        Name copy(name);
        EXPECT_EQ(copy.IsBuiltin(), c.builtin || c.text == std::string("Type\0", 5));
        EXPECT_STREQ(copy.GetName(), c.text.c_str());
        if (!copy.IsBuiltin()) {
            EXPECT_NE(copy.GetName(), name.GetName());  // never shares a copy
        }
        std::unique_ptr<Obj> clone(name.Clone());
        EXPECT_STREQ(clone->GetName(), c.text.c_str());
        EXPECT_EQ(clone->GetOwnerLink(), nullptr);
    }
}

TEST(NameText, BuiltinNameConstantsReferToTheirSlot) {
    Name by_text("Type");
    Name by_slot(BuiltinName::kType);
    EXPECT_TRUE(by_slot.IsBuiltin());
    EXPECT_EQ(by_text.GetName(), by_slot.GetName());  // the same table text
    EXPECT_STREQ(by_slot.GetName(), "Type");
    EXPECT_STREQ(Name(BuiltinName::kPage_Element).GetName(), "Page Element");
    EXPECT_STREQ(Name(BuiltinName::k_notdef).GetName(), ".notdef");
    EXPECT_STREQ(Name(BuiltinName::k1_4).GetName(), "1.4");
    EXPECT_THROW(Name{static_cast<BuiltinName>(BuiltinNameTable::kSlotCount)}, Common::Exception);
    EXPECT_THROW(Name{static_cast<BuiltinName>(-1)}, Common::Exception);
}

TEST(NameText, CountedTextsKeepTheirBytes) {
    // A counted text is read to its count, not past it.
    const char bytes[] = {'M', 'e', 'd', 'i', 'a', 'B', 'o', 'x', 'X'};
    Name table(StringRef(bytes, 8));
    EXPECT_TRUE(table.IsBuiltin());
    EXPECT_STREQ(table.GetName(), "MediaBox");
    Name odd(StringRef("a\xE9 #/", 5));
    EXPECT_FALSE(odd.IsBuiltin());
    EXPECT_STREQ(odd.GetName(), "a\xE9 #/");
}

TEST(NameText, PDFTextOfHighBytesIsUtf8) {
    EXPECT_EQ(Name("\xE9").GetAsPDFText(), "\xC3\xA9");
    EXPECT_EQ(Name("A\x80\xFF").GetAsPDFText(), "A\xC2\x80\xC3\xBF");
    EXPECT_EQ(Name("Lab").GetAsPDFText(), "Lab");
    EXPECT_EQ(Name("").GetAsPDFText(), "");
}

TEST(NameText, SetNameReplacesTheTextAndMarksDirty) {
    FakeOwner owner;
    Name name("NotInTheTable");
    name.SetOwnerLink(&owner);
    name.SetName("Page");  // the private copy goes (LSan would see a leak)
    EXPECT_TRUE(name.IsBuiltin());
    EXPECT_STREQ(name.GetName(), "Page");
    name.SetName("Another private text");
    EXPECT_FALSE(name.IsBuiltin());
    EXPECT_STREQ(name.GetName(), "Another private text");
    name.SetName(nullptr);
    EXPECT_STREQ(name.GetName(), "");
    ASSERT_EQ(owner.Calls().size(), 3u);
    EXPECT_TRUE(owner.Calls()[0].dirty);
    EXPECT_EQ(owner.Calls()[0].changed, &name);
}

TEST(NameText, CompareIsByteOrder) {
    Name upper("C"), lower("a"), other("b"), high("\xE9"), prefix("Typ"), table("Type");
    EXPECT_TRUE(Obj::NameCompare(&upper, &lower));
    EXPECT_TRUE(Obj::NameCompare(&lower, &other));
    EXPECT_TRUE(Obj::NameCompare(&other, &high));  // unsigned bytes
    EXPECT_TRUE(Obj::NameCompare(&prefix, &table));
    EXPECT_FALSE(Obj::NameCompare(&table, &table));
    Name table_copy("Type");
    EXPECT_FALSE(Obj::NameCompare(&table, &table_copy));
}

}  // namespace
}  // namespace kzr::SDF
