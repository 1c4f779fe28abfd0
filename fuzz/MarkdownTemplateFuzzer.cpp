// Fuzz target for template Markdown: cmark-gfm's tree walked onto the markup
// writer in a template paragraph, inline HTML included. The whole input is
// the Markdown.
// Checks: the tree left behind is whole, writes out and is laid out.
// Contract: returns, or throws kzr::Common::Exception (unsupported
// constructs, unbalanced inline HTML and nesting are caught inside); no
// sanitizer report. Input capped at 64 KiB, far below the reader's own
// bound, so that a slow parse shows as a slow input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "MarkupFuzzDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16)) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        kzr::MarkupFuzz::WriteMarkup(text, kzr::Layout::Template::kMarkupMarkdown, false);
    } catch (const kzr::Common::Exception&) {
    }
    return 0;
}
