// Whether a document holds changes not yet in its file.
#include "SDF/CompressedSnapshotList.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SecurityHandler.h"

namespace kzr::SDF {

namespace {

// Steps without object changes (eEmptySnapshot) leave the document as the
// saved step had it; any other step between saved and current changes it.
bool HistoryMovedFromSave(const CompressedSnapshotList& list) {
    const Int32 saved = list.GetSavedIndex();
    const Int32 current = list.GetCurrentIndex();
    if (saved == -2) return true;
    if (saved == current) return false;
    Int32 first = current < saved ? current + 1 : saved + 1;
    Int32 last = current < saved ? saved : current;
    if (first < 0) first = 0;
    const Int32 count = static_cast<Int32>(list.GetCount());
    for (Int32 i = first; i <= last && i < count; ++i) {
        const UInt32 kind = list.GetSnapshot(static_cast<UInt32>(i)).kind.load();
        if ((kind & CompressedSnapshotList::eEmptySnapshot) == 0) return true;
    }
    return false;
}

}  // namespace

bool SDFDocImpl::IsModified() const {
    if (m_security.m_std_sec_hdlr) {
        if (m_security.m_std_sec_hdlr->IsChanged()) return true;
    } else if (m_security.m_sec_hdlr || (m_private && m_private->FindObj(Name("KZR_REDACTED")))) {
        // Security is to be removed, or redactions are to leave the file.
        return true;
    }
    if (!(m_source.m_file_path == m_save.m_save_path)) return true;
    if (const CompressedSnapshotList* list = m_history.m_undo.load()) {
        if (HistoryMovedFromSave(*list)) return true;
    }
    return HasModifiedEntry();
}

bool SDFDoc::IsModified() const { return m_impl->IsModified(); }

}  // namespace kzr::SDF
