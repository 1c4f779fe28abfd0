/*
 * Feeds a style's parents and then its own values through one HashingTreeSerializer and returns
 * the resulting number. Both StoreHashOf overloads take the same path: PutParents writes the
 * parent count and a short key for each list entry, and the style then writes what it sets itself,
 * with compact flags. A parent held in the same store goes in as a kind and an index, another one
 * as its own hash.
 */
#include "Layout/Style/StoredStyleHash.h"

#include "Layout/Model/TreeSerializer.h"
#include "Layout/Style/FrugalParagraphStyle.h"
#include "Layout/Style/FrugalStyleManager.h"
#include "Layout/Style/FrugalTextStyle.h"
#include "Layout/Style/InheritableParagraphStyle.h"
#include "Layout/Style/InheritableTextStyle.h"

namespace kzr::Layout {

namespace {

enum ParentKey : UInt32 { kByHash = 0, kTextHandle = 1, kParagraphHandle = 2 };

// A handle of the style's own store by its index; any other parent (the
// default style, a style of another store) by its own hash, which is the
// same for the same object.
template <class tFrugal>
bool PutHandleOf(HashingTreeSerializer& hash, const iInheritableStyle& parent, const iStyleManager* store,
                 ParentKey key) {
    const auto* frugal = dynamic_cast<const tFrugal*>(&parent);
    if (!frugal || frugal->GetStoreIndex() == StyleHandle::kNoIndex || frugal->GetManager() != store) return false;
    // The key keeps the two kinds apart: index 5 gives 1, 5 for a text style and 2, 5 for a
    // paragraph style.
    hash.PutUInt32(StringRef(), key);
    hash.PutUInt32(StringRef(), frugal->GetStoreIndex());
    return true;
}

void PutParents(HashingTreeSerializer& hash, const InheritableStyle& style) {
    const iInheritableStyle::ParentList parents = style.GetParents();
    const iStyleManager* store = style.GetStyleManager();
    hash.PutUInt32(StringRef(), parents.count);
    for (UInt32 i = 0; i < parents.count; ++i) {
        const iInheritableStyle* parent = parents.data[i];
        if (!parent) {
            // A null entry adds one word where a parent adds two, so its place in the list still
            // counts.
            hash.PutUInt32(StringRef(), kByHash);
            continue;
        }
        if (PutHandleOf<FrugalParagraphStyle>(hash, *parent, store, kParagraphHandle)) continue;
        if (PutHandleOf<FrugalTextStyle>(hash, *parent, store, kTextHandle)) continue;
        const iTextStyle* text = parent->AsTextStyle();
        hash.PutUInt32(StringRef(), kByHash);
        // A parent without a text view enters as 0.
        hash.PutUInt32(StringRef(), text ? text->GetHash() : 0);
    }
}

}  // namespace

UInt32 StoreHashOf(const InheritableTextStyle& style) {
    HashingTreeSerializer hash;
    PutParents(hash, style);
    style.WriteOwnProperties(hash, StyleWrite::kCompactFlags);
    return hash.GetHash();
}

UInt32 StoreHashOf(const InheritableParagraphStyle& style) {
    HashingTreeSerializer hash;
    PutParents(hash, style);
    style.WriteOwnEntries(hash, StyleWrite::kCompactFlags);
    return hash.GetHash();
}

}  // namespace kzr::Layout
