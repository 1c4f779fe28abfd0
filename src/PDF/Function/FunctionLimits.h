#pragma once
// Limits of the function module: every count a function object claims is
// checked against these before anything is allocated or evaluated.
#include <cstddef>

#include "Common/Types.h"

namespace kzr::PDF::FunctionLimits {

// Inputs and outputs of one function (/Domain and /Range pairs).
constexpr Int32 kMaxInputs = 1024;
constexpr Int32 kMaxOutputs = 1024;

// Functions built inside one another (stitching subfunctions): a stitching
// function that lists itself, directly or through others, would otherwise
// build without end before it is ever registered.
constexpr Int32 kMaxNesting = 32;

// Sampled functions: the corner buffer of an evaluation holds 2^m values and
// cannot pass 536,870,400 of them, so more inputs fail at evaluation.
constexpr Int32 kMaxSampledInputs = 28;
// The table's sample count (outputs x product of /Size, computed in 64
// bits). Each sample becomes a double, so this caps the table at 512 MiB:
// a 1-bit table of a small, highly compressed stream cannot claim more.
constexpr Int64 kMaxSamples = Int64{1} << 26;
// Samples read per step: the table grows with the data actually decoded,
// never to what /Size claims before the stream has shown it holds that much.
constexpr Int64 kSampleReadChunk = Int64{1} << 16;
// From this many inputs on a sampled function keeps an evaluation cache.
constexpr Int32 kSampledCacheInputs = 6;

// PostScript calculator: procedures open at once while parsing, which is
// also the deepest nesting of if/ifelse execution.
constexpr Int32 kMaxPostScriptNesting = 100;
// Entries the operand stack may grow to (its storage capacity).
constexpr Int64 kMaxPostScriptStack = 268435200;
// copy may make the stack at most this deep.
constexpr Int32 kMaxPostScriptCopyDepth = 100;
// An evaluation cache holding more than this many bytes of keys, outputs and
// index is emptied before it grows: a shading evaluated at millions of
// distinct points must not keep them all.
constexpr std::size_t kMaxEvalCacheBytes = std::size_t{16} << 20;
// Programs of this many instructions or more keep an evaluation cache.
constexpr Int32 kPostScriptCacheInstructions = 81;

}  // namespace kzr::PDF::FunctionLimits
