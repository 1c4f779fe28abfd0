// Fuzz target for the JPEG 2000 decoder on OpenJPEG and for reading the
// image properties.
// Input: one control byte (source window size), one byte for the expected
// components (value mod 6 less 1; top bit: four channels), one byte for the
// bits per component (1 + value mod 16; top bit: expand low precision; bit
// 6: the opacity channel alone), then the JP2/JPX file or codestream.
// Contract: returns normally or throws kzr::Common::Exception; OpenJPEG's
// errors come back as ours; no sanitizer report; sizes beyond the decoder's
// limits are refused before decoding; output read is capped at kMaxOutput.
#include <cstddef>
#include <cstdint>

#include "Common/Exception.h"
#include "Filters/JPXDecode.h"
#include "FuzzFilters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kzr;
    if (size < 3 || size > fuzz::kMaxInput) return 0;
    const UInt64 window = fuzz::WindowFrom(data[0]);
    Filters::JPXImageProperties props;
    (void)Filters::JPXDecode::GetImagePropertiesWithOffset(
        std::make_unique<fuzz::WindowSource>(data + 3, size - 3, window), 0, props);
    try {
        Filters::JPXDecode d(std::make_unique<fuzz::WindowSource>(data + 3, size - 3, window), (data[1] & 0x7F) % 6 - 1,
                             (data[1] & 0x80) != 0, 1 + (data[2] & 0x7F) % 16, (data[2] & 0x80) != 0,
                             (data[2] & 0x40) != 0 ? Filters::JPXOutput::e_opacity : Filters::JPXOutput::e_samples);
        volatile UInt64 sink = fuzz::Drain(d);
        (void)sink;
    } catch (const Common::Exception&) {
    }
    return 0;
}
