/*
 * Keeps one flow document in memory: a root group of sections with their paragraphs, a second
 * group for content outside the body, the styles, and the embedded fonts. New content goes under
 * the current section, and nodes come from the document's allocator. Lists, tracked changes,
 * comments, the monitor and the measuring core are made when first asked for and then kept. They
 * refer to the tree or to one another, so teardown runs in a fixed order. Headers, notes and other
 * parentless content can be registered under numeric ids, and listeners are told of changes to the
 * tree. Measuring lays text or an element out against a discarding stream, while real layout goes
 * to a SimplePagination made here.
 */
#include "Layout/Paginate/SimpleFlowDocument.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "Common/BasicContentBuffer.h"
#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Style/GradientFill.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Model/Reference.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Model/PlacementProtocol.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationFonts.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Stream/PromiseStream.h"
#include "Layout/Paginate/PaginationMonitor.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/PageDecoration.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Style/ListManager.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/DocumentSignals.h"
#include "Layout/Paginate/FontReport.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PoolSet.h"
#include "Layout/Style/FrugalStyleManager.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {

namespace {

// The listener list's growth limit (stack-backed storage with one entry in
// place).
constexpr std::size_t kMaxListeners = 0x1FFFFE00u;

// The six header and footer ids in the order the auxiliary section copies
// them.
constexpr UInt16 kAuxiliaryCopyOrder[6] = {
    SectionPropertyId::kHeaderFirstPage, SectionPropertyId::kHeaderEvenPage, SectionPropertyId::kHeaderOddPage,
    SectionPropertyId::kFooterFirstPage, SectionPropertyId::kFooterEvenPage, SectionPropertyId::kFooterOddPage};

}  // namespace

// Orders by name length, then bytes, then style, so "Z" sorts before "AA". The order is strict and
// total but not alphabetical, and lists built from these maps come out in it. Comparing sizes
// first also gives memcmp two buffers of equal length.
bool SimpleFlowDocument::FontKey::operator<(const FontKey& other) const noexcept {
    if (m_name.size() != other.m_name.size()) return m_name.size() < other.m_name.size();
    const int order = std::memcmp(m_name.data(), other.m_name.data(), m_name.size());
    if (order != 0) return order < 0;
    return m_style < other.m_style;
}

// Takes ownership of the description; a null one is replaced by the default, so m_description is
// set before Construct runs.
SimpleFlowDocument::SimpleFlowDocument(std::unique_ptr<iPaginationDescription> description)
    : m_owned_description(std::move(description)) {
    if (!m_owned_description) m_owned_description = MakeDefaultPaginationDescription();
    m_description = m_owned_description.get();
    Construct();
}

// The description stays the caller's and must outlive the document, which keeps its address.
// SetPageMargins and SetPageSize then write to the caller's object.
SimpleFlowDocument::SimpleFlowDocument(iPaginationDescription& borrowed_description)
    : m_description(&borrowed_description) {
    Construct();
}

void SimpleFlowDocument::Construct() {
    // A destructor does not run for an object whose constructor throws, so whatever was built up
    // to that point is torn down here before the exception goes on.
    try {
        m_metadata.MakeDict();
        // The style manager comes before the tree because paragraphs take their style handles from
        // it.
        m_style_manager = std::make_unique<FrugalStyleManager>();
        m_style_manager->GetDefaultTextStyle().SetFontFace("Arial");
        // Parent for content that belongs to the document but not to its body, such as the special
        // note separators made by MakeSpecial.
        m_detached_group = NewRootNode<SimpleGroup>(*this);
        m_root_group = NewRootNode<SimpleGroup>(*this);
        m_current_section = m_root_group->AddChild<DocumentSection>(ChildPosition::End());
        // A new document counts no change yet.
        m_change_count = 0;
    } catch (...) {
        DestroyTree();
        throw;
    }
}

SimpleFlowDocument::~SimpleFlowDocument() { DestroyTree(); }

// Shared by the destructor and a failed Construct, so each step has to cope with members that were
// never made. The order matters: users of the tree go first, then the trees, then the managers the
// nodes still report to or hold handles from.
void SimpleFlowDocument::DestroyTree() noexcept {
    // Outside listeners may already be gone; only the document's own manager
    // hears of the nodes going now.
    m_listeners.clear();
    // A list's end lets go of its members' item infos: lists go before the
    // paragraphs and the styles they name.
    m_lists.reset();
    // The measuring core's working elements refer to the tree.
    m_measuring_core.reset();
    // The specials are in no child list, so destroying the detached group would not reach them.
    // They go while that group, their parent, still exists.
    for (SimpleReference*& special : m_footnote_specials) DestroySpecial(special);
    for (SimpleReference*& special : m_endnote_specials) DestroySpecial(special);
    // The clear above dropped this manager as well. It is put back so that it can let go of nodes
    // as they are destroyed below.
    if (m_track_changes) m_listeners.push_back(m_track_changes.get());
    m_pools.reset();
    // Registered roots (headers, footers) die with their last reference;
    // the sections holding them go with the root group.
    m_roots_by_id.clear();
    m_ids_by_node.clear();
    // Both point into the root group and would dangle once it is destroyed.
    m_current_section = nullptr;
    m_auxiliary_section = nullptr;
    if (m_root_group) {
        DestroyRootNode(m_root_group);
        m_root_group = nullptr;
    }
    if (m_detached_group) {
        DestroyRootNode(m_detached_group);
        m_detached_group = nullptr;
    }
    // The managers outlive the nodes because tracked changes still hear of deletions while the
    // trees are being destroyed.
    m_comments.reset();
    m_track_changes.reset();
    m_listeners.clear();
    // Paragraphs hold handles to styles kept here, so the manager goes after both trees.
    m_style_manager.reset();
}

// Appends a section at the end of the body without making it current; AddSection and
// AuxiliarySection differ in what they do with it next.
DocumentSection& SimpleFlowDocument::NewSection() {
    DocumentSection* section = m_root_group->AddChild<DocumentSection>(ChildPosition::End());
    if (!section)
        KZR_THROW(LayoutAssertException, "(section)", "section");
    return *section;
}

// Later calls to AddParagraph fill the new section, since it becomes the current one.
DocumentSection& SimpleFlowDocument::AddSection() {
    DocumentSection& section = NewSection();
    m_current_section = &section;
    return section;
}

// Made once, from the section that is current at the first call, and returned unchanged by later
// calls until DeleteNode removes it. It does not become current, so AddParagraph goes on filling
// the section before it.
DocumentSection& SimpleFlowDocument::AuxiliarySection() {
    if (m_auxiliary_section) return *m_auxiliary_section;
    DocumentSection& section = NewSection();
    section.CopyFrom(*m_current_section);
    // It goes on below the section before it, on the same page.
    section.SetPageBreakType(4);
    for (const UInt16 id : kAuxiliaryCopyOrder)
        section.SetHeaderFooterRefById(id, m_current_section->GetHeaderFooterRefById(id));
    m_auxiliary_section = &section;
    return section;
}

// Appends to the current section. The at_end flag decides the place, so the node passed along has
// no effect.
SimpleParagraph& SimpleFlowDocument::AddParagraph(const iParagraphStyle* style) {
    return AddParagraphAfter(m_current_section->LastChild() ? m_current_section->LastChild() : nullptr, style, true);
}

SimpleParagraph& SimpleFlowDocument::AddParagraphAfter(iContentElement* node, const iParagraphStyle* style) {
    return AddParagraphAfter(node, style, false);
}

// There are three placements: at the end of the current section, right after a given node under
// that node's parent, or, with a null node, unlinked. A null style gives the paragraph a new style
// of its own.
SimpleParagraph& SimpleFlowDocument::AddParagraphAfter(iContentElement* node, const iParagraphStyle* style,
                                                       bool at_end) {
    // The style is obtained before the paragraph exists, so a failure here leaves no unstyled
    // paragraph in the tree.
    StyleHandle handle = style ? m_style_manager->AddParagraphStyle(*style) : m_style_manager->NewParagraphStyle();
    SimpleParagraph* paragraph = nullptr;
    if (at_end) {
        paragraph = m_current_section->AddChild<SimpleParagraph>(ChildPosition::End());
    } else if (node) {
        iContentNode* parent = node->GetParent() ? node->GetParent()->AsContentNode() : nullptr;
        // A root has no parent and therefore no sibling position, so inserting after one is
        // refused.
        if (!parent) KZR_THROW(LayoutException, "node->GetParent()", "The node has no parent to insert into");
        paragraph = parent->AddChild<SimpleParagraph>(ChildPosition::After(node));
    } else {
        // Made under the current section, not linked into it.
        void* block = m_allocator.Allocate(sizeof(SimpleParagraph), __FILE__, __LINE__);
        paragraph = ::new (block) SimpleParagraph(*m_current_section);
        iContentElement* element = paragraph;
        // The iContentElement base need not start where the block does, and the block has to be
        // freed by its own address. The distance is therefore kept: a block at 1000 with its base
        // at 1016 stores 16.
        element->SetAllocationOffset(
            static_cast<Int16>(reinterpret_cast<const char*>(element) - static_cast<const char*>(block)));
    }
    if (!paragraph) KZR_THROW(LayoutAssertException, "(paragraph)", "paragraph");
    paragraph->GetStyleHandle() = std::move(handle);
    return *paragraph;
}

// An existing gradient is assigned in place, so its address stays the same across calls.
void SimpleFlowDocument::SetBackgroundGradient(const GradientFill& gradient) {
    if (m_background_gradient)
        *m_background_gradient = gradient;
    else
        m_background_gradient = std::make_unique<GradientFill>(gradient);
}

// Each recording replaces the one before: the buffer is emptied and used again rather than added
// to.
void SimpleFlowDocument::RecordBackground(iBackgroundDrawer& drawer) {
    if (m_background_content)
        m_background_content->Clear();
    else
        m_background_content = std::make_unique<BasicContentBuffer>();
    drawer.Record(*m_background_content);
}

iTextStyle& SimpleFlowDocument::DefaultTextStyle() { return m_style_manager->GetDefaultTextStyle(); }

const iTextStyle& SimpleFlowDocument::DefaultTextStyle() const { return m_style_manager->GetDefaultTextStyle(); }

// The document language has no field of its own; it is the locale of the default text style, and
// changing that style's locale changes what DefaultLanguage returns.
void SimpleFlowDocument::SetDefaultLanguage(StringRef language) { DefaultTextStyle().SetLocale(language); }

std::string SimpleFlowDocument::DefaultLanguage() const { return DefaultTextStyle().GetLocale().ToString(); }

void SimpleFlowDocument::SerializeContent(KeyValueSerializerBase& serializer) const {
    m_root_group->WriteTree("Document", serializer);
}

// Files font bytes under a family and style, where bit 0 is bold and bit 1 italic. The result
// views bytes held by the stored entry, so it must not be used after that entry is replaced and
// its data released. Null or empty data returns an empty view.
StringRef SimpleFlowDocument::AddEmbeddedFont(StringRef name, bool bold, bool italic,
                                              std::shared_ptr<const std::vector<UInt8>> data) {
    std::string family = name.ToString();
    const std::string given = family;
    std::string lower = family;
    // Lowering byte by byte keeps the length, so a suffix found in the lowered copy can be cut
    // from the family by the same count.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // "X Bold" filed as bold is the family X in bold; a family whose name
    // says bold (but not extra bold) is its own weight.
    constexpr std::size_t kSuffix = 5;
    // "Foo Bold" filed as bold becomes "Foo" with style 1. "Foo Extra Bold" loses the same suffix
    // and becomes "Foo Extra" with style 1.
    if (bold && lower.size() >= kSuffix && lower.compare(lower.size() - kSuffix, kSuffix, " bold") == 0) {
        family.resize(family.size() - kSuffix);
        lower.resize(lower.size() - kSuffix);
    }
    // Runs on the shortened name. "Foo Semibold" filed as bold keeps its name and gets style 0,
    // while "Foo ExtraBold" keeps style 1. Italic is not affected.
    if (lower.find("bold") != std::string::npos && lower.find("extrabold") == std::string::npos) bold = false;
    const UInt32 style = (bold ? 1u : 0u) | (italic ? 2u : 0u);
    FontKey key{family, style};
    // The name is kept as the caller spelled it. "Foo" and "Foo Bold", both filed as bold, end up
    // in the same group under the family "Foo" with style 1.
    m_font_name_groups[key].insert(given);
    EmbeddedFontRef& slot = m_embedded_fonts[key];
    if (data && !data->empty()) {
        auto entry = std::make_shared<EmbeddedFontEntry>();
        entry->m_name = family;
        entry->m_style = style;
        entry->m_data = std::move(data);
        // New data replaces whatever was filed under this key, including an entry without bytes.
        slot = entry;
        return StringRef(reinterpret_cast<const char*>(entry->m_data->data()),
                         static_cast<UInt32>(entry->m_data->size()));
    }
    // Remembered as missing, so the font search goes on to other sources;
    // data filed earlier stays.
    if (!slot) {
        auto entry = std::make_shared<EmbeddedFontEntry>();
        entry->m_name = family;
        entry->m_style = style;
        slot = entry;
    }
    m_missing_fonts.insert(std::move(key));
    return {};
}

std::vector<std::pair<std::string, UInt32>> SimpleFlowDocument::MissingFonts() const {
    std::vector<std::pair<std::string, UInt32>> missing;
    for (const FontKey& key : m_missing_fonts) missing.emplace_back(key.m_name, key.m_style);
    return missing;
}

// One group per family and style, holding the spellings it was filed under. CollectFonts passes
// these on to the font report.
std::vector<std::vector<std::string>> SimpleFlowDocument::FontNameGroups() const {
    std::vector<std::vector<std::string>> groups;
    for (const auto& [key, names] : m_font_name_groups) groups.emplace_back(names.begin(), names.end());
    return groups;
}

// The section list is rebuilt on each call. A reference kept while sections are added or deleted
// goes on with the earlier list until this is called again.
SimpleListManager& SimpleFlowDocument::ListManager() {
    if (!m_lists) m_lists = std::make_unique<SimpleListManager>();
    // Members are ordered by the sections they sit in; sections come and go.
    std::vector<const iContentNodeBase*> sections;
    for (const iContentElement* child = m_root_group->FirstChild(); child; child = child->NextElement())
        if (const iContentNode* node = child->AsContentNode()) sections.push_back(node);
    m_lists->SetTopLevelNodes(std::move(sections));
    return *m_lists;
}

namespace {

// Types run from 0 to 2, one slot each; anything else throws before the array is indexed.
SimpleReference*& SpecialSlot(SimpleReference* (&slots)[3], Int32 type) {
    if (type < 0 || type >= 3) KZR_THROW(LayoutAssertException, "type >= 0 && type < 3", "type >= 0 && type < 3");
    return slots[type];
}

}  // namespace

// Returns the slot's reference, making it on first use. The slot is set last, so it stays null
// when allocation or construction fails.
SimpleReference& SimpleFlowDocument::MakeSpecial(SimpleReference*& slot) {
    if (slot) return *slot;
    // Under the detached group but in no child list: the document frees it.
    void* block = m_allocator.Allocate(sizeof(SimpleReference), __FILE__, __LINE__);
    SimpleReference* special = nullptr;
    try {
        special = ::new (block) SimpleReference(*m_detached_group, 0);
    } catch (...) {
        // No object exists yet, so the raw block goes straight back to the allocator.
        m_allocator.Deallocate(block, __FILE__, __LINE__);
        throw;
    }
    iContentElement* element = special;
    element->SetAllocationOffset(
        static_cast<Int16>(reinterpret_cast<const char*>(element) - static_cast<const char*>(block)));
    slot = special;
    return *special;
}

void SimpleFlowDocument::DestroySpecial(SimpleReference*& slot) noexcept {
    if (!slot) return;
    DestroyContentElement(slot, m_allocator);
    slot = nullptr;
}

SimpleReference& SimpleFlowDocument::SpecialFootnoteContent(Int32 type) {
    return MakeSpecial(SpecialSlot(m_footnote_specials, type));
}

// Gives null when the content was never made, whereas SpecialFootnoteContent makes it. The
// const_cast is there because SpecialSlot takes a mutable array; nothing is written through it.
SimpleReference* SimpleFlowDocument::GetSpecialFootnoteContent(Int32 type) const {
    return SpecialSlot(const_cast<SimpleFlowDocument*>(this)->m_footnote_specials, type);
}

SimpleReference& SimpleFlowDocument::SpecialEndnoteContent(Int32 type) {
    return MakeSpecial(SpecialSlot(m_endnote_specials, type));
}

SimpleReference* SimpleFlowDocument::GetSpecialEndnoteContent(Int32 type) const {
    return SpecialSlot(const_cast<SimpleFlowDocument*>(this)->m_endnote_specials, type);
}

bool SimpleFlowDocument::Validate(std::vector<std::string>* messages) {
    return CheckFlowDocumentRoots(*this, messages);
}

void SimpleFlowDocument::SetPageMargins(double left, double top, double right, double bottom) {
    SetDefaultPageMargins(*m_description, left, top, right, bottom);
}

void SimpleFlowDocument::SetPageSize(double width, double height) {
    SetDefaultPageSize(*m_description, width, height);
}

// Lays the document out with the caller's description, which may differ from the document's own
// m_description.
std::unique_ptr<SimplePagination> SimpleFlowDocument::CreatePagination(iPaginationDescription& description,
                                                                       iContentHandler* handler,
                                                                       PaginationMonitor* monitor,
                                                                       const PaginationSettings& settings) {
    // Headers, footers, note and comment content are checked as the body is.
    ValidateFlowDocument(*this);
    return std::make_unique<SimplePagination>(*this, description, handler, monitor, settings);
}

// Writes the root group's properties and the styles but not the content tree, which
// SerializeContent writes.
void SimpleFlowDocument::Serialize(KeyValueSerializerBase& serializer) const {
    TreeSerializer tree(serializer);
    tree.StartObject("Document");
    m_root_group->WriteProperties(tree, 0);
    tree.EndObject();
    tree.StartObject("Styles");
    m_style_manager->Serialize(tree);
    tree.EndObject();
    tree.Finish();
}

PaginationMonitor& SimpleFlowDocument::Monitor() {
    if (!m_monitor) m_monitor = std::make_unique<PaginationMonitor>();
    return *m_monitor;
}

// An override takes precedence over the document's own core. That core is built once and keeps
// using the null handler and monitor, which is why both are members and not locals.
PaginationContextCore& SimpleFlowDocument::GetMeasuringContext() {
    if (m_measuring_override) return *m_measuring_override;
    if (!m_measuring_core) {
        if (!m_null_handler) m_null_handler = std::make_unique<NullContentStream>();
        PaginationSettings settings;
        settings.SetFontData(BuiltInFontData());
        m_measuring_core = std::make_unique<PaginationContextCore>(this, m_description, m_null_handler.get(),
                                                                   &Monitor(), settings);
    }
    return *m_measuring_core;
}

TextMeasurement SimpleFlowDocument::MeasureText(std::string_view text, const iTextStyle& style) {
    PaginationContextCore& core = GetMeasuringContext();
    // Set on every call because the core is shared between calls and may be an override with other
    // values.
    core.m_resolution = 720;
    core.m_face_scale = 0.0625;
    // A context of its own over the core: nothing placed, nothing available.
    PaginationContext context(core);
    return context.MeasureText(text, style);
}

// Lays the element out for real into a stream that discards everything and returns the size of the
// resulting block. The size stays at its default when the element yields no working element or
// places nothing.
BoxExtent SimpleFlowDocument::MeasureElement(iContentElement& element, const BoxExtent& available) {
    PoolManagerSet& pools = StandalonePools();
    PaginationContextCore& core = GetMeasuringContext();
    core.m_resolution = 720;
    core.m_face_scale = 0.0625;
    // Text is placed through the core's font side, made on first use.
    core.Fonts();
    // The core may belong to a layout in progress, so its pools and pagination state are put back
    // on both the normal and the failing path.
    PoolManagerSet* const lent = core.m_pools;
    const PaginationState saved = core.m_pagination_state;
    core.m_pools = &pools;
    const auto restore = [&] {
        core.m_pagination_state = saved;
        core.m_pools = lent;
    };
    BoxExtent out;
    NullContentStream discard;
    PaginationContext context(core);
    context.m_available = available;
    PromiseStream stream(&discard, &context);
    try {
        ResultBox root;
        root.InitRoot(stream, &discard);
        iMutableElement* working = element.AsMutable(nullptr, context);
        // A null working element is skipped, which leaves the root box without content.
        if (working) PlaceOrSkip(*working, context, root);
        if (root.m_content.IsValid()) {
            // The extent is read before the content is finalized and released, as it is taken from
            // that content.
            out = root.BlockExtent();
            root.FinalizeContent(false);
            root.ReleaseContent();
        }
    } catch (...) {
        // The working elements hand their blocks back while the stream lives.
        pools.Sweep();
        restore();
        throw;
    }
    // The sweep comes before the restore and while the stream and context still exist, since the
    // working elements may refer to them.
    pools.Sweep();
    restore();
    return out;
}

// The name must match the filed family exactly, as no suffix is cut here. A font added as "Foo
// Bold" in bold is found as "Foo" with bold set. An entry may be found that has no bytes.
EmbeddedFontRef SimpleFlowDocument::EmbeddedFontFor(StringRef name, bool bold, bool italic) const {
    const auto found = m_embedded_fonts.find(FontKey{name.ToString(), (bold ? 1u : 0u) | (italic ? 2u : 0u)});
    return found == m_embedded_fonts.end() ? nullptr : found->second;
}

// The view does not keep the bytes alive; FindFontData returns a shared pointer that does. Missing
// fonts and entries without bytes both give an empty view.
StringRef SimpleFlowDocument::EmbeddedFontBytesFor(StringRef name, bool bold, bool italic) const {
    const EmbeddedFontRef entry = EmbeddedFontFor(name, bold, italic);
    if (!entry || !entry->m_data || entry->m_data->empty()) return {};
    return StringRef(reinterpret_cast<const char*>(entry->m_data->data()),
                     static_cast<UInt32>(entry->m_data->size()));
}

std::vector<EmbeddedFontRef> SimpleFlowDocument::EmbeddedFontList() const {
    std::vector<EmbeddedFontRef> list;
    list.reserve(m_embedded_fonts.size());
    for (const auto& entry : m_embedded_fonts) list.push_back(entry.second);
    return list;
}

void SimpleFlowDocument::SetProperty(StringRef name, StringRef value) { m_properties[name.ToString()] = value.ToString(); }

// Leaves value untouched when the name is unknown. Properties and named values are separate maps,
// so the same name can be in both with different values.
bool SimpleFlowDocument::GetProperty(StringRef name, std::string& value) const {
    const auto found = m_properties.find(name.ToString());
    if (found == m_properties.end()) return false;
    value = found->second;
    return true;
}

void SimpleFlowDocument::SetNamedValue(StringRef name, StringRef value) {
    m_named_values[name.ToString()] = value.ToString();
}

bool SimpleFlowDocument::GetNamedValue(StringRef name, std::string& value) const {
    const auto found = m_named_values.find(name.ToString());
    if (found == m_named_values.end()) return false;
    value = found->second;
    return true;
}

// The pointer is not owned, and duplicates are not filtered: a listener added twice is called
// twice.
void SimpleFlowDocument::AddChangeListener(iResourceChangeListener* listener) {
    if (m_listeners.size() >= kMaxListeners)
        ::kzr::Common::ReportText<::kzr::Common::BadAllocException>(
            KZR_SITE("GrowHeapArray(UInt32 old_size, UInt32 new_size)", KZR_FUNCTION),
            "new_size is over the maximum capacity of AlignedBuffer.", 0);
    m_listeners.push_back(listener);
}

// Removes every entry for the listener, so one call undoes repeated additions. An unknown listener
// changes nothing.
void SimpleFlowDocument::RemoveChangeListener(iResourceChangeListener* listener) {
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void SimpleFlowDocument::NotifyNodeDeleted(iContentNode* node) {
    // References are cut before the listeners run, so a listener that looks at one already finds
    // it empty.
    ForgetElementReference(node);
    // Listeners may remove themselves: walk a copy.
    const std::vector<iResourceChangeListener*> listeners = m_listeners;
    for (iResourceChangeListener* listener : listeners) listener->NodeDeleted(node);
}

void SimpleFlowDocument::NotifyElementDeleted(iContentElement* element) {
    ForgetElementReference(element);
    // Only the tracked changes keep leaf elements by address.
    if (m_track_changes) m_track_changes->ForgetElement(element);
}

void SimpleFlowDocument::NotifyPropertyChanged(iContentNode* node, UInt32 property_id) {
    const std::vector<iResourceChangeListener*> listeners = m_listeners;
    for (iResourceChangeListener* listener : listeners) listener->PropertyChanged(node, property_id);
}

void SimpleFlowDocument::NotifyNodeChanged(iContentNode* node) {
    const std::vector<iResourceChangeListener*> listeners = m_listeners;
    for (iResourceChangeListener* listener : listeners) listener->NodeChanged(node);
}

// Gives a parentless node an id and a shared record. Registering the same node again returns the
// same record. Null, the root group and nodes with a parent give null.
ContentRootRef SimpleFlowDocument::RegisterContentRoot(iContentNode* node) {
    // The record owns its node: a node with a parent belongs to the parent.
    if (!node || node == m_root_group || node->GetParent()) return nullptr;
    const auto known = m_ids_by_node.find(node);
    if (known != m_ids_by_node.end()) {
        const auto root = m_roots_by_id.find(known->second);
        if (root != m_roots_by_id.end()) return root->second;
    }
    // Ids start at 1 and go one past the highest in use, so with 1, 2 and 3 taken the next is 4.
    // After the largest UInt32 the sum wraps to 0, which the next line refuses.
    const UInt32 id = m_roots_by_id.empty() ? 1 : m_roots_by_id.rbegin()->first + 1;
    if (id == 0) KZR_THROW(LayoutException, "id != 0", "No identifier is left for a content root");
    ContentRootRef root = MakeContentRoot(node);
    m_roots_by_id[id] = root;
    m_ids_by_node[node] = id;
    return root;
}

ContentRootRef SimpleFlowDocument::FindObjectById(UInt32 id) const {
    if (id == 0) return nullptr;
    const auto found = m_roots_by_id.find(id);
    return found == m_roots_by_id.end() ? nullptr : found->second;
}

// The root group is 0, a registered root its id, and anything else -1. The result is Int64 so that
// -1 stays apart from the whole UInt32 range. FindObjectById gives null for 0, so the root group
// cannot be looked up that way.
Int64 SimpleFlowDocument::ObjectId(const iContentNode* node) const {
    if (!node) return -1;
    if (node->GetParent()) return -1;
    if (node == m_root_group) return 0;
    const auto found = m_ids_by_node.find(node);
    return found == m_ids_by_node.end() ? -1 : static_cast<Int64>(found->second);
}

SimpleTrackChangesManager& SimpleFlowDocument::TrackChangesManager() {
    if (!m_track_changes) {
        auto manager = std::make_unique<SimpleTrackChangesManager>(this);
        // Registered before it is stored, so if this throws the member stays empty and a later
        // call starts afresh. Moving the unique_ptr leaves the manager's address as registered.
        AddChangeListener(manager.get());
        m_track_changes = std::move(manager);
    }
    return *m_track_changes;
}

SimpleCommentManager& SimpleFlowDocument::CommentManager() {
    if (!m_comments) m_comments = std::make_unique<SimpleCommentManager>(this);
    return *m_comments;
}

PoolManagerSet& SimpleFlowDocument::StandalonePools() {
    if (!m_pools) m_pools = std::make_unique<PoolManagerSet>();
    return *m_pools;
}

// Unlinks and destroys one node, keeping the section pointers valid. The root group, the detached
// group and registered roots are refused, because other members own or index them.
void SimpleFlowDocument::DeleteNode(iContentNode* node) {
    if (!node) return;
    if (node == m_root_group || node == m_detached_group || m_ids_by_node.count(node) != 0)
        KZR_THROW(LayoutException, "!IsOwnedByDocument(node)",
                  "The document's groups and registered content roots are not deleted one by one");
    // Listeners hear of leaf nodes; groups, paragraphs and sections are not
    // reported.
    const ElementTypeId kind = node->GetNodeTypeId();
    const bool container = IsKindOf(kind, SimpleGroup::kTypeId) || IsKindOf(kind, TypeId::kParagraph) ||
                           IsKindOf(kind, TypeId::kDocumentSection);
    if (!container) NotifyNodeDeleted(node);
    // Taken out of the parent's child list first, so that the parent does not keep a link to a
    // destroyed node.
    if (iContentNodeBase* parent = node->GetParent()) parent->MoveChildTo(node, nullptr, ChildPosition::End());
    node->SetParent(nullptr);
    if (node == m_auxiliary_section) m_auxiliary_section = nullptr;
    if (node == m_current_section) {
        // New content needs a section: the last one left, else a new one.
        m_current_section = nullptr;
        // Walks back from the end of the body. With sections A, B and C and C deleted, B becomes
        // current. The node itself was unlinked above, so it cannot be picked again.
        for (iContentElement* child = m_root_group->LastChild(); child && !m_current_section;
             child = m_root_group->PreviousSibling(child))
            m_current_section = DocumentSection::FromNode(AsNode(child));
    }
    DestroyContentElement(node, Allocator());
    // AddParagraph and AuxiliarySection use the current section without a check, so an emptied
    // body gets a new one.
    if (!m_current_section) m_current_section = &NewSection();
}

}  // namespace kzr::Layout

namespace kzr::Layout {

void SimpleFlowDocument::EmitDocumentSignals(iBasicContentHandler& handler) const {
    // The qualifier is needed: inside the class the member's name hides the free function of the
    // same name.
    Layout::EmitDocumentSignals(DefaultTextStyle().GetLocale(), m_metadata, handler);
}

std::shared_ptr<FontReport> SimpleFlowDocument::CollectFonts(FT::FreeTypeLibrary* library) const {
    return CollectFontReport(*this, m_root_group, library, FontNameGroups());
}

// Lists every filed key. Those known without bytes appear with null data, so a caller can tell
// them from fonts never filed.
std::vector<FontDataListEntry> SimpleFlowDocument::GetFontDataList() const {
    std::vector<FontDataListEntry> list;
    list.reserve(m_embedded_fonts.size());
    for (const auto& [key, entry] : m_embedded_fonts) {
        FontDataListEntry item;
        item.m_name = key.m_name;
        item.m_style = key.m_style;
        if (entry && entry->m_data && !entry->m_data->empty()) item.m_data = entry->m_data;
        list.push_back(std::move(item));
    }
    return list;
}

std::shared_ptr<const std::vector<UInt8>> SimpleFlowDocument::FindFontData(StringRef name, bool bold,
                                                                          bool italic) const {
    const EmbeddedFontRef entry = EmbeddedFontFor(name, bold, italic);
    if (!entry || !entry->m_data || entry->m_data->empty()) return nullptr;
    return entry->m_data;
}

// Null is ignored. Only the pointer is kept, and the count is held below Limits::kMaxElements.
void SimpleFlowDocument::AddNodeAttachment(iNodeAttachment* attachment) {
    if (!attachment) return;
    if (m_node_attachments.size() >= Limits::kMaxElements) {
        Common::ReportText<StorageCapacityException>(
            KZR_SITE("m_node_attachments.size() < Limits::kMaxElements", KZR_FUNCTION),
            "required buffer exceeds maximum size");
    }
    m_node_attachments.push_back(attachment);
}

// Gives one shared reference per element, so repeated calls return the same object. Null and the
// root group have none.
ElementReferenceRef SimpleFlowDocument::GetElementReference(iContentElement* element) {
    if (element == nullptr || AsNode(element) == m_root_group) return nullptr;
    const auto known = m_element_ids.find(element);
    if (known != m_element_ids.end()) {
        ElementReferenceRef& slot = m_element_refs[known->second];
        if (!slot) slot = std::make_shared<ElementReference>(ElementReference{element, known->second});
        return slot;
    }
    // Ids follow the highest one on record. Forgotten elements keep their record in
    // m_element_refs, so an id is not given out again for another element.
    const UInt32 id = m_element_refs.empty() ? 1 : m_element_refs.rbegin()->first + 1;
    if (id == 0) KZR_THROW(LayoutException, "id != 0", "No identifier is left for an element reference");
    ElementReferenceRef reference = std::make_shared<ElementReference>(ElementReference{element, id});
    m_element_refs[id] = reference;
    m_element_ids[element] = id;
    return reference;
}

void SimpleFlowDocument::ForgetElementReference(const iContentElement* element) noexcept {
    // Holders keep their reference; it no longer names the deleted element.
    const auto known = m_element_ids.find(element);
    if (known == m_element_ids.end()) return;
    const auto reference = m_element_refs.find(known->second);
    if (reference != m_element_refs.end() && reference->second) reference->second->m_element = nullptr;
    // Dropping the address matters because the allocator may place a new element there, which must
    // get a reference of its own and not the old one.
    m_element_ids.erase(known);
}

}  // namespace kzr::Layout
