#pragma once
// The font sources a layout font collection starts with: the built-in
// standard fourteen faces first, then the installed system fonts (unless
// their set-up has failed), then, when the font-support settings report web
// fonts available, a web-font provider of the collection's own over the
// settings' base folder and server address. The settings' base address also
// goes to the library, which drops its web-font provider when it changes.
#include <memory>
#include <vector>

namespace kzr::FT {
class FreeTypeLibrary;
}  // namespace kzr::FT

namespace kzr::FontSupport {
class iFontProvider;
}  // namespace kzr::FontSupport

namespace kzr::PDF {

// The providers a layout asks for faces, in order, and the library they use.
struct LayoutFontCollection {
    std::shared_ptr<FT::FreeTypeLibrary> m_library;
    std::vector<std::shared_ptr<FontSupport::iFontProvider>> m_providers;
};

// Appends the standard providers over the collection's library; without a
// library it fails ("No FreeType library").
void AddStandardFontProviders(LayoutFontCollection& collection);

}  // namespace kzr::PDF
