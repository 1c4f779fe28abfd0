/*
 * Turns the XML events of an XFDF document into dictionaries built in a scratch document.
 * StartElement creates the current annotation, field path or action and sets the flags that say
 * what the reader is inside; CharacterData gathers text; EndElement stores that text in the object
 * it belongs to and closes the state again. Results are announced through flags such as
 * m_annot_done, m_field_value_ready and m_id_ready, with the data left in members beside them.
 * Much of the work depends on the order of the tests within one event, because an early step
 * changes state that a later one reads.
 */
#include "FDF/XFDFParser.h"

#include <cstring>

#include "Common/UString.h"
#include "Common/XMLUtils.h"
#include "FDF/CustomApParser.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace kzr::FDF {

namespace {

// Text of rich markup as the markup had it: the XML parser gave well-formed
// UTF-8, so only the characters that would open markup are escaped, and a
// carriage return, which a raw one in the markup could not have given;
// other characters (line feeds, letters beyond ASCII) stay as they came.
void XFDFParserAppendMarkupText(std::string& out, const std::string& text) {
    // Each input character is looked at once, so the ampersand of an escape just written is not
    // escaped again.
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '\r') out += "&#13;";
        else out += c;
    }
}

std::string XFDFParserCopy(StringRef text) { return std::string(text.data(), text.size()); }

// The value of the first attribute of an Expat list (null when it has none).
const char* XFDFParserFirstValue(const char** attributes) {
    // Expat lists alternate names and values and end with null, so entry 1 is the value of entry
    // 0. The attribute's name is not checked: callers get whichever attribute was written first.
    if (!attributes || !attributes[0]) return nullptr;
    return attributes[1];
}

SDF::Obj* XFDFParserDictOrNull(SDF::Obj* obj) {
    if (!obj || obj->IsFree() || !obj->IsDict()) return nullptr;
    return obj;
}

}  // namespace

XFDFParser::XFDFParser(Filters::FilterReader* input, SDF::SDFDoc& doc) : XMLParser(input, false), m_doc(doc) {
    m_file_spec_keys = {"F"};
    m_embedded_stream_keys = {"DL", "Filter", "Subtype"};
    m_embedded_param_keys = {"CreationDate", "ModDate"};
    BuildTables();
    // Handlers write to m_annot without a null check, so there has to be a dictionary even before
    // the first annotation element.
    m_annot = SDF::SDFDoc::CreateIndirectDict(m_doc);
}

XFDFParser::~XFDFParser() = default;

void XFDFParser::CharacterData(const char* data, Int32 length) {
    // Under the driver the level follows the innermost open element, so
    // this gathers that element's whole text however Expat splits it.
    if (length > 0 && GetDepth() == GetLevel()) m_text.append(data, static_cast<std::size_t>(length));
}

void XFDFParser::OpenElementAction() {
    m_action = SDF::SDFDoc::CreateIndirectDict(m_doc);
    m_action_target = m_action;
    // EndElement compares this with GetDepth() + 1, the depth having dropped by then: an action
    // opened at 5 finishes at the end tag that sees 4, while a child opened at 6 sees 5 and leaves
    // it open.
    m_action_depth = GetDepth();
}

void XFDFParser::StartElement(const char* full_name, const char** attributes) {
    if (m_in_rich_text && !m_text.empty()) {
        // The text before a nested tag is markup content as well: escaped
        // like the text an end tag closes.
        XFDFParserAppendMarkupText(m_rich_text, m_text);
    }
    // Start and end tags both end a run of text. An element with children therefore has, at its
    // own end tag, only the text after the last child.
    m_text.clear();

    const StringRef local = StripNamespacePrefix(StringRef(full_name));
    const std::string name = XFDFParserCopy(local);

    // 1 is inside the field values, 2 inside the annotations, 0 neither.
    if (name == "fields") m_section = 1;
    else if (name == "annots") m_section = 2;

    if (name == "field") {
        // The mark is the path length before this field's name is added, so the end tag can cut
        // back to it. For "b" inside "a" the marks are 0 and 1, the path is "a.b", and closing "b"
        // leaves "a".
        m_field_path_marks.push_back(m_field_path.size());
        if (!m_field_path.empty()) m_field_path += '.';
        if (const char* first = XFDFParserFirstValue(attributes)) m_field_path += first;
        m_field_values.clear();
    }

    if (!m_ffield_name.empty()) FormFieldChild(name, attributes);
    else if (name == "ffield") BeginFormField(attributes);

    // Opened ahead of the chain below, so that the Dest element itself reaches ActionElement. An
    // Action element opens its action inside the chain, and only its children get there.
    if (!m_action && m_annot_element == "link" && name == "Dest") OpenElementAction();

    const auto subtype = m_subtypes.find(name);
    if (subtype != m_subtypes.end()) {
        m_annot_element = name;
        if (name == "widget") BeginWidget(attributes);
        else m_annot = SDF::SDFDoc::CreateIndirectDict(m_doc);
        SDF::PutName(*m_annot, "Subtype", subtype->second.c_str());
        SDF::PutName(*m_annot, "Type", "Annot");
        if (name != "widget") {
            if (subtype->second == "FileAttachment") BeginFileAttachment(attributes);
            else ApplyAttributes(m_annot, attributes, m_annot_attrs);
        }
    } else if (m_action) {
        ActionElement(m_action, name, attributes);
    } else if (name == "Action") {
        OpenElementAction();
    } else if (name == "popup") {
        // The popup is made an indirect object because PlaceMergedPopup lists only indirect ones.
        // m_annot stays with the parent annotation.
        SDF::Obj* popup = m_annot->Put(SDF::Name("Popup"), SDF::SDFDoc::CreateIndirectDict(m_doc))->second;
        SDF::PutName(*popup, "Subtype", "Popup");
        ApplyAttributes(popup, attributes, m_annot_attrs);
    } else if (name == "data") {
        CollectDataAttributes(attributes, m_file_attrs);
    } else if (m_in_rich_text) {
        RichTextStartTag(name, attributes);
    } else if (m_measure) {
        if (name == "numberformat") ImportNumberFormat(attributes);
        BeginMeasureAxis(name);
    } else if (m_section == 2 && name == "measure") {
        ImportMeasure(m_annot, attributes);
    } else if (name == "kzr-custom-data") {
        if (const char* first = XFDFParserFirstValue(attributes))
            SDF::PutText(*m_annot, "KzrCustomData", UString(first, -1, UString::e_utf8));
    } else if (name == "apref") {
        ImportApref(m_annot, attributes);
    }

    // m_annot_element was set above, so this runs for the widget's own start tag as well as for
    // the elements inside it.
    if (m_annot_element == "widget") WidgetChild(name, attributes);

    // Set after the chain, so that the contents-richtext tag is not itself copied into the markup.
    if (name == "contents-richtext") m_in_rich_text = true;
    else if (name == "pdf-info") ImportPdfInfo(attributes);
    else if (name == "add") m_in_add = true;
    else if (name == "modify") m_in_modify = true;
    else if (name == "delete") m_in_delete = true;
    else if (name == "aappearance") ImportAppearanceState(attributes);
}

void XFDFParser::BeginFileAttachment(const char** attributes) {
    SDF::Obj* spec = m_annot->Put(SDF::Name("FS"), SDF::SDFDoc::CreateIndirectDict(m_doc))->second;
    SDF::PutName(*spec, "Type", "Filespec");
    // The attributes are read twice: here for the file through m_file_attrs, then for the
    // annotation through m_annot_attrs.
    CollectDataAttributes(attributes, m_file_attrs);
    ApplyAttributes(m_annot, attributes, m_annot_attrs);
}

void XFDFParser::ImportPdfInfo(const char** attributes) {
    StringRef version;
    if (!::kzr::FDF::FindAttribute(attributes, StringRef("import-version"), version)) return;
    SDF::Obj* info = SDF::SDFDoc::CreateIndirectDict(m_doc);
    SDF::PutNumberByName(*info, "ImportVersion", XFDFNumber(version));
    // A scratch document may have no catalog at all.
    SDF::Obj* trailer = m_doc.GetTrailer();
    SDF::Obj* root = trailer && trailer->IsDict() ? XFDFParserDictOrNull(trailer->FindObj(SDF::Name("Root"))) : nullptr;
    SDF::Obj* fdf = root ? XFDFParserDictOrNull(root->FindObj(SDF::Name("FDF"))) : nullptr;
    // The version is kept only when the catalog already has an FDF dictionary; none is created for
    // it.
    if (fdf) fdf->Put(SDF::Name("PDFInfo"), info);
}

void XFDFParser::ImportAppearanceState(const char** attributes) {
    StringRef state;
    const bool has_name = ::kzr::FDF::FindAttribute(attributes, StringRef("name"), state);
    m_appearance_state = has_name ? XFDFParserCopy(state) : std::string();
    if (!has_name || state == StringRef("_DEFAULT") || state.EqualsIgnoreCase(StringRef("Off"))) return;
    // The first state that is neither "_DEFAULT" nor "Off" wins: after "Off", "Yes", "No" the
    // entry is "Yes".
    if (m_annot->FindObj(SDF::Name("OnState"))) return;
    const std::string on_state = UString(m_appearance_state, UString::e_utf8).ConvertToAscii(true);
    SDF::PutName(*m_annot, "OnState", on_state.c_str());
}

void XFDFParser::EndRichTextElement(StringRef name) {
    if (!m_text.empty()) {
        XFDFParserAppendMarkupText(m_rich_text, m_text);
        m_rich_plain_text += m_text;
    }
    m_rich_text += "</";
    m_rich_text.append(name.data(), name.size());
    m_rich_text += '>';
}

void XFDFParser::EndElement(const char* full_name) {
    const StringRef local = StripNamespacePrefix(StringRef(full_name));
    const std::string name = XFDFParserCopy(local);

    if (name == "annots" || (name == "fields" && m_action_trigger.empty())) m_section = 0;

    if (m_action && name == "JavaScript") {
        SDF::PutText(*m_action, "JS", UString(m_text, UString::e_utf8));
    } else if (m_action_depth == GetDepth() + 1) {
        FinishAction();
    }

    if (m_section == 1 && name == "value") {
        // Values gather until the field closes, and each one raises the flag again, so a second
        // value is reported with the first still in the list.
        m_field_values.push_back(m_text);
        m_ready_field_name = m_field_path;
        m_field_value_ready = true;
    }

    if (name == "field") {
        // A field without values is reported too, with an empty list. Its name is copied out first
        // because the path is cut back just below.
        if (m_field_values.empty()) {
            m_ready_field_name = m_field_path;
            m_field_value_ready = true;
        } else {
            m_field_values.clear();
        }
        if (m_field_path_marks.empty()) {
            m_field_path.clear();
        } else {
            m_field_path.resize(m_field_path_marks.back());
            m_field_path_marks.pop_back();
        }
    }

    EndFieldElement(name);

    if (m_subtypes.count(name)) {
        m_annot_done = true;
        m_annot_element.clear();
        // An action still open ends with its annotation; -1 matches no depth, so no later end tag
        // can finish it.
        m_action = nullptr;
        m_action_target = nullptr;
        m_action_depth = -1;
    }

    const auto text_key = m_text_keys.find(name);
    // Empty text writes no entry here, unlike "contents" below, which replaces the entry even with
    // an empty string.
    if (text_key != m_text_keys.end() && !m_text.empty())
        SDF::PutText(*m_annot, text_key->second.c_str(), UString(m_text, UString::e_utf8));

    if (name == "contents-richtext") {
        // Without nested tags nothing was added to m_rich_text, and the element's own text is the
        // whole content.
        if (m_rich_text.empty()) m_rich_text = m_text;
        SDF::PutText(*m_annot, "RC", UString(m_rich_text, UString::e_utf8));
        m_in_rich_text = false;
        m_rich_text.clear();
    } else if (m_in_rich_text) {
        EndRichTextElement(local);
    }

    if (name == "measure") {
        m_measure = nullptr;
        m_number_formats = nullptr;
    } else if (name == "contents") {
        m_annot->Erase(SDF::Name("Contents"));
        SDF::PutText(*m_annot, "Contents", UString(m_text, UString::e_utf8));
    } else if (name == "imagedata") {
        // Only parked here under a private key: MergeImportedAnnot finds it in the copy and has
        // the appearance made from it.
        SDF::PutName(*m_annot, "imagedata", m_text.c_str());
    } else if (name == "appearance" || name == "AP") {
        ImportCustomAppearance(m_annot, m_text, m_doc);
    } else if (name == "gesture") {
        ImportGesture(m_text);
    } else if (name == "vertices") {
        ImportVertices(m_text);
    } else if (name == "data") {
        if (m_annot_element == "sound") InsertSoundStreamData();
        else InsertFileAttachmentData();
        // Emptied so that the next data element does not inherit these attributes.
        m_data_attrs.clear();
    } else if (name == "add") {
        // While one of these three flags is set, MergeImportedAnnot places an annotation even if
        // it equals the one on the page; outside the sections an equal one is passed over.
        m_in_add = false;
    } else if (name == "modify") {
        m_in_modify = false;
    } else if (name == "delete") {
        m_in_delete = false;
    } else if (name == "aappearance") {
        m_appearance_state.clear();
    } else if (name == "Normal") {
        // m_appearance_state lasts until the aappearance end tag, so it still names the state this
        // element belongs to.
        if (m_appearance_state == "_DEFAULT") SDF::PutName(*m_annot, "imagedata", m_text.c_str());
    } else if (name == "id") {
        m_id = m_text;
        m_id_ready = true;
    }

    // Cleared last, since the steps above read the closing element's text.
    m_text.clear();
}

}  // namespace kzr::FDF
