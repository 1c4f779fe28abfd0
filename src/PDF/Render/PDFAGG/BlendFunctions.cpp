#include "PDF/Render/PDFAGG/BlendFunctions.h"

#include "PDF/Render/PDFAGG/RasterMath.h"

namespace kzr { namespace PDF {

namespace {

// min(255, s + mul(d, 255 - sa)): the clamp only matters for a source that
// is not properly premultiplied.
inline UInt8 SrcOverChannel(UInt32 d, UInt32 s, UInt32 inv_sa)
{
    UInt32 v = s + Rast::Mul8(d, inv_sa);
    return static_cast<UInt8>(v > 255 ? 255 : v);
}

}  // namespace

void BlendPixSrcOver1(UInt8* dst, const UInt8* src, UInt32)
{
    dst[0] = SrcOverChannel(dst[0], src[0], 255u - src[1]);
}

void BlendPixSrcOver3(UInt8* dst, const UInt8* src, UInt32)
{
    const UInt32 inv = 255u - src[3];
    dst[0] = SrcOverChannel(dst[0], src[0], inv);
    dst[1] = SrcOverChannel(dst[1], src[1], inv);
    dst[2] = SrcOverChannel(dst[2], src[2], inv);
}

void BlendPixSrcOver4(UInt8* dst, const UInt8* src, UInt32)
{
    const UInt32 inv = 255u - src[4];
    dst[0] = SrcOverChannel(dst[0], src[0], inv);
    dst[1] = SrcOverChannel(dst[1], src[1], inv);
    dst[2] = SrcOverChannel(dst[2], src[2], inv);
    dst[3] = SrcOverChannel(dst[3], src[3], inv);
}

void BlendPixSrcOver(UInt8* dst, const UInt8* src, UInt32 n)
{
    const UInt32 inv = 255u - src[n];
    for (UInt32 i = 0; i < n; ++i) dst[i] = SrcOverChannel(dst[i], src[i], inv);
}

void BlendPixNone(UInt8*, const UInt8*, UInt32) {}

BlendFunction GetBlendRowFunction(UInt8 code, UInt32 n)
{
    if (code == e_blend_normal || code == e_blend_separation_normal) {
        switch (n) {
        case 1: return BlendPixSrcOver1;
        case 3: return BlendPixSrcOver3;
        case 4: return BlendPixSrcOver4;
        default: return BlendPixSrcOver;
        }
    }
    // Codes outside the table, and the modes not written yet, are Normal
    // for any channel count.
    return BlendPixSrcOver;
}

bool IsSpecialisedNormal(BlendFunction f)
{
    return f == BlendPixSrcOver1 || f == BlendPixSrcOver3 || f == BlendPixSrcOver4;
}

}}  // namespace kzr::PDF
