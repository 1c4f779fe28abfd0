// The XFDF names of annotation subtypes, dictionary keys and child elements.
#include "FDF/XFDFExport.h"

namespace kzr::FDF {

namespace {

struct NamePair {
    const char* m_key;
    const char* m_name;
};

// Subtypes that have an XFDF element.
constexpr NamePair kElements[] = {
    {"Line", "line"},           {"Text", "text"},         {"Highlight", "highlight"},
    {"Underline", "underline"}, {"StrikeOut", "strikeout"}, {"Squiggly", "squiggly"},
    {"Circle", "circle"},       {"Square", "square"},     {"Caret", "caret"},
    {"Polygon", "polygon"},     {"PolyLine", "polyline"}, {"Stamp", "stamp"},
    {"Ink", "ink"},             {"FreeText", "freetext"}, {"FileAttachment", "fileattachment"},
    {"Sound", "sound"},         {"Link", "link"},         {"Redact", "redact"},
    {"Projection", "projection"},
};

// The "GoTo" keys are no PDF keys: they name the parts of an explicit
// destination on the destination element. Mixed case is XFDF's own.
constexpr NamePair kAttributes[] = {
    {"CreationDate", "creationdate"},
    {"NM", "name"},
    {"M", "date"},
    {"Page", "page"},
    {"Subj", "subject"},
    {"T", "title"},
    {"Name", "icon"},
    {"State", "state"},
    {"StateModel", "statemodel"},
    {"IT", "IT"},
    {"CA", "opacity"},
    {"W", "width"},
    {"I", "intensity"},
    {"Open", "open"},
    {"IRT", "inreplyto"},
    {"DA", "defaultappearance"},
    {"OverlayText", "overlay-text"},
    {"Repeat", "overlay-text-repeat"},
    {"Size", "size"},
    {"ModDate", "modification"},
    {"Filter", "filter"},
    {"Length", "length"},
    {"GoToPage", "Page"},
    {"GoToLeft", "Left"},
    {"GoToTop", "Top"},
    {"GoToBottom", "Bottom"},
    {"GoToRight", "Right"},
    {"GoToZoom", "Zoom"},
    {"GoToName", "Name"},
    {"Cap", "caption"},
    {"CP", "caption-style"},
    {"LLO", "leader-offset"},
    {"LLE", "leaderExtend"},
    {"LL", "leaderLength"},
    {"ObjNum", "objectnum"},
};

// Keys written as child elements after the start tag. "DA" is an attribute
// as well; the attribute pass wins.
constexpr NamePair kChildren[] = {
    {"Popup", "popup"},
    {"RC", "contents-richtext"},
    {"Contents", "contents"},
    {"Vertices", "vertices"},
    {"InkList", "inklist"},
    {"DA", "defaultappearance"},
    {"DS", "defaultstyle"},
    {"DV", "defaultvalue"},
    {"V", "value"},
    {"A", "Action"},
    {"AA", "Action"},
    {"Aprefs", "apref"},
    {"Measure", "measure"},
    {"KzrCustomData", "kzr-custom-data"},
    {"AP", "appearance"},
    {"Sound", "sound"},
};

template <std::size_t N>
void Fill(XFDFExportTables::NameTable& table, const NamePair (&pairs)[N]) {
    if (!table.empty()) return;
    for (const NamePair& pair : pairs) table.emplace(pair.m_key, pair.m_name);
}

const std::string* Lookup(const XFDFExportTables::NameTable& table, StringRef key) {
    const auto it = table.find(key.ToString());
    return it == table.end() ? nullptr : &it->second;
}

}  // namespace

void XFDFExportTables::BuildElementTable() { Fill(m_elements, kElements); }
void XFDFExportTables::BuildAttributeTable() { Fill(m_attributes, kAttributes); }
void XFDFExportTables::BuildChildTable() { Fill(m_children, kChildren); }

const std::string* XFDFExportTables::FindElementName(StringRef subtype) const { return Lookup(m_elements, subtype); }
const std::string* XFDFExportTables::FindAttributeName(StringRef key) const { return Lookup(m_attributes, key); }
const std::string* XFDFExportTables::FindChildName(StringRef key) const { return Lookup(m_children, key); }

}  // namespace kzr::FDF
