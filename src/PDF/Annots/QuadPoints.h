#pragma once
// /QuadPoints of links, text markup and redactions: eight numbers per
// quadrilateral, in the order the file stores its corners.
//
// Counts and offsets are computed in 64 bits and checked against the array
// before any entry is read; a trailing run of fewer than eight numbers is no
// quadrilateral. Failures name the kind's source file (file) and the
// calling operation.
#include "Common/Types.h"
#include "PDF/Quad.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF::Annots {

// The quadrilaterals stored (the array's size / 8, rounded down), or 1 when
// there is no /QuadPoints array: the rectangle then stands for the one.
int QuadPointCount(SDF::Obj* annot);

// Reads quadrilateral index into quad, in stored order, and answers true;
// false (quad untouched) when /QuadPoints is missing, not an array or
// shorter than eight numbers. An index outside the stored quadrilaterals
// fails ("index out of bounds.").
bool ReadStoredQuad(SDF::Obj* annot, int index, Quad& quad, const char* file, const char* function);

// The /QuadPoints array (made when missing or of another kind), padded with
// zeros to hold quadrilateral index. A negative index, or one at or beyond
// kMaxQuadPoints, fails before anything is written.
SDF::Obj* QuadArrayFor(SDF::Obj* annot, int index, const char* file, const char* function);

// Writes the eight numbers of quadrilateral index: point order[k] of quad
// to position k.
void WriteQuad(SDF::Obj& array, int index, const Quad& quad, const CornerOrder& order);

// Entry i of the array becomes the number: a direct number changes in
// place; any other entry, a reference to a number shared elsewhere too, is
// replaced.
void SetArrayNumber(SDF::Obj& array, UInt32 i, double value);

// The four corners of the rectangle, lower-left first, counter-clockwise.
Quad QuadOfRect(const Rect& rect);

}  // namespace kzr::PDF::Annots
