#include "Filters/VantrelCustomDecryptFilter.h"

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Filters/FilterTestUtil.h"
#include "Filters/TestFilters.h"

namespace kzr::Filters {
namespace {

using testing::ChunkSource;
using testing::ReadAll;

// Puts the process-wide constant back when a test changed it.
class KeyConstantGuard {
public:
    KeyConstantGuard() : m_saved(GetVantrelCustomKeyConstant()) {}
    ~KeyConstantGuard() { SetVantrelCustomKeyConstant(m_saved); }

private:
    UInt32 m_saved;
};

std::string Xor(const std::string& data, UInt32 value, UInt64 buffer_size, UInt64 window) {
    VantrelCustomDecryptFilter filter(std::make_unique<ChunkSource>(data, window), value, buffer_size);
    return ReadAll(filter);
}

// Bytes 0, 1, ... 255, 0, ...: a stream in which every byte differs from
// its neighbours, so a shifted key shows.
std::string Counting(std::size_t size) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(i * 7 + 3);
    return out;
}

// What the filter must produce: byte k XOR byte k mod 4 of the key word.
std::string OnePass(const std::string& data, UInt32 key_word) {
    std::string out = data;
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = static_cast<char>(out[k] ^ (key_word >> (8 * (k % 4))));
    return out;
}

TEST(VantrelCustomDecryptFilterTest, KeyWordBytesGoLeastSignificantFirstAndMixInTheConstant) {
    KeyConstantGuard guard;
    // Files written by earlier builds read only with this default.
    if (!std::getenv(kVantrelCustomKeyConstantEnv)) {
        EXPECT_EQ(GetVantrelCustomKeyConstant(), 0x5C3A9E17u);
        EXPECT_EQ(Xor(std::string(4, '\0'), 0, 4096, 4096), "\x17\x9E\x3A\x5C");
    }
    SetVantrelCustomKeyConstant(0);
    // Zero bytes show the key word itself; byte 4 takes key byte 0 again.
    EXPECT_EQ(Xor(std::string(5, '\0'), 0x44332211u, 4096, 4096), "\x11\x22\x33\x44\x11");
    SetVantrelCustomKeyConstant(0x01000010u);
    EXPECT_EQ(Xor(std::string(5, '\0'), 0x44332211u, 4096, 4096), std::string("\x01\x22\x33\x45\x01", 5));
    // The handed-over word equal to the constant cancels it: no change.
    EXPECT_EQ(Xor("plain text", 0x01000010u, 4096, 4096), "plain text");
}

TEST(VantrelCustomDecryptFilterTest, AnySplitOfTheStreamGivesOnePassOverTheWhole) {
    struct Case {
        const char* what;
        std::size_t size;
        UInt64 buffer;
        UInt64 window;  // of the source
    };
    const Case cases[] = {
        {"empty source", 0, 4096, 16},
        {"five bytes", 5, 4096, 4096},
        {"10000 bytes through the handler's buffer", 10000, 4096, 4096},
        {"source windows of one byte", 10000, 4096, 1},
        {"source windows that split words", 10000, 4096, 4093},
        {"buffer of one word", 1003, 4, 7},
        {"whole groups, then a partial word", 16 * 5 + 3, 4096, 64},
        // Not a multiple of 4: the key still follows the stream's position.
        {"buffer of 6 bytes", 1001, 6, 5},
        {"buffer of 1 byte", 37, 1, 3},
    };
    const UInt32 value = 0xA1B2C3D4u;
    const UInt32 key_word = value ^ GetVantrelCustomKeyConstant();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string data = Counting(c.size);
        EXPECT_EQ(Xor(data, value, c.buffer, c.window), OnePass(data, key_word));
    }
}

TEST(VantrelCustomDecryptFilterTest, TwicePassesGiveTheDataBackAndEndStaysEnded) {
    const std::string data = Counting(9000);
    const UInt32 value = 0x0BADF00Du;
    EXPECT_EQ(Xor(Xor(data, value, 4096, 333), value, 4096, 4096), data);
    EXPECT_NE(Xor(Xor(data, value, 4096, 333), value ^ 1u, 4096, 4096), data);

    VantrelCustomDecryptFilter filter(std::make_unique<ChunkSource>("abc", 2), value, 4096);
    EXPECT_EQ(ReadAll(filter).size(), 3u);
    EXPECT_EQ(filter.Size(), 0u);
    EXPECT_EQ(filter.Size(), 0u);
    VantrelCustomDecryptFilter no_buffer(std::make_unique<ChunkSource>("abc", 2), value, 0);
    EXPECT_EQ(ReadAll(no_buffer), "");
}

TEST(VantrelCustomDecryptFilterTest, ConstantFromTextAcceptsOnlyFull32BitNumbers) {
    KeyConstantGuard guard;
    struct Case {
        const char* text;
        bool accepted;
        UInt32 value;
    };
    const Case cases[] = {
        {"0x1234abcd", true, 0x1234ABCDu}, {"0XFFFFFFFF", true, 0xFFFFFFFFu}, {"305419896", true, 305419896u},
        {"4294967295", true, 0xFFFFFFFFu}, {"0", true, 0u},
        {"4294967296", false, 0},          {"0x100000000", false, 0},        {"0x", false, 0},
        {"", false, 0},                    {"-1", false, 0},                 {"12 34", false, 0},
        {"0x12 34", false, 0},             {"12abc", false, 0},              {"abc", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetVantrelCustomKeyConstant(0x77777777u);
        EXPECT_EQ(SetVantrelCustomKeyConstantFromText(c.text), c.accepted);
        EXPECT_EQ(GetVantrelCustomKeyConstant(), c.accepted ? c.value : 0x77777777u);
    }
    EXPECT_FALSE(SetVantrelCustomKeyConstantFromText(nullptr));
}

}  // namespace
}  // namespace kzr::Filters
