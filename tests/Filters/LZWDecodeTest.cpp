#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Random.h"
#include "DecodeTestUtil.h"
#include "Filters/LZWDecode.h"

namespace kzr::Filters {
namespace {

using testing::RandomBytes;
using testing::DecodeAll;
using testing::Source;

// Codes packed most significant bit first; the last byte padded with zeros.
class CodeWriter {
public:
    void Put(int code, int width) {
        m_bits = m_bits << width | static_cast<UInt64>(code);
        m_count += width;
        while (m_count >= 8) {
            m_count -= 8;
            m_out += static_cast<char>(m_bits >> m_count);
        }
    }
    std::string Finish() {
        if (m_count) m_out += static_cast<char>(m_bits << (8 - m_count));
        m_count = 0;
        return m_out;
    }

private:
    std::string m_out;
    UInt64 m_bits = 0;
    int m_count = 0;
};

std::string Pack(const std::vector<std::pair<int, int>>& codes) {
    CodeWriter w;
    for (const auto& [code, width] : codes) w.Put(code, width);
    return w.Finish();
}

std::string Decode(const std::string& encoded, int early_change, UInt64 window = 5, UInt64 buf_size = 256) {
    LZWDecode d(Source(encoded, window), early_change, buf_size);
    return DecodeAll(d);
}

// The width the decoder reads with once its table reaches `next` entries.
int WidthAt(int next, int early_change) {
    const int reach = next + early_change;
    return reach >= 2048 ? 12 : reach >= 1024 ? 11 : reach >= 512 ? 10 : 9;
}

// A plain LZW encoder that follows the decoder's table, which runs one
// entry behind the encoder's, and clears the table before it overflows.
std::string Encode(const std::string& data, int early_change) {
    CodeWriter w;
    std::map<std::string, int> table;
    int next = 258;        // the encoder's next entry
    int decoder_next = 258;
    bool decoder_first = true;
    auto reset = [&] {
        table.clear();
        for (int i = 0; i < 256; ++i) table[std::string(1, static_cast<char>(i))] = i;
        next = decoder_next = 258;
        decoder_first = true;
    };
    auto emit = [&](int code) {
        w.Put(code, WidthAt(decoder_next, early_change));
        if (decoder_first) {
            decoder_first = false;
        } else {
            ++decoder_next;
        }
    };
    reset();
    w.Put(256, 9);
    std::string current;
    for (char c : data) {
        const std::string extended = current + c;
        if (table.count(extended)) {
            current = extended;
            continue;
        }
        emit(table[current]);
        table[extended] = next++;
        if (next == 4096) {
            w.Put(256, WidthAt(decoder_next, early_change));
            reset();
        }
        current = std::string(1, c);
    }
    if (!current.empty()) emit(table[current]);
    w.Put(257, WidthAt(decoder_next, early_change));
    return w.Finish();
}

TEST(LZWDecode, Codes) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> codes;
        std::string expected;
    };
    const Case cases[] = {
        {"clear, A, B, the string AB, end", {{256, 9}, {65, 9}, {66, 9}, {258, 9}, {257, 9}}, "ABAB"},
        {"no leading clear code", {{65, 9}, {66, 9}, {258, 9}, {257, 9}}, "ABAB"},
        {"the code being defined is the previous string and its first byte",
         {{256, 9}, {65, 9}, {258, 9}, {259, 9}, {257, 9}}, "AAAAAA"},
        {"a code beyond the table ends the stream", {{256, 9}, {65, 9}, {300, 9}, {66, 9}, {257, 9}}, "A"},
        {"bytes after the end code are not decoded", {{65, 9}, {257, 9}, {66, 9}}, "A"},
        {"a clear code in the middle", {{65, 9}, {66, 9}, {256, 9}, {258, 9}, {67, 9}}, "AB"},
        {"the code being defined right after a clear has no string", {{256, 9}, {258, 9}, {65, 9}}, ""},
        {"entries 256 and 257 name no string", {{65, 9}, {66, 9}, {67, 9}, {65, 9}, {256, 9}, {65, 9}}, "ABCAA"},
        {"a partial code at the end is dropped", {{65, 9}, {66, 9}, {1, 3}}, "AB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (UInt64 buf_size : {1, 256}) EXPECT_EQ(Decode(Pack(c.codes), 1, 1, buf_size), c.expected);
    }
}

TEST(LZWDecode, EarlyChangeDecidesWhenCodesWiden) {
    // 254 literal codes take the table to 511 entries; the next code is 10
    // bits wide with early change 1 and still 9 with early change 0.
    for (int early : {0, 1}) {
        SCOPED_TRACE(early);
        std::vector<std::pair<int, int>> codes{{256, 9}};
        std::string expected;
        int next = 258;
        for (int i = 0; i < 254; ++i) {
            codes.emplace_back(i % 2 ? 'a' : 'b', WidthAt(next, early));
            expected += i % 2 ? 'a' : 'b';
            if (i > 0) ++next;
        }
        ASSERT_EQ(next, 511);
        EXPECT_EQ(WidthAt(next, early), early ? 10 : 9);
        codes.emplace_back(258, WidthAt(next, early));  // "ba"
        codes.emplace_back(257, WidthAt(next + 1, early));
        EXPECT_EQ(Decode(Pack(codes), early), expected + "ba");
    }
}

TEST(LZWDecode, EncodedDataRoundTrips) {
    // Small alphabets make long strings and codes that name the entry being
    // defined; 60 KB pass through every width and table clears.
    for (int early : {0, 1}) {
        for (unsigned alphabet : {2u, 5u, 256u}) {
            SCOPED_TRACE(::testing::Message() << "early change " << early << ", alphabet " << alphabet);
            for (std::size_t n : {0, 1, 2, 1000, 60000}) {
                const std::string data = RandomBytes(n, static_cast<UInt32>(n + alphabet), alphabet);
                EXPECT_TRUE(Decode(Encode(data, early), early, 61, 256) == data) << n << " bytes";
            }
        }
    }
}

TEST(LZWDecode, FullTableWithoutClearStartsAgain) {
    // Literal codes only: every code adds an entry until the table is full,
    // then the decoder clears it by itself and reads 9-bit codes again.
    CodeWriter w;
    std::string expected;
    int next = 258;
    bool first = true;
    for (int i = 0; i < 6000; ++i) {
        // The code that finds the table full is still read 12 bits wide.
        const int width = WidthAt(next, 1);
        if (next > 4096) {
            next = 258;
            first = true;
        }
        const int byte = (i * 7) % 256;
        w.Put(byte, width);
        expected += static_cast<char>(byte);
        if (first) {
            first = false;
        } else {
            ++next;
        }
    }
    const std::string decoded = Decode(w.Finish(), 1);
    ASSERT_EQ(decoded.size(), expected.size());
    EXPECT_TRUE(decoded == expected);
}

TEST(LZWDecode, RandomCodesStayInsideTheTable) {
    // Codes drawn from everything the table holds, the entry being defined
    // and now and then a clear code, so strings grow to thousands of bytes
    // and the table fills; the sanitizers watch the table and the sequence.
    for (int early : {0, 1}) {
        XorShiftRandom random(static_cast<UInt32>(early + 11));
        CodeWriter w;
        int next = 258;
        bool first = true;
        std::size_t codes = 0;
        for (int i = 0; i < 30000; ++i) {
            const int width = WidthAt(next, early);
            if (next > 4096) {
                next = 258;
                first = true;
            }
            int code = static_cast<int>(random.Next() % 64 == 0 ? 256 : random.Next() % (first ? 256 : next + 1));
            if (code == 257) code = 65;
            w.Put(code, width);
            if (code == 256) {
                next = 258;
                first = true;
                continue;
            }
            ++codes;
            if (first) {
                first = false;
            } else {
                ++next;
            }
        }
        const std::string decoded = Decode(w.Finish(), early);
        EXPECT_GE(decoded.size(), codes);
    }
    for (UInt32 seed = 1; seed <= 100; ++seed) Decode(RandomBytes(4000, seed), static_cast<int>(seed % 2));
}

}  // namespace
}  // namespace kzr::Filters
