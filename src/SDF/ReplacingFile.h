#pragma once
// kzr::SDF::ReplacingFile: the new content of one file, written into a new
// file in the target's own folder (same file system) and put in the
// target's place only when complete: flushed, synced, renamed over the
// target, and the folder synced. Until then the target is untouched; the
// destructor removes the new file unless it replaced the target or was
// kept (Keep). A target that is a symbolic link is replaced where the link
// points; a replaced file's mode (and, where allowed, owner) carries over,
// a new one gets the process's usual mode for new files.
//
// Failures are kzr::Common::Exception reports, except the rename, which
// answers false with the system's text so that the caller decides what
// becomes of the complete new file. One thread uses an object.
#include <cstdio>
#include <string>

namespace kzr::SDF {

class ReplacingFile {
public:
    // Creates the new file; throws when the target is a folder or no file
    // can be created beside it.
    explicit ReplacingFile(const std::string& target_utf8);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // The open new file (null after Finish); writers flush into it.
    std::FILE* Stream() const { return m_stream; }
    const std::string& TempPath() const { return m_temp; }
    // The absolute target, links resolved.
    const std::string& Target() const { return m_target; }

    // Flushes, syncs and closes the new file; throws on any failure.
    void Finish();
    // Renames the new file over the target and syncs the folder; false with
    // the system's text when the rename fails.
    bool Replace(std::string& error);
    // The new file stays on disk whatever happens.
    void Keep() { m_keep = true; }

private:
    std::string m_target;
    std::string m_folder;
    std::string m_temp;
    std::FILE* m_stream = nullptr;
    bool m_keep = false;
    bool m_replaced = false;
};

}  // namespace kzr::SDF
