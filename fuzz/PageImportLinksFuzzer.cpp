// Fuzz target: see PageImportLinksFuzz.h for what runs.
// Contract: every failure is kzr::Common::Exception (caught); the checks of
// PageImportLinksFuzz.h hold; no sanitizer report; time and memory in proportion to
// the input and the caps there, whatever loops the input's trees hold.
#include <cstdio>
#include <cstdlib>

#include "PageImportLinksFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string wrong = kzr::fuzz::PageImportLinksFuzzOne(data, size);
    if (!wrong.empty()) {
        std::fprintf(stderr, "PageImportLinksFuzzer: %s\n", wrong.c_str());
        std::abort();
    }
    return 0;
}
