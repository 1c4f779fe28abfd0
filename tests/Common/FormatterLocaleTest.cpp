#include "Common/FormatterLocale.h"

#include <gtest/gtest.h>

namespace kzr::Common {
namespace {

TEST(FormatterLocale, NamesToTablePositions) {
    const struct {
        const char* name;
        Int32 index;
    } cases[] = {
        // Regional variants win over the language alone; the separator is free.
        {"de-CH", 27}, {"DE_ch", 27}, {"de-ch", 27}, {"de.ch", 27}, {"de", 8}, {"de-DE", 8},
        {"de-CHX", 8},  // six bytes: no region
        {"fr-CH", 26}, {"fr", 7}, {"en-CH", 25}, {"it-CH", 28}, {"it", 13}, {"rm-CH", 29}, {"rm", 0},
        {"en", 32}, {"en-US", 32}, {"en-GB", 33}, {"en-uk", 33}, {"en-CA", 34}, {"en-AU", 5},
        {"zh-TW", 35}, {"zh-CN", 2}, {"zh-Hant", 2},
        {"nn-NO", 18}, {"nn", 0}, {"nb", 17}, {"ca-ES", 23}, {"ca", 0},
        {"ar", 1}, {"nl", 4}, {"he", 9}, {"hi", 10}, {"hu", 11}, {"ja", 14}, {"ko", 15}, {"pl", 19},
        {"pt-BR", 20}, {"ru", 21}, {"es-ES", 22}, {"sv", 24}, {"da", 3}, {"th", 30}, {"in", 12},
        {"id", 12}, {"vi", 31}, {"lt", 16}, {"fi", 6},
        {"x", 0}, {"", 0}, {"xx", 0},
        {"\xc3\x84x", 0},  // non-ASCII letters are lower-cased too, and match nothing
    };
    for (const auto& c : cases) EXPECT_EQ(LocaleIndexFromName(c.name), c.index) << c.name;
}

}  // namespace
}  // namespace kzr::Common
