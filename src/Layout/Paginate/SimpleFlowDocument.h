#pragma once
// The flow document: the root of a tree of content nodes and everything the
// nodes and the paginator share (allocator, style manager, tracked-change
// and comment managers, pagination description and options, identifiers,
// embedded fonts, change listeners, the resource policy). Every node of the
// document comes from its allocator and is destroyed with the document.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Common/SlabPool.h"
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Common/WorkerVar.h"
#include "Layout/Paginate/PaginationOptions.h"
#include "Layout/Paginate/iResourceProvider.h"
#include "Layout/ResourcePolicy.h"

namespace kzr {
class KeyValueSerializerBase;
}
namespace kzr::FT {
class FreeTypeLibrary;
}

namespace kzr::Layout {

class iContentElement;
class iSection;
class BasicContentBuffer;
class GradientFill;
class iParagraphStyle;
class iTextStyle;
class DocumentSection;
class SimpleParagraph;
class SimpleGroup;
class PaginationContext;
class PoolManagerSet;
class SimpleListManager;
class SimpleReference;
class SimplePagination;
class PaginationContextCore;
class NullContentStream;
class iContentHandler;
class iBasicContentHandler;
class FontReport;
struct PaginationMonitor;
struct TextMeasurement;
struct BoxExtent;
struct PaginationSettings;

// One font program handed to the document for its text; style bit 0 bold,
// bit 1 italic.
struct EmbeddedFontEntry {
    std::string m_name;
    UInt32 m_style = 0;
    std::shared_ptr<const std::vector<UInt8>> m_data;
};
using EmbeddedFontRef = std::shared_ptr<const EmbeddedFontEntry>;

// What stands for one element of the tree (links and comments name elements
// by it). The element is forgotten (null) when it is deleted; the reference
// stays valid for whoever holds it.
struct ElementReference {
    iContentElement* m_element = nullptr;
    UInt32 m_id = 0;
};
using ElementReferenceRef = std::shared_ptr<ElementReference>;

// One entry of the document's font registry, in key order.
struct FontDataListEntry {
    std::string m_name;
    UInt32 m_style = 0;  // bit 0 bold, bit 1 italic
    // Null for a font registered without data.
    std::shared_ptr<const std::vector<UInt8>> m_data;
};

// Records the drawing repeated behind every page.
class iBackgroundDrawer {
public:
    virtual ~iBackgroundDrawer() = default;
    virtual void Record(BasicContentBuffer& buffer) = 0;
};

class iFlowDocument {
public:
    virtual ~iFlowDocument() = default;

    // Layout modes: 0, or 1, 2, 3 between a begin and its end; an end of
    // another mode leaves the mode as it is.
    virtual void BeginLayoutMode1() = 0;
    virtual void EndLayoutMode1() = 0;
    virtual void BeginLayoutMode2() = 0;
    virtual void EndLayoutMode2() = 0;
    virtual void BeginLayoutMode3() = 0;
    virtual void EndLayoutMode3() = 0;
    virtual UInt32 LayoutMode() const = 0;

    virtual iPaginationOptions& PaginationOptions() = 0;
    virtual const iPaginationOptions& PaginationOptions() const = 0;
    virtual void SetOptionFloat(float value) = 0;
    virtual float OptionFloat() const = 0;

    // Notes numbered so far.
    virtual UInt32 NoteCount() const = 0;

    // A borrowed context for measurement; none clears it.
    virtual void SetPaginationContext(PaginationContext* context) = 0;
    virtual PaginationContext* CurrentPaginationContext() const = 0;

    virtual iPaginationDescription& CurrentDescription() = 0;
    // The default page of the description, in inches (rounded to 1/40 pt);
    // the rest of the default section description stays.
    virtual void SetPageMargins(double left, double top, double right, double bottom) = 0;
    virtual void SetPageSize(double width, double height) = 0;

    // ARGB; 0 is no background.
    virtual void SetBackgroundColor(UInt32 argb) = 0;
    virtual UInt32 BackgroundColor() const = 0;
    // A copy of the gradient (an earlier one is overwritten).
    virtual void SetBackgroundGradient(const GradientFill& gradient) = 0;
    virtual bool HasBackgroundGradient() const = 0;
    virtual const GradientFill* BackgroundGradient() const = 0;
    // The buffer is made when absent, else emptied, and the drawer records
    // into it.
    virtual void RecordBackground(iBackgroundDrawer& drawer) = 0;
    virtual bool HasBackgroundContent() const = 0;
    virtual const BasicContentBuffer* BackgroundContent() const = 0;

    // A paragraph at the end of the current section with a new paragraph
    // style, a copy of `style` when one is given.
    virtual SimpleParagraph& AddParagraph(const iParagraphStyle* style = nullptr) = 0;
    // The same, right after `node` in its parent; without a node it is made
    // under the current section but not linked (link it, or DeleteNode it).
    virtual SimpleParagraph& AddParagraphAfter(iContentElement* node, const iParagraphStyle* style = nullptr) = 0;
    virtual iTextStyle& DefaultTextStyle() = 0;
    virtual const iTextStyle& DefaultTextStyle() const = 0;
    // The language of the default text style.
    virtual void SetDefaultLanguage(StringRef language) = 0;
    virtual std::string DefaultLanguage() const = 0;
    // The root group as "Type" = "Document" with its "Children".
    virtual void SerializeContent(KeyValueSerializerBase& serializer) const = 0;

    virtual SimpleGroup& RootNode() = 0;
    // A new section at the end of the root group; it becomes current.
    virtual DocumentSection& AddSection() = 0;
    // Made on first request at the end of the root group with the current
    // section's settings and its headers and footers.
    virtual DocumentSection& AuxiliarySection() = 0;
    virtual DocumentSection* AuxiliarySectionIfAny() = 0;
    virtual SimpleGroup& DetachedGroup() = 0;
    virtual DocumentSection& CurrentSection() = 0;

    // The font is filed under its name and style bits; a second font of the
    // same name and style replaces the first. With bold, a name ending in
    // " bold" is filed without it; a name that says "bold" (not "extrabold")
    // drops the bold bit. Without data the font is recorded as missing.
    // Returns the bytes filed (empty without data).
    virtual StringRef AddEmbeddedFont(StringRef name, bool bold, bool italic,
                                      std::shared_ptr<const std::vector<UInt8>> data) = 0;
    virtual EmbeddedFontRef EmbeddedFontFor(StringRef name, bool bold, bool italic) const = 0;
    // Empty when there is no such font.
    virtual StringRef EmbeddedFontBytesFor(StringRef name, bool bold, bool italic) const = 0;
    // In the map's order: by name (shorter first, then bytes), then style.
    virtual std::vector<EmbeddedFontRef> EmbeddedFontList() const = 0;

    virtual void SetName(StringRef name) = 0;
    virtual const std::string& Name() const = 0;
    virtual void SetProperty(StringRef name, StringRef value) = 0;
    virtual bool GetProperty(StringRef name, std::string& value) const = 0;
    // Byte strings under names, the newer value replacing the older; a
    // font family's value is the family the pagination asks for first.
    virtual void SetNamedValue(StringRef name, StringRef value) = 0;
    virtual bool GetNamedValue(StringRef name, std::string& value) const = 0;

    virtual void AddChangeListener(iResourceChangeListener* listener) = 0;
    // Removes every entry of the listener, keeping the others in order.
    virtual void RemoveChangeListener(iResourceChangeListener* listener) = 0;

    virtual iResourceProvider& ResourceProvider() = 0;

    // Unlinks the node from its parent and destroys it, its storage going
    // back to the allocator; listeners hear of it first unless it is a
    // container.
    virtual void DeleteNode(iContentNode* node) = 0;

    // The policy images and resources of the document are read through;
    // the caller widens it (nothing is allowed by default).
    virtual ResourcePolicy& MutablePolicy() = 0;

    // The document's metadata, a dictionary (empty at construction): its
    // keys "title", "author", "subject", "keywords" reach the output's
    // document information.
    virtual WorkerVar& Metadata() = 0;
    virtual const WorkerVar& Metadata() const = 0;
    // "{{lang}}" with the default text style's locale (when it has one) and
    // "{{metadata}}" with the metadata as JSON (when it has a key), sent
    // when pagination begins.
    virtual void EmitDocumentSignals(iBasicContentHandler& handler) const = 0;
};

class SimpleFlowDocument final : public iFlowDocument, public iResourceProvider {
public:
    // The default description (612 x 792 pt, 72 pt margins) when none is
    // given.
    explicit SimpleFlowDocument(std::unique_ptr<iPaginationDescription> description = nullptr);
    // A borrowed description, which must outlive the document.
    explicit SimpleFlowDocument(iPaginationDescription& borrowed_description);
    SimpleFlowDocument(const SimpleFlowDocument&) = delete;
    SimpleFlowDocument& operator=(const SimpleFlowDocument&) = delete;
    ~SimpleFlowDocument() override;

    // iFlowDocument
    void BeginLayoutMode1() override { m_layout_mode = 1; }
    void EndLayoutMode1() override { EndLayoutMode(1); }
    void BeginLayoutMode2() override { m_layout_mode = 2; }
    void EndLayoutMode2() override { EndLayoutMode(2); }
    void BeginLayoutMode3() override { m_layout_mode = 3; }
    void EndLayoutMode3() override { EndLayoutMode(3); }
    UInt32 LayoutMode() const override { return m_layout_mode; }

    iPaginationOptions& PaginationOptions() override { return m_options; }
    const iPaginationOptions& PaginationOptions() const override { return m_options; }
    void SetOptionFloat(float value) override { m_options.SetOptionFloat(value); }
    float OptionFloat() const override { return m_options.GetOptionFloat(); }
    UInt32 NoteCount() const override { return m_next_note_number; }

    void SetPaginationContext(PaginationContext* context) override { m_current_context = context; }
    PaginationContext* CurrentPaginationContext() const override { return m_current_context; }
    iPaginationDescription& CurrentDescription() override { return *m_description; }
    void SetPageMargins(double left, double top, double right, double bottom) override;
    void SetPageSize(double width, double height) override;

    void SetBackgroundColor(UInt32 argb) override { m_background_color = argb; }
    UInt32 BackgroundColor() const override { return m_background_color; }
    void SetBackgroundGradient(const GradientFill& gradient) override;
    bool HasBackgroundGradient() const override { return m_background_gradient != nullptr; }
    const GradientFill* BackgroundGradient() const override { return m_background_gradient.get(); }
    void RecordBackground(iBackgroundDrawer& drawer) override;
    bool HasBackgroundContent() const override { return m_background_content != nullptr; }
    const BasicContentBuffer* BackgroundContent() const override { return m_background_content.get(); }

    SimpleParagraph& AddParagraph(const iParagraphStyle* style = nullptr) override;
    SimpleParagraph& AddParagraphAfter(iContentElement* node, const iParagraphStyle* style = nullptr) override;
    iTextStyle& DefaultTextStyle() override;
    const iTextStyle& DefaultTextStyle() const override;
    void SetDefaultLanguage(StringRef language) override;
    std::string DefaultLanguage() const override;
    void SerializeContent(KeyValueSerializerBase& serializer) const override;

    SimpleGroup& RootNode() override { return *m_root_group; }
    DocumentSection& AddSection() override;
    DocumentSection& AuxiliarySection() override;
    DocumentSection* AuxiliarySectionIfAny() override { return m_auxiliary_section; }
    SimpleGroup& DetachedGroup() override { return *m_detached_group; }
    DocumentSection& CurrentSection() override { return *m_current_section; }

    StringRef AddEmbeddedFont(StringRef name, bool bold, bool italic,
                              std::shared_ptr<const std::vector<UInt8>> data) override;
    // Fonts filed without data, by name then style bits.
    std::vector<std::pair<std::string, UInt32>> MissingFonts() const;
    // Per filed name and style, in the registry's order, every name the
    // callers gave for it ("X Bold" and "X" both filed as X in bold).
    std::vector<std::vector<std::string>> FontNameGroups() const;
    EmbeddedFontRef EmbeddedFontFor(StringRef name, bool bold, bool italic) const override;
    StringRef EmbeddedFontBytesFor(StringRef name, bool bold, bool italic) const override;
    std::vector<EmbeddedFontRef> EmbeddedFontList() const override;

    void SetName(StringRef name) override { m_name = name.ToString(); }
    const std::string& Name() const override { return m_name; }
    void SetProperty(StringRef name, StringRef value) override;
    bool GetProperty(StringRef name, std::string& value) const override;
    void SetNamedValue(StringRef name, StringRef value) override;
    bool GetNamedValue(StringRef name, std::string& value) const override;

    void AddChangeListener(iResourceChangeListener* listener) override;
    void RemoveChangeListener(iResourceChangeListener* listener) override;

    iResourceProvider& ResourceProvider() override { return *this; }
    void DeleteNode(iContentNode* node) override;
    ResourcePolicy& MutablePolicy() override { return m_policy; }
    void SetPolicy(const ResourcePolicy& policy) { m_policy = policy; }
    WorkerVar& Metadata() override { return m_metadata; }
    const WorkerVar& Metadata() const override { return m_metadata; }
    void EmitDocumentSignals(iBasicContentHandler& handler) const override;

    // The fonts the document's text uses and misses (the root group's
    // content); without a library one is made for the call.
    std::shared_ptr<FontReport> CollectFonts(FT::FreeTypeLibrary* library = nullptr) const;
    // The registry in key order (name: shorter first, then bytes; then the
    // style bits), fonts filed without data among them.
    std::vector<FontDataListEntry> GetFontDataList() const;
    // The bytes filed under exactly this name (case counts) and style; null
    // when none or filed without data.
    std::shared_ptr<const std::vector<UInt8>> FindFontData(StringRef name, bool bold, bool italic) const;
    // The same reference for the same element; identifiers from 1, one more
    // than the largest handed out. None for the root group and for null.
    ElementReferenceRef GetElementReference(iContentElement* element);

    // A text's line extents and advance in a style (1/40 pt), measured on
    // the measuring core at 720 dpi outside any pagination.
    TextMeasurement MeasureText(std::string_view text, const iTextStyle& style);
    // The hard extent (m_extent) and margins (m_margin) of one element laid
    // out alone in `available` (its extents the room, its margins those
    // pending), on the measuring core with the document's own pools; the
    // core's pagination state is as it was afterwards and the working
    // elements made are swept.
    BoxExtent MeasureElement(iContentElement& element, const BoxExtent& available);

    // iResourceProvider
    iFlowDocument* Owner() override { return this; }
    FrugalStyleManager& StyleManager() override { return *m_style_manager; }
    UInt32 NextId() override { return m_next_id++; }
    UInt32 NextNoteNumber() override { return m_next_note_number++; }
    ContentRootRef RegisterContentRoot(iContentNode* node) override;
    ContentRootRef FindObjectById(UInt32 id) const override;
    Int64 ObjectId(const iContentNode* node) const override;
    SlabAllocator& Allocator() override { return m_allocator; }
    void NotifyChanged() override { ++m_change_count; }
    UInt32 ChangeCount() const override { return m_change_count; }
    SimpleTrackChangesManager& TrackChangesManager() override;
    SimpleCommentManager& CommentManager() override;
    SimpleListManager* GetListManager() override { return &ListManager(); }
    // Whether the tracked-change manager was made (asking for it makes it).
    bool HasTrackChangesManager() const { return m_track_changes != nullptr; }
    iPaginationDescription& PaginationDescription() override { return *m_description; }
    const ResourcePolicy& Policy() const override { return m_policy; }
    void NotifyNodeDeleted(iContentNode* node) override;
    void NotifyElementDeleted(iContentElement* element) override;
    void NotifyPropertyChanged(iContentNode* node, UInt32 property_id) override;
    void NotifyNodeChanged(iContentNode* node) override;
    // Appends a pointer the caller keeps owning (null is ignored); at most
    // Limits::kMaxElements, else StorageCapacityException. The list goes
    // with the document; its objects are never touched.
    void AddNodeAttachment(iNodeAttachment* attachment) override;
    UInt64 NodeAttachmentCount() const override { return m_node_attachments.size(); }
    iNodeAttachment* NodeAttachmentAt(UInt64 index) const override {
        return index < m_node_attachments.size() ? m_node_attachments[index] : nullptr;
    }

    // The pool set of layout outside pagination, made on first use.
    PoolManagerSet& StandalonePools();

    // Made on first request; its lists order their members by the
    // document's sections.
    SimpleListManager& ListManager();

    // The separators and continuation notices of footnotes and endnotes
    // (types 0 to 2, else LayoutAssertException), made on first request
    // under the detached group.
    SimpleReference& SpecialFootnoteContent(Int32 type);
    SimpleReference* GetSpecialFootnoteContent(Int32 type) const;
    SimpleReference& SpecialEndnoteContent(Int32 type);
    SimpleReference* GetSpecialEndnoteContent(Int32 type) const;

    // False when a content root fails its check: the body, the headers and
    // footers, the note and comment content, in that order; the problems of
    // the first failing root are appended (paginating such a document is
    // refused with them).
    bool Validate(std::vector<std::string>* messages = nullptr);

    // A pagination of the document into `handler`; the document must outlive
    // it. A document that does not validate raises BadDocumentException
    // ("broken flow doc") and nothing is made.
    std::unique_ptr<SimplePagination> CreatePagination(iPaginationDescription& description, iContentHandler* handler,
                                                       PaginationMonitor* monitor, const PaginationSettings& settings);
    // The document's tree under "Document" (the root group's properties,
    // sections and content) and its styles under "Styles".
    void Serialize(KeyValueSerializerBase& serializer) const;
    // Handed to the paginations and the measuring core the document makes.
    PaginationMonitor& Monitor();
    // The core that measures outside pagination (the document's description,
    // no output, the built-in font data), made on first use; an override
    // set by the caller is used instead while it is set.
    PaginationContextCore& GetMeasuringContext();
    void SetMeasuringContextOverride(PaginationContextCore* core) { m_measuring_override = core; }

    std::size_t ChangeListenerCount() const noexcept { return m_listeners.size(); }

private:
    struct FontKey {
        std::string m_name;
        UInt32 m_style;
        bool operator<(const FontKey& other) const noexcept;
    };

    void Construct();
    void ForgetElementReference(const iContentElement* element) noexcept;
    void EndLayoutMode(UInt32 mode) noexcept {
        if (m_layout_mode == mode) m_layout_mode = 0;
    }
    DocumentSection& NewSection();
    SimpleParagraph& AddParagraphAfter(iContentElement* node, const iParagraphStyle* style, bool at_end);
    void DestroyTree() noexcept;
    SimpleReference& MakeSpecial(SimpleReference*& slot);
    void DestroySpecial(SimpleReference*& slot) noexcept;

    SlabAllocator m_allocator{4096};
    std::unique_ptr<FrugalStyleManager> m_style_manager;
    std::unique_ptr<SimpleTrackChangesManager> m_track_changes;
    std::unique_ptr<SimpleCommentManager> m_comments;
    std::unique_ptr<SimpleListManager> m_lists;
    std::unique_ptr<PaginationMonitor> m_monitor;
    std::unique_ptr<NullContentStream> m_null_handler;
    std::unique_ptr<PaginationContextCore> m_measuring_core;
    PaginationContextCore* m_measuring_override = nullptr;
    std::unique_ptr<iPaginationDescription> m_owned_description;
    iPaginationDescription* m_description = nullptr;
    PaginationContext* m_current_context = nullptr;
    std::unique_ptr<PoolManagerSet> m_pools;
    SimpleGroup* m_detached_group = nullptr;
    SimpleGroup* m_root_group = nullptr;
    std::map<UInt32, ContentRootRef> m_roots_by_id;
    std::map<const iContentNode*, UInt32> m_ids_by_node;
    DocumentSection* m_current_section = nullptr;
    DocumentSection* m_auxiliary_section = nullptr;
    std::string m_name;
    UInt32 m_next_id = 1;
    UInt32 m_next_note_number = 0;
    std::map<FontKey, EmbeddedFontRef> m_embedded_fonts;
    std::set<FontKey> m_missing_fonts;
    std::map<FontKey, std::set<std::string>> m_font_name_groups;
    SimpleReference* m_footnote_specials[3] = {nullptr, nullptr, nullptr};
    SimpleReference* m_endnote_specials[3] = {nullptr, nullptr, nullptr};
    std::map<std::string, std::string> m_properties;
    std::map<std::string, std::string> m_named_values;
    UInt32 m_background_color = 0;
    std::unique_ptr<GradientFill> m_background_gradient;
    std::unique_ptr<BasicContentBuffer> m_background_content;
    UInt32 m_change_count = 0;
    std::vector<iResourceChangeListener*> m_listeners;
    UInt32 m_layout_mode = 0;
    SimplePaginationOptions m_options;
    ResourcePolicy m_policy;
    WorkerVar m_metadata;
    std::map<UInt32, ElementReferenceRef> m_element_refs;
    std::map<const iContentElement*, UInt32> m_element_ids;
    std::vector<iNodeAttachment*> m_node_attachments;
};

}  // namespace kzr::Layout
