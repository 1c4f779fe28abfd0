#pragma once
// kzr::XML::ParserRootBase: the root of one XML binding tree. It owns every
// element (in its element slab) and every string (in its string storage,
// which several trees may share), knows the schema through a constant
// SchemaDescriptor, keeps the table of namespaces met, reads a document by
// receiving the events of XMLCallbackParser, and writes the tree back as
// UTF-8 XML (ParserWriter.cpp).
//
// Entry 0 of the element stack is the document node (type id 4), from which
// the whole tree hangs; the document element is its first child.
//
// Reading is bounded by the parser's limits (size, depth, attributes per
// tag); the text collected between two tags cannot pass the byte limit of one
// document. Failures are kzr::Common::Exception; a tree keeps what was built
// before a parse error. Used by one thread at a time.
#include <functional>
#include <memory>
#include <unordered_map>

#include "Common/FlexVector.h"
#include "Common/SlabPool.h"
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "XMLParserGen/ParserBranch.h"
#include "XMLParserGen/XMLCallbackParser.h"

namespace kzr {
class iStringStream;
}
namespace kzr::Filters {
class Filter;
class FilterWriter;
}  // namespace kzr::Filters

namespace kzr::XML {

// A namespace: the schema's are constant, dynamic ones view the root's
// string storage.
struct NamespaceEntry {
    const char* prefix;
    UInt32 prefix_length;
    const char* uri;
    UInt32 uri_length;
    UInt8 ignorable;

    StringRef Prefix() const noexcept { return StringRef(prefix, prefix_length); }
    StringRef Uri() const noexcept { return StringRef(uri, uri_length); }
};

using NamespaceLookup = NamespaceId (*)(StringRef uri);
using ElementNameLookup = NameId (*)(StringRef localName);
// Allocates the element with root.AllocateElement and constructs it (see
// ParserRootBase::Construct); null when it cannot.
using ElementFactory = ParserBranchBase* (*)(ParserRootBase& root, TypeId typeId, StringRef localName, StringRef uri);

struct SchemaDescriptor {
    NamespaceLookup namespace_lookup;
    ElementNameLookup element_name_lookup;
    // Indexed by name id.
    const char* const* element_names;
    UInt32 element_name_count;
    // Indexed by namespace id: 0 and 1 empty placeholders, 2 the
    // markup-compatibility namespace, 3 up the schema's.
    const NamespaceEntry* namespaces;
    UInt8 namespace_count;
    // Indexed by type id: 2 text nodes, 4 the document node; 3 unused (the
    // storage makes unknown elements itself); null entries make nothing.
    const ElementFactory* factories;
    UInt32 factory_count;
    // Indexed by type id; a null entry or a type beyond the count has no
    // element children.
    const ContentModel* const* content_models;
    UInt32 content_model_count;
};

// The element slab and the level lists: level list k holds, in document
// order, every element whose parent has children level k.
class ParserStorage {
public:
    using LevelList = FlexVector<ParserBranchBase*>;

    explicit ParserStorage(UInt32 slabSize);
    ParserStorage(const ParserStorage&) = delete;
    ParserStorage& operator=(const ParserStorage&) = delete;
    ~ParserStorage();

    // Memory for one element, until the storage dies.
    void* AllocateElement(std::size_t size);
    // 0 for a level that does not exist.
    UInt32 LevelSize(UInt32 level) const noexcept;
    // Empty for a level that does not exist.
    ChildSpan GetLevel(UInt32 level) const noexcept;
    // The entry at (level, position); throws std::runtime_error "Out of
    // bounds access in FlexVector" outside the lists (negative values count
    // from the end).
    ParserBranchBase* const* ChildrenAt(Int64 level, Int64 position) const;
    UInt32 LevelCount() const noexcept { return m_levels.size(); }

protected:
    void EnsureLevels(UInt32 count);

    SlabAllocator m_element_slab;
    FlexVector<LevelList, 16> m_levels;
};

class ParserRootBase : public XMLCallbackParser, public ParserStorage {
public:
    using StartTagObserver = std::function<void(StringRef uri, StringRef localName, AttributeList attributes)>;

    // input may be null (a tree built in memory); strings null makes a
    // storage of 4096-byte slabs. Creates the document node with factory 4.
    ParserRootBase(std::unique_ptr<Filters::Filter> input, StringRef name, const SchemaDescriptor* schema,
                   std::shared_ptr<SlabAllocator> strings = nullptr, UInt32 slabSize = 4096,
                   const ParseLimits& limits = ParseLimits());
    ~ParserRootBase() override;

    // Reads a whole document from `input` below the document node, after
    // what is there already. The element stack starts again from the
    // document node, so a document read after a failed one is not put
    // inside the elements that failed one left open.
    bool Parse(std::unique_ptr<Filters::Filter> input);

    // Event parser slots.
    void StartElement(StringRef uri, StringRef localName, AttributeList attributes) override;
    void EndElement(StringRef rawName) override;
    void CharacterData(StringRef text) override;
    void DeclareNamespace(StringRef uri, StringRef prefix) override;
    // A second namespace id to try when a tag does not fit the parent's
    // content model; 0 here.
    virtual NamespaceId NamespaceAlias(const ParserBranchBase& parent, NameId nameId, NamespaceId namespaceId);

    ParserBranchBase* GetDocumentNode() const noexcept { return m_document_node; }
    const SchemaDescriptor& GetSchema() const noexcept { return *m_schema; }
    const std::shared_ptr<SlabAllocator>& GetStringStorage() const noexcept { return m_strings; }
    StringRef GetDocumentName() const noexcept { return m_document_name; }
    void SetStartTagObserver(StartTagObserver observer) { m_observer = std::move(observer); }

    // A zero-terminated copy in the string storage; empty gives an empty view.
    StringRef InternString(StringRef text);

    // Namespaces. NamespaceIdOf: 0 for an empty URI, the schema's id, else 1.
    NamespaceId NamespaceIdOf(StringRef uri) const;
    // The schema's id, else static count + dynamic index, else 0.
    UInt32 FindNamespace(StringRef uri) const;
    // FindNamespace for unknown elements and their attributes, which also
    // gives the namespace of the prefix xml (never declared in a document)
    // an entry of its own, so that xml:lang and the like keep their prefix.
    UInt32 NamespaceIndexOf(StringRef uri);
    // The first static entry with the prefix, else static count + dynamic
    // index, else 0.
    UInt32 FindNamespaceByPrefix(StringRef prefix) const;
    // An empty placeholder for an index beyond the table.
    const NamespaceEntry& GetNamespace(UInt32 index) const noexcept;
    UInt32 GetNamespaceCount() const noexcept { return StaticNamespaceCount() + m_dynamic.size(); }
    UInt32 StaticNamespaceCount() const noexcept { return m_schema->namespace_count; }

    // Schema names.
    NameId LookupElementName(StringRef localName) const;
    // Empty for a name id beyond the table.
    StringRef ElementName(NameId nameId) const noexcept;
    const ContentModel* GetContentModel(TypeId typeId) const noexcept;

    // The element stack.
    void PushElement(ParserBranchBase* element);
    void PopElement() noexcept;
    ParserBranchBase* TopElement() const noexcept;
    UInt32 Depth() const noexcept { return m_stack.size(); }
    bool IsTop(const ParserBranchBase* element) const noexcept;
    ParserBranchBase* StackAt(UInt32 depth) const noexcept { return depth < m_stack.size() ? m_stack[depth] : nullptr; }

    // Storage. Type id 3 makes an UnknownXML, others the schema's factory.
    ParserBranchBase* CreateElement(TypeId typeId, StringRef localName, StringRef uri);
    // A new child at index (<= the parent's child count) of the parent's
    // children; the caller sets its ids and counts it.
    ParserBranchBase* InsertChild(ParserBranchBase& parent, TypeId typeId, UInt32 index, StringRef localName,
                                  StringRef uri);
    // Constructs E (whose constructor takes the root first) in the element
    // slab; for factories.
    template <class E, class... Args>
    E* Construct(Args&&... args) {
        void* place = AllocateElement(sizeof(E));
        if (!place) return nullptr;
        return new (place) E(this, std::forward<Args>(args)...);
    }

    // Gives the collected text to the top element.
    void FlushText(StringRef uri, bool atEnd);

    // Writing (ParserWriter.cpp): nothing at all when the document node has
    // no child; the given namespace is the default one (no prefix).
    void Write(Filters::FilterWriter& out, NamespaceId defaultNamespace);
    void WriteElement(Filters::FilterWriter& out, const ParserBranchBase& element, bool isDocumentElement,
                      NamespaceId defaultNamespace);
    void WriteNamespaceDeclarations(Filters::FilterWriter& out, NamespaceId defaultNamespace);
    // With the document element's own mc:Ignorable value, whose prefixes
    // come first in the one list written.
    void WriteNamespaceDeclarations(Filters::FilterWriter& out, NamespaceId defaultNamespace, StringRef ownIgnorable);
    // used: one byte per namespace (GetNamespaceCount).
    void CollectUsedNamespaces(const ParserBranchBase& element, UInt8* used) const;
    // The prefixes of the used ignorable namespaces, space-separated.
    void IgnorableList(const UInt8* used, iStringStream& out) const;
    ChildSpan ChildrenInWriteOrder(const ParserBranchBase& element, FlexVector<ParserBranchBase*, 16>& scratch) const;

private:
    void DestroyTree() noexcept;
    bool PrefixTaken(StringRef prefix) const;
    // The namespace index an element is written in: an unknown element's own,
    // a typed element's id (0 for an id outside the static table).
    UInt32 WrittenNamespace(const ParserBranchBase& element) const noexcept;
    // The qualified name of an element, with `scope` the namespace that the
    // unprefixed names in effect there stand for (0: none).
    void WriteQualifiedName(Filters::FilterWriter& out, const ParserBranchBase& element, UInt32 scope) const;
    // WriteElement below the document element, `scope` as above.
    void WriteElementInScope(Filters::FilterWriter& out, const ParserBranchBase& element, NamespaceId defaultNamespace,
                             UInt32 scope);

    const SchemaDescriptor* m_schema;
    std::shared_ptr<SlabAllocator> m_strings;
    FlexVector<ParserBranchBase*, 16> m_stack;
    FlexVector<unsigned char> m_text;
    StringRef m_document_name;
    FlexVector<NamespaceEntry> m_dynamic;
    std::unordered_map<StringRef, UInt32, StringRefHasher> m_uri_map;
    std::unordered_map<StringRef, UInt32, StringRefHasher> m_prefix_map;
    ParserBranchBase* m_document_node = nullptr;
    StartTagObserver m_observer;
};

}  // namespace kzr::XML
