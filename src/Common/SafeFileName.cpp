#include "Common/SafeFileName.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Common/StartupConstants.h"

namespace kzr {

namespace {

namespace fs = std::filesystem;

// Errors other than a missing entry, a missing folder on the way or a name
// too long to exist (for example a folder that may not be searched) throw.
bool Exists(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) return false;
    if (!ec) return true;
    if (ec == std::errc::filename_too_long) return false;
    throw fs::filesystem_error("cannot tell whether the path exists", path, ec);
}

// The path the name is made from: canonical when it exists and resolves,
// else absolute. A zero byte would cut the path where the system reads it,
// so such a path is only made absolute, as text.
std::string ResolvedPath(const std::string& path_utf8) {
    const fs::path path(path_utf8);
    if (path_utf8.find('\0') == std::string::npos) {
        if (Exists(path)) {
            std::error_code ec;
            const fs::path canonical = fs::canonical(path, ec);
            if (!ec && !canonical.empty()) return canonical.string();
        }
    }
    // The library refuses to make an empty path absolute; joined to the
    // current folder it is that folder.
    if (path.empty()) return fs::current_path().string();
    return fs::absolute(path).string();
}

bool IsReplaced(char c) noexcept { return c == '\0' || std::strchr(kSafeFileNameCharacters, c) != nullptr; }

}  // namespace

UString MakeSafeFileName(const std::string& path_utf8) {
    // Through UString and back, so the bytes are those of well-formed UTF-8.
    const std::string resolved = UString(StringRef(ResolvedPath(path_utf8))).ConvertToUtf8();
    // Each run of the characters becomes one "_". A loop rather than a
    // regular expression: the library's matcher recurses per character of a
    // run and a long run of separators would exhaust the stack. The set is
    // ASCII only, and no byte of a multi-byte UTF-8 sequence is ASCII.
    std::string name;
    name.reserve(resolved.size());
    bool in_run = false;
    for (char c : resolved) {
        if (IsReplaced(c)) {
            if (!in_run) name.push_back(static_cast<char>(kSafeFileNameReplacement));
            in_run = true;
        } else {
            name.push_back(c);
            in_run = false;
        }
    }
    return UString(StringRef(name));
}

UInt64 SafeFileNameHash(const UString& name) noexcept {
    UInt64 h = 0x3FFFFFFFFFFE5ull;
    const Unicode* units = name.CGetBuffer();
    const int n = name.GetLength();
    for (int i = 0; i < n; ++i) h = h * 31u + units[i];
    return h;
}

UString SafeFileName(const UString& path) {
    const UString name = MakeSafeFileName(path.ConvertToUtf8());
    if (static_cast<UInt32>(name.GetLength()) <= kSafeFileNameMaxLength) return name;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016" PRIX64, SafeFileNameHash(name));
    return UString(StringRef(hex, 16));
}

}  // namespace kzr
