#pragma once
// kzr::Layout::MutableTableCellWithFloats: the working copy of a table cell
// whose content holds floats of its own. The cell lays its content out with
// a float manager of its own, so the floats stay inside the cell, and can
// repeat an attempt from its saved page records.
#include <memory>

#include "Common/Types.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Paginate/ResultBox.h"

namespace kzr::Layout {

class FloatManager;
class FloatPlacementFrame;
class MutableElementGroup;
class PaginationContext;
class ResultBox;

class MutableTableCellWithFloats : public iMutableElement {
public:
    static constexpr ElementTypeId kTypeId = TypeId::kMutableTableCellWithFloats;

    MutableTableCellWithFloats(MutableObjectPool* pool, PaginationContext& context, MutableElementGroup* content,
                               const PaddingX4& padding);
    // A clone after `previous`; the source's pending floats are cloned into
    // the new float manager.
    MutableTableCellWithFloats(MutableObjectPool* pool, PaginationContext& context, MutableElementGroup* content,
                               const PaddingX4& padding, iMutableElement* previous, const FloatManager& source);
    ~MutableTableCellWithFloats() override;

    // iConstElement / iMutableElement, in slot order.
    ElementTypeId GetTypeId() const override { return kTypeId; }
    iConstElement* FirstChild() override;
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override;
    void KeepChildrenAlive() override;
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override;

    MutableElementGroup* Content() const noexcept { return m_content; }
    const PaddingX4& Padding() const noexcept { return m_padding; }
    FloatManager& Floats() const noexcept { return *m_floats; }

    // ---- placement (TableCellFloats.cpp) ----
    // From the context's pool; null without pools.
    static MutableTableCellWithFloats* Make(PaginationContext& context, MutableElementGroup* content,
                                            const PaddingX4& padding);
    // Places `element` into `result` with the frame's float manager,
    // repeating the attempt from a clone while the floats ask for it; the
    // element placed (the last attempt's) is returned.
    iConstElement* PlaceCellContent(FloatPlacementFrame& frame, iMutableElement* element, PaginationContext& context,
                                    ResultBox& result, IntVec2 size, IntVec2 offset);
    // ---- end of placement ----

protected:
    MutableElementGroup* m_content = nullptr;  // null once everything was placed
    PaddingX4 m_padding;
    std::unique_ptr<FloatManager> m_floats;
    UInt8 m_content_wrapped = 0;
};

}  // namespace kzr::Layout
