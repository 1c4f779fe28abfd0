#include "XMLParserGen/XFDFElements.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "Filters/Filter.h"

namespace kzr::XFDF {

using XML::AttributeDescriptor;
using XML::AttributeTable;
using XML::SimpleTypeDescriptor;
using XML::ValueKind;

// Unions -----------------------------------------------------------------------

void StringOrStringUnion::SetText(StringRef text) noexcept {
    selector = XML::kNoSelection;
    XML::SetStringRef(first, text);
    XML::ClearString(second);
    selector = 0;
}

void StringOrStringUnion::Clear() noexcept {
    selector = XML::kNoSelection;
    XML::ClearString(first);
    XML::ClearString(second);
}

void EnumOrStringUnion::SetEnumeration(UInt16 value) noexcept {
    selector = XML::kNoSelection;
    XML::SetEnumeration(enumeration, value);
    XML::ClearString(text);
    selector = 0;
}

void EnumOrStringUnion::SetText(StringRef value) noexcept {
    selector = XML::kNoSelection;
    XML::SetStringRef(text, value);
    XML::ClearEnumeration(enumeration);
    selector = 1;
}

void EnumOrStringUnion::Clear() noexcept {
    selector = XML::kNoSelection;
    XML::ClearEnumeration(enumeration);
    XML::ClearString(text);
}

void EnumEnumOrStringUnion::SetEnumeration(UInt16 value) noexcept {
    selector = XML::kNoSelection;
    XML::SetEnumeration(first, value);
    XML::ClearEnumeration(second);
    XML::ClearString(text);
    selector = 0;
}

void EnumEnumOrStringUnion::SetText(StringRef value) noexcept {
    selector = XML::kNoSelection;
    XML::SetStringRef(text, value);
    XML::ClearEnumeration(first);
    XML::ClearEnumeration(second);
    selector = 2;
}

void EnumEnumOrStringUnion::Clear() noexcept {
    selector = XML::kNoSelection;
    XML::ClearEnumeration(first);
    XML::ClearEnumeration(second);
    XML::ClearString(text);
}

// Value types --------------------------------------------------------------------

namespace {

// The schema's own descriptors: the plain text type and one per number or
// binary kind, with nothing but the kind.
constexpr SimpleTypeDescriptor XFDFPlainType(ValueKind kind) noexcept {
    SimpleTypeDescriptor type;
    type.kind = kind;
    return type;
}

constexpr SimpleTypeDescriptor kXFDFString = XFDFPlainType(ValueKind::e_string);
constexpr SimpleTypeDescriptor kXFDFUInt32 = XFDFPlainType(ValueKind::e_uint32);
constexpr SimpleTypeDescriptor kXFDFInt32 = XFDFPlainType(ValueKind::e_int32);
constexpr SimpleTypeDescriptor kXFDFDouble = XFDFPlainType(ValueKind::e_double);
constexpr SimpleTypeDescriptor kXFDFHexBinary = XFDFPlainType(ValueKind::e_hex_binary);

const SimpleTypeDescriptor& XFDFStringType() noexcept { return kXFDFString; }

const SimpleTypeDescriptor& XFDFKind(ValueKind kind) noexcept {
    switch (kind) {
        case ValueKind::e_uint32: return kXFDFUInt32;
        case ValueKind::e_int32: return kXFDFInt32;
        case ValueKind::e_double: return kXFDFDouble;
        case ValueKind::e_hex_binary: return kXFDFHexBinary;
        default: return kXFDFString;
    }
}

}  // namespace

const SimpleTypeDescriptor& TextType() noexcept { return kXFDFString; }

const SimpleTypeDescriptor& EnumerationType() noexcept {
    static constexpr SimpleTypeDescriptor kType =
        XML::MakeEnumerationType(&EnumerationValue, kEnumerationNames, kEnumerationCount);
    return kType;
}

const SimpleTypeDescriptor& StringOrStringType() noexcept {
    static const XML::UnionAlternative kAlternatives[] = {
        {&XFDFStringType(), offsetof(StringOrStringUnion, first)},
        {&XFDFStringType(), offsetof(StringOrStringUnion, second)},
    };
    static const SimpleTypeDescriptor kType = XML::MakeUnionType(kAlternatives, 2);
    return kType;
}

const SimpleTypeDescriptor& EnumOrStringType() noexcept {
    static const XML::UnionAlternative kAlternatives[] = {
        {&EnumerationType(), offsetof(EnumOrStringUnion, enumeration)},
        {&XFDFStringType(), offsetof(EnumOrStringUnion, text)},
    };
    static const SimpleTypeDescriptor kType = XML::MakeUnionType(kAlternatives, 2);
    return kType;
}

const SimpleTypeDescriptor& EnumEnumOrStringType() noexcept {
    static const XML::UnionAlternative kAlternatives[] = {
        {&EnumerationType(), offsetof(EnumEnumOrStringUnion, first)},
        {&EnumerationType(), offsetof(EnumEnumOrStringUnion, second)},
        {&XFDFStringType(), offsetof(EnumEnumOrStringUnion, text)},
    };
    static const SimpleTypeDescriptor kType = XML::MakeUnionType(kAlternatives, 3);
    return kType;
}

// Attribute tables -----------------------------------------------------------------
// Each is built on the first request for its class (a function-local static,
// so concurrent first calls are safe) and returned unchanged after that.

namespace {

// Member M of the group G (or of E itself) within an element of class E.
template <class E, class G, class T, T G::*M>
void* XFDFMemberOf(XML::ParserBranchBase& element) {
    return &(static_cast<G&>(static_cast<E&>(element)).*M);
}

template <std::size_t N>
AttributeDescriptor XFDFAttribute(const char (&name)[N], const SimpleTypeDescriptor& type,
                                  XML::MemberLocator member) {
    return {name, static_cast<UInt32>(N - 1), &type, member, NamespaceId::e_xfdf, 0};
}

#define KZR_XFDF_ATTR(E, G, member, name, type) \
    XFDFAttribute(name, type, &XFDFMemberOf<E, G, decltype(G::member), &G::member>)

template <std::size_t... N>
std::array<AttributeDescriptor, (N + ...)> XFDFJoin(const std::array<AttributeDescriptor, N>&... parts) {
    std::array<AttributeDescriptor, (N + ...)> all{};
    std::size_t at = 0;
    ((std::copy(parts.begin(), parts.end(), all.begin() + at), at += N), ...);
    return all;
}

template <class E>
std::array<AttributeDescriptor, 7> XFDFCommon() {
    using G = xfdf::AG::annots_common_attgroup;
    return {{
        KZR_XFDF_ATTR(E, G, m_color, "color", XFDFStringType()),
        KZR_XFDF_ATTR(E, G, m_date, "date", StringOrStringType()),
        KZR_XFDF_ATTR(E, G, m_flags, "flags", XFDFStringType()),
        KZR_XFDF_ATTR(E, G, m_name, "name", XFDFStringType()),
        KZR_XFDF_ATTR(E, G, m_page, "page", XFDFKind(ValueKind::e_uint32)),
        KZR_XFDF_ATTR(E, G, m_rect, "rect", XFDFStringType()),
        KZR_XFDF_ATTR(E, G, m_title, "title", XFDFStringType()),
    }};
}

// common, then markup.
template <class E>
std::array<AttributeDescriptor, 10> XFDFMarkup() {
    using G = xfdf::AG::annots_markup_attgroup;
    return XFDFJoin(XFDFCommon<E>(), std::array<AttributeDescriptor, 3>{{
                                         KZR_XFDF_ATTR(E, G, m_creationdate, "creationdate", XFDFStringType()),
                                         KZR_XFDF_ATTR(E, G, m_opacity, "opacity", XFDFKind(ValueKind::e_double)),
                                         KZR_XFDF_ATTR(E, G, m_subject, "subject", XFDFStringType()),
                                     }});
}

// width, dashes, style of the group G (BS or BS_BE).
template <class E, class G>
std::array<AttributeDescriptor, 3> XFDFBorder() {
    return {{
        KZR_XFDF_ATTR(E, G, m_width, "width", XFDFKind(ValueKind::e_double)),
        KZR_XFDF_ATTR(E, G, m_dashes, "dashes", XFDFStringType()),
        KZR_XFDF_ATTR(E, G, m_style, "style", EnumerationType()),
    }};
}

template <class E>
std::array<AttributeDescriptor, 1> XFDFIntensity() {
    using G = xfdf::AG::BS_BE_attgroup;
    return {{KZR_XFDF_ATTR(E, G, m_intensity, "intensity", XFDFKind(ValueKind::e_int32))}};
}

// mode, encoding, length, filter of data and resource.
template <class E>
std::array<AttributeDescriptor, 4> XFDFEncoded() {
    return {{
        KZR_XFDF_ATTR(E, E, m_mode, "mode", EnumerationType()),
        KZR_XFDF_ATTR(E, E, m_encoding, "encoding", EnumerationType()),
        KZR_XFDF_ATTR(E, E, m_length, "length", XFDFKind(ValueKind::e_int32)),
        KZR_XFDF_ATTR(E, E, m_filter, "filter", StringOrStringType()),
    }};
}

template <std::size_t N>
AttributeTable XFDFTableOf(const std::array<AttributeDescriptor, N>& table) noexcept {
    return {table.data(), static_cast<UInt32>(N)};
}

}  // namespace

// Simple content ---------------------------------------------------------------------

namespace {

template <class E>
const XML::SimpleContentDescriptor* XFDFLeafContent() noexcept {
    static const XML::SimpleContentDescriptor kContent{
        &kXFDFString, [](XML::ParserBranchBase& element) -> void* { return &static_cast<E&>(element).GetValue(); }};
    return &kContent;
}

}  // namespace

#define KZR_XFDF_LEAF_CONTENT(E) \
    const XML::SimpleContentDescriptor* CT::E::GetSimpleContent() const { return XFDFLeafContent<CT::E>(); }
KZR_XFDF_LEAF_CONTENT(SimpleXSDstring)
KZR_XFDF_LEAF_CONTENT(Simpleappearance_elem)
KZR_XFDF_LEAF_CONTENT(Simplecontents_elem)
KZR_XFDF_LEAF_CONTENT(Simpledefaultappearance_elem)
KZR_XFDF_LEAF_CONTENT(Simpledefaultstyle_elem)
KZR_XFDF_LEAF_CONTENT(Simplegesture_elem)
KZR_XFDF_LEAF_CONTENT(Simplevalue_elem)
KZR_XFDF_LEAF_CONTENT(Simplevertices_elem)
#undef KZR_XFDF_LEAF_CONTENT

namespace xfdf::CT {

namespace AG = xfdf::AG;
using XML::BinaryValue;
using XML::OptionalValue;
using XML::StringValue;

AttributeTable f_elem::GetAttributeTable() const {
    static const std::array<AttributeDescriptor, 1> kTable{{
        KZR_XFDF_ATTR(f_elem, f_elem, m_href, "href", XFDFStringType()),
    }};
    return XFDFTableOf(kTable);
}

AttributeTable ids_elem::GetAttributeTable() const {
    static const std::array<AttributeDescriptor, 2> kTable{{
        KZR_XFDF_ATTR(ids_elem, ids_elem, m_original, "original", XFDFKind(ValueKind::e_hex_binary)),
        KZR_XFDF_ATTR(ids_elem, ids_elem, m_modified, "modified", XFDFKind(ValueKind::e_hex_binary)),
    }};
    return XFDFTableOf(kTable);
}

AttributeTable field_elem::GetAttributeTable() const {
    static const std::array<AttributeDescriptor, 1> kTable{{
        KZR_XFDF_ATTR(field_elem, field_elem, m_name, "name", XFDFStringType()),
    }};
    return XFDFTableOf(kTable);
}

AttributeTable popup_elem::GetAttributeTable() const {
    static const auto kTable = XFDFJoin(XFDFCommon<popup_elem>(), std::array<AttributeDescriptor, 1>{{
        KZR_XFDF_ATTR(popup_elem, popup_elem, m_open, "open", EnumerationType()),
    }});
    return XFDFTableOf(kTable);
}

AttributeTable data_elem::GetAttributeTable() const {
    static const auto kTable = XFDFEncoded<data_elem>();
    return XFDFTableOf(kTable);
}

AttributeTable resource_elem::GetAttributeTable() const {
    static const auto kTable = XFDFJoin(XFDFEncoded<resource_elem>(), std::array<AttributeDescriptor, 2>{{
        KZR_XFDF_ATTR(resource_elem, resource_elem, m_creator, "creator", XFDFStringType()),
        KZR_XFDF_ATTR(resource_elem, resource_elem, m_subtype, "subtype", XFDFStringType()),
    }});
    return XFDFTableOf(kTable);
}

AttributeTable caret_elem::GetAttributeTable() const {
    static const auto kTable = XFDFJoin(XFDFMarkup<caret_elem>(), std::array<AttributeDescriptor, 2>{{
        KZR_XFDF_ATTR(caret_elem, caret_elem, m_fringe, "fringe", XFDFStringType()),
        KZR_XFDF_ATTR(caret_elem, caret_elem, m_symbol, "symbol", EnumOrStringType()),
    }});
    return XFDFTableOf(kTable);
}

namespace {

// circle and square: common, markup, the border with intensity, fringe and
// interior colour.
template <class E>
AttributeTable XFDFEllipseOrBoxTable() {
    static const auto kTable = XFDFJoin(XFDFMarkup<E>(), XFDFBorder<E, AG::BS_BE_attgroup>(), XFDFIntensity<E>(),
                                        std::array<AttributeDescriptor, 2>{{
                                            KZR_XFDF_ATTR(E, E, m_fringe, "fringe", XFDFStringType()),
                                            KZR_XFDF_ATTR(E, E, m_interior_color, "interior_color",
                                                          XFDFStringType()),
                                        }});
    return XFDFTableOf(kTable);
}

// highlight, strikeout and underline: common, markup, coords.
template <class E>
AttributeTable XFDFTextMarkupTable() {
    static const auto kTable = XFDFJoin(XFDFMarkup<E>(), std::array<AttributeDescriptor, 1>{{
        KZR_XFDF_ATTR(E, E, m_coords, "coords", XFDFStringType()),
    }});
    return XFDFTableOf(kTable);
}

}  // namespace

AttributeTable circle_elem::GetAttributeTable() const { return XFDFEllipseOrBoxTable<circle_elem>(); }
AttributeTable square_elem::GetAttributeTable() const { return XFDFEllipseOrBoxTable<square_elem>(); }

AttributeTable fileattachment_elem::GetAttributeTable() const {
    using E = fileattachment_elem;
    static const auto kTable = XFDFJoin(XFDFMarkup<E>(), std::array<AttributeDescriptor, 7>{{
        KZR_XFDF_ATTR(E, E, m_icon, "icon", EnumOrStringType()),
        KZR_XFDF_ATTR(E, E, m_file, "file", XFDFStringType()),
        KZR_XFDF_ATTR(E, E, m_mimetype, "mimetype", XFDFStringType()),
        KZR_XFDF_ATTR(E, E, m_size, "size", XFDFKind(ValueKind::e_int32)),
        KZR_XFDF_ATTR(E, E, m_modification, "modification", XFDFStringType()),
        KZR_XFDF_ATTR(E, E, m_creation, "creation", XFDFStringType()),
        KZR_XFDF_ATTR(E, E, m_checksum, "checksum", XFDFKind(ValueKind::e_hex_binary)),
    }});
    return XFDFTableOf(kTable);
}

AttributeTable freetext_elem::GetAttributeTable() const {
    using E = freetext_elem;
    static const auto kTable = XFDFJoin(XFDFMarkup<E>(), XFDFBorder<E, AG::BS_attgroup>(),
                                        std::array<AttributeDescriptor, 2>{{
                                            KZR_XFDF_ATTR(E, E, m_rotation, "rotation", XFDFKind(ValueKind::e_int32)),
                                            KZR_XFDF_ATTR(E, E, m_justification, "justification", EnumerationType()),
                                        }});
    return XFDFTableOf(kTable);
}

AttributeTable highlight_elem::GetAttributeTable() const { return XFDFTextMarkupTable<highlight_elem>(); }
AttributeTable strikeout_elem::GetAttributeTable() const { return XFDFTextMarkupTable<strikeout_elem>(); }
AttributeTable underline_elem::GetAttributeTable() const { return XFDFTextMarkupTable<underline_elem>(); }

AttributeTable ink_elem::GetAttributeTable() const {
    static const auto kTable = XFDFJoin(XFDFMarkup<ink_elem>(), XFDFBorder<ink_elem, AG::BS_attgroup>());
    return XFDFTableOf(kTable);
}

AttributeTable line_elem::GetAttributeTable() const {
    using E = line_elem;
    static const auto kTable = XFDFJoin(XFDFMarkup<E>(),
                                        std::array<AttributeDescriptor, 4>{{
                                            KZR_XFDF_ATTR(E, E, m_start, "start", XFDFStringType()),
                                            KZR_XFDF_ATTR(E, E, m_end, "end", XFDFStringType()),
                                            KZR_XFDF_ATTR(E, E, m_head, "head", EnumerationType()),
                                            KZR_XFDF_ATTR(E, E, m_tail, "tail", EnumerationType()),
                                        }},
                                        XFDFBorder<E, AG::BS_attgroup>(),
                                        std::array<AttributeDescriptor, 1>{{
                                            KZR_XFDF_ATTR(E, E, m_interior_color, "interior_color", XFDFStringType()),
                                        }});
    return XFDFTableOf(kTable);
}

AttributeTable polygon_elem::GetAttributeTable() const {
    using E = polygon_elem;
    static const auto kTable = XFDFJoin(XFDFMarkup<E>(),
                                        std::array<AttributeDescriptor, 1>{{
                                            KZR_XFDF_ATTR(E, E, m_interior_color, "interior_color", XFDFStringType()),
                                        }},
                                        XFDFBorder<E, AG::BS_BE_attgroup>(), XFDFIntensity<E>());
    return XFDFTableOf(kTable);
}

AttributeTable polyline_elem::GetAttributeTable() const {
    using E = polyline_elem;
    static const auto kTable = XFDFJoin(XFDFMarkup<E>(),
                                        std::array<AttributeDescriptor, 1>{{
                                            KZR_XFDF_ATTR(E, E, m_interior_color, "interior_color", XFDFStringType()),
                                        }},
                                        XFDFBorder<E, AG::BS_attgroup>(),
                                        std::array<AttributeDescriptor, 2>{{
                                            KZR_XFDF_ATTR(E, E, m_head, "head", EnumerationType()),
                                            KZR_XFDF_ATTR(E, E, m_tail, "tail", EnumerationType()),
                                        }});
    return XFDFTableOf(kTable);
}

AttributeTable sound_elem::GetAttributeTable() const {
    using E = sound_elem;
    static const auto kTable = XFDFJoin(XFDFMarkup<E>(), std::array<AttributeDescriptor, 5>{{
        KZR_XFDF_ATTR(E, E, m_icon, "icon", EnumOrStringType()),
        KZR_XFDF_ATTR(E, E, m_rate, "rate", XFDFKind(ValueKind::e_double)),
        KZR_XFDF_ATTR(E, E, m_bits, "bits", XFDFKind(ValueKind::e_int32)),
        KZR_XFDF_ATTR(E, E, m_channels, "channels", XFDFKind(ValueKind::e_int32)),
        KZR_XFDF_ATTR(E, E, m_encoding, "encoding", EnumerationType()),
    }});
    return XFDFTableOf(kTable);
}

AttributeTable stamp_elem::GetAttributeTable() const {
    using E = stamp_elem;
    static const auto kTable = XFDFJoin(XFDFMarkup<E>(), std::array<AttributeDescriptor, 2>{{
        KZR_XFDF_ATTR(E, E, m_rotation, "rotation", XFDFKind(ValueKind::e_int32)),
        KZR_XFDF_ATTR(E, E, m_icon, "icon", EnumEnumOrStringType()),
    }});
    return XFDFTableOf(kTable);
}

AttributeTable text_elem::GetAttributeTable() const {
    using E = text_elem;
    static const auto kTable = XFDFJoin(XFDFMarkup<E>(), std::array<AttributeDescriptor, 4>{{
        KZR_XFDF_ATTR(E, E, m_icon, "icon", EnumOrStringType()),
        KZR_XFDF_ATTR(E, E, m_inreplyto, "inreplyto", XFDFStringType()),
        KZR_XFDF_ATTR(E, E, m_state, "state", EnumOrStringType()),
        KZR_XFDF_ATTR(E, E, m_statemodel, "statemodel", EnumOrStringType()),
    }});
    return XFDFTableOf(kTable);
}

}  // namespace xfdf::CT

#undef KZR_XFDF_ATTR

// Root and child lists ---------------------------------------------------------

ParserRoot::ParserRoot(std::unique_ptr<Filters::Filter> input, StringRef name, std::shared_ptr<SlabAllocator> strings,
                       UInt32 slabSize)
    : XML::ParserRootBase(std::move(input), name, &GetSchemaDescriptor(), std::move(strings), slabSize) {}

void ChildList::Bind(XML::TypeId typeId, XML::ParserBranchBase* parent, XML::NameId nameId) {
    m_parent = parent;
    m_type_id = typeId;
    m_name_id = nameId;
    m_forward = 1;
    const XML::ChildSpan children = parent ? parent->GetChildren() : XML::ChildSpan();
    m_current = children.items;
    m_count = children.count;
    for (; m_count; ++m_current, --m_count) {
        const XML::ParserBranchBase& child = **m_current;
        if (m_name_id != XML::ParserID::kNameAny && m_name_id != child.GetNameId()) continue;
        if (m_type_id != XML::ParserID::kTypeAny && m_type_id != child.GetTypeId()) continue;
        return;
    }
}

XML::ParserBranchBase* ChildList::Append() {
    return m_parent ? m_parent->AppendChild(m_name_id, m_type_id) : nullptr;
}

}  // namespace kzr::XFDF
