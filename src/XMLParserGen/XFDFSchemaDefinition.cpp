#include "XMLParserGen/XFDFSchemaDefinition.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "Common/XMLUtils.h"
#include "XMLParserGen/ParserBranch.h"
#include "XMLParserGen/ParserRoot.h"
#include "XMLParserGen/ValueKinds.h"
#include "XMLParserGen/XFDFElements.h"
#include "XMLParserGen/XFDFSchema.h"

namespace kzr::XFDF {

namespace {

using XML::ContentModel;
using XML::Particle;
using XML::SimpleTypeDescriptor;
using XML::ValueKind;

constexpr char kXsdXmlNamespace[] = "http://www.w3.org/XML/1998/namespace";

// What the XFDF export writes beyond the binding's members. Its walk writes
// any entry an annotation has, whatever the subtype, so every annotation
// element (and a popup, walked the same way) takes every such attribute.
const char* const kExportAnnotElements[] = {"link", "redact", "projection"};
const char* const kExportAttributes[] = {
    "caption", "caption-offset-h", "caption-offset-v", "caption-style", "callout", "color", "coords",
    "creation", "creationdate", "dashes", "date", "defaultappearance", "end", "file", "filter", "flags",
    "fringe", "head", "icon", "inreplyto", "intensity", "interior-color", "IT", "justification",
    "leader-offset", "leaderExtend", "leaderLength", "length", "mimetype", "modification", "name",
    "objectnum", "opacity", "open", "overlay-text", "overlay-text-repeat", "page", "rect", "replyType",
    "rotation", "size", "start", "state", "statemodel", "style", "subject", "symbol", "tail", "title",
    "unredacted-interior-color", "width"};
// Children with a binding type take it; the others hold markup the binding
// has no type for (actions, appearance references, measures, custom data).
const char* const kExportChildren[] = {"popup", "contents-richtext", "contents", "vertices", "inklist",
                                       "defaultappearance", "defaultstyle", "appearance", "data",
                                       "Action", "apref", "measure", "kzr-custom-data"};
// Raw data of a sound carries its mode and encoding in capitals.
const char* const kExportDataAttributes[] = {"MODE", "ENCODING"};
// Line endings are names of the PDF, some without an enumeration token.
const char* const kLineEndings[] = {"None", "Square", "Circle", "Diamond", "OpenArrow", "ClosedArrow",
                                    "Butt", "ROpenArrow", "RClosedArrow", "Slash"};
constexpr char kExportAnnotType[] = "exported-annot-type";
constexpr char kLineEndingType[] = "line-ending";

// The built-in XSD type of a kind; null for the kinds that need a type of
// their own (unions, enumerations).
const char* XsdBuiltinName(ValueKind kind) noexcept {
    switch (kind) {
        case ValueKind::e_string: return "xs:string";
        case ValueKind::e_boolean: return "xs:boolean";
        case ValueKind::e_uint8: return "xs:unsignedByte";
        case ValueKind::e_uint16: return "xs:unsignedShort";
        case ValueKind::e_uint32: return "xs:unsignedInt";
        case ValueKind::e_uint64: return "xs:unsignedLong";
        case ValueKind::e_int8: return "xs:byte";
        case ValueKind::e_int16: return "xs:short";
        case ValueKind::e_int32: return "xs:int";
        case ValueKind::e_int64: return "xs:long";
        case ValueKind::e_double: return "xs:double";
        case ValueKind::e_hex_binary: return "xs:hexBinary";
        case ValueKind::e_base64_binary: return "xs:base64Binary";
        // The runtime reads hex numbers its own way (prefixes, widths); any
        // text is let through.
        case ValueKind::e_hex1:
        case ValueKind::e_hex2:
        case ValueKind::e_hex3:
        case ValueKind::e_hex4:
        case ValueKind::e_none: return "xs:string";
        case ValueKind::e_union:
        case ValueKind::e_enumeration: return nullptr;
    }
    return "xs:string";
}

class XsdSchemaWriter {
public:
    XsdSchemaWriter() : m_schema(GetSchemaDescriptor()), m_root(nullptr, StringRef()) {}

    std::string Write() {
        const ContentModel* document = Model(TypeId::e_document);
        std::vector<const Particle*> globals;
        CollectParticles(document, 0, globals);
        Reach(globals);
        NameTypes();

        std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        out += "<!-- The XFDF vocabulary as the binding reads it and the export writes it; written by xfdf-schema, do not edit. -->\n";
        out += "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xfdf=\"";
        out += XMLEscapeAttribute(TargetNamespace());
        out += "\" targetNamespace=\"";
        out += XMLEscapeAttribute(TargetNamespace());
        out += "\" elementFormDefault=\"qualified\" attributeFormDefault=\"unqualified\">\n";
        for (const Particle* p : globals) out += ElementDeclaration(*p, "  ");
        for (XML::TypeId id : m_order) WriteComplexType(id, out);
        WriteExportAnnotType(out);
        WriteLineEndingType(out);
        // Simple types are named while the complex types are written.
        for (std::size_t i = 0; i < m_simple_order.size(); ++i) WriteSimpleType(*m_simple_order[i], out);
        out += "</xs:schema>\n";
        return out;
    }

private:
    StringRef TargetNamespace() const { return m_schema.namespaces[NamespaceId::e_xfdf].Uri(); }

    const ContentModel* Model(XML::TypeId id) const {
        return id < m_schema.content_model_count ? m_schema.content_models[id] : nullptr;
    }

    // The particles of a model with those of its groups, each once, in
    // order; groups nest no deeper than the runtime searches them.
    void CollectParticles(const ContentModel* model, UInt32 depth, std::vector<const Particle*>& out) const {
        if (!model || depth > XML::kMaxContentGroupDepth) return;
        for (UInt32 i = 0; i < model->particle_count; ++i) {
            const Particle* p = &model->particles[i];
            const bool seen = std::any_of(out.begin(), out.end(), [p](const Particle* q) {
                return q->name_id == p->name_id && q->namespace_id == p->namespace_id;
            });
            if (!seen) out.push_back(p);
        }
        for (UInt32 i = 0; i < model->group_count; ++i) CollectParticles(model->groups[i].model, depth + 1, out);
    }

    // One element of each type, asked for its tables; null when the type
    // has no factory.
    const XML::ParserBranchBase* Sample(XML::TypeId id) {
        auto it = m_samples.find(id);
        if (it != m_samples.end()) return it->second;
        XML::ParserBranchBase* e = nullptr;
        if (id < m_schema.factory_count && m_schema.factories[id])
            e = m_schema.factories[id](m_root, id, StringRef(), StringRef());
        m_samples[id] = e;
        return e;
    }

    bool InTarget(const Particle& p) const { return p.namespace_id == NamespaceId::e_xfdf; }

    // Every type reachable from the document elements, breadth first, with
    // the element names each is used under.
    void Reach(const std::vector<const Particle*>& globals) {
        std::vector<const Particle*> queue = globals;
        for (std::size_t at = 0; at < queue.size(); ++at) {
            const Particle& p = *queue[at];
            if (!InTarget(p) || !Sample(p.type_id)) continue;
            ++m_uses[p.type_id][ElementName(p)];
            if (std::find(m_order.begin(), m_order.end(), p.type_id) != m_order.end()) continue;
            m_order.push_back(p.type_id);
            std::vector<const Particle*> children;
            CollectParticles(Model(p.type_id), 0, children);
            queue.insert(queue.end(), children.begin(), children.end());
        }
    }

    // A type is named after the element name it is used under most; types
    // shared evenly by several names (squiggly and underline) join them.
    void NameTypes() {
        std::set<std::string> taken;
        for (XML::TypeId id : m_order) {
            const std::map<std::string, UInt32>& uses = m_uses[id];
            UInt32 most = 0;
            for (const auto& use : uses) most = std::max(most, use.second);
            std::string name;
            for (const auto& use : uses) {
                if (use.second != most) continue;
                name += (name.empty() ? "" : "-") + use.first;
            }
            name += "-type";
            std::string unique = name;
            for (UInt32 n = 2; !taken.insert(unique).second; ++n) unique = name + std::to_string(n);
            m_type_names[id] = unique;
        }
    }

    std::string ElementName(const Particle& p) const {
        return p.name_id < m_schema.element_name_count ? m_schema.element_names[p.name_id] : "";
    }

    std::string ElementDeclaration(const Particle& p, const char* indent) {
        const std::string name = XMLEscapeAttribute(ElementName(p));
        if (!InTarget(p) || name.empty()) {
            // Outside the vocabulary: let it through unchecked.
            const StringRef uri =
                p.namespace_id < m_schema.namespace_count ? m_schema.namespaces[p.namespace_id].Uri() : StringRef();
            return std::string(indent) + "<xs:any namespace=\"" +
                   (uri.empty() ? std::string("##other") : XMLEscapeAttribute(uri)) +
                   "\" processContents=\"skip\"/>\n";
        }
        const auto it = m_type_names.find(p.type_id);
        const std::string type = it != m_type_names.end() ? "xfdf:" + it->second : "xs:anyType";
        return std::string(indent) + "<xs:element name=\"" + name + "\" type=\"" + type + "\"/>\n";
    }

    // The QName of a simple type, queued for writing when it is the schema's
    // own.
    std::string SimpleTypeName(const SimpleTypeDescriptor& type) {
        if (const char* builtin = XsdBuiltinName(type.kind)) return builtin;
        auto it = m_simple_names.find(&type);
        if (it != m_simple_names.end()) return "xfdf:" + it->second;
        std::string name;
        if (type.kind == ValueKind::e_enumeration) {
            name = "enumeration";
        } else {
            for (UInt8 i = 0; i < type.alternative_count; ++i) {
                std::string member = SimpleTypeName(*type.alternatives[i].type);
                member = member.substr(member.find(':') + 1);
                name += (i ? "-or-" : "") + member;
            }
            if (name.empty()) name = "union";
        }
        std::string unique = name;
        for (UInt32 n = 2; std::any_of(m_simple_names.begin(), m_simple_names.end(),
                                       [&unique](const auto& entry) { return entry.second == unique; });
             ++n)
            unique = name + std::to_string(n);
        m_simple_names[&type] = unique;
        m_simple_order.push_back(&type);
        return "xfdf:" + unique;
    }

    void WriteSimpleType(const SimpleTypeDescriptor& type, std::string& out) {
        const std::string& name = m_simple_names[&type];
        out += "  <xs:simpleType name=\"" + name + "\">\n";
        if (type.kind == ValueKind::e_enumeration) {
            // Tokens are matched exactly: a string, not a token, so white
            // space around a value makes it no token.
            out += "    <xs:restriction base=\"xs:string\">\n";
            for (UInt16 v = 1; v < type.value_name_count; ++v)
                out += "      <xs:enumeration value=\"" + XMLEscapeAttribute(type.value_names[v]) + "\"/>\n";
            out += "    </xs:restriction>\n";
        } else {
            std::string members;
            for (UInt8 i = 0; i < type.alternative_count; ++i)
                members += (i ? " " : "") + SimpleTypeName(*type.alternatives[i].type);
            out += "    <xs:union memberTypes=\"" + (members.empty() ? std::string("xs:string") : members) + "\"/>\n";
        }
        out += "  </xs:simpleType>\n";
    }

    // The types the export writes as annotation elements (the children of
    // annots) and the popup, which it walks the same way.
    bool IsExportAnnotType(XML::TypeId id) const {
        if (id == TypeId::e_popup_elem) return true;
        const ContentModel* annots = Model(TypeId::e_annots_elem);
        for (UInt32 i = 0; annots && i < annots->particle_count; ++i)
            if (annots->particles[i].type_id == id) return true;
        return false;
    }

    // The binding type of a child element name, 0 when none is reached.
    XML::TypeId BindingTypeOf(const std::string& name) const {
        for (const auto& [id, uses] : m_uses)
            if (uses.count(name)) return id;
        return 0;
    }

    void WriteExportChildren(const std::vector<const Particle*>& declared, const char* indent, std::string& out) {
        for (const char* child : kExportChildren) {
            const bool seen = std::any_of(declared.begin(), declared.end(),
                                          [&](const Particle* p) { return ElementName(*p) == child; });
            if (seen) continue;
            const XML::TypeId id = BindingTypeOf(child);
            const std::string type = id ? "xfdf:" + m_type_names[id] : std::string("xs:anyType");
            out += std::string(indent) + "<xs:element name=\"" + child + "\" type=\"" + type + "\"/>\n";
        }
    }

    static bool IsLineEnding(StringRef name) { return name == StringRef("head") || name == StringRef("tail"); }

    void WriteExportAttributes(const std::set<std::string>& declared, const char* const* names, std::size_t count,
                               const char* indent, std::string& out) {
        for (std::size_t i = 0; i < count; ++i) {
            if (declared.count(names[i])) continue;
            const std::string type = IsLineEnding(names[i]) ? std::string("xfdf:") + kLineEndingType : "xs:string";
            out += std::string(indent) + "<xs:attribute name=\"" + names[i] + "\" type=\"" + type + "\"/>\n";
        }
    }

    void WriteAttributes(const XML::ParserBranchBase& e, const char* indent, std::string& out) {
        std::set<std::string> declared;
        for (const XML::AttributeDescriptor& a : e.GetAttributeTable()) {
            // Attributes of other namespaces are covered by the wildcard.
            if (a.namespace_id != NamespaceId::e_xfdf) continue;
            declared.insert(a.Name().ToString());
            // PDF line endings the tokens lack come through a union.
            const std::string type = IsLineEnding(a.Name()) ? std::string("xfdf:") + kLineEndingType
                                                             : SimpleTypeName(*a.type);
            out += std::string(indent) + "<xs:attribute name=\"" + XMLEscapeAttribute(a.Name()) + "\" type=\"" +
                   type + "\"" + (a.qualified ? " form=\"qualified\"" : "") + "/>\n";
        }
        const XML::TypeId id = e.GetTypeId();
        if (IsExportAnnotType(id))
            WriteExportAttributes(declared, kExportAttributes, std::size(kExportAttributes), indent, out);
        if (id == TypeId::e_data_elem)
            WriteExportAttributes(declared, kExportDataAttributes, std::size(kExportDataAttributes), indent, out);
        WriteAnyAttribute(indent, out);
    }

    void WriteAnyAttribute(const char* indent, std::string& out) {
        std::string namespaces = kXsdXmlNamespace;
        for (UInt8 n = 0; n < m_schema.namespace_count; ++n) {
            const StringRef uri = m_schema.namespaces[n].Uri();
            if (n != NamespaceId::e_xfdf && !uri.empty()) namespaces += " " + XMLEscapeAttribute(uri);
        }
        out += std::string(indent) + "<xs:anyAttribute namespace=\"" + namespaces + "\" processContents=\"skip\"/>\n";
    }

    // The annotation elements the export writes that the binding has no
    // type for.
    void WriteExportAnnotType(std::string& out) {
        out += std::string("  <xs:complexType name=\"") + kExportAnnotType + "\">\n";
        out += "    <xs:choice minOccurs=\"0\" maxOccurs=\"unbounded\">\n";
        WriteExportChildren({}, "      ", out);
        out += "    </xs:choice>\n";
        WriteExportAttributes({}, kExportAttributes, std::size(kExportAttributes), "    ", out);
        WriteAnyAttribute("    ", out);
        out += "  </xs:complexType>\n";
    }

    void WriteLineEndingType(std::string& out) {
        out += std::string("  <xs:simpleType name=\"") + kLineEndingType + "\">\n";
        out += "    <xs:union memberTypes=\"" + SimpleTypeName(EnumerationType()) + "\">\n";
        out += "      <xs:simpleType>\n        <xs:restriction base=\"xs:string\">\n";
        for (const char* name : kLineEndings)
            out += std::string("          <xs:enumeration value=\"") + name + "\"/>\n";
        out += "        </xs:restriction>\n      </xs:simpleType>\n    </xs:union>\n  </xs:simpleType>\n";
    }

    void WriteComplexType(XML::TypeId id, std::string& out) {
        const XML::ParserBranchBase& e = *Sample(id);
        std::vector<const Particle*> children;
        CollectParticles(Model(id), 0, children);
        const XML::SimpleContentDescriptor* simple = e.GetSimpleContent();
        const bool mixed = dynamic_cast<const XML::MixedParserBranch*>(&e) != nullptr;
        const std::string& name = m_type_names[id];

        if (simple && children.empty() && !mixed) {
            out += "  <xs:complexType name=\"" + name + "\">\n    <xs:simpleContent>\n";
            out += "      <xs:extension base=\"" + SimpleTypeName(*simple->type) + "\">\n";
            WriteAttributes(e, "        ", out);
            out += "      </xs:extension>\n    </xs:simpleContent>\n  </xs:complexType>\n";
            return;
        }
        out += "  <xs:complexType name=\"" + name + "\"" + (mixed ? " mixed=\"true\"" : "") + ">\n";
        if (!children.empty()) {
            out += "    <xs:choice minOccurs=\"0\" maxOccurs=\"unbounded\">\n";
            for (const Particle* p : children) out += ElementDeclaration(*p, "      ");
            if (id == TypeId::e_annots_elem) {
                for (const char* name : kExportAnnotElements)
                    out += std::string("      <xs:element name=\"") + name + "\" type=\"xfdf:" + kExportAnnotType +
                           "\"/>\n";
            }
            if (IsExportAnnotType(id) && id != TypeId::e_popup_elem) WriteExportChildren(children, "      ", out);
            out += "    </xs:choice>\n";
        } else if (mixed) {
            // Rich text: markup of its own vocabulary, kept raw.
            out += "    <xs:sequence>\n";
            out += "      <xs:any namespace=\"##any\" processContents=\"skip\" minOccurs=\"0\" "
                   "maxOccurs=\"unbounded\"/>\n";
            out += "    </xs:sequence>\n";
        }
        WriteAttributes(e, "    ", out);
        out += "  </xs:complexType>\n";
    }

    const XML::SchemaDescriptor& m_schema;
    ParserRoot m_root;
    std::map<XML::TypeId, const XML::ParserBranchBase*> m_samples;
    std::vector<XML::TypeId> m_order;
    std::map<XML::TypeId, std::map<std::string, UInt32>> m_uses;
    std::map<XML::TypeId, std::string> m_type_names;
    std::map<const SimpleTypeDescriptor*, std::string> m_simple_names;
    std::vector<const SimpleTypeDescriptor*> m_simple_order;
};

}  // namespace

std::string XFDFSchemaDefinition() { return XsdSchemaWriter().Write(); }

}  // namespace kzr::XFDF
