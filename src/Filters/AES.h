#pragma once
// AES (FIPS-197) on whole 16-byte blocks, single blocks and cipher-block
// chaining (NIST SP 800-38A), for the PDF crypt filters and the ZIP writer.
// Padding, IV choice and stream framing belong to the callers.
//
// A context is filled once by a key schedule and only read afterwards, so one
// context may serve several threads; the 16-byte IV buffer of the CBC
// operations is the caller's and carries the chaining value from one call to
// the next, so a long message may be processed block-aligned piece by piece.
// Every operation works in place (output may be input). The rounds run in
// OpenSSL (hardware AES where the processor has it, without key-dependent
// table lookups); a context keeps the cipher key and the round count.
#include "Common/Types.h"

namespace kzr::Filters {

struct AESEncryptContext {
    UInt8 key[32];  // the first 4 * (rounds - 6) bytes are used
    // Low byte: 16 * rounds (160, 192 or 224); the other bytes 0.
    UInt32 info;
};

struct AESDecryptContext {
    UInt8 key[32];
    UInt32 info;
};

// Nothing to prepare; returns 0. Kept so that every user starts the same way.
int AESInit();

void AESEncryptKey128(const UInt8 key[16], AESEncryptContext& context);
void AESEncryptKey256(const UInt8 key[32], AESEncryptContext& context);
void AESDecryptKey128(const UInt8 key[16], AESDecryptContext& context);
void AESDecryptKey256(const UInt8 key[32], AESDecryptContext& context);

// 0, or 1 when the context's round count is not 10, 12 or 14.
int AESEncryptBlock(const UInt8 input[16], UInt8 output[16], const AESEncryptContext& context);
int AESDecryptBlock(const UInt8 input[16], UInt8 output[16], const AESDecryptContext& context);

// 0; 1 (nothing touched) when the length is negative or not a multiple of 16,
// or when the context is invalid. A length of 0 changes nothing. Afterwards
// the IV buffer holds the last ciphertext block.
int AESCbcEncrypt(const UInt8* input, UInt8* output, Int32 length, UInt8 iv[16], const AESEncryptContext& context);
int AESCbcDecrypt(const UInt8* input, UInt8* output, Int32 length, UInt8 iv[16], const AESDecryptContext& context);

// The operations keep the last key of each thread keyed in OpenSSL so that a
// stream processed piece by piece is keyed once. Owners of a key call this
// when they drop it: the calling thread's cached copies of that key and their
// key schedules are wiped.
void AESForgetKey(const AESEncryptContext& context);
void AESForgetKey(const AESDecryptContext& context);
// Whether the calling thread's cache holds the context's key (for tests).
bool AESKeyIsCached(const AESEncryptContext& context);
bool AESKeyIsCached(const AESDecryptContext& context);

}  // namespace kzr::Filters
