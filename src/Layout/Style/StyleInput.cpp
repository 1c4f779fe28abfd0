/*
 * Trims style text, counts the words two lists share and hands out the one hyphenation container;
 * the functions do not depend on one another.
 */
#include "Layout/Style/StyleInput.h"

#include <mutex>

#include "Filters/ChunkedFileContainer.h"
#include "Layout/Style/HyphenationPatternTable.h"

namespace kzr::Layout {

namespace {

constexpr const char kStyleTextBlanks[] = " \t\n\r\f";

}  // namespace

StringRef TrimStyleText(StringRef text) { return text.Trim(StringRef(kStyleTextBlanks, 5)); }

Int32 CountSharedWords(StringRef words, StringRef candidates) {
    const UInt32 flags = StringRefTokenizer::kMergeDelimiters | StringRefTokenizer::kSkipLeadingDelimiters;
    // Repeated words multiply: "a a" against "a b a" gives 2 times 2, so 4. The sum is kept in 64
    // bits and limited to the largest Int32 on return.
    Int64 count = 0;
    for (StringRefTokenizer word(words, " ", StringRef(), flags); !word.Token().empty(); word.Next()) {
        for (StringRefTokenizer other(candidates, " ", StringRef(), flags); !other.Token().empty(); other.Next()) {
            if (other.Token() == word.Token()) ++count;
        }
    }
    return count > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<Int32>(count);
}

Filters::ChunkedFileContainer* GetHyphenationData() {
    // Made once, by whichever thread comes first; the container is never
    // freed, so every caller may keep it.
    static std::mutex s_mutex;
    // The mutex is static as well, since the container is given its address.
    static Filters::ChunkedFileContainer* const s_container =
        HyphenationPatternDataSize() == 0
            ? nullptr
            : new Filters::ChunkedFileContainer(HyphenationPatternData(), HyphenationPatternDataSize(), &s_mutex);
    return s_container;
}

}  // namespace kzr::Layout
