#include "Layout/Style/ParagraphStyleHash.h"

#include "Layout/Model/TreeSerializer.h"
#include "Layout/Style/InheritableParagraphStyle.h"
#include "Layout/Style/SimpleParagraphStyle.h"

namespace kzr::Layout {

UInt32 HashSimpleParagraphStyle(const SimpleParagraphStyle& style) {
    HashingTreeSerializer hash;
    style.WriteParagraphEntries(hash, StyleWrite::kCompactFlags, true);
    // The text side by its own hash, so that the name and text class stay out.
    hash.PutUInt32("TextStyle", style.iTextStyle::GetHash());
    return hash.GetHash();
}

UInt32 HashInheritableParagraphStyle(const InheritableParagraphStyle& style) {
    HashingTreeSerializer hash;
    if (style.HasParents()) style.WriteParents(hash);
    style.WriteOwnEntries(hash, StyleWrite::kCompactFlags);
    return hash.GetHash();
}

}  // namespace kzr::Layout
