// Writing a binding tree as UTF-8 XML: the declaration, then the document
// element with every namespace the tree uses declared on it, without
// indentation or line breaks of its own.
#include <algorithm>
#include <vector>

#include "Common/Exception.h"
#include "Common/StringStream.h"
#include "Filters/FilterWriter.h"
#include "XMLParserGen/ParserRoot.h"

namespace kzr::XML {

namespace {

constexpr const char* kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
// Flags of the used-namespace array.
constexpr UInt8 kNamespaceUsed = 1;
// Used by a prefixed attribute: the default namespace then also needs its
// prefix declared.
constexpr UInt8 kNamespacePrefixUsed = 2;

void MarkNamespace(UInt8* used, UInt32 count, UInt32 index, UInt8 flags) {
    if (index < count) used[index] |= flags;
}

// Characters that XML 1.0 cannot carry at all (every control character but
// tab, LF and CR) are written as U+FFFD, so that the output stays readable.
bool NotInXml(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

// CR is written as a reference in both modes: a parser turns a CR of the
// text into LF, and one of an attribute value into a space.
const char* WriterEntity(unsigned char c, bool attributeMode) {
    switch (c) {
        case '<':
            return "&lt;";
        case '&':
            return "&amp;";
        case '"':
            return attributeMode ? "&quot;" : nullptr;
        case '\n':
            return attributeMode ? "&#xA;" : nullptr;
        case '\t':
            return attributeMode ? "&#x9;" : nullptr;
        case '\r':
            return "&#xD;";
        case '>':
            return attributeMode ? nullptr : "&gt;";
        default:
            return NotInXml(c) ? "\xEF\xBF\xBD" : nullptr;
    }
}

}  // namespace

void WriteEscaped(Filters::FilterWriter& out, StringRef text, bool attributeMode) {
    const char* run = text.data();
    const char* end = text.end();
    for (const char* at = run; at != end; ++at) {
        const char* entity = WriterEntity(static_cast<unsigned char>(*at), attributeMode);
        if (!entity) continue;
        if (at != run) out.WriteStringRef(StringRef(run, at));
        out.WriteString(entity);
        run = at + 1;
    }
    if (run != end) out.WriteStringRef(StringRef(run, end));
}

void ParserRootBase::Write(Filters::FilterWriter& out, NamespaceId defaultNamespace) {
    const ChildSpan documentElements = GetLevel(0);
    if (documentElements.empty() || !documentElements[0]) return;
    out.WriteString(kXmlDeclaration);
    WriteElement(out, *documentElements[0], true, defaultNamespace);
    out.Flush();
}

UInt32 ParserRootBase::WrittenNamespace(const ParserBranchBase& element) const noexcept {
    if (element.GetTypeId() == ParserID::kTypeUnknown) return static_cast<const UnknownXML&>(element).GetNamespaceIndex();
    const NamespaceId ns = element.GetNamespaceId();
    return ns < StaticNamespaceCount() ? ns : 0;
}

void ParserRootBase::WriteQualifiedName(Filters::FilterWriter& out, const ParserBranchBase& element,
                                        UInt32 scope) const {
    const UInt32 ns = WrittenNamespace(element);
    if (ns != 0 && ns != scope) {
        out.WriteStringRef(GetNamespace(ns).Prefix());
        out.WriteUChar(':');
    }
    out.WriteStringRef(element.GetName());
}

// The default namespace is declared on the document element only when that
// element is in it; otherwise it is declared with its prefix like any other,
// so that an element in no namespace is never taken for one in it.
void ParserRootBase::WriteElement(Filters::FilterWriter& out, const ParserBranchBase& element, bool isDocumentElement,
                                  NamespaceId defaultNamespace) {
    if (!isDocumentElement || element.GetTypeId() == ParserID::kTypeText) {
        WriteElementInScope(out, element, defaultNamespace, defaultNamespace);
        return;
    }
    const UInt32 scope = WrittenNamespace(element) == defaultNamespace ? defaultNamespace : 0;
    FlexVector<ParserBranchBase*, 16> scratch;
    const ChildSpan children = ChildrenInWriteOrder(element, scratch);
    out.WriteUChar('<');
    WriteQualifiedName(out, element, scope);
    // Its own mc:Ignorable goes into the one the declarations end with.
    StringRef ownIgnorable;
    if (element.GetMarkupIgnorable(ownIgnorable))
        element.WriteAttributesWithoutIgnorable(out);
    else
        element.WriteAttributes(out);
    WriteNamespaceDeclarations(out, static_cast<NamespaceId>(scope), ownIgnorable);
    if (children.empty() && !element.HasSimpleContentValue()) {
        out.WriteStringRef("/>");
        return;
    }
    out.WriteUChar('>');
    element.WriteSimpleContent(out);
    for (const ParserBranchBase* child : children)
        if (child) WriteElementInScope(out, *child, static_cast<NamespaceId>(scope), scope);
    out.WriteStringRef("</");
    WriteQualifiedName(out, element, scope);
    out.WriteUChar('>');
}

// `scope` is what unprefixed names stand for at this element's place: the
// default namespace, or none below an element in no namespace, which
// undeclares the default (xmlns=""); an element of the default namespace
// below such a one declares it again.
void ParserRootBase::WriteElementInScope(Filters::FilterWriter& out, const ParserBranchBase& element,
                                         NamespaceId defaultNamespace, UInt32 scope) {
    if (element.GetTypeId() == ParserID::kTypeText) {
        element.WriteSimpleContent(out);
        return;
    }
    const UInt32 ns = WrittenNamespace(element);
    UInt32 inner = scope;
    if (ns == 0 && scope != 0) inner = 0;
    if (ns != 0 && ns == defaultNamespace) inner = ns;
    FlexVector<ParserBranchBase*, 16> scratch;
    const ChildSpan children = ChildrenInWriteOrder(element, scratch);
    out.WriteUChar('<');
    WriteQualifiedName(out, element, inner);
    element.WriteAttributes(out);
    if (inner != scope) {
        out.WriteStringRef(" xmlns=\"");
        if (inner != 0) out.WriteStringRef(GetNamespace(inner).Uri());
        out.WriteUChar('"');
    }
    if (children.empty() && !element.HasSimpleContentValue()) {
        out.WriteStringRef("/>");
        return;
    }
    out.WriteUChar('>');
    element.WriteSimpleContent(out);
    for (const ParserBranchBase* child : children)
        if (child) WriteElementInScope(out, *child, defaultNamespace, inner);
    out.WriteStringRef("</");
    WriteQualifiedName(out, element, inner);
    out.WriteUChar('>');
}

void ParserRootBase::CollectUsedNamespaces(const ParserBranchBase& element, UInt8* used) const {
    const UInt32 count = GetNamespaceCount();
    MarkNamespace(used, count, element.GetNamespaceId(), kNamespaceUsed);
    if (element.GetTypeId() == ParserID::kTypeUnknown) {
        const auto& unknown = static_cast<const UnknownXML&>(element);
        MarkNamespace(used, count, unknown.GetNamespaceIndex(), kNamespaceUsed);
        for (const UnknownXML::Attribute& a : unknown.GetAttributes())
            MarkNamespace(used, count, a.namespace_index, kNamespaceUsed | kNamespacePrefixUsed);
    } else {
        auto& self = const_cast<ParserBranchBase&>(element);
        for (const AttributeDescriptor& d : element.GetAttributeTable()) {
            if (!d.type || !d.member) continue;
            const void* member = d.member(self);
            if (!HasValue(member, *d.type)) continue;
            if (d.qualified) MarkNamespace(used, count, d.namespace_id, kNamespaceUsed | kNamespacePrefixUsed);
            if (d.namespace_id == ParserID::kNamespaceMarkupCompatibility && d.Name() == StringRef("Requires") &&
                d.type->kind == ValueKind::e_string) {
                for (StringRef token : static_cast<const StringValue*>(member)->text.Split(' '))
                    if (!token.empty()) MarkNamespace(used, count, FindNamespaceByPrefix(token), kNamespaceUsed);
            }
        }
    }
    for (const ParserBranchBase* child : element.GetChildren())
        if (child) CollectUsedNamespaces(*child, used);
}

void ParserRootBase::IgnorableList(const UInt8* used, iStringStream& out) const {
    bool first = true;
    for (UInt32 i = 0; i < GetNamespaceCount(); ++i) {
        if (!used[i] || !GetNamespace(i).ignorable) continue;
        if (!first) out.Write(" ");
        out.Write(GetNamespace(i).Prefix());
        first = false;
    }
}

void ParserRootBase::WriteNamespaceDeclarations(Filters::FilterWriter& out, NamespaceId defaultNamespace) {
    WriteNamespaceDeclarations(out, defaultNamespace, StringRef());
}

void ParserRootBase::WriteNamespaceDeclarations(Filters::FilterWriter& out, NamespaceId defaultNamespace,
                                                StringRef ownIgnorable) {
    const ChildSpan documentElements = GetLevel(0);
    if (documentElements.empty() || !documentElements[0]) return;
    const UInt32 count = GetNamespaceCount();
    std::vector<UInt8> used(count, 0);
    CollectUsedNamespaces(*documentElements[0], used.data());
    FlexStringStream<128> ignorable;
    ignorable.Write(ownIgnorable);
    {
        FlexStringStream<128> ours;
        IgnorableList(used.data(), ours);
        for (StringRef prefix : ours.GetStringRef().Split(' ')) {
            if (prefix.empty()) continue;
            bool listed = false;
            for (StringRef token : ownIgnorable.Split(' ')) listed = listed || token == prefix;
            if (listed) continue;
            if (!ignorable.empty()) ignorable.Write(" ");
            ignorable.Write(prefix);
        }
    }
    if (!ignorable.empty()) MarkNamespace(used.data(), count, ParserID::kNamespaceMarkupCompatibility, kNamespaceUsed);

    const StringRef xmlUri(kXmlNamespaceUri);
    for (UInt32 i = 2; i < count; ++i) {
        if (!used[i]) continue;
        const NamespaceEntry& entry = GetNamespace(i);
        if (entry.Uri() == xmlUri) continue;
        const bool isDefault = i == defaultNamespace;
        if (isDefault) {
            out.WriteStringRef(" xmlns=\"");
            out.WriteStringRef(entry.Uri());
            out.WriteUChar('"');
        }
        // A prefixed attribute in the default namespace needs the prefix too.
        if (!isDefault || ((used[i] & kNamespacePrefixUsed) && !entry.Prefix().empty())) {
            out.WriteStringRef(" xmlns:");
            out.WriteStringRef(entry.Prefix());
            out.WriteStringRef("=\"");
            out.WriteStringRef(entry.Uri());
            out.WriteUChar('"');
        }
    }
    if (!ignorable.empty()) {
        out.WriteUChar(' ');
        out.WriteStringRef(GetNamespace(ParserID::kNamespaceMarkupCompatibility).Prefix());
        out.WriteStringRef(":Ignorable=\"");
        WriteEscaped(out, ignorable.GetStringRef(), true);
        out.WriteUChar('"');
    }
}

ChildSpan ParserRootBase::ChildrenInWriteOrder(const ParserBranchBase& element,
                                               FlexVector<ParserBranchBase*, 16>& scratch) const {
    const ChildSpan children = element.GetChildren();
    if (children.count < 2 || !element.KeepsSchemaOrder()) return children;
    auto named = [](const ParserBranchBase* e) { return e && e->GetNameId() != 0; };
    bool outOfOrder = false;
    for (UInt32 i = 0; i + 1 < children.count && !outOfOrder; ++i) {
        if (!named(children[i]) || !named(children[i + 1])) continue;
        const UInt8 first = element.ChildOrder(*children[i]);
        outOfOrder = first != 0 && element.ChildOrder(*children[i + 1]) < first;
    }
    if (!outOfOrder) return children;

    // Named children are sorted among the places that named children hold;
    // text nodes and unknown names keep theirs.
    struct Keyed {
        UInt8 order;
        ParserBranchBase* element;
    };
    std::vector<Keyed> keyed;
    scratch.Clear();
    for (ParserBranchBase* child : children) {
        scratch.PushBack(child);
        if (named(child)) keyed.push_back(Keyed{element.ChildOrder(*child), child});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.order < b.order; });
    UInt32 next = 0;
    for (UInt32 i = 0; i < scratch.size(); ++i)
        if (named(scratch[i])) scratch[i] = keyed[next++].element;
    return ChildSpan{scratch.data(), scratch.size()};
}

}  // namespace kzr::XML
