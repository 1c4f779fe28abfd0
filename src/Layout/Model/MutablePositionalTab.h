#pragma once
// kzr::Layout::MutablePositionalTab: a tab that names its own position on the line (the middle, the
// end less the line builder's end reserve, or a plain break between words) instead of the next tab
// stop; the line builder resolves it (HandlePositionalTab).
#include <string>
#include <string_view>

#include "Common/Types.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/MutableElement.h"

namespace kzr::Layout {

struct PositionalTabDescriptor {
    // 1 a plain break between words, 2 the middle of the line, 3 its end.
    Int32 m_kind = 0;
    // Middle: line start + half the extent (else half of start + extent).
    bool m_flag = false;
    std::string m_fill;
};

class MutablePositionalTab : public iMutableElement {
public:
    static constexpr ElementTypeId kTypeId = TypeId::kMutablePositionalTab;
    MutablePositionalTab(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev);
    ElementTypeId GetTypeId() const override { return kTypeId; }
    bool IsInline() const override { return true; }
    iConstElement* FirstChild() override { return nullptr; }
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override;
    // Resolved by the line builder's walk; placed on its own it takes no room.
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override;

    // A positional tab from the context's pools, linked after `prev` and before `next`; null without pools.
    static MutablePositionalTab* Make(PaginationContext& context, iMutableElement* prev, iConstElement* next,
                                      const PositionalTabDescriptor& descriptor);

    const PositionalTabDescriptor& Descriptor() const noexcept { return m_descriptor; }

private:
    PositionalTabDescriptor m_descriptor;
};

}  // namespace kzr::Layout
