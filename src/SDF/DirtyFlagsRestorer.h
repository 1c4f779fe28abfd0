#pragma once
// kzr::SDF::DirtyFlagsRestorer: a scope in which a numbered object of the
// document may be filled without counting as changed. It records the
// Indirect's dirty flag and its modified flag when the scope begins; when it
// ends it calls ClearDirty unless the object was dirty at the start, and
// clears the modified flag unless that was set at the start. Reads and clears
// the modified flag through Indirect::IsModified and Indirect::ClearModified.
#include "SDF/SDFFwd.h"

namespace kzr::SDF {

class DirtyFlagsRestorer {
public:
    explicit DirtyFlagsRestorer(Indirect& indirect);
    ~DirtyFlagsRestorer();
    DirtyFlagsRestorer(const DirtyFlagsRestorer&) = delete;
    DirtyFlagsRestorer& operator=(const DirtyFlagsRestorer&) = delete;

private:
    Indirect& m_indirect;
    bool m_was_dirty;
    bool m_was_modified;
};

}  // namespace kzr::SDF
