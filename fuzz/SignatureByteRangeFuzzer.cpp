// Fuzz target for reading a signature's /ByteRange: the first 8 bytes are
// the file size (little-endian), the rest is read as one object by the
// object parser and checked as a /ByteRange value against that size; the
// same bytes taken as up to four doubles go through the numeric check
// directly, so that NaN, infinities and values near 2^63 and 2^64 reach it.
// Contract: the check answers two ranges inside the file, the second not
// before the end of the first, or throws kzr::Common::Exception (caught
// here); anything else traps. No sanitizer report.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Common/ByteRange.h"
#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "SDF/Obj.h"
#include "SDF/ObjParser.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SignatureManager.h"

namespace {

using namespace kzr;

void CheckRangesInFile(const SignedByteRanges& r, UInt64 file_size) {
    const bool inside = r.first.start <= file_size && r.first.length <= file_size - r.first.start &&
                        r.second.start <= file_size && r.second.length <= file_size - r.second.start &&
                        r.second.start >= r.first.start + r.first.length;
    if (!inside) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 9 || size > 65536) return 0;
    UInt64 file_size = 0;
    for (int i = 7; i >= 0; --i) file_size = (file_size << 8) | data[i];
    const std::uint8_t* text = data + 8;
    const std::size_t text_size = size - 8;

    SDF::SDFDoc doc;
    {
        Filters::ExtBufInputFilter input(text, text_size);
        SDF::ObjParser parser(doc.GetImpl(), &input);
        SDF::Obj* obj = nullptr;
        try {
            if (parser.GetObj()) obj = parser.TakeTopObj();
            CheckRangesInFile(SDF::ReadSignedByteRanges(obj, file_size), file_size);
        } catch (const Common::Exception&) {
        }
        if (obj && !obj->IsIndirect()) SDF::ReleaseObj(obj);
    }

    double values[4] = {0, 0, 0, 0};
    const std::size_t doubles = text_size / sizeof(double) < 4 ? text_size / sizeof(double) : 4;
    std::memcpy(values, text, doubles * sizeof(double));
    // The count is 4 unless the first byte's low bits say otherwise.
    const UInt64 count = (text[0] & 7) == 7 ? (text[0] >> 3) : 4;
    try {
        CheckRangesInFile(CheckSignedByteRanges(values, count, file_size), file_size);
    } catch (const Common::Exception&) {
    }
    return 0;
}
