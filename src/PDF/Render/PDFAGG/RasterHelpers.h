#pragma once
// Small helpers of the scanline renderers and the raster output: the linear
// span interpolator of the image generators, the checkerboard shown behind
// transparent pixels, and a lock on the toolkit's global recursive mutex
// that can outlive a scope.

#include "Common/Types.h"
#include "PDF/Render/PDFAGG/AggTransAffine.h"

namespace kzr { namespace PDF {

// Source coordinates along one run of destination pixels, in 1/256 pixel:
// both ends are transformed and each axis steps between them by integer
// arithmetic (quotient, remainder and a running error).
class AggSpanInterpolatorLinear
{
public:
    struct Stepper
    {
        Int32 count = 0;
        Int32 left = 0;       // whole step per pixel
        Int32 remainder = 0;
        Int32 modulus = 0;    // the running error
        Int32 value = 0;      // current coordinate in 1/256 pixel
    };

    explicit AggSpanInterpolatorLinear(const AggTransAffine& trans) : m_trans(&trans) {}

    const AggTransAffine& Transformer() const { return *m_trans; }
    void SetTransformer(const AggTransAffine& trans) { m_trans = &trans; }

    // Starts a run of len pixels at (x, y), usually a pixel centre.
    void Begin(double x, double y, Int32 len);
    // One pixel further along the run.
    void Next();
    void Coordinates(Int32& x, Int32& y) const
    {
        x = m_x.value;
        y = m_y.value;
    }
    const Stepper& X() const { return m_x; }
    const Stepper& Y() const { return m_y; }

private:
    const AggTransAffine* m_trans;
    Stepper m_x;
    Stepper m_y;
};

// The gray of the checkerboard at (dx, dy) from its origin: squares of 7 x 7
// pixels, 204 in the square at the origin, 253 in its neighbours.
UInt8 CheckerboardGray(Int32 dx, Int32 dy);

// A lock on the global recursive mutex held in a heap cell, for a lock taken
// in one frame and released in another of the same thread.
struct GlobalMutexHolder;
// Allocates a holder, locks the mutex and returns the holder through out.
void LockGlobalMutex(GlobalMutexHolder*& out);
// Unlocks and frees a holder; null does nothing.
void UnlockGlobalMutex(GlobalMutexHolder* holder);

}}  // namespace kzr::PDF
