/*
 * Turns parser events into a tree of elements held in level lists, and keeps the namespace table
 * that goes with it. A start tag first flushes the collected text into the top of the element
 * stack and then lets that top element make its child; an end tag flushes and then pops.
 * InsertChild keeps the runs of neighbouring elements back to back, so child positions are derived
 * from starts and counts instead of being stored per element. Namespace indices count the schema's
 * entries first and the dynamic ones after them. Elements are destroyed through the document node
 * before the storage goes.
 */
#include "XMLParserGen/ParserRoot.h"

#include <string>

#include "Common/Allocators.h"
#include "Common/Exception.h"
#include "Filters/Filter.h"

namespace kzr::XML {

namespace {

constexpr const char* kParserRootFile = "XMLParserGen/ParserRoot";
// Namespaces met in documents and unknown to the schema. Each one whose
// prefix is taken gets one more "_" than the last, so prefixes grow with the
// count: the table stays small enough that this cannot exhaust memory.
constexpr UInt32 kMaxDynamicNamespaces = 1024;

Common::ReportSite ParserRootSite(const char* condition, int line, const char* function) {
    return Common::ReportSite{condition, line, kParserRootFile, function};
}

// Has static storage because GetNamespace returns it by reference; its prefix and URI are views of
// length 0.
const NamespaceEntry kEmptyNamespaceEntry{nullptr, 0, nullptr, 0, 0};

}  // namespace

// Storage ---------------------------------------------------------------------

ParserStorage::ParserStorage(UInt32 slabSize) : m_element_slab(slabSize) {}

// Runs no element destructors. The root does that in its own destructor body, which comes before
// this base is destroyed.
ParserStorage::~ParserStorage() = default;

void* ParserStorage::AllocateElement(std::size_t size) { return m_element_slab.DoAllocate(size); }

UInt32 ParserStorage::LevelSize(UInt32 level) const noexcept {
    return level < m_levels.size() ? m_levels[level].size() : 0;
}

ChildSpan ParserStorage::GetLevel(UInt32 level) const noexcept {
    if (level >= m_levels.size()) return {};
    const LevelList& list = m_levels[level];
    return ChildSpan{list.data(), list.size()};
}

ParserBranchBase* const* ParserStorage::ChildrenAt(Int64 level, Int64 position) const {
    // Signed 64-bit values let a negative level count from the end: with 3 levels, -1 becomes 2,
    // while -4 becomes -1 and throws.
    if (level < 0) level += m_levels.size();
    if (level < 0 || level >= m_levels.size()) ThrowFlexVectorOutOfBounds();
    const LevelList& list = m_levels[static_cast<UInt32>(level)];
    if (position < 0) position += list.size();
    if (position < 0 || position >= list.size()) ThrowFlexVectorOutOfBounds();
    return list.data() + position;
}

// Only ever adds levels. InsertChild calls it before taking a reference to any level list, since
// adding one may move the lists.
void ParserStorage::EnsureLevels(UInt32 count) {
    while (m_levels.size() < count) m_levels.EmplaceBack();
}

// Root --------------------------------------------------------------------------

ParserRootBase::ParserRootBase(std::unique_ptr<Filters::Filter> input, StringRef name, const SchemaDescriptor* schema,
                               std::shared_ptr<SlabAllocator> strings, UInt32 slabSize, const ParseLimits& limits)
    : XMLCallbackParser(std::move(input), limits),
      ParserStorage(slabSize),
      m_schema(schema),
      m_strings(strings ? std::move(strings) : std::make_shared<SlabAllocator>(4096)),
      m_uri_map(10),
      m_prefix_map(10) {
    if (!m_schema)
        Common::ReportText(ParserRootSite("schema", __LINE__, "ParserRootBase"), "XML binding root without a schema");
    m_document_name = InternString(name);
    // Without a factory for the document node the pointer stays null and is pushed all the same.
    // StartElement then finds a null top and pushes null for each tag, so events are consumed but
    // no element is built.
    if (m_schema->factory_count > ParserID::kTypeDocument && m_schema->factories[ParserID::kTypeDocument]) {
        m_document_node = m_schema->factories[ParserID::kTypeDocument](*this, ParserID::kTypeDocument, {}, {});
    }
    // The document node lies in no level list itself; its children are the run that begins at
    // position 0 of level 0.
    if (m_document_node) {
        m_document_node->m_children_level = 0;
        m_document_node->m_children_start = 0;
    }
    // When a constructor throws, the destructor of the class does not run, so the document node
    // has to be destroyed here.
    try {
        PushElement(m_document_node);
    } catch (...) {
        DestroyTree();
        throw;
    }
}

// The destructor body runs while the members and both bases are still alive, so element
// destructors can still reach the level lists.
ParserRootBase::~ParserRootBase() { DestroyTree(); }

void ParserRootBase::DestroyTree() noexcept {
    if (!m_document_node) return;
    // Elements are built by placement new in the slab, so only the destructor is called and no
    // memory is freed here. Clearing the pointer makes a second call do nothing.
    m_document_node->~ParserBranchBase();
    m_document_node = nullptr;
}

StringRef ParserRootBase::InternString(StringRef text) { return AllocateStringCopy(text, *m_strings); }

// Namespaces ------------------------------------------------------------------

NamespaceId ParserRootBase::NamespaceIdOf(StringRef uri) const {
    // A URI that is only in the dynamic table also gives 1: dynamic indices can pass 255 and would
    // not fit the 8-bit id. FindNamespace gives the full index.
    if (uri.empty()) return ParserID::kNamespaceNone;
    const NamespaceId id = m_schema->namespace_lookup ? m_schema->namespace_lookup(uri) : 0;
    return id ? id : ParserID::kNamespaceUnknown;
}

// Index 0 means both an empty URI and one not found. With 5 static entries, the dynamic entry 2
// has index 7.
UInt32 ParserRootBase::FindNamespace(StringRef uri) const {
    if (uri.empty()) return 0;
    const NamespaceId id = m_schema->namespace_lookup ? m_schema->namespace_lookup(uri) : 0;
    if (id) return id;
    const auto found = m_uri_map.find(uri);
    return found == m_uri_map.end() ? 0 : StaticNamespaceCount() + found->second;
}

UInt32 ParserRootBase::NamespaceIndexOf(StringRef uri) {
    const UInt32 index = FindNamespace(uri);
    // Only the xml namespace is added on demand; another unknown URI still gives 0. The first use
    // adds the entry, later ones find it, so GetNamespaceCount can grow during this call.
    if (index != 0 || uri != StringRef(kXmlNamespaceUri)) return index;
    DeclareNamespace(uri, "xml");
    return FindNamespace(uri);
}

UInt32 ParserRootBase::FindNamespaceByPrefix(StringRef prefix) const {
    for (UInt32 i = 0; i < StaticNamespaceCount(); ++i)
        if (m_schema->namespaces[i].Prefix() == prefix) return i;
    // Dynamic entries are found by the prefix chosen in DeclareNamespace, which may differ from
    // the one in the document.
    const auto found = m_prefix_map.find(prefix);
    return found == m_prefix_map.end() ? 0 : StaticNamespaceCount() + found->second;
}

const NamespaceEntry& ParserRootBase::GetNamespace(UInt32 index) const noexcept {
    if (index < StaticNamespaceCount()) return m_schema->namespaces[index];
    index -= StaticNamespaceCount();
    return index < m_dynamic.size() ? m_dynamic[index] : kEmptyNamespaceEntry;
}

void ParserRootBase::DeclareNamespace(StringRef uri, StringRef prefix) {
    // A URI is recorded once. A schema namespace keeps the schema's prefix, and a dynamic one
    // keeps its first prefix when it is declared again with another.
    if (uri.empty() || FindNamespace(uri) != 0) return;
    if (m_dynamic.size() >= kMaxDynamicNamespaces)
        Common::Report(ParserRootSite("dynamic namespaces < max", __LINE__, "DeclareNamespace"),
                       "XML parse error: more than %u namespaces unknown to the schema", kMaxDynamicNamespaces);
    // The namespace of the prefix xml is bound without a declaration and
    // known to every reader: it keeps its prefix and is never ignorable.
    const bool xml = uri == StringRef(kXmlNamespaceUri);
    std::string chosen = xml ? std::string("xml") : prefix.ToString();
    // If "a" is taken the namespace gets "a_", and the next one declared as "a" gets "a__". A
    // default declaration has no prefix and starts from "u_".
    if (!xml && (prefix.empty() || PrefixTaken(prefix))) {
        if (prefix.empty()) chosen = "u_";
        while (PrefixTaken(StringRef(chosen))) chosen += '_';
    }
    NamespaceEntry entry{};
    // The entry and the keys of both maps are views, so they must refer to the copies in string
    // storage and not to the arguments or the local string.
    const StringRef stored_prefix = InternString(chosen);
    const StringRef stored_uri = InternString(uri);
    entry.prefix = stored_prefix.data();
    entry.prefix_length = stored_prefix.size();
    entry.uri = stored_uri.data();
    entry.uri_length = stored_uri.size();
    entry.ignorable = xml ? 0 : 1;
    // Taken before the append, so it is the position of the new entry; the static count is added
    // only on lookup.
    const UInt32 index = m_dynamic.size();
    m_dynamic.PushBack(entry);
    m_uri_map.emplace(stored_uri, index);
    m_prefix_map.emplace(stored_prefix, index);
}

// A prefix of the schema's is taken too: a document declaring one of them
// for a namespace of its own would otherwise be written back with two
// declarations of one prefix.
bool ParserRootBase::PrefixTaken(StringRef prefix) const {
    if (m_prefix_map.count(prefix)) return true;
    // Starts at 2 because the first two entries are placeholders without a prefix.
    for (UInt32 i = ParserID::kNamespaceMarkupCompatibility; i < StaticNamespaceCount(); ++i)
        if (m_schema->namespaces[i].Prefix() == prefix) return true;
    return false;
}

NamespaceId ParserRootBase::NamespaceAlias(const ParserBranchBase&, NameId, NamespaceId) { return 0; }

// Schema names --------------------------------------------------------------------

NameId ParserRootBase::LookupElementName(StringRef localName) const {
    const NameId id = m_schema->element_name_lookup ? m_schema->element_name_lookup(localName) : 0;
    // An id beyond the name table becomes the unknown name, so the result can index the table
    // whenever that is not empty.
    return id < m_schema->element_name_count ? id : ParserID::kNameUnknown;
}

StringRef ParserRootBase::ElementName(NameId nameId) const noexcept {
    if (nameId >= m_schema->element_name_count || !m_schema->element_names) return {};
    return StringRef(m_schema->element_names[nameId]);
}

const ContentModel* ParserRootBase::GetContentModel(TypeId typeId) const noexcept {
    if (typeId >= m_schema->content_model_count || !m_schema->content_models) return nullptr;
    return m_schema->content_models[typeId];
}

// Element stack -------------------------------------------------------------------

void ParserRootBase::PushElement(ParserBranchBase* element) { m_stack.PushBack(element); }

void ParserRootBase::PopElement() noexcept {
    if (!m_stack.empty()) m_stack.PopBack();
}

// Null means either an empty stack or a null entry pushed for a tag that has no element.
ParserBranchBase* ParserRootBase::TopElement() const noexcept { return m_stack.empty() ? nullptr : m_stack.back(); }

bool ParserRootBase::IsTop(const ParserBranchBase* element) const noexcept {
    return !m_stack.empty() && m_stack.back() == element;
}

// Element storage -----------------------------------------------------------------

ParserBranchBase* ParserRootBase::CreateElement(TypeId typeId, StringRef localName, StringRef uri) {
    if (typeId == ParserID::kTypeUnknown) return Construct<UnknownXML>(localName, uri);
    if (typeId >= m_schema->factory_count || !m_schema->factories[typeId]) return nullptr;
    return m_schema->factories[typeId](*this, typeId, localName, uri);
}

// The runs of the elements of one level list lie in the next one in the same
// order, back to back; a new element's run therefore starts where the run of
// the element before it ends, and an insertion moves the runs of the
// elements after the parent.
ParserBranchBase* ParserRootBase::InsertChild(ParserBranchBase& parent, TypeId typeId, UInt32 index,
                                              StringRef localName, StringRef uri) {
    const UInt32 level = parent.m_children_level;
    if (index > parent.m_child_count)
        Common::Report(ParserRootSite("index <= child count", __LINE__, "InsertChild"),
                       "child index %u beyond the %u children", index, parent.m_child_count);
    // Makes the list for the child and the one below it, where the child's own children will go.
    EnsureLevels(level + 2);
    // Added in 64 bits so that a large start plus index cannot wrap and pass the check below.
    const UInt64 position64 = UInt64{parent.m_children_start} + index;
    if (position64 > m_levels[level].size())
        Common::ReportText(ParserRootSite("position <= level size", __LINE__, "InsertChild"),
                           "children run outside its level list");
    const UInt32 position = static_cast<UInt32>(position64);

    // Created before the list is touched, so a type that cannot be made leaves every run as it
    // was.
    ParserBranchBase* child = CreateElement(typeId, localName, uri);
    if (!child) return nullptr;
    try {
        LevelList& list = m_levels[level];
        // The list grows by an empty slot and the tail shifts into it from the end: inserting X at
        // position 1 of A, B, C gives A, X, B, C.
        list.PushBack(nullptr);
        for (UInt32 i = list.size() - 1; i > position; --i) list[i] = list[i - 1];
        list[position] = child;
    } catch (...) {
        child->~ParserBranchBase();
        throw;
    }
    // Every element after the parent in its own level list has its run
    // moved, those without children too: an empty run at the end of the
    // list starts where the new child now is, and would take it for its own
    // at its first child. Reading appends to the last element, so the
    // search from the end finds the parent at once.
    if (level >= 1) {
        LevelList& owners = m_levels[level - 1];
        UInt32 i = owners.size();
        while (i > 0 && owners[i - 1] != &parent) --i;
        // Say P has start 0 and 2 children, and Q after it has start 2. A third child of P goes to
        // position 2, so Q's start becomes 3. The loop begins just after the parent, whose own
        // start stays. If the parent is not found, nothing moves.
        for (; i > 0 && i < owners.size(); ++i)
            if (owners[i]) ++owners[i]->m_children_start;
    }
    child->m_children_level = level + 1;
    // Replaces the place guessed by the constructor. The element before may belong to another
    // parent: with start 4 and 3 children, it puts the new run at 7. The new run is empty, so the
    // next level needs no shift.
    if (position == 0) {
        child->m_children_start = 0;
    } else {
        const ParserBranchBase* before = m_levels[level][position - 1];
        child->m_children_start = before ? before->m_children_start + before->m_child_count : 0;
    }
    return child;
}

// Reading -----------------------------------------------------------------------

bool ParserRootBase::Parse(std::unique_ptr<Filters::Filter> input) {
    while (Depth() > 1) PopElement();
    if (Depth() == 0) PushElement(m_document_node);
    // Text left over from a parse that stopped midway must not reach the new document. The tree
    // and the namespace table are kept.
    m_text.Clear();
    return XMLCallbackParser::Parse(std::move(input));
}

void ParserRootBase::StartElement(StringRef uri, StringRef localName, AttributeList attributes) {
    if (m_observer) m_observer(uri, localName, attributes);
    // Must come before StartChild: the text belongs to the element still on top and precedes the
    // new child.
    if (!m_text.empty()) FlushText(uri, false);
    ParserBranchBase* top = TopElement();
    if (top) {
        top->StartChild(uri, localName, attributes);
    } else {
        PushElement(nullptr);  // popped by the matching end tag
    }
}

void ParserRootBase::EndElement(StringRef rawName) {
    if (!m_text.empty()) {
        // The raw name is the URI, the separator and the local name; without a separator the
        // namespace is empty. The flush must come before the pop, while the closing element is
        // still on top.
        const UInt32 at = rawName.RFind(kNamespaceSeparator);
        FlushText(at == StringRef::npos ? StringRef() : rawName.SubStr(0, at), true);
    }
    PopElement();
}

void ParserRootBase::CharacterData(StringRef text) {
    if (text.empty()) return;
    // Pieces of text are joined until the next tag, so whitespace is handled on the whole. The sum
    // is 64-bit so it cannot wrap, and the check precedes the append, leaving the buffer unchanged
    // on failure.
    const UInt64 length = UInt64{m_text.size()} + text.size();
    if (length > GetLimits().max_bytes || length > 0xFFFFF000u)
        Common::ReportText<StorageCapacityException>(
            ParserRootSite("HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", __LINE__, "GrowHeapArray"),
            "required buffer exceeds maximum size");
    m_text.AppendBytes(text.data(), text.size());
}

void ParserRootBase::FlushText(StringRef uri, bool atEnd) {
    ParserBranchBase* element = TopElement();
    if (!element) {
        m_text.Clear();
        return;
    }
    // The flag can come from an enclosing element, so an element without the attribute in its own
    // tag is handed it once text arrives.
    if (element->PreservesSpace()) element->SetAttribute(kXmlNamespaceUri, "space", "preserve");
    char* bytes = reinterpret_cast<char*>(m_text.data());
    StringRef text(bytes, m_text.size());
    // The URI is that of the tag that ended the text. Newlines become spaces in every case, tabs
    // only without preserve. The bytes are changed in place, so the length and the view stay
    // valid.
    if (uri == StringRef(kWordprocessingMLUri)) {
        const bool preserve = element->PreservesSpace();
        for (UInt32 i = 0; i < m_text.size(); ++i) {
            const char c = bytes[i];
            if (c == '\n' || c == '\r' || (!preserve && c == '\t')) bytes[i] = ' ';
        }
        if (!preserve) {
            // Leading spaces go only before the first child and trailing ones only at the end tag,
            // so spaces next to child elements stay. A newline, "a", a tab, "b" and a space, alone
            // in an element, end as "a b".
            if (element->GetChildCount() == 0) text = text.TrimLeft(" ");
            if (atEnd) text = text.TrimRight(" ");
        }
    }
    // The view points into the buffer, which is emptied next and reused. Text trimmed down to
    // nothing is still passed on.
    element->ReceiveText(text);
    m_text.Resize(0);
}

}  // namespace kzr::XML
