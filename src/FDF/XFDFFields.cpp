// Form fields and widgets on XFDF import: "ffield" definitions kept by
// name, "widget" annotations that start as a copy of their field, their
// children (rectangle, colours, border, captions, lock, actions) and the
// default appearance text built from "font", "fill-color" and
// "stroke-color" elements.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "Common/Exception.h"
#include "FDF/XFDFFormValues.h"
#include "FDF/XFDFParser.h"
#include "PDF/Annots/FlagWords.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace kzr::FDF {

namespace {

// round(x * scale) / scale with halves away from zero, as "%.6g" prints it
// and reads it back.
double RoundedForDA(double x, double scale) {
    const double rounded = std::round(x * scale) / scale;
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", rounded);
    return std::strtod(text, nullptr);
}

// One colour component of a DA fragment: " " and the 0-255 value scaled to
// 0-1 (three decimals), or " 0" when the attribute is empty.
void AppendDAColourComponent(std::string& fragment, const std::string& value) {
    if (value.empty()) {
        fragment += " 0";
        return;
    }
    const double v = XFDFNumber(StringRef(value));
    const double scaled = std::copysign(RoundedForDA(std::fabs(v) / 255, 1000), v);
    char text[32];
    std::snprintf(text, sizeof text, " %.6g", scaled == 0 ? 0.0 : scaled);
    fragment += text;
}

// One widget colour component from 0-255 text: 0 for an empty text, else
// the value / 255 to four decimals.
void PushBackColourFrom255(SDF::Obj& array, const std::string& text) {
    if (text.empty()) {
        SDF::PushBackNumber(array, 0);
        return;
    }
    SDF::PushBackNumber(array, RoundedForDA(XFDFNumber(StringRef(text)) / 255, 10000));
}

std::string StyleAttribute(const std::map<std::string, std::string>& attrs, const char* name) {
    auto it = attrs.find(name);
    return it == attrs.end() ? std::string() : it->second;
}

// Bytes that copies of field dictionaries into widgets may take in all: a
// widget of a few bytes names a field of any size, so many widgets of one
// large field (a long tooltip, many options or triggers) would otherwise
// multiply it past any memory.
constexpr double kMaxXfdfFieldCopyBytes = 64.0 * 1024 * 1024;
// Bytes counted per object copied, besides the bytes of strings and names.
constexpr double kXfdfCopyObjectBytes = 32;
// Nesting followed when counting; field values nest a few levels only.
constexpr int kMaxXfdfCopyDepth = 32;

double XfdfEntriesCost(const SDF::Obj& dict, int depth);

// The bytes a clone of the value takes, as counted against the budget. An
// indirect value clones to a reference.
double XfdfCopyCost(const SDF::Obj& value, int depth) {
    KZR_VERIFY(depth < kMaxXfdfCopyDepth, "XFDF field value nested more than %d levels", kMaxXfdfCopyDepth);
    double cost = kXfdfCopyObjectBytes;
    if (value.IsIndirect()) return cost;
    if (value.IsString()) return cost + value.Size();
    if (value.IsName()) return cost + static_cast<double>(std::strlen(value.GetName()));
    if (value.IsArray()) {
        for (UInt32 i = 0; i < value.Size(); ++i) {
            if (const SDF::Obj* item = value.GetAt(i)) cost += XfdfCopyCost(*item, depth + 1);
        }
    } else if (value.IsDict()) {
        cost += XfdfEntriesCost(value, depth);
    }
    return cost;
}

double XfdfEntriesCost(const SDF::Obj& dict, int depth) {
    double cost = 0;
    for (auto it = dict.DictBegin(); it != dict.DictEnd(); ++it) {
        cost += kXfdfCopyObjectBytes;
        if (it->second) cost += XfdfCopyCost(*it->second, depth + 1);
    }
    return cost;
}

// A copy of the field's entries in a new indirect dictionary, refused once
// the copies of the document would pass the budget.
SDF::Obj* IndirectCopyOfField(double& copied, SDF::SDFDoc& doc, SDF::Obj& field) {
    // The field itself is indirect: its entries are what is cloned.
    const double total = copied + XfdfEntriesCost(field, 0);
    KZR_VERIFY(total <= kMaxXfdfFieldCopyBytes, "XFDF widgets copy more than %.0f bytes of their fields",
               kMaxXfdfFieldCopyBytes);
    copied = total;
    SDF::Indirect* copy = SDF::SDFDoc::CreateIndirectDict(doc);
    for (auto it = field.DictBegin(); it != field.DictEnd(); ++it) {
        if (it->second) SDF::PutClone(*copy, it->first->GetName(), *it->second);
    }
    return copy;
}

// The children of form fields and widgets that open an action list or an
// action of it; true when the element was one.
bool XfdfActionListChild(XFDFParser& parser, const std::string& name, const char** attributes) {
    if (parser.m_widget_state == 0 && name == "action") {
        parser.m_action_trigger = FirstAttributeValue(attributes);
        return true;
    }
    if (name != "actions") return false;
    parser.m_widget_state = 0;
    return true;
}

// The default-appearance elements; a fill colour tells the end of "font".
void XfdfStyleChild(XFDFParser& parser, const std::string& name, const char** attributes) {
    if (name == "stroke-color" || name == "font") {
        parser.AppendStyleToDA(attributes, name);
    } else if (name == "fill-color") {
        parser.AppendStyleToDA(attributes, name);
        parser.m_widget_state = 1;
    }
}

}  // namespace

// --- Form fields -------------------------------------------------------------

void XFDFParser::BeginFormField(const char** attributes) {
    m_field = SDF::SDFDoc::CreateIndirectDict(m_doc);
    // Options of an earlier field are not this one's.
    m_options = nullptr;
    if (!HasAttributes(attributes, 2)) return;
    for (const AttributeItem& item : AttributeVector(attributes)) {
        const StringRef name = item.m_name;
        const std::string value = item.m_value.ToString();
        if (name == StringRef("name")) {
            m_ffield_name = value;
            m_fields.emplace(value, m_field);
        } else if (name == StringRef("type")) {
            SDF::PutName(*m_field, "FT", value);
        } else if (name == StringRef("tooltip-name")) {
            PutUtf8Text(*m_field, "TU", value);
        } else if (name == StringRef("flags")) {
            Int32 flags = 0;
            PDF::ParseFieldFlagWords(StringRef(value), flags);
            if (flags != 0) SDF::PutNumberByName(*m_field, "Ff", static_cast<double>(static_cast<UInt32>(flags)));
        } else if (name == StringRef("max-len")) {
            SDF::PutNumberByName(*m_field, "MaxLen", XFDFNumber(StringRef(value)));
        }
    }
}

void XFDFParser::FormFieldChild(const std::string& name, const char** attributes) {
    if (!m_field) return;
    if (!m_action_trigger.empty()) WidgetActionElement(m_field, name, attributes);
    if (XfdfActionListChild(*this, name, attributes)) {
    } else if (name == "option") {
        ImportOptionValue(attributes);
    } else if (name == "options") {
        m_options = SDF::PutArray(*m_field, "Opt");
    }
    XfdfStyleChild(*this, name, attributes);
}

void XFDFParser::ImportOptionValue(const char** attributes) {
    if (!m_options) return;
    SDF::Obj* pair = nullptr;
    std::string display;
    for (const AttributeItem& item : AttributeVector(attributes)) {
        const StringRef name = item.m_name;
        const std::string value = item.m_value.ToString();
        if (name == StringRef("display-value")) {
            pair = SDF::PushBackArray(*m_options);
            display = value;
        } else if (name == StringRef("value")) {
            if (pair) {
                PushBackUtf8Text(*pair, value);
                PushBackUtf8Text(*pair, display);
            } else {
                PushBackUtf8Text(*m_options, value);
            }
        }
    }
}

void XFDFParser::AppendStyleToDA(const char** attributes, const std::string& element) {
    for (const AttributeItem& item : AttributeVector(attributes)) {
        const StringRef name = item.m_name;
        const std::string value = item.m_value.ToString();
        m_style_attrs.emplace(name.ToString(), value);
    }
    const std::string rendering = StyleAttribute(m_style_attrs, "text-rendering");
    const std::string font = StyleAttribute(m_style_attrs, "name");
    const std::string size = StyleAttribute(m_style_attrs, "size");
    const std::string scaling = StyleAttribute(m_style_attrs, "horizontal-scaling");
    const bool fill = element == "fill-color";
    const bool stroke = element == "stroke-color";
    std::string fragment;
    if (!rendering.empty()) fragment += rendering + " Tr ";
    if (!font.empty()) fragment += "/" + font;
    if (!size.empty()) {
        fragment += " " + size;
    } else if (!fill && !stroke) {
        fragment += " 0";
    }
    if (!font.empty()) fragment += " Tf";
    if (!scaling.empty()) fragment += " " + scaling + " Tz";
    if (stroke || fill) {
        const std::string r = StyleAttribute(m_style_attrs, "r");
        const std::string g = StyleAttribute(m_style_attrs, "g");
        const std::string b = StyleAttribute(m_style_attrs, "b");
        AppendDAColourComponent(fragment, r);
        AppendDAColourComponent(fragment, g);
        AppendDAColourComponent(fragment, b);
        if (stroke) {
            fragment += " RG";
        } else if (!r.empty() || !g.empty() || !b.empty()) {
            fragment += " rg";
        }
    }
    m_da += fragment;
    m_style_attrs.clear();
}

// --- Widgets -----------------------------------------------------------------

void XFDFParser::BeginWidget(const char** attributes) {
    m_widget_index = 0;
    std::string field;
    for (const char** a = attributes; a && a[0]; a += 2) {
        if (StringRef(a[0]) == StringRef("field")) {
            field = a[1] ? a[1] : "";
            auto known = m_fields.find(field);
            if (known != m_fields.end() && known->second) m_annot = IndirectCopyOfField(m_field_copy_bytes, m_doc, *known->second);
            break;
        }
    }
    ApplyAttributes(m_annot, attributes, m_field_attrs);
}

void XFDFParser::WidgetChild(const std::string& name, const char** attributes) {
    if (!m_annot) return;
    if (!m_action_trigger.empty()) WidgetActionElement(m_annot, name, attributes);
    if (XfdfActionListChild(*this, name, attributes)) {
    } else if (name == "rect") {
        ImportWidgetRect(m_annot, attributes);
    } else if (name == "color") {
        ImportWidgetColor(m_annot, attributes, "BC");
        m_widget_state = 2;
    } else if (name == "background-color") {
        ImportWidgetColor(m_annot, attributes, "BG");
    } else if (name == "border") {
        ImportBorder(m_annot, attributes);
    } else if (name == "captions") {
        if (!FirstAttributeValue(attributes).empty()) ApplyAttributes(GetOrCreateDict(*m_annot, "MK"), attributes, m_field_attrs);
    } else if (name == "lock") {
        ImportLock(m_annot, attributes);
    }
    if (m_in_extra) {
        XfdfStyleChild(*this, name, attributes);
    } else if (name == "extra") {
        m_in_extra = true;
    }
}

void XFDFParser::ImportBorder(SDF::Obj* target, const char** attributes) {
    if (!target) return;
    for (const AttributeItem& item : AttributeVector(attributes)) {
        const StringRef name = item.m_name;
        const std::string value = item.m_value.ToString();
        if (value.empty()) continue;
        if (name == StringRef("style")) {
            PutKey(target, "BS2", value, m_annot_attrs);
        } else if (name == StringRef("width")) {
            PutKey(target, "BS3", value, m_annot_attrs);
        }
    }
    if (!HasAttributes(attributes, 1)) return;
    SDF::Obj* border = GetOrCreateDict(*target, "BS");
    if (!border->FindObj(SDF::Name("W"))) SDF::PutNumberByName(*border, "W", 1);
}

void XFDFParser::ImportWidgetRect(SDF::Obj* widget, const char** attributes) {
    if (!widget) return;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    for (const AttributeItem& item : AttributeVector(attributes)) {
        const StringRef name = item.m_name;
        const std::string value = item.m_value.ToString();
        if (value.empty()) continue;
        if (name == StringRef("x1")) x1 = XFDFNumber(StringRef(value));
        else if (name == StringRef("y1")) y1 = XFDFNumber(StringRef(value));
        else if (name == StringRef("x2")) x2 = XFDFNumber(StringRef(value));
        else if (name == StringRef("y2")) y2 = XFDFNumber(StringRef(value));
    }
    if (m_widget_rotation == 90 || m_widget_rotation == 270) {
        // The box is given upright: width and height trade places about the
        // upper-left corner.
        const double width = x2 - x1;
        x2 = y2 - y1 + x1;
        y1 = y2 - width;
    }
    // A later rect replaces an earlier one: a rectangle has four numbers.
    SDF::Obj* rect = SDF::PutArray(*widget, "Rect");
    SDF::PushBackNumber(*rect, x1);
    SDF::PushBackNumber(*rect, y1);
    SDF::PushBackNumber(*rect, x2);
    SDF::PushBackNumber(*rect, y2);
    m_widget_rotation = 0;
}

void XFDFParser::ImportWidgetColor(SDF::Obj* widget, const char** attributes, const char* key) {
    if (!widget) return;
    std::string r, g, b;
    bool have_r = false, have_g = false, have_b = false;
    // The first of a name in document order wins; "a" 0 anywhere means no
    // colour at all.
    for (const char** a = attributes; a && a[0]; a += 2) {
        const StringRef name(a[0]);
        const std::string value = a[1] ? a[1] : "";
        if (name == StringRef("a") && value == "0") {
            GetOrCreateDict(*widget, "MK");
            return;
        }
        if (value.empty()) continue;
        if (name == StringRef("r") && !have_r) r = value, have_r = true;
        else if (name == StringRef("g") && !have_g) g = value, have_g = true;
        else if (name == StringRef("b") && !have_b) b = value, have_b = true;
    }
    // A later colour replaces an earlier one: a colour has three components.
    SDF::Obj* colour = SDF::PutArray(*GetOrCreateDict(*widget, "MK"), key);
    PushBackColourFrom255(*colour, r);
    PushBackColourFrom255(*colour, g);
    PushBackColourFrom255(*colour, b);
}

void XFDFParser::ImportLock(SDF::Obj* field, const char** attributes) {
    if (!field) return;
    SDF::Obj* lock = SDF::PutDict(*field, "Lock");
    for (const AttributeItem& item : AttributeVector(attributes)) {
        const StringRef name = item.m_name;
        const std::string value = item.m_value.ToString();
        if (name == StringRef("type")) {
            SDF::PutName(*lock, "Type", value);
        } else if (name == StringRef("action")) {
            SDF::PutName(*lock, "Action", value);
        } else if (name == StringRef("fields")) {
            PutCommaTextArray(*lock, "Fields", value);
        } else if (name == StringRef("permission")) {
            Int32 permission = 0;
            if (WholeDecimalInt(value, permission)) SDF::PutNumberByName(*lock, "P", permission);
        }
    }
}

// --- Element ends ------------------------------------------------------------

void XFDFParser::EndFieldElement(const std::string& name) {
    const bool field_open = !m_ffield_name.empty() && m_field;
    const bool in_widget = m_annot_element == "widget";
    if (name == "default-value" && field_open) {
        SDF::Obj* type = m_field->FindObj(SDF::Name("FT"));
        if (type && type->IsName() && StringRef(type->GetName()) == StringRef("Btn")) {
            SDF::PutName(*m_field, "DV", m_text);
        } else {
            PutUtf8Text(*m_field, "DV", m_text);
        }
    }
    if (m_widget_state == 0) {
        if (!m_action_trigger.empty() && name == "javascript" && m_widget_action) {
            PutUtf8Text(*m_widget_action, "JS", m_text);
        }
        if (name == "action") {
            m_action_element.clear();
            m_action_trigger.clear();
            m_widget_action = nullptr;
        }
    }
    if (name == "actions" && (field_open || in_widget)) m_widget_state = 3;
    if (name == "font" && (field_open || m_in_extra)) {
        if (m_widget_state != 1) m_da += " 0 g";
        SDF::Obj* holder = m_in_extra ? m_annot : m_field;
        if (holder) PutUtf8Text(*holder, "DA", m_da);
        m_da.clear();
        m_widget_state = 3;
    }
    if (name == "extra") m_in_extra = false;
    if (name == "ffield" && field_open && m_action_trigger.empty()) {
        m_ffield_name.clear();
        m_field = nullptr;
        m_options = nullptr;
    }
    if (name == "widget" && in_widget && m_annot && !m_annot->FindObj(SDF::Name("F"))) {
        SDF::PutNumberByName(*m_annot, "F", 4);
    }
    if (name == "border" && in_widget && m_annot) {
        // Without a colour the border is black; a colour read before an
        // earlier border stays (three more components would make no colour).
        SDF::Obj* look = m_widget_state != 2 ? GetOrCreateDict(*m_annot, "MK") : nullptr;
        if (look && !look->FindObj(SDF::Name("BC"))) {
            SDF::Obj* colour = SDF::PutArray(*look, "BC");
            for (int i = 0; i < 3; ++i) PushBackColourFrom255(*colour, "0");
        }
        m_widget_state = 3;
    }
}

}  // namespace kzr::FDF
