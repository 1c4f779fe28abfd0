// The settings of a new text search engine.
#include <gtest/gtest.h>

#include "PDF/Text/TextSearchEngine.h"

namespace kzr::PDF {
namespace search_engine_test {

TEST(TextSearchEngine, InitialSettings) {
    const TextSearchEngine engine;
    EXPECT_EQ(engine.m_mode, 6u);
    EXPECT_EQ(engine.m_ambient_chars_before, 30);
    EXPECT_EQ(engine.m_ambient_separators_before, 1);
    EXPECT_EQ(engine.m_ambient_chars_after, 70);
    EXPECT_EQ(engine.m_ambient_separators_after, 9);
    EXPECT_EQ(engine.m_char_list, std::vector<UInt16>{32});
    EXPECT_EQ(engine.m_state_flags, 0u);

    // The count fits line feed plus four ASCII runs: 1 + 16 (32-47) + 7 (58-64) + 6 (91-96) + 4
    // (123-126) = 34.
    EXPECT_EQ(engine.m_separators.size(), 34u);
    for (UInt16 c : {10, 32, 33, 42, 47, 58, 64, 91, 96, 123, 126}) EXPECT_TRUE(engine.IsInSeparatorSet(c)) << c;
    // Digits and letters at the edges of those runs stay out, as do tab, carriage return and the
    // no-break and ideographic spaces.
    for (UInt16 c : {0, 9, 13, 48, 57, 65, 90, 97, 122, 127, 160, 0x3000}) EXPECT_FALSE(engine.IsInSeparatorSet(c)) << c;
    for (const PageIterator& pages : engine.m_pages) {
        // ASSERT leaves the test here, so GetPageNumber is not reached on a null implementation.
        ASSERT_NE(pages.GetImpl(), nullptr);
        EXPECT_EQ(pages.GetPageNumber(), -1);
    }
}

}  // namespace search_engine_test
}  // namespace kzr::PDF
