/*
 * Lays out a flow document one page at a time and sends the pages to a content handler.
 * PaginateAll validates the document, counts its pages, then calls PaginateNextPage until it
 * returns 0 and closes the output with Finish. What carries over between pages is the working body
 * still to be placed, the carried footnotes and the context core's counters and floats; a null
 * body means nothing is left to lay out. Output runs through a gate that can be pointed at another
 * handler and counts drawing calls, which exposes pages that place nothing. With the page cache
 * enabled, page start states are recorded and RewindToPage resumes from copies of them.
 */
#include "Layout/Paginate/SimplePagination.h"

#include <algorithm>

#include "Common/Random.h"

#include "Layout/Model/ContentNode.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Paginate/CommentExport.h"
#include "Layout/Paginate/PaginationFields.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Model/MutableElementGroup.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/LayoutFontResolution.h"
#include "Layout/Paginate/PageContentPlacement.h"
#include "Layout/Paginate/PageDecoration.h"
#include "Layout/Paginate/PaginationFonts.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationStateRecord.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Stream/FontReplacingHandler.h"
#include "Layout/Stream/PromiseStream.h"

namespace kzr::Layout {

// The promise stream's downstream: hands everything to the current handler
// and counts what draws while the driver asks it to.
class PaginationOutputGate final : public PassThroughContentHandler {
public:
    explicit PaginationOutputGate(iContentHandler* target) : PassThroughContentHandler(target) {}

    // A null target becomes the shared null stream, so calls forwarded later still have somewhere
    // to go. The core keeps its pointer to the gate, which is why changing the handler needs
    // nothing more than this.
    void Retarget(iContentHandler* target) { mp_target = target != nullptr ? target : &SharedNullContentStream(); }
    void StartCounting() {
        m_counting = true;
        m_drawn = 0;
    }
    // The count covers the calls since StartCounting; outside that pair calls are forwarded
    // without being counted.
    UInt64 StopCounting() {
        m_counting = false;
        return m_drawn;
    }

    // The comma operator counts first and forwards second. Only the overrides below count; calls
    // that are not overridden here, such as tags and signals, never make a page look filled.
    void LineTo(Int32 dx, Int32 dy) override { Count(), PassThroughContentHandler::LineTo(dx, dy); }
    void CurveTo(const CurveSegment& c) override { Count(), PassThroughContentHandler::CurveTo(c); }
    void QuadTo(const QuadSegment& q) override { Count(), PassThroughContentHandler::QuadTo(q); }
    void ArcTo(const ArcSegment& a) override { Count(), PassThroughContentHandler::ArcTo(a); }
    void Rect(Int32 x, Int32 y, Int32 w, Int32 h) override { Count(), PassThroughContentHandler::Rect(x, y, w, h); }
    void AddGlyphs(const PositionedGlyphSpan& g) override { Count(), PassThroughContentHandler::AddGlyphs(g); }
    void OnImage(const ImageDescription& i) override { Count(), PassThroughContentHandler::OnImage(i); }
    // Attached elements count as drawing too, so a page holding nothing else is not taken for an
    // empty one.
    void AddAttachedElements(iFloatingContentInserter* inserter, ElementSpan els) override {
        Count();
        PassThroughContentHandler::AddAttachedElements(inserter, els);
    }

private:
    void Count() {
        if (m_counting) ++m_drawn;
    }
    bool m_counting = false;
    UInt64 m_drawn = 0;
};

// Null when the section yields no working copy or one of another kind. StartDocument then leaves
// the pagination without a body, and PaginateNextPage returns 0 at once.
iMutableElement* iPageContentPlacement::MakeBodySection(PaginationContext& context, DocumentSection& section) {
    iMutableElement* copy = section.AsMutable(nullptr, context);
    return copy != nullptr && copy->IsKind(TypeId::kMutableSection) ? copy : nullptr;
}

// The core is built with the gate's pointer, so the gate member has to be declared before the
// core. Document, description, handler and monitor are kept as plain pointers and must outlive the
// pagination.
SimplePagination::SimplePagination(iFlowDocument& document, iPaginationDescription& description,
                                   iContentHandler* handler, PaginationMonitor* monitor,
                                   const PaginationSettings& settings)
    : m_document(&document),
      m_description(&description),
      m_handler(handler),
      m_client_handler(handler),
      m_monitor(monitor),
      m_settings(settings),
      m_gate(std::make_unique<PaginationOutputGate>(handler)),
      m_context_core(&document, &description, m_gate.get(), monitor, settings),
      m_context(m_context_core) {}

// Ends the output only when pagination has started and has no body left. One abandoned halfway, or
// never started, gets no EndDocument from here.
SimplePagination::~SimplePagination() {
    if (!m_first_page_pending.load() && m_body == nullptr) {
        try {
            EndDocumentOnce();
        } catch (...) {
            // A destructor reports nothing; the handler's failure is its own.
        }
    }
    // The document holds plain listener pointers, so both this object and the state record must be
    // taken off its list before they go.
    if (m_listening) m_document->RemoveChangeListener(this);
    if (m_context_core.m_state_record) m_document->RemoveChangeListener(m_context_core.m_state_record.get());
}

FT::FreeTypeFacePtr SimplePagination::FindFont(const FontRequest& request, UInt32 char_size, UInt32 resolution) {
    return m_context_core.Fonts().Chain().GetFontFace(request, char_size, resolution, {});
}

void SimplePagination::AddFontProvider(std::shared_ptr<FontSupport::iFontProvider> provider) {
    if (!provider) return;
    // The chain keeps the box library first once font replacement asked
    // for it; the core's list follows the chain.
    m_context_core.Fonts().Chain().AddFontProvider(std::move(provider));
    m_context_core.m_font_providers = m_context_core.Fonts().Chain().Providers();
}

void SimplePagination::AddWebFontSource(StringRef base_url) {
    m_context_core.Fonts().Chain().AddWebFontSource(base_url, StringRef());
    m_context_core.m_font_providers = m_context_core.Fonts().Chain().Providers();
}

void SimplePagination::RefillReplacingProviders() {
    if (!m_font_replacing) return;
    // The layout's own libraries are what is being replaced; the list is
    // taken anew so that a provider added since serves the next page.
    m_font_replacing->ClearFontProviders();
    // Plain pointers are handed on while the core's list keeps the ownership. PaginateNextPage
    // repeats this before each page it lays out.
    for (const auto& provider : m_context_core.m_font_providers) {
        if (!provider) continue;
        const StringRef name = provider->GetName();
        if (name == "CachedFontProvider" || name == "BoxFontLibrary" || name == "PackedFontLibrary") continue;
        m_font_replacing->AddFontProvider(provider.get());
    }
}

// The flag counts only on the call that makes the replacing stream; later calls reuse that stream
// with the setting it already has. Afterwards output runs from the gate to the replacing stream to
// the client handler.
void SimplePagination::EnableFontReplacement(bool replace_all) {
    // From now on the box library is asked before fonts are downloaded.
    m_context_core.Fonts().Chain().EnableBoxFirst();
    m_context_core.m_font_providers = m_context_core.Fonts().Chain().Providers();
    m_context_core.OrderFontProviders();
    if (!m_font_replacing) {
        m_font_replacing = std::make_unique<FontReplacingContentStream>(m_client_handler);
        if (replace_all) m_font_replacing->SetReplaceAll(true);
        RefillReplacingProviders();
    }
    m_handler = m_font_replacing.get();
    m_gate->Retarget(m_handler);
}

void SimplePagination::SetContentHandler(iContentHandler* handler) {
    m_client_handler = handler;
    m_handler = handler;
    if (m_font_replacing) {
        // The replacing stream was built over the previous client handler, so it is made anew. Its
        // flag must be read before the reset, and EnableFontReplacement points the gate at the new
        // stream before any more output can reach the old one.
        const bool replace_all = m_font_replacing->GetReplaceAll();
        m_font_replacing.reset();
        EnableFontReplacement(replace_all);
        return;
    }
    m_gate->Retarget(handler);
}

// The next PaginateNextPage runs StartDocument again, so the handler receives a new BeginDocument.
// Setting the open flag lets a matching EndDocument be sent for the new run.
void SimplePagination::Restart() {
    m_body = nullptr;
    m_footnotes = nullptr;
    m_document_open.store(true);
    m_first_page_pending.store(true);
    m_stop = PaginationStop::eNotStopped;
    m_empty_pages = 0;
    m_context_core.Reset();
}

void SimplePagination::SetPagePlacement(iPageContentPlacement* placement) { m_placement = placement; }

// A placement set by the caller is borrowed and wins. Setting null goes back to the default one,
// which is made on first need and then kept.
iPageContentPlacement& SimplePagination::Placement() {
    if (m_placement != nullptr) return *m_placement;
    if (!m_default_placement) m_default_placement = std::make_unique<PageContentPlacement>();
    return *m_default_placement;
}

// The section the core holds as current stands in when the body is missing or names no node.
const DocumentSection* SimplePagination::BodySectionNode() const {
    const DocumentSection* node = WorkingSectionNode(m_body);
    return node != nullptr ? node : m_context_core.m_current_section;
}

void SimplePagination::Warn(const std::string& message) {
    if (m_monitor != nullptr && m_monitor->m_sink != nullptr)
        m_monitor->m_sink->AddMessage(message, 3, __LINE__, __FILE__);
}

// Dropping the body is what stops the run: the next PaginateNextPage finds none and returns 0. The
// reason is kept for StopReason, and Finish does not overwrite it.
void SimplePagination::StopAt(PaginationStop reason, const std::string& message) {
    m_stop = reason;
    Warn(message);
    m_body = nullptr;
    m_footnotes = nullptr;
}

void SimplePagination::EndDocumentOnce() {
    // The exchange lets just the first caller through, so the end of the last page, Finish and the
    // destructor can each call this and the handler still sees one EndDocument per opening.
    if (m_document_open.exchange(false) && m_handler != nullptr) m_handler->EndDocument();
}

// Records how things stand before page_num is placed: the rest of the body, the floats and the
// carried footnotes. StartDocument stores page 1, and each finished page stores the one after it.
// After the last page the stored body is null.
void SimplePagination::StorePageState(UInt32 page_num) {
    PaginationStateRecord* record = m_context_core.m_state_record.get();
    if (record == nullptr) return;
    PageFloatState floats;
    m_context_core.Floats().SaveState(floats);
    record->StorePage(page_num, m_body, &floats, m_footnotes);
}

// Returns 1 for a comment even when there is no handler to receive it, and 0 only for null.
int SimplePagination::EmitCommentSignal(const iComment* comment) {
    if (comment == nullptr) return 0;
    if (m_handler != nullptr) SendCommentSignal(*comment, *m_handler);
    return 1;
}

void SimplePagination::SendCommentSignal(const iComment& comment, iBasicContentHandler& handler) {
    const std::string signal = CommentSignalText(comment);
    handler.Signal(StringRef(signal));
}

// Begins the output, then looks for the first section that is not skipped. When there is none the
// body stays null although BeginDocument was sent; Finish or the destructor then sends the
// matching end.
void SimplePagination::StartDocument() {
    if (m_handler != nullptr) {
        m_handler->BeginDocument();
        m_document->EmitDocumentSignals(*m_handler);
        // Mode 1 announces all listed comments before the first page, whereas mode 3 announces one
        // with each page in PaginateNextPage.
        if (m_document->LayoutMode() == 1) {
            iCommentManager& comments = m_document->ResourceProvider().CommentManager();
            if (comments.HasComments()) {
                for (const CommentBase* comment : comments.ListComments()) EmitCommentSignal(comment);
            }
        }
    }
    DocumentSection* first = nullptr;
    const iConstElement* child = m_document->RootNode().FirstChild();
    // The step bound ends the walk even if the sibling links form a ring.
    for (UInt64 steps = 0; child != nullptr && steps < Limits::kMaxElements; child = child->Next(), ++steps) {
        if (child->IsKind(TypeId::kDocumentSection) && !child->IsSkipped(&m_context)) {
            first = DocumentSection::FromNode(const_cast<iConstElement*>(child)->AsContentNode());
            break;
        }
    }
    if (first == nullptr) return;
    m_context_core.BeginSection(first);
    m_body = Placement().MakeBodySection(m_context, *first);
    // The counter holds the number of the page about to be placed. It is set before the state is
    // stored, so that a rewind to page 1 finds the document's beginning.
    m_context_core.m_page_counter = 1;
    StorePageState(1);
}

// Returns 1 after sending one whole page and 0 when there is nothing to lay out. The order is font
// data, document start if pending, page start, content (placed at most twice), page end, then the
// decision whether to stop, and last the state for the next page.
int SimplePagination::PaginateNextPage() {
    PaginationContextCore& core = m_context_core;
    if (m_document != nullptr) {
        // The style character sets follow the document's revisions.
        const UInt32 revision = m_document->ResourceProvider().ChangeCount();
        PaginationFonts& fonts = core.Fonts();
        // The sources are installed once per pagination. They capture the document pointer rather
        // than a revision or a list of roots, so each call sees the document as it is then.
        if (!m_revision_source_set) {
            iFlowDocument* document = m_document;
            fonts.SetRevisionSource([document] { return document->ResourceProvider().ChangeCount(); });
            // Headers and footers live beside the body: their characters count for their styles too.
            fonts.SetRootsSource([document] {
                std::vector<const iConstElement*> roots;
                for (iContentNode* node : PaginationContentRoots(*document)) roots.push_back(node);
                return roots;
            });
            m_revision_source_set = true;
        }
        // Comes after the sources are installed, since the character sets are refreshed from them.
        fonts.RefreshStyleCharSets();
        core.m_doc_revisions[0] = revision;
        core.UpdateFloatTracking(m_document->RootNode().FirstChild());
    }
    // The exchange clears the flag before the start runs, so StartDocument is tried once until
    // Restart sets the flag again.
    if (m_first_page_pending.exchange(false)) StartDocument();
    if (m_body == nullptr) return 0;
    RefillReplacingProviders();

    const Int32 expected = m_description->GetExpectedNumPages();
    const DocumentSection* section_node = BodySectionNode();
    const iSectionDescription& section = m_description->DescriptionFor(section_node);

    MonitorTimer timer(m_monitor, PaginationMonitor::kPageTimer);
    // The gate lies downstream of the promise stream. While there is a promise stream, the page's
    // start and end must go through it as well; written straight to the gate they would bypass it.
    iContentHandler& out = core.Promise() != nullptr ? static_cast<iContentHandler&>(*core.Promise()) : *m_gate;
    PageStartRecord page;
    StartPage(page, Int32(core.m_page_counter), section, out, m_context, m_document);

    // The page just started must not be numbered beyond the page the body itself has reached.
    if (page.m_actual_page_num > WorkingSectionActualPage(m_body))
        KZR_LAYOUT_ASSERT_FAIL("page_ender.m_actual_page_num <= m_body->ActualPageNum()");

    if (m_document->LayoutMode() == 3) {
        // One comment per page, by the display number of the page before;
        // its area is where the page's comment annotation goes. The output
        // files records by comment id, so the area is announced by the id
        // too (by the index, a comment whose id differs would lose it).
        const Int32 index = core.m_display_page_number;
        iCommentManager& comments = m_document->ResourceProvider().CommentManager();
        const std::vector<CommentBase*> list = comments.ListComments();
        // Pages beyond the comment list get no area: with three comments, indexes 0 to 2 are
        // announced and index 3 is passed over.
        if (index >= 0 && static_cast<UInt64>(index) < list.size() && list[index] != nullptr) {
            SendCommentSignal(*list[index], out);
            out.Signal(StringRef("{{comment_bb}}" + std::to_string(list[index]->GetCommentId())));
            out.OnBoundingBox(0, 0, 0, 0, 16);
        }
    }

    // Counting begins after the page start and the comment area, so what those draw does not pass
    // for progress of the body.
    m_gate->StartCounting();
    // The page placed again counts its paragraphs again: from the counts
    // it started with.
    UInt32 counted[4];
    std::copy(std::begin(core.m_pagination_state.m_paragraph_counters),
              std::end(core.m_pagination_state.m_paragraph_counters), counted);
    const UInt32 count_page = core.m_pagination_state.m_paragraph_count_page;
    UInt32 numbered[4];
    std::copy(std::begin(core.m_pagination_state.m_line_number_counters),
              std::end(core.m_pagination_state.m_line_number_counters), numbered);
    const UInt32 numbered_page = core.m_pagination_state.m_line_number_page;
    const Int32 numbered_section = core.m_pagination_state.m_line_number_section;
    Placement().PlacePageContent(*this, section);
    // Putting the counters back keeps paragraphs and line numbers from being counted twice. If a
    // counter stands at 12 when the page starts and the first placement takes it to 17, the second
    // starts from 12 again and ends near 17, not 22.
    if (core.m_replace_request) {
        std::copy(std::begin(counted), std::end(counted), core.m_pagination_state.m_paragraph_counters);
        core.m_pagination_state.m_paragraph_count_page = count_page;
        std::copy(std::begin(numbered), std::end(numbered), core.m_pagination_state.m_line_number_counters);
        core.m_pagination_state.m_line_number_page = numbered_page;
        core.m_pagination_state.m_line_number_section = numbered_section;
        core.m_replace_request = false;
        core.m_second_placement = true;
        // The second-placement mark must not outlive this page, so it is cleared on a failure too
        // before the exception goes on to the caller.
        try {
            Placement().PlacePageContent(*this, section);
        } catch (...) {
            core.m_second_placement = false;
            throw;
        }
        core.m_second_placement = false;
    }
    const UInt64 drawn = m_gate->StopCounting();

    // An empty tag pair naming the page's actual number, sent as the last thing before the page
    // ends.
    const std::string footer = FooterMarkTag(page.m_actual_page_num);
    out.BeginTag(footer);
    out.EndTag(footer);
    out.EndPage();

    core.m_last_page_body = m_body;
    ++core.m_page_counter;
    // The counter now names the next page, so the page just sent is one less: after the first page
    // the counter is 2 and this is 1.
    const UInt32 finished = core.m_page_counter - 1;

    if (expected != 0 && m_monitor != nullptr) {
        // Progress runs from 0 to the span, not from start to end. With a start of 20, an end of
        // 70 and 10 expected pages, each page adds 5, and from page 10 on the value stays at 50.
        // An expected count of 0 skips all this.
        const double span = m_monitor->m_progress_end - m_monitor->m_progress_start;
        const double step = std::max(0.0, span / expected);
        m_monitor->m_progress_current = std::max(0.0, std::min(span, m_monitor->m_progress_current + step));
        // Testing for equality gives the warning once as the counter passes the mark, without
        // stopping anything. With 5 expected pages the mark is 36, reached after page 35. The
        // 64-bit product cannot overflow.
        if (Int64{core.m_page_counter} == 4 * Int64{expected} + 16)
            Warn("Pagination has produced too many pages, something is likely wrong");
    }

    // A body that never ends must not paginate for ever.
    if (core.m_placement_error) {
        // Cleared here so that a run resumed by a rewind does not stop again on the old error. A
        // placement error takes precedence over the page limit and the empty-page check.
        core.m_placement_error = false;
        StopAt(PaginationStop::ePlacementError,
               "Pagination stopped: page " + std::to_string(finished) + " could not be placed");
    } else if (m_body != nullptr) {
        // One drawing call is enough to start the run of empty pages over. The count matters only
        // while a body remains, so a blank last page is no lack of progress.
        m_empty_pages = drawn == 0 ? m_empty_pages + 1 : 0;
        // Reached only with content left over. With a limit of 100, a document of exactly 100
        // pages has no body by now and completes, while one needing 101 stops here after page 100.
        if (finished >= m_settings.EffectivePageLimit()) {
            StopAt(PaginationStop::ePageLimit,
                   "Pagination stopped at the page limit of " + std::to_string(finished) + " pages");
        } else if (m_empty_pages >= kMaxEmptyPages) {
            StopAt(PaginationStop::eNoProgress, "Pagination stopped: " + std::to_string(m_empty_pages) +
                                                    " pages in a row placed nothing");
        }
    } else if (m_stop == PaginationStop::eNotStopped) {
        m_stop = PaginationStop::eComplete;
    }

    if (m_body != nullptr || core.m_state_record) {
        // Marking must come before EndOfPageCollect, or the elements the next page continues from
        // could be swept. With a state record this branch also runs after the last page: the end
        // is stored, and EndDocument is left to Finish or the destructor.
        MarkChainAlive(m_body);
        // Footnotes carried to the next page live as long as the body.
        MarkChainAlive(m_footnotes);
        StorePageState(core.m_page_counter);
        core.EndOfPageCollect();
    } else {
        EndDocumentOnce();
    }
    timer.Pop();
    return 1;
}

// Gives up whatever is still unplaced. A stop reason already set is kept, and if the last page has
// ended the output nothing is sent again.
void SimplePagination::Finish() {
    m_body = nullptr;
    if (m_stop == PaginationStop::eNotStopped) m_stop = PaginationStop::eComplete;
    EndDocumentOnce();
}

// Returns the page actually restored, which may be earlier than the one asked for. Needs
// EnablePageCache first; without a record it raises. With an empty record it returns 1 and changes
// nothing.
UInt32 SimplePagination::RewindToPage(UInt32 page) {
    PaginationStateRecord* record = m_context_core.m_state_record.get();
    if (record == nullptr)
        Common::ReportText<Common::Exception>(KZR_SITE("m_context_core.m_state_record", KZR_FUNCTION),
                                              "State record not set", 0);
    if (record->PageCount() == 0) return 1;
    // Starts at the page asked for or the last one recorded, then steps back over dropped pages.
    // Asked for page 7 of a record of five with page 5 dropped, it begins at index 4 and settles
    // on index 3, which is page 4.
    size_t index = std::min(PageNumToCacheIndex(page), record->PageCount() - 1);
    while (index > 0 && !record->HasPage(UInt32(index + 1))) --index;
    const UInt32 restored = record->HasPage(UInt32(index + 1)) ? UInt32(index + 1) : 1;
    // No page left to go back to (a change dropped them): Get raises rather
    // than the pagination going on from where it stands as if rewound.
    const PageStartState& state = record->Get(restored);

    m_body = nullptr;
    // The recorded parts are cloned, not used directly, because placement works on the body; the
    // record can then serve the same page again. A state stored after the last page has no section
    // and leaves the body null.
    if (state.m_section != nullptr) {
        iMutableElement* clone = CloneMutablePart(state.m_section, m_context);
        m_body = clone;
    }
    m_context_core.m_pagination_state.Assign(state.m_pagination_state);
    iMutableElement* pending = state.m_float_element != nullptr ? CloneMutablePart(state.m_float_element, m_context)
                                                                 : nullptr;
    // The footnotes carried to that page, not those of the page the
    // pagination had reached.
    m_footnotes = state.m_footnotes != nullptr ? CloneMutablePart(state.m_footnotes, m_context) : nullptr;
    // The floats placed before that page stay placed.
    PageFloatState floats;
    floats.m_first = state.m_float_first;
    floats.m_second = state.m_float_second;
    floats.m_items = state.m_float_items;
    m_context_core.Floats().RestoreState(floats, pending);
    m_context_core.m_page_counter = restored;

    if (const DocumentSection* node = WorkingSectionNode(m_body)) {
        SimpleSectionDescription description = DefaultBeginSectionDescription();
        // The description is read from the source again instead of from the record, so changes
        // made to it since then apply from the restored page on.
        description.CopyFrom(m_description->DescriptionFor(node));
        *WorkingSectionDescription(m_body) = description;
        m_context_core.m_section_description = description;
        m_context_core.m_current_section = const_cast<DocumentSection*>(node);
        // The columns follow the description just set; built from the same
        // description they come out as they were.
        WorkingSectionRebuildColumns(m_body);
    }
    // The earlier stop reason and empty-page count belong to the run being undone. The output is
    // marked open again only when there is a body to continue with.
    m_stop = PaginationStop::eNotStopped;
    m_empty_pages = 0;
    if (m_body != nullptr) m_document_open.store(true);
    return restored;
}

// Calling it again starts with a fresh record, so the states kept so far are lost. The old record
// leaves the listener list before the assignment below destroys it.
void SimplePagination::EnablePageCache() {
    auto record = std::make_unique<PaginationStateRecord>(&m_context);
    m_document->AddChangeListener(record.get());
    if (m_context_core.m_state_record) m_document->RemoveChangeListener(m_context_core.m_state_record.get());
    m_context_core.m_state_record = std::move(record);
    // Registers this object just once, however often the cache is enabled, as a second entry would
    // be a duplicate in the listener list.
    if (!m_listening) {
        m_document->AddChangeListener(this);
        m_listening = true;
    }
}

// Without a working body this falls back to the document's first child, unlike BodySectionNode,
// which falls back to the core's current section.
const DocumentSection* SimplePagination::GetCurrentSectionNode() const {
    if (const DocumentSection* node = WorkingSectionNode(m_body)) return node;
    const iConstElement* first = m_document->RootNode().FirstChild();
    return first != nullptr ? DocumentSection::FromNode(const_cast<iConstElement*>(first)->AsContentNode()) : nullptr;
}

// Tells whether the start state of the page about to be placed is held. Without a record the
// answer is true.
bool SimplePagination::IsCurrentPageCached() const {
    const PaginationStateRecord* record = m_context_core.m_state_record.get();
    if (record == nullptr) return true;
    const size_t index = PageNumToCacheIndex(m_context_core.m_page_counter);
    if (index >= record->PageCount()) return false;
    return record->HasPage(UInt32(index + 1));
}

// Counts the unbroken run of recorded pages from page 1: with pages 1, 2 and 4 held the result is
// 2. A complete record that reached the document's end gives 0, and so does one lacking page 1.
// Without a record it is the page counter.
UInt32 SimplePagination::GetCachedPageCount() const {
    const PaginationStateRecord* record = m_context_core.m_state_record.get();
    if (record == nullptr) return m_context_core.m_page_counter;
    if (m_context_core.m_page_counter == 0) return 1;
    for (size_t i = 0; i < record->PageCount(); ++i)
        if (!record->HasPage(UInt32(i + 1))) return UInt32(i);
    return record->ReachedEnd() ? 0 : UInt32(record->PageCount());
}

void SimplePagination::DropCachedPage(UInt32 page) {
    PaginationStateRecord* record = m_context_core.m_state_record.get();
    if (record == nullptr) return;
    record->DropPage(page);
}

// False only when a key present in both maps has different texts. A requested key with no resolved
// text does not count as a disagreement.
bool SimplePagination::TextMapsAgree() const {
    const auto& resolved = m_context_core.m_snapshot_texts;
    for (const auto& requested : m_context_core.m_heading_texts) {
        auto it = resolved.lower_bound(requested.first);
        if (it != resolved.end() && it->first == requested.first && it->second != requested.second) return false;
    }
    return true;
}

void SimplePagination::OnResourceChanged(iConstElement* element) {
    // Elements whose type id lacks this bit leave the pagination as it is, and so does null.
    if (element == nullptr || (element->GetTypeId() & 0x400000) == 0) return;
    const DocumentSection* body_node = WorkingSectionNode(m_body);
    // A change to some other element only unlinks it as a source from the working chain, and the
    // layout goes on. A change to the body's own section drops the body, so the next
    // PaginateNextPage returns 0 unless a rewind or restart comes first.
    if (m_body != nullptr && body_node != element) {
        UnlinkSourceFromChain(m_body, element);
        return;
    }
    m_body = nullptr;
}

void SimplePagination::NodeChanged(iContentNode* node) {
    OnResourceChanged(node != nullptr ? static_cast<iContentElement*>(node) : nullptr);
}

// The root group comes first, then for each section in order its headers and footers, as first,
// even and odd page. A root shared by several sections is listed once, where it is first met.
std::vector<iContentNode*> PaginationContentRoots(iFlowDocument& document) {
    std::vector<iContentNode*> roots{&document.RootNode()};
    static const UInt16 kOrder[] = {SectionPropertyId::kHeaderFirstPage, SectionPropertyId::kHeaderEvenPage,
                                    SectionPropertyId::kHeaderOddPage,   SectionPropertyId::kFooterFirstPage,
                                    SectionPropertyId::kFooterEvenPage,  SectionPropertyId::kFooterOddPage};
    const iConstElement* child = document.RootNode().FirstChild();
    for (UInt64 steps = 0; child != nullptr && steps < Limits::kMaxElements; child = child->Next(), ++steps) {
        const DocumentSection* section =
            DocumentSection::FromNode(const_cast<iConstElement*>(child)->AsContentNode());
        if (section == nullptr) continue;
        for (UInt16 id : kOrder) {
            const ContentRootRef ref = section->GetHeaderFooterRefById(id);
            iContentNode* node = ref ? ref->mp_root : nullptr;
            if (node != nullptr && std::find(roots.begin(), roots.end(), node) == roots.end()) roots.push_back(node);
        }
    }
    return roots;
}

// Sets a flag on randomly picked nodes of the body tree. Count is the number of picks, not of
// different nodes, since the same node can be picked again.
void RandomizeFlowDocument(iFlowDocument& document, UInt32 seed, UInt32 count) {
    if (count == 0) return;
    std::vector<iContentNode*> nodes;
    struct Frame {
        iContentElement* m_next;
    };
    nodes.push_back(&document.RootNode());
    std::vector<Frame> stack{{document.RootNode().FirstChild()}};
    // Walks depth first without recursion; each frame holds the next sibling to visit at its
    // level. Nodes at the nesting limit are still listed, but their children are not visited.
    while (!stack.empty() && nodes.size() < Limits::kMaxElements) {
        iContentElement* element = stack.back().m_next;
        if (element == nullptr) {
            stack.pop_back();
            continue;
        }
        // The frame moves on before the child frame is pushed, because afterwards back() would be
        // the child's frame.
        stack.back().m_next = element->Next();
        iContentNode* node = element->AsContentNode();
        if (node == nullptr) continue;
        nodes.push_back(node);
        if (stack.size() < Limits::kMaxNesting) stack.push_back({node->FirstChild()});
    }
    XorShiftRandom random(seed + 1);
    for (UInt32 marked = 0; marked < count;) {
        // The root was added before the walk, so the list is never empty and the divisor never
        // zero.
        const UInt32 pick = random.Next() % UInt32(nodes.size());
        // About half the picks are thrown away without counting, so the loop usually takes around
        // twice as many rounds as there are marks to set.
        if ((random.Next() & 1) != 0) continue;
        nodes[pick]->SetFlags(0x20);
        ++marked;
    }
}

// Any other implementation of the document interface gets just the body, headers and footers.
std::vector<iContentNode*> PaginationCheckRoots(iFlowDocument& document) {
    auto* simple = dynamic_cast<SimpleFlowDocument*>(&document);
    if (simple == nullptr) return PaginationContentRoots(document);
    // Asking makes an empty manager when there was none, which adds no
    // root: the same roots as leaving a missing manager out.
    return AllContentRoots(*simple, &document.ResourceProvider().CommentManager());
}

// Returns true or raises; it never returns false. The error is raised after the output has been
// ended and the pagination destroyed, so by then the handler has received the pages that were
// placed.
bool PaginateAll(iFlowDocument& document, iPaginationDescription& description, iContentHandler& handler,
                 const PaginationSettings& settings, PaginationMonitor* monitor, iPageContentPlacement* placement) {
    // An invalid document never starts paginating.
    ValidateFlowDocument(document);
    // Settings that name no font source get the built-in packs, as the
    // document's own measuring does.
    PaginationSettings with_fonts = settings;
    // One font source of any of the four kinds is enough to keep the caller's choice. The change
    // is made to a copy, and the same copy serves both the counting and the real run, so both lay
    // out with the same fonts.
    if (settings.m_packed_container == nullptr && settings.m_packed_data == nullptr &&
        settings.m_box_container == nullptr && settings.m_box_data == nullptr)
        with_fonts.SetFontData(BuiltInFontData());
    const Int32 total_pages = CountPagesForFields(document, description, with_fonts);
    auto pagination = std::make_unique<SimplePagination>(document, description, &handler, monitor, with_fonts);
    pagination->SetPagePlacement(placement);
    // A count of zero or less leaves the total unset.
    if (total_pages > 0) pagination->SetTotalPageCount(total_pages);
    while (pagination->PaginateNextPage() != 0) {
    }
    pagination->Finish();
    const PaginationStop stop = pagination->StopReason();
    // The counter names the next page, so 8 means 7 pages were sent. The stop reason and this
    // number have to be read before the pagination is destroyed below.
    const UInt32 pages = pagination->GetPageCounter() > 0 ? pagination->GetPageCounter() - 1 : 0;
    pagination.reset();
    // With a quiet limit the shortened output counts as success. Placement errors and lack of
    // progress raise regardless of that setting.
    if (stop == PaginationStop::ePageLimit && !settings.m_limit_ends_quietly)
        Common::Report<PaginationErrorException>(KZR_SITE("pages <= page_limit", KZR_FUNCTION),
                                        "the document did not end within %u pages", unsigned(pages));
    if (stop == PaginationStop::ePlacementError)
        Common::Report<PaginationErrorException>(KZR_SITE("placed", KZR_FUNCTION),
                                                 "page %u could not be placed", unsigned(pages));
    if (stop == PaginationStop::eNoProgress)
        Common::Report<PaginationErrorException>(KZR_SITE("progress", KZR_FUNCTION),
                                        "pagination made no progress after %u pages", unsigned(pages));
    return true;
}

bool PaginateWithSection(iFlowDocument& document, const iSectionDescription& section, iContentHandler& handler,
                         const PaginationSettings& settings, PaginationMonitor* monitor,
                         iPageContentPlacement* placement) {
    // A local description is enough here, as PaginateAll destroys its pagination before it
    // returns.
    PaginationDescription description;
    description.SetDefaultDescription(section);
    return PaginateAll(document, description, handler, settings, monitor, placement);
}

}  // namespace kzr::Layout
