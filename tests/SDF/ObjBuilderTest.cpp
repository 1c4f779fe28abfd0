// Builders: each stores one new value in a dictionary, stream, array or the
// Indirect standing for one, and answers it.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/Matrix2D.h"
#include "Common/UString.h"
#include "Filters/FilterWriter.h"
#include "Filters/TestFilters.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Str.h"
#include "TestStream.h"
#include "Support/ExceptionText.h"

namespace kzr::SDF {
namespace {

// Gives the text obj would have in a file, so that a test can check a whole container with one
// string. The null second argument means it is written without a save context.
std::string Written(const Obj& obj) {
    Filters::testing::StringSink sink(64);
    Filters::FilterWriter writer(&sink);
    obj.Write(writer, nullptr);
    // Output still held by the writer would be missing from m_out without this.
    writer.Flush();
    return sink.m_out;
}

using support::MessageOf;

// A rectangle given as one object: PutRect reads its corners in the order x1, y1, x2, y2, so
// Box{-1, -2, 3, 4} becomes [-1 -2 3 4].
struct Box {
    double x1, y1, x2, y2;
};

TEST(ObjBuilderPut, EveryDictionaryBuilderStoresItsValue) {
    Dict d;
    const std::string key = "StdKey";
    EXPECT_STREQ(PutName(d, "N1", "V1")->GetName(), "V1");
    PutName(d, BuiltinName::kType, "Page");
    PutName(d, BuiltinName::kSubtype, BuiltinName::kImage);
    // The space cannot stand as itself in a written name and comes out as #20, hence /Fl#20ate in
    // the expected text.
    PutName(d, BuiltinName::kFilter, std::string("Fl ate"));
    PutName(d, key, std::string("StdValue"));
    EXPECT_EQ(PutArray(d, "A1")->Size(), 0u);
    PutArray(d, BuiltinName::kKids);
    EXPECT_EQ(PutDict(d, "D1")->Size(), 0u);
    PutDict(d, BuiltinName::kFont);
    EXPECT_TRUE(PutBool(d, "B1", true)->GetBool());
    PutBool(d, BuiltinName::kH, false);
    EXPECT_EQ(PutNumberByName(d, "Num", 0.5)->GetNumber(), 0.5);
    PutNumber(d, BuiltinName::kCount, 3);
    EXPECT_EQ(PutString(d, "S1", "text")->Size(), 4u);
    PutString(d, BuiltinName::kFirst, "(x)");
    // The length is given because the value holds a zero byte: read as a C string it would end
    // after "a", with Size() 1 instead of 3.
    EXPECT_EQ(PutString(d, "S2", "a\0b", 3)->Size(), 3u);
    // The given length decides, not the text: "abc" with length 0 is stored as an empty string and
    // written as ().
    EXPECT_EQ(PutString(d, BuiltinName::kIT, "abc", 0)->Size(), 0u);
    PutText(d, "T1", UString("Az"));
    PutRect(d, "R1", 1, 2, 3, 4.5);
    PutRect(d, BuiltinName::kHT, 0, 0, 612, 792);
    PutRect(d, BuiltinName::kFS, Box{-1, -2, 3, 4});
    PutMatrix(d, "M1", Common::Matrix2D(1, 0, 0, -1, 10, 20));
    PutMatrix(d, BuiltinName::kFunction, Common::Matrix2D());

    // One comparison covers the calls above whose answers were dropped. Entries are written sorted
    // by key and not in the order they were put: A1 leads although N1 was stored first.
    EXPECT_EQ(Written(d),
              "<</A1[]/B1 true/Count 3/D1<<>>/FS[-1 -2 3 4]/Filter/Fl#20ate/First(\\(x\\))"
              "/Font<<>>/Function[1 0 0 1 0 0]/H false/HT[0 0 612 792]/IT()/Kids[]"
              "/M1[1 0 0 -1 10 20]/N1/V1/Num 0.5/R1[1 2 3 4.5]/S1(text)/S2(a\\0b)"
              "/StdKey/StdValue/Subtype/Image/T1(Az)/Type/Page>>");
}

TEST(ObjBuilderPut, BuiltinNamesOwnNoMemory) {
    Dict d;
    Name* value = PutName(d, BuiltinName::kType, BuiltinName::kPage);
    // The next line dereferences DictBegin(), which needs an entry to be there.
    ASSERT_EQ(d.Size(), 1u);
    const Name* key = d.DictBegin()->first;
    EXPECT_STREQ(key->GetName(), "Type");
    EXPECT_STREQ(value->GetName(), "Page");
    EXPECT_TRUE(key->IsBuiltin());
    EXPECT_TRUE(value->IsBuiltin());
    // A key made from text finds the entry stored under the built-in name, so the two kinds
    // compare by their characters.
    EXPECT_EQ(d.FindObj(Name("Type")), value);
}

TEST(ObjBuilderPut, TextValuesTakeThePdfTextForm) {
    Dict d;
    const Str* ascii = PutText(d, "A", UString("Lab"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ascii->GetBuffer()), ascii->Size()), "Lab");
    const Str* wide = PutText(d, "W", UString::FromStdStringUtf8("\xE2\x86\x92"));  // U+2192
    // Two bytes of byte order mark and two for U+2192 in UTF-16BE. The check must stop the test on
    // failure, since b[0] to b[3] are read next.
    ASSERT_EQ(wide->Size(), 4u);
    const UInt8* b = wide->GetBuffer();
    EXPECT_EQ((std::array<int, 4>{b[0], b[1], b[2], b[3]}), (std::array<int, 4>{0xFE, 0xFF, 0x21, 0x92}));
}

TEST(ObjBuilderPut, ThroughAnIndirectTheTargetIsFilledAndTheEntryMarkedDirty) {
    SDFDoc doc;
    auto* dict = new Dict();
    Indirect* entry = doc.GetImpl()->AddObj(dict);
    // Cleared first, so that the dirty mark seen below can only come from PutNumber.
    entry->SetDirty(false, nullptr);
    ASSERT_FALSE(entry->IsDirty());

    Number* count = PutNumber(*entry, BuiltinName::kCount, 3);
    EXPECT_TRUE(entry->IsDirty());
    EXPECT_EQ(dict->FindObj(Name("Count")), count);
    EXPECT_EQ(count->GetIndirect(), entry);

    // The array is stored before it is filled: its numbers carry the owner.
    entry->SetDirty(false, nullptr);
    Array* rect = PutRect(*entry, BuiltinName::kHT, 1, 2, 3, 4);
    EXPECT_TRUE(entry->IsDirty());
    ASSERT_EQ(rect->Size(), 4u);
    // The last of the four numbers leads back to the entry too, although PutRect was given the
    // Indirect and not the array.
    EXPECT_EQ(rect->GetAt(3)->GetIndirect(), entry);

    // A stream stores into its dictionary.
    test::TestStream stream;
    PutName(stream, "Filter", "FlateDecode");
    EXPECT_STREQ(stream.GetDict().FindObj(Name("Filter"))->GetName(), "FlateDecode");
}

TEST(ObjBuilderPut, AnExistingKeyIsReplacedAndAReferencedValueSurvives) {
    SDFDoc doc;
    Indirect* old_ref = doc.GetImpl()->AddObj(new Number(1));
    Dict d;
    d.Put(Name("Rect"), old_ref);
    // Replacing the value drops just the dictionary's reference. The document owns the Number
    // behind old_ref, so it can still be read afterwards.
    Array* rect = PutRect(d, "Rect", 0, 0, 10, 10);
    EXPECT_EQ(d.Size(), 1u);
    EXPECT_EQ(d.FindObj(Name("Rect")), rect);
    EXPECT_EQ(old_ref->GetNumber(), 1);  // still its document's

    PutRect(d, "Rect", 1, 1, 2, 2);  // the first array goes (ASan sees a leak otherwise)
    EXPECT_EQ(Written(d), "<</Rect[1 1 2 2]>>");
}

TEST(ObjBuilderPut, PutNameByKeyIndexStoresAClone) {
    SDFDoc doc;
    Indirect* ref = doc.GetImpl()->AddObj(new Number(4));
    Name given("Given");
    Dict d;
    // given lives on the stack while a dictionary frees its values, so a copy has to be stored;
    // given itself stays without an owner.
    Obj* stored = PutNameByKeyIndex(d, BuiltinName::kType, given);
    EXPECT_NE(stored, &given);
    EXPECT_STREQ(stored->GetName(), "Given");
    EXPECT_EQ(given.GetOwnerLink(), nullptr);
    EXPECT_EQ(PutNameByKeyIndex(d, BuiltinName::kFont, *ref), ref);  // references stay references
}

TEST(ObjBuilderArray, InsertAndAppend) {
    Array a;
    PushBackNumber(a, 1);
    EXPECT_STREQ(InsertName(a, 0, "First")->GetName(), "First");
    // The array grows from [1] to [/First 1] and now to [/First [] 1]: inserting moves the later
    // elements up by one.
    InsertArray(a, 1);
    InsertNumber(a, 99, 2);  // past the end: appended
    PushBackName(a, BuiltinName::kPage);
    // The length 4 takes in the control byte, which is written as #01, as the space is written as
    // #20.
    CreateNameObj(a, StringRef("a b\x01", 4));
    PushBackArray(a);
    PushBackBool(a, true);
    PushBackDict(a);
    PushBackString(a, "x)", 2);
    // A null pointer is accepted with length 0 and gives an empty string.
    PushBackString(a, nullptr, 0);
    PushBackText(a, UString("Az"));
    const Str* wide = PushBackText(a, UString::FromStdStringUtf8("\xE2\x86\x92"));  // U+2192
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(wide->GetBuffer()), wide->Size()), "\xFE\xFF\x21\x92");
    // In the last string the byte 0x21 is printable and appears as "!", while 0xFE, 0xFF and 0x92
    // are written in octal as 376, 377 and 222.
    EXPECT_EQ(Written(a), "[/First [] 1 2 /Page /a#20b#01 [] true <<>> (x\\)) () (Az) (\\376\\377!\\222)]");
}

TEST(ObjBuilderFailure, AContainerOfTheWrongKindStoresNothing) {
    Number number(1);
    Dict dict;
    Array array;
    struct Case {
        const char* message;
        std::function<void()> call;
    };
    // The calls are stored as lambdas and run one at a time in the loop below, so that each
    // exception is caught and its message compared on its own.
    const Case cases[] = {
        {"Put() can't be invoked on Obj of this type.", [&] { PutName(number, "K", "V"); }},
        {"Put() can't be invoked on Obj of this type.", [&] { PutRect(array, "R", 0, 0, 1, 1); }},
        {"Put() can't be invoked on Obj of this type.",
         [&] { PutNameByKeyIndex(array, BuiltinName::kType, number); }},
        {"Put() can't be invoked on Obj of this type.", [&] { PutText(number, "T", UString("t")); }},
        {"Insert() can't be invoked on Obj of this type.", [&] { InsertName(dict, 0, "N"); }},
        {"Insert() can't be invoked on Obj of this type.", [&] { InsertArray(number, 0); }},
        {"PushBack() can't be invoked on Obj of this type.", [&] { PushBackNumber(dict, 1); }},
        {"PushBack() can't be invoked on Obj of this type.", [&] { PushBackDict(number); }},
    };
    for (const Case& c : cases) EXPECT_EQ(MessageOf(c.call), c.message);
    // The calls that were given these two containers threw before changing them.
    EXPECT_EQ(dict.Size(), 0u);
    EXPECT_EQ(array.Size(), 0u);
}

}  // namespace
}  // namespace kzr::SDF
