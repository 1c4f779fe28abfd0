#include "XMLParserGen/ValueKinds.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Common/AppendingByteStream.h"
#include "Common/Exception.h"
#include "Common/StringStream.h"
#include "Filters/FilterWriter.h"
#include "XMLParserGen/ParserRoot.h"

namespace kzr::XML {

namespace {

template <class T>
T& ValueKindsMember(void* member) {
    return *static_cast<T*>(member);
}
template <class T>
const T& ValueKindsMember(const void* member) {
    return *static_cast<const T*>(member);
}

void* UnionAlternativeMember(void* member, const UnionAlternative& alternative) {
    return static_cast<unsigned char*>(member) + alternative.offset;
}
const void* UnionAlternativeMember(const void* member, const UnionAlternative& alternative) {
    return static_cast<const unsigned char*>(member) + alternative.offset;
}

// A double to a 64-bit integer as the processor truncates, without the
// undefined behaviour of an out-of-range conversion: NaN gives 0, values
// beyond the type saturate.
Int64 ValueKindsToInt64(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775807.0) return INT64_MAX;
    if (value <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<Int64>(value);
}
// From 2^63 up through the top bit; negatives wrap as two's complement.
UInt64 ValueKindsToUInt64(double value) {
    constexpr double kTopBit = 9223372036854775808.0;
    if (std::isnan(value)) return 0;
    if (value >= 18446744073709551615.0) return UINT64_MAX;
    if (value >= kTopBit) return static_cast<UInt64>(static_cast<Int64>(value - kTopBit)) | (UInt64{1} << 63);
    return static_cast<UInt64>(ValueKindsToInt64(value));
}

template <class T>
void SetUnsignedFromText(void* member, StringRef text) {
    auto& m = ValueKindsMember<OptionalValue<T>>(member);
    UInt32 value = 0;
    m.present = text.ToUInt(value) ? 1 : 0;
    m.value = m.present ? static_cast<T>(value) : T{};
}
template <class T>
void SetSignedFromText(void* member, StringRef text) {
    auto& m = ValueKindsMember<OptionalValue<T>>(member);
    Int32 value = 0;
    m.present = text.ToInt(value) ? 1 : 0;
    m.value = m.present ? static_cast<T>(value) : T{};
}
template <class T>
void SetHexFromText(void* member, StringRef text, UInt32 mask) {
    auto& m = ValueKindsMember<OptionalValue<T>>(member);
    text.Consume('#');
    UInt32 value = 0;
    m.present = text.ToUIntFromHex(value) ? 1 : 0;
    m.value = m.present ? static_cast<T>(value & mask) : T{};
}

// Each pair of characters read as strtol reads "0x" and the pair; a pair
// that is not two hex digits still gives its byte but makes the value
// invalid (an odd length among them: the last pair ends in a NUL).
void SetHexBinaryFromText(BinaryValue& m, StringRef text) {
    m.bytes.Clear();
    m.valid = 1;
    m.base64 = 0;
    m.bytes.Reserve(text.size() / 2 + 1);
    for (UInt32 i = 0; i < text.size(); i += 2) {
        char pair[5] = {'0', 'x', text.data()[i], i + 1 < text.size() ? text.data()[i + 1] : '\0', '\0'};
        char* end = nullptr;
        const long value = std::strtol(pair, &end, 0);
        m.bytes.PushBack(static_cast<unsigned char>(value & 0xFF));
        if (end != pair + 4) m.valid = 0;
    }
}

void SetBase64FromText(BinaryValue& m, StringRef text) {
    FlexVector<unsigned char, 128> decoded;
    try {
        AppendingByteStream<FlexVector<unsigned char, 128>> stream(decoded);
        text.Base64Decoded(stream);
        m.valid = 1;
    } catch (const Common::BadAllocException&) {
        throw;
    } catch (const StorageCapacityException&) {
        throw;
    } catch (const Common::Exception&) {
        decoded.Clear();
        m.valid = 0;
    }
    m.base64 = 1;
    m.bytes = std::move(decoded);
}

constexpr const char* kTrueTexts[] = {"true", "True", "1", "On", "on"};
constexpr const char* kFalseTexts[] = {"false", "False", "0", "Off", "off"};

UInt8 BooleanFromText(StringRef text) {
    for (const char* t : kTrueTexts)
        if (text == StringRef(t)) return 1;
    for (const char* t : kFalseTexts)
        if (text == StringRef(t)) return 0;
    return kNoSelection;
}

void SetStringFromText(void* member, const SimpleTypeDescriptor& type, StringRef text, ParserRootBase* root) {
    auto& m = ValueKindsMember<StringValue>(member);
    if (!root) {
        SetStringRef(m, text);
        return;
    }
    if (type.normaliser) {
        FlexStringStream<512> scratch;
        SetStringRef(m, root->InternString(type.normaliser(text, scratch)));
        return;
    }
    SetStringRef(m, root->InternString(text));
}

template <class T>
void CopyOptional(void* member, const void* source) {
    ValueKindsMember<OptionalValue<T>>(member) = ValueKindsMember<OptionalValue<T>>(source);
}

void WriteBinary(const BinaryValue& m, Filters::FilterWriter& out) {
    if (m.base64)
        out.WriteBase64(m.bytes.data(), m.bytes.size());
    else
        out.WriteHex(m.bytes.data(), m.bytes.size());
}

// Most significant byte first, two upper-case digits each.
void WriteHexNumber(UInt64 value, UInt32 bytes, Filters::FilterWriter& out) {
    unsigned char big_endian[8];
    for (UInt32 i = 0; i < bytes; ++i) big_endian[i] = static_cast<unsigned char>(value >> (8 * (bytes - 1 - i)));
    out.WriteHex(big_endian, bytes);
}

}  // namespace

const SimpleTypeDescriptor& BuiltinType(ValueKind kind) noexcept {
    static const SimpleTypeDescriptor kTypes[kValueKindCount] = {
        {}, {}, {},
        {ValueKind::e_string},     {ValueKind::e_boolean}, {ValueKind::e_uint8},  {ValueKind::e_uint16},
        {ValueKind::e_uint32},     {ValueKind::e_uint64},  {ValueKind::e_int8},   {ValueKind::e_int16},
        {ValueKind::e_int32},      {ValueKind::e_int64},   {ValueKind::e_double}, {ValueKind::e_hex1},
        {ValueKind::e_hex2},       {ValueKind::e_hex3},    {ValueKind::e_hex4},   {ValueKind::e_hex_binary},
        {ValueKind::e_base64_binary},
    };
    const auto index = static_cast<UInt8>(kind);
    return index < kValueKindCount ? kTypes[index] : kTypes[0];
}

void SetValueFromText(void* member, const SimpleTypeDescriptor& type, StringRef text, ParserRootBase* root) {
    switch (type.kind) {
        case ValueKind::e_none:
            return;
        case ValueKind::e_union: {
            UInt8& selector = ValueKindsMember<UInt8>(member);
            selector = kNoSelection;
            for (UInt8 i = 0; i < type.alternative_count; ++i) {
                const UnionAlternative& alternative = type.alternatives[i];
                void* at = UnionAlternativeMember(member, alternative);
                SetValueFromText(at, *alternative.type, text, root);
                if (selector == kNoSelection && HasValue(at, *alternative.type)) selector = i;
            }
            return;
        }
        case ValueKind::e_enumeration:
            ValueKindsMember<UInt16>(member) = type.lookup ? type.lookup(text) : 0;
            return;
        case ValueKind::e_string:
            SetStringFromText(member, type, text, root);
            return;
        case ValueKind::e_boolean:
            ValueKindsMember<UInt8>(member) = BooleanFromText(text);
            return;
        case ValueKind::e_uint8:
            return SetUnsignedFromText<UInt8>(member, text);
        case ValueKind::e_uint16:
            return SetUnsignedFromText<UInt16>(member, text);
        case ValueKind::e_uint32:
            return SetUnsignedFromText<UInt32>(member, text);
        case ValueKind::e_uint64: {
            auto& m = ValueKindsMember<OptionalValue<UInt64>>(member);
            double value = 0;
            m.present = text.ToDouble(value) ? 1 : 0;
            m.value = m.present ? ValueKindsToUInt64(value) : 0;
            return;
        }
        case ValueKind::e_int8:
            return SetSignedFromText<Int8>(member, text);
        case ValueKind::e_int16:
            return SetSignedFromText<Int16>(member, text);
        case ValueKind::e_int32:
            return SetSignedFromText<Int32>(member, text);
        case ValueKind::e_int64: {
            auto& m = ValueKindsMember<OptionalValue<Int64>>(member);
            double value = 0;
            m.present = text.ToDouble(value) ? 1 : 0;
            m.value = m.present ? ValueKindsToInt64(value) : 0;
            return;
        }
        case ValueKind::e_double: {
            auto& m = ValueKindsMember<OptionalValue<double>>(member);
            double value = 0;
            m.present = text.ToDouble(value) ? 1 : 0;
            m.value = m.present ? value : 0;
            return;
        }
        case ValueKind::e_hex1:
            return SetHexFromText<UInt8>(member, text, 0xFFu);
        case ValueKind::e_hex2:
            return SetHexFromText<UInt16>(member, text, 0xFFFFu);
        case ValueKind::e_hex3:
        case ValueKind::e_hex4:
            return SetHexFromText<UInt64>(member, text, 0xFFFFFFFFu);
        case ValueKind::e_hex_binary:
            return SetHexBinaryFromText(ValueKindsMember<BinaryValue>(member), text);
        case ValueKind::e_base64_binary:
            return SetBase64FromText(ValueKindsMember<BinaryValue>(member), text);
    }
}

bool HasValue(const void* member, const SimpleTypeDescriptor& type) {
    switch (type.kind) {
        case ValueKind::e_none:
            return false;
        case ValueKind::e_union: {
            const UInt8 selector = ValueKindsMember<UInt8>(member);
            return selector != kNoSelection && selector < type.alternative_count;
        }
        case ValueKind::e_enumeration:
            return ValueKindsMember<UInt16>(member) != 0;
        case ValueKind::e_string:
            return ValueKindsMember<StringValue>(member).present != 0;
        case ValueKind::e_boolean:
            return ValueKindsMember<UInt8>(member) != kNoSelection;
        case ValueKind::e_uint8:
        case ValueKind::e_hex1:
            return ValueKindsMember<OptionalValue<UInt8>>(member).present != 0;
        case ValueKind::e_uint16:
        case ValueKind::e_hex2:
            return ValueKindsMember<OptionalValue<UInt16>>(member).present != 0;
        case ValueKind::e_uint32:
            return ValueKindsMember<OptionalValue<UInt32>>(member).present != 0;
        case ValueKind::e_uint64:
        case ValueKind::e_hex3:
        case ValueKind::e_hex4:
            return ValueKindsMember<OptionalValue<UInt64>>(member).present != 0;
        case ValueKind::e_int8:
            return ValueKindsMember<OptionalValue<Int8>>(member).present != 0;
        case ValueKind::e_int16:
            return ValueKindsMember<OptionalValue<Int16>>(member).present != 0;
        case ValueKind::e_int32:
            return ValueKindsMember<OptionalValue<Int32>>(member).present != 0;
        case ValueKind::e_int64:
            return ValueKindsMember<OptionalValue<Int64>>(member).present != 0;
        case ValueKind::e_double:
            return ValueKindsMember<OptionalValue<double>>(member).present != 0;
        case ValueKind::e_hex_binary:
        case ValueKind::e_base64_binary:
            return ValueKindsMember<BinaryValue>(member).valid != 0;
    }
    return false;
}

void WriteValue(const void* member, const SimpleTypeDescriptor& type, Filters::FilterWriter& out, bool attributeMode) {
    switch (type.kind) {
        case ValueKind::e_none:
            return;
        case ValueKind::e_union: {
            const UInt8 selector = ValueKindsMember<UInt8>(member);
            if (selector >= type.alternative_count) return;
            const UnionAlternative& alternative = type.alternatives[selector];
            WriteValue(UnionAlternativeMember(member, alternative), *alternative.type, out, attributeMode);
            return;
        }
        case ValueKind::e_enumeration: {
            const UInt16 value = ValueKindsMember<UInt16>(member);
            if (type.value_names && value < type.value_name_count) out.WriteString(type.value_names[value]);
            return;
        }
        case ValueKind::e_string:
            WriteEscaped(out, ValueKindsMember<StringValue>(member).text, attributeMode);
            return;
        case ValueKind::e_boolean: {
            const bool on = ValueKindsMember<UInt8>(member) == 1;
            out.WriteString(attributeMode ? (on ? "1" : "0") : (on ? "true" : "false"));
            return;
        }
        case ValueKind::e_uint8:
            return out.WriteUInt64(ValueKindsMember<OptionalValue<UInt8>>(member).value);
        case ValueKind::e_uint16:
            return out.WriteUInt64(ValueKindsMember<OptionalValue<UInt16>>(member).value);
        case ValueKind::e_uint32:
            return out.WriteUInt64(ValueKindsMember<OptionalValue<UInt32>>(member).value);
        case ValueKind::e_uint64:
            return out.WriteUInt64(ValueKindsMember<OptionalValue<UInt64>>(member).value);
        case ValueKind::e_int8:
            return out.WriteInt64(ValueKindsMember<OptionalValue<Int8>>(member).value);
        case ValueKind::e_int16:
            return out.WriteInt64(ValueKindsMember<OptionalValue<Int16>>(member).value);
        case ValueKind::e_int32:
            return out.WriteInt64(ValueKindsMember<OptionalValue<Int32>>(member).value);
        case ValueKind::e_int64:
            return out.WriteInt64(ValueKindsMember<OptionalValue<Int64>>(member).value);
        case ValueKind::e_double:
            return out.WriteReal(ValueKindsMember<OptionalValue<double>>(member).value);
        case ValueKind::e_hex1:
            return WriteHexNumber(ValueKindsMember<OptionalValue<UInt8>>(member).value, 1, out);
        case ValueKind::e_hex2:
            return WriteHexNumber(ValueKindsMember<OptionalValue<UInt16>>(member).value, 2, out);
        case ValueKind::e_hex3:
            return WriteHexNumber(ValueKindsMember<OptionalValue<UInt64>>(member).value, 3, out);
        case ValueKind::e_hex4:
            return WriteHexNumber(ValueKindsMember<OptionalValue<UInt64>>(member).value, 4, out);
        case ValueKind::e_hex_binary:
        case ValueKind::e_base64_binary:
            return WriteBinary(ValueKindsMember<BinaryValue>(member), out);
    }
}

void CopyValue(void* member, const SimpleTypeDescriptor& type, const void* source, ParserRootBase* root) {
    switch (type.kind) {
        case ValueKind::e_none:
            return;
        case ValueKind::e_union: {
            const UInt8 selector = ValueKindsMember<UInt8>(source);
            ValueKindsMember<UInt8>(member) = selector;
            if (selector >= type.alternative_count) return;
            const UnionAlternative& alternative = type.alternatives[selector];
            CopyValue(UnionAlternativeMember(member, alternative), *alternative.type,
                      UnionAlternativeMember(source, alternative), root);
            return;
        }
        case ValueKind::e_enumeration:
            ValueKindsMember<UInt16>(member) = ValueKindsMember<UInt16>(source);
            return;
        case ValueKind::e_string: {
            const StringValue& from = ValueKindsMember<StringValue>(source);
            StringValue& to = ValueKindsMember<StringValue>(member);
            to.text = root ? root->InternString(from.text) : from.text;
            to.present = from.present;
            return;
        }
        case ValueKind::e_boolean:
            ValueKindsMember<UInt8>(member) = ValueKindsMember<UInt8>(source);
            return;
        case ValueKind::e_uint8:
        case ValueKind::e_hex1:
            return CopyOptional<UInt8>(member, source);
        case ValueKind::e_int8:
            return CopyOptional<Int8>(member, source);
        case ValueKind::e_uint16:
        case ValueKind::e_hex2:
            return CopyOptional<UInt16>(member, source);
        case ValueKind::e_int16:
            return CopyOptional<Int16>(member, source);
        case ValueKind::e_uint32:
            return CopyOptional<UInt32>(member, source);
        case ValueKind::e_int32:
            return CopyOptional<Int32>(member, source);
        case ValueKind::e_uint64:
        case ValueKind::e_hex3:
        case ValueKind::e_hex4:
            return CopyOptional<UInt64>(member, source);
        case ValueKind::e_int64:
            return CopyOptional<Int64>(member, source);
        case ValueKind::e_double:
            return CopyOptional<double>(member, source);
        case ValueKind::e_hex_binary:
        case ValueKind::e_base64_binary: {
            const BinaryValue& from = ValueKindsMember<BinaryValue>(source);
            BinaryValue& to = ValueKindsMember<BinaryValue>(member);
            if (&from == &to) return;
            to.bytes = from.bytes;
            to.valid = from.valid;
            to.base64 = from.base64;
            return;
        }
    }
}

}  // namespace kzr::XML
