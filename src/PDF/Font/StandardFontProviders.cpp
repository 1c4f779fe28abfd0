/*
 * Fills a collection's provider list by appending, so the order of the calls below is the order in
 * which a layout asks for faces, and a second call on the same collection would add a second set.
 * The providers are built over a raw library pointer borrowed from the collection. Its m_library
 * member is declared before m_providers and is therefore released after the list.
 */
#include "PDF/Font/StandardFontProviders.h"

#include <string>
#include <utility>

#include "Common/Exception.h"
#include "FontSupport/FontConfigFontProvider.h"
#include "FontSupport/FontSupportSettings.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/WebFontProvider.h"
#include "PDF/Font/FontSubstBase14.h"

namespace kzr::PDF {

void AddStandardFontProviders(LayoutFontCollection& collection) {
    FT::FreeTypeLibrary* library = collection.m_library.get();
    if (!library) {
        Common::ReportText({"library", __LINE__, "PDF/Font/StandardFontProviders", "AddStandardFontProviders"},
                           "No FreeType library");
    }
    const FontSupport::FontSupportSettings settings = FontSupport::GetFontSupportSettings();
    library->SetWebFontBase(settings.web_font_base);
    collection.m_providers.push_back(std::make_shared<Fnt::Base14FontProvider>(library));
    // A null result is skipped, leaving the list without a system entry.
    if (std::shared_ptr<FontConfigFontProvider> system = CreateFontConfigFontProvider(*library)) {
        collection.m_providers.push_back(std::move(system));
    }
    if (FT::AlwaysTrue2() && FT::AlwaysTrue() && settings.web_fonts_available) {
        const std::string base = settings.web_font_base.ConvertToUtf8();
        auto web = std::make_shared<FontSupport::WebFontProvider>(&library->GetCachedFontProvider(), StringRef(base),
                                                                  nullptr);
        web->SetBaseURL(StringRef(settings.web_font_server));
        collection.m_providers.push_back(std::move(web));
    }
}

}  // namespace kzr::PDF
