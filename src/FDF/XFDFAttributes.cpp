// Applying an attribute table to a dictionary, the converters of colours,
// number lists, line points and widget values, and the text helpers the
// reader's steps share.
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "FDF/XFDFParser.h"
#include "PDF/AnnotsUtil.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"

namespace kzr::FDF {

namespace {

bool XFDFAttributesIsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool XFDFAttributesIsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads one decimal number at p (after white space), as formatted stream
// input does: an optional sign, digits with an optional fraction, an
// optional exponent. False, p unchanged, when there is no number there or
// it is out of range.
bool XFDFAttributesReadNumber(const char*& p, const char* end, double& value) {
    const char* s = p;
    while (s < end && XFDFAttributesIsSpace(*s)) ++s;
    const char* start = s;
    bool negative = false;
    if (s < end && (*s == '+' || *s == '-')) negative = *s++ == '-';
    const char* digits = s;
    bool any = false;
    while (s < end && XFDFAttributesIsDigit(*s)) ++s, any = true;
    if (s < end && *s == '.') {
        ++s;
        while (s < end && XFDFAttributesIsDigit(*s)) ++s, any = true;
    }
    if (!any) return false;
    if (s < end && (*s == 'e' || *s == 'E')) {
        const char* e = s + 1;
        if (e < end && (*e == '+' || *e == '-')) ++e;
        if (e < end && XFDFAttributesIsDigit(*e)) {
            while (e < end && XFDFAttributesIsDigit(*e)) ++e;
            s = e;
        }
    }
    double magnitude = 0;
    const auto result = std::from_chars(digits, s, magnitude, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != s || !std::isfinite(magnitude)) return false;
    (void)start;
    value = negative ? -magnitude : magnitude;
    p = s;
    return true;
}

void XFDFAttributesNumberList(const std::string& text, SDF::Obj& array, bool semicolons) {
    const char* p = text.data();
    const char* end = p + text.size();
    double value = 0;
    while (XFDFAttributesReadNumber(p, end, value)) {
        SDF::PushBackNumber(array, value);
        if (p < end && (*p == ',' || (semicolons && *p == ';'))) ++p;
    }
}

// One pair of hexadecimal digits of a colour as a stream reads it: white
// space skipped, then digits of either case up to the first other one.
double XFDFAttributesHexComponent(const std::string& text, std::size_t at) {
    if (at > text.size()) Common::ReportText(KZR_SITE("pos <= size()", KZR_FUNCTION), "basic_string::substr");
    const std::size_t stop = std::min(text.size(), at + 2);
    std::size_t i = at;
    while (i < stop && XFDFAttributesIsSpace(text[i])) ++i;
    int value = 0;
    for (; i < stop && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        value = value * 16 + (c <= '9' ? c - '0' : c - 'A' + 10);
    }
    return value / 255.0;
}

void XFDFAttributesColor(SDF::Obj& dict, const char* key, const std::string& value) {
    ParseHexColor(value, *SDF::PutArray(dict, key));
}

void XFDFAttributesNumbers(SDF::Obj& dict, const char* key, const std::string& value, bool points) {
    SDF::Obj* array = SDF::PutArray(dict, key);
    if (points) ParsePointList(value, *array);
    else ParseNumberList(value, *array);
}

}  // namespace

double XFDFNumber(StringRef text) {
    const char* p = text.data();
    double value = 0;
    return XFDFAttributesReadNumber(p, p + text.size(), value) ? value : 0.0;
}

std::string Utf8ToLatin1(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0xC2) continue;
        if (c == 0xC3) {
            if (++i < text.size()) out += static_cast<char>(static_cast<unsigned char>(text[i]) + 0x40);
            continue;
        }
        out += static_cast<char>(c);
    }
    return out;
}

void ParseHexColor(const std::string& text, SDF::Obj& array) {
    // All three are read before any is stored, so a short text leaves the
    // array as it was.
    const double r = XFDFAttributesHexComponent(text, 1);
    const double g = XFDFAttributesHexComponent(text, 3);
    const double b = XFDFAttributesHexComponent(text, 5);
    SDF::PushBackNumber(array, r);
    SDF::PushBackNumber(array, g);
    SDF::PushBackNumber(array, b);
}

void ParseNumberList(const std::string& text, SDF::Obj& array) { XFDFAttributesNumberList(text, array, false); }

void ParsePointList(const std::string& text, SDF::Obj& array) { XFDFAttributesNumberList(text, array, true); }

SDF::Rect ParseRectList(const std::string& text) {
    SDF::Array numbers;
    ParseNumberList(text, numbers);
    SDF::Rect rect(&numbers);
    rect.mp_rect = nullptr;
    return rect;
}

SDF::Obj* GetOrCreateDict(SDF::Obj& dict, const char* key) {
    if (SDF::Obj* value = dict.FindObj(SDF::Name(key))) return value;
    return SDF::PutDict(dict, key);
}

SDF::Obj* GetOrCreateArray(SDF::Obj& dict, const char* key) {
    if (SDF::Obj* value = dict.FindObj(SDF::Name(key))) return value;
    return SDF::PutArray(dict, key);
}

bool FindAttribute(const char** attributes, StringRef name, StringRef& value) {
    if (!attributes) return false;
    for (UInt32 i = 0; attributes[i] && attributes[i + 1]; i += 2) {
        if (StringRef(attributes[i]) == name) {
            value = StringRef(attributes[i + 1]);
            return true;
        }
    }
    return false;
}

StringRef StripNamespacePrefix(StringRef name) {
    const UInt32 at = name.RFind('@');
    if (at == StringRef::npos) return name;
    return name.SubStr(at + 1);
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

void XFDFParser::ApplyAttributes(SDF::Obj* dict, const char** attributes, const XFDFAttributeTable& table) {
    if (!attributes) return;
    for (UInt32 i = 0; attributes[i] && attributes[i + 1]; i += 2) {
        const auto known = table.m_keys.find(attributes[i]);
        if (known == table.m_keys.end()) continue;
        const std::string& key = known->second;
        if (table.m_name_keys.count(key)) PutKey(dict, key, Utf8ToLatin1(attributes[i + 1]), table);
        else PutKey(dict, key, attributes[i + 1], table);
    }
}

void XFDFParser::PutKey(SDF::Obj* dict, const std::string& key, const std::string& value,
                        const XFDFAttributeTable& table) {
    const auto conversion = table.m_conversions.find(key);
    if (conversion != table.m_conversions.end()) {
        conversion->second(*this, dict, value);
    } else if (table.m_name_keys.count(key)) {
        SDF::PutName(*dict, key, value);
    } else if (table.m_number_keys.count(key)) {
        SDF::PutNumberByName(*dict, key.c_str(), XFDFNumber(StringRef(value)));
    } else if (table.m_bool_keys.count(key)) {
        SDF::PutBool(*dict, key.c_str(), value != "no");
    } else {
        SDF::PutText(*dict, key.c_str(), UString(value, UString::e_utf8));
    }
}

// --- Converters registered by the tables (XFDFTables.cpp) ------------------

void XFDFImportColor(XFDFParser& parser, SDF::Obj* dict, const std::string& value) {
    XFDFAttributesColor(*dict, "C", value);
    SDF::Obj* subtype = parser.m_annot ? parser.m_annot->FindObj(SDF::Name("Subtype")) : nullptr;
    if (subtype && subtype->IsName() && std::strcmp(subtype->GetName(), "Redact") == 0)
        XFDFAttributesColor(*dict, "OC", value);
}

void XFDFImportInteriorColor(XFDFParser&, SDF::Obj* dict, const std::string& value) {
    XFDFAttributesColor(*dict, "IC", value);
}

void XFDFImportUnredactedColor(XFDFParser&, SDF::Obj* dict, const std::string& value) {
    XFDFAttributesColor(*dict, "AFC", value);
}

void XFDFImportTextColor(XFDFParser&, SDF::Obj* dict, const std::string& value) {
    XFDFAttributesColor(*dict, "TextColor", value);
}

void XFDFImportRect(XFDFParser&, SDF::Obj* dict, const std::string& value) {
    XFDFAttributesNumbers(*dict, "Rect", value, false);
}

void XFDFImportFringe(XFDFParser&, SDF::Obj* dict, const std::string& value) {
    XFDFAttributesNumbers(*dict, "RD", value, false);
}

void XFDFImportQuadPoints(XFDFParser&, SDF::Obj* dict, const std::string& value) {
    XFDFAttributesNumbers(*dict, "QuadPoints", value, false);
}

void XFDFImportCallout(XFDFParser&, SDF::Obj* dict, const std::string& value) {
    XFDFAttributesNumbers(*dict, "CL", value, true);
}

// "start" and "end" may come in either order: L is start then end.
void XFDFImportLineStart(XFDFParser&, SDF::Obj* dict, const std::string& value) {
    SDF::Obj* line = dict->FindObj(SDF::Name("L"));
    if (!line) {
        XFDFAttributesNumbers(*dict, "L", value, false);
        return;
    }
    if (!line->IsArray() || line->Size() < 2) return;
    const double x = line->GetAt(0)->GetNumber();
    const double y = line->GetAt(1)->GetNumber();
    SDF::Obj* fresh = SDF::PutArray(*dict, "L");
    ParseNumberList(value, *fresh);
    SDF::PushBackNumber(*fresh, x);
    SDF::PushBackNumber(*fresh, y);
}

void XFDFImportLineEnd(XFDFParser&, SDF::Obj* dict, const std::string& value) {
    ParseNumberList(value, *GetOrCreateArray(*dict, "L"));
}

void XFDFImportSymbol(XFDFParser&, SDF::Obj* dict, const std::string& value) {
    SDF::PutName(*dict, "Sy", value == "paragraph" ? "P" : "None");
}

void XFDFImportReplyType(XFDFParser&, SDF::Obj* dict, const std::string& value) {
    std::string name = value;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        name[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
    }
    SDF::PutName(*dict, "RT", name);
}

void XFDFImportAppearanceState(XFDFParser&, SDF::Obj* dict, const std::string& value) {
    if (value != "_DEFAULT") SDF::PutName(*dict, "AS", value);
}

void XFDFImportWidgetRotation(XFDFParser& parser, SDF::Obj* dict, const std::string& value) {
    const double rotation = XFDFNumber(StringRef(value));
    SDF::PutNumberByName(*PDF::Annots::GetMKDict(dict, true), "R", rotation);
    parser.m_widget_rotation = rotation;
}

void XFDFImportFileSize(XFDFParser&, SDF::Obj* dict, const std::string& value) {
    const double size = XFDFNumber(StringRef(value));
    SDF::PutNumberByName(*dict, "DL", size);
    SDF::PutNumberByName(*GetOrCreateDict(*dict, "Params"), "Size", size);
}

// --- Element texts and appearance references --------------------------------

void XFDFParser::ImportGesture(const std::string& text) {
    ParsePointList(text, *SDF::PushBackArray(*GetOrCreateArray(*m_annot, "InkList")));
}

void XFDFParser::ImportVertices(const std::string& text) { XFDFAttributesNumbers(*m_annot, "Vertices", text, true); }

void XFDFParser::ImportApref(SDF::Obj* annot, const char** attributes) {
    ApplyAttributes(SDF::PushBackDict(*GetOrCreateArray(*annot, "Aprefs")), attributes, m_annot_attrs);
}

}  // namespace kzr::FDF
