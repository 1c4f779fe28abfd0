/*
 * Wraps stdio and POSIX file calls for the engine and cuts paths into their parts. Failures to
 * open a file or create the temporary one are recorded in the engine's status, while the simple
 * checks answer by result alone. The text outputs go through CopyOut, which keeps them within the
 * caller's size.
 */
#include "PageModel/VqnFile.h"

#include "PageModel/VqnStatus.h"
#include "PageModel/ZQGlobal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kzr::PageModel {

namespace {

// Copies length bytes of text into out (size bytes), cut to fit and terminated.
void CopyOut(char* out, std::size_t size, const char* text, std::size_t length) {
    // A null output or a size of 0 is skipped, so a caller can ask for one half of a split.
    if (!out || size == 0) return;
    // Keeps one byte for the terminator: "folder" with size 4 becomes "fol".
    if (length >= size) length = size - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
}

}  // namespace

std::FILE* vqnFOpen(const char* path, const char* mode) {
    std::FILE* stream = path && mode ? std::fopen(path, mode) : nullptr;
    if (!stream) {
        // A null path or mode never reaches fopen and may leave errno at 0; ENOENT then supplies
        // the reason.
        const char* reason = std::strerror(errno ? errno : ENOENT);
        VQN_SET_ERROR(kVqnOpenFailed, "%s: %s", reason, path ? path : "");
        vqnTrace(__FILE__, __LINE__, "vqnFOpen", "(\"%s\", \"%s\") = %s", path ? path : "", mode ? mode : "", reason);
    }
    return stream;
}

int vqnFClose(std::FILE* stream) {
    if (!stream) return vqnClearError();
    return std::fclose(stream);
}

int vqnRemoveFile(const char* path) {
    struct stat info;
    if (!path || ::stat(path, &info) != 0) return 2;
    return ::unlink(path);
}

// Directories count as existing too; a symbolic link counts by its target.
int vqnFileExists(const char* path) {
    struct stat info;
    return path && ::stat(path, &info) == 0 ? 1 : 0;
}

std::int64_t vqnFileSize(const char* path) {
    std::FILE* stream = path ? std::fopen(path, "rb") : nullptr;
    if (!stream) {
        VQN_SET_ERROR(kVqnOpenFailed, "Open failed on '%s'; reason '%s'", path ? path : "", std::strerror(errno));
        return 0;
    }
    std::int64_t size = 0;
    if (::fseeko(stream, 0, SEEK_END) == 0) size = ::ftello(stream);
    std::fclose(stream);
    // A failed ftello gives -1, which is reported as 0.
    return size > 0 ? size : 0;
}

int vqnGetTempFolder(char* buffer, std::size_t size) {
    const char* setting = zqGetTempDir();
    const char* base = setting && *setting ? setting : "/tmp/";
    // The pattern is cut to the caller's size as the result is.
    char pattern[1100];
    const std::size_t limit = size == 0 ? 1 : (size < sizeof pattern ? size : sizeof pattern);
    // The base is used as it stands and must end in a slash: "/data/tmp/" yields the folder
    // "/data/tmp", but "/data/tmp" yields "/data".
    std::snprintf(pattern, limit, "%smorwen%dXXXXXX", base, static_cast<int>(::getpid()));
    const int fd = ::mkstemp(pattern);
    if (fd < 0) {
        VQN_SET_ERROR(kVqnCreateFailed, "Temporary file %s, %s\n", pattern, std::strerror(errno));
        return vqnGetError();
    }
    ::close(fd);
    const char* slash = std::strrchr(pattern, '/');
    const std::size_t folderLength = slash ? static_cast<std::size_t>(slash - pattern) : 0;
    std::string folder(pattern, folderLength);
    ::unlink(pattern);
    CopyOut(buffer, size, folder.c_str(), folder.size());
    return vqnClearError();
}

// "/a/b.txt" gives "/a" and "b.txt", "/b.txt" gives an empty folder, and "b.txt" is all name.
void vqnSplitPath(char* folder, std::size_t folderSize, char* name, std::size_t nameSize, const char* path) {
    if (!path) path = "";
    const char* slash = std::strrchr(path, '/');
    if (!slash) {
        CopyOut(folder, folderSize, "", 0);
        CopyOut(name, nameSize, path, std::strlen(path));
        return;
    }
    CopyOut(folder, folderSize, path, static_cast<std::size_t>(slash - path));
    CopyOut(name, nameSize, slash + 1, std::strlen(slash + 1));
}

void vqnSplitExtension(char* stem, std::size_t stemSize, char* extension, std::size_t extensionSize,
                       const char* fileName) {
    if (!fileName) fileName = "";
    const char* dot = std::strrchr(fileName, '.');
    // ".profile" is all stem; "a.tar.gz" gives "a.tar" and "gz".
    if (!dot || dot == fileName) {
        CopyOut(stem, stemSize, fileName, std::strlen(fileName));
        CopyOut(extension, extensionSize, "", 0);
        return;
    }
    CopyOut(stem, stemSize, fileName, static_cast<std::size_t>(dot - fileName));
    CopyOut(extension, extensionSize, dot + 1, std::strlen(dot + 1));
}

// The result points into path and lives as long as it does; a path ending in a slash gives an
// empty name.
const char* vqnBaseName(const char* path) {
    if (!path) return "";
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace kzr::PageModel
