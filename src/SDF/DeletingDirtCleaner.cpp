#include "SDF/DeletingDirtCleaner.h"

#include "SDF/Indirect.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::SDF {

DeletingDirtCleaner::~DeletingDirtCleaner() = default;

void DeletingDirtCleaner::Visit(Indirect& obj) {
    if (!m_seen.insert(&obj).second) return;
    if (obj.GetDocImpl() != &m_doc || obj.IsDocOwned() || obj.IsDummyPage() || obj.IsFree() ||
        m_doc.m_xref.Get(obj.GetObjNum()) != &obj) {
        return;
    }
    obj.AcceptRefObj(*this);
    m_doc.FreeObj(&obj);
    obj.ClearDirty();
}

}  // namespace kzr::SDF
