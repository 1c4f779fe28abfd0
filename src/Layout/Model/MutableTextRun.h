#pragma once
// The working copy of a text run: its source and the text style resolved
// for the placement. The line builder places the text; this holds the least
// the run's own accessors need.
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/MutableElement.h"

namespace kzr::Layout {

class SimpleTextRun;
class iTextStyle;

class MutableTextRun : public COWElement<SimpleTextRun> {
public:
    static constexpr ElementTypeId kTypeId = TypeId::kMutableTextRun;

    MutableTextRun(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev, SimpleTextRun* source);

    // A working copy of `source` from the context's pools, linked after
    // prev and sharing what follows the source; null without pools.
    static MutableTextRun* Make(PaginationContext& context, iMutableElement* prev, SimpleTextRun* source);

    ElementTypeId GetTypeId() const override { return kTypeId; }
    bool IsInline() const override { return true; }
    const iTextStyle* GetTextStyle() const override { return m_style; }
    // A run holds no further working element.
    iConstElement* FirstChild() override { return nullptr; }
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override;
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override;

    void SetResolvedStyle(const iTextStyle* style) { m_style = style; }

private:
    const iTextStyle* m_style = nullptr;
};

}  // namespace kzr::Layout
