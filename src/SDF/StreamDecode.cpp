#include "SDF/StreamDecode.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "Common/Exception.h"
#include "Filters/ASCII85Decode.h"
#include "Filters/ASCIIHexDecode.h"
#include "Filters/Flate.h"
#include "Filters/LZMADecode.h"
#include "Filters/LZWDecode.h"
#include "Filters/Predictor.h"
#include "Filters/RunLengthDecode.h"
#include "SDF/Name.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/StdSecurityHandler.h"
#include "SDF/StreamDocServices.h"

namespace kzr::SDF {
namespace {

constexpr const char* kFile = "SDF/Stream";
constexpr const char* kFunction = "StreamCreateDecodeFilter";

// Truncation toward zero into the 32-bit range; outside it the nearest end.
Int32 TruncatedInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<Int32>(value);
}

// Keys of the decode parameters, which count only when they are a dictionary.
class Params {
public:
    explicit Params(Obj* params) : m_dict(params && params->IsDict() ? params : nullptr) {}

    bool IsDict() const { return m_dict != nullptr; }
    Obj* Find(const char* key) const {
        if (!m_dict) return nullptr;
        const Name name(key);
        const DictIterator it = m_dict->Find(name);
        return it == m_dict->DictEnd() ? nullptr : it->second;
    }
    Int32 Int(const char* key, Int32 fallback) const {
        const Obj* value = Find(key);
        return value ? TruncatedInt(value->GetNumber()) : fallback;
    }

private:
    Obj* m_dict;
};

bool Is(const char* text, const char* name) { return std::strcmp(text, name) == 0; }
bool Is(const char* text, const char* name, const char* abbreviation) {
    return Is(text, name) || Is(text, abbreviation);
}

FilterPtr Crypt(FilterPtr& input, Obj* params, Obj* stream) {
    if (!stream) Common::ReportText({"stream", __LINE__, kFile, kFunction}, "Crypt filter needs its stream");
    SDFDoc* doc = stream->GetDoc();
    iStreamDecryptor* decryptor = doc && doc->GetImpl() ? GetStreamDecryptor(*doc->GetImpl()) : nullptr;
    if (decryptor) {
        // The entry says how the data is encrypted, in place of the
        // document's default: decoding starts again from the stored bytes.
        FilterPtr raw = stream->GetRawStream(false);
        // No /Name, or /Identity: the data is stored as it is. Another name
        // is a crypt filter of the Encrypt dictionary (tests/SDF
        // EncryptedCorpusTest: qpdf/nontrivial-crypt-filter.pdf).
        const Obj* name = Params(params).Find("Name");
        if (name && name->IsName() && !Is(name->GetName(), "Identity")) {
            // Its password was not given: the stored bytes would decode as noise.
            if (doc->GetImpl()->m_security.m_locked_crypt_filters.count(name->GetName())) {
                Common::Report<Common::Exception>({"!locked", __LINE__, kFile, "Crypt"},
                                                       "The crypt filter %s needs its password", name->GetName());
            }
            auto* standard = dynamic_cast<StdSecurityHandler*>(decryptor);
            SecurityHandler* filter = standard ? standard->FindCryptFilter(name->GetName()) : nullptr;
            if (filter) return filter->MakeDecryptingFilter(std::move(raw), stream->GetObjNum(), stream->GetGenNum());
            Common::Warn({"crypt_filter", __LINE__, kFile, "Crypt"}, "Unknown crypt filter: %s",
                                  name->GetName());
        }
        return raw;
    }
    Common::Warn({nullptr, 0, nullptr, nullptr}, "Bad Crypt stm");
    return std::move(input);
}

}  // namespace

FilterPtr StreamCreatePredictorFilter(Obj* params, FilterPtr chain) {
    const Params p(params);
    const Int32 predictor = p.Int("Predictor", 1);
    if (predictor <= 1) return chain;
    const int columns = p.Int("Columns", 1);
    const int colors = p.Int("Colors", 1);
    const int bits = p.Int("BitsPerComponent", 8);
    if (predictor == 2) return std::make_unique<Filters::TIFFPredictorDecode>(std::move(chain), columns, colors, bits);
    if (predictor >= 10 && predictor <= 15) {
        return std::make_unique<Filters::PNGPredictorDecode>(std::move(chain), columns, colors, bits, 256);
    }
    Common::ReportText({"false", __LINE__, kFile, "StreamCreatePredictorFilter"}, "Unknown predictor function.");
}

FilterPtr StreamCreateDecodeFilter(Obj* name, Obj* params, FilterPtr& input, Obj* stream) {
    if (!name) Common::ReportText({"filter_name", __LINE__, kFile, kFunction}, "Unknown filter");
    // A free entry stands for nothing: its object is used only when loaded.
    if (params && params->IsIndirect() && params->IsFree()) params = params->Resolve(false);
    const char* text = name->GetName();
    const Params p(params);

    if (Is(text, "FlateDecode", "Fl")) {
        FilterPtr flate = std::make_unique<Filters::FlateDecode>(std::move(input), 4096, false);
        return p.IsDict() ? StreamCreatePredictorFilter(params, std::move(flate)) : std::move(flate);
    }
    if (Is(text, "LZWDecode", "LZW")) {
        const int early_change = p.Int("EarlyChange", 1);
        FilterPtr lzw = std::make_unique<Filters::LZWDecode>(std::move(input), early_change, 256);
        return p.IsDict() ? StreamCreatePredictorFilter(params, std::move(lzw)) : std::move(lzw);
    }
    if (Is(text, "ASCII85Decode", "A85")) return std::make_unique<Filters::ASCII85Decode>(std::move(input), 256);
    if (Is(text, "ASCIIHexDecode", "AHx")) return std::make_unique<Filters::ASCIIHexDecode>(std::move(input), 256);
    if (Is(text, "RunLengthDecode", "RL")) return std::make_unique<Filters::RunLengthDecode>(std::move(input), 256);
    if (Is(text, "_kzrLZMA")) return std::make_unique<Filters::LZMADecode>(std::move(input), 16384, nullptr);
    if (Is(text, "Crypt")) return Crypt(input, params, stream);
    if (Is(text, "DCTDecode", "DCT") || Is(text, "CCITTFaxDecode", "CCF") || Is(text, "JBIG2Decode") ||
        Is(text, "JPXDecode") || Is(text, "PNGCompress")) {
        Common::Report<Common::Exception>({"false", __LINE__, kFile, kFunction}, "Unsupported filter: %s", text);
    }
    Common::ReportText({"false", __LINE__, kFile, kFunction}, "Unknown filter");
}

}  // namespace kzr::SDF
