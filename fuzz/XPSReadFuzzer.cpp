// Fuzz target for the XPS reader. The first byte selects the input's kind:
// even, the rest is the markup of one fixed-page part, read through the page
// reader (with a second part, /r.dict, holding the same bytes, so remote
// dictionaries are read too); odd, the rest is a ZIP package, read through
// the package relationships, sequence, documents and pages. Every page read
// is written back as markup.
// Contract: returns for every input, or the reader throws
// kzr::Common::Exception (caught here); no sanitizer report. Inputs are capped
// at 1 MiB, at most 16 pages are read, and the reader's own limits (part
// size, nesting, path data, glyph indices) bound time and memory.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "XPS/Package.h"
#include "XPS/PageReader.h"
#include "XPS/XPSContext.h"
#include "XPS/XPSReader.h"
#include "ZIP/PartsMergerFilter.h"

namespace {

constexpr std::size_t kInputCap = 1u << 20;
constexpr std::size_t kPageCap = 16;

// Two parts over the same bytes: the page and a dictionary it may name.
class MarkupSource : public kzr::opc::iPackage {
public:
    MarkupSource(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    const kzr::opc::iPackagePart* FindPart(kzr::StringRef name) const override {
        const std::string n(name.data(), name.size());
        return n == "/p.fpage" || n == "p.fpage" || n == "/r.dict" || n == "r.dict" ? &m_part : nullptr;
    }
    kzr::Filters::FilterPtr OpenPart(const kzr::opc::iPackagePart&) const override {
        return std::make_unique<kzr::Filters::ExtBufInputFilter>(m_data, m_size);
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    kzr::opc::iPackagePart m_part;
};

void WriteBack(const kzr::xps::FixedPageContent& page, bool openxps) {
    kzr::xps::XPSContext context;
    context.SetKeepSourceNames(true);
    context.SetOpenXPS(openxps);
    kzr::Filters::MemoryFilter memory(0, false);
    kzr::Filters::FilterWriter out(&memory);
    kzr::xps::WriteFixedPage(page, context, out);
    out.Flush();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > kInputCap) return 0;
    const bool zip = (data[0] & 1) != 0;
    ++data;
    --size;
    try {
        if (!zip) {
            kzr::xps::Package package(std::make_unique<MarkupSource>(data, size));
            auto page = kzr::xps::ReadFixedPage(package, kzr::xps::URI("/p.fpage"));
            WriteBack(*page, page->openxps);
            return 0;
        }
        kzr::xps::Package package(std::vector<unsigned char>(data, data + size));
        kzr::xps::XPSReader reader(package);
        for (std::size_t i = 0; i < reader.GetPages().size() && i < kPageCap; ++i) {
            try {
                auto page = reader.ReadPage(i);
                WriteBack(*page, reader.IsOpenXPS());
            } catch (const kzr::Common::Exception&) {
            }
        }
    } catch (const kzr::Common::Exception&) {
    }
    return 0;
}
