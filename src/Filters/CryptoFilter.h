#pragma once
// Input filters over encrypted stream data, as the security handlers build
// them: RC4 (one filter for both directions) and AES in CBC mode with a
// leading 16-byte IV and block padding (the AESV2/AESV3 stream layout).
//
// Each filter owns its source, pulls from it into a 1024-byte buffer of its
// own and works in place there; nothing is allocated per chunk. Processing
// never throws for damaged data: the AES decrypting filter warns (the warning
// report of Common/Exception.h) and delivers what it can, nothing for a last
// buffer whose padding is impossible. Construction checks the key length.
//
// Key material (RC4 state, AES key schedules, chaining values, the held-back
// plaintext block) is wiped when a filter is destroyed.
#include "Common/Crypto/RC4.h"
#include "Filters/AES.h"
#include "Filters/Filter.h"

namespace kzr::Filters {

// The buffer size of every crypt filter.
inline constexpr UInt64 kCryptFilterBufferSize = 1024;
inline constexpr UInt32 kAESBlockSize = 16;

// RC4 over the source's bytes; encryption and decryption are the same.
class CryptoFilter : public BufFilter {
public:
    // key_length >= 1 (RC4SetKey rejects less); only the first 256 bytes matter.
    CryptoFilter(FilterPtr source, const UInt8* key, Int32 key_length);
    ~CryptoFilter() override;

    const char* GetName() const override { return "CryptoFilter"; }
    void SetStreamLength(UInt64 n) override;
    void Flush() override {}
    // Continues from this filter's position: the unread part of its window
    // is carried over, then the source's iterator at the source's position.
    FilterPtr CreateInputIterator() override;
    UInt64 Process() override;

private:
    CryptoFilter(FilterPtr source, const RC4State& state);

    RC4State m_state;
};

// Encrypts the source: the first buffer starts with a fresh random IV; the
// last one ends with 1 to 16 padding bytes, each holding the pad length.
// Output sizes: 32 bytes for empty data, otherwise 16 + data rounded up to
// the next multiple of 16 (a whole block of padding when already aligned).
class AESEncryptFilter : public BufFilter {
public:
    // key_length 16 (AES-128) or 32 (AES-256); anything else throws.
    AESEncryptFilter(FilterPtr source, const UInt8* key, UInt32 key_length);
    AESEncryptFilter(FilterPtr source, const AESEncryptContext& schedule);
    ~AESEncryptFilter() override;

    const char* GetName() const override { return "AESEncryptFilter"; }
    void SetStreamLength(UInt64 n) override;
    void Flush() override {}
    // Throws if the system's random generator fails (never a predictable IV).
    UInt64 Process() override;

private:
    AESEncryptContext m_schedule;
    UInt8 m_chain[kAESBlockSize] = {};
    bool m_iv_written = false;
    bool m_finished = false;
};

// Decrypts CBC data whose IV has already been taken from the stream (see
// MakeAESDecryptFilter). The last 16 plaintext bytes of a full buffer are
// held back until the end of the source is known, since they may be padding.
//
// Damaged data, decided per call on the bytes newly read from the source:
// - fewer than 16 or not a multiple of 16 (only possible at the end): warned,
//   left undecrypted, and the padding rule below applies to those bytes;
// - last buffer: its last byte c is the pad length; c <= 16 and c <= the
//   bytes in the buffer drops c bytes (0 drops nothing), anything else is
//   warned and the whole last buffer is dropped;
// - no data at all after the IV: warned, nothing delivered.
class AESDecryptFilter : public BufFilter {
public:
    // key_length 16 or 32, anything else throws; iv: the stream's first 16 bytes.
    AESDecryptFilter(FilterPtr source, const UInt8* key, UInt32 key_length, const UInt8 iv[16]);
    AESDecryptFilter(FilterPtr source, const AESDecryptContext& schedule, const UInt8 iv[16]);
    ~AESDecryptFilter() override;

    const char* GetName() const override { return "AESDecryptFilter"; }
    void SetStreamLength(UInt64 n) override;
    void Flush() override {}
    // As CryptoFilter::CreateInputIterator, with the chaining value, the
    // held-back block and the state flags copied.
    FilterPtr CreateInputIterator() override;
    UInt64 Process() override;

private:
    struct CopyTag {};
    AESDecryptFilter(FilterPtr source, const AESDecryptFilter& other, CopyTag);

    AESDecryptContext m_schedule;
    UInt8 m_chain[kAESBlockSize];
    UInt8 m_held[kAESBlockSize] = {};
    bool m_finished = false;
    bool m_block_held = false;
};

// Reads up to 16 IV bytes from the start of `source` (consuming them) and
// returns the decrypting filter over the rest. A source shorter than the IV
// gives a filter that delivers nothing; missing IV bytes are zero.
FilterPtr MakeAESDecryptFilter(FilterPtr source, const UInt8* key, UInt32 key_length);

}  // namespace kzr::Filters
