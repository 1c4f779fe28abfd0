#pragma once
// The merge's sameness tests for the three entries whose plain COS values
// differ far more often than the look they stand for: a widget's default
// appearance (/DA), an annotation's default style (/DS) and its appearance
// (/AP). Each rule gets the document's dictionary a first and the arriving
// dictionary b second and answers true for "the same".
//
// Numbers agree within kMergeNumberTolerance. Missing entries never fail;
// failures of the field, colour and refresh code pass to the caller (the
// merge contexts turn them into a difference count).
#include <memory>

#include "SDF/SDFFwd.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {

class Annot;

// A document made on first use for appearances generated only to be looked
// at, and released with the holder.
class ScratchDoc {
public:
    SDF::SDFDoc& Get();

private:
    std::unique_ptr<SDF::SDFDoc> m_doc;
};

// /DA of widgets: font, size, render mode, horizontal scaling and the fill
// and stroke colours that a's (inherited) and b's own default appearance
// select. Both missing agree, one missing does not.
bool CompareDA(SDF::Obj* a, SDF::Obj* b);
// The graphics states of the two default appearances, size_b being the size
// read from b's text, both colours compared as RGB; by COS value when b
// belongs to no document.
bool CompareFieldDA(SDF::Obj* a, SDF::Obj* b, double size_b);
// /DS: the same text, the same effective style, or (free text only) the
// same font family, size and colour declaration by declaration.
bool CompareDefaultStyles(SDF::Obj* a, SDF::Obj* b);
// /AP against b's appearance references (/Aprefs): b brings none that a
// lacks, and a's normal appearance is what a refresh would draw again.
bool CompareAppearances(SDF::Obj* a, SDF::Obj* b);
// Whether regenerating the appearance of that kind and state (null: none)
// draws the same items as the one stored, inside the same box. Only kinds
// the appearance collector can compare can be current; the regenerated
// form goes into scratch, the annotation is not changed.
bool IsAppearanceCurrent(const Annot& annot, int kind, const char* state, ScratchDoc& scratch);

}  // namespace kzr::PDF
