#pragma once
// The working copy of a text run: its source and the text style resolved
// for the placement. The line builder places the text; this holds the least
// the run's own accessors need.
#include <string>
#include <string_view>

#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Model/RunPlacementState.h"

namespace kzr::Layout {

class SimpleTextRun;
class iTextStyle;
class iParagraphStyle;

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
    const iParagraphStyle* GetParagraphStyle() const { return m_paragraph_style; }
    void SetParagraphStyle(const iParagraphStyle* style) { m_paragraph_style = style; }

    // The run's text: a view into the group's shared buffer.
    void SetSharedText(RunTextBufferRef buffer, std::string_view text) { m_state.SetText(std::move(buffer), text); }
    // A private copy of the text (not shared with other runs); spans are
    // computed again.
    void SetText(std::string_view text, bool reversed);
    std::string_view Text() const { return m_state.Text(); }

    // A run for a byte range of this run's text (clamped to it).
    MutableTextRun* MakeSubRun(PaginationContext& context, iMutableElement* prev, UInt32 offset, UInt32 count,
                               bool reversed);

    RunPlacementState& State() { return m_state; }
    const RunPlacementState& State() const { return m_state; }
    bool Reversed() const { return m_reversed; }
    void SetReversed(bool on) {
        m_reversed = on;
        m_state.SetReversed(on);
    }
    const std::string& LinkTarget() const { return m_link_target; }
    void SetLinkTarget(std::string_view link) { m_link_target.assign(link.data(), link.size()); }
    const std::string& CarriedText() const { return m_carried_text; }
    void SetCarriedText(std::string_view text) { m_carried_text.assign(text.data(), text.size()); }
    // The unreduced size of a small-caps piece; 0 otherwise.
    double NominalSize() const { return m_nominal_size; }
    void SetNominalSize(double size) { m_nominal_size = size; }
    Int32 BuilderValue() const { return m_builder_value; }
    void SetBuilderValue(Int32 value) { m_builder_value = value; }

private:
    const iTextStyle* m_style = nullptr;
    const iParagraphStyle* m_paragraph_style = nullptr;
    RunPlacementState m_state;
    Int32 m_pending_advance[2] = {0, 0};
    UInt32 m_first_span = 0;
    bool m_setup = false;
    bool m_reversed = false;
    std::string m_carried_text;
    std::string m_link_target;
    double m_nominal_size = 0;
    Int32 m_builder_value = -1;
    bool m_east_asian_start = false;
};

}  // namespace kzr::Layout
