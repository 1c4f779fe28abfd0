// Links, anchors, the outline and page-count fields of the flow output.
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Layout/Stream/RunInfoSink.h"
#include "PDF/Action.h"
#include "PDF/Annot.h"
#include "PDF/Annots/Link.h"
#include "PDF/BookmarkImport.h"
#include "PDF/Bookmark.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/GState.h"
#include "PDF/Destination.h"
#include "PDF/Font/FontForRequest.h"
#include "PDF/Font/FontRequestFromPdf.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/Layout/StructTree.h"
#include "PDF/Page.h"
#include "PDF/PDFDoc.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/ObjBuilder.h"
#include "SDF/StructTree.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {

namespace {

// The decimal number that is all of the text (an optional sign, digits), in
// 32 bits; false for anything else.
bool LinkParseInt32(StringRef text, Int32& out) {
    // Eleven characters are the longest 32-bit value, "-2147483648", so the limit also keeps the
    // 64-bit sum below far from overflow: "99999999999" still fits in it and is refused by the
    // range check at the end. On each failure out keeps what the caller put there.
    if (text.empty() || text.size() > 11) return false;
    UInt32 i = 0;
    const bool negative = text[0] == '-';
    if (negative || text[0] == '+') i = 1;
    // A sign alone, "-" or "+", has no digits and is refused here; without this the loop would not
    // run and the text would read as 0.
    if (i >= text.size()) return false;
    Int64 value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<Int32>::min() || value > std::numeric_limits<Int32>::max()) return false;
    out = static_cast<Int32>(value);
    return true;
}

}  // namespace

// Notes the target, page and tag of the link now opening; the annotation itself comes later, from
// the records that WriteLinks goes through. An "@" target is an anchor id, so "@12" gives 12,
// while any other text leaves the id at 0, which WriteLinkRecord takes as the mark of a URI.
void FlowToPDFStream::OpenLink(StringRef target) {
    EnsureTextOutput();
    OpenLinkArea();
    Int32 id = 0;
    // "@x" or "@99999999999" does not parse, so the id is 0 and the whole text, "@" included, is
    // handled as a URI.
    if (!target.empty() && target[0] == '@' && !LinkParseInt32(target.SubStr(1), id)) id = 0;
    m_link_target_id = id;
    if (StringRef(m_link_target) != target) m_link_target = target.ToString();
    // Until a font says otherwise; a font already set keeps its extent.
    if (!m_font_metrics_known) {
        m_line_height = 12.0;
        m_descent = 3.0;
    }
    m_link_page = GetCurrentPage();
    m_link_has_target = true;
    // The layout opens a link's tag right before its signal.
    const Layout::StructElement* top = GetStructTree().Top();
    // The address serves as an identity until ResolveLinkOwners trades it for the written
    // structure element. A top element that is no link leaves the owner null, and the annotation
    // then joins no structure.
    m_link_owner = top && top->IsLink() ? top : nullptr;
}

// Keeps the owner addresses right when the layout replaces a paragraph element by the link inside
// it. An owner that named the paragraph has lost its element and becomes null; one that named the
// link must now name the paragraph's place. All three holders of owners are gone through: pending
// records, deferred records and the link still open.
void FlowToPDFStream::MoveLinkOwners(const void* place, const void* child) noexcept {
    // The paragraph at `place` is gone and its link moved in.
    auto move = [&](const void*& owner) {
        // The two tests belong in one if/else chain: each owner is changed once at most, by the
        // value it had on entry.
        if (owner == place) owner = nullptr;
        else if (owner == child) owner = place;
    };
    for (FlowLinkRecord& record : m_pending_links) move(record.owner);
    for (auto& entry : m_deferred_links) {
        for (FlowLinkRecord& record : entry.second) move(record.owner);
    }
    move(m_link_owner);
}

// Swaps each record's tag address for the structure element written for it. It has to run while
// FindWrittenElement can still match the page's tags, because the addresses mean nothing once
// those nodes are gone.
void FlowToPDFStream::ResolveLinkOwners() {
    auto resolve = [&](FlowLinkRecord& record) {
        if (record.owner && !record.struct_element) record.struct_element = FindWrittenElement(record.owner);
        // Cleared even when no element was found, so a later tag that happens to get the same
        // address cannot be mistaken for this link's owner.
        record.owner = nullptr;
    };
    for (FlowLinkRecord& record : m_pending_links) resolve(record);
    for (auto& entry : m_deferred_links) {
        for (FlowLinkRecord& record : entry.second) resolve(record);
    }
    // A link element that closed goes with the page's nodes.
    if (m_link_owner && !GetStructTree().IsOpen(*static_cast<const Layout::StructElement*>(m_link_owner)))
        m_link_owner = nullptr;
}

// Ties an annotation into the structure tree in both directions: the element gets an object
// reference (OBJR) to the annotation among its kids, and the parent tree gets an entry leading
// from the annotation back to the element. A record without an element, or a document without a
// structure root, is left untagged.
void FlowToPDFStream::AttachLinkToStructure(const FlowLinkRecord& record, SDF::Obj* annot, SDF::Obj* page) {
    if (!record.struct_element || !annot || !mp_struct_root) return;
    SDF::Obj* kids = SDF::MakeKidArray(*record.struct_element);
    auto* reference = new SDF::Dict();
    kids->PushBack(reference);
    SDF::PutName(*reference, "Type", "OBJR");
    reference->Put(SDF::Name("Obj"), annot);
    if (page) reference->Put(SDF::Name("Pg"), page);
    SDF::AddParentTreeEntry(*mp_struct_root, record.struct_element, annot);
}

// Splits the text at its first comma into the provisional text and a number added to the page
// count: "0,2" gives the text "0" and the offset 2. Without a comma the whole text is the format
// and the offset is 0, and so it is when the part after the comma is no number.
// PlacePageNumberField uses both values.
void FlowToPDFStream::RequestPageCountField(StringRef text) {
    EnsureTextOutput();
    StringRef format = text;
    Int32 offset = 0;
    for (UInt32 i = 0; i < text.size(); ++i) {
        if (text[i] != ',') continue;
        format = text.SubStr(0, i);
        if (!LinkParseInt32(text.SubStr(i + 1), offset)) offset = 0;
        break;
    }
    m_page_count_format = format.ToString();
    m_page_count_offset = offset;
    m_has_page_count_override = true;
}

// Stores the pen position under the anchor's id, for links and for the outline. Id 0 is refused
// because a link record uses it to mean a URI, and of two tags with one id the first stays. An
// anchor without a trailer gets no title; links can still reach it, but BuildOutline passes over
// it.
void FlowToPDFStream::RecordAnchor(const Layout::TagDescriptor& tag) {
    Int32 id = 0;
    if (!LinkParseInt32(tag.second_part, id) || id == 0) return;
    if (m_anchors.count(id)) return;
    EnsureTextOutput();
    FlowAnchor anchor;
    anchor.page = static_cast<Int32>(GetCurrentPage());
    anchor.x = GetPenX();
    anchor.y = GetPenY();
    if (!tag.trailer.empty()) {
        anchor.title = tag.trailer.ToString();
        Int32 level = 0;
        // "H1" gives level 0 and "H3" level 2. The number parser accepts a sign, so the character
        // after the H is checked as well, or "H+2" would count as a heading. Names such as "H0" or
        // "P" fall to the other branch, level 0 marked as no heading, which BuildOutline gathers
        // in a group of its own.
        if (tag.name.size() >= 2 && tag.name[0] == 'H' && LinkParseInt32(tag.name.SubStr(1), level) && level >= 1 &&
            tag.name[1] != '+' && tag.name[1] != '-') {
            anchor.level = level - 1;
        } else {
            anchor.level = 0;
            anchor.not_heading = true;
        }
    }
    mp_last_anchor = &m_anchors.emplace(id, std::move(anchor)).first->second;
}

// Finds the page object for a 1-based number, taking 0 and below as page 1. The handler's own
// pages are asked first, then the document's page list; a number past the end gives null, which
// the callers treat as no destination or no place for the annotation.
SDF::Obj* FlowToPDFStream::AnchorPage(Int32 page) const {
    const UInt32 number = page <= 0 ? 1u : static_cast<UInt32>(page);
    if (SDF::Obj* obj = GetPageObj(number)) return obj;
    KZR_VERIFY(mp_doc, "The flow output has no document");
    if (static_cast<Int64>(number) > PDFDoc::GetPageCount(*mp_doc)) return nullptr;
    return PDFDoc::GetPage(*mp_doc, static_cast<int>(number)).GetSDFObj();
}

SDF::Obj* FlowToPDFStream::MakeAnchorDestination(const FlowAnchor& anchor) const {
    SDF::Obj* page = AnchorPage(anchor.page);
    if (!page) return nullptr;
    // A zoom of 0 in an XYZ destination tells the viewer to keep its current zoom.
    return IMPL_KZR_DestinationCreateXYZ(page, anchor.x, anchor.y, 0);
}

// Turns one record into a link annotation, or puts it off. An anchor id not met yet moves a copy
// of the record to the deferred list and writes nothing; WriteLinks comes back to it. If the
// anchor is known but its page is not found, the annotation is still made, without an action and
// with the target text as its contents.
void FlowToPDFStream::WriteLinkRecord(const FlowLinkRecord& record) {
    KZR_VERIFY(mp_doc, "The flow output has no document");
    SDF::Obj* action = nullptr;
    if (record.target_id != 0) {
        const auto anchor = m_anchors.find(record.target_id);
        if (anchor == m_anchors.end()) {
            m_deferred_links[record.target_id].push_back(record);
            return;
        }
        SDF::Obj* dest = MakeAnchorDestination(anchor->second);
        if (dest) action = Action::CreateGoto(dest);
    } else {
        action = SDF::SDFDoc::CreateIndirectDict(*mp_doc);
        SDF::PutName(*action, "S", "URI");
        SDF::PutString(*action, "URI", record.target.data(), static_cast<UInt32>(record.target.size()));
    }
    SDF::Obj* page = AnchorPage(static_cast<Int32>(record.page));
    if (!page) return;
    const PDF::Rect rect(record.x, record.y, record.x + record.width, record.y + record.height);
    Annots::Link link(Annot::Create(*mp_doc, Annot::e_Link, rect));
    if (action) link.SetAction(Action(action));
    if (record.target_id == 0 || !action) link.SetContents(UString(StringRef(record.target)));
    BorderStyle border = link.GetBorderStyle();
    // A link annotation without border settings is drawn with a line one unit wide, so the width
    // is set to 0 explicitly.
    border.m_width = 0;
    link.SetBorderStyle(border);
    Page::AnnotPushBack(page, link);
    AttachLinkToStructure(record, link.GetSDFObj(), page);
}

// Writes the links that can be written now. The deferred ones come first, for anchors met since
// the last call; then the pending ones, of which those still lacking an anchor join the deferred
// list through WriteLinkRecord. In this order a record put off here is not looked at twice in one
// call.
void FlowToPDFStream::WriteLinks() {
    for (auto it = m_deferred_links.begin(); it != m_deferred_links.end();) {
        if (!m_anchors.count(it->first)) {
            ++it;
            continue;
        }
        // The records are taken out and the entry erased before any is written, since
        // WriteLinkRecord may itself add to the deferred map.
        const std::vector<FlowLinkRecord> records = std::move(it->second);
        it = m_deferred_links.erase(it);
        for (const FlowLinkRecord& record : records) WriteLinkRecord(record);
    }
    std::vector<FlowLinkRecord> pending = std::move(m_pending_links);
    // A moved-from vector has no promised contents, so it is emptied explicitly before new records
    // can be added.
    m_pending_links.clear();
    for (const FlowLinkRecord& record : pending) WriteLinkRecord(record);
}

void FlowToPDFStream::WriteUnresolvedLinks() {
    // A link whose anchor never came keeps its area (without a destination)
    // and is reported, so the broken reference can be found.
    for (const auto& entry : m_deferred_links) {
        for (const FlowLinkRecord& record : entry.second) {
            SDF::Obj* page = AnchorPage(static_cast<Int32>(record.page));
            if (page) {
                const PDF::Rect rect(record.x, record.y, record.x + record.width, record.y + record.height);
                Annots::Link link(Annot::Create(*mp_doc, Annot::e_Link, rect));
                link.SetContents(UString(StringRef(record.target)));
                BorderStyle border = link.GetBorderStyle();
                border.m_width = 0;
                link.SetBorderStyle(border);
                Page::AnnotPushBack(page, link);
                AttachLinkToStructure(record, link.GetSDFObj(), page);
            }
        }
        // One warning per missing anchor, not per link: it gives the number of links and the page
        // of the first one. The buffer holds the message even with all three numbers at their
        // longest.
        if (mp_run_info) {
            char message[96];
            std::snprintf(message, sizeof(message), "Link to the missing anchor %d (%u times) on page %u",
                          entry.first, static_cast<unsigned>(entry.second.size()),
                          entry.second.empty() ? 0u : entry.second.front().page);
            mp_run_info->ReportText(message, 2, __LINE__, __FILE__, Layout::RunInfoSink::kWarning);
        }
    }
    m_deferred_links.clear();
}

// Writes the field's text into its form. The first call creates the form; later calls begin on the
// same object, so pages that already place it show the new text without being touched. The font is
// made from the request on first use and then kept for the rewrite.
void FlowToPDFStream::WritePageCountForm(PageCountField& field) {
    KZR_VERIFY(mp_doc, "The flow output has no document");
    if (field.font_pending || field.font.IsEmpty()) {
        Font made;
        field.font = Fnt::CreateFontForRequest(made, *mp_doc, field.request, StringRef(), 0);
        field.font_pending = false;
    }
    ElementWriter writer;
    if (!field.form) writer.Begin(*mp_doc, true);
    else writer.Begin(field.form, nullptr);
    ElementBuilder builder;
    writer.WriteElement(builder.CreateTextBeginWithFont(field.font, field.font_size));
    const UString text(StringRef(field.text));
    writer.WriteElement(builder.CreateUnicodeTextRun(text.CGetBuffer(), text.GetLength()));
    writer.WriteElement(builder.CreateTextEnd());
    SDF::Obj* form = writer.End();
    KZR_VERIFY(form, "The page-count form was not written");
    SDF::Obj* box = SDF::PutArray(*form, "BBox");
    SDF::PushBackNumber(*box, 0);
    SDF::PushBackNumber(*box, 0);
    SDF::PushBackNumber(*box, GetPageWidth());
    SDF::PushBackNumber(*box, GetPageHeight());
    SDF::PutName(*form, "Subtype", "Form");
    SDF::PutName(*form, "Type", "XObject");
    field.form = form;
}

// Places the page count at the pen as a form shared by all fields with the same font request, size
// and offset. What it shows at first is the provisional format; RewritePageCountFields later puts
// the real number into the shared form.
void FlowToPDFStream::PlacePageNumberField() {
    const FontRequest request =
        m_text.m_font.IsEmpty() || !m_text.m_font.GetImpl() ? FontRequest() : FontRequestFromPdfFont(*m_text.m_font.GetImpl());
    PageCountField* field = nullptr;
    for (PageCountField& f : m_page_number_fields) {
        if (f.font_size == m_text.m_font_size && f.request == request && f.offset == m_page_count_offset) {
            field = &f;
            break;
        }
    }
    if (!field) {
        m_page_number_fields.emplace_back();
        field = &m_page_number_fields.back();
        field->request = request;
        field->font_size = m_text.m_font_size;
        field->offset = m_page_count_offset;
    }
    // The form must exist before it is placed below, so a new field is written at once, and a
    // field reused with another format is written again.
    if (field->text != m_page_count_format || !field->form) {
        field->text = m_page_count_format;
        WritePageCountForm(*field);
    }
    // PDF allows neither a form nor a graphics state save between the begin and end of a text
    // object, so the open one is closed first.
    m_text.CloseTextObject();
    ElementBuilder& builder = GetBuilder();
    ElementWriter& writer = GetWriter();
    // The same builder saves and restores, so the placement's transform
    // ends with the form and nothing after it moves.
    writer.WriteElement(builder.CreateSaveState());
    Element& form = builder.CreateXObject(field->form);
    form.GetGState().SetLocalTransform(1, 0, 0, 1, GetPenX(), GetPenY());
    writer.WriteElement(form);
    writer.WriteElement(builder.CreateGroupEnd());
}

void FlowToPDFStream::RewritePageCountFields() {
    for (PageCountField& field : m_page_number_fields) {
        // The sum is made in 64 bits, so a large offset cannot overflow: 10 pages and an offset of
        // 2 give "12". A form that already shows this text is left alone.
        const std::string text = std::to_string(static_cast<Int64>(GetPageCount()) + field.offset);
        if (text == field.text && field.form) continue;
        field.text = text;
        WritePageCountForm(field);
    }
}

// Builds the outline from the titled anchors, hanging each heading by its level against the one
// before. H1, H2, H3, H2 gives levels 0, 1, 2, 1: the first goes to the top, the next two each
// become a child of the one before, and the last follows the earlier H2 as its sibling, found in
// by_level. Titled anchors that are no headings are held back for a closing group.
void FlowToPDFStream::BuildOutline() {
    KZR_VERIFY(mp_doc, "The flow output has no document");
    auto new_item = [&](const FlowAnchor& anchor) {
        SDF::Obj* item = SDF::SDFDoc::CreateIndirectDict(*mp_doc);
        SDF::PutText(*item, "Title", UString(StringRef(anchor.title)));
        if (SDF::Obj* dest = MakeAnchorDestination(anchor)) IMPL_KZR_BookmarkSetAction(item, Action::CreateGoto(dest));
        return item;
    };
    std::vector<const FlowAnchor*> unlisted;
    std::map<Int32, SDF::Obj*> by_level;
    Int32 previous_level = -1;
    SDF::Obj* previous = nullptr;
    for (const auto& entry : m_anchors) {
        const FlowAnchor& anchor = entry.second;
        if (anchor.title.empty()) continue;
        if (anchor.level == 0 && anchor.not_heading) {
            unlisted.push_back(&anchor);
            continue;
        }
        const Int32 level = anchor.level;
        SDF::Obj* item = new_item(anchor);
        if (level == 0) {
            // A new top heading forgets the deeper ones, or a later H2 could be hung beside an H2
            // of the chapter before.
            by_level.clear();
            AddTopLevelOutlineItem(*mp_doc, item);
        } else if (previous_level < 0 || !previous) {
            AddTopLevelOutlineItem(*mp_doc, item);
        } else if (level > previous_level) {
            IMPL_KZR_BookmarkAddChild(previous, item);
        } else if (level == previous_level) {
            IMPL_KZR_BookmarkAddNext(previous, item);
        } else {
            const auto at = by_level.find(level);
            // Going back to a level not seen since the last top heading, as in H1, H3, H2, finds
            // no sibling, and the item goes to the top level.
            if (at != by_level.end() && at->second) IMPL_KZR_BookmarkAddNext(at->second, item);
            else AddTopLevelOutlineItem(*mp_doc, item);
        }
        by_level[level] = item;
        previous_level = level;
        previous = item;
    }
    // The group is made only when it has children, so a document of headings alone gets no empty
    // "Bookmarks" entry.
    if (unlisted.empty()) return;
    SDF::Obj* group = SDF::SDFDoc::CreateIndirectDict(*mp_doc);
    SDF::PutText(*group, "Title", UString(StringRef("Bookmarks")));
    AddTopLevelOutlineItem(*mp_doc, group);
    for (const FlowAnchor* anchor : unlisted) IMPL_KZR_BookmarkAddChild(group, new_item(*anchor));
}

}  // namespace kzr::PDF
