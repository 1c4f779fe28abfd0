#pragma once
// The two key rules of the XFDF merge that look past a value: /NM, which
// also knows the name generated for a document annotation without one
// (PDF/AnnotName.h), and /IRT, which compares the annotations replied to.
// Nothing here changes an object; failures of GenerateName (an annotation
// outside a document) and of the object layer pass to the caller.
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// a is the document's annotation dictionary, b the imported one: b must
// have /NM; it equals a's /NM by value, or, when a has none, b's text is
// a's generated name (from the document's /ID, else the default seed).
bool NameMatchesNM(SDF::Obj* a, SDF::Obj* b);

// d is the document's /IRT value, x the imported one (either may be null):
// an imported dictionary is compared with d as an annotation (no entry may
// differ), an imported text with d's /NM (its generated name without one)
// or with d itself when d is a text. Parents compared as annotations nest
// at most 32 deep on one thread (deeper: different), so a loop of replies
// ends.
bool ReferenceMatchesIRT(SDF::Obj* d, SDF::Obj* x);

}  // namespace kzr::PDF
