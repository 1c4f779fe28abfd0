#pragma once
// The blend functions of the pixel format and the blend kinds that select
// them.
//
// A blend function composites a premultiplied source pixel into a
// premultiplied destination pixel of n colour channels followed by the
// alpha byte at index n: it rewrites the destination's channels 0 .. n - 1
// and leaves its alpha to the caller. The functions are pure and may run on
// any thread.
//
// The separable modes work on each channel alone, with integer rounding
// (soft light in doubles). The non-separable modes work on red, green and
// blue: channels 2, 1, 0 of a 3-channel pixel, channels 0, 1, 2 of a
// 4-channel one, whose channel 3 is composed on its own.

#include "Common/Types.h"

namespace kzr { namespace PDF {

using BlendFunction = void (*)(UInt8* dst, const UInt8* src, UInt32 n);

// The blend kinds: the 8-bit code kept in the pixel format.
enum BlendKind : UInt8 {
    e_blend_normal = 3,
    e_blend_multiply = 14,
    e_blend_screen = 15,
    e_blend_overlay = 16,
    e_blend_darken = 17,
    e_blend_lighten = 18,
    e_blend_color_dodge = 19,
    e_blend_color_burn = 20,
    e_blend_hard_light = 21,
    e_blend_soft_light = 22,
    e_blend_difference = 23,
    e_blend_exclusion = 24,
    e_blend_luminosity = 28,
    e_blend_hue = 29,
    e_blend_saturation = 30,
    e_blend_color = 31,
    e_blend_separation_normal = 32  // Normal inside separation-plane composition
};

// Normal: Dc = min(255, Sc + mul(Dc, 255 - Sa)) for every channel, Sa being
// byte n of the source. The 1, 3 and 4 forms ignore n; the generic form
// leaves the destination as it is under a source alpha of 0.
//
// Generic Normal, multiply, screen and difference take 16 channels per
// vector step when n >= 16 and the two pixels do not overlap; the bytes are
// those of the channel formulas.
void BlendPixSrcOver1(UInt8* dst, const UInt8* src, UInt32 n);
void BlendPixSrcOver3(UInt8* dst, const UInt8* src, UInt32 n);
void BlendPixSrcOver4(UInt8* dst, const UInt8* src, UInt32 n);
void BlendPixSrcOver(UInt8* dst, const UInt8* src, UInt32 n);
// Does nothing: the function of the overlap analysis, which keeps the
// colour of a painted pixel and only unites the alphas.
void BlendPixNone(UInt8* dst, const UInt8* src, UInt32 n);

// The separable modes, for any n.
void BlendPixMultiply(UInt8* dst, const UInt8* src, UInt32 n);
void BlendPixScreen(UInt8* dst, const UInt8* src, UInt32 n);
void BlendPixOverlay(UInt8* dst, const UInt8* src, UInt32 n);
void BlendPixDarken(UInt8* dst, const UInt8* src, UInt32 n);
void BlendPixLighten(UInt8* dst, const UInt8* src, UInt32 n);
void BlendPixColorDodge(UInt8* dst, const UInt8* src, UInt32 n);
void BlendPixColorBurn(UInt8* dst, const UInt8* src, UInt32 n);
void BlendPixHardLight(UInt8* dst, const UInt8* src, UInt32 n);
void BlendPixSoftLight(UInt8* dst, const UInt8* src, UInt32 n);
void BlendPixDifference(UInt8* dst, const UInt8* src, UInt32 n);
void BlendPixExclusion(UInt8* dst, const UInt8* src, UInt32 n);

// The non-separable modes, for n = 3 or 4 only.
void BlendPixLuminosity(UInt8* dst, const UInt8* src, UInt32 n);
void BlendPixHue(UInt8* dst, const UInt8* src, UInt32 n);
void BlendPixSaturation(UInt8* dst, const UInt8* src, UInt32 n);
void BlendPixColor(UInt8* dst, const UInt8* src, UInt32 n);

// The blend function of a kind for n channels: Normal specialised for 1, 3
// or 4 channels for kinds 3 and 32; the non-separable kinds only for 3 or 4
// channels, else the generic Normal, as for every code not in the table.
BlendFunction GetBlendRowFunction(UInt8 code, UInt32 n);

// The Normal function specialised for 1, 3 or 4 channels.
bool IsSpecialisedNormal(BlendFunction f);

}}  // namespace kzr::PDF
