#pragma once
// kzr::SDF::DocSaveState: what the saves of a COS document keep between and
// during their passes, held by value in kzr::SDF::SDFDocImpl (m_save): where
// and how the last save wrote, how the pass in progress writes strings and
// which objects it packs, what a linearized save renumbered, and the
// rollback of the save in progress (SDF/SaveRollback.h).
#include <set>

#include "Common/Types.h"
#include "Common/UString.h"
#include "SDF/SDFDocInternal.h"

namespace kzr::SDF {

class SaveRollback;

struct DocSaveState {
    UString m_save_path;
    UInt32 m_save_flags = 0;
    // Every string is written in hexadecimal form.
    bool m_hex_strings = false;
    // The numbers the current save puts into object streams.
    std::set<UInt32> m_packed;
    // Annotations renumbered by the last linearized save: old number ->
    // (new number, new generation).
    AnnotRenumbering m_annot_renumbering;
    // Undo collaboration mode; 2 forbids incremental saves.
    UInt32 m_collab_mode = 3;
    // New stream data and update sections are kept in temporary files
    // rather than in memory.
    bool m_disk_caching = false;
    // The rollback of the save in progress (the innermost one), or null.
    SaveRollback* m_rollback = nullptr;
};

}  // namespace kzr::SDF
