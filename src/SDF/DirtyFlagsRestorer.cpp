#include "SDF/DirtyFlagsRestorer.h"

#include "SDF/Indirect.h"

namespace kzr::SDF {

DirtyFlagsRestorer::DirtyFlagsRestorer(Indirect& indirect)
    : m_indirect(indirect), m_was_dirty(indirect.IsDirty()), m_was_modified(indirect.IsModified()) {}

DirtyFlagsRestorer::~DirtyFlagsRestorer() {
    // A page placeholder refuses ClearDirty; it is dirty from its creation,
    // so it never gets here with m_was_dirty false.
    if (!m_was_dirty) {
        try {
            m_indirect.ClearDirty();
        } catch (...) {
        }
    }
    if (!m_was_modified) m_indirect.ClearModified();
}

}  // namespace kzr::SDF
