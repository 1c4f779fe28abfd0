// Small steps of the start handler: the attribute vector, the attributes of
// embedded-file data, destination elements of element-form actions and the
// start tags of rich text.
#include <cmath>

#include "Common/XMLUtils.h"
#include "FDF/XFDFParser.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"

namespace kzr::FDF {

namespace {

// The body's own xfa attributes follow the declaration of their namespace,
// which only a body that has some gets.
constexpr const char kXFDFRichTextBodyHead[] = "<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\"";
constexpr const char kXFDFRichTextXfaDeclaration[] = " xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"";

// Namespaced attribute names arrive as the URI, "@" and the local name; the
// two namespaces the markup declares get their prefix back.
constexpr const char kXFDFXmlNamespace[] = "http://www.w3.org/XML/1998/namespace@";
constexpr const char kXFDFXfaNamespace[] = "http://www.xfa.org/schema/xfa-data/1.0/@";

// Parameter names of a destination kind, in array order (Page first).
struct XFDFDestParams {
    const char* names[5];
    UInt32 count;
};

const XFDFDestParams* XFDFElementStepsParams(int kind) {
    static const XFDFDestParams kXYZ = {{"Page", "Left", "Top", "Zoom"}, 4};
    static const XFDFDestParams kPage = {{"Page"}, 1};
    static const XFDFDestParams kTop = {{"Page", "Top"}, 2};
    static const XFDFDestParams kLeft = {{"Page", "Left"}, 2};
    static const XFDFDestParams kRect = {{"Page", "Left", "Bottom", "Right", "Top"}, 5};
    switch (kind) {
        case 0: return &kXYZ;
        case 1:
        case 5: return &kPage;
        case 2:
        case 6: return &kTop;
        case 3:
        case 7: return &kLeft;
        case 4: return &kRect;
        default: return nullptr;
    }
}

void XFDFElementStepsAttribute(std::string& out, StringRef prefix, StringRef name, const char* value) {
    out += ' ';
    out.append(prefix.data(), prefix.size());
    out.append(name.data(), name.size());
    out += "=\"";
    out += XMLEscapeAttribute(StringRef(value ? value : ""));
    out += '"';
}

}  // namespace

AttributeVector::AttributeVector(const char** attributes) {
    if (!attributes) return;
    for (UInt32 i = 0; attributes[i]; i += 2) {
        const char* name = attributes[i];
        const char* value = attributes[i + 1];
        m_items.PushBack(AttributeItem{StringRef(name), value ? StringRef(value) : StringRef()});
        if (!value) break;
    }
}

void XFDFParser::CollectDataAttributes(const char** attributes, const XFDFAttributeTable& table) {
    if (!attributes) return;
    for (UInt32 i = 0; attributes[i] && attributes[i + 1]; i += 2) {
        const auto known = table.m_keys.find(attributes[i]);
        if (known != table.m_keys.end()) m_data_attrs[known->second] = attributes[i + 1];
    }
}

void XFDFParser::DestinationElement(SDF::Obj* action, const std::string& name, const AttributeVector& attributes) {
    const int kind = ParseFitKindName(name);
    if (kind == 8) {
        for (const AttributeItem& item : attributes) {
            if (item.m_name == StringRef("Name")) {
                SDF::PutName(*action, "D", std::string(item.m_value.data(), item.m_value.size()));
                return;
            }
        }
        return;
    }
    const XFDFDestParams* params = XFDFElementStepsParams(kind);
    if (!params) return;
    double numbers[5] = {0, 0, 0, 0, 0};
    for (const AttributeItem& item : attributes) {
        for (UInt32 p = 0; p < params->count; ++p) {
            if (item.m_name != StringRef(params->names[p])) continue;
            double value = 0;
            // The whole value must be one number; anything else keeps the
            // number as it was.
            if (item.m_value.ToDouble(value) && std::isfinite(value)) numbers[p] = value;
            break;
        }
    }
    if (numbers[0] == 0) return;
    SDF::Obj* dest = SDF::PutArray(*action, "D");
    SDF::PushBackNumber(*dest, numbers[0] - 1);
    SDF::CreateNameObj(*dest, StringRef(name));
    for (UInt32 p = 1; p < params->count; ++p) SDF::PushBackNumber(*dest, numbers[p]);
}

void XFDFParser::RichTextStartTag(const std::string& name, const char** attributes) {
    const bool body = name == "body";
    const StringRef xml(kXFDFXmlNamespace);
    const StringRef xfa(kXFDFXfaNamespace);
    if (body) {
        m_rich_plain_text.clear();
        m_rich_text = kXFDFRichTextBodyHead;
        for (UInt32 i = 0; attributes && attributes[i] && attributes[i + 1]; i += 2) {
            if (!StringRef(attributes[i]).StartsWith(xfa)) continue;
            m_rich_text += kXFDFRichTextXfaDeclaration;
            break;
        }
    } else {
        m_rich_text += '<';
        m_rich_text += name;
    }
    for (UInt32 i = 0; attributes && attributes[i] && attributes[i + 1]; i += 2) {
        const StringRef attr(attributes[i]);
        if (attr.Find('@') == StringRef::npos) {
            XFDFElementStepsAttribute(m_rich_text, StringRef(), attr, attributes[i + 1]);
            continue;
        }
        // A name with a namespace the markup does not declare would make it
        // unreadable, so only the XML and XFA ones are kept.
        if (attr.StartsWith(xml))
            XFDFElementStepsAttribute(m_rich_text, StringRef("xml:"), attr.SubStr(xml.size()), attributes[i + 1]);
        else if (attr.StartsWith(xfa))
            XFDFElementStepsAttribute(m_rich_text, StringRef("xfa:"), attr.SubStr(xfa.size()), attributes[i + 1]);
    }
    m_rich_text += '>';
}

}  // namespace kzr::FDF
