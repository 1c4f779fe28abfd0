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

private:
    Layout::StructTreeBuilder m_struct_tree;
    std::map<std::string, SDF::Obj*, std::less<>> m_tables;
};

}  // namespace kzr::PDF
