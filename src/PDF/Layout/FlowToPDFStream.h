#pragma once
// kzr::PDF::FlowToPDFStream: the output stream that writes laid-out flow
// content into a PDF. This is the part of it that the tagged output needs
// to build and reuse structure: the structure tree builder it owns, and the
// structure element dictionaries it made for tables, by the table's
// position text, so that a table continued on a later page continues the
// same element. The dictionaries are borrowed from the target document and
// valid while it lives.
//
// Per page it also keeps the names of the structure elements still open
// and the rectangle each identified element occupies, in layout units
// (1/40 point, y measured down from the top of the page); finishing a page
// closes what is open, reports and draws those rectangles
// (PDF/Layout/PageStructure.h) and starts the next page with an empty
// record.
//
// It is also a content handler (a NullContentStream: it takes only the
// operations it needs) and keeps what the page output fills in as it goes:
// the page objects by number, the area of the open link, the areas of the
// comments announced by signals, the comment records by the comment they
// belong to, and the document information.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/Matrix2D.h"
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Common/UString.h"
#include "Common/WorkerVar.h"
#include "FontSupport/FontRequest.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Stream/StreamContent.h"
#include "Layout/Stream/TransformStack.h"
#include "PDF/Layout/FlowImageOutput.h"
#include "PDF/Layout/FlowToPDFFontFactory.h"
#include "PDF/Layout/FlowToPDFLinks.h"
#include "PDF/Layout/StructTree.h"
#include "PDF/Layout/TextOutputState.h"
#include "SDF/Indirect.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {
class DocLock;
class ElementBuilder;
class ElementWriter;
class PDFDoc;
}  // namespace kzr::PDF

namespace kzr {
class KeyValueSerializerBase;
}

namespace kzr::PDF {

class Page;

// Where one structure element lies on its page, in 1/40 point from the
// page's top left corner; debug asks for a box to be drawn around it.
struct StructRect {
    Int32 left = 0;
    Int32 top = 0;
    Int32 width = 0;
    Int32 height = 0;
    bool debug = false;
};

// Element identifier -> rectangle, in identifier order.
using PageStructRecord = std::map<std::string, StructRect, std::less<>>;

// A marked area in 1/40 point.
struct AreaRect {
    Int32 x = 0;
    Int32 y = 0;
    Int32 width = 0;
    Int32 height = 0;
};

// The area a link covers so far: the union of its marks.
struct LinkArea {
    AreaRect rect;
    UInt32 count = 0;
};

// One installed font for the conversion of SVG images.
struct SystemFontRecord {
    std::string path;
    FontRequest request;
};

class FlowToPDFStream : public Layout::NullContentStream {
public:
    // No comment is pending.
    static constexpr Int32 kNoComment = 0x7FFFFFFF;

    // Without document or writer: only the helpers above work.
    FlowToPDFStream();
    FlowToPDFStream(const FlowToPDFStream&) = delete;
    FlowToPDFStream& operator=(const FlowToPDFStream&) = delete;

    Layout::StructTreeBuilder& GetStructTree() noexcept { return m_struct_tree; }
    const Layout::StructTreeBuilder& GetStructTree() const noexcept { return m_struct_tree; }

    // Records the element made for the table at the position (replacing an
    // earlier one); the position is compared byte for byte.
    void RememberTableElement(StringRef position, SDF::Obj* element);
    // The element recorded for exactly that position, or null.
    SDF::Obj* FindTableElement(StringRef position) const;
    // The number text of the last row written into a table element; null
    // before its first row.
    void NoteTableRow(const SDF::Obj* table, StringRef row);
    const std::string* LastTableRow(const SDF::Obj* table) const;

    // The document the stream writes into (borrowed); needed before the
    // structure is touched.
    void SetDocument(SDF::SDFDoc* doc) noexcept { mp_doc = doc; }
    // The structure tree root the stream writes under, or null before
    // EnsureDocumentElement.
    SDF::Obj* GetStructRoot() const noexcept { return mp_struct_root; }
    // Unless the stream holds a root already: takes the document's
    // structure tree root (made when missing, made indirect when direct,
    // since the new element's "P" refers to it), appends a new "Document"
    // element as its last kid and marks the catalog's "MarkInfo" (replacing
    // it) as "Marked" true. Fails without a document.
    void EnsureDocumentElement();

    // Open structure elements, innermost last.
    void BeginStructElement(StringRef name) { m_open_elements.emplace_back(name.ToString()); }
    // Closes the innermost open element of that name together with every
    // element opened inside it; false (and nothing closed) when none of that
    // name is open.
    bool EndStructElement(StringRef name);
    const std::vector<std::string>& GetOpenStructElements() const noexcept { return m_open_elements; }

    // Records (or replaces) the rectangle of the element with the identifier
    // on the current page.
    void RecordStructRect(StringRef id, const StructRect& rect) { m_page_structure[id.ToString()] = rect; }
    PageStructRecord& GetPageStructure() noexcept { return m_page_structure; }
    const PageStructRecord& GetPageStructure() const noexcept { return m_page_structure; }

    // The writer that takes the rectangles of every finished page (borrowed;
    // null: they are not reported).
    void SetSerializer(KeyValueSerializerBase* serializer) noexcept { mp_serializer = serializer; }
    KeyValueSerializerBase* GetSerializer() const noexcept { return mp_serializer; }

    // Height of the current page in points; layout y runs down from it.
    // Fails for a height that is not a finite number.
    void SetPageHeight(double points);
    double GetPageHeight() const noexcept { return m_page_height; }
    // Pages finished so far; the report of a page is keyed by the count
    // before it is finished, so the first page is "0".
    UInt32 GetPageCounter() const noexcept { return m_page_counter; }

    // Ends the page that was laid out into page: its structure is finished
    // (FinishPageStructure) and the counter moves on.
    void FinishPage(const Page& page);

    // Page objects, by page number from 1 (0 counts as 1); the table grows
    // with nulls up to the number. Fails past Layout::Limits::kMaxPages.
    void SetPageObj(UInt32 page, SDF::Obj* object);
    // Null for a page not set.
    SDF::Obj* GetPageObj(UInt32 page) const noexcept;
    UInt32 GetPageObjCount() const noexcept { return static_cast<UInt32>(m_page_objects.size()); }

    // Where the current page's content sits, in points: the horizontal
    // position and the two vertical positions whose difference moves link
    // marks (comment marks move by the first).
    void SetPageOffsets(double x, double y_first, double y_second) noexcept {
        m_offset_x = x;
        m_offset_y_first = y_first;
        m_offset_y_second = y_second;
    }

    // Links: marks of kind 2 between the two grow the open area.
    void OpenLinkArea() noexcept { m_link = LinkArea(); m_link_open = true; }
    void CloseLinkArea() noexcept { m_link_open = false; }
    bool IsLinkAreaOpen() const noexcept { return m_link_open; }
    const LinkArea& GetLinkArea() const noexcept { return m_link; }

    // A mark: kind 2 joins the open link area, kind 16 is the area of the
    // pending comment (and ends its pending state); other kinds, and marks
    // with nothing open or pending, change nothing. Returns the record
    // changed, else the link area. Sums saturate at the 32-bit range.
    const AreaRect* MarkArea(Int32 x, Int32 y, Int32 width, Int32 height, Int32 kind);
    // Kind 2 (drawn content) also widens the open tag's box.
    void OnBoundingBox(Int32 x, Int32 y, Int32 width, Int32 height, Int32 kind) override {
        if (kind == 2) WidenTagBoxByArea(x, y, width, height);
        MarkArea(x, y, width, height, kind);
    }

    // The signals this part of the stream answers: "{{comment_bb}}" and a
    // decimal id (the comment whose area comes next), "{{comment}}" and a
    // JSON record, "{{metadata}}" and a JSON object of "title", "author",
    // "subject" and "keywords" (an array, joined with ", "). False for any
    // other text.
    bool HandleSignal(StringRef text);
    Int32 GetPendingCommentId() const noexcept { return m_pending_comment; }
    const std::map<Int32, std::vector<AreaRect>>& GetCommentAreas() const noexcept { return m_comment_areas; }
    // A record that is no JSON object is ignored; a reply (with "parent") is
    // filed under the comment it answers, any other under its "id" (0 when
    // it has none).
    void AddCommentRecord(StringRef json);
    const std::map<Int32, std::vector<WorkerVar>>& GetCommentRecords() const noexcept { return m_comment_records; }

    // Entries of the document's information dictionary (made, indirect,
    // when the trailer has none); the text is UTF-8. Fail without a
    // document.
    void SetTitle(StringRef text) { SetInfoEntry("Title", text); }
    void SetAuthor(StringRef text) { SetInfoEntry("Author", text); }
    void SetSubject(StringRef text) { SetInfoEntry("Subject", text); }
    void SetKeywords(StringRef text) { SetInfoEntry("Keywords", text); }

    // New direct dictionaries the caller owns: a go-to action to the
    // destination (which moves into it; an explicit or named destination;
    // none gives an action without "D"), a URI action, a dictionary with a
    // "Title".
    static SDF::Obj* MakeGoToAction(SDF::Obj* destination);
    static SDF::Obj* CreateURIAction(StringRef uri);
    static SDF::Obj* CreateTitleDict(StringRef title);
    // A new, empty indirect dictionary of the document.
    SDF::Obj* CreateDict();

    // Every installed font with a file, in fontconfig's order; empty when
    // fontconfig is not set up or unavailable.
    static std::vector<SystemFontRecord> ListSystemFonts();

    // The writer for all content, in both modes; doc and writer outlive the
    // stream. writer_option is handed to the writer when the stream begins
    // a stream itself; with external_writer the caller begins and ends the
    // writer and the stream never does. writer_option 1 compresses the
    // streams the stream begins, 0 leaves them plain.
    FlowToPDFStream(PDFDoc& doc, ElementWriter& writer, Int32 writer_option = 1, bool external_writer = false);
    ~FlowToPDFStream() override;

    // Page mode: every page is a new page of the document. Stream mode (the
    // default): every page goes into the one stream of the writer. Set
    // before the first page.
    void SetPageMode(bool page_mode) noexcept { m_page_mode = page_mode; }
    bool IsPageMode() const noexcept { return m_page_mode; }

    // Asked between attempts at the document lock; true stops the wait and
    // the page operation fails. Without one the wait ends after the wait
    // limit, with an error.
    void SetCancelCheck(std::function<bool()> cancelled) { m_cancelled = std::move(cancelled); }
    void SetLockWaitLimit(UInt32 milliseconds) noexcept { m_lock_wait_ms = milliseconds; }
    UInt32 GetLockWaitLimit() const noexcept { return m_lock_wait_ms; }

    // Periodic incremental save into the file at path (empty: off). The file
    // the document was opened from is never written: such a path, or one
    // whose save fails, turns the save off and the failure is kept for
    // GetPeriodicSaveError. object_threshold is the number of new objects
    // that triggers a save.
    void SetPeriodicSave(const UString& path, UInt32 object_threshold = 300000);
    bool IsPeriodicSaveOn() const noexcept { return m_incremental_save; }
    const std::string& GetPeriodicSaveError() const noexcept { return m_save_error; }
    UInt32 GetSavedObjectCount() const noexcept { return m_saved_object_count; }

    // The producer text of a one-page document.
    void SetWriteProducer(bool write) noexcept { m_write_producer = write; }
    void SetEngineVersion(StringRef version) { m_engine_version = version.ToString(); }

    // Pages. Sizes in 1/40 point. Fail (Layout::LayoutException) when the
    // document lock is not obtained before cancellation or the wait limit.
    void BeginPage(Int32 width, Int32 height) override;
    void EndPage() override;
    void EndDocument() override;

    // What the other areas of the stream write with.
    PDFDoc& GetPDFDoc() const noexcept { return *mp_pdf_doc; }
    ElementWriter& GetWriter() const noexcept { return *mp_writer; }
    // Paths and text; marked content and save/restore.
    ElementBuilder& GetBuilder() const noexcept { return *mp_builder; }
    ElementBuilder& GetMarkerBuilder() const noexcept { return *mp_marker_builder; }
    // Current point, in PDF points (y up).
    double GetPenX() const noexcept { return m_pen_x; }
    double GetPenY() const noexcept { return m_pen_y; }
    void SetPen(double x, double y) noexcept { m_pen_x = x; m_pen_y = y; }
    double GetPageWidth() const noexcept { return m_page_width; }
    // Number of the open page (page mode), 0 when none is open.
    UInt32 GetCurrentPage() const noexcept { return m_current_page; }
    // Pages begun (page mode).
    UInt32 GetPageCount() const noexcept { return m_page_count; }
    // The page being written (page mode), else null.
    SDF::Obj* GetPage() const noexcept { return mp_page; }
    // What the stream's own End of the writer returned at the last EndPage.
    SDF::Obj* GetResultForm() const noexcept { return mp_result_form; }
    bool IsPageOpen() const noexcept { return m_page_open; }
    // Content can be written: a page is open, or the caller keeps the
    // writer begun. Drawing outside a page is dropped.
    bool CanWrite() const noexcept { return mp_writer && (m_external_writer || m_page_open); }

    // Writes the path being built, if any, with the current drawing state.
    void WritePendingPath();
    // The text area calls RegisterOpenText when it begins a text object;
    // CloseOpenText (before paths, clips, transforms and at the page end)
    // calls it once and forgets it.
    void RegisterOpenText(std::function<void()> close) { m_close_text = std::move(close); }
    void CloseOpenText();
    // Marked content around each path written: begin returns true when it
    // wrote a begin (the stream then writes the end after the path).
    void SetPathMarker(std::function<bool()> begin) { m_path_marker = std::move(begin); }
    // Told each line segment drawn (old and new pen, PDF points).
    void SetLineObserver(std::function<void(double, double, double, double)> seen) {
        m_line_observer = std::move(seen);
    }
    // The other areas' parts of the page cycle, one hook per step, run
    // under the document lock: PageOpen at the end of BeginPage (page mode:
    // the page exists), PageClose in EndPage before the page joins the page
    // list (page mode) and before the writer ends; then Comments, and in
    // page mode Structure, TagBoxes and Links; DocumentEnd at EndDocument.
    enum PageStep : UInt32 {
        eStepPageOpen = 0,
        eStepPageClose,
        eStepComments,
        eStepStructure,
        eStepTagBoxes,
        eStepLinks,
        eStepDocumentEnd,
        eStepCount
    };
    void SetPageStep(PageStep step, std::function<void()> run);

    // Open clip and transform scopes (the q each one wrote still open).
    UInt32 GetOpenScopeCount() const noexcept;
    // One entry per open PushClip and PushTransform name, with the
    // transformation in force inside it (from the page's space).
    const Layout::TransformStack& GetTransformStack() const noexcept { return m_transform_stack; }

    // The text position's move by dx, dy (1/40 point, y down): without an
    // open page and with a writer, a letter page (24480 x 31680, 612 x 792
    // points) is begun first. Only the pen moves, not a path being built;
    // the next glyph run of an open text object is placed there, as every
    // run carries its own text matrix from the pen.
    void MovePosition(Int32 dx, Int32 dy);
    void MoveTo(Int32 dx, Int32 dy) override;
    void LineTo(Int32 dx, Int32 dy) override;
    void CurveTo(const Layout::CurveSegment& curve) override;
    void QuadTo(const Layout::QuadSegment& quad) override;
    void ArcTo(const Layout::ArcSegment& arc) override;
    void Rect(Int32 x, Int32 y, Int32 width, Int32 height) override;
    void ClosePath() override;
    void SetLineWidth(Int32 width) override;
    void SetStrokeGradient(const Layout::GradientFill& gradient) override;
    void SetStrokeColor(UInt32 color) override;
    void SetFillColor(UInt32 color) override;
    void SetFillGradient(const Layout::GradientFill& gradient) override;
    void SetLineStartCap(Int32 cap) override;
    void SetLineEndCap(Int32 cap) override;
    void SetLineJoin(Int32 join) override;
    void SetMiterLimit(double limit) override;
    void SetDash(const Int32* lengths, UInt32 count) override;
    void SetBlendMode(Int32 mode) override;
    // 2 even-odd, anything else non-zero winding.
    void SetFillRule(Int32 rule) override;
    // The text state's size, colours, outline, spacing, direction and
    // stretch; an open text object takes them at once.
    void SetTextState(const Layout::TextState& state) override;
    // Replaces the clip of the last SetClip; an empty path removes it.
    void SetClip(Layout::ElementSpan path) override;
    // Scopes nest (at most Layout::Limits::kMaxNesting deep, beyond that
    // LayoutException). A pop closes the innermost scope of its name and
    // kind with every scope opened inside it, each save with its restore; a
    // name not open closes nothing. EndPage closes what is left.
    void PushClip(const StringRef& name, Layout::ElementSpan path) override;
    void PopClip(const StringRef& name) override;
    void PushTransform(const StringRef& name, const Common::Matrix2D& matrix) override;
    void PopTransform(const StringRef& name) override;

    // A font element: the face's font (made once per face), synthetic bold
    // and italic where the face lacks them, and the line extent of links.
    // The face is the layout's FT::FreeTypeFace (the interface declares it
    // opaquely); null for a request without a face.
    void SetFont(FontRequest& request, const Int32 metrics[3], FreeTypeFace* face) override;
    // A glyph run at the pen; while a link is open it also gives the link
    // its area, and a pending page-count field takes its place.
    void AddGlyphs(const Layout::PositionedGlyphSpan& glyphs) override;

    // The text state (SetTextState sets its members) and the fonts made.
    TextOutputState& GetTextState() noexcept { return m_text; }
    FlowToPDFFontFactory& GetFontFactory() noexcept { return m_font_factory; }
    // Ends the open text object; before paths, tags, images and at the end
    // of a page.
    void CloseTextObject() { m_text.CloseTextObject(); }
    // Where characters without a glyph and links to missing anchors are
    // reported (borrowed; null: nowhere).
    void SetRunInfo(Layout::RunInfoSink* sink) noexcept {
        mp_run_info = sink;
        m_text.SetRunInfo(sink);
    }
    // Line extent that link rectangles get, in points (from SetFont).
    double GetLineHeight() const noexcept { return m_line_height; }
    double GetDescent() const noexcept { return m_descent; }

    // From the signals: a link opens (target "@n" is anchor n, any other
    // text a URI) and closes; a page-count field "format[,offset]" replaces
    // the next glyph run.
    void OpenLink(StringRef target);
    void CloseLink() noexcept {
        CloseLinkArea();
        m_link_has_target = false;
    }
    void RequestPageCountField(StringRef text);
    // From BeginTag: an anchor tag ("#" flag) records its anchor.
    void RecordAnchor(const Layout::TagDescriptor& tag);
    // End of a page in page mode (document lock held): writes the links
    // whose anchors are known.
    void WriteLinks();
    // End of the document: the page-count forms get the final count, then
    // the outline is built from the anchors; links whose anchor never came
    // are written without a destination and reported.
    void RewritePageCountFields();
    void BuildOutline();
    void WriteUnresolvedLinks();

    const std::vector<FlowLinkRecord>& GetPendingLinks() const noexcept { return m_pending_links; }
    const std::map<Int32, std::vector<FlowLinkRecord>>& GetDeferredLinks() const noexcept { return m_deferred_links; }
    const std::map<Int32, FlowAnchor>& GetAnchors() const noexcept { return m_anchors; }
    const std::vector<PageCountField>& GetPageCountFields() const noexcept { return m_page_number_fields; }
    bool HasPageCountOverride() const noexcept { return m_has_page_count_override; }

    // Layout signals: links ("{{URL}}", "{{REF}}" and their ends), "{{version}}",
    // "{{lang}}", "{{metadata}}" (title, author, subject, keywords joined
    // without separator), page-count requests ("{{NumberOfPages...}}"),
    // "{{comment_bb}}" and "{{comment}}", "{{ImageURI}}"; anything else is
    // ignored.
    void Signal(const StringRef& text) override;
    // Structure tags "<<" [flag] name ":" part ":" part ">>" [trailer]. An
    // anchor tag ("#") named NonStruct only records its anchor.
    void BeginTag(const StringRef& text) override;
    void EndTag(const StringRef& text) override;

    // The box of the innermost open tag, widened by every line drawn and
    // every kind-2 box while a tag is open (layout units).
    struct TagBox {
        Int32 x = 0, y = 0, w = 0, h = 0;
        UInt32 count = 0;
    };
    using TagBoxMap = std::map<std::string, TagBox, std::less<>>;
    void WidenTagBox(Int32 x, Int32 y, Int32 w, Int32 h) noexcept;
    void WidenTagBoxByPoint(Int32 x, Int32 y) noexcept { WidenTagBox(x, y, 0, 0); }
    // An area given from the pen, as bounding boxes are.
    void WidenTagBoxByArea(Int32 x, Int32 y, Int32 w, Int32 h) noexcept;
    const TagBoxMap& GetTagBoxes() const noexcept { return m_tag_boxes; }
    void ClearTagBoxes() noexcept { m_tag_boxes.clear(); m_current_box = nullptr; }
    const std::vector<std::string>& GetOpenTags() const noexcept { return m_open_tags; }

    // Marked content for a path about to be written: "Div" with the next
    // MCID inside a structure element, "Artifact" inside a table or row,
    // nothing outside any. The name is null when none; the dictionary is
    // new (the caller's builder takes it over).
    struct PathMarking {
        const char* tag = nullptr;
        SDF::Obj* properties = nullptr;
    };
    PathMarking NextPathMarking();

    // End of page, in the order the page cycle calls them (its hooks): the
    // tag tree's page end (placeholders and unplaced content dropped, the
    // tables still open kept for the next page); the comments of the page
    // (every page; needs the page object); the structure of the page (page
    // mode): elements, parent tree, /Tabs, /Lang.
    void EndPageTags();
    void WritePageComments(UInt32 page_number);
    void WritePageStructure(SDF::Obj* page, UInt32 page_number);

    const std::string& GetEngineVersion() const noexcept { return m_engine_version; }
    const std::string& GetLanguage() const noexcept { return m_language; }
    const std::string& GetImageURI() const noexcept { return m_image_uri; }
    // The element dictionary written for a tag element of the page just
    // ended (null when none), until the next page begins.
    SDF::Obj* FindWrittenElement(const void* owner) const;

    // Draws one image at the pen (PDF/Layout/FlowImageOutput.h): one XObject
    // per distinct image, failures left out with a warning.
    void OnImage(const Layout::ImageDescription& image) override;
    // What image names may be read (nothing by default). Images left out
    // are reported to the run information of SetRunInfo (none: the
    // warning report).
    void SetImagePolicy(const Layout::ResourcePolicy& policy) { m_images.SetPolicy(policy); }
    const FlowImageOutput& GetImageOutput() const noexcept { return m_images; }

private:
    void SetInfoEntry(const char* key, StringRef text);

    SDF::SDFDoc* mp_doc = nullptr;
    SDF::Obj* mp_struct_root = nullptr;
    Layout::StructTreeBuilder m_struct_tree;
    std::map<std::string, SDF::Obj*, std::less<>> m_tables;
    std::map<const SDF::Obj*, std::string> m_table_last_rows;
    std::vector<std::string> m_open_elements;
    PageStructRecord m_page_structure;
    KeyValueSerializerBase* mp_serializer = nullptr;
    double m_page_height = 0.0;
    UInt32 m_page_counter = 0;
    std::vector<SDF::Obj*> m_page_objects;
    double m_offset_x = 0.0;
    double m_offset_y_first = 0.0;
    double m_offset_y_second = 0.0;
    LinkArea m_link;
    bool m_link_open = false;
    Int32 m_pending_comment = kNoComment;
    std::map<Int32, std::vector<AreaRect>> m_comment_areas;
    std::map<Int32, std::vector<WorkerVar>> m_comment_records;

    struct Scope;
    struct PathState;
    // The document lock for page and text work, waited for as the cancel
    // check or the wait limit allows; fails when it cannot be had.
    DocLock LockDocument();
    void StartPath();
    void SetGradient(bool stroke, const Layout::GradientFill& gradient);
    // The luminosity mask of the pending path's gradient alphas.
    SDF::Obj* MakeSoftMask(bool stroke);
    std::unique_ptr<Scope> MakeClipScope(const StringRef& name, Layout::ElementSpan path);
    void CheckScopeDepth() const;
    // Closes the scopes from the top down to index (kept: those below).
    void PopScopesTo(UInt32 index);
    void DropOpenClip();
    void CloseScope(Scope& scope);
    void RunPageStep(PageStep step);
    void PeriodicSave();

    PDFDoc* mp_pdf_doc = nullptr;
    ElementWriter* mp_writer = nullptr;
    Int32 m_writer_option = 0;
    bool m_external_writer = false;
    bool m_page_mode = false;
    bool m_page_open = false;
    std::unique_ptr<ElementBuilder> mp_builder;
    std::unique_ptr<ElementBuilder> mp_marker_builder;
    std::unique_ptr<PathState> mp_path;
    double m_pen_x = 0.0;
    double m_pen_y = 0.0;
    double m_page_width = 0.0;
    SDF::Obj* mp_page = nullptr;
    SDF::Obj* mp_group_dict = nullptr;
    SDF::Obj* mp_result_form = nullptr;
    UInt32 m_page_count = 0;
    UInt32 m_current_page = 0;
    std::function<bool()> m_cancelled;
    UInt32 m_lock_wait_ms = 60000;
    bool m_write_producer = true;
    std::string m_engine_version;
    bool m_incremental_save = false;
    UString m_save_path;
    // The file the document was read from: never a save target.
    UString m_input_path;
    UInt32 m_save_threshold = 300000;
    UInt32 m_saved_object_count = 0;
    std::string m_save_error;
    std::function<void()> m_close_text;
    std::function<bool()> m_path_marker;
    std::function<void(double, double, double, double)> m_line_observer;
    std::function<void()> m_page_steps[eStepCount];
    // The clip of SetClip, then the PushClip and PushTransform scopes,
    // innermost last.
    std::unique_ptr<Scope> mp_open_clip;
    std::vector<std::unique_ptr<Scope>> m_scopes;
    // Entry i belongs to m_scopes[i].
    Layout::TransformStack m_transform_stack;

    // Binds the text state to the page side and registers the link and
    // document-end steps; on first use of text, links or anchors.
    void EnsureTextOutput();
    void SetFontMetrics(const Int32* metrics) noexcept;
    // Places the pending page-count field at the pen instead of a run.
    void PlacePageNumberField();

    TextOutputState m_text;
    FlowToPDFFontFactory m_font_factory;
    Layout::RunInfoSink* mp_run_info = nullptr;
    double m_line_height = 12.0;
    double m_descent = 3.0;
    bool m_font_metrics_known = false;
    bool m_text_bound = false;

    void WriteLinkRecord(const FlowLinkRecord& record);
    // The annotation becomes content of the link's structure element: an
    // object reference among its kids and a parent-tree entry of its own.
    void AttachLinkToStructure(const FlowLinkRecord& record, SDF::Obj* annot, SDF::Obj* page);
    // After the page's tree was normalized and written: the records learn
    // their structure elements, and forget the tree's addresses.
    void ResolveLinkOwners();
    void MoveLinkOwners(const void* place, const void* child) noexcept;
    SDF::Obj* AnchorPage(Int32 page) const;
    SDF::Obj* MakeAnchorDestination(const FlowAnchor& anchor) const;
    void WritePageCountForm(PageCountField& field);

    std::string m_link_target;
    // Only a link opened with its target makes link records: a link area
    // opened without one has nowhere to lead.
    bool m_link_has_target = false;
    Int32 m_link_target_id = 0;
    UInt32 m_link_page = 0;
    // The "Link" element the open link's records belong to, or null.
    const void* m_link_owner = nullptr;
    std::vector<FlowLinkRecord> m_pending_links;
    std::map<Int32, FlowAnchor> m_anchors;
    std::map<Int32, std::vector<FlowLinkRecord>> m_deferred_links;
    FlowAnchor* mp_last_anchor = nullptr;
    std::vector<PageCountField> m_page_number_fields;
    bool m_has_page_count_override = false;
    std::string m_page_count_format;
    Int32 m_page_count_offset = 0;

    // Not const: a table row is completed with its spacer cells first.
    void WriteStructChildren(Layout::StructElement& node, SDF::Obj* page, SDF::Obj& parent, SDF::Obj& nums,
                             UInt32 depth);
    void WriteStructNode(Layout::StructElement& node, SDF::Obj* page, SDF::Obj& parent, SDF::Obj& nums,
                         UInt32 depth);
    std::vector<std::string> m_open_tags;
    TagBoxMap m_tag_boxes;
    TagBox* m_current_box = nullptr;
    std::string m_language;
    std::string m_image_uri;
    std::map<const void*, SDF::Obj*> m_written_elements;
    SDF::Obj* mp_document_element = nullptr;
    // Tables open when the page ended: they continue on the next one.
    std::vector<const Layout::StructElement*> m_open_tables;
    // Puts the structure's parts of the page cycle, the marking of paths
    // and the tag boxes' line observer into the page area's hooks; a
    // member after those hooks, so it runs once they exist.
    struct StructHooks {
        explicit StructHooks(FlowToPDFStream& stream);
    };
    void InstallStructHooks();
    bool BeginPathMarking();
    void CloseTagsForPageEnd();
    StructHooks m_struct_hooks{*this};

    FlowImageOutput m_images;
};

}  // namespace kzr::PDF
