// Fuzz target for flow documents read from their property streams: the
// input is taken as the JSON form of a document, read into a new document,
// written, and the writing read back into a second document and written
// again. Contract: reading returns or throws kzr::Common::Exception
// (malformed JSON, an unknown type, a limit); what was written reads back
// without an exception and writes the same bytes again; no sanitizer
// report, no hang (every loop of the reader is bounded by the input).
#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/Exception.h"
#include "Layout/Model/FlowDocumentProperties.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    const kzr::StringRef text(reinterpret_cast<const char*>(data), static_cast<kzr::UInt32>(size));
    std::string first;
    try {
        kzr::Layout::SimpleFlowDocument document;
        kzr::Layout::ReadFlowDocument(text, document);
        first = kzr::Layout::WriteFlowDocument(document, size & 1);
        kzr::Layout::DumpFlowDocument(document);
    } catch (const kzr::Common::Exception&) {
        return 0;
    }
    try {
        kzr::Layout::SimpleFlowDocument again;
        kzr::Layout::ReadFlowDocument(first, again);
        if (kzr::Layout::WriteFlowDocument(again, size & 1) != first) __builtin_trap();
    } catch (const kzr::Common::Exception&) {
        __builtin_trap();
    }
    return 0;
}
