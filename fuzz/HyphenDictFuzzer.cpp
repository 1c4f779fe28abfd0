// Fuzz target for the hyphenator's dictionary reader and its word breaking.
// Input: one control byte (the window size the dictionary text is offered
// in), the dictionary text up to the first NUL byte, then UTF-8 words, one a
// line, each broken alone and all of them as one text.
// Contract: returns normally for every input; a dictionary read from memory
// opens no file (\input fails the load); no sanitizer report; the text is
// bounded by the reader's own limit, so time and memory are bounded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzFilters.h"
#include "PageModel/VqnHyphen.h"
#include "PageModel/VqnString.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kzr;
    if (size < 1 || size > fuzz::kMaxInput) return 0;
    const std::uint8_t control = data[0];
    const auto* text = data + 1;
    const std::size_t rest = size - 1;
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(text, 0, rest));
    const std::size_t dictSize = nul ? static_cast<std::size_t>(nul - text) : rest;
    fuzz::WindowSource source(text, dictSize, fuzz::WindowFrom(control));
    PageModel::VqnHyphenDict* dict = PageModel::vqnHyphenLoad(nullptr, &source);
    if (!dict) return 0;
    const std::string words = nul ? std::string(reinterpret_cast<const char*>(nul + 1), rest - dictSize - 1) : "";
    if (std::uint16_t* units = PageModel::utf8toistrAlloc(words.c_str())) {
        const std::size_t length = PageModel::istrlen(units);
        std::vector<std::uint8_t> out(PageModel::kVqnHyphenOutputBytes);
        PageModel::Hyphenate(dict, units, length, out.data());
        // Each line on its own, through the word entry point.
        for (std::size_t start = 0; start < length;) {
            std::size_t end = start;
            while (end < length && units[end] != '\n') ++end;
            units[end] = 0;
            std::int32_t values[PageModel::kVqnHyphenMaxWord + 1] = {};
            PageModel::vqnHyphenateWord(dict, units + start, values);
            start = end + 1;
        }
        std::free(units);
    }
    PageModel::vqnHyphenFree(dict);
    return 0;
}
