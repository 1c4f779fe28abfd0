/*
 * Tests lookup tables that are shared by the whole process: enum names, colour name patterns, bit
 * expansions and settings file paths. The enum names are looked up both ways, from value to name
 * and back, in registries that answer only once they are finished. The other tables are read by
 * index, and the tests probe the first index past the end of several of them. Settings paths are
 * the one shared table changed here, so its test puts back what it found.
 */
#include "Common/StartupConstants.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"

namespace kzr {
namespace {

TEST(EnumNamesTest, EachTableMapsBothWaysIncludingItsUnknownRow) {
    struct Case {
        EnumNameTable table;
        UInt32 count;
        Int32 value;
        const char* name;
    };
    // Values run from 0, so an "Unknown" row has a value one below the count: 29 names, value 28.
    // The line ending rows show that the value is stored with the name and not taken from the
    // order of registration.
    const Case cases[] = {
        {EnumNameTable::kAnnotationType, 29, 28, "Unknown"},
        {EnumNameTable::kAnnotationType, 29, 24, "3D"},
        {EnumNameTable::kActionType, 21, 13, "JavaScript"},
        {EnumNameTable::kActionType, 21, 20, "Unknown"},
        {EnumNameTable::kLineEnding, 11, 9, "None"},  // registered sixth
        {EnumNameTable::kLineEnding, 11, 5, "Butt"},
        {EnumNameTable::kRubberStamp, 15, 13, "Draft"},
        {EnumNameTable::kTextAnnotIcon, 9, 7, "Check"},
        {EnumNameTable::kFileAttachmentIcon, 5, 2, "Paperclip"},
    };
    for (const Case& c : cases) {
        const EnumNameRegistry& names = GetEnumNames(c.table);
        EXPECT_EQ(names.GetCount(), c.count) << c.name;
        ASSERT_NE(names.FindName(c.value), nullptr) << c.name;
        EXPECT_STREQ(names.FindName(c.value), c.name);
        // No row has the value -1, so a lookup that reports success without writing is noticed.
        Int32 value = -1;
        EXPECT_TRUE(names.FindValue(StringRef(c.name), value)) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
}

TEST(EnumNamesTest, EveryValueFromZeroToUnknownRoundTripsAndNothingElseIsKnown) {
    // The cast below relies on the table ids running from 0 without gaps.
    for (UInt32 t = 0; t < kEnumNameTableCount; ++t) {
        const EnumNameRegistry& names = GetEnumNames(static_cast<EnumNameTable>(t));
        const Int32 last = static_cast<Int32>(names.GetCount()) - 1;
        for (Int32 v = 0; v <= last; ++v) {
            const char* name = names.FindName(v);
            // Stops the test before a null name is made into a StringRef.
            ASSERT_NE(name, nullptr) << t << " " << v;
            Int32 back = -1;
            EXPECT_TRUE(names.FindValue(StringRef(name), back));
            // Holds only while names are unique within a table: a repeated name would lead back to
            // the value registered first.
            EXPECT_EQ(back, v) << name;
        }
        EXPECT_STREQ(names.FindName(last), "Unknown") << t;
        EXPECT_EQ(names.FindName(last + 1), nullptr);
        EXPECT_EQ(names.FindName(-1), nullptr);
        Int32 value = 0;
        EXPECT_FALSE(names.FindValue(StringRef("unknown"), value));  // names are exact
        EXPECT_FALSE(names.FindValue(StringRef(""), value));
    }
}

TEST(EnumNamesTest, ConcurrentFirstUseBuildsOneRegistry) {
    // Sized before the threads start, so each one writes its own element and no lock is needed;
    // the joins come before the elements are read.
    std::vector<const EnumNameRegistry*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &GetEnumNames(EnumNameTable::kRubberStamp); });
    }
    for (auto& thread : threads) thread.join();
    for (const EnumNameRegistry* r : seen) EXPECT_EQ(r, seen[0]);
}

TEST(EnumNameRegistryTest, LookUpsWaitForFinishAndTheFirstRegistrationWins) {
    EnumNameRegistry r;
    r.Register(1, "One");
    r.Register(2, "Two");
    // The two directions are kept apart. Value 1 already has a name and stays "One", but the text
    // "Uno" is new and leads to 1. In the next call the text "Two" is taken and keeps 2.
    r.Register(1, "Uno");
    r.Register(3, "Two");
    EXPECT_EQ(r.FindName(1), nullptr);  // not finished yet
    r.Finish();
    EXPECT_STREQ(r.FindName(1), "One");
    Int32 value = 0;
    EXPECT_TRUE(r.FindValue(StringRef("Two"), value));
    EXPECT_EQ(value, 2);
    EXPECT_TRUE(r.FindValue(StringRef("Uno"), value));
    EXPECT_EQ(value, 1);
    // Finish also closes the registry: a late registration throws and is not silently dropped.
    EXPECT_THROW(r.Register(4, "Four"), Common::Exception);
    EXPECT_THROW(GetEnumNames(static_cast<EnumNameTable>(kEnumNameTableCount)), Common::Exception);
}

TEST(ColorNamePatternTest, WholeNameInAnyLetterCase) {
    struct Case {
        const char* text;
        int index;
    };
    // An index of -1 means no match. Part of a name, extra characters, a leading space and
    // brackets all fail. In the last row the literal is split because "d" would otherwise be read
    // as another hex digit of the escape.
    const Case cases[] = {
        {"red", 0},   {"RED", 0},   {"Green", 1}, {"wHiTe", 2}, {"Blue", 3}, {"MAGENTA", 4},
        {"Yellow", 5}, {"cyan", 6}, {"BLACK", 7}, {"", -1},     {"reds", -1}, {" red", -1},
        {"re", -1},    {"[Red]", -1}, {"r\xc3\xa9" "d", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(FindColorNamePattern(StringRef(c.text)), c.index) << c.text;
    // The count itself is the first index past the end; it yields no match and a null pattern, not
    // an exception.
    EXPECT_FALSE(ColorNamePatternMatches(kColorNamePatternCount, StringRef("red")));
    EXPECT_EQ(GetColorNamePattern(kColorNamePatternCount), nullptr);
    EXPECT_STREQ(GetColorNamePattern(7), "black");
}

TEST(BitExpansionTest, EachBitFromTheTopGivesTheTablesPairTwice) {
    struct Case {
        BitExpansion table;
        UInt8 set;
        UInt8 clear;
    };
    const Case cases[] = {{BitExpansion::k255_0, 255, 0},
                          {BitExpansion::k0_255, 0, 255},
                          {BitExpansion::k1_0, 1, 0},
                          {BitExpansion::k0_1, 0, 1}};
    for (const Case& c : cases) {
        const BitExpansionTable& t = GetBitExpansionTable(c.table);
        // 0xA6 = 1010 0110
        const UInt8 expected[8] = {c.set, c.clear, c.set, c.clear, c.clear, c.set, c.set, c.clear};
        // A row has 16 entries, the eight bits of its index written twice, so entry i stands for
        // bit 7 - i % 8.
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(t[0xA6][i], expected[i % 8]) << i;
            EXPECT_EQ(t[0x00][i], c.clear);
            EXPECT_EQ(t[0xFF][i], c.set);
        }
        EXPECT_EQ(t[0x80][0], c.set);
        EXPECT_EQ(t[0x80][1], c.clear);
        // The lowest bit comes last in each half, at 7 and again at 15.
        EXPECT_EQ(t[0x01][7], c.set);
        EXPECT_EQ(t[0x01][15], c.set);
    }
}

TEST(SettingsFileTableTest, SixEmptyPathsThatCanBeSetAndNoSeventh) {
    // Expects that nothing earlier in the process has set a path.
    for (UInt32 i = 0; i < kSettingsFileCount; ++i) EXPECT_TRUE(GetSettingsFile(i).Empty()) << i;
    SetSettingsFile(5, UString(StringRef("/etc/fonts.conf")));
    EXPECT_EQ(GetSettingsFile(5).ConvertToUtf8(), "/etc/fonts.conf");
    // The table outlives the test, so the empty path is put back; otherwise the loop above would
    // fail when the test is repeated in the same process.
    SetSettingsFile(5, UString());
    EXPECT_THROW(GetSettingsFile(kSettingsFileCount), Common::Exception);
    EXPECT_THROW(SetSettingsFile(kSettingsFileCount, UString()), Common::Exception);
}

}  // namespace
}  // namespace kzr
