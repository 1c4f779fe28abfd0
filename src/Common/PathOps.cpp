/*
 * Wraps std::filesystem so that callers get plain answers instead of exceptions. Most functions
 * first pass the path through ToFsPath, then make the system call inside a try block, because
 * building a path can throw and they are noexcept. Queries turn an error into "no", while
 * operations that change the disk use the throwing calls so that the catch block has a message to
 * report. Remove and RemoveDirectoryContents call each other to take a tree down from its leaves.
 */
#include "Common/PathOps.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "Common/Exception.h"
#include "Common/FlexVector.h"
#include "Common/UStringRef.h"

namespace kzr::PathOps {
namespace fs = std::filesystem;

namespace {

// The "%.*s" format needs its precision as an int; the length is passed because the text is not
// assumed to end in a zero byte.
int PrintLength(StringRef text) { return static_cast<int>(text.size()); }

// False for a path the system would read only up to its first zero byte.
bool ToFsPath(StringRef path, fs::path& out) {
    if (path.Contains('\0')) {
        KZR_WARN("no zero byte in the path", "refused a path with a zero byte: \"%.*s\"",
                 PrintLength(path), path.data());
        return false;
    }
    out = fs::path(path.ToString());
    return true;
}

void WarnFailure(const char* operation, StringRef path, const std::exception& e) {
    KZR_WARN("false", "%s \"%.*s\" failed: %s", operation, PrintLength(path), path.data(), e.what());
}

}  // namespace

// With the error code form, a failed status call gives a status of type none, which fs::exists
// counts as absent. A path that cannot be examined therefore reads as missing, without an
// exception.
bool Exists(StringRef path) noexcept {
    if (path.empty()) return false;
    try {
        fs::path p;
        if (!ToFsPath(path, p)) return false;
        std::error_code ec;
        return fs::exists(fs::status(p, ec));
    } catch (const std::exception&) {
        return false;
    }
}

bool Exists(UStringRef path) noexcept {
    if (path.empty()) return false;
    try {
        return Exists(StringRef(path.ToUtf8()));
    } catch (const std::exception&) {
        return false;
    }
}

bool IsDirectory(StringRef path) noexcept {
    try {
        fs::path p;
        if (!ToFsPath(path, p)) return false;
        std::error_code ec;
        return fs::is_directory(fs::status(p, ec));
    } catch (const std::exception&) {
        return false;
    }
}

PathKind GetPathKind(StringRef path) noexcept {
    if (path.empty()) return PathKind::e_missing;
    try {
        fs::path p;
        if (!ToFsPath(path, p)) return PathKind::e_missing;
        std::error_code ec;
        const fs::file_status status = fs::status(p, ec);
        if (!fs::exists(status)) return PathKind::e_missing;
        return fs::is_directory(status) ? PathKind::e_directory : PathKind::e_other;
    } catch (const std::exception&) {
        return PathKind::e_missing;
    }
}

bool IsDirectory(UStringRef path) noexcept {
    try {
        return IsDirectory(StringRef(path.ToUtf8()));
    } catch (const std::exception&) {
        return false;
    }
}

// create_directories returns false when the folders were already there, so its result is not used;
// a real failure arrives as an exception.
bool CreateDirectories(StringRef path) noexcept {
    if (path.empty()) return false;
    try {
        fs::path p;
        if (!ToFsPath(path, p)) return false;
        fs::create_directories(p);
        return true;
    } catch (const std::exception& e) {
        WarnFailure("Creating the folders of", path, e);
        return false;
    }
}

// Both paths are checked before anything moves. On POSIX systems an existing file at the target is
// replaced.
bool Rename(StringRef from, StringRef to) noexcept {
    try {
        fs::path f, t;
        if (!ToFsPath(from, f) || !ToFsPath(to, t)) return false;
        fs::rename(f, t);
        return true;
    } catch (const std::exception& e) {
        WarnFailure("Renaming", from, e);
        return false;
    }
}

// Does not use ToFsPath, which only warns and returns false; here a zero byte has to end in an
// exception.
UInt64 GetFileSize(StringRef path) {
    fs::path p;
    KZR_VERIFY(!path.Contains('\0'), "Cannot get the size of \"%.*s\": the path holds a zero byte",
               PrintLength(path), path.data());
    p = fs::path(path.ToString());
    std::error_code ec;
    // On an error the returned size is the largest uintmax_t, so ec must be looked at before the
    // value is used.
    const std::uintmax_t size = fs::file_size(p, ec);
    if (ec) {
        KZR_FAIL("Cannot get the size of \"%.*s\": %s", PrintLength(path), path.data(),
                 ec.message().c_str());
    }
    return static_cast<UInt64>(size);
}

// The zero byte check comes before Exists, which is also false for such a path and would turn the
// refusal into success.
bool RemoveDirectoryContents(StringRef folder) noexcept {
    if (folder.empty()) return true;
    try {
        fs::path p;
        if (!ToFsPath(folder, p)) return false;  // refused, not missing
        if (!Exists(folder)) return true;
        // A failed entry is remembered but does not stop the loop, so as much as possible is
        // removed.
        bool all_removed = true;
        for (const fs::directory_entry& entry : fs::directory_iterator(p)) {
            const FlexVector<unsigned char, 128> full(StringRef(entry.path().native()));
            if (!Remove(full.AsStringRef())) all_removed = false;
        }
        return all_removed;
    } catch (const std::exception& e) {
        WarnFailure("Emptying", folder, e);
        return false;
    }
}

// RemoveDirectoryContents would follow a link handed to it, so it is reached only once the status
// shows a real folder.
bool Remove(StringRef path) noexcept {
    try {
        fs::path p;
        if (!ToFsPath(path, p)) return false;
        // The entry itself, not what a link points to: a link to a folder
        // elsewhere is removed as a link and its target is left alone.
        const fs::file_status st = fs::symlink_status(p);
        if (st.type() == fs::file_type::none || st.type() == fs::file_type::not_found) return false;
        if (st.type() != fs::file_type::directory) return fs::remove(p);
        // The folder is looked at again after emptying, since another process may have added an
        // entry and fs::remove throws on a folder that is not empty.
        if (RemoveDirectoryContents(path) && fs::is_empty(p)) return fs::remove(p);
        KZR_WARN("false", "Removing \"%.*s\" failed: entries inside it stay", PrintLength(path), path.data());
        return false;
    } catch (const std::exception& e) {
        WarnFailure("Removing", path, e);
        return false;
    }
}

bool RemoveMatching(StringRef folder, StringRef text) noexcept {
    if (folder.empty()) return true;
    try {
        fs::path p;
        if (!ToFsPath(folder, p)) return false;  // refused, not missing
        if (!Exists(folder)) return true;
        // Without this case an empty text would depend on what Contains says about it.
        if (text.empty()) return RemoveDirectoryContents(folder);
        bool all_removed = true;
        for (const fs::directory_entry& entry : fs::directory_iterator(p)) {
            // The name and path exactly as listed: a name holding backslashes
            // or dots must not be read as separators or segments, or the
            // removal could reach an entry outside the folder.
            const fs::path name = entry.path().filename();
            // Plain substring match: "tmp" takes both "tmp1" and "old.tmp". A matching folder goes
            // with its whole content; other folders are not searched inside. The name is a local
            // object because the StringRef points into its string.
            if (!StringRef(name.native()).Contains(text)) continue;
            const FlexVector<unsigned char, 128> full(StringRef(entry.path().native()));
            if (!Remove(full.AsStringRef())) all_removed = false;
        }
        return all_removed;
    } catch (const std::exception& e) {
        WarnFailure("Removing matching entries of", folder, e);
        return false;
    }
}

std::string AbsolutePath(StringRef path) {
    if (path.empty() || path.StartsWith('/')) return path.ToString();
    std::error_code ec;
    const fs::path current = fs::current_path(ec);
    if (ec) {
        KZR_FAIL("Cannot make \"%.*s\" absolute: the current folder cannot be read: %s", PrintLength(path),
                 path.data(), ec.message().c_str());
    }
    // Segments are kept as given: in "/work", "../a" becomes "/work/../a".
    return (current / fs::path(path.ToString())).native();
}

std::string AbsolutePath(UStringRef path) { return AbsolutePath(StringRef(path.ToUtf8())); }

}  // namespace kzr::PathOps
