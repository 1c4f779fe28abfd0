/*
 * Decides whether two paths lead to the same file by comparing what stat reports for each.
 * IsSameFile converts its paths to UTF-8 and hands them to IsSameFileUtf8, and a path that cannot
 * be converted or examined makes the answer false.
 */
#include "Filters/FileIdentity.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "Common/UString.h"
#include "Common/UnicodeUtils.h"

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

bool IsSameFileUtf8(StringRef path, StringRef other) noexcept {
    if (path.empty() || other.empty()) return path.empty() && other.empty();
    struct stat a;
    struct stat b;
    if (!StatPath(other, b) || !StatPath(path, a)) return false;
    // File numbers are unique only within one device, so both fields must match.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsSameFile(const UString& path, const UString& other) {
    if (path.Empty() || other.Empty()) return path.Empty() && other.Empty();
    std::string a;
    std::string b;
    try {
        a = path.ConvertToUtf8();
        b = other.ConvertToUtf8();
    } catch (const Uni::UnicodeException&) {
        return false;
    }
    // StringRef takes a 32-bit length. Without this test a size of 0x100000005 would be cast to 5,
    // and only the first five bytes would be compared.
    if (a.size() > 0xFFFFFFFFu || b.size() > 0xFFFFFFFFu) return false;  // no such path
    return IsSameFileUtf8(StringRef(a.data(), static_cast<UInt32>(a.size())),
                      StringRef(b.data(), static_cast<UInt32>(b.size())));
}

}  // namespace kzr::Filters
