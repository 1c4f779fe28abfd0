#pragma once
// Go-to destinations of copied link and widget annotations repointed to
// the pages of the target document, for page import and the annotation
// fix-up after a page copy.
//
// Destinations are read from the source document and rebuilt as new
// objects of the target: nothing of the source is stored in the target.
// Damaged entries (free objects, actions of the wrong shape, destinations
// that are not valid or lead to pages outside the map) are left alone.
#include "PDF/AnnotRepair.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// Option bit of the callers: a destination named by a name stays named.
constexpr UInt32 kKeepDestinationNames = 4;

// The page of the map that a go-to action (or a bare destination) leads
// to, with its resolved destination and the destination as stored; null
// when it is no go-to, its destination is not valid or its page is not a
// key of the map.
SDF::Obj* MappedGoToPage(SDF::Obj* action, const PageMap& page_map, SDF::Obj*& resolved, SDF::Obj*& stored);

// When the source annotation's /A (else its /Dest) is a go-to whose valid
// destination leads to a page of the map, the target annotation's /Dest
// becomes CopyExplicitDestination for the mapped page and its /A is
// removed (a link with /A ignores its /Dest). Both annotations must be
// dictionaries of the same /Subtype.
void FixLinkDestination(SDF::Obj* source_annot, SDF::Obj* target_annot, SDF::SDFDoc& target,
                        const PageMap& page_map, UInt32 flags);

// Each go-to entry of the source's /AA whose valid destination leads to a
// mapped page is put into the target's /AA under the same key as
// << /S /GoTo /D CopyExplicitDestination >>; other entries are passed by.
// Both dictionaries must have an /AA dictionary.
void FixAdditionalActionDestinations(SDF::Obj* source_annot, SDF::Obj* target_annot, SDF::SDFDoc& target,
                                     const PageMap& page_map, UInt32 flags);

// A new indirect array of target: page, then the numbers, names and nulls
// of the source's explicit destination from element 1 on (other kinds are
// left out). When raw_dest (the destination as the action writes it) is a
// string, or a name with keep_names, a new indirect string (name) of the
// same bytes is registered for the array in the catalog's /Names /Dests
// tree (/Dests dictionary) and returned; otherwise the array.
SDF::Obj* CopyExplicitDestination(SDF::Obj* source_dest, SDF::Obj* raw_dest, SDF::Obj* page, SDF::SDFDoc& target,
                                  bool keep_names);

}  // namespace kzr::PDF
