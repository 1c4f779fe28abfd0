#pragma once
// The rewriting of a Windows Metafile (WMF, with or without its placeable
// header) as an Enhanced Metafile in memory, record by record: 16-bit
// parameters widened, reordered into EMF order, objects numbered as EMF
// handles, and the EMF header filled in from what was drawn. The EMF then
// goes through the EMF converter; its text records keep the WMF's 8-bit
// strings and 16-bit spacing, which the converter reads when told that the
// source was a WMF.
//
// Every byte of the WMF is untrusted: reads never leave the record, a
// record that cannot be converted is dropped with a warning report, and the
// output and the object slots are capped (EmfLimits.h). The result is always
// a whole EMF: EMR_HEADER first, EMR_EOF last, the header's byte and record
// counts those of the records written.
#include <vector>

#include "Common/Types.h"
#include "Filters/ByteReader.h"

namespace kzr::PDF::EMF {

enum class WmfConvertStatus {
    Full,     // every record was read and either converted or deliberately skipped
    Partial,  // some record was dropped, the input ended early, or a cap was reached
};

struct WmfConversion {
    std::vector<UInt8> emf;
    WmfConvertStatus status = WmfConvertStatus::Full;
    bool header_valid = false;  // the WMF header's size field said 9 words
    UInt32 dropped_records = 0;
};

// Never throws for bad input; only running out of memory is reported
// (kzr::Common::BadAllocException).
WmfConversion ConvertWmfToEmf(const UInt8* wmf, UInt64 size);

// A BMP file: the 14-byte file header before the packed DIB of `dib_bytes`
// bytes taken from `reader`'s position. Fewer bytes left than that fails
// ("Wrong!") without reading any.
std::vector<UInt8> CreateBitmapBufferFromWMF(Filters::ByteReader& reader, UInt64 dib_bytes);

}  // namespace kzr::PDF::EMF
