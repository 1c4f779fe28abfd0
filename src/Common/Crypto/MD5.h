#pragma once
// MD5 message digest (RFC 1321) over raw bytes, computed by the toolkit itself
// for the standard security handler's key derivation and for document
// identifiers. Not a security primitive for anything new.
//
// Trusts: data points at length readable bytes (any alignment) and output at 16
// writable bytes; output may overlap data. Throws nothing.
#include "Common/Types.h"

namespace kzr {

constexpr UInt32 kMD5DigestSize = 16;

// Writes the 16-byte digest of the bytes, in the byte order of RFC 1321. The
// working context is wiped before return, since it is derived from passwords.
void ComputeMD5(const void* data, UInt32 length, UInt8* output);

}  // namespace kzr
