// Fuzz target for the page list of the `pages` option: the first four bytes
// are the document's page count, the rest the list. The selection is then
// walked in order.
// Contract: ParsePages returns or throws kzr::Common::Exception (caught
// here); the selection is ascending, Contains agrees with the walk, and the
// work and memory do not grow with the page numbers named, only with the
// length of the list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Apps/Wendle/misc.h"
#include "Common/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kzr;
    if (size < 4 || size > 4096) return 0;
    Int32 page_count;
    std::memcpy(&page_count, data, 4);
    const std::string list(reinterpret_cast<const char*>(data) + 4, size - 4);
    tesselink::PageSet pages;
    try {
        tesselink::ParsePages(list, pages, page_count);
    } catch (const Common::Exception&) {
    }
    if (pages.RunCount() > list.size() + 1) std::abort();
    Int64 previous = 0;
    for (int steps = 0; steps < 10000; ++steps) {
        const Int64 next = pages.NextFrom(previous + 1);
        if (next == 0) break;
        if (next <= previous || !pages.Contains(next)) std::abort();
        if (next > previous + 1 && pages.Contains(previous + 1)) std::abort();
        previous = next;
    }
    if (!pages.Empty() && !pages.Contains(pages.Last())) std::abort();
    return 0;
}
