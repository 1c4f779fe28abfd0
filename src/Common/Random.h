#pragma once
// A small, fast, non-cryptographic pseudo-random generator: xorshift with 128
// bits of state and the shifts 11, 19 and 8. Used for unique-looking file and
// resource names, filler bytes and repeatable random choices. Each user seeds
// its own generator; nothing is shared or global.
#include "Common/Types.h"

namespace kzr {

class XorShiftRandom {
public:
    // Seeded with 1, so that an unseeded generator never sits in the all-zero
    // state (which yields nothing but zeros).
    XorShiftRandom() { Seed(1); }
    explicit XorShiftRandom(UInt32 seed) { Seed(seed); }

    // Sets the state from the seed and advances it 37 times. A seed of 0 takes
    // the low 32 bits of the monotonic clock in nanoseconds instead (1 when
    // that is 0 too).
    void Seed(UInt32 seed);

    // Advances the state once and returns the new fourth word.
    UInt32 Next();

    // The seed in use, after the replacement of 0.
    UInt32 GetSeed() const { return m_seed; }

    // The seed that Seed(seed) uses when the monotonic clock reads
    // clock_nanoseconds.
    static UInt32 EffectiveSeed(UInt32 seed, UInt64 clock_nanoseconds);

private:
    UInt32 m_x;
    UInt32 m_y;
    UInt32 m_z;
    UInt32 m_w;
    UInt32 m_seed;
};

}  // namespace kzr
