/*
 * Walks a number tree's entries with NNTreeIterator to move page-label keys and keep the "Limits"
 * arrays in step with them. FindPageLabelEntry gives the starting entry.
 * AdjustPageLabelsAfterRemoval then lowers the later keys, compares the next key with the starting
 * one, erases a duplicate and refreshes the limits on the saved path.
 */
#include "SDF/PageLabelShift.h"

#include <cmath>

#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFLimits.h"

namespace kzr::SDF {

namespace {

// The last key below node, or null: its last kid's, down to a leaf.
Obj* LastKeyBelow(Obj* node) {
    for (UInt32 depth = 0; node && node->IsDict() && depth < kMaxNestingDepth; ++depth) {
        Obj* kids = node->FindObj(Name("Kids"));
        if (kids && kids->IsArray()) {
            if (kids->Size() == 0) return nullptr;
            node = kids->GetAt(kids->Size() - 1);
            continue;
        }
        Obj* nums = node->FindObj(Name("Nums"));
        if (!nums || !nums->IsArray() || nums->Size() < 2) return nullptr;
        // Keys and values alternate, so the last key sits at an even index: 6 elements give (3 -
        // 1) * 2 = 4, and a stray seventh changes nothing.
        return nums->GetAt((nums->Size() / 2 - 1) * 2);
    }
    return nullptr;
}

// The nodes on the iterator's path below the root get their greatest
// "Limits" from their last key: the shift lowered the keys under them.
void RefreshPathLimits(const NNTreeIterator::ArrStack& arr, const NNTreeIterator::PosStack& pos) {
    const UInt32 levels = arr.size() < pos.size() ? arr.size() : pos.size();
    // The last level is the leaf's own "Nums" array, which holds no kids, so the loop stops one
    // level short.
    for (UInt32 i = 0; i + 1 < levels; ++i) {
        Obj* kids = arr[i];
        if (!kids || !kids->IsArray() || pos[i] < 0 || UInt32(pos[i]) >= kids->Size()) continue;
        Obj* node = kids->GetAt(UInt32(pos[i]));
        Obj* limits = node && node->IsDict() ? node->FindObj(Name("Limits")) : nullptr;
        if (!limits || !limits->IsArray() || limits->Size() != 2) continue;
        Obj* high = limits->GetAt(1);
        Obj* last = LastKeyBelow(node);
        if (high && high->IsNumber() && last && last->IsNumber()) high->SetNumber(last->GetNumber());
    }
}

}  // namespace

void NNTreeIterator::ShiftFollowingKeys(Int32 amount) {
    const NNTreeIterator start(*this);
    Next();
    while (!IsEnd()) {
        Obj* key = Key();
        if (key->IsNumber()) key->SetNumber(key->GetNumber() - 1);
        if (m_pos.back() == 0) ShiftLimitsUpFromLeaf(amount, m_arr, m_pos);
        Next();
    }
    *this = start;
}

NNTreeIterator FindPageLabelEntry(Obj* root, Int32 page_index) {
    NNTreeIterator it = NNTreeIterator::Begin(root, false);
    NNTreeIterator previous = it;
    while (!it.IsEnd()) {
        const double key = std::trunc(it.Key()->GetNumber());
        // With keys 0, 4 and 9, page 6 returns the entry at 4 once 9 is met; page 12 runs to the
        // end.
        if (key > double(page_index)) return previous;
        previous = it;
        it.Next();
    }
    return it;
}

void AdjustPageLabelsAfterRemoval(NNTreeIterator& it) {
    if (it.IsEnd()) return;
    const double start = std::nearbyint(it.Key()->GetNumber());
    const Int32 position = it.GetPos().back();
    Obj* leaf = it.GetArr().back();
    // Copied now, because the iterator's stacks change when it moves on below.
    const NNTreeIterator::ArrStack path_arr = it.GetArr();
    const NNTreeIterator::PosStack path_pos = it.GetPos();
    it.ShiftFollowingKeys(-1);
    it.Next();
    // Keys 4 and 5 read 4 and 4 after the shift, so the range at 4 held a single page.
    if (!it.IsEnd() && std::nearbyint(it.Key()->GetNumber()) == start) {
        it.SetEnd();
        leaf->EraseAt(UInt32(position));
        // The first erasure moved the value into the key's place, hence the same index again.
        leaf->EraseAt(UInt32(position));
    }
    RefreshPathLimits(path_arr, path_pos);
}

}  // namespace kzr::SDF
