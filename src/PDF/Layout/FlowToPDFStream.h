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
#include <map>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Common/WorkerVar.h"
#include "FontSupport/FontRequest.h"
#include "Layout/Model/NullContentStream.h"
#include "PDF/Layout/StructTree.h"
#include "SDF/SDFFwd.h"


// ===== PAGES includes =====
// ===== end PAGES includes =====


// ===== TEXT includes =====
// ===== end TEXT includes =====


// ===== LINKS includes =====
// ===== end LINKS includes =====


// ===== STRUCT includes =====
// ===== end STRUCT includes =====


// ===== IMAGES includes =====
#include "PDF/Layout/FlowImageOutput.h"
// ===== end IMAGES includes =====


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

    FlowToPDFStream() = default;
    FlowToPDFStream(const FlowToPDFStream&) = delete;
    FlowToPDFStream& operator=(const FlowToPDFStream&) = delete;

    Layout::StructTreeBuilder& GetStructTree() noexcept { return m_struct_tree; }
    const Layout::StructTreeBuilder& GetStructTree() const noexcept { return m_struct_tree; }

    // Records the element made for the table at the position (replacing an
    // earlier one); the position is compared byte for byte.
    void RememberTableElement(StringRef position, SDF::Obj* element);
    // The element recorded for exactly that position, or null.
    SDF::Obj* FindTableElement(StringRef position) const;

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
    void OnBoundingBox(Int32 x, Int32 y, Int32 width, Int32 height, Int32 kind) override {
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

    // ===== pages, modes, paths, colours, clips and transforms: operations =====
    // ===== end PAGES operations =====



    // ===== text, fonts and the used-character register: operations =====
    // ===== end TEXT operations =====



    // ===== links, anchors, outline and page-count fields: operations =====
    // ===== end LINKS operations =====



    // ===== signals, tags, structure and comments: operations =====
    // ===== end STRUCT operations =====



    // ===== images: operations =====
    // Draws one image at the pen (PDF/Layout/FlowImageOutput.h): one XObject
    // per distinct image, failures left out with a warning.
    void OnImage(const Layout::ImageDescription& image) override;
    // What image names may be read (nothing by default) and where the
    // warnings of left-out images go (borrowed; null: the warning report).
    void SetImagePolicy(const Layout::ResourcePolicy& policy) { m_images.SetPolicy(policy); }
    void SetImageRunInfo(Layout::RunInfoSink* sink) noexcept { m_images.SetRunInfo(sink); }
    const FlowImageOutput& GetImageOutput() const noexcept { return m_images; }
    // ===== end IMAGES operations =====



private:
    void SetInfoEntry(const char* key, StringRef text);

    SDF::SDFDoc* mp_doc = nullptr;
    SDF::Obj* mp_struct_root = nullptr;
    Layout::StructTreeBuilder m_struct_tree;
    std::map<std::string, SDF::Obj*, std::less<>> m_tables;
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



    // ===== pages, modes, paths, colours, clips and transforms: state =====
    // ===== end PAGES state =====



    // ===== text, fonts and the used-character register: state =====
    // ===== end TEXT state =====



    // ===== links, anchors, outline and page-count fields: state =====
    // ===== end LINKS state =====



    // ===== signals, tags, structure and comments: state =====
    // ===== end STRUCT state =====



    // ===== images: state =====
    FlowImageOutput m_images;
    // ===== end IMAGES state =====
};

}  // namespace kzr::PDF
