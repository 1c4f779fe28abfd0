#pragma once
// The small working elements of pagination: the copies of images, references
// and content streams (their data stays with the source), flexible space, and
// the three that have no node: meta nodes (position markers), callback
// elements (run a callback when placed) and the null element (stands for
// nothing; an element hidden in the context yields one). Their placement and
// pool slots come with pagination, which derives the placed kinds.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Common/Types.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Stream/StreamContent.h"

namespace kzr::Layout {

class IndirectContentStream;
class PaginationContext;
class ResultBox;
class SimpleImage;
class SimpleReference;

// Runs when its callback element is placed.
class iContentPlacementCallback {
public:
    virtual ~iContentPlacementCallback() = default;
    // Places into `result` (the box the element's placement ends with).
    virtual void Place(PaginationContext* context, iConstElement* next, ResultBox& result) = 0;
};
class iTextStyle;

// The working-copy tables of linked content streams, kept by the context
// core per stream index: the chain's content still to place, one record per
// stream of the chain, and the boxes reserved for streams reached before
// the ones in front of them.
struct ContentStreamChains {
    struct Instance {
        BoxExtent geometry;
        // Where the stream stood (page coordinates) and on which page: a
        // stream filled later draws there.
        Int32 x = 0;
        Int32 y = 0;
        UInt32 page = 0;
        Int32 reserved = -1;
        bool placed = false;
    };
    std::map<UInt32, iConstElement*> content;
    std::map<UInt32, std::vector<Instance>> instances;
    std::vector<std::unique_ptr<ResultBox>> reserved;
    UInt32 reservations = 0;
};

// A request for the inner area of the boxes that register named areas: each
// such box records its inner area under `id` in its block while the request
// is active; a one-shot request is answered by the first box only.
struct AreaRequest {
    UInt32 id = 0;
    bool active = true;
    bool one_shot = false;
};

// The chains' content (what is left of it, with what one stream handed on
// to the next) survives a sweep.
void KeepStreamChainsAlive(const std::map<UInt32, iConstElement*>& content);
// Copies of the chains' content that an attempt leaves as they were.
std::map<UInt32, iConstElement*> CopyStreamChainContent(const std::map<UInt32, iConstElement*>& content,
                                                        PaginationContext& context);

class NullElement : public iMutableElement {
public:
    static constexpr ElementTypeId kTypeId = 0x10000000;
    // The result code of placing one.
    static constexpr UInt32 kPlacedResult = 4;

    using iMutableElement::iMutableElement;

    ElementTypeId GetTypeId() const override { return kTypeId; }
    bool IsNonContent() const override { return true; }
    iConstElement* FirstChild() override { return nullptr; }
    // "Type" = "NullElement".
    void WriteDebugTree(iTreeSerializer& out) const override;
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override;
    // ZeroSizeContent, with itself and its next element.
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override;

    // A null element from the context's pool, linked between prev and next.
    static NullElement* Make(PaginationContext& context, iMutableElement* prev, iConstElement* next);
};

// The stand-in of an element its document hides in the context (a tracked
// change not shown in the view, a hidden flag): a null element linked
// between `previous` and the element's next sibling. Null when the element
// is shown, so the caller makes its own working copy.
iMutableElement* HiddenElementStandIn(const iContentElement& element, iMutableElement* previous,
                                      PaginationContext& context);

class MutableMetaNode : public iMutableElement {
public:
    static constexpr ElementTypeId kTypeId = 0x1000000009;
    using iMutableElement::iMutableElement;
    ElementTypeId GetTypeId() const override { return kTypeId; }
    bool IsMarker() const override { return true; }
    iConstElement* FirstChild() override { return nullptr; }
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override;
    // Signals the marker text unless an axis asks for silence (0x400000).
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override;

    // The text lives with the meta node this copy stands for.
    StringRef MarkerText() const noexcept { return m_text; }
    void SetMarkerText(StringRef text) noexcept { m_text = text; }

private:
    StringRef m_text;
    const void* m_extra = nullptr;
};

class MutableCallbackElement : public iMutableElement {
public:
    using iMutableElement::iMutableElement;
    iConstElement* FirstChild() override { return nullptr; }
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override;
    // Without a callback nothing changes; else the callback's answer.
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override;

    void SetCallback(iContentPlacementCallback* callback) noexcept { m_callback = callback; }
    // The owner keeps the callback alive for every copy.
    void SetCallback(std::shared_ptr<iContentPlacementCallback> callback) {
        m_callback = callback.get();
        m_owner = std::move(callback);
    }
    iContentPlacementCallback* GetCallback() const noexcept { return m_callback; }

private:
    iContentPlacementCallback* m_callback = nullptr;  // owned by m_owner when set
    std::shared_ptr<iContentPlacementCallback> m_owner;
};

// How a fill string covers a length: the copies laid end to end and where
// the first one starts. A copy that advances by nothing, or backward, fills
// nothing (and is never divided by).
struct FillPlan {
    Int32 m_copies = 0;
    Int32 m_start_offset = 0;  // length modulo advance
};
FillPlan PlanFill(Int32 length, Int32 advance, Int32 minimum_count);

// A space that stretches between its minimum and maximum along the line,
// optionally filled with copies of a string (a tab leader).
class FlexibleSpace : public iMutableElement {
public:
    static constexpr ElementTypeId kTypeId = 0x200000000009;
    FlexibleSpace(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev);
    ~FlexibleSpace() override;
    ElementTypeId GetTypeId() const override { return kTypeId; }
    bool IsInline() const override { return true; }
    iConstElement* FirstChild() override { return nullptr; }
    const iTextStyle* GetTextStyle() const override;
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override;
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override;

    static FlexibleSpace* Make(PaginationContext& context, iMutableElement* prev, iConstElement* next);

    const std::string& FillString() const noexcept { return m_fill; }
    void SetFillString(std::string_view fill) { m_fill.assign(fill.data(), fill.size()); }
    // Copied into the space's own style.
    void SetTextStyle(const iTextStyle* style);
    const iTextStyle* LineStyle() const noexcept { return m_line_style; }
    void SetLineStyle(const iTextStyle* style) noexcept { m_line_style = style; }
    Int32 MinLength() const noexcept { return m_min; }
    Int32 MaxLength() const noexcept { return m_max; }
    void SetLengths(Int32 minimum, Int32 maximum) noexcept {
        m_min = minimum;
        m_max = maximum;
    }
    // Line metrics fixed by the line builder (else computed when placed).
    void SaveLineMetrics(const PaddingX4& metrics) noexcept {
        m_first = metrics;
        m_saved_metrics = true;
    }
    bool HasSavedMetrics() const noexcept { return m_saved_metrics; }
    bool IsTab() const noexcept { return m_tab; }
    void SetTab(bool tab) noexcept { m_tab = tab; }
    // The length the last placement gave the space on its line.
    Int32 PlacedWidth() const noexcept { return m_placed_width; }
    // The tab after a list label belongs to the label. Kept apart from the element flag 0x8, which on a
    // space means white space.
    bool IsListLabel() const noexcept { return m_list_label; }
    void SetListLabel(bool label) noexcept { m_list_label = label; }
    const std::string& LinkTarget() const noexcept { return m_link; }
    void SetLinkTarget(std::string_view link) { m_link.assign(link.data(), link.size()); }

protected:
    std::string m_fill;
    std::unique_ptr<iTextStyle> m_style;
    const iTextStyle* m_line_style = nullptr;
    Int32 m_min = 0;
    Int32 m_max = 0;
    bool m_saved_metrics = false;
    PaddingX4 m_first;
    PaddingX4 m_second;
    bool m_tab = false;
    std::string m_link;
    Int32 m_placed_width = 0;
    bool m_list_label = false;
};

// Working copies that forward to their source. Asked to write themselves,
// they write their source's properties with flags 0, whatever flags they get.
class MutableImage : public COWElement<const SimpleImage> {
public:
    static constexpr ElementTypeId kTypeId = 0x400000009;
    using COWElement<const SimpleImage>::COWElement;
    ElementTypeId GetTypeId() const override { return kTypeId; }
    iConstElement* FirstChild() override { return nullptr; }
    void WriteProperties(iTreeSerializer& out, UInt32 flags) const override;
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override;
    // The first two attempts ask for no extent; from the third the image's
    // own size must fit (within 1 %) or be forced.
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override;

    static MutableImage* Make(PaginationContext& context, iMutableElement* prev, const SimpleImage* source);
    UInt32 Attempts() const noexcept { return m_attempts; }

private:
    UInt32 m_attempts = 0;
};

class MutableReference : public COWElement<const SimpleReference> {
public:
    static constexpr ElementTypeId kTypeId = 0x40000000000009;
    using COWElement<const SimpleReference>::COWElement;
    ElementTypeId GetTypeId() const override { return kTypeId; }
    void WriteProperties(iTreeSerializer& out, UInt32 flags) const override;
    iConstElement* FirstChild() override { return nullptr; }
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override;
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override;
};

// Drawing content recorded once and replayed where the element is placed,
// with the working copies of the node's children placed over it.
class MutableFixedContentElement : public iMutableElement {
public:
    static constexpr ElementTypeId kTypeId = 0x800009;
    MutableFixedContentElement(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev,
                               ElementSpan content, const BoxExtent& extent, IntVec2 offset,
                               iConstElement* children, std::string_view alias);
    ElementTypeId GetTypeId() const override { return kTypeId; }
    iConstElement* FirstChild() override { return m_children; }
    void KeepChildrenAlive() override;
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override;
    // The fit test on the recorded extent, the content and the children,
    // inside the "<<Figure::alias>>" tag.
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override;

    static MutableFixedContentElement* Make(PaginationContext& context, iMutableElement* prev, iConstElement* next,
                                            ElementSpan content, const BoxExtent& extent, IntVec2 offset,
                                            iConstElement* children, std::string_view alias);

private:
    ElementSpan m_content;  // the node's records (the node outlives its copies)
    BoxExtent m_extent;
    IntVec2 m_offset;
    std::string m_alias;
    iConstElement* m_children = nullptr;
};

class MutableIndirectContentStream : public COWElement<const IndirectContentStream> {
public:
    static constexpr ElementTypeId kTypeId = 0x200000009;
    using COWElement<const IndirectContentStream>::COWElement;
    ElementTypeId GetTypeId() const override { return kTypeId; }
    void WriteProperties(iTreeSerializer& out, UInt32 flags) const override;
    iConstElement* FirstChild() override { return nullptr; }
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override;
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override;
};

}  // namespace kzr::Layout
