#include "PDF/Font/StandardFontProviders.h"

#include <utility>

#include "Common/Exception.h"
#include "FontSupport/FontConfigFontProvider.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Font/FontSubstBase14.h"

namespace kzr::PDF {

void AddStandardFontProviders(LayoutFontCollection& collection) {
    FT::FreeTypeLibrary* library = collection.m_library.get();
    if (!library) {
        Common::ReportText({"library", __LINE__, "PDF/Font/StandardFontProviders", "AddStandardFontProviders"},
                           "No FreeType library");
    }
    collection.m_providers.push_back(std::make_shared<Fnt::Base14FontProvider>(library));
    if (std::shared_ptr<FontConfigFontProvider> system = CreateFontConfigFontProvider(*library)) {
        collection.m_providers.push_back(std::move(system));
    }
}

}  // namespace kzr::PDF
