// Fuzz target for template HTML: the text written by the markup writer into
// a template paragraph. The first byte's bit 0 turns the diagnostics sink
// on; the rest is the HTML.
// Checks: the tree left behind is whole, writes out and is laid out.
// Contract: returns, or throws kzr::Common::Exception (the fill's errors are
// caught inside: unbalanced elements, CSS, nesting); no sanitizer report,
// every input ends (each tokenizer step consumes input). Input capped at
// 64 KiB.
#include <cstddef>
#include <cstdint>
#include <string>

#include "MarkupFuzzDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > (1u << 16)) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        kzr::MarkupFuzz::WriteMarkup(text, kzr::Layout::Template::kMarkupHtml, (data[0] & 1) != 0);
    } catch (const kzr::Common::Exception&) {
    }
    return 0;
}
