// Fuzz target for the CCITT fax decoder (Group 3 one- and two-dimensional,
// Group 4).
// Input: K (a signed byte), a flag byte (bit 0 EndOfLine, 1 EncodedByteAlign,
// 2 EndOfBlock, 3 BlackIs1), Columns (two bytes; 0 means 1728), Rows (one
// byte), DamagedRowsBeforeError (one byte), a control byte (source window
// size), then the coded data.
// Contract: returns normally, or throws kzr::Common::Exception ("Bad stream"
// for impossible two-dimensional geometry); no sanitizer report; output read
// is capped at kMaxOutput.
#include <cstddef>
#include <cstdint>

#include "Common/Exception.h"
#include "Filters/CCITTFaxDecode.h"
#include "FuzzFilters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kzr;
    if (size < 7 || size > fuzz::kMaxInput) return 0;
    const int k = static_cast<std::int8_t>(data[0]);
    const unsigned flags = data[1];
    int columns = (data[2] << 8) | data[3];
    if (columns == 0) columns = 1728;
    auto source = std::make_unique<fuzz::WindowSource>(data + 7, size - 7, fuzz::WindowFrom(data[6]));
    try {
        Filters::CCITTFaxDecode d(std::move(source), k, flags & 1, (flags & 2) != 0, columns, data[4], (flags & 4) != 0,
                                  (flags & 8) != 0, data[5]);
        volatile UInt64 sink = fuzz::Drain(d);
        (void)sink;
    } catch (const Common::Exception&) {
    }
    return 0;
}
