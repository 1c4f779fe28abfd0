#pragma once
// Safe file names: one flat name, made only of characters every file system
// accepts, for an entry inside a cache folder, made from the path of a
// document. The same path always gives the same name.
//
// The name never holds "/", "\\", "." (so never ".."), and is never empty:
// the path is first made absolute, so it starts with "/", which becomes "_".
// A zero byte in the path is replaced like the separators.
#include <string>

#include "Common/UString.h"

namespace kzr {

// The path resolved against the current folder (canonical form when it
// exists and can be resolved, else the absolute form), then every run of the
// characters of kSafeFileNameCharacters (StartupConstants.h) replaced by one
// "_". No length rule. Bytes that are not UTF-8 throw
// kzr::Uni::UnicodeException, as UString's reading of UTF-8 does.
//
// Throws std::filesystem::filesystem_error when the existence test fails for
// another reason than a missing path or a name too long to exist (for
// example a folder of the path that may not be searched), or when the
// current folder cannot be read.
UString MakeSafeFileName(const std::string& path_utf8);

// MakeSafeFileName of the path's UTF-8 form; a result of more than 100
// UTF-16 units becomes the 16 upper-case hexadecimal digits of its hash.
// Also throws kzr::Uni::UnicodeException for a path holding a lone surrogate.
UString SafeFileName(const UString& path);

// The hash of the long names: h = 0x3FFFFFFFFFFE5, then h = h * 31 + u for
// each UTF-16 unit u, modulo 2^64.
UInt64 SafeFileNameHash(const UString& name) noexcept;

}  // namespace kzr
