#pragma once
// Page labels after a page removal: the "PageLabels" number tree keys the
// zero-based first page of each label range. When a page goes, every range
// after it starts one page earlier and a range that held only that page
// disappears. Only number values change, except for that erasure.
#include "Common/Types.h"
#include "SDF/NNTreeIterator.h"
#include "SDF/SDFFwd.h"

namespace kzr::SDF {

// The entry whose range holds page index (the last key at most index before
// a greater key; the first entry when even the first key is greater), or
// the end iterator when no key is greater than index.
NNTreeIterator FindPageLabelEntry(Obj* root, Int32 page_index);
// Shifts the ranges after the starting entry and erases it when its range
// became empty. Afterwards the iterator is on the next entry or at the end
// (always at the end after an erasure). The greatest "Limits" of the nodes
// on the path to the starting entry are brought down to their last key.
void AdjustPageLabelsAfterRemoval(NNTreeIterator& it);

}  // namespace kzr::SDF
