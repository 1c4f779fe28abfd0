/*
 * Steps a transformed run of pixels in integers, colours a checkerboard and carries a global lock
 * from one frame to another. Begin must run before Next: it sets both axis steppers from the
 * transformed ends of the run, and Next then moves them together by one pixel. The lock and unlock
 * functions meet through a heap holder, which goes back once, on the thread that locked it.
 */
#include "PDF/Render/PDFAGG/RasterHelpers.h"

#include <mutex>

#include "Common/GlobalMutex.h"
#include "PDF/Render/PDFAGG/RasterMath.h"

namespace kzr { namespace PDF {

namespace {

// Two's-complement sums and differences: the steppers of a run that a page
// placed at 1e300 hold wrapped values instead of overflowing.
inline Int32 WrapAdd(Int32 a, Int32 b)
{
    return static_cast<Int32>(static_cast<UInt32>(a) + static_cast<UInt32>(b));
}

inline Int32 WrapSub(Int32 a, Int32 b)
{
    return static_cast<Int32>(static_cast<UInt32>(a) - static_cast<UInt32>(b));
}

void StartStepper(AggSpanInterpolatorLinear::Stepper& s, Int32 first, Int32 last, Int32 len)
{
    s.count = len > 0 ? len : 1;
    const Int32 d = WrapSub(last, first);
    s.left = d / s.count;
    s.remainder = d % s.count;
    // Division truncates toward zero, so a zero or negative remainder is moved into 1 .. len and
    // the step lowered by one. From 0 to -10 in 4 pixels, step -2 rest -2 becomes -3 rest 2, and
    // Next gives -3, -5, -8, -10.
    if (s.remainder <= 0) {
        // The corrections use len itself, not the count.
        s.remainder = WrapAdd(s.remainder, len);
        s.left = WrapSub(s.left, 1);
    }
    s.modulus = WrapSub(s.remainder, len);
    s.value = first;
}

}  // namespace

void AggSpanInterpolatorLinear::Begin(double x, double y, Int32 len)
{
    double tx1 = x, ty1 = y;
    m_trans->Transform(tx1, ty1);
    // The run's end: len counts as unsigned here.
    double tx2 = x + double(static_cast<UInt32>(len)), ty2 = y;
    m_trans->Transform(tx2, ty2);
    StartStepper(m_x, Rast::IRound(tx1 * 256.0), Rast::IRound(tx2 * 256.0), len);
    StartStepper(m_y, Rast::IRound(ty1 * 256.0), Rast::IRound(ty2 * 256.0), len);
}

void AggSpanInterpolatorLinear::Next()
{
    for (Stepper* s : {&m_x, &m_y}) {
        s->modulus = WrapAdd(s->modulus, s->remainder);
        s->value = WrapAdd(s->value, s->left);
        if (s->modulus > 0) {
            s->modulus = WrapSub(s->modulus, s->count);
            s->value = WrapAdd(s->value, 1);
        }
    }
}

UInt8 CheckerboardGray(Int32 dx, Int32 dy)
{
    Int32 a = dx % 14, b = dy % 14;
    // The remainder keeps the sign of the dividend: -1 becomes 13, in the far half, so the pattern
    // runs on unbroken across the origin.
    if (a < 0) a += 14;
    if (b < 0) b += 14;
    return (a < 7) == (b < 7) ? 204 : 253;
}

struct GlobalMutexHolder
{
    std::recursive_mutex* mutex = nullptr;
};

void LockGlobalMutex(GlobalMutexHolder*& out)
{
    auto* holder = new GlobalMutexHolder;
    holder->mutex = &GetGlobalRecursiveMutex();
    holder->mutex->lock();
    out = holder;
}

void UnlockGlobalMutex(GlobalMutexHolder* holder)
{
    if (!holder) return;
    if (holder->mutex) holder->mutex->unlock();
    holder->mutex = nullptr;
    delete holder;
}

}}  // namespace kzr::PDF
