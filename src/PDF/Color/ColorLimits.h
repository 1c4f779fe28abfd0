#pragma once
// Limits on what a colour-space object may claim.
namespace kzr::PDF::Color {

// Spaces built inside one another (the base of Indexed and Pattern, the
// alternate of Separation, DeviceN and ICCBased). Real files nest three or
// four deep (Pattern over Indexed over ICCBased over its alternate); a space
// that reaches itself through references would recurse without end.
constexpr int kMaxColorSpaceNesting = 8;

// The highest palette index of an Indexed space: an index is one byte.
constexpr int kMaxIndexedHighVal = 255;

// The most colorant names a DeviceN space may have: PDF's own limit, and
// what keeps a pixel's components and the per-colorant maps small.
constexpr int kMaxDeviceNColorants = 32;

// DeviceN spaces that mix their colorants, nested inside one another's
// colorants (a colorant whose alternate mixes colorants again): each level
// converts every colorant of the next, so the work of one colour grows as
// 32 to the nesting depth. Deeper mixing spaces convert through their tint
// transforms instead.
constexpr int kMaxColorantMixingDepth = 2;

// Transfer functions of a space with transfer: one for every component, or
// four (red/cyan, green/magenta, blue/yellow, gray/black).
constexpr int kMaxTransferFunctions = 4;

}  // namespace kzr::PDF::Color

namespace kzr::PDF::Color {

// The most components an ICCBased /N may claim. ICC colour spaces have at
// most 15 channels; the engine converts one colour in a scratch area shared
// by input and output channels (CMS/CMSLimits.h), so more can never reach a
// transform.
constexpr int kMaxICCComponents = 15;

}  // namespace kzr::PDF::Color
