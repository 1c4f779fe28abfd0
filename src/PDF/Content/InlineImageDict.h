#pragma once
// The dictionary of an inline image (BI ... ID) as it stands on a content
// parser's operand stack, and the decoders its data are read through. Shared
// by the content-stream reader and the display-list builder, which must
// read the same images alike.
#include "Common/Types.h"
#include "Filters/Filter.h"

namespace kzr::SDF {
class Obj;
class Parser;
}  // namespace kzr::SDF

namespace kzr::PDF {

struct InlineImageDict {
    int width = -1;
    int height = -1;
    // The last numeric BPC entry.
    int bpc = -1;
    // A true ImageMask entry stands after the last numeric BPC entry.
    bool mask_after_bpc = false;
    // The objects stay on the stack; the indices say where.
    SDF::Obj* color_space = nullptr;
    UInt32 color_space_index = 0;
    SDF::Obj* decode = nullptr;
    UInt32 decode_index = 0;
    SDF::Obj* params = nullptr;
    SDF::Obj* filter = nullptr;
    bool image_mask = false;
    bool interpolate = false;
    int intent = 0;
};

// Reads the key/value pairs on the stack; unknown keys are passed over, and
// a known key without a value fails (the report names source). intent is
// the rendering intent when the dictionary names none.
InlineImageDict ReadInlineImageDict(SDF::Parser& operands, int intent, const char* source);

// The first of width, height and bits per component that the dictionary
// left unset (below 0, or bits not above 0), as the failed condition and
// its message; both null when all three are there.
struct ImageSizeCheck {
    const char* condition = nullptr;
    const char* message = nullptr;
};
ImageSizeCheck MissingInlineImageSize(int width, int height, int bpc);

// The decoders of filter (a name or an array of names) with their params,
// reading from content without owning it.
Filters::FilterPtr MakeInlineImageDecoders(Filters::Filter& content, SDF::Obj* filter, SDF::Obj* params);

}  // namespace kzr::PDF
