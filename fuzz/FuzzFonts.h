#pragma once
// The font state that fuzz targets drawing or converting text need: the
// standard fonts' widths, the built-in resources (the standard-font
// programs) and the process FreeType library, made once per process.
#include "Common/UString.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/NorvanceResources.h"

namespace kzr::fuzz {

inline void StartFontSupport() {
    static const bool ready = [] {
        PDF::Fnt::BuildBase14WidthTables();
        PDF::LoadBuiltInResourceDoc();
        FT::CreateFreeTypeLibrary(UString(), nullptr);
        return true;
    }();
    (void)ready;
}

}  // namespace kzr::fuzz
