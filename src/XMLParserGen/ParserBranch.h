#pragma once
// The element classes of the XML binding runtime. A generated schema derives
// one class per element type from these bases and hands the runtime constant
// tables (attributes, simple content, content models, factories); the
// runtime parses, builds, checks and writes from those tables.
//
// Elements are made only by their root's storage (ParserRoot.h), in the
// root's element slab; children of an element are the contiguous run
// [children start, children start + child count) of one level list of the
// root. Strings live in the root's string storage and are never freed one by
// one. A tag the content model does not allow becomes an UnknownXML, an
// undeclared attribute is dropped; neither is an error.
#include "Common/FlexVector.h"
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "XMLParserGen/ValueKinds.h"
#include "XMLParserGen/XMLCallbackParser.h"

namespace kzr::Filters {
class FilterWriter;
}

namespace kzr::XML {

class ParserRootBase;
class ParserBranchBase;

using TypeId = UInt16;
using NameId = UInt16;
using NamespaceId = UInt8;

// The id spaces. Type ids: the class of an element object. Name ids: index
// into the schema's element-name table. Namespace ids: index into the root's
// namespace table; ids from the schema's count up are namespaces met in a
// document and unknown to the schema.
struct ParserID {
    static constexpr TypeId kTypeNone = 0;
    static constexpr TypeId kTypeAny = 1;  // also the generic base class
    static constexpr TypeId kTypeText = 2;
    static constexpr TypeId kTypeUnknown = 3;
    static constexpr TypeId kTypeDocument = 4;
    static constexpr TypeId kTypeFirstGenerated = 5;

    static constexpr NameId kNameUnknown = 0;
    static constexpr NameId kNameAny = 1;

    static constexpr NamespaceId kNamespaceNone = 0;
    static constexpr NamespaceId kNamespaceUnknown = 1;
    static constexpr NamespaceId kNamespaceMarkupCompatibility = 2;
    static constexpr NamespaceId kNamespaceFirstSchema = 3;
};

// The namespace bound to the prefix xml, and the markup-compatibility one.
constexpr const char* kXmlNamespaceUri = "http://www.w3.org/XML/1998/namespace";
constexpr const char* kMarkupCompatibilityUri = "http://schemas.openxmlformats.org/markup-compatibility/2006";
// Text arriving in this namespace has its whitespace normalised.
constexpr const char* kWordprocessingMLUri = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Where a typed member lies in an element object.
using MemberLocator = void* (*)(ParserBranchBase& element);
// The locator of member M of element class E: &MemberAt<E, T, &E::m_x>.
template <class E, class T, T E::*M>
void* MemberAt(ParserBranchBase& element) {
    return &(static_cast<E&>(element).*M);
}

struct AttributeDescriptor {
    const char* name;
    UInt32 name_length;
    const SimpleTypeDescriptor* type;
    MemberLocator member;
    NamespaceId namespace_id;
    UInt8 qualified;  // 1: written with the prefix of its namespace

    StringRef Name() const noexcept { return StringRef(name, name_length); }
};

struct AttributeTable {
    const AttributeDescriptor* items = nullptr;
    UInt32 count = 0;

    const AttributeDescriptor* begin() const noexcept { return items; }
    const AttributeDescriptor* end() const noexcept { return items + count; }
};

struct SimpleContentDescriptor {
    const SimpleTypeDescriptor* type;
    MemberLocator member;
};

// A child of that name and namespace may appear in an element of the
// record's type and is made with that type id; order is its place for
// writing in schema order.
struct Particle {
    NameId name_id;
    TypeId type_id;
    NamespaceId namespace_id;
    UInt8 order;
};

struct ContentModel;
struct ContentGroup {
    const ContentModel* model;
    UInt8 order_offset;
};

struct ContentModel {
    const Particle* particles;
    UInt32 particle_count;
    const ContentGroup* groups;
    UInt32 group_count;
};

// Groups nest at most this deep; deeper ones are not searched.
constexpr UInt32 kMaxContentGroupDepth = 64;

// The result of a content-model search; particle is null when not found.
struct ParticleMatch {
    const Particle* particle = nullptr;
    UInt8 order = 0;

    explicit operator bool() const noexcept { return particle != nullptr; }
};

// A run of element pointers.
struct ChildSpan {
    ParserBranchBase* const* items = nullptr;
    UInt32 count = 0;

    ParserBranchBase* const* begin() const noexcept { return items; }
    ParserBranchBase* const* end() const noexcept { return items + count; }
    UInt32 size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    ParserBranchBase* operator[](UInt32 i) const noexcept { return items[i]; }
};

class ParserBranchBase {
public:
    // Children level = the depth of the root's element stack, children start
    // = the size of that level list, preserve-space copied from the element
    // at the top of the stack; the storage then sets the true place.
    explicit ParserBranchBase(ParserRootBase* root);
    ParserBranchBase(const ParserBranchBase&) = delete;
    ParserBranchBase& operator=(const ParserBranchBase&) = delete;
    // Destroys the children, last first.
    virtual ~ParserBranchBase();

    virtual AttributeTable GetAttributeTable() const;
    virtual TypeId GetTypeId() const;
    virtual const SimpleContentDescriptor* GetSimpleContent() const;
    virtual bool KeepsSchemaOrder() const;
    virtual void ReceiveText(StringRef text);
    virtual void SetAttribute(StringRef uri, StringRef localName, StringRef value);
    virtual void WriteAttributes(Filters::FilterWriter& out) const;
    // The source has the same class, possibly in another root.
    virtual void CopyAttributesFrom(const ParserBranchBase& source);
    virtual StringRef GetName() const;

    ParserRootBase* GetRoot() const noexcept { return m_root; }
    UInt32 GetChildCount() const noexcept { return m_child_count; }
    NameId GetNameId() const noexcept { return m_name_id; }
    NamespaceId GetNamespaceId() const noexcept { return m_namespace_id; }
    bool PreservesSpace() const noexcept { return m_preserve_space != 0; }
    UInt32 GetChildrenLevel() const noexcept { return m_children_level; }
    UInt32 GetChildrenStart() const noexcept { return m_children_start; }

    ChildSpan GetChildren() const;
    // Namespace id 0 = any, type id 1 = any.
    ParticleMatch FindParticle(NameId nameId, NamespaceId namespaceId, TypeId typeId) const;
    // Reading: the child for a start tag (never null unless an allocation
    // gave nothing).
    ParserBranchBase* CreateChildForTag(NameId nameId, NamespaceId namespaceId, StringRef localName, StringRef uri);
    // Reading: called on the top of the root's element stack for every start
    // tag.
    void StartChild(StringRef uri, StringRef localName, AttributeList attributes);
    void ApplyAttributes(AttributeList attributes);
    // Building: a new last child of that name (type id 1: any type) when the
    // content model allows it, else null and nothing changes.
    ParserBranchBase* AppendChild(NameId nameId, TypeId typeId);
    // Building: the text, and xml:space="preserve" when the class declares it
    // and the text needs it.
    void SetText(StringRef text);
    UInt8 ChildOrder(const ParserBranchBase& child) const;
    bool HasSimpleContentValue() const;
    void WriteSimpleContent(Filters::FilterWriter& out) const;
    // Makes this element the top of the root's element stack.
    void MakeTop();
    // The element's own mc:Ignorable value, when it has one (an unknown
    // element's record, or a typed attribute of that name in namespace 2).
    bool GetMarkupIgnorable(StringRef& value) const;
    // WriteAttributes without mc:Ignorable: on the document element the
    // writer merges that value into the list it writes there itself.
    void WriteAttributesWithoutIgnorable(Filters::FilterWriter& out) const;

    void SetNameId(NameId id) noexcept { m_name_id = id; }
    void SetNamespaceId(NamespaceId id) noexcept { m_namespace_id = id; }
    void SetPreserveSpace(bool on) noexcept { m_preserve_space = on ? 1 : 0; }

protected:
    friend class ParserStorage;
    friend class ParserRootBase;

    void* SimpleContentMember() const;
    void WriteTypedAttributes(Filters::FilterWriter& out, bool skipIgnorable) const;
    // The typed-table form of SetAttribute and CopyAttributesFrom.
    void SetTypedAttribute(StringRef uri, StringRef localName, StringRef value);
    const AttributeDescriptor* FindAttributeDescriptor(StringRef localName, NamespaceId namespaceId) const;

    ParserRootBase* m_root;
    UInt32 m_children_level;
    UInt32 m_children_start;
    UInt32 m_child_count = 0;
    NameId m_name_id = 0;
    NamespaceId m_namespace_id = 0;
    UInt8 m_preserve_space = 0;
};

// Elements with mixed content: text arrives as text-node children.
class MixedParserBranch : public ParserBranchBase {
public:
    using ParserBranchBase::ParserBranchBase;
    void ReceiveText(StringRef text) override;
};

// Elements with simple text content held in one string member; T only
// tells the instantiations apart. A generated leaf may give its own simple
// content by overriding GetSimpleContent.
template <class T>
class LeafParserBranch : public ParserBranchBase {
public:
    using Tag = T;
    using ParserBranchBase::ParserBranchBase;

    const SimpleContentDescriptor* GetSimpleContent() const override {
        static const SimpleContentDescriptor kContent{&BuiltinType(ValueKind::e_string),
                                                      &MemberAt<LeafParserBranch, StringValue, &LeafParserBranch::m_value>};
        return &kContent;
    }
    StringRef GetText() const noexcept { return m_value.text; }
    bool HasText() const noexcept { return m_value.present != 0; }
    StringValue& GetValue() noexcept { return m_value; }
    const StringValue& GetValue() const noexcept { return m_value; }

protected:
    StringValue m_value;
};

// A text node.
class InnerText : public LeafParserBranch<ST::StringBase> {
public:
    using LeafParserBranch<ST::StringBase>::LeafParserBranch;
    TypeId GetTypeId() const override { return ParserID::kTypeText; }
};

// An element the schema does not know, kept raw so that it is written back.
class UnknownXML : public MixedParserBranch {
public:
    struct Attribute {
        StringRef local_name;
        StringRef value;
        UInt32 namespace_index;
    };

    // Copies the local name into the root's string storage; the namespace
    // index is the root's NamespaceIndexOf the URI (0 when empty or unknown).
    UnknownXML(ParserRootBase* root, StringRef localName, StringRef uri);
    ~UnknownXML() override;

    TypeId GetTypeId() const override { return ParserID::kTypeUnknown; }
    void SetAttribute(StringRef uri, StringRef localName, StringRef value) override;
    void WriteAttributes(Filters::FilterWriter& out) const override;
    void CopyAttributesFrom(const ParserBranchBase& source) override;
    StringRef GetName() const override { return m_local_name; }

    StringRef GetLocalName() const noexcept { return m_local_name; }
    UInt32 GetNamespaceIndex() const noexcept { return m_namespace_index; }
    const FlexVector<Attribute>& GetAttributes() const noexcept { return m_attributes; }

private:
    friend class ParserBranchBase;
    void WriteRecords(Filters::FilterWriter& out, bool skipIgnorable) const;

    StringRef m_local_name;
    UInt32 m_namespace_index = 0;
    FlexVector<Attribute> m_attributes;
};

}  // namespace kzr::XML
