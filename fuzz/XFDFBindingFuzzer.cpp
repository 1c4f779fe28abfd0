// Fuzz target for the XFDF binding: the input is read as an XFDF document
// into a typed tree, which is written out; what was written is read and
// written twice more. Writing may normalise once (text the reader itself
// changes, values a type refuses), so the second and third texts must be
// equal, and our own output must always read back.
// Contract: returns for every input; the first read may throw
// kzr::Common::Exception (caught here); a written text that does not read
// back, or a round that changes it again, aborts. No sanitizer report.
// Inputs are capped at 1 MiB; the reader's size, depth and attribute limits
// bound the tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "XMLParserGen/XFDFElements.h"

namespace {

constexpr std::size_t kInputCap = 1u << 20;

// The tree read from the bytes, written; "" for a tree with nothing to write.
std::string ReadAndWrite(const unsigned char* data, std::size_t size) {
    kzr::XFDF::ParserRoot root(nullptr, kzr::StringRef());
    root.Parse(std::make_unique<kzr::Filters::ExtBufInputFilter>(data, size));
    kzr::Filters::MemoryFilter out(0, false);
    {
        kzr::Filters::FilterWriter writer(&out);
        root.Write(writer, kzr::XFDF::NamespaceId::e_xfdf);
    }
    return std::string(reinterpret_cast<const char*>(out.GetBuffer()), static_cast<std::size_t>(out.Count()));
}

std::string Again(const std::string& text) {
    try {
        return ReadAndWrite(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    } catch (const kzr::Common::Exception&) {
        std::abort();  // our own output did not read back
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kInputCap) return 0;
    std::string first;
    try {
        first = ReadAndWrite(data, size);
    } catch (const kzr::Common::Exception&) {
        return 0;
    }
    if (first.empty()) return 0;
    const std::string second = Again(first);
    if (second != Again(second)) std::abort();
    return 0;
}
