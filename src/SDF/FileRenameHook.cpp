/*
 * Keeps one process-wide hook in an atomic pointer and calls it when a document's path really
 * changes.
 */
#include "SDF/FileRenameHook.h"

#include <atomic>

namespace kzr::SDF {

namespace {

std::atomic<FileRenameHook> g_rename_hook{nullptr};

}  // namespace

FileRenameHook SetFileRenameHook(FileRenameHook hook) noexcept { return g_rename_hook.exchange(hook); }

void NotifyFileRenamed(const UString& old_path, const UString& new_path) noexcept {
    if (old_path.Empty() || old_path == new_path) return;
    // Loaded once, so the pointer tested is the pointer called.
    if (const FileRenameHook hook = g_rename_hook.load()) hook(old_path, new_path);
}

}  // namespace kzr::SDF
