// Inline images (BI ... ID data EI): the dictionary from the operand stack,
// the data decoded through the image's filters straight from the content
// stream, one record holding the decoded samples.
#include <algorithm>
#include <cstring>
#include <memory>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "Filters/PdfCharClass.h"
#include "PDF/Content/ElementReaderImpl.h"
#include "PDF/Content/InlineImageDict.h"
#include "PDF/DispCache/DispListBuilder.h"
#include "PDF/DispCache/DispListLimits.h"
#include "PDF/DispCache/DispListRecord.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/StreamDecode.h"

namespace kzr::PDF {

namespace {

constexpr const char* kSource = "PDF/DispCache/DispListBuilder";

// The image data are read in pieces of this size, so that what a
// dictionary claims costs memory only as far as the stream holds the bytes.
constexpr UInt64 kInlineReadPiece = 64 * 1024;

bool IsText(const char* a, const char* b) { return a && std::strcmp(a, b) == 0; }

[[noreturn]] void Fail(const char* condition, int line, const char* message) {
    Common::ReportText({condition, line, kSource, "InlineImage"}, message);
}

Int32 TruncToInt32(double value) {
    if (!(value == value)) return -1;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<Int32>(value);
}

// The family name of a colour space: the name, or an array's first element.
const char* FamilyOf(SDF::Obj* cs) {
    SDF::Obj* family = cs;
    if (cs && cs->IsArray()) family = cs->Size() > 0 ? (cs->GetAt(0)) : nullptr;
    return family && family->IsName() ? family->GetName() : "";
}

// Components of a colour space found in the resources.
Int32 ComponentsOfResource(SDF::Obj* cs) {
    const char* name = FamilyOf(cs);
    if (IsText(name, "DeviceRGB") || IsText(name, "CalRGB") || IsText(name, "Lab")) return 3;
    if (IsText(name, "DeviceCMYK")) return 4;
    if (IsText(name, "ICCBased") && cs->IsArray() && cs->Size() > 1) {
        SDF::Obj* stream = (cs->GetAt(1));
        SDF::Obj* n = stream && (stream->IsStream() || stream->IsDict()) ? (stream->FindObj(SDF::Name("N")))
                                                                        : nullptr;
        // Without a usable /N the space is taken as one component.
        const Int32 count = n && n->IsNumber() ? TruncToInt32(n->GetNumber()) : 1;
        return count > 0 ? count : 1;
    }
    if (IsText(name, "DeviceN") && cs->IsArray() && cs->Size() > 1) {
        SDF::Obj* names = (cs->GetAt(1));
        if (names && names->IsArray() && names->Size() > 0 && names->Size() <= 0x7fffffff) {
            return static_cast<Int32>(names->Size());
        }
        return 1;
    }
    return 1;
}

bool IsTokenEnd(int c) {
    return c < 0 || (Filters::kPdfCharClasses[static_cast<unsigned char>(c)] & Filters::kPdfTokenEnd) != 0;
}

bool IsJBIG2(SDF::Obj* name) { return name && name->IsName() && IsText(name->GetName(), "JBIG2Decode"); }

void PutInt32(UInt8* at, Int32 value) { std::memcpy(at, &value, sizeof(value)); }

void PutRef(UInt8* at, const SDF::Obj* obj) {
    const UInt64 address = reinterpret_cast<UInt64>(obj);
    std::memcpy(at, &address, sizeof(address));
}

// Reads up to size bytes onto the end of out, growing it only as bytes
// arrive; answers the count read.
UInt64 ReadData(Filters::FilterReader& reader, UInt64 size, std::vector<UInt8>& out) {
    UInt64 total = 0;
    while (total < size) {
        const UInt64 piece = std::min(size - total, kInlineReadPiece);
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(piece));
        const UInt64 got = reader.Read(out.data() + at, piece);
        total += got;
        if (got < piece) {
            out.resize(at + static_cast<std::size_t>(got));
            break;
        }
    }
    return total;
}

}  // namespace

bool DispListBuilder::InlineImage() {
    const InlineImageDict dict = ReadInlineImageDict(*this, static_cast<int>(DispIntentCode::kOther), kSource);
    // A later BPC entry overrides a mask's depth of 1.
    const Int32 bpc = dict.mask_after_bpc ? 1 : dict.bpc;

    // Without its size the data cannot be measured: the image goes, and the
    // list goes on after its EI, as the content-stream reader does.
    const ImageSizeCheck missing = MissingInlineImageSize(dict.width, dict.height, bpc);
    if (missing.message) {
        Common::Warn({missing.condition, __LINE__, kSource, "InlineImage"}, "%s", missing.message);
        SkipPastInlineImageEnd();
        return true;
    }

    Int32 components = 3;
    SDF::Obj* resolved_cs = nullptr;
    if (dict.image_mask) {
        components = 1;
    } else if (dict.color_space) {
        const char* name = FamilyOf(dict.color_space);
        if (IsText(name, "G") || IsText(name, "DeviceGray") || IsText(name, "I") || IsText(name, "Indexed")) {
            components = 1;
        } else if (IsText(name, "RGB") || IsText(name, "DeviceRGB")) {
            components = 3;
        } else if (IsText(name, "CMYK") || IsText(name, "DeviceCMYK")) {
            components = 4;
        } else {
            resolved_cs = (m_resources.GetColorSpace(name));
            components = ComponentsOfResource(resolved_cs);
        }
    }

    // Filters are checked before any byte of the data is read.
    const bool filter_array = dict.filter && dict.filter->IsArray() && dict.filter->Size() > 0;
    const bool filter_name = dict.filter && dict.filter->IsName();
    if (filter_array) {
        if (dict.params && dict.params->IsArray() && dict.params->Size() != dict.filter->Size()) {
            Fail("inline_filter_params->Size() == inline_filter->Size()", __LINE__, "DP doesn't match filters");
        }
        for (UInt32 i = 0; i < dict.filter->Size(); ++i) {
            if (IsJBIG2((dict.filter->GetAt(i)))) {
                Fail("strcmp(fname->GetName(), \"JBIG2Decode\")", __LINE__,
                     "JBIG2 filter is not allowed for inline images.");
            }
        }
    } else if (filter_name && IsJBIG2(dict.filter)) {
        Fail("strcmp(inline_filter->GetName(), \"JBIG2Decode\")", __LINE__,
             "JBIG2 filter is not allowed for inline images.");
    }

    // The data length in 64 bits: every factor is below 2^31, so the
    // product of two fits, and a row beyond the limit is refused before the
    // third factor.
    const UInt64 bits_per_pixel = static_cast<UInt64>(bpc) * static_cast<UInt64>(components);
    if (bits_per_pixel > kMaxDispInlineImageBytes * 8) {
        Fail("data_size <= INT32_MAX", __LINE__, "Inline image is too large");
    }
    const UInt64 row_bits = bits_per_pixel * static_cast<UInt64>(dict.width);
    if (dict.width != 0 && row_bits / static_cast<UInt64>(dict.width) != bits_per_pixel) {
        Fail("data_size <= INT32_MAX", __LINE__, "Inline image is too large");
    }
    const UInt64 row_bytes = row_bits / 8 + (row_bits % 8 != 0 ? 1 : 0);
    if (dict.height != 0 && row_bytes > kMaxDispInlineImageBytes / static_cast<UInt64>(dict.height)) {
        Fail("data_size <= INT32_MAX", __LINE__, "Inline image is too large");
    }
    const UInt64 data_size = row_bytes * static_cast<UInt64>(dict.height);

    // Exactly one byte ends the ID keyword; the look-ahead goes back to the
    // content input, which the data are read from directly.
    SDF::ParserReader& input = GetReader();
    input.Get();
    input.Commit();
    Filters::Filter* content = input.GetFilter();
    if (!content) return false;

    // Header, then the samples read into place behind it.
    Start(static_cast<UInt8>(DispRecord::kInlineImage));
    m_record.resize(kInlineImageHeaderSize, 0);
    UInt8* header = m_record.data();
    PutInt32(header + kInlineImageWidth, dict.width);
    PutInt32(header + kInlineImageHeight, dict.height);
    PutInt32(header + kInlineImageBpc, bpc);
    PutInt32(header + kInlineImageComponents, components);
    PutInt32(header + kInlineImageDataLength, static_cast<Int32>(data_size));
    header[kInlineImageMaskFlag] = dict.image_mask ? 1 : 0;
    header[kInlineImageInterpolate] = dict.interpolate ? 1 : 0;
    header[kInlineImageIntent] = static_cast<UInt8>(dict.intent);

    // The objects the record names are taken over from the stack; a colour
    // space named by a resource stays there, the record naming the resource.
    SDF::Obj* owned_cs = nullptr;
    SDF::Obj* owned_decode = nullptr;
    auto take_over = [this](UInt32 index) {
        SDF::Obj* obj = GetObjAt(static_cast<Int32>(index));
        m_values[index].m_type = eNone;
        mp_host->KeepObject(obj);
        return obj;
    };
    if (dict.color_space && !dict.image_mask) owned_cs = take_over(dict.color_space_index);
    if (dict.decode) owned_decode = take_over(dict.decode_index);
    if (resolved_cs) mp_host->RegisterRef(resolved_cs);
    PutRef(m_record.data() + kInlineImageResolvedColorSpace, resolved_cs);
    PutRef(m_record.data() + kInlineImageColorSpaceOperand, owned_cs);
    PutRef(m_record.data() + kInlineImageDecode, owned_decode);

    UInt64 read = 0;
    if (filter_array || filter_name) {
        try {
            Filters::FilterPtr chain = MakeInlineImageDecoders(*content, dict.filter, dict.params);
            Filters::FilterReader decoded(chain.get());
            read = ReadData(decoded, data_size, m_record);
            // The decoders read on to their own end, so that the content goes
            // on after the encoded data.
            unsigned char rest[4096];
            while (decoded.Read(rest, sizeof(rest)) == sizeof(rest)) {
            }
            decoded.Commit();
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            // Nothing of the record is written; the list ends here.
            input.AttachFilter(content);
            return false;
        }
    } else {
        Filters::FilterReader direct(content);
        read = ReadData(direct, data_size, m_record);
        direct.Commit();
    }
    input.AttachFilter(content);
    if (read != data_size) {
        Common::Warn({"read == data_size", __LINE__, kSource, "InlineImage"}, "Bad Image Data");
    }
    // The record holds the samples the stream had, as many as the content
    // reader's element holds: the drawing treats short data alike.
    PutInt32(m_record.data() + kInlineImageDataLength, static_cast<Int32>(read));
    Emit();
    FindInlineImageEnd();
    return true;
}

// The content goes on where the content-stream reader takes it up: the
// decoders give back none of the content they read, so after filtered data
// (or data longer than the dictionary says) the EI is looked for.
void DispListBuilder::FindInlineImageEnd() {
    SDF::ParserReader& input = GetReader();
    const int c = input.Peek();
    if (IsTokenEnd(c)) {
        // The blank before EI; the EI that follows reads as an operator.
        input.Get();
        if (c >= 0 && !Filters::IsPdfWhiteSpace(static_cast<unsigned char>(c))) return;
        const int next = SkipWhiteAndComments();
        if (next < 0 || next == 'E') return;
    } else if (c == 'E') {
        input.Get();
        if (input.Get() == 'I' && IsTokenEnd(input.Peek())) return;
    } else if (c == 'I') {
        input.Get();
        if (IsTokenEnd(input.Peek())) return;
    }
    SkipPastInlineImageEnd();
}

void DispListBuilder::SkipPastInlineImageEnd() {
    SDF::ParserReader& input = GetReader();
    int before = ' ';
    for (UInt64 scanned = 0; scanned < kMaxInlineImageResync; ++scanned) {
        const int b = input.Get();
        if (b < 0) return;
        if (b == 'E' && Filters::IsPdfWhiteSpace(static_cast<unsigned char>(before)) && input.Peek() == 'I') {
            input.Get();
            if (IsTokenEnd(input.Peek())) return;
            before = 'I';
            continue;
        }
        before = b;
    }
}

}  // namespace kzr::PDF
