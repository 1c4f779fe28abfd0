#pragma once
// The "gs" operator: applies an ExtGState dictionary to a graphics state.
//
// Entries are visited in the dictionary's key order; keys that match no
// entry exactly are ignored. Numbers, booleans and arrays are read through
// the COS accessors, which fail (kzr::Common::Exception) on a value of the
// wrong kind, leaving the entries visited before applied; the caller (the
// builder's "gs") decides what a failure means for the page. Names where a
// name is optional are checked first: an /RI or /BM that is neither name
// nor array, and an /SMask that is neither dictionary nor name, are ignored.
//
// Numbers that are not finite change nothing (the entry is ignored), and
// the integers (/LC, /LJ, /OPM) are truncated toward zero and saturated at
// the int range, so no value of a file reaches an undefined conversion.
//
// A document read for a conformance level of parts 2 to 4 has an unknown
// blend mode recorded and mended in place (the name becomes "Normal", or
// the /BM array the name that was set), and one read for any level has a
// /TR of /Default renamed /Bad.
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class Font;
class GStateImpl;

// How /Font selects its font: the builder keeps a pending TJ adjustment in
// step with the size before the state changes.
class iFontSelection {
public:
    virtual void SelectFont(const Font& font, double size) = 0;

protected:
    ~iFontSelection() = default;
};

// The conformance issue of a blend-mode name outside the table.
constexpr unsigned kIssueBlendModeName = 21021;

// Applies the dictionary (or the object an indirect reference names) to
// the state; without font_selection the font goes to the state's SetFont.
// Returns 1 whenever no COS accessor failed.
int ApplyExtGState(GStateImpl& gs, SDF::Obj* ext_gstate, iFontSelection* font_selection = nullptr);

// A number truncated toward zero to an int: NaN gives 0 and values beyond
// the int range give its nearest end.
int TruncateToInt(double value) noexcept;

}  // namespace kzr::PDF
