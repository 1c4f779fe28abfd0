/*
 * Turns one filter name and its decode parameters into a decoder stacked on the input filter.
 * StreamCreateDecodeFilter picks the decoder by name; Flate and LZW output may then pass through a
 * predictor, and the CCITT, JBIG2 and JPX helpers also consult the image's own dictionary. The
 * input is moved into the new decoder, so the caller goes on with the returned filter. Crypt
 * differs: when the document has a decryptor, it leaves the input aside and starts from the
 * stream's raw bytes.
 */
#include "SDF/StreamDecode.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "Common/Exception.h"
#include "Filters/ASCII85Decode.h"
#include "Filters/ASCIIHexDecode.h"
#include "Filters/CCITTFaxDecode.h"
#include "Filters/DCTDecode.h"
#include "Filters/Flate.h"
#include "Filters/JBIG2Decode.h"
#include "Filters/JPXDecode.h"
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
    // NaN fails both range tests below and casting it to an integer is undefined, so it is caught
    // first.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    // Written as a difference because 2147483648 does not fit an int literal. Examples: -2.7 gives
    // -2, 3e9 gives 2147483647.
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<Int32>(value);
}

// Keys of the decode parameters, which count only when they are a dictionary.
class Params {
public:
    // Null or another kind of object leaves m_dict null; Find then answers null and Int and Bool
    // give their fallbacks.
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
    bool Bool(const char* key, bool fallback) const {
        const Obj* value = Find(key);
        // An entry that is not a boolean counts as missing: /BlackIs1 1 gives the fallback.
        return value && value->IsBool() ? value->GetBool() : fallback;
    }

private:
    Obj* m_dict;
};

bool Is(const char* text, const char* name) { return std::strcmp(text, name) == 0; }
bool Is(const char* text, const char* name, const char* abbreviation) {
    return Is(text, name) || Is(text, abbreviation);
}

// An entry of the stream's own dictionary (the image's), resolved; null
// without a stream or entry.
Obj* ImageEntry(Obj* stream, const char* key, const char* abbreviation = nullptr) {
    if (!stream) return nullptr;
    Obj* value = stream->FindObj(Name(key));
    // The short key, as inline images use it, is tried only when the full one is missing. With
    // both /Width and /W present, /Width wins.
    if (!value && abbreviation) value = stream->FindObj(Name(abbreviation));
    return value ? value->Resolve(true) : nullptr;
}

Int32 ImageInt(Obj* stream, const char* key, const char* abbreviation, Int32 fallback) {
    const Obj* value = ImageEntry(stream, key, abbreviation);
    return value && value->IsNumber() ? TruncatedInt(value->GetNumber()) : fallback;
}

// Components of the image's colour space as far as the stream layer can
// tell without the colour module; -1 when it cannot (none, or a name of the
// page's resources).
int ColorSpaceComponents(Obj* space, int depth = 0) {
    if (!space || depth > 4) return -1;
    auto is = [](const char* text, std::initializer_list<const char*> names) {
        for (const char* n : names) {
            if (std::strcmp(text, n) == 0) return true;
        }
        return false;
    };
    if (space->IsName()) {
        const char* text = space->GetName();
        if (is(text, {"DeviceGray", "G", "CalGray", "Indexed", "I", "Separation", "Pattern"})) return 1;
        if (is(text, {"DeviceRGB", "RGB", "CalRGB", "Lab"})) return 3;
        if (is(text, {"DeviceCMYK", "CMYK"})) return 4;
        return -1;
    }
    // An array space names its family in element 0; elements may be references, so each is
    // resolved before its type is tested.
    if (!space->IsArray() || space->Size() == 0) return -1;
    Obj* family = space->GetAt(0) ? space->GetAt(0)->Resolve(true) : nullptr;
    if (!family || !family->IsName()) return -1;
    const char* text = family->GetName();
    if (is(text, {"ICCBased"}) && space->Size() > 1) {
        Obj* profile = space->GetAt(1) ? space->GetAt(1)->Resolve(true) : nullptr;
        Obj* n = profile && profile->IsStream() ? profile->FindObj(Name("N")) : nullptr;
        n = n ? n->Resolve(true) : nullptr;
        // An ICC profile stream states its component count in /N; without a number there the count
        // stays unknown.
        return n && n->IsNumber() ? TruncatedInt(n->GetNumber()) : -1;
    }
    if (is(text, {"DeviceN"}) && space->Size() > 1) {
        Obj* names = space->GetAt(1) ? space->GetAt(1)->Resolve(true) : nullptr;
        // One component per colorant name: [/DeviceN [/Cyan /Gold] ...] gives 2.
        return names && names->IsArray() ? static_cast<int>(names->Size()) : -1;
    }
    // The remaining families are settled by name alone, and since family is a name here the
    // recursion ends one level down. [/Indexed /DeviceRGB 255 ...] gives 1, because each pixel is
    // a single index, and [/CalRGB ...] gives 3.
    return ColorSpaceComponents(family, depth + 1);
}

FilterPtr CCITTFax(FilterPtr& input, const Params& p, Obj* stream) {
    int columns = p.Int("Columns", 1728);
    int rows = p.Int("Rows", 0);
    const int width = ImageInt(stream, "Width", "W", 0);
    const int height = ImageInt(stream, "Height", "H", 0);
    // Only a negative /Columns is replaced by the image width; a missing one has already become
    // 1728.
    if (columns < 0) {
        if (width <= 0) {  // no usable /Width to stand in
            Common::ReportText({"false", __LINE__, kFile, kFunction}, "CCITTFaxDecode Columns is negative");
        }
        columns = width;
    }
    // The warning changes nothing: the width goes to the decoder as given.
    if (columns % 8 != 0) Common::Warn({"false", __LINE__, kFile, kFunction}, "CCITTFaxDecode Columns not a multiple of 8");
    // Rows is raised to the image height but never lowered: /Rows 0 with /Height 2200 gives 2200,
    // /Rows 3000 stays 3000.
    if (height > rows) rows = height;
    return std::make_unique<Filters::CCITTFaxDecode>(
        std::move(input), p.Int("K", 0), p.Bool("EndOfLine", false), p.Bool("EncodedByteAlign", false), columns, rows,
        p.Bool("EndOfBlock", true), p.Bool("BlackIs1", false), p.Int("DamagedRowsBeforeError", 0));
}

FilterPtr JBIG2(FilterPtr& input, const Params& p, Obj* stream) {
    FilterPtr globals;
    // Globals are segments shared between images and kept in a stream of their own, which is
    // decoded through its own filters. They stay null if the entry is missing or not a stream.
    if (Obj* g = p.Find("JBIG2Globals")) {
        g = g->Resolve(true);
        if (g && g->IsStream()) globals = g->GetDecodedStream();
    }
    const Int32 width = ImageInt(stream, "Width", "W", 0);
    const Int32 height = ImageInt(stream, "Height", "H", 0);
    // Sizes that are missing or negative become 0 before the cast; -1 would otherwise turn into
    // 4294967295.
    return std::make_unique<Filters::JBIG2Decode>(std::move(input), std::move(globals),
                                                  width > 0 ? static_cast<UInt32>(width) : 0,
                                                  height > 0 ? static_cast<UInt32>(height) : 0);
}

FilterPtr JPX(FilterPtr& input, Obj* stream) {
    const int components = ColorSpaceComponents(ImageEntry(stream, "ColorSpace", "CS"));
    int bits = ImageInt(stream, "BitsPerComponent", "BPC", 8);
    // A depth outside 1 to 16 is treated as 8. The decoder's last argument is true for every other
    // depth, so 16 passes 16 and true, while 40 passes 8 and false.
    if (bits < 1 || bits > 16) bits = 8;
    return std::make_unique<Filters::JPXDecode>(std::move(input), components, false, bits, bits != 8);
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
            // Only the standard handler can look up filters by name; with another handler the
            // result is null and the warning below follows.
            auto* standard = dynamic_cast<StdSecurityHandler*>(decryptor);
            SecurityHandler* filter = standard ? standard->FindCryptFilter(name->GetName()) : nullptr;
            // The object and generation numbers are passed because PDF encryption can derive a
            // separate key for each object.
            if (filter) return filter->MakeDecryptingFilter(std::move(raw), stream->GetObjNum(), stream->GetGenNum());
            Common::Warn({"crypt_filter", __LINE__, kFile, "Crypt"}, "Unknown crypt filter: %s",
                                  name->GetName());
        }
        // Also reached after the unknown-filter warning, so such data is handed on as stored.
        return raw;
    }
    Common::Warn({nullptr, 0, nullptr, nullptr}, "Bad Crypt stm");
    // input is a reference to a unique pointer, so it must be moved explicitly to be returned.
    return std::move(input);
}

}  // namespace

FilterPtr StreamCreatePredictorFilter(Obj* params, FilterPtr chain) {
    const Params p(params);
    const Int32 predictor = p.Int("Predictor", 1);
    // 1 means no prediction and is also the default, so the chain comes back unwrapped.
    if (predictor <= 1) return chain;
    // These describe the row layout: 5 columns of 3 colours at 8 bits make 15 bytes a row, and PNG
    // prediction puts one tag byte before each row.
    const int columns = p.Int("Columns", 1);
    const int colors = p.Int("Colors", 1);
    const int bits = p.Int("BitsPerComponent", 8);
    if (predictor == 2) return std::make_unique<Filters::TIFFPredictorDecode>(std::move(chain), columns, colors, bits);
    // One decoder serves 10 to 15, because each PNG row names its own predictor in its tag byte.
    // Values 3 to 9 and those above 15 are rejected.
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
    // Built after the step above, since Params tests the object once, at construction, and keeps
    // that answer.
    const Params p(params);

    if (Is(text, "FlateDecode", "Fl")) {
        FilterPtr flate = std::make_unique<Filters::FlateDecode>(std::move(input), 4096, false);
        // Prediction was applied before compression, so it is undone on the inflated bytes, with
        // the predictor outermost.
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
    // Gets the plain params, as Crypt makes its own Params from them.
    if (Is(text, "Crypt")) return Crypt(input, params, stream);
    if (Is(text, "DCTDecode", "DCT")) {
        // -1 tells the decoder that /ColorTransform is absent, which differs from an explicit 0 or
        // 1.
        return std::make_unique<Filters::DCTDecode>(std::move(input), p.Int("ColorTransform", -1));
    }
    if (Is(text, "CCITTFaxDecode", "CCF")) return CCITTFax(input, p, stream);
    if (Is(text, "JBIG2Decode")) return JBIG2(input, p, stream);
    if (Is(text, "JPXDecode")) return JPX(input, stream);
    // Recognised only to be refused with its name in the message.
    if (Is(text, "PNGCompress")) {
        Common::Report<Common::Exception>({"false", __LINE__, kFile, kFunction}, "Unsupported filter: %s", text);
    }
    // No branch has moved input at this point, so the caller still holds it when an unknown name
    // is reported.
    Common::ReportText({"false", __LINE__, kFile, kFunction}, "Unknown filter");
}

}  // namespace kzr::SDF
