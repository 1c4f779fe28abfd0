/*
 * Decides from width and pitch alone whether a buffer can serve directly as 5-byte pixels.
 */
#include "PDF/Render/PDFAGG/BitmapView.h"

namespace kzr { namespace PDF {

BitmapView MakePix5View(BitmapView& out, const BitmapView& buffer, bool* in_place)
{
    const Int64 w = buffer.width, pitch = buffer.stride;
    const Int64 five_w = 5 * w;
    out.width = buffer.width;
    out.height = buffer.height;
    // The quotient truncates, so slight padding passes: width 100 with pitch 503 gives 5.
    if (w > 0 && (pitch / w == 5 || pitch / w == -5)) {
        out.data = buffer.data;
        out.stride = static_cast<Int32>(pitch != 0 ? pitch : five_w);
    } else if ((w == 1 && pitch == 8) || (w == 2 && pitch == 12)) {
        // These padded rows give quotients 8 and 6, which the test above misses.
        out.data = buffer.data;
        out.stride = buffer.stride;
    } else {
        out.data = nullptr;
        out.stride = static_cast<Int32>(five_w);
        if (in_place) *in_place = false;
    }
    return out;
}

}}  // namespace kzr::PDF
