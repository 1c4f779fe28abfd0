#pragma once
// NormalizedPath: a file or folder path as bytes in the system's multi-byte
// form, tidied when it is made from text: backslashes become "/", runs of
// slashes collapse (a leading "//" stays), and "." and ".." segments are
// resolved where they can be. ".." segments that climb above the start of a
// relative path stay at its front ("../b"); nothing here looks at the file
// system, so symbolic links are not resolved.
//
// The text lives in 128 inline bytes (up to 127 bytes need no heap block) and
// is always followed by a zero byte. Append, ReplaceExtension, ReplaceFileName
// and the raw constructors do not normalise again. The only failures are
// those of growing the text (kzr::Common::BadAllocException) and, for
// FromAbsolute and CreateDirectories, those of the file-system operations.
//
// JoinUnderRoot is the form to use for a path that comes from outside (a
// document, a font name, an option) and must stay inside a given folder.
//
// The free functions cut a path held in a string view into folder, file name
// and extension; they return views into the argument (or into constant texts)
// and copy nothing.
#include <utility>

#include "Common/FlexVector.h"
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Common/UnicodeFwd.h"

namespace kzr {

class NormalizedPath {
public:
    // An empty path.
    NormalizedPath() noexcept = default;
    // Normalised; an empty view gives "./".
    explicit NormalizedPath(StringRef path);
    // The view's UTF-8 form, then as above. Malformed UTF-16 throws as the
    // conversion reports it.
    explicit NormalizedPath(UStringRef path);
    // base's bytes unchanged, then Append(relative); nothing is normalised.
    NormalizedPath(StringRef base, StringRef relative);
    // Normalises the source's text again (so "." becomes "./"); an empty
    // source gives an empty path.
    NormalizedPath(const NormalizedPath& other);
    NormalizedPath(NormalizedPath&& other) noexcept = default;
    NormalizedPath& operator=(const NormalizedPath& other);
    NormalizedPath& operator=(NormalizedPath&& other) noexcept = default;

    // As the constructors, except that an empty view gives an empty path.
    static NormalizedPath FromPathText(StringRef path);
    static NormalizedPath FromPathText(UStringRef path);
    // The absolute form (PathOps::AbsolutePath), copied unchanged.
    static NormalizedPath FromAbsolute(StringRef path);
    static NormalizedPath FromAbsolute(UStringRef path);
    // The bytes with every backslash turned into "/", nothing else changed.
    static NormalizedPath FromRaw(StringRef path);

    // root joined with relative, normalised, when relative stays inside root:
    // it is not absolute (no leading "/" or backslash) and no ".." segment of
    // it climbs above its start. False, with result unchanged, otherwise.
    // An empty relative path, "." or one that climbs back to its start gives
    // the normalised root. The check is on the text: a symbolic link below
    // root can still lead elsewhere, which the file-system operations that
    // remove entries take care not to follow.
    static bool JoinUnderRoot(StringRef root, StringRef relative, NormalizedPath& result);

    StringRef AsStringRef() const noexcept { return m_text.AsStringRef(); }
    // Zero-terminated; never null.
    const char* c_str() const noexcept { return m_text.CharData(); }
    UInt32 size() const noexcept { return m_text.size(); }
    bool empty() const noexcept { return m_text.empty(); }

    // Joins part with one "/": trailing separators of the text and leading
    // separators of part are cut first. An empty part changes nothing; an
    // empty text becomes a copy of part.
    NormalizedPath& Append(StringRef part);
    // The extension with its dot, as the free function gives it.
    StringRef GetFileExtension() const noexcept;
    // Drops the present extension and puts ext ("." added when missing); an
    // empty ext only drops it.
    void ReplaceExtension(StringRef ext);
    // Replaces the last segment; with an empty name the final "/" goes too
    // (a/b/c.txt gives a/b, c.txt gives ".", "/" gives empty).
    void ReplaceFileName(StringRef name);
    void RemoveFileName() { ReplaceFileName(StringRef()); }
    // PathOps::CreateDirectories of the text.
    bool CreateDirectories() const;

    friend bool operator==(const NormalizedPath& a, const NormalizedPath& b) noexcept {
        return a.AsStringRef() == b.AsStringRef();
    }
    friend bool operator!=(const NormalizedPath& a, const NormalizedPath& b) noexcept { return !(a == b); }

private:
    enum class EmptyInput { kCurrentFolder, kEmpty };
    void Normalize(StringRef input, EmptyInput empty);
    // Whether the view points into this path's own storage, which edits move or zero.
    bool Aliases(StringRef view) const noexcept;

    FlexVector<unsigned char, 128> m_text;
};

// The bytes from the last "." to the end when the path does not end with "."
// or "/", the dot lies after the run of leading dots of the path, and after
// the last "/" and the last backslash. Otherwise empty.
StringRef GetFileExtension(StringRef path) noexcept;
// (everything before the extension's dot, the extension); (path, empty)
// when there is none.
std::pair<StringRef, StringRef> SplitFileExtension(StringRef path) noexcept;
// The whole path when it ends with "/", "./" when it holds no "/", otherwise
// up to and including the last "/".
StringRef GetDirectoryPart(StringRef path) noexcept;
// "." when the path ends with "/", the whole path when it holds no "/",
// otherwise the bytes after the last "/".
StringRef GetFileNamePart(StringRef path) noexcept;
std::pair<StringRef, StringRef> SplitDirectoryPart(StringRef path) noexcept;
// (path, empty) when it ends with "/", (empty, path) when it holds no "/",
// otherwise (up to and including the last "/", the rest).
std::pair<StringRef, StringRef> SplitAtLastSlash(StringRef path) noexcept;

}  // namespace kzr
