#pragma once
// The XFDF element classes of the XML binding, one per element type, with
// their attribute groups, the tree root, the filtered child list and the
// union members. The classes hold data and answer the runtime's questions
// (type id, attribute table, simple content); reading, checking and writing
// are the runtime's (ParserBranch.h, ParserRoot.h).
//
// Members are public for callers that build trees: a string member keeps the
// view it is given, so copy the text into the tree's storage first
// (ParserRootBase::InternString); numbers, enumerations and strings are set
// and cleared with the runtime's member helpers (ValueKinds.h), unions with
// their own setters below. Every member starts unset, and an element whose
// members are all unset writes no attributes.
#include <memory>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "XMLParserGen/ParserBranch.h"
#include "XMLParserGen/ParserRoot.h"
#include "XMLParserGen/ValueKinds.h"
#include "XMLParserGen/XFDFSchema.h"

namespace kzr {
class SlabAllocator;
}
namespace kzr::Filters {
class Filter;
}

namespace kzr::XFDF {

// The id constants of the runtime, shared by every XFDF class.
class ParserID : public XML::ParserID {
public:
    static constexpr XML::NamespaceId kNamespaceXFDF = NamespaceId::e_xfdf;
};

// The layer under every XFDF class: one of the runtime bases with the ids.
template <class Base>
class ParserBranchFuncs : public Base, public ParserID {
public:
    explicit ParserBranchFuncs(XML::ParserRootBase* root) : Base(root) {}
};

// The tags that tell the leaf layers apart.
namespace ST {
struct XSDstring {};
struct appearance_elem {};
struct contents_elem {};
struct defaultappearance_elem {};
struct defaultstyle_elem {};
struct gesture_elem {};
struct value_elem {};
struct vertices_elem {};
}  // namespace ST

// Unions: a selector (XML::kNoSelection for none, else the index of the
// alternative holding the value), then the alternatives' members. Setting
// an alternative clears the others; the first string alternative of a union
// takes every text when read.
struct StringOrStringUnion {
    UInt8 selector = XML::kNoSelection;
    XML::StringValue first;
    XML::StringValue second;

    // The view is kept as it is (intern it first).
    void SetText(StringRef text) noexcept;
    void Clear() noexcept;
};

struct EnumOrStringUnion {
    UInt8 selector = XML::kNoSelection;
    UInt16 enumeration = 0;
    XML::StringValue text;

    void SetEnumeration(UInt16 value) noexcept;
    void SetText(StringRef value) noexcept;
    void Clear() noexcept;
};

struct EnumEnumOrStringUnion {
    UInt8 selector = XML::kNoSelection;
    UInt16 first = 0;
    UInt16 second = 0;
    XML::StringValue text;

    // The first enumeration alternative.
    void SetEnumeration(UInt16 value) noexcept;
    void SetText(StringRef value) noexcept;
    void Clear() noexcept;
};

// The value types of XFDF attributes.
// The plain text type of string attributes and leaf content.
const XML::SimpleTypeDescriptor& TextType() noexcept;
const XML::SimpleTypeDescriptor& EnumerationType() noexcept;
const XML::SimpleTypeDescriptor& StringOrStringType() noexcept;
const XML::SimpleTypeDescriptor& EnumOrStringType() noexcept;
const XML::SimpleTypeDescriptor& EnumEnumOrStringType() noexcept;

namespace xfdf::AG {

struct annots_common_attgroup {
    XML::StringValue m_color;
    StringOrStringUnion m_date;
    XML::StringValue m_flags;
    XML::StringValue m_name;
    XML::OptionalValue<UInt32> m_page;
    XML::StringValue m_rect;
    XML::StringValue m_title;
};

struct annots_markup_attgroup {
    XML::StringValue m_creationdate;
    XML::OptionalValue<double> m_opacity;
    XML::StringValue m_subject;
};

struct BS_attgroup {
    XML::OptionalValue<double> m_width;
    XML::StringValue m_dashes;
    UInt16 m_style = 0;
};

struct BS_BE_attgroup {
    XML::OptionalValue<double> m_width;
    XML::StringValue m_dashes;
    UInt16 m_style = 0;
    XML::OptionalValue<Int32> m_intensity;
};

}  // namespace xfdf::AG

namespace xfdf::EG {

// The values of a field; keeps the field it belongs to.
class value_group {
public:
    explicit value_group(XML::ParserBranchBase* owner) noexcept : m_owner(owner) {}
    XML::ParserBranchBase* GetOwner() const noexcept { return m_owner; }

private:
    XML::ParserBranchBase* m_owner;
};

}  // namespace xfdf::EG

using ElementLayer = ParserBranchFuncs<XML::ParserBranchBase>;
using MixedLayer = ParserBranchFuncs<XML::MixedParserBranch>;
template <class Tag>
using LeafLayer = ParserBranchFuncs<XML::LeafParserBranch<Tag> >;

// The elements with markup annotation attributes.
class MarkupLayer : public ElementLayer,
                    public xfdf::AG::annots_common_attgroup,
                    public xfdf::AG::annots_markup_attgroup {
public:
    using ElementLayer::ElementLayer;
};

#define KZR_XFDF_TYPE(id)                                           \
public:                                                             \
    static constexpr XML::TypeId kTypeId = TypeId::id;              \
    XML::TypeId GetTypeId() const override { return kTypeId; }

#define KZR_XFDF_ATTRIBUTES() XML::AttributeTable GetAttributeTable() const override;

namespace CT {

// The document node; its one typed child is the xfdf element.
class tSchemaRoot : public ElementLayer {
    KZR_XFDF_TYPE(e_tSchemaRoot)
    using ElementLayer::ElementLayer;
};

class txfdf : public ElementLayer {
    KZR_XFDF_TYPE(e_txfdf)
    using ElementLayer::ElementLayer;
};

// Leaves hold their text in the first member after the runtime base.
class SimpleXSDstring : public LeafLayer<ST::XSDstring> {
    KZR_XFDF_TYPE(e_SimpleXSDstring)
    using LeafLayer<ST::XSDstring>::LeafLayer;
    const XML::SimpleContentDescriptor* GetSimpleContent() const override;
};

#define KZR_XFDF_LEAF(name)                                                   \
    class Simple##name : public LeafLayer<ST::name> {                         \
        KZR_XFDF_TYPE(e_Simple##name)                                         \
        using LeafLayer<ST::name>::LeafLayer;                                 \
        const XML::SimpleContentDescriptor* GetSimpleContent() const override; \
    };
KZR_XFDF_LEAF(appearance_elem)
KZR_XFDF_LEAF(contents_elem)
KZR_XFDF_LEAF(defaultappearance_elem)
KZR_XFDF_LEAF(defaultstyle_elem)
KZR_XFDF_LEAF(gesture_elem)
KZR_XFDF_LEAF(value_elem)
KZR_XFDF_LEAF(vertices_elem)
#undef KZR_XFDF_LEAF

}  // namespace CT

namespace xfdf::CT {

class annots_elem : public ElementLayer {
    KZR_XFDF_TYPE(e_annots_elem)
    using ElementLayer::ElementLayer;
};

class fields_elem : public ElementLayer {
    KZR_XFDF_TYPE(e_fields_elem)
    using ElementLayer::ElementLayer;
};

class inklist_elem : public ElementLayer {
    KZR_XFDF_TYPE(e_inklist_elem)
    using ElementLayer::ElementLayer;
};

class f_elem : public ElementLayer {
    KZR_XFDF_TYPE(e_f_elem)
    KZR_XFDF_ATTRIBUTES()
    using ElementLayer::ElementLayer;
    XML::StringValue m_href;
};

class ids_elem : public ElementLayer {
    KZR_XFDF_TYPE(e_ids_elem)
    KZR_XFDF_ATTRIBUTES()
    using ElementLayer::ElementLayer;
    XML::BinaryValue m_original;
    XML::BinaryValue m_modified;
};

class field_elem : public ElementLayer, public xfdf::EG::value_group {
    KZR_XFDF_TYPE(e_field_elem)
    KZR_XFDF_ATTRIBUTES()
    explicit field_elem(XML::ParserRootBase* root) : ElementLayer(root), value_group(this) {}
    XML::StringValue m_name;
};

class popup_elem : public ElementLayer, public xfdf::AG::annots_common_attgroup {
    KZR_XFDF_TYPE(e_popup_elem)
    KZR_XFDF_ATTRIBUTES()
    using ElementLayer::ElementLayer;
    UInt16 m_open = 0;
};

// Rich text: XHTML kept raw, text and elements in document order.
class richtext_elem : public MixedLayer {
    KZR_XFDF_TYPE(e_richtext_elem)
    using MixedLayer::MixedLayer;
};

// Embedded data: the text with how it is encoded.
class data_elem : public XFDF::CT::SimpleXSDstring {
    KZR_XFDF_TYPE(e_data_elem)
    KZR_XFDF_ATTRIBUTES()
    using SimpleXSDstring::SimpleXSDstring;
    UInt16 m_mode = 0;
    UInt16 m_encoding = 0;
    XML::OptionalValue<Int32> m_length;
    StringOrStringUnion m_filter;
};

class resource_elem : public XFDF::CT::SimpleXSDstring {
    KZR_XFDF_TYPE(e_resource_elem)
    KZR_XFDF_ATTRIBUTES()
    using SimpleXSDstring::SimpleXSDstring;
    UInt16 m_mode = 0;
    UInt16 m_encoding = 0;
    XML::OptionalValue<Int32> m_length;
    StringOrStringUnion m_filter;
    XML::StringValue m_creator;
    XML::StringValue m_subtype;
};

class caret_elem : public MarkupLayer {
    KZR_XFDF_TYPE(e_caret_elem)
    KZR_XFDF_ATTRIBUTES()
    using MarkupLayer::MarkupLayer;
    XML::StringValue m_fringe;
    EnumOrStringUnion m_symbol;
};

class circle_elem : public MarkupLayer, public xfdf::AG::BS_BE_attgroup {
    KZR_XFDF_TYPE(e_circle_elem)
    KZR_XFDF_ATTRIBUTES()
    using MarkupLayer::MarkupLayer;
    XML::StringValue m_fringe;
    XML::StringValue m_interior_color;
};

class square_elem : public MarkupLayer, public xfdf::AG::BS_BE_attgroup {
    KZR_XFDF_TYPE(e_square_elem)
    KZR_XFDF_ATTRIBUTES()
    using MarkupLayer::MarkupLayer;
    XML::StringValue m_fringe;
    XML::StringValue m_interior_color;
};

class fileattachment_elem : public MarkupLayer {
    KZR_XFDF_TYPE(e_fileattachment_elem)
    KZR_XFDF_ATTRIBUTES()
    using MarkupLayer::MarkupLayer;
    EnumOrStringUnion m_icon;
    XML::StringValue m_file;
    XML::StringValue m_mimetype;
    XML::OptionalValue<Int32> m_size;
    XML::StringValue m_modification;
    XML::StringValue m_creation;
    XML::BinaryValue m_checksum;
};

class freetext_elem : public MarkupLayer, public xfdf::AG::BS_attgroup {
    KZR_XFDF_TYPE(e_freetext_elem)
    KZR_XFDF_ATTRIBUTES()
    using MarkupLayer::MarkupLayer;
    XML::OptionalValue<Int32> m_rotation;
    UInt16 m_justification = 0;
};

// highlight, strikeout and underline (also read for squiggly).
class highlight_elem : public MarkupLayer {
    KZR_XFDF_TYPE(e_highlight_elem)
    KZR_XFDF_ATTRIBUTES()
    using MarkupLayer::MarkupLayer;
    XML::StringValue m_coords;
};

class strikeout_elem : public MarkupLayer {
    KZR_XFDF_TYPE(e_strikeout_elem)
    KZR_XFDF_ATTRIBUTES()
    using MarkupLayer::MarkupLayer;
    XML::StringValue m_coords;
};

class underline_elem : public MarkupLayer {
    KZR_XFDF_TYPE(e_underline_elem)
    KZR_XFDF_ATTRIBUTES()
    using MarkupLayer::MarkupLayer;
    XML::StringValue m_coords;
};

class ink_elem : public MarkupLayer, public xfdf::AG::BS_attgroup {
    KZR_XFDF_TYPE(e_ink_elem)
    KZR_XFDF_ATTRIBUTES()
    using MarkupLayer::MarkupLayer;
};

class line_elem : public MarkupLayer, public xfdf::AG::BS_attgroup {
    KZR_XFDF_TYPE(e_line_elem)
    KZR_XFDF_ATTRIBUTES()
    using MarkupLayer::MarkupLayer;
    XML::StringValue m_start;
    XML::StringValue m_end;
    UInt16 m_head = 0;
    UInt16 m_tail = 0;
    XML::StringValue m_interior_color;
};

class polygon_elem : public MarkupLayer, public xfdf::AG::BS_BE_attgroup {
    KZR_XFDF_TYPE(e_polygon_elem)
    KZR_XFDF_ATTRIBUTES()
    using MarkupLayer::MarkupLayer;
    XML::StringValue m_interior_color;
};

class polyline_elem : public MarkupLayer, public xfdf::AG::BS_attgroup {
    KZR_XFDF_TYPE(e_polyline_elem)
    KZR_XFDF_ATTRIBUTES()
    using MarkupLayer::MarkupLayer;
    XML::StringValue m_interior_color;
    UInt16 m_head = 0;
    UInt16 m_tail = 0;
};

class sound_elem : public MarkupLayer {
    KZR_XFDF_TYPE(e_sound_elem)
    KZR_XFDF_ATTRIBUTES()
    using MarkupLayer::MarkupLayer;
    EnumOrStringUnion m_icon;
    XML::OptionalValue<double> m_rate;
    XML::OptionalValue<Int32> m_bits;
    XML::OptionalValue<Int32> m_channels;
    UInt16 m_encoding = 0;
};

class stamp_elem : public MarkupLayer {
    KZR_XFDF_TYPE(e_stamp_elem)
    KZR_XFDF_ATTRIBUTES()
    using MarkupLayer::MarkupLayer;
    XML::OptionalValue<Int32> m_rotation;
    EnumEnumOrStringUnion m_icon;
};

class text_elem : public MarkupLayer {
    KZR_XFDF_TYPE(e_text_elem)
    KZR_XFDF_ATTRIBUTES()
    using MarkupLayer::MarkupLayer;
    EnumOrStringUnion m_icon;
    XML::StringValue m_inreplyto;
    EnumOrStringUnion m_state;
    EnumOrStringUnion m_statemodel;
};

}  // namespace xfdf::CT

#undef KZR_XFDF_ATTRIBUTES
#undef KZR_XFDF_TYPE

// The root of an XFDF tree. With an input the tree is read from it by
// Parse; with none it holds only the document node, for building.
class ParserRoot : public XML::ParserRootBase, public ParserID {
public:
    ParserRoot(std::unique_ptr<Filters::Filter> input, StringRef name,
               std::shared_ptr<SlabAllocator> strings = nullptr, UInt32 slabSize = 4096);
};

// The children of one element that match a name id and a type id (1: any),
// from a current one to the end; the list is taken from the parent when it
// is bound, so it is stale once children are inserted.
class ChildList {
public:
    // Positions the list on the first matching child; Count() is 0 when
    // none matches. The name and type ids are kept for Append.
    void Bind(XML::TypeId typeId, XML::ParserBranchBase* parent, XML::NameId nameId);
    // A new last child of the parent with the list's ids, or null when the
    // parent's content model does not allow it.
    XML::ParserBranchBase* Append();

    // Children from the current one to the end of the parent's children.
    UInt32 Count() const noexcept { return m_count; }
    // The matching child, or null.
    XML::ParserBranchBase* Current() const noexcept { return m_count ? *m_current : nullptr; }
    XML::ParserBranchBase* GetParent() const noexcept { return m_parent; }

private:
    XML::ParserBranchBase* m_parent = nullptr;
    XML::ParserBranchBase* const* m_current = nullptr;
    UInt32 m_count = 0;
    XML::TypeId m_type_id = XML::ParserID::kTypeAny;
    XML::NameId m_name_id = XML::ParserID::kNameAny;
    UInt8 m_forward = 1;
};

}  // namespace kzr::XFDF
