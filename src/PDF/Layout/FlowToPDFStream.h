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
#include <map>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "PDF/Layout/StructTree.h"
#include "SDF/SDFFwd.h"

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

class FlowToPDFStream {
public:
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

private:
    SDF::SDFDoc* mp_doc = nullptr;
    SDF::Obj* mp_struct_root = nullptr;
    Layout::StructTreeBuilder m_struct_tree;
    std::map<std::string, SDF::Obj*, std::less<>> m_tables;
    std::vector<std::string> m_open_elements;
    PageStructRecord m_page_structure;
    KeyValueSerializerBase* mp_serializer = nullptr;
    double m_page_height = 0.0;
    UInt32 m_page_counter = 0;
};

}  // namespace kzr::PDF
