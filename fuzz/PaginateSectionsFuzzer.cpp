// Fuzz target for the pagination of sections: the input is taken as the
// JSON form of a flow document (sections with their columns, page breaks,
// headers and footers, footnote references), read and paginated whole into
// a handler that keeps nothing. Contract: returns, or throws
// kzr::Common::Exception (what the reader refuses, a document pagination
// gives up on); no sanitizer report; pages begin and end in pairs and no
// more than the page cap are made, so no input paginates for ever.
#include <cstddef>
#include <cstdint>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Layout/Model/FlowDocumentProperties.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"

namespace {

constexpr std::uint32_t kSectionsFuzzPageCap = 30;

class SectionsFuzzPages final : public kzr::Layout::NullContentStream {
public:
    void BeginPage(kzr::Int32, kzr::Int32) override {
        if (m_depth++ != 0 || ++m_count > kSectionsFuzzPageCap) __builtin_trap();
    }
    void EndPage() override {
        if (--m_depth != 0) __builtin_trap();
    }

private:
    std::uint32_t m_count = 0;
    int m_depth = 0;
};

kzr::FT::FreeTypeLibrary& SectionsFuzzFonts() {
    static kzr::FT::FreeTypeLibrary library(kzr::UString(), nullptr);
    return library;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 18)) return 0;
    const kzr::StringRef text(reinterpret_cast<const char*>(data), static_cast<kzr::UInt32>(size));
    try {
        kzr::Layout::SimpleFlowDocument document;
        kzr::Layout::ReadFlowDocument(text, document);
        kzr::Layout::PaginationSettings settings;
        settings.SetFontData(kzr::Layout::BuiltInFontData());
        settings.m_font_library = &SectionsFuzzFonts();
        settings.m_page_limit = kSectionsFuzzPageCap;
        settings.m_limit_ends_quietly = true;
        SectionsFuzzPages pages;
        kzr::Layout::PaginateAll(document, document.CurrentDescription(), pages, settings);
    } catch (const kzr::Common::Exception&) {
    }
    return 0;
}
