#pragma once
// kzr::FDF::XFDFParser: reads an XFDF document element by element into COS
// objects of a scratch document: one annotation or widget dictionary at a
// time, form-field definitions, field values, actions, destinations,
// measures and embedded-file data. It decides nothing about the target
// document: the merge drives it step by step (XMLParser::Advance, raising
// the level into every element that opened) and, after each step, takes
// what it reports ready (a field value, a finished annotation, a deletion).
//
// Names arrive as namespace URI, "@" and local name; every comparison is on
// the local name, exact and case-sensitive. The XFDF is untrusted: the
// pull parser bounds depth and size and reads no DTD or external entity;
// hexadecimal data of embedded files and sounds is refused unless every
// character is a digit or white space (file data also needs whole bytes),
// and file names of embedded files are only data.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Common/FlexVector.h"
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "SDF/Rect.h"
#include "XMLParserGen/XMLParser.h"

namespace kzr::SDF {
class Obj;
class SDFDoc;
}  // namespace kzr::SDF

namespace kzr::FDF {

class XFDFParser;

// The fit kind of a destination element name: "XYZ" 0, "Fit" 1, "FitH" 2,
// "FitV" 3, "FitR" 4, "FitB" 5, "FitBH" 6, "FitBV" 7, "Named" 8, else 9.
int ParseFitKindName(const std::string& name);

// A converter writes whatever its key needs into the target dictionary.
using XFDFConversion = void (*)(XFDFParser& parser, SDF::Obj* dict, const std::string& value);

// One table of attribute conversion: attribute name to COS key, the keys
// written as booleans, numbers or names, and the keys with a converter of
// their own (which takes precedence). Any other key is a text string.
struct XFDFAttributeTable {
    std::map<std::string, XFDFConversion> m_conversions;
    std::map<std::string, std::string> m_keys;
    std::set<std::string> m_bool_keys;
    std::set<std::string> m_number_keys;
    std::set<std::string> m_name_keys;
};

// The name and value of one attribute, pointing into the parser's list
// (valid during the call that received it).
struct AttributeItem {
    StringRef m_name;
    StringRef m_value;
};

// The attributes of a start tag in document order.
class AttributeVector {
public:
    // From a null-terminated list of alternating names and values.
    explicit AttributeVector(const char** attributes);
    UInt32 size() const noexcept { return m_items.size(); }
    const AttributeItem& operator[](UInt32 i) const { return m_items[i]; }
    const AttributeItem* begin() const noexcept { return m_items.data(); }
    const AttributeItem* end() const noexcept { return m_items.data() + m_items.size(); }

private:
    FlexVector<AttributeItem, 16> m_items;
};

// --- Text helpers shared by the reader's steps (XFDFAttributes.cpp) ------

// The decimal number the text starts with (leading white space skipped);
// 0 when it starts with none or the number is out of range.
double XFDFNumber(StringRef text);
// Latin-1 from UTF-8 as names want it: 0xC2 dropped, 0xC3 dropped with 0x40
// added to the next byte, every other byte kept.
std::string Utf8ToLatin1(const std::string& text);
// Appends red, green and blue of "#RRGGBB" (each pair / 255) to array. The
// first character is not looked at; a text shorter than five characters
// fails ("basic_string::substr").
void ParseHexColor(const std::string& text, SDF::Obj& array);
// Appends the numbers of text, separated by white space or commas
// (ParsePointList: also semicolons), up to the first text that is no number.
void ParseNumberList(const std::string& text, SDF::Obj& array);
void ParsePointList(const std::string& text, SDF::Obj& array);
// The first four numbers of text as x1, y1, x2, y2, bound to no array;
// fewer than four fail ("Array::GetAt - Index is out of range").
SDF::Rect ParseRectList(const std::string& text);
// The value under key, or a new empty dictionary (array) put there when the
// key is absent; an existing value is answered whatever its kind.
SDF::Obj* GetOrCreateDict(SDF::Obj& dict, const char* key);
SDF::Obj* GetOrCreateArray(SDF::Obj& dict, const char* key);
// The value of the first attribute of that name (byte comparison).
bool FindAttribute(const char** attributes, StringRef name, StringRef& value);
// The part of an expanded name after its last "@" (all of it without one).
StringRef StripNamespacePrefix(StringRef name);
// "0"-"9" and "A"-"F" as 0-15; every other character, lower case
// included, as 0.
int HexDigitValue(char c);

class XFDFParser : public XML::XMLParser {
public:
    // input: the XFDF bytes (not owned, must outlive the parser); doc: the
    // scratch document every object is made in (not owned).
    XFDFParser(Filters::FilterReader* input, SDF::SDFDoc& doc);
    ~XFDFParser() override;

    // --- Read and reset by the merge after each step -----------------------
    std::vector<std::string> m_field_values;
    std::string m_ready_field_name;
    bool m_field_value_ready = false;
    SDF::Obj* m_annot = nullptr;
    bool m_annot_done = false;
    UInt32 m_widget_index = 0;
    bool m_in_add = false;
    bool m_in_modify = false;
    bool m_in_delete = false;
    std::string m_id;
    bool m_id_ready = false;

    SDF::SDFDoc& GetDoc() const noexcept { return m_doc; }

    // --- Attribute application (XFDFAttributes.cpp) ------------------------
    // Each attribute the table knows, in document order: name keys folded
    // from UTF-8 to Latin-1 first, then PutKey.
    void ApplyAttributes(SDF::Obj* dict, const char** attributes, const XFDFAttributeTable& table);
    // One key by the table's rules: its converter, else a name, number,
    // boolean or text string.
    void PutKey(SDF::Obj* dict, const std::string& key, const std::string& value, const XFDFAttributeTable& table);

    // --- Element-form and attribute-form actions (XFDFActions.cpp) ---------
    void ActionElement(SDF::Obj* action, const std::string& name, const char** attributes);
    void WidgetActionElement(SDF::Obj* target, const std::string& name, const char** attributes);
    void ImportGoTo(SDF::Obj* action, const std::string& name, const char** attributes);
    void ImportGoToR(SDF::Obj* action, const std::string& name, const char** attributes);
    void ImportActionAttributes(SDF::Obj* action, const char** attributes, const std::string& type);
    void ImportGoToETarget(const std::string& relation, const char** attributes);
    // Submit-form actions: the "submit-form" element and its "ffield" children.
    void ApplyActionAttributes(SDF::Obj* action, const std::string& name, const char** attributes);
    void AddFlagNames(UInt32& flags, const std::string& text);
    // At the end of the element that opened an element-form action.
    void FinishAction();

    // --- Fields, widgets and their default appearance (XFDFFields.cpp) -----
    void BeginFormField(const char** attributes);
    void FormFieldChild(const std::string& name, const char** attributes);
    void BeginWidget(const char** attributes);
    void WidgetChild(const std::string& name, const char** attributes);
    void ImportBorder(SDF::Obj* target, const char** attributes);
    void AppendStyleToDA(const char** attributes, const std::string& element);
    void ImportOptionValue(const char** attributes);
    void ImportWidgetRect(SDF::Obj* widget, const char** attributes);
    void ImportWidgetColor(SDF::Obj* widget, const char** attributes, const char* key);
    void ImportLock(SDF::Obj* field, const char** attributes);
    // Every element end: defaults, field actions, "font", "extra", "ffield",
    // "widget" and "border".
    void EndFieldElement(const std::string& name);

    // --- Embedded files and sounds (XFDFEmbeddedData.cpp) ------------------
    // At the end of "data": m_text (hexadecimal, or plain text for the
    // mimetype text/plain or the encoding ASCII) as the embedded stream of
    // m_annot's FS, or as its Sound stream. Plain text is Flate-compressed
    // unless the data names a filter; otherwise the bytes are stored as they
    // came, under the filter named. Bad data throws and leaves m_annot as it
    // was.
    void InsertFileAttachmentData();
    void InsertSoundStreamData();

    // --- Steps of the start handler (XFDFElementSteps.cpp) -----------------
    void CollectDataAttributes(const char** attributes, const XFDFAttributeTable& table);
    void DestinationElement(SDF::Obj* action, const std::string& name, const AttributeVector& attributes);
    void RichTextStartTag(const std::string& name, const char** attributes);
    // Measures (XFDFMeasure.cpp).
    void ImportMeasure(SDF::Obj* annot, const char** attributes);
    void BeginMeasureAxis(const std::string& name);
    void ImportNumberFormat(const char** attributes);

    // --- Element texts and appearance references (XFDFAttributes.cpp) -----
    // "gesture": one more point list in m_annot's InkList.
    void ImportGesture(const std::string& text);
    // "vertices": m_annot's Vertices from the point list.
    void ImportVertices(const std::string& text);
    // "apref": a new dictionary in annot's Aprefs with the attributes.
    void ImportApref(SDF::Obj* annot, const char** attributes);

protected:
    // The three events (XFDFParser.cpp).
    void StartElement(const char* name, const char** attributes) override;
    void EndElement(const char* name) override;
    void CharacterData(const char* data, Int32 length) override;

public:
    // --- Parser state (all byte strings UTF-8; all objects of m_doc) -------
    SDF::SDFDoc& m_doc;
    std::string m_text;
    int m_section = 0;
    std::string m_field_path;
    // Length of m_field_path before each open "field" added its name: a
    // name may hold dots of its own ("a.b"), so the end of the element
    // cuts back to the mark, not to the last dot.
    std::vector<std::size_t> m_field_path_marks;
    std::string m_annot_element;
    bool m_in_rich_text = false;
    std::string m_rich_text;
    std::string m_rich_plain_text;
    std::string m_appearance_state;
    SDF::Obj* m_action = nullptr;
    SDF::Obj* m_action_target = nullptr;
    SDF::Obj* m_last_action = nullptr;
    int m_action_depth = -1;
    SDF::Obj* m_measure = nullptr;
    SDF::Obj* m_number_formats = nullptr;
    std::map<std::string, SDF::Obj*> m_fields;
    // Bytes of field entries copied into widgets so far; bounded per document.
    double m_field_copy_bytes = 0;
    SDF::Obj* m_field = nullptr;
    std::string m_ffield_name;
    SDF::Obj* m_options = nullptr;
    int m_widget_state = 3;
    bool m_in_extra = false;
    SDF::Obj* m_widget_action = nullptr;
    std::string m_action_element;
    std::string m_action_trigger;
    double m_widget_rotation = 0;
    std::string m_da;
    std::map<std::string, std::string> m_style_attrs;
    std::map<std::string, std::string> m_data_attrs;
    std::set<std::string> m_file_spec_keys;
    std::set<std::string> m_embedded_stream_keys;
    std::set<std::string> m_embedded_param_keys;

    // --- The vocabulary, filled by the constructor (XFDFTables.cpp) --------
    std::map<std::string, std::string> m_subtypes;
    std::map<std::string, std::string> m_text_keys;
    XFDFAttributeTable m_annot_attrs;
    XFDFAttributeTable m_measure_attrs;
    XFDFAttributeTable m_field_attrs;
    XFDFAttributeTable m_file_attrs;
    std::map<std::string, int> m_action_types;
    std::map<std::string, int> m_submit_flags;
    std::vector<std::string> m_dest_params;

private:
    void BuildTables();
    // Steps of the start handler (XFDFParser.cpp).
    void OpenElementAction();
    void BeginFileAttachment(const char** attributes);
    void ImportPdfInfo(const char** attributes);
    void ImportAppearanceState(const char** attributes);
    // Steps of the end handler.
    void EndRichTextElement(StringRef name);
};

}  // namespace kzr::FDF
