#pragma once
// The font set-up the appearance fuzzers need once per process: the
// standard font widths, the FreeType library, and the toolkit marked as
// started so the font look-ups run as they do after Norvance::Initialize.
#include <mutex>

#include "Common/GlobalMutex.h"
#include "Common/UString.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Font/Base14Widths.h"

namespace kzr::fuzz {

inline void StartFuzzFonts() {
    static const bool ready = [] {
        PDF::Fnt::BuildBase14WidthTables();
        FT::CreateFreeTypeLibrary(UString(), nullptr);
        std::lock_guard<std::recursive_mutex> lock(GetInitMutex());
        GetToolkitInitState().initialised = true;
        return true;
    }();
    (void)ready;
}

}  // namespace kzr::fuzz
