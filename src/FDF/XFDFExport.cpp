// The tables object of one XFDF export run: the writer table, the walk that
// turns a dictionary into attributes, and the texts of COS values.
#include "FDF/XFDFExport.h"

#include <cmath>
#include <cstdio>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Common/XMLUtils.h"
#include "Filters/FilterReader.h"
#include "Filters/XmlWriter.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::FDF {

namespace {

// Null and free objects count alike as no value. The helpers below test this before they ask an
// object for its kind.
bool IsUsable(const SDF::Obj* value) { return value && !value->IsFree(); }

// The units XML can hold: tab, line feed, carriage return, U+0020 to
// U+FFFD and whole surrogate pairs. Others are left out rather than
// replaced, so no stray character enters the text.
UString XmlCharactersOnly(const UString& text) {
    const Unicode* units = text.CGetBuffer();
    const int count = text.GetLength();
    UString kept;
    kept.Reserve(count);
    for (int i = 0; i < count; ++i) {
        const UInt32 unit = units[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        // A pair is copied whole and the extra step of i consumes its low half, which would
        // otherwise come round alone and be dropped. For D83D DE00 both units stay; a high half at
        // the end of the text, or before any other unit, is left out.
        if (high && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            kept.PushBack(units[i]);
            kept.PushBack(units[++i]);
        } else if (!high && !low && (unit == 0x09 || unit == 0x0A || unit == 0x0D || (unit >= 0x20 && unit <= 0xFFFD))) {
            kept.PushBack(units[i]);
        }
    }
    return kept;
}

// The filter works on UTF-16 units, so it has to run before the conversion, while half pairs can
// still be told apart.
std::string XmlUtf8(const UString& text) { return ConvertUStringToUTF8(XmlCharactersOnly(text)); }

// The object must be a name already; callers test IsName first.
std::string NameText(const SDF::Obj& name) {
    return XmlUtf8(UString(name.GetName(), -1, UString::e_name));
}

}  // namespace

// The tables are filled before any walk can start, because WriteDictAttributes decides by them
// what happens to each key.
XFDFExportTables::XFDFExportTables(const PDF::XFDFExportOptions* options) : mp_options(options) {
    BuildElementTable();
    BuildAttributeTable();
    BuildWriterTable();
    BuildChildTable();
    m_counter = 0;
}

XFDFExportTables::~XFDFExportTables() = default;

void XFDFExportTables::BuildWriterTable() {
    if (!m_writers.empty()) return;
    // During a walk an entry here is reached only by a key that is neither in the attribute table
    // passed in nor in the child table. Adding a key to one of those takes it away from its writer
    // there.
    m_writers = {
        {"F", &XFDFExportTables::WriteFlags},
        {"C", &XFDFExportTables::WriteColorC},
        {"OC", &XFDFExportTables::WriteColorOC},
        {"IC", &XFDFExportTables::WriteColorIC},
        {"AFC", &XFDFExportTables::WriteColorAFC},
        {"Q", &XFDFExportTables::WriteJustification},
        {"Rect", &XFDFExportTables::WriteRect},
        {"CL", &XFDFExportTables::WriteCallout},
        {"L", &XFDFExportTables::WriteLinePoints},
        {"LE", &XFDFExportTables::WriteLineEndings},
        {"Border", &XFDFExportTables::WriteBorderArray},
        {"BS", &XFDFExportTables::WriteBorderStyleDict},
        {"D", &XFDFExportTables::WriteDashes},
        {"S", &XFDFExportTables::WriteBorderStyleName},
        {"RD", &XFDFExportTables::WriteFringe},
        {"QuadPoints", &XFDFExportTables::WriteCoords},
        {"RT", &XFDFExportTables::WriteReplyType},
        {"BE", &XFDFExportTables::WriteBorderEffect},
        {"FS", &XFDFExportTables::WriteFileSpec},
        {"Sy", &XFDFExportTables::WriteSymbol},
        {"Rotate", &XFDFExportTables::WriteRotationAttribute},
        {"CO", &XFDFExportTables::WriteCaptionOffset},
        {"RC", &XFDFExportTables::AddContentsRichtextChild},
        {"Contents", &XFDFExportTables::WriteContents},
        {"DS", &XFDFExportTables::WriteDefaultStyle},
        {"Popup", &XFDFExportTables::WritePopup},
        {"Vertices", &XFDFExportTables::WriteVertices},
        {"InkList", &XFDFExportTables::WriteInkList},
        {"A", &XFDFExportTables::WriteAction},
        {"Aprefs", &XFDFExportTables::WriteAprefs},
        {"Measure", &XFDFExportTables::WriteMeasureEntry},
        {"KzrCustomData", &XFDFExportTables::WriteCustomData},
        {"Sound", &XFDFExportTables::WriteSound},
        {"AP", &XFDFExportTables::WriteAppearance},
    };
}

// Null is an ordinary answer: the walk passes over a key that has no writer.
XFDFExportTables::Writer XFDFExportTables::FindWriter(StringRef key) const {
    const auto it = m_writers.find(key.ToString());
    return it == m_writers.end() ? nullptr : it->second;
}

// --- Traversal ----------------------------------------------------------------

void XFDFExportTables::WriteDictAttributes(XmlWriter& writer, SDF::Obj* dict, SDF::Obj* parent,
                                           const NameTable& attributes) {
    if (!IsUsable(dict)) return;
    // Open dictionaries are recognised by address, so the resolved object is the one looked up and
    // stored.
    SDF::Obj* direct = dict->Resolve(true);
    // A border style holding itself (or a popup reached again through one)
    // would otherwise recurse without end.
    if (!direct || m_open_dicts.count(direct) || m_open_dicts.size() >= kMaxDictNesting) return;
    // Only an outermost walk starts a new set of names. A nested walk, such as that of a border
    // style, queues for the same start tag and must see the names already taken.
    if (m_open_dicts.empty()) m_tag_names.clear();
    m_open_dicts.insert(direct);
    // The entry is removed on every way out, an exception included. If it stayed, this dictionary
    // would be skipped from then on, and the set would not become empty again to let the names be
    // cleared.
    struct Leave {
        std::set<const SDF::Obj*>& open;
        const SDF::Obj* dict;
        ~Leave() { open.erase(dict); }
    } leave{m_open_dicts, direct};

    const SDF::DictIterator begin = direct->DictBegin();
    // The iterator steps back before it is read, so the end position is not dereferenced and an
    // empty dictionary gives no round. Walking backwards offsets the XML writer's last-first
    // output. It also means that, of two entries giving the same attribute name, the one later in
    // the dictionary wins.
    for (SDF::DictIterator it = direct->DictEnd(); it != begin;) {
        --it;
        const StringRef key(it->first->GetName());
        SDF::Obj* value = it->second;
        if (attributes.count(key.ToString())) {
            WriteMappedAttribute(key, writer, value, attributes);
        } else if (m_children.count(key.ToString())) {
            // A child key gets an element of its own, which cannot be opened while attributes for
            // the current start tag are still being queued.
            continue;
        } else if (const Writer op = FindWriter(key)) {
            (this->*op)(writer, value, parent);
        }
    }
}

void XFDFExportTables::WriteMappedAttribute(StringRef key, XmlWriter& writer, SDF::Obj* value,
                                            const NameTable& attributes) {
    const auto it = attributes.find(key.ToString());
    // An attribute without a name would break the start tag.
    if (it == attributes.end() || it->second.empty()) return;
    // A value with no text form still gives the attribute, with an empty text.
    QueueAttribute(writer, it->second, ValueToText(key, value));
}

// The name comes from the object's own attribute table, not from one passed in as in
// WriteMappedAttribute.
void XFDFExportTables::WriteArrayItemAttribute(StringRef key, XmlWriter& writer, SDF::Obj* array, UInt32 index) {
    const std::string* name = FindAttributeName(key);
    if (!name || name->empty()) return;
    std::string text;
    if (IsUsable(array) && array->IsArray() && index < array->Size()) text = ValueToText(key, array->GetAt(index));
    QueueAttribute(writer, *name, text);
}

// The first value queued under a name stays and later ones are dropped. With no walk open there is
// no such check, so a caller outside a walk must keep its names distinct.
void XFDFExportTables::QueueAttribute(XmlWriter& writer, StringRef name, StringRef value) {
    if (!m_open_dicts.empty() && !m_tag_names.insert(name.ToString()).second) return;
    writer.AddAttribute(name, value);
}

// --- Value texts ----------------------------------------------------------------

std::string XFDFExportTables::ValueToText(StringRef key, SDF::Obj* value) {
    if (!IsUsable(value)) return std::string();
    if (value->IsString()) return GetUTF8Text(value);
    if (value->IsName()) return NameText(*value);
    if (value->IsNumber()) {
        // Counts as whole numbers: six digits would change a file's size.
        if (key == StringRef("Ff") || key == StringRef("Length") || key == StringRef("Size")) {
            // A size of 1234567 gives "1234567" here, where the default format would give
            // "1.23457e+06". The largest double has 309 digits, which fit with sign and
            // terminator.
            char buffer[320];
            std::snprintf(buffer, sizeof buffer, "%.0f", value->GetNumber());
            return buffer;
        }
        return DefaultNumberText(value->GetNumber());
    }
    if (value->IsBool()) return value->GetBool() ? "yes" : "no";
    // A dictionary is represented by its NM string alone; without one the text is empty.
    if (value->IsDict()) return GetUTF8Text(value->FindObj(SDF::Name("NM")));
    if (value->IsArray() && key == StringRef("Filter")) {
        std::string text;
        for (UInt32 i = 0, n = value->Size(); i < n; ++i) {
            if (i) text += ',';
            // The empty key keeps the recursion to one level, since an array nested in this one no
            // longer matches "Filter" and gives an empty text. Two names A and B become "A,B".
            text += ValueToText(StringRef(), value->GetAt(i));
        }
        return text;
    }
    return std::string();
}

std::string XFDFExportTables::DefaultNumberText(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

std::string XFDFExportTables::FormatDecimal4(double value) {
    char buffer[320];  // "%.4f" of the largest finite double fits
    std::snprintf(buffer, sizeof buffer, "%.4f", value);
    // Zeros go first and the point second, so the point protects the whole part: 100 goes from
    // "100.0000" to "100." to "100", and 12.5 from "12.5000" to "12.5".
    std::string text(buffer);
    while (!text.empty() && text.back() == '0') text.pop_back();
    while (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// The array must not be null; an empty one gives an empty text.
std::string XFDFExportTables::FormatNumberList(SDF::Obj* array) {
    std::string text;
    for (UInt32 i = 0, n = array->Size(); i < n; ++i) {
        if (i) text += ',';
        text += FormatDecimal4(array->GetAt(i)->GetNumber());
    }
    return text;
}

std::string XFDFExportTables::FormatPointList(SDF::Obj* array) {
    const UInt32 n = array->Size();
    // This also keeps the unsigned n - 2 below from wrapping round.
    if (n < 2) return std::string();
    const auto pair = [array](UInt32 i) {
        return FormatDecimal4(array->GetAt(i)->GetNumber()) + ',' + FormatDecimal4(array->GetAt(i + 1)->GetNumber());
    };
    std::string text;
    // The loop stops before the last pair, which is added without a semicolon. Four items give
    // pairs 0 and 2; five give 0, 2 and then 3, so item 3 appears twice.
    for (UInt32 i = 0; i + 2 < n; i += 2) text += pair(i) + ';';
    return text + pair(n - 2);
}

// --- Text helpers ------------------------------------------------------------------

std::string XFDFExportTables::GetUTF8Text(SDF::Obj* value) {
    if (!IsUsable(value) || !value->IsString()) return std::string();
    UString text;
    value->GetAsPDFText(text);
    return XmlUtf8(text);
}

std::string XFDFExportTables::TextOrEmpty(SDF::Obj* value) { return GetUTF8Text(value); }

std::string XFDFExportTables::NameOrEmpty(SDF::Obj* value) {
    return IsUsable(value) && value->IsName() ? NameText(*value) : std::string();
}

// An empty text means that there was no boolean, which keeps a missing value distinct from "no".
std::string XFDFExportTables::BoolAsYesNo(SDF::Obj* value) {
    if (!IsUsable(value) || !value->IsBool()) return std::string();
    return value->GetBool() ? "yes" : "no";
}

std::string XFDFExportTables::BoolAsTrueFalse(SDF::Obj* value) {
    if (!IsUsable(value) || !value->IsBool()) return std::string();
    return value->GetBool() ? "true" : "false";
}

std::string XFDFExportTables::NumberOrDefault(SDF::Obj* value, double default_value) {
    return DefaultNumberText(SDF::Obj::IsNumber(value) ? value->GetNumber() : default_value);
}

std::string XFDFExportTables::StreamTextOrEmpty(SDF::Obj* value) {
    if (!IsUsable(value) || !value->IsStream()) return std::string();
    // The reader works on a plain pointer to this filter, so the filter is declared first and
    // outlives it.
    SDF::FilterPtr decoded = value->GetDecodedStream();
    Filters::FilterReader reader(decoded.get());
    std::string bytes;
    unsigned char piece[4096];
    while (const UInt64 got = reader.Read(piece, sizeof piece)) {
        // The limit is tested before the piece is added, so a small stream that decodes to a huge
        // one cannot fill memory. Exactly kMaxStreamText bytes still pass; one more throws instead
        // of cutting the text short.
        if (bytes.size() + got > kMaxStreamText)
            KZR_THROW(Common::Exception, "bytes.size() <= kMaxStreamText",
                      "Stream text longer than %u bytes", static_cast<unsigned>(kMaxStreamText));
        bytes.append(reinterpret_cast<const char*>(piece), static_cast<std::size_t>(got));
    }
    // Conversion waits for all the bytes, because a UTF-8 character may lie across two pieces.
    return XmlUtf8(UString(bytes, UString::e_utf8));
}

std::string XFDFExportTables::JoinTexts(SDF::Obj* array, char separator) {
    if (!IsUsable(array) || !array->IsArray()) return std::string();
    std::string text;
    for (UInt32 i = 0, n = array->Size(); i < n; ++i) {
        if (i) text += separator;
        // An item that is no string adds nothing but keeps its separator, so positions hold: "a",
        // 5, "b" joined by a comma give "a,,b".
        text += GetUTF8Text(array->GetAt(i));
    }
    return text;
}

// Unlike ValueToText this has no key to go by: numbers always take the six-digit form, and streams
// are read out in full, so the size limit can throw from here.
std::string XFDFExportTables::AnyValueText(SDF::Obj* value) {
    if (!IsUsable(value)) return std::string();
    if (value->IsString()) return GetUTF8Text(value);
    if (value->IsNumber()) return DefaultNumberText(value->GetNumber());
    if (value->IsName()) return NameText(*value);
    if (value->IsStream()) return StreamTextOrEmpty(value);
    return std::string();
}

}  // namespace kzr::FDF
