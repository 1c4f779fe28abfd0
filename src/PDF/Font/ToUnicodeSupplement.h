#pragma once
// Extra character mappings collected by a font the toolkit created, after
// its ToUnicode CMap was written (a dictionary of hexadecimal codes to
// Unicode values), merged into the bfchar section of that CMap's text.
#include "SDF/SDFFwd.h"

namespace kzr::PDF::Fnt {

// Writes the entries of supplement into the bfchar section of the
// to_unicode stream in code order, raises the section's count by the
// entries written and stores the text again, Flate-compressed. Nothing
// happens unless to_unicode is a stream and supplement a dictionary, or
// when the section's count is no number. Only keys of 2 to 8 hexadecimal
// digits with numeric values are written: a key from the document never
// reaches the CMap text unless it is a code.
void MergeToUnicodeSupplement(SDF::Obj* to_unicode, SDF::Obj* supplement);

}  // namespace kzr::PDF::Fnt
