#pragma once
// kzr::PDF::FlowToPDFStream: the output stream that writes laid-out flow
// content into a PDF. This is the part of it that the tagged output needs
// to build and reuse structure: the structure tree builder it owns, and the
// structure element dictionaries it made for tables, by the table's
// position text, so that a table continued on a later page continues the
// same element. The dictionaries are borrowed from the target document and
// valid while it lives.
#include <map>
#include <string>

#include "Common/StringRef.h"
#include "PDF/Layout/StructTree.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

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

private:
    SDF::SDFDoc* mp_doc = nullptr;
    SDF::Obj* mp_struct_root = nullptr;
    Layout::StructTreeBuilder m_struct_tree;
    std::map<std::string, SDF::Obj*, std::less<>> m_tables;
};

}  // namespace kzr::PDF
