#include "PDF/Layout/FlowToPDFStream.h"

#include <cmath>

#include "Common/Exception.h"
#include "PDF/Layout/PageStructure.h"
#include "PDF/Struct/PageStructProcessor.h"
#include "PDF/Struct/SElement.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {

void FlowToPDFStream::RememberTableElement(StringRef position, SDF::Obj* element) {
    m_tables[position.ToString()] = element;
}

SDF::Obj* FlowToPDFStream::FindTableElement(StringRef position) const {
    const auto it = m_tables.find(position.ToString());
    return it == m_tables.end() ? nullptr : it->second;
}

bool FlowToPDFStream::EndStructElement(StringRef name) {
    for (auto it = m_open_elements.end(); it != m_open_elements.begin();) {
        --it;
        if (StringRef(*it) == name) {
            m_open_elements.erase(it, m_open_elements.end());
            return true;
        }
    }
    return false;
}

void FlowToPDFStream::SetPageHeight(double points) {
    KZR_VERIFY(std::isfinite(points), "The page height is not a finite number");
    m_page_height = points;
}

void FlowToPDFStream::FinishPage(const Page& page) {
    FinishPageStructure(*this, page);
    ++m_page_counter;
}

void FlowToPDFStream::EnsureDocumentElement() {
    if (mp_struct_root && !(mp_struct_root->IsIndirect() && mp_struct_root->IsFree()) && mp_struct_root->IsDict()) {
        return;
    }
    KZR_VERIFY(mp_doc, "The flow output has no document");
    // The new element's "P" must refer to the root, so a direct root is
    // made indirect: inserting under a direct one would fail.
    mp_struct_root = Struct::GetOrCreateStructTreeRoot(*mp_doc, true);
    SDF::Obj* element = SDF::SDFDoc::CreateIndirectDict(*mp_doc);
    SDF::PutName(*element, "S", "Document");
    SElement document(element);
    SElement::InsertKid(*mp_struct_root, document, SElement::GetNumKids(mp_struct_root));
    SDF::Obj* mark_info = new SDF::Dict();
    mp_doc->GetRoot()->Put(SDF::Name("MarkInfo"), mark_info);
    SDF::PutBool(*mark_info, "Marked", true);
}

}  // namespace kzr::PDF
