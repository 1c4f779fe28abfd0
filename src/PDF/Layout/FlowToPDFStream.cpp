#include "PDF/Layout/FlowToPDFStream.h"

namespace kzr::PDF {

void FlowToPDFStream::RememberTableElement(StringRef position, SDF::Obj* element) {
    m_tables[position.ToString()] = element;
}

SDF::Obj* FlowToPDFStream::FindTableElement(StringRef position) const {
    const auto it = m_tables.find(position.ToString());
    return it == m_tables.end() ? nullptr : it->second;
}

}  // namespace kzr::PDF
