#pragma once
// PathOps: the questions and orders the toolkit gives the file system.
//
// Paths are the caller's bytes, handed over unchanged (nothing here
// normalises). A path holding a zero byte is refused, since the system would
// act on the part before it. Apart from GetFileSize and AbsolutePath nothing
// throws: failures give false, and the removals leave done what they did.
// Failures also go through the warning report with the path in the message.
//
// Removal never follows a symbolic link below the path it is given: a link is
// removed as a link, so a link inside a folder being emptied cannot lead the
// removal out of it. No locks: concurrent callers on the same paths see
// whatever order the system gives, and removals are not atomic.
#include <string>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Common/UnicodeFwd.h"

namespace kzr::PathOps {

// True when the path names anything that exists (links followed); false for
// an empty path.
bool Exists(StringRef path) noexcept;
// The same for the view's UTF-8 form; malformed UTF-16 gives false.
bool Exists(UStringRef path) noexcept;
// True when the path names a folder (links followed).
bool IsDirectory(StringRef path) noexcept;
bool IsDirectory(UStringRef path) noexcept;

// Exists and IsDirectory from one look at the path (one system call).
enum class PathKind { e_missing, e_directory, e_other };
PathKind GetPathKind(StringRef path) noexcept;
// Creates every missing folder of the path; true unless that failed (also
// true when nothing had to be made). False for an empty path.
bool CreateDirectories(StringRef path) noexcept;
// Renames or moves; true on success.
bool Rename(StringRef from, StringRef to) noexcept;
// The size in bytes of a file. Throws kzr::Common::Exception naming the path
// when it is missing, a folder, or cannot be asked.
UInt64 GetFileSize(StringRef path);
// Removes everything inside the folder, recursively; the folder stays. True
// for an empty path or a missing folder. A link given as the folder itself is
// followed; links inside are removed as links.
bool RemoveDirectoryContents(StringRef folder) noexcept;
// Removes a file, a link (not its target), or a folder with everything in it.
// False when nothing is there or something could not be removed.
bool Remove(StringRef path) noexcept;
// Removes the entries of the folder whose names contain text as bytes; an
// empty text empties the folder. True for an empty path or a missing folder.
bool RemoveMatching(StringRef folder, StringRef text) noexcept;
// The path itself when empty or beginning with "/", else the current folder
// joined with it by one "/". Throws kzr::Common::Exception when the current
// folder cannot be read.
std::string AbsolutePath(StringRef path);
// The same for the view's UTF-8 form; malformed UTF-16 throws as the
// conversion reports it.
std::string AbsolutePath(UStringRef path);

}  // namespace kzr::PathOps
