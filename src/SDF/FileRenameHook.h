#pragma once
// Who hears that a document's file moved to another path: caches above SDF
// whose entries are keyed by document paths (the recently used bitmap cache)
// install one hook for the process. Without one nothing happens.
#include "Common/UString.h"

namespace kzr::SDF {

using FileRenameHook = void (*)(const UString& old_path, const UString& new_path) noexcept;

// Installs the hook (null removes it) and answers the one it replaces.
// Thread-safe.
FileRenameHook SetFileRenameHook(FileRenameHook hook) noexcept;

// A document that had a file at old_path now has it at new_path: calls the
// hook when old_path is not empty and differs from new_path. Never throws.
void NotifyFileRenamed(const UString& old_path, const UString& new_path) noexcept;

}  // namespace kzr::SDF
