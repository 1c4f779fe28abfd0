#pragma once
// RC4 stream cipher (ARCFOUR) for RC4-protected PDF files: the key schedule and
// the key stream combined with data by exclusive or. Encryption and decryption
// are the same operation.
//
// The state is a plain value owned by its user; it carries the generator's
// position from one RC4Crypt call to the next, so data may be processed in
// chunks. Distinct states may be used on different threads.
#include "Common/Types.h"

namespace kzr {

struct RC4State {
    UInt8 x;
    UInt8 y;
    UInt8 S[256];
};
static_assert(sizeof(RC4State) == 258, "RC4State is two indices and the permutation");

// The key schedule. Only the first 256 key bytes matter. A key_length below 1
// (which would leave no key byte to mix in) throws kzr::Common::Exception.
void RC4SetKey(RC4State& state, const UInt8* key, Int32 key_length);

// Combines count bytes of input with the key stream into output; output may be
// input. Byte by byte, no allocation.
void RC4Crypt(RC4State& state, const UInt8* input, UInt8* output, UInt64 count);

// Nothing to release; kept so that every user ends a state the same way.
void RC4Release(RC4State& state);

}  // namespace kzr
