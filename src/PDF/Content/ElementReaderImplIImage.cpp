// Inline images (BI ... ID data EI) and the repair of arrays and
// dictionaries that a keyword or the end of a stream cuts short.
#include <cstring>
#include <memory>

#include "Common/Exception.h"
#include "Filters/BorrowedInput.h"
#include "Filters/Filter.h"
#include "Filters/PdfCharClass.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/ElementReaderImpl.h"
#include "PDF/Content/InlineImageDict.h"
#include "SDF/ConformanceLog.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/StreamDecode.h"

namespace kzr::PDF {

namespace {

constexpr const char* kSourceFile = "PDF/ElementReaderImplIImage";

bool Is(const char* a, const char* b) { return a && std::strcmp(a, b) == 0; }

bool IsTerminating(int c) {
    return c < 0 || (Filters::kPdfCharClasses[static_cast<unsigned char>(c)] & Filters::kPdfTokenEnd) != 0;
}
bool IsWhite(int c) { return c >= 0 && Filters::IsPdfWhiteSpace(static_cast<unsigned char>(c)); }

// Filter names an inline image may use in a checking document.
bool IsListedInlineFilter(const char* name) {
    static const char* const kNames[] = {"LZWDecode",      "LZW", "FlateDecode",    "Fl",  "ASCIIHexDecode", "AHx",
                                         "ASCII85Decode",  "A85", "RunLengthDecode", "RL", "CCITTFaxDecode", "CCF",
                                         "DCTDecode",      "DCT"};
    for (const char* listed : kNames) {
        if (Is(name, listed)) return true;
    }
    return false;
}

int TruncToInt(double value) {
    if (!(value == value)) return -1;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(value);
}

// The component count of a colour space's family name.
int ComponentsOfFamily(SDF::Obj* cs) {
    SDF::Obj* family = cs;
    if (cs && cs->IsArray()) family = cs->Size() > 0 ? cs->GetAt(0) : nullptr;
    const char* name = family && family->IsName() ? family->GetName() : "";
    if (Is(name, "DeviceRGB") || Is(name, "CalRGB") || Is(name, "Lab")) return 3;
    if (Is(name, "DeviceCMYK")) return 4;
    if (Is(name, "ICCBased") && cs->IsArray() && cs->Size() > 1) {
        SDF::Obj* stream = cs->GetAt(1);
        SDF::Obj* n = stream ? stream->FindObj(SDF::Name("N")) : nullptr;
        return n && n->IsNumber() ? TruncToInt(n->GetNumber()) : 1;
    }
    if (Is(name, "DeviceN") && cs->IsArray() && cs->Size() > 1) {
        SDF::Obj* names = cs->GetAt(1);
        return names && names->IsArray() ? static_cast<int>(names->Size()) : 1;
    }
    return 1;
}

}  // namespace

UInt32 ElementReaderImpl::InlineImage() {
    const InlineImageDict dict =
        ReadInlineImageDict(*this, mp_element->GetGStateImpl().GetRenderingIntent(), kSourceFile);
    SDF::Obj* cs_operand = dict.color_space;
    // The mask's depth is 1 whatever BPC says.
    const int bpc = dict.image_mask ? 1 : dict.bpc;
    // Without its size the data cannot be measured (nothing else bounds
    // them): the image goes, and reading picks up after its EI.
    const ImageSizeCheck missing = MissingInlineImageSize(dict.width, dict.height, bpc);
    if (missing.message) {
        Common::Warn({missing.condition, __LINE__, kSourceFile, "InlineImage"}, "%s", missing.message);
        ResyncAfterInlineImage();
        return 1;
    }

    // Components and colour space.
    int components = 3;
    SDF::Obj* resolved_cs = nullptr;
    if (dict.image_mask) {
        components = 1;
        cs_operand = nullptr;
    } else if (cs_operand) {
        SDF::Obj* first = cs_operand->IsArray() ? (cs_operand->Size() ? cs_operand->GetAt(0) : nullptr) : cs_operand;
        const char* name = first && first->IsName() ? first->GetName() : "";
        if (Is(name, "G") || Is(name, "DeviceGray") || Is(name, "I") || Is(name, "Indexed")) {
            components = 1;
        } else if (Is(name, "RGB") || Is(name, "DeviceRGB")) {
            components = 3;
        } else if (Is(name, "CMYK") || Is(name, "DeviceCMYK")) {
            components = 4;
        } else if (SDF::Obj* found = m_resources.FindColorSpace(name)) {
            resolved_cs = found->Resolve(true);
            components = ComponentsOfFamily(resolved_cs);
        } else {
            Common::Warn({"false", __LINE__, kSourceFile, "InlineImage"},
                         "Unable to find color space %s, assuming 3 components", name);
        }
    }
    if (components <= 0) components = 1;

    // Filters: checked before anything is read, so that a refused image
    // leaves the stream where its data begin.
    const bool filter_array = dict.filter && dict.filter->IsArray() && dict.filter->Size() > 0;
    const bool filter_name = dict.filter && dict.filter->IsName();
    const bool checking = SDF::IsCheckingMode(ConformanceMode());
    auto check_name = [&](SDF::Obj* name_obj) {
        const char* name = name_obj && name_obj->IsName() ? name_obj->GetName() : "";
        if (checking) {
            if (Is(name, "LZWDecode") || Is(name, "LZW")) RecordIssue(SDF::kIssueInlineImageLZW);
            if (!IsListedInlineFilter(name)) RecordIssue(SDF::kIssueInlineImageFilter);
        }
        if (Is(name, "JBIG2Decode")) {
            Common::ReportText({"strcmp(filter_name, \"JBIG2Decode\") != 0", __LINE__, kSourceFile, "InlineImage"},
                               "JBIG2 filter is not allowed for inline images.");
        }
    };
    if (filter_array) {
        if (dict.params && dict.params->IsArray() && dict.params->Size() != dict.filter->Size()) {
            Common::ReportText({"inline_filter_params->Size() == inline_filter->Size()", __LINE__, kSourceFile,
                                "InlineImage"},
                               "DP doesn't match filters");
        }
        for (UInt32 i = 0; i < dict.filter->Size(); ++i) check_name(dict.filter->GetAt(i));
    } else if (filter_name) {
        check_name(dict.filter);
    }

    // Exactly one byte separates ID from the data.
    SDF::ParserReader& input = GetReader();
    input.Get();

    // The operands the element keeps are taken over from the stack.
    OwnedObj owned_cs;
    OwnedObj owned_decode;
    // A resource name stays on the stack: the element keeps the space it names.
    if (cs_operand && !resolved_cs) {
        owned_cs.reset(GetObjAt(static_cast<Int32>(dict.color_space_index)));
        m_values[dict.color_space_index].m_type = eNone;
    }
    if (dict.decode) {
        owned_decode.reset(GetObjAt(static_cast<Int32>(dict.decode_index)));
        m_values[dict.decode_index].m_type = eNone;
    }

    input.Commit();
    Filters::Filter* content = input.GetFilter();
    if (!content) return 1;
    int answer = 1;
    if (filter_array || filter_name) {
        try {
            Filters::FilterPtr chain = MakeInlineImageDecoders(*content, dict.filter, dict.params);
            answer = mp_element->SetInlineImage(components, dict.height, bpc, dict.width, *chain, resolved_cs,
                                                std::move(owned_cs), nullptr, std::move(owned_decode), dict.image_mask,
                                                dict.interpolate, dict.intent);
            // Drain the decoders up to their own end, so the content goes on
            // after the encoded data.
            Filters::FilterReader drain(chain.get());
            unsigned char sink[4096];
            while (drain.Read(sink, sizeof(sink)) == sizeof(sink)) {
            }
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            return DropInlineImage(e, *content);
        }
        GetReader().AttachFilter(content);
    } else {
        try {
            Filters::BorrowedInput direct(*content);
            answer = mp_element->SetInlineImage(components, dict.height, bpc, dict.width, direct, resolved_cs,
                                                std::move(owned_cs), nullptr, std::move(owned_decode), dict.image_mask,
                                                dict.interpolate, dict.intent);
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            return DropInlineImage(e, *content);
        }
        GetReader().AttachFilter(content);
    }
    FindInlineImageEnd();
    return static_cast<UInt32>(answer);
}

UInt32 ElementReaderImpl::DropInlineImage(const Common::Exception& e, Filters::Filter& content) {
    // A filter we cannot build, data it cannot decode or a size out of
    // bounds: the image goes, and reading picks up after its EI.
    Common::Warn({"false", __LINE__, kSourceFile, "InlineImage"}, "Bad IImage: %s", e.GetMessage());
    mp_element->ResetElement();
    GetReader().AttachFilter(&content);
    ResyncAfterInlineImage();
    return 1;
}

void ElementReaderImpl::FindInlineImageEnd() {
    SDF::ParserReader& input = GetReader();
    const int c = input.Peek();
    if (IsTerminating(c)) {
        // The blank before EI; the EI that follows reads as an operator.
        input.Get();
        if (c < 0 || IsWhite(c)) {
            const int next = SkipWhiteAndComments();
            if (next < 0 || next == 'E') return;
        } else {
            return;
        }
    } else if (c == 'E') {
        input.Get();
        if (input.Get() == 'I' && IsTerminating(input.Peek())) return;
    } else if (c == 'I') {
        input.Get();
        if (IsTerminating(input.Peek())) return;
    }
    // The data were longer (or shorter) than the dictionary said: look for
    // the EI that ends them, within bounds.
    Common::Warn({"false", __LINE__, kSourceFile, "InlineImage"}, "Bad IImage");
    ResyncAfterInlineImage();
}

bool ElementReaderImpl::ResyncAfterInlineImage() {
    SDF::ParserReader& input = GetReader();
    int before = ' ';
    for (UInt64 scanned = 0; scanned < kMaxInlineImageResync; ++scanned) {
        const int c = input.Get();
        if (c < 0) return false;
        if (c == 'E' && IsWhite(before) && input.Peek() == 'I') {
            input.Get();
            if (IsTerminating(input.Peek())) return true;
            before = 'I';
            continue;
        }
        before = c;
    }
    Common::Warn({"false", __LINE__, kSourceFile, "InlineImage"}, "No EI after an inline image");
    return false;
}

bool ElementReaderImpl::ContainerOperator(const char* keyword) {
    if (keyword[0] == '\0') {
        // The data ended inside the container: a contents array goes on in
        // its next stream.
        if (SwitchToNextContentStream()) return !m_content_end;
        m_content_end = true;
        Common::ReportText({"m_content_end == false", __LINE__, kSourceFile, "ContainerOperator"},
                           "Illegal content stream end");
    }
    if (SDF::IsRecordingMode(ConformanceMode())) RecordIssue(SDF::kIssueBadContentOperator, nullptr);
    try {
        if (Is(keyword, "TJ")) {
            const UInt32 n = GetValueCount();
            if (n == 1) {
                const Value& only = GetValue(0);
                if (only.m_type == eObject && only.m_obj && !only.m_obj->IsIndirect() && only.m_obj->IsArray()) {
                    // A complete array inside the unclosed TJ operand: its
                    // elements become the operand's. The TJ that closes the
                    // operand is the current token and is applied once.
                    OwnedObj array(TakeTopObj());
                    for (UInt32 i = 0; i < array->Size(); ++i) PushObject(array->GetAt(i)->Clone());
                    Common::Warn({"false", __LINE__, kSourceFile, "ContainerOperator"}, "Bad arr");
                    if (SDF::IsRecordingMode(ConformanceMode())) RecordIssue(SDF::kIssueDamagedFile, nullptr);
                }
            }
            return false;
        }
        // Operators that take operands off the stack would reach below the
        // container's own values: they close it instead.
        if (Is(keyword, "Tj") || Is(keyword, "BDC") || Is(keyword, "BMC") || Is(keyword, "DP") ||
            Is(keyword, "MP") || Is(keyword, "'") || Is(keyword, "\"") || Is(keyword, "CS") || Is(keyword, "cs")) {
            return false;
        }
        if (!mp_element) return false;
        // An operator that completed an element closes the container; its
        // operands stay, since the container's own values are among them.
        return OprDispatch(keyword) == 1;
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn({"false", __LINE__, kSourceFile, "ContainerOperator"}, "Bad content stream");
        return false;
    }
}

}  // namespace kzr::PDF
