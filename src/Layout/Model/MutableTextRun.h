#pragma once
// The working copy of a text run: its source and the text style resolved
// for the placement. The line builder places the text; this holds the least
// the run's own accessors need.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Model/RunPlacementState.h"
#include "Layout/Model/SpanStatistics.h"
#include "Layout/Style/LineMetrics.h"

namespace kzr::Layout {

class SimpleTextRun;
class iTextStyle;
class iParagraphStyle;
struct ShapedText;
class MutableTextRun;

// What PlaceContent needs of the line being built, beyond the context: the
// line builder (or a test) answers. Null in the context: no spacing queue,
// nothing to emit into but the result box's block.
class iRunLineServices {
public:
    virtual ~iRunLineServices() = default;
    // Places (shapes, fits, maybe splits) the span under the run's cursor;
    // true when its glyphs went on the line.
    virtual bool PlaceSpan(MutableTextRun& run, PaginationContext& context, ResultBox& result) = 0;
    // The next amount of the current spacing queue (0 when empty).
    virtual Int32 NextQueuedSpacing() = 0;
    // The run's extents changed the line's metrics.
    virtual void UpdateLineMetrics(MutableTextRun& run, PaginationContext& context) = 0;
    // Writes the glyphs the run placed on this line into the block; false
    // when that failed.
    virtual bool EmitPlacedText(MutableTextRun& run, PaginationContext& context, ResultBox& result) = 0;
    // The run's text state (style, then the current face) before its text.
    virtual void SetTextState(MutableTextRun& run, PaginationContext& context, ResultBox& result,
                              const iTextStyle& style) = 0;
    // Text state for the content after the run.
    virtual void RestoreTextState(PaginationContext& context, ResultBox& result) = 0;
    // A span too long for an empty line still puts one character there.
    virtual bool MayOverflow(MutableTextRun& run, PaginationContext& context) = 0;
    // The ellipsis of an overflowing run at the trimmed pen.
    virtual void DrawEllipsis(MutableTextRun& run, PaginationContext& context, ResultBox& result) = 0;
};

class MutableTextRun : public COWElement<SimpleTextRun> {
public:
    static constexpr ElementTypeId kTypeId = TypeId::kMutableTextRun;

    MutableTextRun(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev, SimpleTextRun* source);

    // One working run for `source` (its text is set afterwards), linked
    // after prev and sharing what follows the source; null without pools.
    static MutableTextRun* Make(PaginationContext& context, iMutableElement* prev, SimpleTextRun* source);
    // The working elements of `source` and the following runs that look the
    // same (one shared buffer), linked after prev and before what follows
    // the group: runs, signals, or one null element; null without pools.
    // What a text run's AsMutable gives.
    static iMutableElement* MakeGroup(PaginationContext& context, iMutableElement* prev, SimpleTextRun* source);

    ElementTypeId GetTypeId() const override { return kTypeId; }
    bool IsInline() const override { return true; }
    const iTextStyle* GetTextStyle() const override { return m_style; }
    // A run holds no further working element.
    iConstElement* FirstChild() override { return nullptr; }
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override;
    // The continuation and the nominal size it carries.
    std::pair<MutableTextRun*, double> CloneWithSize(PaginationContext& context, iMutableElement* prev);
    // Places as many spans as fit on the current line; a run that stops
    // early is its own continuation (HasWrappedText).
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override;
    // The same with the line's services given (what the line builder calls).
    ResultBox& PlaceOnLine(PaginationContext& context, ResultBox& result, iRunLineServices* line);

    // A run from the context's pool with the given styles and a view into a
    // shared buffer, linked between prev and next; null without pools.
    static MutableTextRun* MakeForText(PaginationContext& context, iMutableElement* prev, iConstElement* next,
                                       const iTextStyle* style, const iParagraphStyle* paragraph_style,
                                       RunTextBufferRef buffer, std::string_view text,
                                       SimpleTextRun* source = nullptr);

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
    // The names a template node gives its run (comma-separated); empty
    // for a run of no template.
    const std::string& NameList() const { return m_name_list; }
    void SetNameList(std::string_view names) { m_name_list.assign(names.data(), names.size()); }
    const std::string& CarriedText() const { return m_carried_text; }
    void SetCarriedText(std::string_view text) { m_carried_text.assign(text.data(), text.size()); }
    // The unreduced size of a small-caps piece; 0 otherwise.
    double NominalSize() const { return m_nominal_size; }
    void SetNominalSize(double size) { m_nominal_size = size; }
    Int32 BuilderValue() const { return m_builder_value; }
    void SetBuilderValue(Int32 value) { m_builder_value = value; }
    LineEndRecord* LineEnd() const { return m_line_end; }
    void SetLineEndRecord(LineEndRecord* record) { m_line_end = record; }
    std::vector<UInt8>& BuilderBuffer(UInt32 which) { return m_builder_buffers[which & 1]; }
    bool EastAsianStart() const { return m_east_asian_start; }
    // The element flag bits the text builder adds.
    void AddFlags(UInt32 bits) { SetStateBits(bits); }
    // Text-border widths added before the first span and after the last.
    Int32 PendingAdvance(UInt32 which) const { return m_pending_advance[which & 1]; }

    // Measures along the context's line direction, × the style's XScaling.
    Int32 TotalAdvance(const GlyphRecord* glyphs, UInt32 count) const;
    Int32 ExtentToLastGlyph(const ShapedText& shaped, const PaginationContext& context) const;
    Int32 TrailingSpaceExtent(const PaginationContext& context) const;
    // What is left of the line for `needed`, with the layout mode 1 allowance
    // of a line that is being fitted word by word.
    Int32 RemainingExtent(const PaginationContext& context, Int32 needed) const;

private:
    void ApplyQueuedSpacing(iRunLineServices& line, const TextSpan& span, UInt32 line_dir);
    LineMetrics RunVerticalMetrics(PaginationContext& context) const;

    const iTextStyle* m_style = nullptr;
    const iParagraphStyle* m_paragraph_style = nullptr;
    RunPlacementState m_state;
    Int32 m_pending_advance[2] = {0, 0};
    UInt32 m_first_span = 0;
    bool m_setup = false;
    bool m_reversed = false;
    std::string m_carried_text;
    std::string m_link_target;
    std::string m_name_list;
    double m_nominal_size = 0;
    LineEndRecord* m_line_end = nullptr;
    std::vector<UInt8> m_builder_buffers[2];
    Int32 m_builder_value = -1;
    bool m_east_asian_start = false;
    // The document's East-Asian punctuation option, as the pagination took it.
    bool m_east_asian_option = false;
};

}  // namespace kzr::Layout
