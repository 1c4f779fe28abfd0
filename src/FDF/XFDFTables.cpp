// The reader's vocabulary: annotation elements, text elements, the four
// attribute tables with the conversions that belong to them, action types,
// submit-form flag words and destination parameters.
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "FDF/XFDFParser.h"
#include "PDF/Annots/FlagWords.h"
#include "PDF/AnnotsUtil.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace kzr::FDF {

// Converters of other files (XFDFAttributes.cpp).
void XFDFImportColor(XFDFParser& parser, SDF::Obj* dict, const std::string& value);
// The tables below hold plain function pointers of type XFDFConversion, so each of these has to
// keep that exact signature. The declarations stay outside the unnamed namespace that follows:
// inside it they would declare different functions, local to this source, and the pointers would
// not link.
void XFDFImportInteriorColor(XFDFParser& parser, SDF::Obj* dict, const std::string& value);
void XFDFImportUnredactedColor(XFDFParser& parser, SDF::Obj* dict, const std::string& value);
void XFDFImportTextColor(XFDFParser& parser, SDF::Obj* dict, const std::string& value);
void XFDFImportRect(XFDFParser& parser, SDF::Obj* dict, const std::string& value);
void XFDFImportFringe(XFDFParser& parser, SDF::Obj* dict, const std::string& value);
void XFDFImportQuadPoints(XFDFParser& parser, SDF::Obj* dict, const std::string& value);
void XFDFImportCallout(XFDFParser& parser, SDF::Obj* dict, const std::string& value);
void XFDFImportLineStart(XFDFParser& parser, SDF::Obj* dict, const std::string& value);
void XFDFImportLineEnd(XFDFParser& parser, SDF::Obj* dict, const std::string& value);
void XFDFImportSymbol(XFDFParser& parser, SDF::Obj* dict, const std::string& value);
void XFDFImportReplyType(XFDFParser& parser, SDF::Obj* dict, const std::string& value);
void XFDFImportAppearanceState(XFDFParser& parser, SDF::Obj* dict, const std::string& value);
void XFDFImportWidgetRotation(XFDFParser& parser, SDF::Obj* dict, const std::string& value);
void XFDFImportFileSize(XFDFParser& parser, SDF::Obj* dict, const std::string& value);

namespace {

// Finds or makes the one BS dictionary that the dashes, style and width converters share.
// Attributes are applied in document order, so whichever of the three comes first creates it and
// the others add to it. A new BS is an indirect object of the scratch document. An existing value
// is returned without a check of its kind.
SDF::Obj* XFDFTablesBorderStyle(XFDFParser& parser, SDF::Obj& annot) {
    if (SDF::Obj* bs = annot.FindObj(SDF::Name("BS"))) return bs;
    return annot.Put(SDF::Name("BS"), SDF::SDFDoc::CreateIndirectDict(parser.GetDoc()))->second;
}

// Writes the dash pattern as the D array of BS, so "3,2" becomes [3 2]. Reading stops at the first
// text that is no number.
void XFDFTablesBorderDashes(XFDFParser& parser, SDF::Obj* annot, const std::string& value) {
    SDF::Obj* bs = XFDFTablesBorderStyle(parser, *annot);
    ParseNumberList(value, *SDF::PutArray(*bs, "D"));
}

// Accepts both the lower-case words and the capitalised ones, compared exactly. "cloudy" has one
// spelling only, and any other word gives 0.
char XFDFTablesStyleLetter(const std::string& value) {
    if (value == "solid" || value == "Solid") return 'S';
    if (value == "cloudy") return 'C';
    if (value == "dash" || value == "Dashed") return 'D';
    if (value == "bevelled" || value == "Beveled") return 'B';
    if (value == "inset" || value == "Inset") return 'I';
    if (value == "underline" || value == "Underline") return 'U';
    return 0;
}

// A cloudy border is recorded in the border effect dictionary BE, every other style in BS. So
// "cloudy" gives BE with S = C, while "dash" gives BS with S = D.
void XFDFTablesBorderStyleName(XFDFParser& parser, SDF::Obj* annot, const std::string& value) {
    SDF::Obj* target = value == "cloudy" ? GetOrCreateDict(*annot, "BE") : XFDFTablesBorderStyle(parser, *annot);
    // The letter is followed by a terminating 0 because PutName is given a string. For an unknown
    // style the letter itself is 0, which makes that string empty.
    const char letter[2] = {XFDFTablesStyleLetter(value), 0};
    SDF::PutName(*target, "S", letter);
}

void XFDFTablesBorderWidth(XFDFParser& parser, SDF::Obj* annot, const std::string& value) {
    SDF::PutNumberByName(*XFDFTablesBorderStyle(parser, *annot), "W", XFDFNumber(value));
}

// Annotation flag words, lower case and comma-separated; a word counts
// wherever it occurs, but "noview" only where a word starts (so that
// "togglenoview" does not set it) and "locked" only where one ends (so that
// "lockedcontents" does not).
void XFDFTablesAnnotFlags(XFDFParser&, SDF::Obj* annot, const std::string& value) {
    struct Word {
        const char* text;
        int bits;
        bool at_start;
        bool at_end;
    };
    // The bits are the annotation flag values of PDF and are combined with OR. The last two
    // columns separate words contained in one another: "noview" lies inside "togglenoview" and
    // "locked" inside "lockedcontents".
    static const Word kWords[] = {
        {"invisible", 1, false, false},    {"hidden", 2, false, false},        {"print", 4, false, false},
        {"nozoom", 8, false, false},       {"norotate", 16, false, false},     {"noview", 32, true, false},
        {"readonly", 64, false, false},    {"locked", 128, false, true},       {"togglenoview", 256, false, false},
        {"lockedcontents", 512, false, false},
    };
    int flags = 0;
    for (const Word& word : kWords) {
        const std::string text(word.text);
        // A rejected hit does not end the search, since the same word may stand alone further on.
        // In "lockedcontents,locked" the hit at 0 is followed by "c" and skipped, the hit at 15
        // ends the text and counts, and the result is 512 + 128 = 640.
        for (std::size_t at = value.find(text); at != std::string::npos; at = value.find(text, at + 1)) {
            const std::size_t after = at + text.size();
            if (word.at_start && at != 0 && value[at - 1] != ',') continue;
            if (word.at_end && after != value.size() && value[after] != ',') continue;
            flags |= word.bits;
            break;
        }
    }
    // F is written even when no word matched, as 0.
    SDF::PutNumberByName(*annot, "F", flags);
}

void XFDFTablesWidgetFlags(XFDFParser&, SDF::Obj* widget, const std::string& value) {
    PDF::SetAnnotFlagsFromWords(*widget, StringRef(value));
}

// Accepts two spellings for each of right (2) and centered (1). Any other text, left-justified or
// unknown, is stored as an explicit 0.
void XFDFTablesJustification(XFDFParser&, SDF::Obj* dict, const std::string& value) {
    int q = 0;
    if (value == "Right-justified" || value == "right") q = 2;
    else if (value == "Centered" || value == "centered") q = 1;
    SDF::PutNumberByName(*dict, "Q", q);
}

// Widget pages are counted from 1 in the attribute and from 0 in the dictionary, so "3" is stored
// as 2. The page of an ordinary annotation has no converter and is stored unchanged.
void XFDFTablesWidgetPage(XFDFParser&, SDF::Obj* dict, const std::string& value) {
    SDF::PutNumberByName(*dict, "Page", XFDFNumber(value) - 1);
}

// The intensity shares BE with the cloudy style. Either attribute may come first, because the
// dictionary is created only when it is absent.
void XFDFTablesIntensity(XFDFParser&, SDF::Obj* annot, const std::string& value) {
    SDF::PutNumberByName(*GetOrCreateDict(*annot, "BE"), "I", XFDFNumber(value));
}

// The answer depends on Subtype being in the dictionary before the line-ending attributes are
// applied. Without it a free text annotation is treated like a line and gets an LE array.
bool XFDFTablesIsFreeText(SDF::Obj& annot) {
    SDF::Obj* subtype = annot.FindObj(SDF::Name("Subtype"));
    return subtype && subtype->IsName() && std::string(subtype->GetName()) == "FreeText";
}

// One end of the line-ending pair: a name for FreeText (its only ending is
// the start), else item 0 or 1 of the LE array.
void XFDFTablesLineEnding(SDF::Obj& annot, UInt32 index, const std::string& value) {
    if (XFDFTablesIsFreeText(annot)) {
        if (index == 0) SDF::PutName(annot, "LE", value);
        return;
    }
    SDF::Obj* le = annot.FindObj(SDF::Name("LE"));
    // Anything but an array of at least two items is replaced by [None None]. This gives index 1 a
    // place even when only the tail is given: "tail" alone with the value "OpenArrow" ends as
    // [None OpenArrow].
    if (!le || !le->IsArray() || le->Size() < 2) {
        le = SDF::PutArray(annot, "LE");
        SDF::CreateNameObj(*le, StringRef("None"));
        SDF::CreateNameObj(*le, StringRef("None"));
    }
    // Erasing and then inserting at the same index replaces one ending and keeps the other in its
    // place, so head and tail can arrive in either order.
    le->EraseAt(index);
    SDF::InsertName(*le, index, value.c_str());
}

void XFDFTablesLineStartEnding(XFDFParser&, SDF::Obj* annot, const std::string& value) {
    XFDFTablesLineEnding(*annot, 0, value);
}

void XFDFTablesLineEndEnding(XFDFParser&, SDF::Obj* annot, const std::string& value) {
    XFDFTablesLineEnding(*annot, 1, value);
}

// The two caption offsets arrive as separate attributes and are passed on as text, without being
// parsed here.
void XFDFTablesCaptionOffsetH(XFDFParser&, SDF::Obj* annot, const std::string& value) {
    PDF::Annots::SetCaptionOffsetH(*annot, value.c_str());
}

void XFDFTablesCaptionOffsetV(XFDFParser&, SDF::Obj* annot, const std::string& value) {
    PDF::Annots::SetCaptionOffsetV(*annot, value.c_str());
}

// strtol-style: white space and a sign allowed, trailing text ignored; a
// text with no number or out of the 32-bit range leaves the index alone.
void XFDFTablesWidgetIndex(XFDFParser& parser, SDF::Obj*, const std::string& value) {
    const char* begin = value.c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // a good number look out of range.
    errno = 0;
    const long n = std::strtol(begin, &end, 10);
    // Where long has 64 bits, strtol accepts values beyond 32 bits without ERANGE, hence the
    // explicit limits. The end pointer still at the start means that no digits were read.
    if (end == begin || errno == ERANGE || n < INT32_MIN || n > INT32_MAX) return;
    // The index goes into the parser state, not into the dictionary. A negative number wraps when
    // made unsigned: "-1" becomes 4294967295.
    parser.m_widget_index = static_cast<UInt32>(static_cast<Int32>(n));
}

}  // namespace

// In each attribute table m_keys leads from the attribute name to a key, and the sets and
// conversions are looked up by that key, not by the attribute name. A new attribute therefore
// needs its key in the right set or in m_conversions, or its value is written as a text string.
void XFDFParser::BuildTables() {
    // Element names are matched exactly, and the right side carries the capitals PDF expects, as
    // in "StrikeOut" and "PolyLine".
    m_subtypes = {
        {"line", "Line"},         {"text", "Text"},         {"highlight", "Highlight"},
        {"underline", "Underline"}, {"strikeout", "StrikeOut"}, {"squiggly", "Squiggly"},
        {"circle", "Circle"},     {"square", "Square"},     {"caret", "Caret"},
        {"stamp", "Stamp"},       {"ink", "Ink"},           {"freetext", "FreeText"},
        {"fileattachment", "FileAttachment"}, {"sound", "Sound"}, {"link", "Link"},
        {"redact", "Redact"},     {"widget", "Widget"},     {"projection", "Projection"},
        {"polygon", "Polygon"},   {"polyline", "PolyLine"},
    };
    // The same two names are also attributes in the table below and lead to the same keys, so the
    // element form and the attribute form end in the same entries.
    m_text_keys = {{"defaultappearance", "DA"}, {"defaultstyle", "DS"}};

    // Some keys here only select a converter and are not meant for the dictionary: L1, L2, LE1,
    // LE2, BS1, BS2, BS3, CO-h and CO-v. Removing one from m_conversions would write an entry
    // under that very name. Case matters on the left too, as in "replyType" and "leaderExtend".
    m_annot_attrs.m_keys = {
        {"aprefs", "Aprefs"},
        {"gennum", "GenNum"},
        {"objnum", "ObjNum"},
        {"x", "X"},
        {"y", "Y"},
        {"appearance-state", "AppearanceState"},
        {"annotation-state", "AnnotState"},
        {"file-name", "FileName"},
        {"blend-mode", "BlendMode"},
        {"measure", "Measure"},
        {"justification", "Q"},
        {"creationdate", "CreationDate"},
        {"name", "NM"},
        {"date", "M"},
        {"page", "Page"},
        {"subject", "Subj"},
        {"title", "T"},
        {"icon", "Name"},
        {"state", "State"},
        {"statemodel", "StateModel"},
        {"IT", "IT"},
        {"opacity", "CA"},
        {"intensity", "I"},
        {"rotation", "Rotate"},
        {"open", "Open"},
        {"overlay-text", "OverlayText"},
        {"overlay-text-repeat", "Repeat"},
        {"inreplyto", "IRT"},
        {"defaultappearance", "DA"},
        {"defaultstyle", "DS"},
        {"flags", "F"},
        {"color", "C"},
        {"unredacted-interior-color", "AFC"},
        {"interior-color", "IC"},
        {"rect", "Rect"},
        {"callout", "CL"},
        {"start", "L1"},
        {"end", "L2"},
        {"head", "LE1"},
        {"tail", "LE2"},
        {"dashes", "BS1"},
        {"style", "BS2"},
        {"width", "BS3"},
        {"fringe", "RD"},
        {"coords", "QuadPoints"},
        {"replyType", "RT"},
        {"FontSize", "FontSize"},
        {"TextColor", "TextColor"},
        {"caption", "Cap"},
        {"caption-style", "CP"},
        {"leader-offset", "LLO"},
        {"leaderExtend", "LLE"},
        {"leaderLength", "LL"},
        {"symbol", "Sy"},
        {"caption-offset-h", "CO-h"},
        {"caption-offset-v", "CO-v"},
        {"encoding", "E"},
        {"channels", "channels"},
        {"bits", "B"},
        {"rate", "R"},
    };
    m_annot_attrs.m_bool_keys = {"Open", "Cap", "Repeat"};
    m_annot_attrs.m_number_keys = {"F",   "Page", "CA", "W",   "Rotate", "I",      "Size",   "Length", "DL", "FontSize", "LLO",
                                   "LLE", "LL",   "GenNum", "ObjNum", "X", "Y", "channels", "R", "B", "Q"};
    // Values of these keys are folded to Latin-1 before they are written: the UTF-8 bytes C3 A9
    // become the single byte E9.
    m_annot_attrs.m_name_keys = {"Subtype", "AppearanceState", "AnnotState", "BlendMode", "S", "IT",
                                 "RT",      "Name",            "Filter",     "CP",        "E", "Sy"};
    m_annot_attrs.m_conversions = {
        {"F", &XFDFTablesAnnotFlags},
        {"Q", &XFDFTablesJustification},
        {"C", &XFDFImportColor},
        {"AFC", &XFDFImportUnredactedColor},
        {"IC", &XFDFImportInteriorColor},
        {"TextColor", &XFDFImportTextColor},
        {"Rect", &XFDFImportRect},
        {"RD", &XFDFImportFringe},
        {"QuadPoints", &XFDFImportQuadPoints},
        {"CL", &XFDFImportCallout},
        {"L1", &XFDFImportLineStart},
        {"L2", &XFDFImportLineEnd},
        {"LE1", &XFDFTablesLineStartEnding},
        {"LE2", &XFDFTablesLineEndEnding},
        {"BS1", &XFDFTablesBorderDashes},
        {"BS2", &XFDFTablesBorderStyleName},
        {"BS3", &XFDFTablesBorderWidth},
        {"I", &XFDFTablesIntensity},
        {"RT", &XFDFImportReplyType},
        {"Sy", &XFDFImportSymbol},
        {"CO-h", &XFDFTablesCaptionOffsetH},
        {"CO-v", &XFDFTablesCaptionOffsetV},
    };

    // Measures need a table of their own because the same keys mean other things here. C is a
    // numeric factor and not a color, RD the decimal symbol and not the fringe, and F a name and
    // not a set of flags.
    m_measure_attrs.m_keys = {
        {"scale", "R"},         {"subtype", "Subtype"},        {"cyx", "CYX"},          {"unit", "U"},
        {"decimal-symbol", "RD"}, {"thousand-symbol", "RT"},   {"display", "F"},        {"factor", "C"},
        {"precision", "D"},     {"unit-position", "O"},        {"unit-prefix", "PS"},   {"reduce", "FD"},
        {"unit-suffix", "SS"},
    };
    m_measure_attrs.m_bool_keys = {"FD"};
    m_measure_attrs.m_number_keys = {"CYX", "C", "D"};
    m_measure_attrs.m_name_keys = {"Subtype", "O", "F"};

    // "name" and "Name" differ only in case and lead to NM and D. "title" becomes Author because T
    // already holds the field name. "__widgetIndex" selects a converter that sets the parser's
    // index and puts nothing into the dictionary.
    m_field_attrs.m_keys = {
        {"field", "T"},       {"tooltip-name", "TU"},   {"max-len", "MaxLen"},     {"quadding", "Q"},
        {"page", "Page"},     {"Normal", "CA"},         {"Rollover", "RC"},        {"Down", "AC"},
        {"appearance", "AS"}, {"index", "__widgetIndex"}, {"flags", "F"},          {"modified-date", "M"},
        {"rotation", "R"},    {"NewWindow", "NewWindow"}, {"title", "Author"},     {"name", "NM"},
        {"Name", "D"},
    };
    m_field_attrs.m_bool_keys = {"NewWindow"};
    // Only MaxLen is written as a plain number through this set, since Page, F and Q have
    // converters.
    m_field_attrs.m_number_keys = {"Page", "MaxLen", "F", "Q"};
    m_field_attrs.m_conversions = {
        {"Q", &XFDFTablesJustification},        {"Page", &XFDFTablesWidgetPage},
        {"AS", &XFDFImportAppearanceState},     {"__widgetIndex", &XFDFTablesWidgetIndex},
        {"F", &XFDFTablesWidgetFlags},          {"R", &XFDFImportWidgetRotation},
    };

    m_file_attrs.m_keys = {
        {"file", "F"},          {"size", "DL"},          {"filter", "Filter"},  {"mimetype", "Subtype"},
        {"creation", "CreationDate"}, {"modification", "ModDate"}, {"encoding", "encoding"}, {"length", "Length"},
    };
    m_file_attrs.m_number_keys = {"Length"};
    m_file_attrs.m_name_keys = {"Filter", "Subtype"};
    // The size takes its own converter, whereas Length above is written directly as a number.
    m_file_attrs.m_conversions = {{"DL", &XFDFImportFileSize}};

    // Spellings that share a number are one action type, so "SubmitForm" and "submit-form" both
    // give 10. GoToR and GoToE have a single spelling.
    m_action_types = {
        {"GoTo", 0},        {"goto", 0},         {"GoToR", 1},        {"GoToE", 2},
        {"URI", 5},         {"uri", 5},          {"Hide", 8},         {"hide", 8},
        {"Named", 9},       {"named", 9},        {"SubmitForm", 10},  {"submit-form", 10},
        {"ResetForm", 11},  {"reset-form", 11},  {"JavaScript", 13},  {"javascript", 13},
    };
    // Each number is one less than the position of the flag in a PDF submit-form action, where
    // positions count from 1: EmbedForm, at position 14, is 13.
    m_submit_flags = {
        {"IncludeNoValueFields", 1}, {"HTML", 2},         {"GET", 3},
        {"SubmitCoordinates", 4},    {"XFDF", 5},         {"IncludeAppendSaves", 6},
        {"IncludeAnnotations", 7},   {"PDF", 8},          {"CanonicalFormat", 9},
        {"ExclNonUserAnnots", 10},   {"ExclFKey", 11},    {"EmbedForm", 13},
    };
    // A vector keeps this order. The first four names stand in the order in which a FitR
    // destination lists its coordinates.
    m_dest_params = {"left", "bottom", "right", "top", "zoom"};
}

}  // namespace kzr::FDF
