#pragma once
// A private folder for one test's files, and whole-file reads and writes.
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

namespace kzr::support {

// A fresh folder under the temporary folder (TMPDIR), removed with
// everything in it when the object goes. Throws std::runtime_error when the
// folder cannot be made.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& prefix = "kzr-test");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // The path of `name` inside the folder (the file need not exist).
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    // Creates `name` holding `bytes`; answers its path.
    std::string Write(const std::string& name, const std::string& bytes) const;
    // Names of the entries, sorted.
    std::set<std::string> Entries() const;
    // Free bytes on the folder's file system, 0 when unknown.
    std::uint64_t FreeBytes() const;

private:
    std::filesystem::path m_path;
};

// The file's bytes, "" when it cannot be read.
std::string ReadFile(const std::string& path);
// Replaces the file's contents; false when it cannot be written.
bool WriteFile(const std::string& path, const std::string& bytes);

}  // namespace kzr::support
