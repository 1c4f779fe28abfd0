#pragma once
// The font state that fuzz targets drawing or converting text need: the
// standard fonts' widths, the built-in resources (the standard-font
// programs) and the process FreeType library, made once per process.
#include <mutex>

#include "Common/GlobalMutex.h"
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

// The same, with the toolkit marked as started, so that font look-ups run
// as they do after Norvance::Initialize.
inline void StartFuzzFonts() {
    StartFontSupport();
    static const bool marked = [] {
        std::lock_guard<std::recursive_mutex> lock(GetInitMutex());
        GetToolkitInitState().initialised = true;
        return true;
    }();
    (void)marked;
}

}  // namespace kzr::fuzz
