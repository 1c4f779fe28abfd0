/*
 * Generates the RC4 key stream and combines it with data. RC4SetKey shuffles the table by the key
 * and must run before the first RC4Crypt, which goes on shuffling as it produces bytes; decrypting
 * from the start therefore needs the state keyed again.
 */
#include "Common/Crypto/RC4.h"

#include <utility>

#include "Common/Exception.h"

namespace kzr {

void RC4SetKey(RC4State& state, const UInt8* key, Int32 key_length) {
    // The schedule indexes the key modulo its length; an empty key would divide by zero.
    KZR_VERIFY(key_length > 0 && key != nullptr, "RC4 key of length %d", int(key_length));
    state.x = 0;
    state.y = 0;
    for (int i = 0; i < 256; ++i) state.S[i] = UInt8(i);
    UInt8 j = 0;
    for (int i = 0; i < 256; ++i) {
        j = UInt8(j + state.S[i] + key[i % key_length]);
        std::swap(state.S[i], state.S[j]);
    }
}

void RC4Crypt(RC4State& state, const UInt8* input, UInt8* output, UInt64 count) {
    UInt8 x = state.x;
    UInt8 y = state.y;
    UInt8* S = state.S;
    for (UInt64 n = 0; n < count; ++n) {
        x = UInt8(x + 1);
        const UInt8 sx = S[x];
        y = UInt8(y + sx);
        const UInt8 sy = S[y];
        S[x] = sy;
        S[y] = sx;
        // input[n] is read before output[n] is written, which makes working in place possible.
        output[n] = UInt8(input[n] ^ S[UInt8(sx + sy)]);
    }
    state.x = x;
    state.y = y;
}

void RC4Release(RC4State&) {}

}  // namespace kzr
