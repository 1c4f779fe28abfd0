#include "Filters/VantrelCustomDecryptFilter.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Common/Exception.h"
#include "Common/StringRef.h"

namespace kzr::Filters {

namespace {

std::atomic<UInt32> g_key_constant{kDefaultVantrelCustomKeyConstant};
std::once_flag g_key_constant_env_read;

// Decimal or 0x-prefixed hexadecimal, nothing else.
bool ParseKeyConstant(StringRef text, UInt32& value) {
    if (text.StartsWith("0x") || text.StartsWith("0X")) {
        const StringRef digits = text.SubStr(2);
        return !digits.empty() && !digits.Contains(' ') && digits.ToUIntFromHex(value);
    }
    return !text.Contains(' ') && text.ToUInt(value);
}

void ReadKeyConstantFromEnvironment() {
    std::call_once(g_key_constant_env_read, [] {
        const char* text = std::getenv(kVantrelCustomKeyConstantEnv);
        UInt32 value = 0;
        if (!text) return;
        if (ParseKeyConstant(text, value)) {
            g_key_constant.store(value);
            return;
        }
        // The text itself is not repeated: it is key material.
        KZR_WARN("ParseKeyConstant(text)", "%s is not a 32-bit number; the default key constant is kept.",
                 kVantrelCustomKeyConstantEnv);
    });
}

// XORs `size` bytes with the key, byte i taking key byte (phase + i) mod 4.
void XorWithKey(unsigned char* data, UInt64 size, UInt32 key, UInt32 phase) {
    // Sixteen bytes of the key in stream order from this phase: the same
    // pattern then fits every 16-byte group, so whole groups go at once.
    unsigned char pattern[16];
    for (UInt32 i = 0; i < sizeof pattern; ++i) pattern[i] = static_cast<unsigned char>(key >> (8 * ((phase + i) % 4)));
    UInt64 lo, hi;
    std::memcpy(&lo, pattern, 8);
    std::memcpy(&hi, pattern + 8, 8);
    UInt64 i = 0;
    for (; i + 16 <= size; i += 16) {
        UInt64 a, b;
        std::memcpy(&a, data + i, 8);
        std::memcpy(&b, data + i + 8, 8);
        a ^= lo;
        b ^= hi;
        std::memcpy(data + i, &a, 8);
        std::memcpy(data + i + 8, &b, 8);
    }
    // The rest starts at a multiple of 16, so the pattern still lines up.
    for (; i < size; ++i) data[i] ^= pattern[i % 16];
}

}  // namespace

UInt32 GetVantrelCustomKeyConstant() noexcept {
    ReadKeyConstantFromEnvironment();
    return g_key_constant.load();
}

void SetVantrelCustomKeyConstant(UInt32 value) noexcept {
    // Read first, so that the environment cannot override this value later.
    ReadKeyConstantFromEnvironment();
    g_key_constant.store(value);
}

bool SetVantrelCustomKeyConstantFromText(const char* text) noexcept {
    UInt32 value = 0;
    if (!text || !ParseKeyConstant(text, value)) return false;
    SetVantrelCustomKeyConstant(value);
    return true;
}

VantrelCustomDecryptFilter::VantrelCustomDecryptFilter(FilterPtr source, UInt32 key_value, UInt64 buffer_size)
    : BufFilter(std::move(source), buffer_size), m_key(key_value ^ GetVantrelCustomKeyConstant()) {}

VantrelCustomDecryptFilter::~VantrelCustomDecryptFilter() = default;

UInt64 VantrelCustomDecryptFilter::Process() {
    if (m_end || m_buf_size == 0) return 0;
    UInt64 filled = 0;
    Filter* source = m_attached_filter.get();
    while (filled < m_buf_size) {
        const UInt64 available = source ? source->Size() : 0;
        if (available == 0) {
            m_end = true;
            break;
        }
        const UInt64 n = available < m_buf_size - filled ? available : m_buf_size - filled;
        std::memcpy(mp_buf_begin + filled, source->Begin(), static_cast<std::size_t>(n));
        source->Consume(n);
        filled += n;
    }
    XorWithKey(mp_buf_begin, filled, m_key, static_cast<UInt32>(m_position % 4));
    m_position += filled;
    return filled;
}

}  // namespace kzr::Filters
