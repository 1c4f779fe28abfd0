// The enum-name registry: the six tables by name and by value, unknown names
// and values, the first registration winning, the map form for values that
// do not run from 0 without a gap, and misuse.
#include "Common/EnumIDRegistry.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/StartupConstants.h"

namespace kzr {
namespace {

// The message of the std::logic_error the call throws, or "" when none.
template <class F>
std::string EnumIDLogicError(F&& call) {
    try {
        call();
    } catch (const std::logic_error& e) {
        return e.what();
    }
    return "";
}

TEST(EnumIDRegistry, TablesByNameAndByValue) {
    struct Case {
        EnumNameTable table;
        const char* name;
        Int32 type;
    };
    const Case cases[] = {
        {EnumNameTable::kAnnotationType, "Square", 4},
        {EnumNameTable::kAnnotationType, "square", 28},  // exact bytes only
        {EnumNameTable::kAnnotationType, "", 28},
        {EnumNameTable::kAnnotationType, "RichMedia", 27},
        {EnumNameTable::kAnnotationType, "Squar", 28},
        {EnumNameTable::kActionType, "GoToDp", 19},
        {EnumNameTable::kActionType, "GoTo ", 20},
        {EnumNameTable::kLineEnding, "None", 9},
        {EnumNameTable::kLineEnding, "Butt", 5},
        {EnumNameTable::kLineEnding, "Unknown", 10},
        {EnumNameTable::kLineEnding, "Arrow", 10},
        {EnumNameTable::kRubberStamp, "Draft", 13},
        {EnumNameTable::kTextAnnotIcon, "Check", 7},
        {EnumNameTable::kFileAttachmentIcon, "Tag", 3},
        {EnumNameTable::kFileAttachmentIcon, "tag", 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetEnumMapper(c.table).GetType(c.name), c.type) << c.name;
    }
    EXPECT_EQ(GetEnumMapper(EnumNameTable::kAnnotationType).GetType(nullptr), 28);

    const SimpleEnumMapper& stamps = GetEnumMapper(EnumNameTable::kRubberStamp);
    EXPECT_STREQ(stamps.GetName(13), "Draft");
    EXPECT_STREQ(stamps.GetName(14), "Unknown");
    EXPECT_STREQ(stamps.GetName(15), "Unknown");
    EXPECT_STREQ(stamps.GetName(-1), "Unknown");
    EXPECT_STREQ(GetEnumMapper(EnumNameTable::kLineEnding).GetName(9), "None");
    EXPECT_THROW(GetEnumMapper(static_cast<EnumNameTable>(kEnumNameTableCount)), Common::Exception);
}

// Every table is dense, so ends as a vector, and every row round-trips,
// agreeing with the registry the annotation code reads today.
TEST(EnumIDRegistry, EveryTableIsDenseAndAgreesWithTheStartupRegistry) {
    for (UInt32 t = 0; t < kEnumNameTableCount; ++t) {
        const EnumNameTable table = static_cast<EnumNameTable>(t);
        const SimpleEnumMapper& mapper = GetEnumMapper(table);
        const EnumNameRegistry& names = GetEnumNames(table);
        ASSERT_NE(mapper.GetRegistry(), nullptr);
        EXPECT_TRUE(mapper.GetRegistry()->IsDense()) << t;
        const Int32 last = static_cast<Int32>(names.GetCount()) - 1;
        for (Int32 v = 0; v <= last; ++v) {
            EXPECT_STREQ(mapper.GetName(v), names.FindName(v)) << t << " " << v;
            EXPECT_EQ(mapper.GetType(mapper.GetName(v)), v) << t << " " << v;
        }
        EXPECT_STREQ(mapper.GetName(last), "Unknown");
        EXPECT_EQ(mapper.GetType("no such name"), last);
    }
}

TEST(EnumIDRegistry, FirstRegistrationWins) {
    EnumTypeRegistry r;
    r.Register(0, "Zero");
    r.Register(1, "One");
    r.Register(1, "Uno");   // the value keeps "One"; "Uno" still finds 1
    r.Register(2, "Zero");  // the name keeps 0
    r.Register(3, "Unknown");
    r.Finalize();
    EXPECT_TRUE(r.IsDense());
    EXPECT_STREQ(r.GetName(1), "One");
    EXPECT_EQ(r.GetType("Uno"), 1);
    EXPECT_EQ(r.GetType("One"), 1);
    EXPECT_EQ(r.GetType("Zero"), 0);
    EXPECT_STREQ(r.GetName(2), "Zero");
    EXPECT_EQ(r.GetType("Two"), 3);
}

// Values with a gap, or without 0, keep the map: a missing value gives the
// registry's own "Unknown", an unknown name the largest value.
TEST(EnumIDRegistry, SparseValuesStayInMapForm) {
    struct Case {
        std::vector<Int32> values;
        Int32 missing;
        Int32 largest;
    };
    const char* const kNames[] = {"A", "B", "C"};
    const Case cases[] = {
        {{1, 2, 3}, 0, 3},
        {{0, 2}, 1, 2},
        {{-1, 0, 1}, 2, 1},
        {{7}, 0, 7},
    };
    for (const Case& c : cases) {
        EnumTypeRegistry r;
        for (std::size_t i = 0; i < c.values.size(); ++i) r.Register(c.values[i], kNames[i]);
        r.Finalize();
        EXPECT_FALSE(r.IsDense()) << c.largest;
        EXPECT_STREQ(r.GetName(c.missing), "Unknown");
        EXPECT_STREQ(r.GetName(c.values[0]), "A");
        EXPECT_EQ(r.GetType("A"), c.values[0]);
        EXPECT_EQ(r.GetType("Z"), c.largest);
    }
}

TEST(EnumIDRegistry, MisuseThrowsLogicErrors) {
    EnumTypeRegistry empty;
    EXPECT_EQ(EnumIDLogicError([&] { empty.Finalize(); }), "EnumTypeRegistry not initialized.");
    EXPECT_EQ(EnumIDLogicError([&] { empty.GetType("A"); }), "EnumTypeRegistry not initialized.");
    EXPECT_EQ(EnumIDLogicError([&] { empty.GetName(0); }), "EnumTypeRegistry not initialized.");

    SimpleEnumMapper mapper;
    EXPECT_EQ(EnumIDLogicError([&] { mapper.Register(0, "A"); }),
              "SimpleEnumMapper::Register() called before initialization.");
    EXPECT_EQ(EnumIDLogicError([&] { mapper.GetType("A"); }),
              "SimpleEnumMapper::GetType called before initialization.");
    EXPECT_EQ(EnumIDLogicError([&] { mapper.GetName(0); }),
              "SimpleEnumMapper::GetType called before initialization.");
    EXPECT_EQ(EnumIDLogicError([&] { mapper.Finalize(); }), "");  // nothing to finalize

    mapper.Initialize();
    EXPECT_EQ(EnumIDLogicError([&] { mapper.Finalize(); }), "EnumTypeRegistry not initialized.");
    mapper.Register(0, "A");
    mapper.Register(1, "Unknown");
    mapper.Finalize();
    EXPECT_EQ(mapper.GetType("A"), 0);
    EXPECT_STREQ(mapper.GetName(1), "Unknown");
}

}  // namespace
}  // namespace kzr
