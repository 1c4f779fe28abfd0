#pragma once
// Fonts the toolkit created for writing text are rebuilt at save with only
// the glyphs the content used, which takes the font layer above this one.
// The font layer installs its regenerator here at start-up (as the form
// layer does its field access for signing); without one, the save drops
// the working keys of those fonts and writes them as they are.
#include "SDF/SDFFwd.h"

namespace kzr::SDF {

class iFontRegenerator {
public:
    virtual ~iFontRegenerator() = default;
    // One pass over the created-font table (font key -> font dictionary)
    // before the trailer is prepared. The save empties the table and
    // drops the working keys afterwards, whatever this did.
    virtual void RegenerateFonts(SDFDoc& doc, Obj& created_fonts) = 0;
};

// Installs the regenerator (null removes it); answers the one it replaces.
iFontRegenerator* SetFontRegenerator(iFontRegenerator* regenerator) noexcept;
// The installed regenerator, or null.
iFontRegenerator* GetFontRegenerator() noexcept;

}  // namespace kzr::SDF
