// Fuzz target for the string-view operations that walk untrusted bytes:
// searching (also for any byte of a set), splitting, trimming and tokenising.
// Contract: returns normally for every input; no sanitizer report; time linear
// in the input size apart from the tokenizer's per-token searches.
#include <cstddef>
#include <cstdint>

#include "Common/StringRef.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kzr::StringRef;
    if (size < 2 || size > 65536) return 0;
    // First byte: needle length; the needle follows, then the haystack.
    const std::size_t needle_size = data[0] % 16 < size - 1 ? data[0] % 16 : size - 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const StringRef needle(bytes, static_cast<kzr::UInt32>(needle_size));
    const StringRef hay(bytes + needle_size, static_cast<kzr::UInt32>(size - 1 - needle_size));

    volatile std::uint64_t sink = 0;
    sink += hay.Find(needle) + hay.Find(needle, data[1]) + hay.Find(needle, 0, data[1]);
    sink += hay.Count(',') + hay.RFind('x') + hay.Hash();
    sink += hay.FindBetween(needle.SubStr(0, 1), needle.SubStr(1), " ").size();
    sink += hay.Split(needle.empty() ? ',' : needle.data()[0]).size();
    sink += hay.SplitAtCaseChange().first.size() + hay.SplitAt(needle).second.size();
    sink += hay.EqualsIgnoring(needle, " _-.") + hay.Trim(needle).size();
    // The needle doubles as a byte set (sizes 0 to 15 cover both search methods).
    sink += hay.FindFirstOf(needle, data[1]) + hay.ContainsAnyOf(needle);
    const auto split = hay.SplitAtAnyOf(needle);
    sink += split.first.size() + split.second.size();
    StringRef source = hay;
    for (int i = 0; i < 64 && !source.empty(); ++i) {
        sink += source.ConsumeUntilAnyOf(needle).size();
        if (!source.empty()) source.Skip(1);
    }
    if (!needle.empty()) {
        kzr::StringRefTokenizer t(hay, needle, " ", data[0] & 3);
        while (t.Next()) sink += t.Token().size();
    }
    (void)sink;
    return 0;
}
