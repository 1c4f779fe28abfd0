#pragma once
// A section of a flow document: a content node whose children are the
// section's content and which carries its settings (break type, columns,
// borders, line numbering, note properties, direction, name) and six header
// and footer slots. Headers and footers are sections themselves, registered
// with the document and marked by their section kind. The page geometry is
// kept by the pagination description, keyed by the section.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/iContentNode.h"
#include "Layout/Paginate/ColumnsAndNotes.h"
#include "Layout/Paginate/iResourceProvider.h"

namespace kzr::Layout {

class DocumentSection;

namespace SectionPropertyId {
constexpr UInt16 kName = 8;
constexpr UInt16 kVerticalJustification = 75;
constexpr UInt16 kBorders = 81;
constexpr UInt16 kDisplayRtl = 94;
constexpr UInt16 kPageBreakType = 101;
constexpr UInt16 kBorderArea = 152;
constexpr UInt16 kBorderRule = 153;
constexpr UInt16 kColumns = 158;
constexpr UInt16 kLineNumbering = 171;
constexpr UInt16 kFootnoteProperties = 173;
constexpr UInt16 kEndnoteProperties = 174;
constexpr UInt16 kHeaderFirstPage = 175;
constexpr UInt16 kHeaderOddPage = 176;
constexpr UInt16 kHeaderEvenPage = 177;
constexpr UInt16 kFooterFirstPage = 178;
constexpr UInt16 kFooterOddPage = 179;
constexpr UInt16 kFooterEvenPage = 180;
constexpr UInt16 kSectionDescription = 185;
}  // namespace SectionPropertyId

// Section kinds and header or footer variants.
enum SectionKind : Int32 { eBodySection = 0, eHeaderSection = 1, eFooterSection = 2 };
enum HeaderFooterVariant : Int32 { eFirstPage = 1, eEvenPages = 2, eOddPages = 3 };

// Flags of WriteProperties beyond WriteFlags: headers and footers by their
// registered identifier.
namespace SectionWriteFlags {
constexpr UInt32 kHeadersByReference = 0x8;
}

class iSection : public iContentNode {
public:
    using iContentNode::iContentNode;

    virtual Int32 GetSectionKind() const = 0;
    // The slot's section, made (and registered with the document) when the
    // slot holds none. Only body sections hold headers and footers: a header
    // or footer section answers none.
    virtual DocumentSection* CreateHeaderFooter(Int32 kind, Int32 variant) = 0;
    virtual DocumentSection* GetHeaderFooter(Int32 kind, Int32 variant) const = 0;
    virtual ContentRootRef GetHeaderFooterRef(Int32 kind, Int32 variant) const = 0;
    virtual void SetHeaderFooterRef(Int32 kind, Int32 variant, ContentRootRef ref) = 0;
    virtual void ClearHeaderFooter(Int32 kind, Int32 variant) = 0;
    virtual DocumentSection* AsDocumentSection() = 0;
    virtual const DocumentSection* AsDocumentSection() const = 0;
};

class DocumentSection final : public iSection {
public:
    static constexpr ElementTypeId kTypeId = TypeId::kDocumentSection;
    // Beyond this many columns the storage refuses to grow.
    static constexpr UInt64 kMaxColumns = 107374080;

    // A section under `parent` (not yet linked), or a detached one.
    explicit DocumentSection(iContentNodeBase& parent);
    explicit DocumentSection(iResourceProvider& provider);
    ~DocumentSection() override;

    // The section of a node, or null.
    static const DocumentSection* FromNode(const iContentNode* node);
    static DocumentSection* FromNode(iContentNode* node);

    ElementTypeId GetNodeTypeId() const override { return kTypeId; }
    std::string GetTypeName() const override { return "Section"; }
    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;
    iSettableProperties* GetNodePropertyTarget(UInt16 id) override;
    void WriteNodeProperties(iTreeSerializer& serializer, UInt32 flags) const override;
    iContentNode* CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) override;
    // The working section for the outermost section around this one.
    iMutableElement* AsMutable(iMutableElement* previous, PaginationContext& context) override;

    // iSection
    Int32 GetSectionKind() const override { return m_section_kind; }
    void SetSectionKind(Int32 kind) { m_section_kind = kind; }
    DocumentSection* CreateHeaderFooter(Int32 kind, Int32 variant) override;
    DocumentSection* GetHeaderFooter(Int32 kind, Int32 variant) const override;
    ContentRootRef GetHeaderFooterRef(Int32 kind, Int32 variant) const override;
    void SetHeaderFooterRef(Int32 kind, Int32 variant, ContentRootRef ref) override;
    void ClearHeaderFooter(Int32 kind, Int32 variant) override;
    DocumentSection* AsDocumentSection() override { return this; }
    const DocumentSection* AsDocumentSection() const override { return this; }

    // The section itself, then each header and footer that is set: headers
    // first, each for the first, odd and even pages.
    void VisitChildren(const std::function<void(DocumentSection&)>& visitor);

    // The settings of another section; headers and footers are shared (not
    // copied) into a body section.
    DocumentSection& CopyFrom(const DocumentSection& source);

    iLineNumbering& GetOrCreateLineNumbering();
    void RemoveLineNumbering() { m_line_numbering.reset(); }
    iLineNumbering* GetLineNumbering() const { return m_line_numbering.get(); }
    iFootnoteEndnoteProperties& GetOrCreateFootnoteProperties();
    void RemoveFootnoteProperties() { m_footnote_properties.reset(); }
    iFootnoteEndnoteProperties* GetFootnoteProperties() const { return m_footnote_properties.get(); }
    iFootnoteEndnoteProperties& GetOrCreateEndnoteProperties();
    void RemoveEndnoteProperties() { m_endnote_properties.reset(); }
    iFootnoteEndnoteProperties* GetEndnoteProperties() const { return m_endnote_properties.get(); }

    Int32 GetPageBreakType() const { return m_page_break_type; }
    void SetPageBreakType(Int32 type) { m_page_break_type = type; }
    Int32 GetBorderArea() const { return m_border_area; }
    void SetBorderArea(Int32 area) { m_border_area = area; }
    // Null and 0 without columns.
    const Column* GetColumns(UInt32& count) const;
    void SetColumns(const Column* columns, UInt32 count);
    Column& AddColumn();
    Column& AddColumn(bool separator, double width, double space_after);
    Int32 GetBorderRule() const { return m_border_rule; }
    void SetBorderRule(Int32 rule) { m_border_rule = rule; }
    bool GetDisplayRtl() const { return m_display_rtl; }
    void SetDisplayRtl(bool rtl) { m_display_rtl = rtl; }
    UInt8 GetVerticalJustification() const { return m_vertical_justification; }
    void SetVerticalJustification(UInt8 justification) { m_vertical_justification = justification; }
    StringRef GetName() const { return m_name; }
    void SetName(StringRef name) { m_name = name.ToString(); }

    // The floating box the section owns (destroyed with it), or none.
    iContentElement* GetFloatingBox() const { return m_floating_box; }
    void SetFloatingBox(iContentElement* box);
    // Forgets the floating box without destroying it.
    void DetachFloatingBox() { m_floating_box = nullptr; }
    // Set on a clone: the section it was cloned from.
    const DocumentSection* GetLinkedSection() const { return m_linked_section; }
    // The section linked to knows it, so that neither outlives the other's
    // pointer to it.
    void SetLinkedSection(const DocumentSection* section);

    // The header or footer for a page: the first-page one on the first page
    // (display page 1 in layout mode 2, else the section's page index 0)
    // when there is one, else the odd- or even-page one by the display page
    // number. None when that slot is empty.
    DocumentSection* HeaderFor(UInt32 layout_mode, Int32 display_page, Int32 page_index) const;
    DocumentSection* FooterFor(UInt32 layout_mode, Int32 display_page, Int32 page_index) const;

    // The slot of a header or footer property id (175 to 180).
    ContentRootRef GetHeaderFooterRefById(UInt16 id) const;
    void SetHeaderFooterRefById(UInt16 id, ContentRootRef ref);

    // "Section Break (Next Page)" and the others, with no-break spaces.
    static std::string PageBreakMark(Int32 page_break_type);

private:
    static void SlotOf(UInt16 id, Int32& kind, Int32& variant) noexcept;
    ContentRootRef& Slot(Int32 kind, Int32 variant);
    const ContentRootRef& Slot(Int32 kind, Int32 variant) const;
    DocumentSection* HeaderOrFooterFor(Int32 kind, UInt32 layout_mode, Int32 display_page, Int32 page_index) const;
    void WriteSectionProperties(iTreeSerializer& serializer, UInt32 flags, UInt32 depth) const;

    Int32 m_section_kind = eBodySection;
    ContentRootRef m_slots[2][3];
    Int32 m_page_break_type = 1;
    Int32 m_border_area = 0;
    std::vector<Column> m_columns;
    iContentElement* m_floating_box = nullptr;
    Int32 m_border_rule = 3;
    std::unique_ptr<LineNumbering> m_line_numbering;
    std::unique_ptr<FootnoteEndnoteProperties> m_footnote_properties;
    std::unique_ptr<FootnoteEndnoteProperties> m_endnote_properties;
    bool m_display_rtl = false;
    UInt8 m_vertical_justification = 1;
    std::string m_name;
    const DocumentSection* m_linked_section = nullptr;
    // The sections linked to this one.
    mutable std::vector<DocumentSection*> m_linked_from;
};

}  // namespace kzr::Layout
