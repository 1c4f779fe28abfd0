/*
 * Makes, fills, lists and removes a test's own folder, with whole-file helpers that report failure
 * by their result; Write() turns that into an exception.
 */
#include "Support/ScratchDir.h"

#include <stdlib.h>
#include <sys/statvfs.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace kzr::support {

ScratchDir::ScratchDir(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so the pattern holds the real path only after this call.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder from " + pattern);
    m_path = pattern;
}

ScratchDir::~ScratchDir() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string ScratchDir::Write(const std::string& name, const std::string& bytes) const {
    const std::string path = File(name);
    if (!WriteFile(path, bytes)) throw std::runtime_error("cannot write " + path);
    return path;
}

std::set<std::string> ScratchDir::Entries() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(m_path)) names.insert(e.path().filename().string());
    return names;
}

std::uint64_t ScratchDir::FreeBytes() const {
    struct statvfs s {};
    if (::statvfs(m_path.c_str(), &s) != 0) return 0;
    // f_bavail counts blocks of f_frsize bytes: 1000 blocks of 4096 give 4096000.
    return static_cast<std::uint64_t>(s.f_bavail) * s.f_frsize;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // An unopened file adds nothing, so it looks the same as an empty one.
    out << in.rdbuf();
    return out.str();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late write error shows in the check below.
    out.close();
    return !out.fail();
}

}  // namespace kzr::support
