#include "Filters/FileIdentity.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

namespace kzr::Filters {

namespace {

bool StatPath(StringRef path, struct stat& st) noexcept {
    if (path.empty() || std::memchr(path.data(), 0, path.size())) return false;
    try {
        const std::string text = path.ToString();
        return ::stat(text.c_str(), &st) == 0;
    } catch (...) {
        return false;  // no memory for the copy: nothing can be said
    }
}

}  // namespace

bool IsSameFile(StringRef path, StringRef other) noexcept {
    if (path.empty() || other.empty()) return path.empty() && other.empty();
    struct stat a;
    struct stat b;
    if (!StatPath(other, b) || !StatPath(path, a)) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace kzr::Filters
