#include "Layout/Style/StyleInput.h"

#include <mutex>

#include "Filters/ChunkedFileContainer.h"

namespace kzr::Layout {

namespace {

constexpr const char kStyleTextBlanks[] = " \t\n\r\f";

// The hyphenation data built into the program: none in this build.
struct BuiltinHyphenationBlock {
    const unsigned char* data;
    UInt64 size;
};
constexpr BuiltinHyphenationBlock kBuiltinHyphenation = {nullptr, 0};

}  // namespace

StringRef TrimStyleText(StringRef text) { return text.Trim(StringRef(kStyleTextBlanks, 5)); }

Int32 CountSharedWords(StringRef words, StringRef candidates) {
    const UInt32 flags = StringRefTokenizer::kMergeDelimiters | StringRefTokenizer::kSkipLeadingDelimiters;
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
    static Filters::ChunkedFileContainer* const s_container =
        kBuiltinHyphenation.size == 0
            ? nullptr
            : new Filters::ChunkedFileContainer(kBuiltinHyphenation.data, kBuiltinHyphenation.size, &s_mutex);
    return s_container;
}

}  // namespace kzr::Layout
