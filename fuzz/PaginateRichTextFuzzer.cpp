// Fuzz target for pagination: annotation rich text read into a flow
// document, then paginated whole into a handler that keeps nothing.
// Contract: returns, or throws kzr::Common::Exception (markup the reader
// refuses, a document pagination gives up on); no sanitizer report; at most
// the page cap of pages, so no input paginates for ever.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Common/RichTextDefaults.h"
#include "Common/UString.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/RichText/RC2Flow.h"

namespace {

// Pages one input may produce.
constexpr std::uint32_t kPaginateFuzzPageCap = 40;

// Counts pages and traps when the cap does not hold.
class PaginateFuzzHandler final : public kzr::Layout::NullContentStream {
public:
    void BeginPage(kzr::Int32, kzr::Int32) override {
        if (++m_pages > kPaginateFuzzPageCap) __builtin_trap();
        if (m_open) __builtin_trap();
        m_open = true;
    }
    void EndPage() override {
        if (!m_open) __builtin_trap();
        m_open = false;
    }
    void EndDocument() override {
        if (m_ended || m_open) __builtin_trap();
        m_ended = true;
    }

private:
    std::uint32_t m_pages = 0;
    bool m_open = false;
    bool m_ended = false;
};

kzr::FT::FreeTypeLibrary& PaginateFuzzLibrary() {
    static kzr::FT::FreeTypeLibrary library(kzr::UString(), nullptr);
    return library;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input is split at the first 0x01 byte: rich text, default style.
    // The last byte picks the page size and a few switches.
    if (size > 1 << 16) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\x01');
    kzr::Common::RichTextDefaults defaults;
    const std::string text = input.substr(0, split);
    if (split != std::string::npos) defaults.m_default_style = input.substr(split + 1);
    const std::uint8_t switches = size ? data[size - 1] : 0;
    defaults.m_quadding = (switches & 3) - 1;
    defaults.m_weight = (switches & 4) ? 700 : 400;
    try {
        kzr::Layout::RC2Flow flow(kzr::StringRef(text), defaults);
        kzr::Layout::SimpleFlowDocument& document = flow.Document();
        kzr::Layout::PaginationDescription description;
        kzr::Layout::SimpleSectionDescription page;
        // Small pages make many of them: 36 to 288 pt wide.
        page.SetPageSize(36.0 * (1 + ((switches >> 3) & 7)), 72.0 * (1 + ((switches >> 6) & 3)));
        page.SetMargins(4, 4, 4, 4);
        description.SetDefaultDescription(page);
        kzr::Layout::PaginationSettings settings;
        settings.SetFontData(kzr::Layout::BuiltInFontData());
        settings.m_font_library = &PaginateFuzzLibrary();
        settings.m_page_limit = kPaginateFuzzPageCap;
        settings.m_limit_ends_quietly = true;
        PaginateFuzzHandler handler;
        kzr::Layout::PaginateAll(document, description, handler, settings);
    } catch (const kzr::Common::Exception&) {
    }
    return 0;
}
