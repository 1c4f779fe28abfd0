#include "Common/Random.h"

#include <time.h>

namespace kzr {
namespace {

constexpr int kWarmUpSteps = 37;

inline UInt32 RotateLeft(UInt32 v, unsigned n) {
    return (v << n) | (v >> (32 - n));
}

UInt64 MonotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return UInt64(ts.tv_sec) * 1000000000u + UInt64(ts.tv_nsec);
}

}  // namespace

UInt32 XorShiftRandom::EffectiveSeed(UInt32 seed, UInt64 clock_nanoseconds) {
    if (seed != 0) return seed;
    seed = UInt32(clock_nanoseconds);
    return seed != 0 ? seed : 1;
}

void XorShiftRandom::Seed(UInt32 seed) {
    const UInt32 s = seed != 0 ? seed : EffectiveSeed(0, MonotonicNanoseconds());
    m_seed = s;
    m_x = s;
    m_y = RotateLeft(s, 27);
    m_z = RotateLeft(s, 15);
    m_w = RotateLeft(s, 7);
    for (int i = 0; i < kWarmUpSteps; ++i) Next();
}

UInt32 XorShiftRandom::Next() {
    const UInt32 t = m_x ^ (m_x << 11);
    m_x = m_y;
    m_y = m_z;
    m_z = m_w;
    m_w = m_w ^ (m_w >> 19) ^ t ^ (t >> 8);
    return m_w;
}

}  // namespace kzr
