#pragma once
// Rebuilding, at save, the fonts the toolkit created for writing text: each
// font marked with a "_Subst" array (the codes the content showed with it)
// becomes a Type0 font over a CID-keyed CFF program holding exactly the
// glyphs of those codes, with a ToUnicode CMap, widths and a descriptor
// taken from the old font. The new font takes the old font's object number,
// so every dictionary that referred to the old font uses the new one.
//
// The "_Subst" array may come from a file: it is checked whole before any
// object is made (ReadSubstCodes). A font that cannot be rebuilt keeps its
// old program: what was made for it is freed again and the save goes on,
// with a warning. Objects of a replaced font are freed only where nothing
// else in the document reaches them.
#include <string>
#include <vector>

#include "Common/Types.h"
#include "PDF/Font/CMapWriter.h"
#include "SDF/SDFFwd.h"

namespace kzr::CFF {
class CIDCFFGenerator;
}

namespace kzr::PDF::Fnt {

// Entries read from one "_Subst" array at most (repeats included), and the
// distinct codes one CFF font can hold besides glyph 0.
constexpr UInt32 kMaxSubstEntries = 4 * 65535;
constexpr UInt32 kMaxSubstCodes = 65534;

// The codes of a "_Subst" array: each integer v holds the length n (1 to 4)
// in bits 32 to 39 and the code bytes left-aligned in its low 32 bits. Fails
// (kzr::Common::Exception) for anything else: no array, more entries than
// kMaxSubstEntries, an entry that is no direct integer in 0 to 2^40 - 1, a
// length outside 1 to 4, bits set beyond the code's bytes, more than
// kMaxSubstCodes codes. A code met twice keeps the later length.
CodeLengthMap ReadSubstCodes(const SDF::Obj* subst);

// The code -> CID list of a map whose longest codes have 3 or 4 bytes. Code
// 0 is the list's leading 0 and is not listed again.
CodeToCIDList MakeCodeToCIDList(const CodeLengthMap& codes);

// The stored text of the one-byte identity CMap that becomes the Encoding
// of a font rebuilt from a simple font.
const std::string& IdentityEncodingCMapText();

// Rebuilds the font of font_dict from its "_Subst" codes and its units per
// em, naming its family by counter (raised by 1). Nothing happens (null)
// without a dictionary or "_Subst". Answers what GenerateAndReplaceFont
// answers.
SDF::Indirect* RegenerateSubstitutedFont(SDF::SDFDoc& doc, SDF::Obj* font_dict, UInt32& counter,
                                         CFF::CIDCFFGenerator& generator);

// Builds the new font for the codes and swaps it in. Answers the entry that
// now holds the old font (to be freed with FreeReplacedFonts), or null when
// nothing was swapped: font_dict null or direct, or an old Type0 font
// without Encoding or descendant (warning "Bad font"). On a failure the
// objects made are freed and the generator is emptied before it throws.
SDF::Indirect* GenerateAndReplaceFont(SDF::SDFDoc& doc, SDF::Obj* font_dict, const CodeLengthMap& codes,
                                      const std::string& family_suffix, CFF::CIDCFFGenerator& generator);

// Frees the objects below the entries that hold replaced fonts, except
// those the document's trailer still reaches. When the document cannot be
// walked whole, nothing is freed (a warning says so).
void FreeReplacedFonts(SDF::SDFDoc& doc, const std::vector<SDF::Indirect*>& replaced);

// The save's pass over the created-font table (key -> font dictionary):
// drops the width and scaling keys, sets each font's glyph rounding from
// "_kzrGlyphRounding", rebuilds fonts with "_Subst", merges the ToUnicode
// supplement of the others, then frees the replaced fonts. A font that
// fails is warned about and left as it was.
void RegenerateCreatedFonts(SDF::SDFDoc& doc, SDF::Obj& created_fonts);

// Installs RegenerateCreatedFonts as the save's font regenerator.
void InstallFontRegenerator();

}  // namespace kzr::PDF::Fnt
