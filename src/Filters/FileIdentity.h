#pragma once
// IsSameFile: whether two paths name one file (the savers ask it before they
// write over the file a document is read from). The file system decides by
// device and file number, so links and other spellings of a path count as the
// same file.
#include "Common/StringRef.h"

namespace kzr {
class UString;
}

namespace kzr::Filters {

// Paths in UTF-8. Two empty paths are the same; an empty and a non-empty one
// are not; a path that names nothing (or holds a zero byte, which the system
// would cut) is no other path's file.
bool IsSameFileUtf8(StringRef path, StringRef other) noexcept;
// The same for Unicode paths, taken as UTF-8. A path without a UTF-8 form (a
// lone surrogate) names no file. Only running out of memory throws.
bool IsSameFile(const UString& path, const UString& other);

}  // namespace kzr::Filters
