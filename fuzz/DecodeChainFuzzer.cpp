// Fuzz target for the decode chain of a stream read from a file: /Filter and
// /DecodeParms choose the decoders, /Length may lie, and the data may lack
// its end keywords.
// Input: a header, then the stream's data.
//   byte 0: bits 0-2 the number of filters (0-7); bit 3 /Filter as one name
//           (the first) instead of an array; bit 4 leave the last filter out;
//           bit 5 no /DecodeParms; bit 6 /DecodeParms one entry short (or a
//           dictionary for an array); bit 7 no "endstream endobj" after the
//           data.
//   byte 1: /Length: 0 exact, 1 absent, 2 too long, 3 too short, 4 zero,
//           5 negative, 6 far past the file, 7 an indirect reference to the
//           exact length; bits 3-7 how far off (2, 3).
//   then per filter 6 bytes: the name (an index into kNames), the predictor
//   (an index into kPredictors), Columns, Colors, BitsPerComponent (each a
//   byte; 255 reads as a huge value) and EarlyChange (bit 0).
// Traps when the raw data is not as long as GetRawStreamLength says or
// reaches past the file.
// Contract: returns, or throws kzr::Common::Exception (caught here: unknown
// and unsupported names, parameters of the wrong size or kind, too many
// filters); no sanitizer report; output read is capped at kMaxOutput and
// allocation is bounded by the decoders' limits.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "FuzzFilters.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace {

using namespace kzr;

const char* const kNames[] = {
    "FlateDecode", "Fl",          "LZWDecode",   "LZW",       "ASCII85Decode",  "A85",
    "ASCIIHexDecode", "AHx",      "RunLengthDecode", "RL",    "_kzrLZMA",       "Crypt",
    "DCTDecode",   "CCITTFaxDecode", "JBIG2Decode", "JPXDecode", "PNGCompress", "LZMADecode",
    "BrotliDecode", "Bogus",
};
constexpr int kNameCount = sizeof kNames / sizeof kNames[0];

const double kPredictors[] = {-1, 0, 1, 2, 10, 11, 12, 13, 14, 15, 7, 16, 1e12, -1e12};
constexpr int kPredictorCount = sizeof kPredictors / sizeof kPredictors[0];

UInt64 CountBytes(Filters::Filter& filter) {
    Filters::FilterReader reader(&filter);
    unsigned char buf[4096];
    UInt64 total = 0;
    while (const UInt64 n = reader.Read(buf, sizeof buf)) total += n;
    return total;
}

double Param(std::uint8_t byte) { return byte == 255 ? 4e9 : byte; }

SDF::Obj* ParamsFrom(const std::uint8_t* p) {
    auto dict = std::make_unique<SDF::Dict>();
    const double predictor = kPredictors[p[1] % kPredictorCount];
    if (predictor != -1) dict->Put(SDF::Name("Predictor"), new SDF::Number(predictor));
    dict->Put(SDF::Name("Columns"), new SDF::Number(Param(p[2])));
    dict->Put(SDF::Name("Colors"), new SDF::Number(Param(p[3]) / 16));
    dict->Put(SDF::Name("BitsPerComponent"), new SDF::Number(Param(p[4]) / 8));
    dict->Put(SDF::Name("EarlyChange"), new SDF::Number(p[5] & 1));
    return dict.release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > fuzz::kMaxInput) return 0;
    const int count = data[0] & 7;
    const bool single = data[0] & 8;
    const bool skip_last = data[0] & 16;
    const bool no_params = data[0] & 32;
    const bool short_params = data[0] & 64;
    const bool no_end = data[0] & 128;
    const int length_mode = data[1] & 7;
    const double off = 1 + (data[1] >> 3);
    const std::size_t header = 2 + std::size_t(count) * 6;
    if (size < header) return 0;
    const std::uint8_t* filters = data + 2;
    const std::string body(reinterpret_cast<const char*>(data + header), size - header);

    static const char kHead[] = "4 0 obj\n<<>>\nstream\n";
    std::string file = kHead + body;
    if (!no_end) file += "\nendstream\nendobj\n";

    try {
        SDF::SDFDoc doc;
        SDF::SDFDocImpl& impl = *doc.GetImpl();
        impl.m_source.m_input = std::make_unique<Filters::ExtBufInputFilter>(
            reinterpret_cast<const unsigned char*>(file.data()), file.size());
        auto stream = std::make_unique<SDF::FileStream>(sizeof kHead - 1, 4, 0);

        const double exact = static_cast<double>(body.size());
        switch (length_mode) {
            case 0: stream->Put(SDF::Name("Length"), new SDF::Number(exact)); break;
            case 1: break;
            case 2: stream->Put(SDF::Name("Length"), new SDF::Number(exact + off)); break;
            case 3: stream->Put(SDF::Name("Length"), new SDF::Number(exact > off ? exact - off : 0)); break;
            case 4: stream->Put(SDF::Name("Length"), new SDF::Number(0)); break;
            case 5: stream->Put(SDF::Name("Length"), new SDF::Number(-off)); break;
            case 6: stream->Put(SDF::Name("Length"), new SDF::Number(1e15)); break;
            default: stream->Put(SDF::Name("Length"), impl.AddObj(new SDF::Number(exact))); break;
        }

        if (count > 0) {
            if (single) {
                stream->Put(SDF::Name("Filter"), new SDF::Name(kNames[filters[0] % kNameCount]));
                if (!no_params) stream->Put(SDF::Name("DecodeParms"), ParamsFrom(filters));
            } else {
                auto names = std::make_unique<SDF::Array>();
                auto params = std::make_unique<SDF::Array>();
                for (int i = 0; i < count; ++i) {
                    const std::uint8_t* f = filters + 6 * i;
                    names->PushBack(new SDF::Name(kNames[f[0] % kNameCount]));
                    if (short_params && i == count - 1) break;
                    params->PushBack(f[1] % 3 == 0 ? static_cast<SDF::Obj*>(new SDF::Null()) : ParamsFrom(f));
                }
                stream->Put(SDF::Name("Filter"), names.release());
                if (!no_params) {
                    if (short_params && count == 1) {
                        stream->Put(SDF::Name("DecodeParms"), ParamsFrom(filters));
                    } else {
                        stream->Put(SDF::Name("DecodeParms"), params.release());
                    }
                }
            }
        }
        SDF::Indirect* entry = impl.AddObj(stream.get());
        stream.release();

        const UInt64 raw_length = entry->GetRawStreamLength();
        Filters::FilterPtr raw = entry->GetRawStream(false);
        if (CountBytes(*raw) != raw_length || raw_length > file.size()) __builtin_trap();

        Filters::FilterPtr decoded = entry->GetDecodedStream(skip_last);
        volatile UInt64 sink = fuzz::Drain(*decoded);
        (void)sink;
    } catch (const Common::Exception&) {
    }
    return 0;
}
