/*
 * Memoises outputs in flat stores of key words and values, joined by an ordered map from a key's
 * offset to its values' offset. Offsets stay good when a vector grows, which pointers would not. A
 * miss in Lookup appends a key and a zeroed slot for the caller to fill, and ForgetLast takes that
 * entry back when the filling fails.
 */
#include "PDF/Function/FunctionEvalCache.h"

#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "PDF/Function/FunctionLimits.h"

namespace kzr::PDF::Funct {
namespace {

// The stores stay within what a growable aligned array may hold.
constexpr std::size_t kMaxStoreBytes = 0xFFFFF000u;

// Dividing the limit instead of multiplying the count keeps the test itself from overflowing.
void CheckStore(std::size_t items, std::size_t item_bytes) {
    if (items > kMaxStoreBytes / item_bytes) {
        Common::ReportText<StorageCapacityException>(
            {"HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", __LINE__, __FILE__, "GrowHeapArray"},
            "required buffer exceeds maximum size");
    }
}

// The input's position in its domain in steps of 2^-30, rounded to the
// nearest (ties to even), as a 32-bit word modulo 2^32; 0 for what is not
// finite.
UInt32 KeyWord(double x, double low, double inv_width) {
    // In a domain of 0 to 2 the input 0.5 gives 0.5 * 0.5 * 2^30 = 268435456.
    const double v = std::nearbyint((x - low) * inv_width * 1073741824.0);
    if (!std::isfinite(v)) return 0;
    double r = std::fmod(v, 4294967296.0);
    if (r < 0) r += 4294967296.0;
    return static_cast<UInt32>(static_cast<UInt64>(r));
}

}  // namespace

bool FunctionEvalCache::KeyLess::operator()(std::size_t a, std::size_t b) const {
    // Without inputs the keys are empty and compare equal, so the map holds one entry at most.
    if (a == b || cache->m_m == 0) return false;
    return std::memcmp(cache->m_keys.data() + a, cache->m_keys.data() + b,
                       static_cast<std::size_t>(cache->m_m) * sizeof(UInt32)) < 0;
}

FunctionEvalCache::FunctionEvalCache(const std::vector<double>& domain, Int32 input_count,
                                     Int32 output_count)
    : m_m(input_count), m_n(output_count), m_map(KeyLess{this}) {
    m_domain.reserve(2 * static_cast<std::size_t>(input_count));
    for (Int32 i = 0; i < input_count; ++i) {
        const double low = domain[2 * i];
        const double high = domain[2 * i + 1];
        m_domain.push_back(low);
        m_domain.push_back(1.0 / (high - low));
    }
}

bool FunctionEvalCache::Lookup(const double* in, double* out, double*& slot) {
    if (HeldBytes() > FunctionLimits::kMaxEvalCacheBytes) Clear();
    // Taken after the possible Clear, which sets the stores back to zero length.
    const std::size_t at = m_keys.size();
    CheckStore(at + m_m, sizeof(UInt32));
    // The map compares words inside m_keys, so the sought key must stand there before find can
    // run; a hit cuts it off again.
    for (Int32 i = 0; i < m_m; ++i) m_keys.push_back(KeyWord(in[i], m_domain[2 * i], m_domain[2 * i + 1]));
    const auto found = m_map.find(at);
    if (found != m_map.end()) {
        m_keys.resize(at);
        if (m_n > 0) {
            std::memcpy(out, m_values.data() + found->second, static_cast<std::size_t>(m_n) * sizeof(double));
        }
        return true;
    }
    const std::size_t value_at = m_values.size();
    try {
        CheckStore(value_at + m_n, sizeof(double));
        m_values.resize(value_at + m_n, 0.0);
        m_map.emplace(at, value_at);
    } catch (...) {
        m_keys.resize(at);
        m_values.resize(value_at);
        throw;
    }
    slot = m_values.data() + value_at;
    return false;
}

std::size_t FunctionEvalCache::HeldBytes() const noexcept {
    // A map node costs about as much as four pointers besides its pair.
    constexpr std::size_t kNodeBytes = 6 * sizeof(void*);
    return m_keys.size() * sizeof(UInt32) + m_values.size() * sizeof(double) + m_map.size() * kNodeBytes;
}

void FunctionEvalCache::Clear() noexcept {
    m_map.clear();
    m_keys.clear();
    m_values.clear();
}

void FunctionEvalCache::ForgetLast() {
    if (m_map.empty()) return;
    // The key of the last miss is the tail of m_keys, so its offset is the length less one key.
    const std::size_t at = m_keys.size() - static_cast<std::size_t>(m_m);
    const auto found = m_map.find(at);
    if (found == m_map.end() || found->first != at) return;
    m_values.resize(found->second);
    m_map.erase(found);
    m_keys.resize(at);
}

}  // namespace kzr::PDF::Funct
