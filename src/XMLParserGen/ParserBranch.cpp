/*
 * Builds, edits and writes the elements of an XML tree whose shape comes from content-model and
 * attribute tables. An element keeps no child list of its own, just a level, a start index and a
 * count into arrays that the root holds per depth, so it must be constructed while its parent is
 * on top of the root's element stack. Start tags and building calls meet in the root's
 * InsertChild. Text and attributes pass through descriptors into typed members, and the writers
 * read them back the same way. A tag that no table knows becomes an UnknownXML, which keeps its
 * attributes as strings.
 */
#include "XMLParserGen/ParserBranch.h"

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "XMLParserGen/ParserRoot.h"

namespace kzr::XML {

namespace {

const ParticleMatch kNoParticle{};

// Tries the model's own particles first, then its groups depth first, and returns the first match.
// Namespace 0 and kTypeAny act as wildcards. Offsets of enclosing groups add up on the way down: a
// particle of order 2 in a group of offset 3, itself in a group of offset 4, is reported with
// order 4 + 3 + 2 = 9.
ParticleMatch FindParticleIn(const ContentModel* model, NameId nameId, NamespaceId namespaceId, TypeId typeId,
                             UInt8 offset, UInt32 depth) {
    // The limit ends the recursion even if groups refer back to each other; a branch cut off here
    // counts as no match.
    if (!model || depth > kMaxContentGroupDepth) return kNoParticle;
    for (UInt32 i = 0; i < model->particle_count; ++i) {
        const Particle& p = model->particles[i];
        if (p.name_id != nameId) continue;
        if (namespaceId != 0 && p.namespace_id != namespaceId) continue;
        if (typeId != ParserID::kTypeAny && p.type_id != typeId) continue;
        return ParticleMatch{&p, static_cast<UInt8>(p.order + offset)};
    }
    for (UInt32 i = 0; i < model->group_count; ++i) {
        const ContentGroup& g = model->groups[i];
        const ParticleMatch found = FindParticleIn(g.model, nameId, namespaceId, typeId,
                                                   static_cast<UInt8>(offset + g.order_offset), depth + 1);
        if (found) return found;
    }
    return kNoParticle;
}

// Called with descriptor namespace ids and with root namespace indexes alike, so the constant has
// to mean the same namespace in both.
bool IsMarkupIgnorable(UInt32 namespaceIndex, StringRef localName) {
    return namespaceIndex == ParserID::kNamespaceMarkupCompatibility && localName == StringRef("Ignorable");
}

bool IsXmlSpacePreserve(const AttributeRecord& a) {
    return a.uri == StringRef(kXmlNamespaceUri) && a.local_name == StringRef("space") &&
           a.value == StringRef("preserve");
}

}  // namespace

// The depth is read before this element is pushed, so it counts the ancestors and is also the
// index of the level its children go to: 0 for the document element, 1 for its children.
ParserBranchBase::ParserBranchBase(ParserRootBase* root)
    : m_root(root), m_children_level(root ? root->Depth() : 0), m_children_start(0) {
    if (!root) return;
    // Entries already on that level belong to other parents; this element's run begins behind
    // them.
    m_children_start = root->LevelSize(m_children_level);
    const ParserBranchBase* top = root->TopElement();
    // The top element is the parent. The flag is copied, so a later change in the parent does not
    // reach children that exist already.
    m_preserve_space = top ? top->m_preserve_space : 0;
}

// Ends the children in reverse order, each ending its own in turn. The explicit destructor call
// releases no memory of the child objects.
ParserBranchBase::~ParserBranchBase() {
    if (!m_root || m_child_count == 0) return;
    const ChildSpan level = m_root->GetLevel(m_children_level);
    if (m_children_start >= level.count) return;
    // Clamps the run to a level that has become shorter. With start 4, 3 children and 6 entries,
    // end is 6, and entries 5 and 4 are destroyed. The check above keeps the subtraction from
    // wrapping.
    const UInt32 end = level.count - m_children_start < m_child_count ? level.count : m_children_start + m_child_count;
    for (UInt32 i = end; i-- > m_children_start;) {
        if (ParserBranchBase* child = level.items[i]) child->~ParserBranchBase();
    }
}

// With these defaults attributes and text are dropped and nothing is written for them; element
// classes override what they support.
AttributeTable ParserBranchBase::GetAttributeTable() const { return {}; }
TypeId ParserBranchBase::GetTypeId() const { return ParserID::kTypeAny; }
const SimpleContentDescriptor* ParserBranchBase::GetSimpleContent() const { return nullptr; }
bool ParserBranchBase::KeepsSchemaOrder() const { return false; }

// A non-null answer implies that GetSimpleContent() and its type are non-null too, which the
// callers rely on when they dereference them. The cast is there because the accessor takes a
// non-const element.
void* ParserBranchBase::SimpleContentMember() const {
    const SimpleContentDescriptor* content = GetSimpleContent();
    if (!content || !content->type || !content->member) return nullptr;
    return content->member(const_cast<ParserBranchBase&>(*this));
}

void ParserBranchBase::ReceiveText(StringRef text) {
    const SimpleContentDescriptor* content = GetSimpleContent();
    void* member = SimpleContentMember();
    if (member) SetValueFromText(member, *content->type, text, m_root);
}

// A nonzero id must match exactly. Id 0 finds descriptors without a namespace and those written
// without a prefix, because an unprefixed XML attribute belongs to no namespace even if the schema
// assigns it one.
const AttributeDescriptor* ParserBranchBase::FindAttributeDescriptor(StringRef localName,
                                                                     NamespaceId namespaceId) const {
    for (const AttributeDescriptor& d : GetAttributeTable()) {
        if (d.Name() != localName) continue;
        if (namespaceId != 0 ? d.namespace_id == namespaceId : (d.namespace_id == 0 || d.qualified == 0)) return &d;
    }
    return nullptr;
}

void ParserBranchBase::SetTypedAttribute(StringRef uri, StringRef localName, StringRef value) {
    const NamespaceId ns = m_root ? m_root->NamespaceIdOf(uri) : 0;
    const AttributeDescriptor* d = FindAttributeDescriptor(localName, ns);
    // An attribute the table does not describe is dropped without an error.
    if (!d || !d->type || !d->member) return;
    SetValueFromText(d->member(*this), *d->type, value, m_root);
}

void ParserBranchBase::SetAttribute(StringRef uri, StringRef localName, StringRef value) {
    SetTypedAttribute(uri, localName, value);
}

void ParserBranchBase::WriteAttributes(Filters::FilterWriter& out) const { WriteTypedAttributes(out, false); }

// Output follows the table, not the order in which attributes were set, and unset members are left
// out.
void ParserBranchBase::WriteTypedAttributes(Filters::FilterWriter& out, bool skipIgnorable) const {
    auto& self = const_cast<ParserBranchBase&>(*this);
    for (const AttributeDescriptor& d : GetAttributeTable()) {
        if (!d.type || !d.member) continue;
        if (skipIgnorable && IsMarkupIgnorable(d.namespace_id, d.Name())) continue;
        const void* member = d.member(self);
        if (!HasValue(member, *d.type)) continue;
        out.WriteUChar(' ');
        if (d.qualified) {
            out.WriteStringRef(m_root->GetNamespace(d.namespace_id).Prefix());
            out.WriteUChar(':');
        }
        out.WriteStringRef(d.Name());
        out.WriteStringRef("=\"");
        WriteValue(member, *d.type, out, true);
        out.WriteUChar('"');
    }
}

// This element's accessors are applied to both objects, so source must be of the same class.
// Members unset in source keep their present value here.
void ParserBranchBase::CopyAttributesFrom(const ParserBranchBase& source) {
    auto& from = const_cast<ParserBranchBase&>(source);
    for (const AttributeDescriptor& d : GetAttributeTable()) {
        if (!d.type || !d.member) continue;
        const void* theirs = d.member(from);
        if (!HasValue(theirs, *d.type)) continue;
        void* mine = d.member(*this);
        CopyValue(mine, *d.type, theirs, m_root);
        // Requires lists namespace prefixes, and a prefix has meaning just within its own root.
        // Each one listed is resolved in the source's root and its URI declared in this one, or
        // the copied text could name prefixes unknown here.
        if (d.namespace_id != ParserID::kNamespaceMarkupCompatibility || d.Name() != StringRef("Requires")) continue;
        if (d.type->kind != ValueKind::e_string || !source.m_root || !m_root) continue;
        const StringRef list = static_cast<const StringValue*>(theirs)->text;
        for (StringRef token : list.Split(' ')) {
            if (token.empty()) continue;
            const UInt32 index = source.m_root->FindNamespaceByPrefix(token);
            if (index == 0) continue;
            const NamespaceEntry& entry = source.m_root->GetNamespace(index);
            m_root->DeclareNamespace(entry.Uri(), entry.Prefix());
        }
    }
}

StringRef ParserBranchBase::GetName() const { return m_root ? m_root->ElementName(m_name_id) : StringRef(); }

ChildSpan ParserBranchBase::GetChildren() const {
    if (!m_root || m_child_count == 0) return {};
    const ChildSpan level = m_root->GetLevel(m_children_level);
    // A level too short for the whole run gives an empty span, not a partial one. Otherwise start
    // 4 and count 3 give entries 4 to 6.
    if (m_children_start >= level.count || level.count - m_children_start < m_child_count) return {};
    return ChildSpan{level.items + m_children_start, m_child_count};
}

ParticleMatch ParserBranchBase::FindParticle(NameId nameId, NamespaceId namespaceId, TypeId typeId) const {
    if (!m_root) return kNoParticle;
    return FindParticleIn(m_root->GetContentModel(GetTypeId()), nameId, namespaceId, typeId, 0, 0);
}

// Creates the child but does not count it: m_child_count serves as the new child's index, and the
// caller raises it after success.
ParserBranchBase* ParserBranchBase::CreateChildForTag(NameId nameId, NamespaceId namespaceId, StringRef localName,
                                                      StringRef uri) {
    ParticleMatch found = FindParticle(nameId, namespaceId, ParserID::kTypeAny);
    if (!found) {
        // Second try under the namespace id the root offers as an equivalent; 0 means there is
        // none.
        const NamespaceId alias = m_root->NamespaceAlias(*this, nameId, namespaceId);
        if (alias != 0) found = FindParticle(nameId, alias, ParserID::kTypeAny);
    }
    if (found) {
        ParserBranchBase* child = m_root->InsertChild(*this, found.particle->type_id, m_child_count, {}, {});
        if (child) {
            // The ids come from the particle, not the tag, so an element found through an alias is
            // stored under the schema's namespace.
            child->m_name_id = found.particle->name_id;
            child->m_namespace_id = found.particle->namespace_id;
            return child;
        }
    }
    // Reached when no particle matches and also when the typed insertion returned null.
    ParserBranchBase* child = m_root->InsertChild(*this, ParserID::kTypeUnknown, m_child_count, localName, uri);
    if (child) {
        child->m_namespace_id = namespaceId;
        child->m_name_id = m_root->LookupElementName(localName);
    }
    return child;
}

// Works in two steps. Called on the top element, it creates the child and calls StartChild on it;
// the child is not on top yet, so that call takes the first branch, pushing the child and applying
// its attributes.
void ParserBranchBase::StartChild(StringRef uri, StringRef localName, AttributeList attributes) {
    if (!m_root->IsTop(this)) {
        m_root->PushElement(this);
        ApplyAttributes(attributes);
        return;
    }
    const NamespaceId ns = m_root->NamespaceIdOf(uri);
    const NameId name = m_root->LookupElementName(localName);
    ParserBranchBase* child = CreateChildForTag(name, ns, localName, uri);
    if (!child) {
        m_root->PushElement(nullptr);  // not represented; the end tag pops it
        return;
    }
    ++m_child_count;
    child->StartChild(uri, localName, attributes);
}

void ParserBranchBase::ApplyAttributes(AttributeList attributes) {
    for (const AttributeRecord& a : attributes) {
        // Set before the element has children, so those created later inherit it in their
        // constructor.
        if (IsXmlSpacePreserve(a)) m_preserve_space = 1;
        SetAttribute(a.uri, a.local_name, a.value);
    }
}

// The stack holds the path to the element most recently worked on; when the
// entry at this element's depth is another element (a tree built out of
// document order), it is replaced.
void ParserBranchBase::MakeTop() {
    // The depth at which this element is the top entry: the constructor saw m_children_level
    // entries, and the element itself adds one.
    const UInt32 want = m_children_level + 1;
    while (m_root->Depth() > want) m_root->PopElement();
    // Descends along the last child of each level. At depth 1 the candidate is the last entry of
    // level 0; an empty level pushes null to keep the depth right.
    while (m_root->Depth() < want) {
        const ChildSpan level = m_root->GetLevel(m_root->Depth() - 1);
        m_root->PushElement(level.empty() ? nullptr : level.items[level.count - 1]);
    }
    if (!m_root->IsTop(this)) {
        m_root->PopElement();
        m_root->PushElement(this);
    }
}

// Namespace 0 lets the name and type alone choose the particle. A child the content model does not
// allow gives null and leaves the stack as it was.
ParserBranchBase* ParserBranchBase::AppendChild(NameId nameId, TypeId typeId) {
    const ParticleMatch found = FindParticle(nameId, 0, typeId);
    if (!found) return nullptr;
    // Must come before InsertChild, as the child's constructor takes its level and whitespace flag
    // from the stack.
    MakeTop();
    ParserBranchBase* child = m_root->InsertChild(*this, found.particle->type_id, m_child_count, {}, {});
    if (!child) return nullptr;
    child->m_name_id = found.particle->name_id;
    child->m_namespace_id = found.particle->namespace_id;
    ++m_child_count;
    // The new child stays on top, ready to receive children of its own.
    m_root->PushElement(child);
    return child;
}

void ParserBranchBase::SetText(StringRef text) {
    ReceiveText(text);
    // Text with a space at either end or a tab anywhere also sets xml:space to preserve, if the
    // type has that attribute: " a" does, "a b" does not.
    if (!(text.StartsWith(' ') || text.EndsWith(' ') || text.Contains('\t'))) return;
    const AttributeDescriptor* d = FindAttributeDescriptor("space", m_root->NamespaceIdOf(kXmlNamespaceUri));
    if (d && d->type && d->member) SetValueFromText(d->member(*this), *d->type, "preserve", m_root);
}

// Follows first children through compatibility wrappers. For an AlternateContent with a Choice
// around an element of order 4, two steps lead to that element and the answer is 4. An element
// without a particle gives 0, the same as a true order of 0.
UInt8 ParserBranchBase::ChildOrder(const ParserBranchBase& child) const {
    const ParserBranchBase* at = &child;
    // An element of the markup-compatibility namespace stands for its content.
    for (UInt32 depth = 0; at->m_namespace_id == ParserID::kNamespaceMarkupCompatibility && at->m_child_count > 0;
         ++depth) {
        const ChildSpan children = at->GetChildren();
        if (children.empty() || !children[0] || depth > kMaxXmlDepth) break;
        at = children[0];
    }
    const ParticleMatch found = FindParticle(at->m_name_id, at->m_namespace_id, ParserID::kTypeAny);
    return found ? found.order : 0;
}

// The type id decides the cast, so a class reporting kTypeUnknown must be an UnknownXML. On false,
// value is left untouched.
bool ParserBranchBase::GetMarkupIgnorable(StringRef& value) const {
    if (GetTypeId() == ParserID::kTypeUnknown) {
        for (const UnknownXML::Attribute& a : static_cast<const UnknownXML&>(*this).GetAttributes()) {
            if (!IsMarkupIgnorable(a.namespace_index, a.local_name)) continue;
            value = a.value;
            return true;
        }
        return false;
    }
    auto& self = const_cast<ParserBranchBase&>(*this);
    for (const AttributeDescriptor& d : GetAttributeTable()) {
        if (!d.type || !d.member || d.type->kind != ValueKind::e_string) continue;
        if (!IsMarkupIgnorable(d.namespace_id, d.Name())) continue;
        const auto* member = static_cast<const StringValue*>(d.member(self));
        if (!HasValue(member, *d.type)) return false;
        value = member->text;
        return true;
    }
    return false;
}

void ParserBranchBase::WriteAttributesWithoutIgnorable(Filters::FilterWriter& out) const {
    if (GetTypeId() == ParserID::kTypeUnknown)
        static_cast<const UnknownXML&>(*this).WriteRecords(out, true);
    else
        WriteTypedAttributes(out, true);
}

bool ParserBranchBase::HasSimpleContentValue() const {
    const void* member = SimpleContentMember();
    return member && HasValue(member, *GetSimpleContent()->type);
}

void ParserBranchBase::WriteSimpleContent(Filters::FilterWriter& out) const {
    const void* member = SimpleContentMember();
    // The last argument is false for element content, where the attribute writer passes true for
    // text inside quotes.
    if (member && HasValue(member, *GetSimpleContent()->type)) WriteValue(member, *GetSimpleContent()->type, out, false);
}

// Mixed content ---------------------------------------------------------------------

void MixedParserBranch::ReceiveText(StringRef text) {
    // A parser may deliver one run of text in pieces. If the last child is a text node the piece
    // is joined to it, so "ab" and "cd" become one node "abcd"; after an element child a new node
    // begins.
    const ChildSpan children = GetChildren();
    if (!children.empty()) {
        ParserBranchBase* last = children[children.count - 1];
        if (last && last->GetTypeId() == ParserID::kTypeText) {
            StringValue& value = static_cast<InnerText*>(last)->GetValue();
            FlexVector<char, 128> joined;
            joined.AppendBytes(value.text.data(), value.text.size());
            joined.AppendBytes(text.data(), text.size());
            // The joined characters sit in a local buffer, so the root must intern them before the
            // value refers to them.
            SetStringRef(value, m_root->InternString(StringRef(joined.data(), joined.size())));
            return;
        }
    }
    // Puts this element on top so that the text node is constructed at the right level. The node
    // itself is not pushed.
    MakeTop();
    ParserBranchBase* node = m_root->InsertChild(*this, ParserID::kTypeText, m_child_count, {}, {});
    if (!node) return;
    ++m_child_count;
    node->ReceiveText(text);
}

// Unknown elements ---------------------------------------------------------------------

UnknownXML::UnknownXML(ParserRootBase* root, StringRef localName, StringRef uri)
    : MixedParserBranch(root),
      m_local_name(root ? root->InternString(localName) : localName),
      m_namespace_index(root ? root->NamespaceIndexOf(uri) : 0) {}

UnknownXML::~UnknownXML() = default;

// Setting the same namespace and name again replaces the value in place, so no attribute is
// written twice and the order of first setting is kept.
void UnknownXML::SetAttribute(StringRef uri, StringRef localName, StringRef value) {
    const UInt32 ns = m_root->NamespaceIndexOf(uri);
    for (Attribute& a : m_attributes) {
        if (a.namespace_index == ns && a.local_name == localName) {
            a.value = m_root->InternString(value);
            return;
        }
    }
    m_attributes.PushBack(Attribute{m_root->InternString(localName), m_root->InternString(value), ns});
}

void UnknownXML::WriteAttributes(Filters::FilterWriter& out) const { WriteRecords(out, false); }

void UnknownXML::WriteRecords(Filters::FilterWriter& out, bool skipIgnorable) const {
    for (const Attribute& a : m_attributes) {
        if (skipIgnorable && IsMarkupIgnorable(a.namespace_index, a.local_name)) continue;
        out.WriteUChar(' ');
        if (a.namespace_index != 0) {
            out.WriteStringRef(m_root->GetNamespace(a.namespace_index).Prefix());
            out.WriteUChar(':');
        }
        out.WriteStringRef(a.local_name);
        out.WriteStringRef("=\"");
        WriteEscaped(out, a.value, true);
        out.WriteUChar('"');
    }
}

void UnknownXML::CopyAttributesFrom(const ParserBranchBase& source) {
    if (source.GetTypeId() != ParserID::kTypeUnknown) return;
    const auto& from = static_cast<const UnknownXML&>(source);
    // Namespace indexes belong to one root, so each attribute travels by URI and gets its index
    // anew here.
    for (const Attribute& a : from.m_attributes)
        SetAttribute(from.m_root->GetNamespace(a.namespace_index).Uri(), a.local_name, a.value);
}

}  // namespace kzr::XML
