// The start-up steps that hand the path registry's folders to the font layer.
#include <exception>
#include <string>

#include "Common/ClientInfoFetcher.h"
#include "Common/PathRegistry.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Startup/StartupServices.h"

namespace kzr::PDF {

std::vector<UString> GetFontFolderList() {
    std::vector<UString> folders = GetResourceSearchPaths();
    // Taken through UTF-8, as the font layer keeps its folders.
    folders.emplace_back(GetPlatformInfo()->GetSystemFontFolder().ConvertToUtf8(), UString::e_utf8);
    return folders;
}

void ConfigureFontLibraryFolders() noexcept {
    try {
        if (std::shared_ptr<FT::FreeTypeLibrary> library = FT::GetFreeTypeLibrary())
            library->SetFontFolders(GetFontFolderList());
    } catch (const std::exception&) {
        // The font layer then has no folders; nothing else depends on them now.
    }
}

void SetUpLocalWebFontsFromPaths() noexcept {
    try {
        std::shared_ptr<FT::FreeTypeLibrary> library = FT::GetFreeTypeLibrary();
        if (!library) return;
        std::vector<UString> candidates = GetResourceSearchPaths();
        candidates.emplace_back(std::string("/usr/share/fonts/"), UString::e_utf8);
        library->SetUpLocalWebFonts(candidates);
    } catch (const std::exception&) {
        // No local web fonts: the provider keeps its default base URL.
    }
}

void StartFontConfigSetupFromPaths() { StartFontConfigSetup(UString(), GetFontFolderList()); }

}  // namespace kzr::PDF
