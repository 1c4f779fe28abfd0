#pragma once
// Small helpers of the style input: the trim of style-sheet text, the count
// of words two word lists share, and the process-wide container of the
// built-in hyphenation data.
#include <string>

#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr::Filters {
class ChunkedFileContainer;
}

namespace kzr::Layout {

// `text` without leading and trailing " \t\n\r\f"; a view into its bytes.
StringRef TrimStyleText(StringRef text);

// Words are cut at spaces (runs count as one); for each word of `words`
// the byte-equal words of `candidates` are counted, and the counts summed.
Int32 CountSharedWords(StringRef words, StringRef candidates);

// The container over the hyphenation data built into the program, made
// once for the process and never freed; null when the build has none. Its
// reads are serialized by a process-wide mutex.
Filters::ChunkedFileContainer* GetHyphenationData();

}  // namespace kzr::Layout
