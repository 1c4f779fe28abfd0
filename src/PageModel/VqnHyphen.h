#pragma once
// The engine's hyphenator: Liang patterns and exception words read from a
// TeX hyphenation file (\patterns{...}, \hyphenation{...}, \input, comments
// after '%'), with British English built in.
//
// Dictionary text is untrusted. Its size, the length of each pattern and
// exception, the number of entries and the depth and number of \input files
// are bounded (below); a dictionary read from memory takes no \input, and
// one read from a file takes only a plain name in its own folder. Nothing
// here throws: failures are an engine status and a null result. A loaded
// dictionary is immutable and may be shared by readers on one thread.

#include <cstddef>
#include <cstdint>

namespace kzr::Filters {
class Filter;
}

namespace kzr::PageModel {

struct VqnChainBlock;
struct VqnHyphenPrefixIndex;

// Limits on dictionary input.
// The whole text of a dictionary with its includes (the largest published
// pattern files are under 1 MiB).
constexpr std::int64_t kVqnHyphenMaxTextBytes = std::int64_t{8} << 20;
// Letters of a pattern, dots included; longer ones are ignored.
constexpr std::int64_t kVqnHyphenMaxLetters = 255;
// Nested \input files below the dictionary, and \input files in all.
constexpr int kVqnHyphenMaxIncludeDepth = 8;
constexpr int kVqnHyphenMaxIncludes = 64;
// Units of a word that is hyphenated; longer words get no breaks.
constexpr std::size_t kVqnHyphenMaxWord = 255;
// The bytes Hyphenate writes: one per unit of the text, at most this many.
constexpr std::size_t kVqnHyphenOutputBytes = 1024;

// A pattern or an exception. values holds letterCount + 1 digits: value k
// stands before letter k, the last one after the last letter.
struct VqnHyphenEntry {
    std::int64_t letterCount;
    std::uint16_t* letters;
    std::int32_t* values;
};

struct VqnHyphenDict {
    // Sorted by letter count, then by the letters.
    VqnHyphenEntry* patterns;
    std::int32_t patternCount;
    // Slot L - 1: the first pattern of L letters, -1 for none; the slot after
    // the longest length holds -2.
    std::int32_t lengthIndex[256];
    // Holds both entry arrays and every letter and value.
    VqnChainBlock* chain;
    std::int32_t exceptionCount;
    // "." + word + ".", sorted by the letters; value k is 1 for a hyphen
    // before letter k.
    VqnHyphenEntry* exceptions;
    // The patterns in the order of their letters alone, which the word
    // search walks (in the chain).
    VqnHyphenPrefixIndex* prefixIndex;
};

// A new dictionary, or null (status set). With a filter the text is read
// from it (the caller keeps the filter); with only a path the file is looked
// up on the engine's resource folders; with neither the built-in British
// English dictionary is used.
VqnHyphenDict* vqnHyphenLoad(const char* path, Filters::Filter* filter);

// Writes one value per gap of the word (n letters up to its end or the first
// of " .,;:-"): values[j] is the digit between letter j and j + 1, odd where
// a hyphen may go. values must hold kVqnHyphenMaxWord + 1 entries, zeroed by
// the caller. Returns 1 when some break is allowed. Words of fewer than 2 or
// more than 255 units get nothing written and 0.
int vqnHyphenateWord(const VqnHyphenDict* dict, const std::uint16_t* word, std::int32_t* values);

// Null is accepted.
void vqnHyphenFree(VqnHyphenDict* dict);
// Frees the default dictionary of the base library's record, if any.
void vqnHyphenFreeDefault();

// The flow layout's entry points.
// The dictionary from the pattern file or the filter, else the built-in one.
VqnHyphenDict* CreateHyphenator(const char* patternFile, Filters::Filter* input);
// Breaks every word of text (length units; words end at " .,;:-"): out[i]
// is the value after unit i, odd where a hyphen may follow it. out holds
// kVqnHyphenOutputBytes, all set; units past them get no value. False for a
// missing dictionary, text or output.
bool Hyphenate(const VqnHyphenDict* hyphenator, const std::uint16_t* text, std::size_t length, std::uint8_t* out);
// Null is accepted.
void FreeHyphenationDict(VqnHyphenDict* dict);

}  // namespace kzr::PageModel
