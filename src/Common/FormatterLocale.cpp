#include "Common/FormatterLocale.h"

#include "Common/StringStream.h"

namespace kzr::Common {

namespace {

struct LocaleRule {
    const char* language;
    const char* region;  // null: any region
    Int32 index;
};

// Read top to bottom; the first match wins, so the regional rows come before
// their language's general row.
constexpr LocaleRule kLocaleRules[] = {
    {"de", "ch", 27}, {"fr", "ch", 26}, {"en", "ch", 25}, {"it", "ch", 28}, {"rm", "ch", 29},
    {"ca", "es", 23}, {"nn", "no", 18}, {"ar", nullptr, 1}, {"zh", "tw", 35}, {"zh", nullptr, 2},
    {"nl", nullptr, 4}, {"en", "", 32}, {"en", "us", 32}, {"en", "uk", 33}, {"en", "gb", 33},
    {"en", "ca", 34}, {"en", nullptr, 5}, {"fr", nullptr, 7}, {"he", nullptr, 9}, {"hi", nullptr, 10},
    {"hu", nullptr, 11}, {"it", nullptr, 13}, {"ja", nullptr, 14}, {"ko", nullptr, 15},
    {"pl", nullptr, 19}, {"pt", nullptr, 20}, {"ru", nullptr, 21}, {"es", nullptr, 22},
    {"sv", nullptr, 24}, {"de", nullptr, 8}, {"da", nullptr, 3}, {"th", nullptr, 30},
    {"in", nullptr, 12}, {"id", nullptr, 12}, {"vi", nullptr, 31}, {"lt", nullptr, 16},
    {"nb", nullptr, 17}, {"fi", nullptr, 6},
};

}  // namespace

Int32 LocaleIndexFromName(StringRef name) {
    FlexStringStream<128> stream;
    const StringRef lower = name.ToLower(stream);
    if (lower.size() < 2) return 0;
    const StringRef language = lower.SubStr(0, 2);
    // Only a name of exactly five bytes has a region; the separator at
    // position 2 is not looked at.
    const StringRef region = name.size() == 5 ? lower.SubStr(3, 2) : StringRef();
    for (const LocaleRule& rule : kLocaleRules) {
        if (language == StringRef(rule.language) && (!rule.region || region == StringRef(rule.region)))
            return rule.index;
    }
    return 0;
}

}  // namespace kzr::Common
