// Fuzz target for the XPS reader. The first byte selects the input's kind:
// even, the rest is the markup of one fixed-page part, read through the page
// reader (with a second part, /r.dict, holding the same bytes, so remote
// dictionaries are read too); odd, the rest is a ZIP package, read through
// the package relationships, sequence, documents and pages. Every page read
// is written back as markup; a page read from markup must read back from
// what our writer made of it into the same markup (the target aborts otherwise).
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
#include "FuzzXPS.h"
#include "XPS/XPSReader.h"

namespace {

constexpr std::size_t kInputCap = 1u << 20;
constexpr std::size_t kPageCap = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > kInputCap) return 0;
    const bool zip = (data[0] & 1) != 0;
    ++data;
    --size;
    try {
        if (!zip) {
            kzr::xps::Package package(std::make_unique<kzr::fuzz::MarkupSource>(data, size));
            auto page = kzr::xps::ReadFixedPage(package, kzr::xps::URI("/p.fpage"));
            const std::string written = kzr::fuzz::WritePage(*page, page->openxps);
            kzr::fuzz::CheckReadBack(written, std::string(reinterpret_cast<const char*>(data), size));
            return 0;
        }
        kzr::xps::Package package(std::vector<unsigned char>(data, data + size));
        kzr::xps::XPSReader reader(package);
        for (std::size_t i = 0; i < reader.GetPages().size() && i < kPageCap; ++i) {
            try {
                auto page = reader.ReadPage(i);
                kzr::fuzz::WritePage(*page, reader.IsOpenXPS());
            } catch (const kzr::Common::Exception&) {
            }
        }
    } catch (const kzr::Common::Exception&) {
    }
    return 0;
}
