#pragma once
// How many device units one image sample covers once the image is placed,
// and the error text an image render job keeps.
//
// The sample scale is 1.5 times the largest device length of one sample
// along the image's rows or columns; the level choice and the slice-renderer
// factory both read it. Plain arithmetic: nothing allocates or throws, a
// degenerate placement gives 0 and NaN corners spread into the result.
#include <string>

#include "Common/Types.h"
#include "PDF/Quad.h"

namespace kzr::PDF {

// The placed image's unit square: p1 to p2 and p4 to p3 run along the
// image's rows (its width), p1 to p4 and p2 to p3 along its columns. Width
// and height are in samples; 0 for either gives 0.
double GetSampleScale(const Quad& placed, UInt32 width, UInt32 height) noexcept;

// The state an image render job reports back: the message of the failure
// that ended it, empty while it has none.
struct ImageRenderJobState {
    std::string m_error;
};

// Keeps a copy of text (null keeps an empty text) as the job's error.
void SetRenderJobError(ImageRenderJobState& job, const char* text);

}  // namespace kzr::PDF
