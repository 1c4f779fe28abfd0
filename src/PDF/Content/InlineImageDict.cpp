#include "PDF/Content/InlineImageDict.h"

#include <cstring>
#include <memory>

#include "Common/Exception.h"
#include "Filters/BorrowedInput.h"
#include "PDF/Content/ContentResources.h"
#include "SDF/Obj.h"
#include "SDF/Parser.h"
#include "SDF/StreamDecode.h"

namespace kzr::PDF {

namespace {

bool IsInlineDictKey(const char* a, const char* b) { return a && std::strcmp(a, b) == 0; }

int TruncInlineDictInt(double value) {
    if (!(value == value)) return -1;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(value);
}

// A direct name on the stack, raw or as an object.
bool IsNameOperand(const SDF::Parser& operands, UInt32 index) {
    const SDF::Parser::Value& value = operands.GetValue(index);
    if (value.m_type == SDF::Parser::eName) return true;
    return value.m_type == SDF::Parser::eObject && value.m_obj && !value.m_obj->IsIndirect() &&
           value.m_obj->IsName();
}

}  // namespace

InlineImageDict ReadInlineImageDict(SDF::Parser& operands, int intent, const char* source) {
    InlineImageDict dict;
    dict.intent = intent;
    const UInt32 count = operands.GetValueCount();
    for (UInt32 i = 0; i < count; i += 2) {
        const char* key = IsNameOperand(operands, i) ? operands.GetNameAt(static_cast<Int32>(i)) : "";
        auto is_key = [key](const char* abbreviation, const char* full) {
            return (abbreviation && IsInlineDictKey(key, abbreviation)) || IsInlineDictKey(key, full);
        };
        const bool known = is_key("W", "Width") || is_key("H", "Height") || is_key("BPC", "BitsPerComponent") ||
                           is_key("CS", "ColorSpace") || is_key("D", "Decode") || is_key("DP", "DecodeParms") ||
                           is_key("F", "Filter") || is_key("IM", "ImageMask") || is_key("I", "Interpolate") ||
                           is_key(nullptr, "Intent");
        if (i + 1 == count) {
            if (known) {
                Common::ReportText({"index != sz", __LINE__, source, "InlineImage"},
                                   "Invalid inline image dictionary.");
            }
            break;
        }
        if (!known) continue;
        const UInt32 v = i + 1;
        SDF::Obj* value = operands.GetObjAt(static_cast<Int32>(v));
        const bool number = value && value->IsNumber();
        if (is_key("W", "Width")) {
            if (number) dict.width = TruncInlineDictInt(value->GetNumber());
        } else if (is_key("H", "Height")) {
            if (number) dict.height = TruncInlineDictInt(value->GetNumber());
        } else if (is_key("BPC", "BitsPerComponent")) {
            if (number) {
                dict.bpc = TruncInlineDictInt(value->GetNumber());
                dict.mask_after_bpc = false;
            }
        } else if (is_key("CS", "ColorSpace")) {
            dict.color_space = value;
            dict.color_space_index = v;
        } else if (is_key("D", "Decode")) {
            dict.decode = value;
            dict.decode_index = v;
        } else if (is_key("DP", "DecodeParms")) {
            dict.params = value;
        } else if (is_key("F", "Filter")) {
            dict.filter = value;
        } else if (is_key("IM", "ImageMask")) {
            dict.image_mask = value && value->IsBool() && value->GetBool();
            if (dict.image_mask) dict.mask_after_bpc = true;
        } else if (is_key("I", "Interpolate")) {
            dict.interpolate = value && value->IsBool() && value->GetBool();
        } else if (value && value->IsName()) {
            dict.intent = GetRenderingIntentFromName(value->GetName());
        }
    }
    return dict;
}

ImageSizeCheck MissingInlineImageSize(int width, int height, int bpc) {
    if (width < 0) return {"width>=0", "Inline image is missing W"};
    if (height < 0) return {"height>=0", "Inline image is missing H"};
    if (bpc <= 0) return {"bpc>0", "Inline image is missing BPC"};
    return {};
}

Filters::FilterPtr MakeInlineImageDecoders(Filters::Filter& content, SDF::Obj* filter, SDF::Obj* params) {
    const bool filter_array = filter && filter->IsArray() && filter->Size() > 0;
    Filters::FilterPtr chain = std::make_unique<Filters::BorrowedInput>(content);
    const UInt32 filters = filter_array ? filter->Size() : 1;
    for (UInt32 i = 0; i < filters; ++i) {
        SDF::Obj* name = filter_array ? filter->GetAt(i) : filter;
        SDF::Obj* param = params && params->IsArray() ? params->GetAt(i) : params;
        if (param && param->IsNull()) param = nullptr;
        chain = SDF::StreamCreateDecodeFilter(name, param, chain, nullptr);
    }
    return chain;
}

}  // namespace kzr::PDF
