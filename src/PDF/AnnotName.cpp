#include "PDF/AnnotName.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Common/Exception.h"
#include "Common/Types.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SafeKind.h"

namespace kzr::PDF {

namespace {

constexpr UInt32 kAnnotNameDefaultSeedValues[4] = {0x55deab8au, 0x03673f3bu, 0x13b5a26bu, 0x48e7ab21u};

bool IsAnnotNameHexOrHyphen(unsigned char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') || c == '-';
}

UInt32 AnnotNameHexValue(const char* digits) noexcept {
    UInt32 value = 0;
    for (int k = 0; k < 8; ++k) {
        const unsigned char c = static_cast<unsigned char>(digits[k]);
        const UInt32 digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        value = (value << 4) | digit;
    }
    return value;
}

// The seed from the bytes of the first /ID string.
void SeedFromDocId(const UInt8* bytes, UInt32 length, UInt32 seed[4]) {
    const bool text_form = length > 32 && std::all_of(bytes, bytes + length, [](UInt8 c) {
                               return IsAnnotNameHexOrHyphen(c);
                           });
    if (text_form) {
        std::string digits;
        digits.reserve(length);
        for (UInt32 i = 0; i < length; ++i) {
            if (bytes[i] != '-') digits.push_back(static_cast<char>(bytes[i]));
        }
        if (digits.size() < 32) return;
        for (int k = 0; k < 4; ++k) {
            const UInt32 value = AnnotNameHexValue(digits.data() + 8 * k);
            if (value != 0) seed[k] = value;
        }
        return;
    }
    // A binary identifier (or a short text one) is taken as bytes, the
    // words little-endian.
    UInt8 raw[16];
    for (int k = 0; k < 4; ++k) {
        for (int b = 0; b < 4; ++b) raw[4 * k + b] = static_cast<UInt8>(seed[k] >> (8 * b));
    }
    if (bytes && length > 0) std::memcpy(raw, bytes, std::min<UInt32>(length, 16));
    for (int k = 0; k < 4; ++k) {
        seed[k] = UInt32{raw[4 * k]} | UInt32{raw[4 * k + 1]} << 8 | UInt32{raw[4 * k + 2]} << 16 |
                  UInt32{raw[4 * k + 3]} << 24;
    }
}

}  // namespace

const char* FindHexDigitOrHyphen(const char* begin, const char* end) noexcept {
    return std::find_if(begin, end, [](char c) { return IsAnnotNameHexOrHyphen(static_cast<unsigned char>(c)); });
}

std::string GenerateName(SDF::Obj* annot, int mode) {
    SDF::SDFDoc* doc = annot ? annot->GetDoc() : nullptr;
    SDF::Obj* trailer = doc ? doc->GetTrailer() : nullptr;
    if (!trailer) {
        Common::ReportText({"annot != nullptr && annot->GetDoc() && annot->GetDoc()->GetTrailer()", __LINE__,
                            "PDF/AnnotName", "GenerateName"},
                           "Corrupt annotation");
    }
    UInt32 seed[4] = {kAnnotNameDefaultSeedValues[0], kAnnotNameDefaultSeedValues[1], kAnnotNameDefaultSeedValues[2],
                      kAnnotNameDefaultSeedValues[3]};
    if (mode != kAnnotNameDefaultSeed) {
        SDF::Obj* ids = trailer->FindObj(SDF::Name("ID"));
        SDF::Obj* first = (ids && ids->IsArray() && ids->Size() > 0) ? ids->GetAt(0) : nullptr;
        // An identifier of another kind is as good as none.
        if (SDF::SafeIsString(first)) SeedFromDocId(first->GetBuffer(), first->Size(), seed);
    }
    const UInt32 n = annot->GetObjNum();
    char text[40];
    std::snprintf(text, sizeof text, "%08x%08x-%08x%08x", static_cast<unsigned>(seed[0] + n),
                  static_cast<unsigned>(seed[1] + n), static_cast<unsigned>(seed[2] - n),
                  static_cast<unsigned>(seed[3] - n));
    return text;
}

}  // namespace kzr::PDF
