// The structure side of the flow output: signals, tags and their boxes, the
// marked content of paths, the structure elements of a finished page and
// the comments of a page.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "Common/Options/JSONOptionsBase.h"
#include "Common/UTF8Repair.h"
#include "Common/UString.h"
#include "Common/WorkerVar.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Paginate/CommentXfdfExporter.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Layout/CommentExport.h"
#include "PDF/Layout/FlowStructElements.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/Layout/PageStructure.h"
#include "PDF/Layout/ReusableTableElement.h"
#include "PDF/Layout/StructKids.h"
#include "PDF/Layout/StructTree.h"
#include "PDF/Layout/TableRowStructure.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/Rect.h"
#include "PDF/Struct/SElement.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "SDF/StructTree.h"

namespace kzr::PDF {

namespace {

constexpr StringRef kURL = "{{URL}}";
constexpr StringRef kREF = "{{REF}}";
constexpr StringRef kURLEnd = "{{URL_END}}";
constexpr StringRef kREFEnd = "{{REF_END}}";
constexpr StringRef kVersion = "{{version}}";
constexpr StringRef kLang = "{{lang}}";
constexpr StringRef kMetadata = "{{metadata}}";
constexpr StringRef kNumberOfPages = "{{NumberOfPages";
constexpr StringRef kCommentArea = "{{comment_bb}}";
constexpr StringRef kComment = "{{comment}}";
constexpr StringRef kImageURI = "{{ImageURI}}";

Int32 Clamp32(Int64 v) noexcept {
    return static_cast<Int32>(std::clamp<Int64>(v, std::numeric_limits<Int32>::min(), std::numeric_limits<Int32>::max()));
}

void Unite(FlowToPDFStream::TagBox& box, Int64 x, Int64 y, Int64 w, Int64 h) noexcept {
    if (box.count == 0) {
        box.x = Clamp32(x);
        box.y = Clamp32(y);
        box.w = Clamp32(w);
        box.h = Clamp32(h);
    } else {
        const Int64 left = std::min<Int64>(box.x, x);
        const Int64 top = std::min<Int64>(box.y, y);
        const Int64 right = std::max<Int64>(Int64(box.x) + box.w, x + w);
        const Int64 bottom = std::max<Int64>(Int64(box.y) + box.h, y + h);
        box.x = Clamp32(left);
        box.y = Clamp32(top);
        box.w = Clamp32(right - left);
        box.h = Clamp32(bottom - top);
    }
    if (box.count < std::numeric_limits<UInt32>::max()) ++box.count;
}

std::string PageTagText(UInt32 page) { return "<<Page:" + std::to_string(page) + ":>>"; }

// Slot id of the page's parent-tree array, which grows with nulls.
void SetParentTreeSlot(SDF::Obj& nums, UInt32 id, SDF::Obj* element) {
    while (nums.Size() <= id) nums.PushBack(new SDF::Null());
    nums.EraseAt(id);
    nums.Insert(id, element);
}

}  // namespace

// ---------------------------------------------------------------------------
// Signals

void FlowToPDFStream::Signal(const StringRef& text) {
    if (text.StartsWith(kURL) || text.StartsWith(kREF)) {
        OpenLink(text.SubStr(kURL.size()));
        return;
    }
    if (text.StartsWith(kURLEnd) || text.StartsWith(kREFEnd)) {
        CloseLink();
        return;
    }
    if (text.StartsWith(kVersion)) {
        m_engine_version = text.SubStr(kVersion.size()).ToString();
        return;
    }
    if (text.StartsWith(kLang)) {
        m_language = text.SubStr(kLang.size()).ToString();
        return;
    }
    if (text.StartsWith(kMetadata)) {
        const WorkerVar meta = WorkerVar::FromJson(text.SubStr(kMetadata.size()));
        if (!meta.IsDict()) return;
        auto member = [&](const char* key) {
            const WorkerVar v = meta.GetByKey(StringRef(key));
            return v.GetType() == WorkerVar::e_string ? v.AsStdString() : std::string();
        };
        const std::string title = member("title");
        if (!title.empty()) {
            SetTitle(title);
            if (SDF::Obj* catalog = mp_doc->GetRoot()) {
                SDF::Obj* preferences = new SDF::Dict();
                catalog->Put(SDF::Name("ViewerPreferences"), preferences);
                SDF::PutBool(*preferences, "DisplayDocTitle", true);
            }
        }
        const std::string author = member("author");
        if (!author.empty()) SetAuthor(author);
        const std::string subject = member("subject");
        if (!subject.empty()) SetSubject(subject);
        const WorkerVar keywords = meta.GetByKey(StringRef("keywords"));
        if (keywords.AsArray()) {
            std::string joined;
            for (UInt32 i = 0; i < keywords.Size(); ++i) {
                const WorkerVar& word = keywords.At(i);
                if (word.GetType() == WorkerVar::e_string) joined += word.AsStdString();
            }
            if (!joined.empty()) SetKeywords(joined);
        }
        return;
    }
    if (text.StartsWith(kNumberOfPages) && text.size() >= kNumberOfPages.size() + 2 &&
        text.SubStr(text.size() - 2) == StringRef("}}")) {
        RequestPageCountField(text.SubStr(kNumberOfPages.size(), text.size() - kNumberOfPages.size() - 2));
        return;
    }
    if (text.StartsWith(kCommentArea) || text.StartsWith(kComment)) {
        HandleSignal(text);
        return;
    }
    if (text.StartsWith(kImageURI)) {
        m_image_uri = text.SubStr(kImageURI.size()).ToString();
        return;
    }
}

// ---------------------------------------------------------------------------
// Tags

void FlowToPDFStream::BeginTag(const StringRef& text) {
    const Layout::TagDescriptor tag = Layout::ParseTagDescriptor(text);
    if (tag.HasEntry()) RecordAnchor(tag);
    if (tag.HasEntry() && tag.name == "NonStruct") return;
    if (m_open_tags.size() >= Layout::Limits::kMaxNesting * 64) {
        // Far deeper than any layout nests: the tag is dropped, its end
        // matches nothing.
        return;
    }
    // What was drawn before belongs to the element around.
    if (IsPageOpen()) WritePendingPath();
    m_open_tags.push_back(text.ToString());
    if (m_struct_tree.OpenElement(tag) && !tag.IsPlacement() && IsPageOpen()) {
        // A block element starts a text object of its own.
        CloseOpenText();
        WritePendingPath();
    }
    m_current_box = &m_tag_boxes[m_open_tags.back()];
}

void FlowToPDFStream::EndTag(const StringRef& text) {
    const Layout::TagDescriptor tag = Layout::ParseTagDescriptor(text);
    if (tag.HasEntry() && tag.name == "NonStruct") return;
    if (IsPageOpen()) WritePendingPath();
    m_struct_tree.CloseElement(tag);
    if (m_open_tags.empty()) {
        m_current_box = nullptr;
        return;
    }
    const std::string closed = std::move(m_open_tags.back());
    m_open_tags.pop_back();
    if (m_open_tags.empty()) {
        m_current_box = nullptr;
        return;
    }
    m_current_box = &m_tag_boxes[m_open_tags.back()];
    const auto closed_box = m_tag_boxes.find(closed);
    if (closed_box != m_tag_boxes.end() && closed_box->second.count > 0 && &closed_box->second != m_current_box) {
        const TagBox box = closed_box->second;
        const UInt32 count = m_current_box->count;
        Unite(*m_current_box, box.x, box.y, box.w, box.h);
        m_current_box->count = std::max(count, 1u);
    }
}

void FlowToPDFStream::WidenTagBox(Int32 x, Int32 y, Int32 w, Int32 h) noexcept {
    if (m_current_box) Unite(*m_current_box, x, y, w, h);
}

void FlowToPDFStream::WidenTagBoxByArea(Int32 x, Int32 y, Int32 w, Int32 h) noexcept {
    if (!m_current_box) return;
    // The pen back in layout units from the top left of the page.
    const double px = std::clamp(std::nearbyint(GetPenX() * 40.0), -2147483648.0, 2147483647.0);
    const double py = std::clamp(std::nearbyint((GetPageHeight() - GetPenY()) * 40.0), -2147483648.0, 2147483647.0);
    Unite(*m_current_box, static_cast<Int64>(px) + x, static_cast<Int64>(py) + y, w, h);
}

FlowToPDFStream::PathMarking FlowToPDFStream::NextPathMarking() {
    PathMarking marking;
    Layout::StructElement* node = m_struct_tree.Top();
    if (!node) return marking;
    if (node->IsTable() || node->IsTableRow() || m_struct_tree.InsideDecorative()) {
        marking.tag = "Artifact";
        return marking;
    }
    const UInt32 id = m_struct_tree.NextMarkedContentId();
    node->AddMarkedContentId(id);
    auto* properties = new SDF::Dict();
    SDF::PutNumberByName(*properties, "MCID", id);
    marking.tag = "Div";
    marking.properties = properties;
    return marking;
}

SDF::Obj* FlowToPDFStream::FindWrittenElement(const void* owner) const {
    const auto it = m_written_elements.find(owner);
    return it == m_written_elements.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------
// The page cycle

FlowToPDFStream::StructHooks::StructHooks(FlowToPDFStream& stream) { stream.InstallStructHooks(); }

void FlowToPDFStream::InstallStructHooks() {
    SetPathMarker([this] { return BeginPathMarking(); });
    SetLineObserver([this](double x0, double y0, double x1, double y1) {
        if (!m_current_box) return;
        // Back to layout units: y runs down from the top of the page.
        const double height = GetPageHeight();
        for (const auto& [x, y] : {std::pair<double, double>{x0, y0}, {x1, y1}}) {
            const double lx = std::clamp(std::nearbyint(x * 40.0), -2147483648.0, 2147483647.0);
            const double ly = std::clamp(std::nearbyint((height - y) * 40.0), -2147483648.0, 2147483647.0);
            WidenTagBoxByPoint(static_cast<Int32>(lx), static_cast<Int32>(ly));
        }
    });
    SetPageStep(eStepPageOpen, [this] {
        // The last page's nodes are gone: their addresses may come back.
        m_written_elements.clear();
        if (IsPageMode()) m_struct_tree.OpenElement(Layout::ParseTagDescriptor(PageTagText(GetPageCount())));
    });
    SetPageStep(eStepPageClose, [this] {
        EndPageTags();
        if (IsPageMode()) {
            m_struct_tree.CloseElement(Layout::ParseTagDescriptor(PageTagText(GetPageCount())));
        } else {
            // Nothing writes the structure of a stream: the page's nodes go.
            m_struct_tree.DropClosedChildren();
        }
    });
    SetPageStep(eStepComments, [this] { WritePageComments(GetCurrentPage()); });
    SetPageStep(eStepStructure, [this] { WritePageStructure(GetPage(), GetPageCount()); });
    SetPageStep(eStepTagBoxes, [this] {
        CloseTagsForPageEnd();
        // The boxes of the page's tables and cells (by their identifiers)
        // are reported, and framed where they ask for it.
        if (SDF::Obj* page = GetPage()) FinishPage(Page(page));
    });
}

bool FlowToPDFStream::BeginPathMarking() {
    const PathMarking marking = NextPathMarking();
    if (!marking.tag) return false;
    ElementBuilder& builder = GetMarkerBuilder();
    if (!marking.properties) {
        GetWriter().WriteElement(builder.CreateArtifactBegin());
    } else {
        GetWriter().WriteElement(builder.CreateMarkedContentBeginInlineProperties(marking.tag, marking.properties));
    }
    return true;
}

void FlowToPDFStream::CloseTagsForPageEnd() {
    // Tags left open close here, each through EndTag, so their boxes merge
    // outwards; the page's boxes are done with then.
    while (!m_open_tags.empty()) {
        const std::string text = m_open_tags.back();
        EndTag(text);
    }
    for (const auto& [text, box] : m_tag_boxes) {
        if (box.count == 0) continue;
        const Layout::TagDescriptor tag = Layout::ParseTagDescriptor(text);
        if (tag.first_part.empty()) continue;
        StructRect rect;
        rect.left = box.x;
        rect.top = box.y;
        rect.width = box.w;
        rect.height = box.h;
        rect.debug = true;
        RecordStructRect(tag.first_part, rect);
    }
    ClearTagBoxes();
}

// ---------------------------------------------------------------------------
// End of a page

void FlowToPDFStream::EndPageTags() {
    m_struct_tree.EndPage();
    // What is still open when the page ends continues on the next page.
    m_open_tables.clear();
    std::vector<const Layout::StructElement*> work{&m_struct_tree.Root()};
    while (!work.empty()) {
        const Layout::StructElement* at = work.back();
        work.pop_back();
        if (at->IsTable() && m_struct_tree.IsOpen(*at)) m_open_tables.push_back(at);
        for (UInt32 i = 0; i < at->GetNumChildren(); ++i) {
            const Layout::StructElement& child = at->GetChild(i);
            if (m_struct_tree.IsOpen(child)) {
                work.push_back(&child);
            } else if (child.IsTable() && at->GetName() == "Page") {
                // The layout closes a table's tag at the end of each area: a
                // table of the page's flow that comes back on the next page,
                // by its number, goes on in the same element. Tables of
                // headers, footers or cells come back on every page and
                // stay apart.
                m_open_tables.push_back(&child);
            }
        }
    }
}

void FlowToPDFStream::WritePageComments(UInt32 page_number) {
    if (m_comment_records.empty() || m_comment_areas.empty()) return;
    KZR_VERIFY(mp_doc, "The flow output has no document");
    SDF::Obj* page = GetPageObj(page_number);
    if (!page) {
        m_comment_areas.clear();
        return;
    }
    // The layout's areas run down from the top left; the annotations' run
    // up from the media box's lower left.
    const PDF::Rect media = Page(page).GetMediaBox();
    const double left = std::nearbyint(std::min(media.x1, media.x2) * 40.0);
    const double top = std::nearbyint(std::max(media.y1, media.y2) * 40.0);
    Layout::CommentAreasById areas;
    for (const auto& [id, marked] : m_comment_areas) {
        std::vector<Layout::CommentArea>& out = areas[id];
        out.reserve(marked.size());
        for (const AreaRect& a : marked) {
            Layout::CommentArea area;
            area.x = Clamp32(static_cast<Int64>(std::clamp(left, -2147483648.0, 2147483647.0)) + a.x);
            area.y = Clamp32(static_cast<Int64>(std::clamp(top, -2147483648.0, 2147483647.0)) - a.y - Int64{a.height});
            area.width = a.width;
            area.height = a.height;
            out.push_back(area);
        }
    }
    Filters::MemoryFilter memory(4096, false);
    Filters::FilterWriter writer(&memory);
    Layout::ExportPageComments(areas, m_comment_records, page_number == 0 ? 1 : page_number, writer);
    m_comment_areas.clear();
    const std::string xfdf(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<std::size_t>(memory.Count()));
    JSONOptionsBase set;
    set.PutBool("Force", true);
    const MergeXFDFOptions options(&set);
    PDFDoc::MergeXFDF(*mp_doc, xfdf, options, false, nullptr);
}

void FlowToPDFStream::WritePageStructure(SDF::Obj* page, UInt32 page_number) {
    (void)page_number;
    KZR_VERIFY(mp_doc, "The flow output has no document");
    KZR_VERIFY(page, "The page of the structure is missing");
    const bool new_root = !mp_struct_root;
    EnsureDocumentElement();
    if (new_root || !mp_document_element) {
        const UInt32 kids = SElement::GetNumKids(mp_struct_root);
        mp_document_element = kids ? SElement::GetKidAsElement(mp_struct_root, kids - 1).GetSDFObj() : nullptr;
        KZR_VERIFY(mp_document_element, "The document element is missing");
    }
    SDF::WriteFlowRoleMap(*mp_struct_root);
    m_written_elements.clear();

    // Single-child paragraphs give way, list items gather into lists.
    m_struct_tree.NormalizeTree([this](const Layout::StructElement* place, const Layout::StructElement* child) {
        MoveLinkOwners(place, child);
    });
    SDF::Obj* nums = SDF::SDFDoc::CreateIndirectArray(*mp_doc);
    WriteStructChildren(m_struct_tree.Root(), page, *mp_document_element, *nums, 0);

    SDF::PutName(*page, "Tabs", "S");
    SDF::AddParentTreeEntry(*mp_struct_root, nums, page);
    if (!m_language.empty()) {
        SDF::Obj* catalog = mp_doc->GetRoot();
        if (catalog && !catalog->FindObj(SDF::Name("Lang"))) SDF::PutText(*catalog, "Lang", UString(StringRef(RepairUTF8(m_language))));
    }

    // Tables still open continue on the next page under the same element.
    m_tables.clear();
    for (const Layout::StructElement* table : m_open_tables) {
        if (SDF::Obj* dict = FindWrittenElement(table)) RememberTableElement(table->GetSecondPart(), dict);
    }
    m_open_tables.clear();
    ResolveLinkOwners();
    // The page's nodes are written: closed ones go, so the tree holds one
    // page at a time.
    m_struct_tree.DropClosedChildren();
}

void FlowToPDFStream::WriteStructChildren(Layout::StructElement& node, SDF::Obj* page, SDF::Obj& parent,
                                          SDF::Obj& nums, UInt32 depth) {
    // Lists were grouped when the tree was normalized.
    for (UInt32 i = 0; i < node.GetNumChildren(); ++i) WriteStructNode(node.GetChild(i), page, parent, nums, depth + 1);
}

void FlowToPDFStream::WriteStructNode(Layout::StructElement& node, SDF::Obj* page, SDF::Obj& parent,
                                      SDF::Obj& nums, UInt32 depth) {
    if ((node.IsEmpty() && !node.IsTableCell()) || node.IsDecorative()) return;
    if (node.GetName() == "Page") {
        WriteStructChildren(node, page, parent, nums, depth);
        return;
    }
    // One cell per column in column order, so that a row continued on a
    // later page finds its cells again by column.
    if (node.IsTableRow()) Layout::CompleteTableRowStructure(node);
    const bool table_part = node.IsTable() || node.IsTableRow() || node.IsTableCell();
    SDF::Obj* element = table_part ? FindReusableTableElement(*this, node, SElement(&parent)) : nullptr;
    const bool reused = element != nullptr;
    if (!element) element = AddFlowStructElement(*this, MakeFlowTagRecord(node), parent).GetSDFObj();
    if (!reused) element->Put(SDF::Name("Pg"), page);
    m_written_elements[&node] = element;
    if (node.IsTableRow()) NoteTableRow(&parent, node.GetSecondPart());

    // Content of this page: the ids go into the parent tree and the kids.
    const UInt32 handed_out = m_struct_tree.PeekMarkedContentId();
    SDF::Obj* kids = nullptr;
    for (UInt32 id : node.GetMarkedContentIds()) {
        if (id >= handed_out) continue;  // never handed out on this page
        SetParentTreeSlot(nums, id, element);
        if (reused) {
            // The element's kids so far are of earlier pages: this page's
            // content follows them.
            if (!kids) kids = SElement::GetKidsArray(*element);
            auto* reference = new SDF::Dict();
            SDF::PutName(*reference, "Type", "MCR");
            reference->Put(SDF::Name("Pg"), page);
            SDF::PutNumberByName(*reference, "MCID", id);
            kids->PushBack(reference);
        } else {
            AddStructKids(*element, kids, &id, 1);
        }
    }
    if (depth >= Layout::Limits::kMaxNesting) {
        // Deeper content is this element's: every id keeps its entry.
        std::vector<const Layout::StructElement*> work;
        for (UInt32 i = 0; i < node.GetNumChildren(); ++i) work.push_back(&node.GetChild(i));
        while (!work.empty()) {
            const Layout::StructElement* at = work.back();
            work.pop_back();
            for (UInt32 id : at->GetMarkedContentIds()) {
                if (id >= handed_out) continue;
                SetParentTreeSlot(nums, id, element);
                AddStructKids(*element, kids, &id, 1);
            }
            for (UInt32 i = 0; i < at->GetNumChildren(); ++i) work.push_back(&at->GetChild(i));
        }
        return;
    }
    WriteStructChildren(node, page, *element, nums, depth);
}

}  // namespace kzr::PDF
