#pragma once
// The two appearances of a check box or radio button: "Off" (background and
// border) and the on-state (the same with the symbol the /MK caption
// names), and the composite font made from a face's program that other
// appearance code shares.
#include "PDF/AnnotOptions.h"
#include "PDF/Font/Font.h"
#include "SDF/SDFFwd.h"

namespace kzr::FT {
class FreeTypeFace;
}

namespace kzr::PDF::Annots {

class Widget;

// The symbol a caption names.
enum class CheckSymbol { e_check, e_circle, e_cross, e_star4, e_square, e_star5 };

// The caption compared as a whole text ("4", "l", "8", "u", "n", "H");
// anything else is a circle for radio buttons and a check mark otherwise.
CheckSymbol GetCheckSymbol(const char* caption, bool radio) noexcept;

// Writes the "Off" and the on appearance as the normal appearances of those
// states; with "ActiveOnly" only the one of the state to refresh (option
// "StateToRefresh", else the current state) into the options' target.
// Nothing happens for a widget whose field has no type.
void GenerateCheckAppearance(const Widget& widget, const AppearanceRefreshOptions& options);

// A Type0 font over a CIDFontType2 made from the face's program, registered
// as a shared font resource of doc: embedded, marked for subsetting, and
// with glyph indices as CIDs when the third flag is set. Fails with "The
// font file could not be opened or read" when the data is unusable.
Font CreateCIDTrueTypeFontFromFace(SDF::SDFDoc& doc, const FT::FreeTypeFace& face, bool embed, bool subset,
                                   bool glyph_index_cids);

}  // namespace kzr::PDF::Annots
