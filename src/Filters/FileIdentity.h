#pragma once
// IsSameFile: whether two paths name one file (the savers ask it before they
// write over the file a document is read from). The file system decides by
// device and file number, so links and other spellings of a path count as the
// same file.
#include "Common/StringRef.h"

namespace kzr::Filters {

// Paths in UTF-8. Two empty paths are the same; an empty and a non-empty one
// are not; a path that names nothing (or holds a zero byte, which the system
// would cut) is no other path's file.
bool IsSameFile(StringRef path, StringRef other) noexcept;

}  // namespace kzr::Filters
