/*
 * Holds one document section: its scalar settings, columns, line numbering, note properties, and
 * up to six header and footer sections in slots by kind and page variant. Slots hold counted
 * references to separate content roots, so several sections can share one header, and only body
 * sections fill them through the property and creation paths. Loading goes through SetProperty for
 * plain values and GetNodePropertyTarget for nested objects, and WriteSectionProperties is the
 * writing counterpart. A clone shares its source's headers and footers and stays linked to the
 * source, with both ends recording the link.
 */
#include "Layout/Paginate/DocumentSection.h"

#include <algorithm>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Paginate/MutableSection.h"
#include "Layout/Paginate/PaginationDescription.h"

namespace kzr::Layout {

namespace {

// Combined with the content node type in GetHeaderFooter to recognise a root that is a section.
constexpr ElementTypeId kSectionBits = 0x400000;

// A range test, so the six header and footer ids must stay contiguous, with first-page header
// lowest and even-page footer highest.
bool IsHeaderFooterId(UInt16 id) noexcept {
    return id >= SectionPropertyId::kHeaderFirstPage && id <= SectionPropertyId::kFooterEvenPage;
}

// Header ids first, in the order written: first, even, odd.
constexpr UInt16 kHeaderFooterWriteOrder[6] = {
    SectionPropertyId::kHeaderFirstPage, SectionPropertyId::kHeaderEvenPage, SectionPropertyId::kHeaderOddPage,
    SectionPropertyId::kFooterFirstPage, SectionPropertyId::kFooterEvenPage, SectionPropertyId::kFooterOddPage};

}  // namespace

DocumentSection::DocumentSection(iContentNodeBase& parent) : iSection(parent) {}

DocumentSection::DocumentSection(iResourceProvider& provider) : iSection(provider) {}

DocumentSection::~DocumentSection() {
    // Takes this section out of its source's list, which would otherwise keep a pointer to a
    // destroyed object.
    SetLinkedSection(nullptr);
    // Clears the pointers directly. Calling SetLinkedSection on each would erase from the very
    // list being walked.
    for (DocumentSection* linked : m_linked_from) linked->m_linked_section = nullptr;
    if (m_floating_box) {
        iContentElement* box = m_floating_box;
        // The member is cleared before the box is destroyed, so nothing that runs during the
        // destruction can reach the box through this section.
        m_floating_box = nullptr;
        DestroyContentElement(box, GetAllocator());
    }
    m_name.clear();
    m_endnote_properties.reset();
    m_footnote_properties.reset();
    m_line_numbering.reset();
    while (!m_columns.empty()) m_columns.pop_back();
    // Releases the references from the last slot to the first. A header or footer that another
    // section also refers to lives on.
    for (int kind = 1; kind >= 0; --kind)
        for (int variant = 2; variant >= 0; --variant) m_slots[kind][variant].reset();
}

// Null and nodes of other types both answer null, so callers can pass a node without testing it
// first; the cast is valid only after the type check.
const DocumentSection* DocumentSection::FromNode(const iContentNode* node) {
    if (!node || !IsKindOf(node->GetNodeTypeId(), kTypeId)) return nullptr;
    return static_cast<const DocumentSection*>(node);
}

DocumentSection* DocumentSection::FromNode(iContentNode* node) {
    if (!node || !IsKindOf(node->GetNodeTypeId(), kTypeId)) return nullptr;
    return static_cast<DocumentSection*>(node);
}

// Doesn't reject foreign ids: anything outside the footer range counts as a header, and anything
// neither odd nor even as the first page. Callers must therefore pass one of the six header and
// footer ids, as SetProperty ensures with IsHeaderFooterId.
void DocumentSection::SlotOf(UInt16 id, Int32& kind, Int32& variant) noexcept {
    kind = (id >= SectionPropertyId::kFooterFirstPage && id <= SectionPropertyId::kFooterEvenPage) ? 2 : 1;
    switch (id) {
    case SectionPropertyId::kHeaderOddPage:
    case SectionPropertyId::kFooterOddPage: variant = eOddPages; break;
    case SectionPropertyId::kHeaderEvenPage:
    case SectionPropertyId::kFooterEvenPage: variant = eEvenPages; break;
    default: variant = eFirstPage; break;
    }
}

// Kinds and variants count from 1 and the array from 0, so kind 2 with variant 3 is m_slots[1][2].
ContentRootRef& DocumentSection::Slot(Int32 kind, Int32 variant) {
    KZR_LAYOUT_ASSERT((kind == 1 || kind == 2) && variant >= 1 && variant <= 3);
    return m_slots[kind - 1][variant - 1];
}

const ContentRootRef& DocumentSection::Slot(Int32 kind, Int32 variant) const {
    KZR_LAYOUT_ASSERT((kind == 1 || kind == 2) && variant >= 1 && variant <= 3);
    return m_slots[kind - 1][variant - 1];
}

// Null covers three cases: an empty slot, a reference whose root is gone, and a root that isn't a
// section. The pointer owns nothing; the slot's reference is what this section holds on the
// target.
DocumentSection* DocumentSection::GetHeaderFooter(Int32 kind, Int32 variant) const {
    const ContentRootRef& slot = Slot(kind, variant);
    if (!slot || !slot->mp_root) return nullptr;
    if (!IsKindOf(slot->mp_root->GetNodeTypeId(), TypeId::kContentNode | kSectionBits)) return nullptr;
    return FromNode(slot->mp_root);
}

ContentRootRef DocumentSection::GetHeaderFooterRef(Int32 kind, Int32 variant) const { return Slot(kind, variant); }

// Replaces the slot without looking at the kind of section or the target. The checks against
// cycles sit in the callers, so a new caller has to make them too.
void DocumentSection::SetHeaderFooterRef(Int32 kind, Int32 variant, ContentRootRef ref) {
    Slot(kind, variant) = std::move(ref);
}

void DocumentSection::ClearHeaderFooter(Int32 kind, Int32 variant) { Slot(kind, variant).reset(); }

DocumentSection* DocumentSection::CreateHeaderFooter(Int32 kind, Int32 variant) {
    // Repeated calls hand back the same section, so to get a fresh one the slot must be cleared
    // first, as GetNodePropertyTarget does.
    if (DocumentSection* existing = GetHeaderFooter(kind, variant)) return existing;
    // Headers of headers would let slots refer to each other in a cycle.
    if (m_section_kind != eBodySection || !mp_provider) return nullptr;
    DocumentSection* made = NewRootNode<DocumentSection>(*mp_provider);
    made->SetSectionKind(kind);
    ContentRootRef ref;
    // Until registration succeeds no reference owns the new node, so a failure has to destroy it
    // here. Afterwards the reference is responsible for it.
    try {
        ref = mp_provider->RegisterContentRoot(made);
    } catch (...) {
        DestroyRootNode(made);
        throw;
    }
    Slot(kind, variant) = std::move(ref);
    return made;
}

ContentRootRef DocumentSection::GetHeaderFooterRefById(UInt16 id) const {
    Int32 kind = 0, variant = 0;
    SlotOf(id, kind, variant);
    return GetHeaderFooterRef(kind, variant);
}

void DocumentSection::SetHeaderFooterRefById(UInt16 id, ContentRootRef ref) {
    Int32 kind = 0, variant = 0;
    SlotOf(id, kind, variant);
    SetHeaderFooterRef(kind, variant, std::move(ref));
}

DocumentSection* DocumentSection::HeaderOrFooterFor(Int32 kind, UInt32 layout_mode, Int32 display_page,
                                                    Int32 page_index) const {
    // Mode 2 goes by the displayed number, other modes by the position. For the page at index 0
    // displayed as 5, mode 2 doesn't treat it as first, and the others do.
    bool not_first = layout_mode == 2 ? display_page != 1 : page_index != 0;
    if (!not_first) {
        // A missing first-page variant isn't an empty header: the page falls through to the odd or
        // even one.
        if (DocumentSection* first = GetHeaderFooter(kind, eFirstPage)) return first;
        not_first = true;
    }
    // The parity gives the variant directly: page 5 gives 1 | 2 = 3, the odd slot, and page 4
    // gives 0 | 2 = 2, the even slot. There is no further fallback, so an even page without an
    // even variant gets null.
    return GetHeaderFooter(kind, (display_page & 1) | 2);
}

DocumentSection* DocumentSection::HeaderFor(UInt32 layout_mode, Int32 display_page, Int32 page_index) const {
    return HeaderOrFooterFor(eHeaderSection, layout_mode, display_page, page_index);
}

DocumentSection* DocumentSection::FooterFor(UInt32 layout_mode, Int32 display_page, Int32 page_index) const {
    return HeaderOrFooterFor(eFooterSection, layout_mode, display_page, page_index);
}

iLineNumbering& DocumentSection::GetOrCreateLineNumbering() {
    if (!m_line_numbering) {
        // Set up fully in a local before it is stored, so an exception on the way leaves the
        // section without line numbering instead of with a half-made one.
        auto numbering = std::make_unique<LineNumbering>();
        numbering->SetStyle(GetStyleManager().NewParagraphStyle());
        numbering->SetFormat("{{#}}");
        m_line_numbering = std::move(numbering);
    }
    return *m_line_numbering;
}

iFootnoteEndnoteProperties& DocumentSection::GetOrCreateFootnoteProperties() {
    // The constructor argument tells the two apart: false for footnotes here, true for endnotes
    // below.
    if (!m_footnote_properties) m_footnote_properties = std::make_unique<FootnoteEndnoteProperties>(false);
    return *m_footnote_properties;
}

iFootnoteEndnoteProperties& DocumentSection::GetOrCreateEndnoteProperties() {
    if (!m_endnote_properties) m_endnote_properties = std::make_unique<FootnoteEndnoteProperties>(true);
    return *m_endnote_properties;
}

// The pointer leads into the section's own vector and holds only until the columns are next
// changed. With no columns it is null and `count` is 0.
const Column* DocumentSection::GetColumns(UInt32& count) const {
    count = static_cast<UInt32>(m_columns.size());
    return m_columns.empty() ? nullptr : m_columns.data();
}

// Replaces the whole list; a null pointer with count 0 empties it, which is how SetProperty clears
// the columns. The limit is tested before anything changes.
void DocumentSection::SetColumns(const Column* columns, UInt32 count) {
    if (count > kMaxColumns)
        ::kzr::Common::ReportText<::kzr::Common::BadAllocException>(
            KZR_SITE("GrowHeapArray(UInt32 old_size, UInt32 new_size)", KZR_FUNCTION),
            "new_size is over the maximum capacity of AlignedBuffer.", 0);
    // Copies first: `columns` may be this section's own.
    std::vector<Column> copies(columns, columns + count);
    while (!m_columns.empty()) m_columns.pop_back();
    m_columns = std::move(copies);
}

Column& DocumentSection::AddColumn() {
    if (m_columns.size() >= kMaxColumns)
        ::kzr::Common::ReportText<::kzr::Common::BadAllocException>(
            KZR_SITE("GrowHeapArray(UInt32 old_size, UInt32 new_size)", KZR_FUNCTION),
            "new_size is over the maximum capacity of AlignedBuffer.", 0);
    // Growing the vector may move its elements, so a column reference obtained earlier must not be
    // used after another column is added.
    m_columns.emplace_back();
    return m_columns.back();
}

Column& DocumentSection::AddColumn(bool separator, double width, double space_after) {
    Column& column = AddColumn();
    column = Column(separator, width, space_after);
    return column;
}

// Takes ownership of the box: it is destroyed when another replaces it or when the section goes.
// Setting the same box again must not destroy it, hence the comparison; null just removes the
// current one.
void DocumentSection::SetFloatingBox(iContentElement* box) {
    if (m_floating_box && m_floating_box != box) DestroyContentElement(m_floating_box, GetAllocator());
    m_floating_box = box;
}

std::string DocumentSection::PageBreakMark(Int32 page_break_type) {
    static const char* const kMarks[5] = {"Section Break (Next Page)", "Section Break (Odd Page)",
                                          "Section Break (Even Page)", "Section Break (Continuous)",
                                          "Section Break (Next Column)"};
    // Types run from 1 to 5, so 2 picks the odd page text at index 1. Anything else gets the
    // general text, which keeps its ordinary space.
    if (page_break_type < 1 || page_break_type > 5) return "Section Break";
    std::string mark;
    for (const char* c = kMarks[page_break_type - 1]; *c; ++c) {
        // Each space becomes U+00A0, written as its two UTF-8 bytes, so the mark can't be broken
        // across lines.
        if (*c == ' ')
            mark += "\xC2\xA0";
        else
            mark += *c;
    }
    return mark;
}

bool DocumentSection::SetProperty(UInt16 id, const PropertyValue& value, Int32 index) {
    switch (id) {
    case SectionPropertyId::kName: SetName(value.AsString()); return true;
    case SectionPropertyId::kVerticalJustification:
        // Only the low byte is kept, so 257 is stored as 1.
        SetVerticalJustification(static_cast<UInt8>(value.AsInt32() & 0xFF));
        return true;
    case SectionPropertyId::kDisplayRtl: SetDisplayRtl(value.AsBool()); return true;
    case SectionPropertyId::kPageBreakType: SetPageBreakType(value.AsInt32()); return true;
    case SectionPropertyId::kBorderArea: SetBorderArea(value.AsInt32()); return true;
    case SectionPropertyId::kBorderRule: SetBorderRule(value.AsInt32()); return true;
    // For columns and the three nested objects below, the value itself is ignored and the call
    // only removes what is there. Their content arrives through GetNodePropertyTarget.
    case SectionPropertyId::kColumns: SetColumns(nullptr, 0); return true;
    case SectionPropertyId::kLineNumbering: RemoveLineNumbering(); return true;
    case SectionPropertyId::kFootnoteProperties: RemoveFootnoteProperties(); return true;
    case SectionPropertyId::kEndnoteProperties: RemoveEndnoteProperties(); return true;
    default: break;
    }
    if (IsHeaderFooterId(id)) {
        if (value.GetKind() == PropertyValue::eEmpty) {
            SetHeaderFooterRefById(id, nullptr);
            return true;
        }
        // A number is the id of a registered object, matching what WriteSectionProperties puts out
        // under kHeadersByReference. Values of other kinds are looked up as id 0.
        const UInt32 object_id = value.GetKind() == PropertyValue::eNumber ? value.AsUInt32() : 0;
        ContentRootRef found = mp_provider ? mp_provider->FindObjectById(object_id) : nullptr;
        // Only body sections keep headers and footers (no slot cycles), and a
        // section is never its own header.
        if (found && m_section_kind == eBodySection && found->mp_root != this)
            SetHeaderFooterRefById(id, std::move(found));
        return true;
    }
    return iSection::SetProperty(id, value, index);
}

iSettableProperties* DocumentSection::GetNodePropertyTarget(UInt16 id) {
    switch (id) {
    // Each call appends a column, so reading an array asks once per element, and columns already
    // present stay unless cleared before.
    case SectionPropertyId::kColumns: return &AddColumn();
    case SectionPropertyId::kLineNumbering: return &GetOrCreateLineNumbering();
    case SectionPropertyId::kFootnoteProperties: return &GetOrCreateFootnoteProperties();
    case SectionPropertyId::kEndnoteProperties: return &GetOrCreateEndnoteProperties();
    case SectionPropertyId::kSectionDescription:
        // The description belongs to the provider's pagination data, looked up by this section, so
        // without a provider there is nothing to edit.
        return mp_provider ? &mp_provider->PaginationDescription().DescriptionForEdit(this) : nullptr;
    default: break;
    }
    if (IsHeaderFooterId(id)) {
        Int32 kind = 0, variant = 0;
        SlotOf(id, kind, variant);
        // Clearing first makes CreateHeaderFooter build a new section. Without it, loaded
        // properties would go into the existing header, which other sections may share.
        ClearHeaderFooter(kind, variant);
        return CreateHeaderFooter(kind, variant);
    }
    return iSection::GetNodePropertyTarget(id);
}

void DocumentSection::WriteNodeProperties(iTreeSerializer& serializer, UInt32 flags) const {
    WriteSectionProperties(serializer, flags, 0);
}

void DocumentSection::WriteSectionProperties(iTreeSerializer& out, UInt32 flags, UInt32 depth) const {
    // Each header or footer written in place adds one to the depth. The limit turns runaway
    // recursion into an exception before the stack is used up.
    if (depth > Limits::kMaxNesting)
        KZR_THROW(LayoutException, "depth <= Limits::kMaxNesting", "Headers and footers nest too deeply");
    // With kWriteAll, defaults are written and missing parts appear as null. Without it, values
    // equal to those tested below are left out, so a reader has to supply the same ones: break
    // type 1, border area 0, border rule 3, vertical justification 1.
    const bool all = (flags & WriteFlags::kWriteAll) != 0;
    if (all || !m_name.empty()) out.PutStringAtIndex(SectionPropertyId::kName, m_name);
    if (!m_columns.empty()) {
        out.StartArrayAtIndex(SectionPropertyId::kColumns);
        for (const Column& column : m_columns) {
            out.StartObject("");
            column.WriteProperties(out, 0);
            out.EndObject();
        }
        out.EndArray();
    } else if (all) {
        out.PutNullAtIndex(SectionPropertyId::kColumns);
    }
    if (all || m_page_break_type != 1) out.PutInt32AtIndex(SectionPropertyId::kPageBreakType, m_page_break_type);
    if (all || m_border_area != 0) out.PutInt32AtIndex(SectionPropertyId::kBorderArea, m_border_area);
    if (all || m_border_rule != 3) out.PutInt32AtIndex(SectionPropertyId::kBorderRule, m_border_rule);
    if (all || m_vertical_justification != 1)
        out.PutInt32AtIndex(SectionPropertyId::kVerticalJustification, m_vertical_justification);
    if (all || m_display_rtl) out.PutBoolAtIndex(SectionPropertyId::kDisplayRtl, m_display_rtl);

    for (const UInt16 id : kHeaderFooterWriteOrder) {
        Int32 kind = 0, variant = 0;
        SlotOf(id, kind, variant);
        if (flags & SectionWriteFlags::kHeadersByReference) {
            const ContentRootRef& slot = Slot(kind, variant);
            // Stays -1 for an empty slot or without a provider. Only positive ids are written, so
            // a target without one counts as missing.
            const Int64 object_id = slot && mp_provider ? mp_provider->ObjectId(slot->mp_root) : -1;
            if (object_id > 0)
                out.PutUInt32AtIndex(id, static_cast<UInt32>(object_id));
            else if (all)
                out.PutNullAtIndex(id);
            continue;
        }
        if (const DocumentSection* section = GetHeaderFooter(kind, variant)) {
            out.BeginNamedObjectAtIndex(kind == eHeaderSection ? "Header" : "Footer", id);
            // Written in place, a header shared by several sections is repeated in full under each
            // of them; only the by-reference form keeps the sharing visible.
            section->WriteSectionProperties(out, flags, depth + 1);
            out.EndNamedObject();
        } else if (all) {
            out.PutNullAtIndex(id);
        }
    }

    if (m_line_numbering) {
        out.StartObjectAtIndex(SectionPropertyId::kLineNumbering);
        m_line_numbering->WriteProperties(out, flags);
        out.EndObject();
    } else if (all) {
        out.PutNullAtIndex(SectionPropertyId::kLineNumbering);
    }
    const UInt16 note_ids[2] = {SectionPropertyId::kFootnoteProperties, SectionPropertyId::kEndnoteProperties};
    // Footnotes and endnotes differ only in id and source, so one loop serves both, and the two
    // arrays must keep the same order.
    const FootnoteEndnoteProperties* notes[2] = {m_footnote_properties.get(), m_endnote_properties.get()};
    for (int i = 0; i < 2; ++i) {
        if (notes[i]) {
            out.StartObjectAtIndex(note_ids[i]);
            notes[i]->WriteProperties(out, flags);
            out.EndObject();
        } else if (all) {
            out.PutNullAtIndex(note_ids[i]);
        }
    }

    // Fetched from the provider rather than from a member, the same place GetNodePropertyTarget
    // edits it.
    const iSectionDescription* description =
        mp_provider ? mp_provider->PaginationDescription().DescriptionOf(this) : nullptr;
    if (description) {
        out.BeginNamedObjectAtIndex("SStyle", SectionPropertyId::kSectionDescription);
        description->WriteProperties(out, flags);
        out.EndNamedObject();
    } else if (all) {
        out.PutNullAtIndex(SectionPropertyId::kSectionDescription);
    }

    // The base class's properties come last, after everything the section adds.
    iSection::WriteNodeProperties(out, flags);
}

// Visits this section first, then the headers, then the footers, in the order first, odd, even,
// which differs from the writing order. It goes one level deep, and a section held in two slots is
// visited twice.
void DocumentSection::VisitChildren(const std::function<void(DocumentSection&)>& visitor) {
    visitor(*this);
    for (const Int32 kind : {Int32(eHeaderSection), Int32(eFooterSection)})
        for (const Int32 variant : {Int32(eFirstPage), Int32(eOddPages), Int32(eEvenPages)})
            if (DocumentSection* section = GetHeaderFooter(kind, variant)) visitor(*section);
}

// Section kind, floating box and link are not copied here.
DocumentSection& DocumentSection::CopyFrom(const DocumentSection& source) {
    m_flags = source.m_flags;
    // Copies references, not content, so both sections then use the same headers and footers.
    // Header and footer sections take none over, which keeps slots from forming cycles.
    if (m_section_kind == eBodySection && &source != this) {
        for (Int32 variant = 1; variant <= 3; ++variant) {
            SetHeaderFooterRef(eHeaderSection, variant, source.GetHeaderFooterRef(eHeaderSection, variant));
            SetHeaderFooterRef(eFooterSection, variant, source.GetHeaderFooterRef(eFooterSection, variant));
        }
    }
    // These three are copied only when the source has them; otherwise the target keeps its own.
    if (source.m_line_numbering) GetOrCreateLineNumbering().CopyFrom(*source.m_line_numbering);
    if (source.m_footnote_properties) GetOrCreateFootnoteProperties().CopyFrom(*source.m_footnote_properties);
    if (source.m_endnote_properties) GetOrCreateEndnoteProperties().CopyFrom(*source.m_endnote_properties);
    m_page_break_type = source.m_page_break_type;
    m_border_area = source.m_border_area;
    SetColumns(source.m_columns.data(), static_cast<UInt32>(source.m_columns.size()));
    m_border_rule = source.m_border_rule;
    m_display_rtl = source.m_display_rtl;
    m_vertical_justification = source.m_vertical_justification;
    m_name = source.m_name;
    return *this;
}

void DocumentSection::SetLinkedSection(const DocumentSection* section) {
    // Besides saving work, this keeps the section from being entered twice in the same source's
    // list.
    if (section == m_linked_section) return;
    if (m_linked_section) {
        auto& from = m_linked_section->m_linked_from;
        from.erase(std::remove(from.begin(), from.end(), this), from.end());
    }
    m_linked_section = section;
    // The other section is const, yet its back list changes: the list is bookkeeping that lets its
    // destructor clear this pointer.
    if (section) section->m_linked_from.push_back(this);
}

iContentNode* DocumentSection::CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) {
    // Headers and footers are shared by every section that names them.
    if (m_section_kind != eBodySection) return this;
    DocumentSection* clone = target.AddChild<DocumentSection>(at);
    if (!clone) return nullptr;
    clone->CopyFrom(*this);
    // The clone finds its page geometry through the section it came from.
    clone->SetLinkedSection(this);
    // Runs last, when the clone already has its properties and its link.
    FinishClone(*clone, flags);
    return clone;
}

iMutableElement* DocumentSection::AsMutable(iMutableElement* previous, PaginationContext& context) {
    // The mutable section is made from this one, in the given context and after `previous`.
    return MutableSection::Make(context, previous, *this);
}

}  // namespace kzr::Layout
