#pragma once
// What the fonts made from font files (TrueTypeFontCreate.h,
// CIDTrueTypeFontCreate.h) share: the font descriptor's entries measured on
// the FreeType face, the face sized to thousandths of an em, and the
// embedded program stream.
//
// Every FreeType call takes the FreeType lock. Failures report under the
// module and function the caller names.
#include <string>

#include "Common/Types.h"
#include "SDF/SDFFwd.h"

struct FT_FaceRec_;

namespace kzr::PDF::Fnt {

// Where a failure is reported from.
struct ReportOrigin {
    const char* module;
    const char* function;
};

// Font units scaled to thousandths of an em, rounded to the nearest integer
// (halves to even). Fails ("There was an error reading the font") for a face
// without units per em.
double ScaleToThousandths(double font_units, UInt32 units_per_em);

// A face's units per em; a face without them fails as above.
UInt32 UnitsPerEm(FT_FaceRec_* face, const ReportOrigin& origin);

// Type, FontName, Ascent, Descent, FontBBox, ItalicAngle and Flags of the
// face; answers the Ascent written.
double PutFaceDescriptor(SDF::Obj& descriptor, FT_FaceRec_* face, const std::string& font_name,
                         const ReportOrigin& origin);

// The face at 1000 pixels per em (64000 in 1/64 point at 72 dpi), so that
// 26.6 metrics over 64 are thousandths of an em.
void SetThousandthsSize(FT_FaceRec_* face, const ReportOrigin& origin);

// CapHeight (the height of 'X', else the ascent) and StemV (the width of
// 'l', else 0) of the sized face.
void PutCapHeightAndStemV(SDF::Obj& descriptor, FT_FaceRec_* face, double ascent);

// The program as a new indirect stream under FontFile2 with Length1: stored
// as it is with subset (the font generation step rebuilds it), else
// Flate-encoded.
void PutFontFile2(SDF::SDFDoc& doc, SDF::Obj& descriptor, const UInt8* data, UInt64 size, bool subset);

}  // namespace kzr::PDF::Fnt
