/*
 * Describes a small XML vocabulary to the binding runtime through tables and node classes, with
 * helpers that parse a string into a tree and write a tree back to a string. Two lookup functions
 * turn namespace URIs and element names into ids. A parent's content model pairs such ids with a
 * type id, and that type id selects both the factory for the child node and the child's own
 * content model. Each node's attribute table then ties attribute names to the members that hold
 * the values. The ids double as array indexes, so enums and tables must change together.
 */
#pragma once
// A small schema bound by hand the way a generated one is, for the tests and
// the fuzz target of the binding runtime. Namespaces: 3 "urn:test:a" (prefix
// t), 4 "urn:test:b" (prefix b), 5 the namespace of the prefix xml.
//
//   doc      (DocElement) version, mc:Requires; children item*, note, mixed,
//            ordered, flag, b:extra
//   item     (Item) one attribute of most kinds, b:tag; children item, note
//   note     (Note, string leaf) xml:space, lang
//   mixed    (Mixed, mixed content) children item, note
//   ordered  (Ordered, written in schema order) first (1), [second (1)]+1, note (3)
//   flag     (Flag, boolean simple content)
//   b:extra  (Item in namespace 4)
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "Common/StringRef.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "XMLParserGen/ParserBranch.h"
#include "XMLParserGen/ParserRoot.h"
#include "XMLParserGen/ValueKinds.h"

namespace kzr::XML::testschema {

struct Ns {
    enum : NamespaceId { kA = 3, kB = 4, kXml = 5, kCount = 6 };
};
// The order is that of kElementNames, which is indexed by these ids: kNote is 4 and
// kElementNames[4] is "note". A new name goes before kCount in both places.
struct Name {
    enum : NameId { kDoc = 2, kItem, kNote, kMixed, kOrdered, kFirst, kSecond, kFlag, kExtra, kCount };
};
// Indexes kFactories and kContentModels, so a new type needs a slot in each. Elements and types
// are not one to one: first, second and note share kNote, and item and b:extra share kItem.
struct Type {
    enum : TypeId { kDocument = 4, kDoc, kItem, kNote, kMixed, kOrdered, kFlag, kCount };
};

constexpr const char* kUriA = "urn:test:a";
constexpr const char* kUriB = "urn:test:b";

inline const char* const kElementNames[Name::kCount] = {"",      "",      "doc",   "item",  "note", "mixed",
                                                        "ordered", "first", "second", "flag", "extra"};

inline NamespaceId LookupNamespace(StringRef uri) {
    if (uri == StringRef(kUriA)) return Ns::kA;
    if (uri == StringRef(kUriB)) return Ns::kB;
    if (uri == StringRef(kXmlNamespaceUri)) return Ns::kXml;
    if (uri == StringRef(kMarkupCompatibilityUri)) return ParserID::kNamespaceMarkupCompatibility;
    return 0;
}

// Searches from kDoc, so the two blank slots at the front are never compared and an empty name
// gives 0, the result for an unknown name.
inline NameId LookupElementName(StringRef name) {
    for (NameId i = Name::kDoc; i < Name::kCount; ++i)
        if (name == StringRef(kElementNames[i])) return i;
    return 0;
}

// Enumeration "left" 1, "right" 2.
inline const char* const kSideNames[] = {"", "left", "right"};
// The result is an index into kSideNames: "right" gives 2, and kSideNames[2] is "right" again. 0
// means no match, which is why slot 0 is blank and the count given to MakeEnumerationType is 3,
// not 2.
inline UInt16 LookupSide(StringRef text) {
    if (text == StringRef("left")) return 1;
    if (text == StringRef("right")) return 2;
    return 0;
}
inline constexpr SimpleTypeDescriptor kSideType = MakeEnumerationType(&LookupSide, kSideNames, 3);

// A union of the enumeration and any string.
struct SideOrText {
    UInt8 selector = kNoSelection;
    UInt16 side = 0;
    StringValue text;
};
// Each alternative pairs a type with the offset of its own field in SideOrText. Adding one takes a
// field, an entry here and a higher count in kSideOrTextType.
inline const UnionAlternative kSideOrTextAlternatives[] = {
    {&kSideType, offsetof(SideOrText, side)},
    {&BuiltinType(ValueKind::e_string), offsetof(SideOrText, text)},
};
inline const SimpleTypeDescriptor kSideOrTextType = MakeUnionType(kSideOrTextAlternatives, 2);

// Document node: holds the document element.
class DocumentNode : public ParserBranchBase {
public:
    using ParserBranchBase::ParserBranchBase;
    TypeId GetTypeId() const override { return Type::kDocument; }
};

class DocElement : public ParserBranchBase {
public:
    using ParserBranchBase::ParserBranchBase;
    TypeId GetTypeId() const override { return Type::kDoc; }
    // Each entry gives the attribute's name, the length of that name, its value type and an
    // accessor for the member, then the namespace id, 0 for an attribute without one. The lengths
    // and the count returned with the table are written by hand: renaming "version" means changing
    // the 7 too. The table is static so that it outlives the call.
    AttributeTable GetAttributeTable() const override {
        static const AttributeDescriptor kTable[] = {
            {"version", 7, &BuiltinType(ValueKind::e_string), &MemberAt<DocElement, StringValue, &DocElement::version>,
             0, 0},
            {"Requires", 8, &BuiltinType(ValueKind::e_string),
             &MemberAt<DocElement, StringValue, &DocElement::requires_>, ParserID::kNamespaceMarkupCompatibility, 1},
        };
        return {kTable, 2};
    }
    StringValue version;
    // The underscore is needed because requires is a keyword from C++20 on; the attribute's name
    // in the markup comes from the table.
    StringValue requires_;
};

class Item : public ParserBranchBase {
public:
    using ParserBranchBase::ParserBranchBase;
    TypeId GetTypeId() const override { return Type::kItem; }
    AttributeTable GetAttributeTable() const override {
        static const AttributeDescriptor kTable[] = {
            {"name", 4, &BuiltinType(ValueKind::e_string), &MemberAt<Item, StringValue, &Item::name>, 0, 0},
            {"on", 2, &BuiltinType(ValueKind::e_boolean), &MemberAt<Item, UInt8, &Item::on>, 0, 0},
            {"small", 5, &BuiltinType(ValueKind::e_uint8), &MemberAt<Item, OptionalValue<UInt8>, &Item::small>, 0, 0},
            {"count", 5, &BuiltinType(ValueKind::e_int32), &MemberAt<Item, OptionalValue<Int32>, &Item::count>, 0, 0},
            {"ratio", 5, &BuiltinType(ValueKind::e_double), &MemberAt<Item, OptionalValue<double>, &Item::ratio>, 0,
             0},
            {"color", 5, &BuiltinType(ValueKind::e_hex3), &MemberAt<Item, OptionalValue<UInt64>, &Item::color>, 0, 0},
            {"data", 4, &BuiltinType(ValueKind::e_base64_binary), &MemberAt<Item, BinaryValue, &Item::data>, 0, 0},
            {"hex", 3, &BuiltinType(ValueKind::e_hex_binary), &MemberAt<Item, BinaryValue, &Item::hex>, 0, 0},
            {"side", 4, &kSideOrTextType, &MemberAt<Item, SideOrText, &Item::side>, 0, 0},
            {"tag", 3, &BuiltinType(ValueKind::e_string), &MemberAt<Item, StringValue, &Item::tag>, Ns::kB, 1},
        };
        return {kTable, 10};
    }
    StringValue name;
    // Starts at kNoSelection rather than 0, so a missing attribute is not taken for false.
    UInt8 on = kNoSelection;
    OptionalValue<UInt8> small;
    OptionalValue<Int32> count;
    OptionalValue<double> ratio;
    OptionalValue<UInt64> color;
    BinaryValue data;
    BinaryValue hex;
    SideOrText side;
    StringValue tag;
};

// Never instantiated here; it only makes the leaf base of Note a distinct template instance.
struct NoteTag {};
class Note : public LeafParserBranch<NoteTag> {
public:
    using LeafParserBranch<NoteTag>::LeafParserBranch;
    TypeId GetTypeId() const override { return Type::kNote; }
    AttributeTable GetAttributeTable() const override {
        static const AttributeDescriptor kTable[] = {
            {"space", 5, &BuiltinType(ValueKind::e_string), &MemberAt<Note, StringValue, &Note::space>, Ns::kXml, 1},
            {"lang", 4, &BuiltinType(ValueKind::e_string), &MemberAt<Note, StringValue, &Note::lang>, 0, 0},
        };
        return {kTable, 2};
    }
    StringValue space;
    StringValue lang;
};

class Mixed : public MixedParserBranch {
public:
    using MixedParserBranch::MixedParserBranch;
    TypeId GetTypeId() const override { return Type::kMixed; }
};

class Ordered : public ParserBranchBase {
public:
    using ParserBranchBase::ParserBranchBase;
    TypeId GetTypeId() const override { return Type::kOrdered; }
    bool KeepsSchemaOrder() const override { return true; }
};

class Flag : public ParserBranchBase {
public:
    using ParserBranchBase::ParserBranchBase;
    TypeId GetTypeId() const override { return Type::kFlag; }
    // Binds the element's text, not an attribute, to value. A flag has no child elements, hence
    // its null entry in kContentModels.
    const SimpleContentDescriptor* GetSimpleContent() const override {
        static const SimpleContentDescriptor kContent{&BuiltinType(ValueKind::e_boolean),
                                                      &MemberAt<Flag, UInt8, &Flag::value>};
        return &kContent;
    }
    UInt8 value = kNoSelection;
};

// The type id and both strings are ignored because E already fixes the class; they are there so
// that every instance fits the one signature of kFactories.
template <class E>
ParserBranchBase* Make(ParserRootBase& root, TypeId, StringRef, StringRef) {
    return root.Construct<E>();
}

inline const ElementFactory kFactories[Type::kCount] = {
    nullptr, nullptr, &Make<InnerText>, nullptr, &Make<DocumentNode>, &Make<DocElement>,
    &Make<Item>, &Make<Note>, &Make<Mixed>, &Make<Ordered>, &Make<Flag>,
};

inline const Particle kDocumentParticles[] = {{Name::kDoc, Type::kDoc, Ns::kA, 0}};
inline const Particle kDocParticles[] = {
    {Name::kItem, Type::kItem, Ns::kA, 1},       {Name::kNote, Type::kNote, Ns::kA, 2},
    {Name::kMixed, Type::kMixed, Ns::kA, 3},     {Name::kOrdered, Type::kOrdered, Ns::kA, 4},
    {Name::kFlag, Type::kFlag, Ns::kA, 5},       {Name::kExtra, Type::kItem, Ns::kB, 6},
};
inline const Particle kItemParticles[] = {{Name::kItem, Type::kItem, Ns::kA, 1}, {Name::kNote, Type::kNote, Ns::kA, 2}};
// Position 2 is left free for the group below.
inline const Particle kOrderedFirst[] = {{Name::kFirst, Type::kNote, Ns::kA, 1}, {Name::kNote, Type::kNote, Ns::kA, 3}};
inline const Particle kOrderedSecond[] = {{Name::kSecond, Type::kNote, Ns::kA, 1}};
inline const ContentModel kSecondGroup{kOrderedSecond, 1, nullptr, 0};
// The 1 is added to positions inside the group: second has position 1 there, so it lands at 1 + 1
// = 2, between first at 1 and note at 3. Ordered keeps schema order, so these sums decide where a
// child is written.
inline const ContentGroup kOrderedGroups[] = {{&kSecondGroup, 1}};

inline const ContentModel kDocumentModel{kDocumentParticles, 1, nullptr, 0};
inline const ContentModel kDocModel{kDocParticles, 6, nullptr, 0};
inline const ContentModel kItemModel{kItemParticles, 2, nullptr, 0};
inline const ContentModel kOrderedModel{kOrderedFirst, 2, kOrderedGroups, 1};

// Indexed by type id. Mixed reuses the model of Item, since both take item and note children.
inline const ContentModel* const kContentModels[Type::kCount] = {
    nullptr, nullptr, nullptr, nullptr, &kDocumentModel, &kDocModel, &kItemModel, nullptr, &kItemModel, &kOrderedModel,
    nullptr,
};

// Indexed by namespace id, with the lengths of prefix and URI beside the strings; "urn:test:a" has
// 10 characters.
inline const NamespaceEntry kNamespaces[Ns::kCount] = {
    {"", 0, "", 0, 0},
    {"", 0, "", 0, 0},
    {"mc", 2, kMarkupCompatibilityUri, static_cast<UInt32>(std::strlen(kMarkupCompatibilityUri)), 0},
    {"t", 1, kUriA, 10, 0},
    {"b", 1, kUriB, 10, 0},
    {"xml", 3, kXmlNamespaceUri, static_cast<UInt32>(std::strlen(kXmlNamespaceUri)), 0},
};

inline const SchemaDescriptor kSchema = {
    &LookupNamespace, &LookupElementName, kElementNames, Name::kCount, kNamespaces, Ns::kCount,
    kFactories,       Type::kCount,       kContentModels, Type::kCount,
};

// The same schema without the namespace of the prefix xml, as most
// schemas are: the reader meets that namespace undeclared.
inline NamespaceId LookupNamespaceWithoutXml(StringRef uri) {
    const NamespaceId id = LookupNamespace(uri);
    return id == Ns::kXml ? 0 : id;
}
// Passing Ns::kXml as the namespace count gives 5 instead of 6 and so cuts the xml entry off the
// shared table. This works only while kXml is the last id. The other tables are unchanged, so Note
// still lists its space attribute under Ns::kXml.
inline const SchemaDescriptor kSchemaWithoutXml = {
    &LookupNamespaceWithoutXml, &LookupElementName, kElementNames, Name::kCount, kNamespaces, Ns::kXml,
    kFactories,                 Type::kCount,       kContentModels, Type::kCount,
};

// A root of this schema.
class Root : public ParserRootBase {
public:
    // Pass the same allocator to several roots to share it, or &kSchemaWithoutXml to parse with
    // the xml namespace undeclared.
    explicit Root(std::shared_ptr<SlabAllocator> strings = nullptr, const ParseLimits& limits = ParseLimits(),
                  const SchemaDescriptor* schema = &kSchema)
        : ParserRootBase(nullptr, "test", schema, std::move(strings), 4096, limits) {}
};

// The length is passed along with the pointer, so zero bytes inside the string count as input.
inline std::unique_ptr<Filters::Filter> InputOf(const std::string& bytes) {
    return std::make_unique<Filters::ExtBufInputFilter>(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                        bytes.size());
}

// Parses a document held by the caller (it must outlive the parse).
inline void ParseInto(ParserRootBase& root, const std::string& bytes) { root.Parse(InputOf(bytes)); }

inline std::string WriteToString(ParserRootBase& root, NamespaceId defaultNamespace = Ns::kA) {
    Filters::MemoryFilter out(0, false);
    {
        // The writer lives in its own block and is flushed there, so its buffered output has
        // reached out before the buffer is read below.
        Filters::FilterWriter writer(&out);
        root.Write(writer, defaultNamespace);
        writer.Flush();
    }
    return std::string(reinterpret_cast<const char*>(out.GetBuffer()), static_cast<std::size_t>(out.Count()));
}

}  // namespace kzr::XML::testschema
