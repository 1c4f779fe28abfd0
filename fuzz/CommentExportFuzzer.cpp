// Fuzz target for the XFDF of a page's comments: one comment record a line,
// as JSON (the flow output reads them back from the paginator's signals),
// or "@ id x y width height" for an area of a comment; a record goes under
// its "id" (0 without one). The first line's number is the page number.
// Contract: returns; nothing throws (a record that cannot be written is left
// out alone); no sanitizer report; the answer is the bytes written, and the
// document is well-formed XML by our own parser.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Common/WorkerVar.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Layout/Paginate/CommentXfdfExporter.h"
#include "XMLParserGen/XMLParser.h"

namespace {

kzr::Int32 CommentFuzzNumber(kzr::StringRef& text) {
    while (!text.empty() && text.Front() == ' ') text.Skip(1);
    const std::string digits = text.SplitAt(' ').first.ToString();
    text = text.SplitAt(' ').second;
    return static_cast<kzr::Int32>(std::strtol(digits.c_str(), nullptr, 10));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    using namespace kzr::Layout;
    kzr::StringRef rest(reinterpret_cast<const char*>(data), static_cast<kzr::UInt32>(size));
    auto [first, after_first] = rest.SplitAt('\n');
    rest = after_first;
    const kzr::UInt32 page = static_cast<kzr::UInt32>(CommentFuzzNumber(first));
    CommentAreasById areas;
    CommentRecordsById records;
    while (!rest.empty()) {
        auto [line, next] = rest.SplitAt('\n');
        rest = next;
        if (line.Consume('@')) {
            const kzr::Int32 id = CommentFuzzNumber(line);
            CommentArea area;
            area.x = CommentFuzzNumber(line);
            area.y = CommentFuzzNumber(line);
            area.width = CommentFuzzNumber(line);
            area.height = CommentFuzzNumber(line);
            areas[id].push_back(area);
            continue;
        }
        const kzr::WorkerVar record = kzr::WorkerVar::FromJson(line);
        const kzr::WorkerVar id = record.IsDict() ? record.GetByKey(kzr::StringRef("id")) : kzr::WorkerVar();
        records[id.IsNumber() ? id.AsInt() : 0].push_back(record);
    }

    kzr::Filters::MemoryFilter memory(4096, false);
    kzr::Filters::FilterWriter out(&memory);
    const kzr::UInt64 written = ExportPageComments(areas, records, page, out);
    if (written != memory.Count()) __builtin_trap();
    kzr::Filters::ExtBufInputFilter input(memory.GetBuffer(), static_cast<std::size_t>(memory.Count()));
    kzr::Filters::FilterReader reader(&input);
    kzr::XML::XMLParser parser(&reader, false);
    parser.ReadToEnd();  // throws, and so fails, on a malformed document
    return 0;
}
