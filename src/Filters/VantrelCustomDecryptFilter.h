#pragma once
// kzr::Filters::VantrelCustomDecryptFilter: the word-wise XOR layer of the
// toolkit's own ("KZR_Custom<n>") security scheme. Byte k of the stream is
// XORed with byte k mod 4 of one key word (least significant byte first),
// so the same filter decrypts and encrypts.
//
// The key word is the value handed over by the crypt handler XOR the
// scheme's key constant. That constant is a setting (below), not a secret:
// anybody who knows it can strip this layer, so the layer obfuscates and
// protects nothing by itself; the scheme's protection comes from the
// password-derived file key of its RC4 and AES layers.
//
// Never fails: a short source gives a short stream.
#include "Common/Types.h"
#include "Filters/Filter.h"

namespace kzr::Filters {

// The scheme's key constant unless configured otherwise. Files written with
// one value read back only with the same value.
inline constexpr UInt32 kDefaultVantrelCustomKeyConstant = 0x5C3A9E17u;

// The environment variable read (once, on first use of the setting) to
// change the constant for a whole process: decimal or 0x-prefixed hex, a
// full 32-bit value; anything else is warned about and ignored.
inline constexpr const char* kVantrelCustomKeyConstantEnv = "KZR_CUSTOM_SECURITY_KEY_CONSTANT";

// The process-wide key constant of the scheme. Reads the environment
// variable on first use; a value set here wins over it. Filters take the
// value current when they are made. Thread-safe.
UInt32 GetVantrelCustomKeyConstant() noexcept;
void SetVantrelCustomKeyConstant(UInt32 value) noexcept;
// The option hook: sets the constant from text in the environment
// variable's syntax; false (and nothing changed) for anything else.
bool SetVantrelCustomKeyConstantFromText(const char* text) noexcept;

class VantrelCustomDecryptFilter : public BufFilter {
public:
    // The crypt handler passes kBufferSize. Any size keeps the key aligned
    // to the stream's start (the position is tracked); a size of 0 gives
    // an empty stream.
    static constexpr UInt64 kBufferSize = 4096;

    VantrelCustomDecryptFilter(FilterPtr source, UInt32 key_value, UInt64 buffer_size);
    ~VantrelCustomDecryptFilter() override;

    const char* GetName() const override { return "VantrelCustomDecryptFilter"; }
    // The source is not flushed.
    void Flush() override {}
    UInt64 Process() override;

private:
    bool m_end = false;
    UInt32 m_key;
    // Bytes handed out so far, for the key's phase.
    UInt64 m_position = 0;
};

}  // namespace kzr::Filters
