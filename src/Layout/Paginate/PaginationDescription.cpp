/*
 * Answers which page geometry applies to a node: its own map entry first, then the entry of a
 * section it links to, then the default. Lookups add nothing to the map, while DescriptionForEdit
 * does, and an entry made there hides the linked section's description from then on.
 */
#include "Layout/Paginate/PaginationDescription.h"

#include <limits>

#include "Common/KeyValueSerializerBase.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Paginate/DocumentSection.h"

namespace kzr::Layout {

PaginationDescription::PaginationDescription() : m_by_node(11) { m_by_node.max_load_factor(1.0f); }

const iSectionDescription& PaginationDescription::DescriptionFor(const iContentNode* node) const {
    const iSectionDescription* own = DescriptionOf(node);
    return own ? *own : m_default;
}

const iSectionDescription* PaginationDescription::DescriptionOf(const iContentNode* node) const {
    // Links are followed a bounded number of steps: two sections linked to
    // each other must not loop.
    for (UInt32 step = 0; node && step < Limits::kMaxNesting; ++step) {
        // The node itself is tried at step 0, so an own entry wins over any link. If A links to B
        // and B to C, and just C has an entry, A gets C's.
        const auto found = m_by_node.find(node);
        if (found != m_by_node.end()) return &found->second;
        const DocumentSection* section = DocumentSection::FromNode(node);
        node = section ? section->GetLinkedSection() : nullptr;
    }
    return nullptr;
}

iSectionDescription& PaginationDescription::DescriptionForEdit(const iContentNode* node) {
    // References handed out earlier stay valid when this inserts, because a rehash does not move
    // the elements of an unordered_map.
    return m_by_node[node];
}

void PaginationDescription::CopyFrom(const iPaginationDescription& other) {
    SetDefaultDescription(other.DefaultDescription());
    SetExpectedNumPages(other.GetExpectedNumPages());
}

void PaginationDescription::WriteProperties(KeyValueSerializerBase& out) const {
    out.PutString("Type", "PaginationDescription");
    out.PutInt32("ExpectedNumPages", m_expected_pages);
}

void PaginationDescription::SetDefaultDescription(const iSectionDescription& source) {
    // Copied before assigning, so source may be m_default itself, as when CopyFrom gets this same
    // object.
    const SimpleSectionDescription copy(source);
    m_default.Assign(copy);
}

void PaginationDescription::AddExpectedNumPages(Int32 delta) {
    // Added in 64 bits so the sum cannot overflow before it is clamped: 2147483647 + 1 stays
    // 2147483647, and 3 - 5 gives 0.
    const Int64 sum = static_cast<Int64>(m_expected_pages) + delta;
    m_expected_pages = sum < 0 ? 0 : (sum > std::numeric_limits<Int32>::max() ? std::numeric_limits<Int32>::max()
                                                                               : static_cast<Int32>(sum));
}

std::unique_ptr<iPaginationDescription> MakeDefaultPaginationDescription() {
    auto description = std::make_unique<PaginationDescription>();
    SimpleSectionDescription page;
    page.SetPageSize(612, 792);
    page.SetMargins(72, 72, 72, 72);
    description->SetDefaultDescription(page);
    description->SetExpectedNumPages(0);
    return description;
}

}  // namespace kzr::Layout
