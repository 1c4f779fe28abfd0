/*
 * Checks the lookup of colour names, the ASCII lowercasing helper and the writing of colours to a
 * key-value serializer. Colours are packed as alpha, red, green and blue from the top byte down,
 * and a name that is not found gives opaque black. RecordingSerializer turns the calls it receives
 * into one string, so order, keys and values can be compared together.
 */
#include "Common/NamedColor.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Common/AsciiCase.h"
#include "Common/KeyValueSerializerBase.h"
#include "Common/NamedColorTables.h"

namespace kzr {
namespace {

struct LookupCase {
    const char* name;
    UInt32 color;
};

// Since a miss returns opaque black, its result cannot be told apart from that of the name black.
// In the last row the literal is split because a hex escape would otherwise take the following d
// as another digit.
const LookupCase kLookupCases[] = {
    {"red", 0xFFFF0000u},
    {"RED", 0xFFFF0000u},
    {"Red", 0xFFFF0000u},
    {"aliceblue", 0xFFF0F8FFu},
    {"rebeccapurple", 0xFF663399u},
    {"gray", 0xFF808080u},
    {"grey", 0xFF808080u},
    {"lightgoldenrodyellow", 0xFFFAFAD2u},  // longer than the 16 inline bytes
    {"LightGoldenRodYellow", 0xFFFAFAD2u},
    {"white", 0xFFFFFFFFu},
    {"yellowgreen", 0xFF9ACD32u},
    {"aqua", 0xFF00FFFFu},
    {"cyan", 0xFF00FFFFu},
    {"black", kOpaqueBlack},
    // Not colours: opaque black.
    {"transparent", kOpaqueBlack},
    {"currentcolor", kOpaqueBlack},
    {"", kOpaqueBlack},
    {" red", kOpaqueBlack},
    {"red ", kOpaqueBlack},
    {"re", kOpaqueBlack},
    {"redd", kOpaqueBlack},
    {"r\xC3\xA9" "d", kOpaqueBlack},
};

TEST(NamedColorTest, LookupFoldsAsciiCaseAndFindsOnlyWholeNames) {
    for (const LookupCase& c : kLookupCases)
        EXPECT_EQ(LookupNamedColor(c.name), c.color) << '"' << c.name << '"';
}

TEST(NamedColorTest, EmbeddedZeroByteDoesNotEndTheName) {
    // The explicit length makes the zero byte and what follows part of the name. Treated as a C
    // string, both inputs would end after red and be found.
    EXPECT_EQ(LookupNamedColor(StringRef("red\0x", 5)), kOpaqueBlack);
    EXPECT_EQ(LookupNamedColor(StringRef("red\0", 4)), kOpaqueBlack);
}

TEST(NamedColorTest, EveryTableNameIsFoundInAnyCaseAndTheTableIsSorted) {
    ASSERT_EQ(sizeof kNamedColors / sizeof kNamedColors[0], 148u);
    for (UInt32 i = 0; i < kNamedColorCount; ++i) {
        const NamedColorEntry& e = kNamedColors[i];
        EXPECT_EQ(e.color >> 24, 0xFFu) << e.name;
        EXPECT_EQ(LookupNamedColor(e.Name()), e.color) << e.name;
        std::string upper(e.name);
        // Subtracting 32 turns a lowercase letter into its capital, 97 into 65 for a. This relies
        // on table names consisting of lowercase letters alone.
        for (char& ch : upper) ch = static_cast<char>(ch - 32);
        EXPECT_EQ(LookupNamedColor(upper), e.color) << upper;
        if (i) {
            // The strict comparison also rules out duplicate names.
            EXPECT_TRUE(kNamedColors[i - 1].Name() < e.Name()) << e.name;
        }
    }
}

TEST(NamedColorTest, ConcurrentFirstLookupsAgree) {
    std::vector<std::thread> threads;
    // The vector has its full size before the threads start, so each one writes its own element
    // with no lock and no reallocation. The results are read after the joins.
    std::vector<UInt32> results(8);
    for (UInt32 t = 0; t < results.size(); ++t)
        threads.emplace_back([&results, t] { results[t] = LookupNamedColor(t % 2 ? "Navy" : "olive"); });
    for (std::thread& t : threads) t.join();
    for (UInt32 t = 0; t < results.size(); ++t) EXPECT_EQ(results[t], t % 2 ? 0xFF000080u : 0xFF808000u);
}

TEST(AsciiCaseTest, LowersOnlyAsciiCapitals) {
    // The characters @, [, ` and { border the two letter ranges and would reveal a range check
    // that is off by one. Bytes above 127 must stay as they are, or UTF-8 text would be damaged.
    std::string text = "AZaz@[`{09 \xC3\x89\xFF-Hello, WORLD! 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    AsciiToLowerInPlace(&text[0], text.size());
    EXPECT_EQ(text, "azaz@[`{09 \xC3\x89\xFF-hello, world! 0123456789abcdefghijklmnopqrstuvwxyz");
    char one = 'Q';
    // Length 0 must leave even the first byte untouched.
    AsciiToLowerInPlace(&one, 0);
    EXPECT_EQ(one, 'Q');
}

// Records the calls as text.
class RecordingSerializer : public KeyValueSerializerBase {
public:
    KeyValueSerializerBase& PutString(StringRef key, StringRef value) override {
        return Add("s", key, value.ToString());
    }
    KeyValueSerializerBase& PutNull(StringRef key) override { return Add("n", key, ""); }
    KeyValueSerializerBase& PutBool(StringRef key, bool value) override {
        return Add("b", key, value ? "true" : "false");
    }
    KeyValueSerializerBase& PutUInt32(StringRef key, UInt32 value) override {
        return Add("u", key, std::to_string(value));
    }
    KeyValueSerializerBase& PutDouble(StringRef key, double value) override {
        return Add("d", key, std::to_string(value));
    }
    KeyValueSerializerBase& StartArray(StringRef key) override { return Add("[", key, ""); }
    KeyValueSerializerBase& EndArray() override { return Add("]", "", ""); }
    KeyValueSerializerBase& StartObject(StringRef key) override { return Add("{", key, ""); }
    KeyValueSerializerBase& EndObject() override { return Add("}", "", ""); }

    std::string log;

private:
    KeyValueSerializerBase& Add(const char* kind, StringRef key, const std::string& value) {
        // An entry has the form kind, space, key, equals sign, value, semicolon. Returning *this
        // lets calls be chained on the same recorder.
        log += std::string(kind) + " " + key.ToString() + "=" + value + ";";
        return *this;
    }
};

TEST(NamedColorTest, SerializeColorWritesTheFourChannelsInOrder) {
    RecordingSerializer s;
    KeyValueSerializerBase& result = SerializeColor(0x80102030u, s);
    EXPECT_EQ(&result, &s);
    // 0x80102030 splits into alpha 0x80 = 128, red 0x10 = 16, green 0x20 = 32 and blue 0x30 = 48.
    // Alpha is the top byte but is written last, and no object is opened around the four values.
    EXPECT_EQ(s.log, "u Red=16;u Green=32;u Blue=48;u Alpha=128;");
    s.log.clear();
    SerializeColor(LookupNamedColor("white"), s);
    EXPECT_EQ(s.log, "u Red=255;u Green=255;u Blue=255;u Alpha=255;");
}

TEST(KeyValueSerializerBaseTest, DefaultsReduceToThePrimitivePuts) {
    // Sends PutUInt32 back to the base class default, which the recorder otherwise hides. The
    // qualified call bypasses virtual dispatch; an unqualified one would call itself without end.
    struct DoublesOnly : RecordingSerializer {
        KeyValueSerializerBase& PutUInt32(StringRef key, UInt32 value) override {
            return KeyValueSerializerBase::PutUInt32(key, value);
        }
    } s;
    // Both integer kinds end in PutDouble, which holds every 32-bit value exactly. A null C string
    // arrives as an empty string through PutString, not as PutNull.
    s.PutInt32("i", -3).PutUInt32("u", 0xFFFFFFFFu).PutCString("c", nullptr).PutCString("t", "x");
    EXPECT_EQ(s.log, "d i=-3.000000;d u=4294967295.000000;s c=;s t=x;");
}

}  // namespace
}  // namespace kzr
