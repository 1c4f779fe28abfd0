// The XFDF writers of annotation entries: rectangles and point lists,
// borders, colours, rotation, justification, flags, popups, files, sounds,
// ink, appearance references, custom data and contents.
#include "FDF/XFDFExport.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/XmlWriter.h"
#include "PDF/Annot.h"
#include "PDF/Color/ColorSpace.h"
#include "SDF/AnnotDataHelpers.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjXml.h"
#include "XMLParserGen/XMLParser.h"

namespace kzr::FDF {

namespace {

// Treats a freed object like an absent one. The type tests in this file come after this check, so
// they are not asked of a null pointer.
bool IsUsable(const SDF::Obj* value) { return value && !value->IsFree(); }

// Looks a key up in a dictionary or a stream's dictionary and gives null for any other holder. The
// entry found may itself be a freed object, which is why callers test the result again.
SDF::Obj* Entry(SDF::Obj* dict, const char* key) {
    return IsUsable(dict) && (dict->IsDict() || dict->IsStream()) ? dict->FindObj(SDF::Name(key)) : nullptr;
}

bool IsName(const SDF::Obj* value, const char* name) {
    return IsUsable(value) && value->IsName() && std::string(value->GetName()) == name;
}

bool IsDictValue(const SDF::Obj* value) { return IsUsable(value) && value->IsDict(); }

// The number cut toward zero as a 64-bit integer; 0 for values no integer
// of that size can hold (NaN included).
Int64 Truncated(double value) {
    // The comparison is negated so that NaN, for which every comparison is false, also ends at 0.
    // The bound lies below 2^63, about 9.22e18, so the cast is defined. A value of -2.7 gives -2.
    if (!(std::fabs(value) < 9.0e18)) return 0;
    return static_cast<Int64>(value);
}

// The border effect of dict is a cloud.
bool HasCloudyEffect(SDF::Obj* dict) {
    SDF::Obj* effect = Entry(dict, "BE");
    return IsDictValue(effect) && IsName(effect->FindObj(SDF::Name("S")), "C");
}

int AnnotType(SDF::Obj* annot) { return PDF::Annot(annot).GetType(); }

// Whether the text at `at` is a numeric character reference: "&#", then
// decimal digits or "x" and hexadecimal digits (either case), then ";".
bool IsCharacterReference(const std::string& text, std::size_t at) {
    std::size_t i = at + 2;
    // Confirms that both characters of "&#" are there before text[i] is looked at. In "&#x41;" the
    // digits start at offset 3 and the scan stops at the ";" at offset 5, so it is accepted; "&#;"
    // has no digits and is not.
    if (text.compare(at, 2, "&#") != 0) return false;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex) ++i;
    const std::size_t digits = i;
    // The casts matter because the character tests are undefined for negative values, which bytes
    // of UTF-8 text have where char is signed.
    while (i < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[i]))
                                   : std::isdigit(static_cast<unsigned char>(text[i]))))
        ++i;
    return i > digits && i < text.size() && text[i] == ';';
}

// Every "&" must begin one of XML's five predefined entities or a numeric reference, as no other
// entity is declared in the output. "a &amp; b" passes; "a & b" and "&nbsp;" do not.
bool AmpersandsAccepted(const std::string& text) {
    static const char* const kEntities[] = {"&quot;", "&amp;", "&gt;", "&lt;", "&apos;"};
    for (std::size_t at = text.find('&'); at != std::string::npos; at = text.find('&', at + 1)) {
        bool accepted = IsCharacterReference(text, at);
        for (const char* entity : kEntities) accepted = accepted || text.compare(at, std::strlen(entity), entity) == 0;
        if (!accepted) return false;
    }
    return true;
}

// Whether markup may stand as element content: it parses as the content of
// one element, without a document type and within the parser's limits.
bool IsWellFormedContent(const std::string& markup) {
    // The wrapper supplies the single root element XML asks for, so plain text or several elements
    // side by side can still qualify.
    const std::string document = "<r>" + markup + "</r>";
    Filters::ExtBufInputFilter input(reinterpret_cast<const unsigned char*>(document.data()), document.size());
    Filters::FilterReader reader(&input);
    try {
        XML::XMLParser parser(&reader, false);
        // An error may sit anywhere in the markup, so it has to be read to its end before it
        // counts as well formed.
        parser.ReadToEnd();
        return true;
    } catch (const Common::Exception& e) {
        // A lack of resources says nothing about the markup and must not be taken for a syntax
        // error, so it is passed on.
        if (Common::IsResourceFailure(e)) throw;
        return false;
    }
}

}  // namespace

// --- A whole annotation ------------------------------------------------------------

bool XFDFExportTables::WriteAnnotElement(XmlWriter& writer, SDF::Obj* annot, Int32 page) {
    // All the refusals come before any output, so false means that nothing was written for this
    // annotation.
    if (!IsDictValue(annot)) return false;
    SDF::Obj* subtype = annot->FindObj(SDF::Name("Subtype"));
    if (!IsUsable(subtype) || !subtype->IsName()) return false;
    const std::string* element = FindElementName(subtype->GetName());
    if (!element) return false;

    SDF::Obj* const previous = mp_current_annot;
    mp_current_annot = annot;
    // Puts the previous annotation back on every way out, including an exception thrown by one of
    // the entry writers.
    struct Restore {
        SDF::Obj*& slot;
        SDF::Obj* value;
        ~Restore() { slot = value; }
    } restore{mp_current_annot, previous};

    // First of two passes over the dictionary. Attributes belong to the element opened next, so
    // they have to be written before StartElement; entries that become child elements follow in
    // the loop below.
    WriteDictAttributes(writer, annot, annot, m_attributes);
    // A negative page writes no attribute. The insert claims the name "page" for this start tag,
    // so it is skipped if the name is taken already, since XML refuses an element with the same
    // attribute twice.
    if (page >= 0 && m_tag_names.insert("page").second) writer.AddAttribute("page", std::to_string(page));
    writer.StartElement(*element);
    for (auto it = annot->DictBegin(); it != annot->DictEnd(); ++it) {
        const std::string key(it->first->GetName());
        // The file's name and properties are attributes, but its bytes are a child element. They
        // are written here, inside the annotation's element, apart from the table of child keys.
        if (key == "FS") WriteEmbeddedFileData(writer, it->second);
        // "DA" is a child key too, but the attribute pass wrote it.
        if (!m_children.count(key) || m_attributes.count(key)) continue;
        // A child key without a writer is skipped and the remaining entries are still written.
        if (const Writer op = FindWriter(key)) (this->*op)(writer, it->second, annot);
    }
    writer.EndElement();
    return true;
}

// --- Colours and rotation ------------------------------------------------------------

std::string XFDFExportTables::ColorToXFDFHex(SDF::Obj* color) {
    // The number of components selects the colour space: 1 is gray, 4 is CMYK, and anything else
    // is read as RGB. WriteColorAttribute has already turned away arrays of 0 and 2 items.
    const UInt32 n = color->Size();
    Common::ColorComponents rgb;
    if (n == 1 || n == 4) {
        Common::ColorComponents in;
        if (n == 1) {
            in.Set4(color->GetAt(0)->GetNumber(), 0, 0, 0);
        } else {
            in.Set4(color->GetAt(0)->GetNumber(), color->GetAt(1)->GetNumber(), color->GetAt(2)->GetNumber(),
                    color->GetAt(3)->GetNumber());
        }
        (n == 1 ? PDF::ColorSpace::CreateDeviceGray() : PDF::ColorSpace::CreateDeviceCMYK()).Convert2RGB(in, rgb);
    } else {
        SDF::ColorPtFromArray(rgb, *color);
    }
    std::string text = "#";
    for (int i = 0; i < 3; ++i) {
        // Out-of-range components would give more than two digits (or a
        // negative number's), which no reader takes for a colour.
        const double c = rgb[i] > 0.0 ? (rgb[i] < 1.0 ? rgb[i] : 1.0) : 0.0;
        char digits[8];
        // Two digits per component, with halves rounded up: 0.5 gives 127.5, then 128, then "80",
        // so the RGB colour 1, 0.5, 0 becomes "#FF8000".
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(std::round(255.0 * c)));
        text += digits;
    }
    return text;
}

void XFDFExportTables::WriteColorAttribute(XmlWriter& writer, SDF::Obj* color, StringRef name) {
    if (!IsUsable(color) || !color->IsArray()) return;
    const UInt32 n = color->Size();
    // Neither length is a gray, RGB or CMYK colour, so the attribute is left out instead of being
    // written as some default colour.
    if (n == 0 || n == 2) return;
    QueueAttribute(writer, name, ColorToXFDFHex(color));
}

// Shares the name "color" with WriteColorOC. This one skips redactions and the other takes nothing
// else, so for any one annotation only one of the two keys supplies the attribute.
void XFDFExportTables::WriteColorC(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent) {
    if (AnnotType(SubjectAnnot(parent)) != PDF::Annot::e_Redact) WriteColorAttribute(writer, value, "color");
}

void XFDFExportTables::WriteColorOC(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent) {
    if (AnnotType(SubjectAnnot(parent)) == PDF::Annot::e_Redact) WriteColorAttribute(writer, value, "color");
}

void XFDFExportTables::WriteColorIC(XmlWriter& writer, SDF::Obj* value, SDF::Obj*) {
    WriteColorAttribute(writer, value, "interior-color");
}

void XFDFExportTables::WriteColorAFC(XmlWriter& writer, SDF::Obj* value, SDF::Obj*) {
    WriteColorAttribute(writer, value, "unredacted-interior-color");
}

void XFDFExportTables::WriteRotationAttribute(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent) {
    if (!SDF::Obj::IsNumber(value)) return;
    // The small amount added before fmod lets values just below a multiple of 90 count as right
    // angles. For 90 the remainder is about 0.00001, under the limit of 0.00002, so the attribute
    // is written; for 45 it is about 45, and a stamp with a normal appearance gets none.
    const double r = value->GetNumber();
    // A stamp turned by other than a right angle carries the turn in its
    // appearance already. No image-stamp recognition exists here, so every
    // such appearance counts as that turn.
    const bool baked = IsDictValue(parent) && AnnotType(parent) == PDF::Annot::e_Stamp &&
                       std::fmod(r + 0.00001, 90.0) > 0.00002 &&
                       PDF::Annot(parent).GetAppearance(PDF::Annot::e_normal) != nullptr;
    if (!baked) QueueAttribute(writer, "rotation", FormatDecimal4(r));
}

// --- Border and justification ----------------------------------------------------------

void XFDFExportTables::WriteJustification(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent) {
    const int type = AnnotType(SubjectAnnot(parent));
    // The other annotation types get no "justification", even if they hold the entry.
    if (type != PDF::Annot::e_Redact && type != PDF::Annot::e_FreeText) return;
    if (!SDF::Obj::IsNumber(value)) return;
    const Int64 q = Truncated(value->GetNumber());
    const bool redact = type == PDF::Annot::e_Redact;
    // Bit 0 is tested before bit 1, so 1 and 3 are centred, 2 is right and 0 is left. Redactions
    // and free texts use different words for the same three positions.
    const char* text = (q & 1) ? (redact ? "Centered" : "centered")
                       : (q & 2) ? (redact ? "Right-justified" : "right")
                                 : (redact ? "Left-justified" : "left");
    QueueAttribute(writer, "justification", text);
}

// Runs for the border array but does not read its items; the width comes from the annotation's own
// border style. A BS entry takes precedence and makes this method write nothing.
void XFDFExportTables::WriteBorderArray(XmlWriter& writer, SDF::Obj*, SDF::Obj* parent) {
    if (!IsDictValue(parent) || Entry(parent, "BS")) return;
    // A W entry directly in the dictionary stands in the way of the derived width, just as an S
    // entry below stands in the way of the default style.
    if (!Entry(parent, "W")) QueueAttribute(writer, "width", FormatDecimal4(PDF::Annot(parent).GetBorderStyle().m_width));
    // A cloudy border effect writes its own "style".
    if (!Entry(parent, "S") && !HasCloudyEffect(parent)) QueueAttribute(writer, "style", "solid");
}

void XFDFExportTables::WriteBorderStyleName(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent) {
    if (!IsUsable(value) || !value->IsName()) return;
    const std::string name(value->GetName());
    std::string text = name == "S"   ? "solid"
                       : name == "D" ? "dash"
                       : name == "B" ? "bevelled"
                       : name == "I" ? "inset"
                       : name == "U" ? "underline"
                                     : "";
    // The cloud replaces a solid or unrecognised style but not the other named ones: with a cloudy
    // effect, S gives "cloudy" and D still gives "dash".
    if ((text == "solid" || text.empty()) && HasCloudyEffect(parent)) text = "cloudy";
    // An unrecognised style without a cloudy effect leaves the text empty and writes no attribute.
    if (!text.empty()) QueueAttribute(writer, "style", text);
}

void XFDFExportTables::WriteBorderStyleDict(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent) {
    // The border style's entries go into the annotation's own start tag. The parent is handed on
    // unchanged, so that WriteBorderStyleName looks for BE beside BS and not inside it.
    WriteDictAttributes(writer, value, parent, m_attributes);
}

void XFDFExportTables::WriteBorderEffect(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent) {
    SDF::Obj* style = Entry(parent, "BS");
    // A style of the border style, or one beside it, gives "cloudy" itself.
    const bool styled = (IsDictValue(style) && style->FindObj(SDF::Name("S"))) ||
                        (IsUsable(Entry(parent, "S")) && Entry(parent, "S")->IsName());
    if (!IsUsable(value) || !(value->IsDict() || value->IsStream())) return;
    // Effects other than the cloud write nothing, not even their intensity.
    if (!IsName(value->FindObj(SDF::Name("S")), "C")) return;
    // "style" is left to WriteBorderStyleName whenever a border style name exists, because that
    // method checks for the cloud itself. The intensity below is written in either case.
    if (!styled) QueueAttribute(writer, "style", "cloudy");
    SDF::Obj* intensity = value->FindObj(SDF::Name("I"));
    if (SDF::Obj::IsNumber(intensity)) WriteMappedAttribute("I", writer, intensity, m_attributes);
}

// --- Rectangles and point lists --------------------------------------------------------

void XFDFExportTables::WriteRect(XmlWriter& writer, SDF::Obj* value, SDF::Obj*) {
    if (IsUsable(value)) QueueAttribute(writer, "rect", FormatNumberList(value));
}

void XFDFExportTables::WriteCallout(XmlWriter& writer, SDF::Obj* value, SDF::Obj*) {
    if (IsUsable(value)) QueueAttribute(writer, "callout", FormatNumberList(value));
}

void XFDFExportTables::WriteDashes(XmlWriter& writer, SDF::Obj* value, SDF::Obj*) {
    if (IsUsable(value)) QueueAttribute(writer, "dashes", FormatNumberList(value));
}

void XFDFExportTables::WriteFringe(XmlWriter& writer, SDF::Obj* value, SDF::Obj*) {
    if (IsUsable(value) && value->IsArray()) QueueAttribute(writer, "fringe", FormatNumberList(value));
}

void XFDFExportTables::WriteCoords(XmlWriter& writer, SDF::Obj* value, SDF::Obj*) {
    if (IsUsable(value)) QueueAttribute(writer, "coords", FormatNumberList(value));
}

void XFDFExportTables::WriteLinePoints(XmlWriter& writer, SDF::Obj* value, SDF::Obj*) {
    if (!IsUsable(value)) return;
    // Joins items i and i + 1 as "x,y". The start point is taken from items 0 and 1 and the end
    // point from items 2 and 3.
    const auto point = [value](UInt32 i) {
        return FormatDecimal4(value->GetAt(i)->GetNumber()) + ',' + FormatDecimal4(value->GetAt(i + 1)->GetNumber());
    };
    // Both texts first, so that a short array queues neither.
    const std::string end = point(2);
    const std::string start = point(0);
    QueueAttribute(writer, "end", end);
    QueueAttribute(writer, "start", start);
}

void XFDFExportTables::WriteCaptionOffset(XmlWriter& writer, SDF::Obj* value, SDF::Obj*) {
    if (!IsUsable(value) || !value->IsArray() || value->Size() < 2) return;
    SDF::Obj* h = value->GetAt(0);
    SDF::Obj* v = value->GetAt(1);
    // The two offsets are written together or not at all; one unusable item drops both.
    if (!SDF::Obj::IsNumber(h) || !SDF::Obj::IsNumber(v)) return;
    QueueAttribute(writer, "caption-offset-h", FormatDecimal4(h->GetNumber()));
    QueueAttribute(writer, "caption-offset-v", FormatDecimal4(v->GetNumber()));
}

void XFDFExportTables::WriteVertices(XmlWriter& writer, SDF::Obj* value, SDF::Obj*) {
    // Written as a child element with text, unlike the point lists above, which are attributes.
    if (IsUsable(value)) writer.CreateChild("vertices", FormatPointList(value));
}

void XFDFExportTables::WriteInkList(XmlWriter& writer, SDF::Obj* value, SDF::Obj*) {
    if (!IsUsable(value)) return;
    // Every stroke's text before the element opens: a stroke that fails
    // leaves no element half written.
    std::vector<std::string> strokes;
    for (UInt32 i = 0, n = value->Size(); i < n; ++i) strokes.push_back(FormatPointList(value->GetAt(i)));
    writer.StartElement("inklist");
    // One "gesture" per stroke, in array order. An empty list still gives an "inklist" element
    // without children.
    for (const std::string& stroke : strokes) writer.CreateChild("gesture", stroke);
    writer.EndElement();
}

// --- Words of flags, endings, replies and symbols -----------------------------------------

void XFDFExportTables::WriteFlags(XmlWriter& writer, SDF::Obj* value, SDF::Obj*) {
    // The place of a word is its bit number, so the order of this table must not change.
    static const char* const kWords[] = {"invisible", "hidden",   "print",  "nozoom",       "norotate",
                                         "noview",    "readonly", "locked", "togglenoview", "lockedcontents"};
    if (!SDF::Obj::IsNumber(value)) return;
    // Goes through a 64-bit integer because converting a negative double straight to an unsigned
    // type is undefined; the low 32 bits are then kept.
    const UInt32 word = static_cast<UInt32>(Truncated(value->GetNumber()));
    std::string text;
    // Only bits with a word are looked at, so higher ones are dropped. The number 68 has bits 2
    // and 6 set and gives "print,readonly".
    for (UInt32 bit = 0; bit < sizeof kWords / sizeof kWords[0]; ++bit) {
        if (!(word & (1u << bit))) continue;
        if (!text.empty()) text += ',';
        text += kWords[bit];
    }
    if (!text.empty()) QueueAttribute(writer, "flags", text);
}

// As SDF::WriteLineEndingAttributes, but through QueueAttribute: a border
// style may hold an "LE" of its own for the same start tag.
void XFDFExportTables::WriteLineEndings(XmlWriter& writer, SDF::Obj* value, SDF::Obj*) {
    if (!IsUsable(value)) return;
    // A single name in place of an array gives the head alone, with no "tail" attribute.
    if (!value->IsArray()) {
        QueueAttribute(writer, "head", value->GetName());
        return;
    }
    if (value->Size() < 2) return;
    // Item 0 of the array is the head and item 1 the tail. With fewer than two items, neither is
    // written.
    QueueAttribute(writer, "tail", value->GetAt(1)->GetName());
    QueueAttribute(writer, "head", value->GetAt(0)->GetName());
}

void XFDFExportTables::WriteReplyType(XmlWriter& writer, SDF::Obj* value, SDF::Obj*) {
    if (!IsUsable(value) || !value->IsName()) return;
    std::string text = NameOrEmpty(value);
    // The attribute value is in lower case: "Group" becomes "group". The cast keeps tolower
    // defined for bytes of 0x80 and above.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    QueueAttribute(writer, "replyType", text);
}

void XFDFExportTables::WriteSymbol(XmlWriter& writer, SDF::Obj* value, SDF::Obj*) {
    if (!IsUsable(value) || !value->IsName()) return;
    QueueAttribute(writer, "symbol", IsName(value, "P") ? "paragraph" : "none");
}

// --- Popups, files and sounds -----------------------------------------------------------

void XFDFExportTables::WritePopup(XmlWriter& writer, SDF::Obj* value, SDF::Obj*) {
    if (!IsDictValue(value)) return;
    // The popup's entries are queued first, so they end up on the "popup" element opened next. The
    // popup is passed as its own parent, and not the annotation it belongs to.
    WriteDictAttributes(writer, value, value, m_attributes);
    writer.StartElement("popup");
    writer.EndElement();
}

void XFDFExportTables::WriteFileSpec(XmlWriter& writer, SDF::Obj* value, SDF::Obj*) {
    if (!IsDictValue(value)) return;
    SDF::Obj* name = value->FindObj(SDF::Name("UF"));
    // F is consulted only when UF is missing. A UF that is present but is not a string gives no
    // "file" attribute.
    if (!name) name = value->FindObj(SDF::Name("F"));
    if (IsUsable(name) && name->IsString()) QueueAttribute(writer, "file", GetUTF8Text(name));
    SDF::Obj* embedded = Entry(value->FindObj(SDF::Name("EF")), "F");
    // Writes just the attributes that describe the file. Its bytes come later, from
    // WriteEmbeddedFileData, once the annotation's start tag has been written.
    if (IsUsable(embedded) && embedded->IsStream()) WriteEmbeddedFileInfo(writer, embedded);
}

void XFDFExportTables::WriteEmbeddedFileInfo(XmlWriter& writer, SDF::Obj* stream) {
    SDF::Obj* subtype = stream->FindObj(SDF::Name("Subtype"));
    if (IsUsable(subtype) && subtype->IsName()) QueueAttribute(writer, "mimetype", subtype->GetName());
    else if (IsUsable(subtype) && subtype->IsString()) QueueAttribute(writer, "mimetype", GetUTF8Text(subtype));
    SDF::Obj* params = stream->FindObj(SDF::Name("Params"));
    // Without a Params dictionary the media type is all that is written about the file.
    if (!IsDictValue(params)) return;
    if (SDF::Obj* size = params->FindObj(SDF::Name("Size"))) WriteMappedAttribute("Size", writer, size, m_attributes);
    if (SDF::Obj* date = params->FindObj(SDF::Name("ModDate"))) WriteMappedAttribute("ModDate", writer, date, m_attributes);
    if (SDF::Obj* date = params->FindObj(SDF::Name("CreationDate"))) QueueAttribute(writer, "creation", GetUTF8Text(date));
}

void XFDFExportTables::WriteEmbeddedFileData(XmlWriter& writer, SDF::Obj* spec) {
    if (!IsDictValue(spec)) return;
    SDF::Obj* stream = Entry(spec->FindObj(SDF::Name("EF")), "F");
    if (!IsUsable(stream) || !stream->IsStream()) return;
    // The stored bytes travel under their one filter, so the file comes back
    // as it was stored; a chain, parameters or a crypt filter the reader
    // cannot name again give the decoded bytes instead.
    SDF::Obj* filter = stream->FindObj(SDF::Name("Filter"));
    SDF::Obj* parms = stream->FindObj(SDF::Name("DecodeParms"));
    // A stream without a Filter counts as stored, since its raw bytes are the file itself. A
    // Filter given as an array does not, even if it has a single item, and so gives the decoded
    // bytes.
    const bool stored = !IsUsable(filter) ||
                        (filter->IsName() && std::string(filter->GetName()) != "Crypt" &&
                         (!IsUsable(parms) || parms->IsNull()));
    // Read whole before the element opens: data that cannot be read leaves
    // the attachment without it rather than the element half written.
    std::string bytes;
    // Covers opening the stream as well as reading it. On failure the method returns before any
    // attribute or element is written, except that a lack of resources is passed on to the caller.
    try {
        SDF::FilterPtr data = stored ? stream->GetRawStream(true) : stream->GetDecodedStream();
        Filters::FilterReader reader(data.get());
        unsigned char piece[4096];
        while (const UInt64 got = reader.Read(piece, sizeof piece))
            bytes.append(reinterpret_cast<const char*>(piece), static_cast<std::size_t>(got));
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        return;
    }
    Filters::ExtBufInputFilter input(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    Filters::FilterReader reader(&input);
    // "hex" even for plain text: the reader takes it for the bytes.
    writer.AddAttribute("encoding", "hex");
    // The filter is named only when the bytes below are still encoded with it; for decoded bytes
    // the attribute would make the reader decode them a second time. It belongs to the "data"
    // element, not to the annotation, whose start tag is already written.
    if (stored && IsUsable(filter)) writer.AddAttribute("filter", NameOrEmpty(filter));
    writer.CreateChild("data", reader, true, false);
}

void XFDFExportTables::WriteSound(XmlWriter& writer, SDF::Obj* value, SDF::Obj*) {
    if (!IsUsable(value) || !value->IsStream()) return;
    // Length and Filter describe the stream as it is stored, which matches the raw bytes written
    // below. There is no fallback to decoded bytes here as there is for embedded files.
    QueueAttribute(writer, "length", ValueToText("Length", value->FindObj(SDF::Name("Length"))));
    QueueAttribute(writer, "filter", ValueToText("Filter", value->FindObj(SDF::Name("Filter"))));
    QueueAttribute(writer, "encoding", "hex");
    // The stored bytes in hexadecimal, as "encoding" says: the reader takes
    // the digits for the bytes to keep under "filter", so text (or decoded
    // bytes) would come back as other data or be refused.
    SDF::FilterPtr raw = value->GetRawStream(true);
    Filters::FilterReader reader(raw.get());
    SDF::WriteXmlDataElement(writer, "data", reader, true, SDF::XmlDataEncoding::e_hex);
}

// --- Appearance references, custom data, contents ------------------------------------------

void XFDFExportTables::WriteAprefs(XmlWriter& writer, SDF::Obj* value, SDF::Obj*) {
    if (!IsUsable(value) || !value->IsArray()) return;
    // Items are independent: one that WriteApref turns away does not stop those after it.
    for (UInt32 i = 0, n = value->Size(); i < n; ++i) WriteApref(writer, value->GetAt(i));
}

void XFDFExportTables::WriteApref(XmlWriter& writer, SDF::Obj* item) {
    if (!IsDictValue(item)) return;
    SDF::Obj* obj_num = item->FindObj(SDF::Name("ObjNum"));
    SDF::Obj* gen_num = item->FindObj(SDF::Name("GenNum"));
    SDF::Obj* x = item->FindObj(SDF::Name("X"));
    SDF::Obj* y = item->FindObj(SDF::Name("Y"));
    // Every required number is checked before the first attribute is added. An attribute added
    // without opening "apref" would end up on whatever element is opened next.
    if (!SDF::Obj::IsNumber(obj_num) || !SDF::Obj::IsNumber(gen_num) || !SDF::Obj::IsNumber(x) ||
        !SDF::Obj::IsNumber(y))
        return;
    // An object number outside the unsigned 32-bit range names no object.
    const double number = obj_num->GetNumber();
    // Negating the range test also turns NaN away. The largest number accepted is 4294967295, so
    // the cast below is defined; a fraction is cut off.
    if (!(number >= 0.0 && number < 4294967296.0) || !std::isfinite(x->GetNumber()) || !std::isfinite(y->GetNumber()))
        return;
    writer.AddAttribute("objnum", std::to_string(static_cast<UInt32>(number)));
    writer.AddAttribute("gennum", FormatDecimal4(gen_num->GetNumber()));
    writer.AddAttribute("x", FormatDecimal4(x->GetNumber()));
    writer.AddAttribute("y", FormatDecimal4(y->GetNumber()));
    // The three names from here on are optional. A missing one, or an entry that is not a name,
    // leaves out its attribute and keeps the element.
    SDF::Obj* annot_state = item->FindObj(SDF::Name("AnnotState"));
    if (IsUsable(annot_state) && annot_state->IsName()) writer.AddAttribute("annotation-state", annot_state->GetName());
    SDF::Obj* state = item->FindObj(SDF::Name("AppearanceState"));
    if (IsUsable(state) && state->IsName()) writer.AddAttribute("appearance-state", NameOrEmpty(state));
    SDF::Obj* blend = item->FindObj(SDF::Name("BlendMode"));
    if (IsUsable(blend) && blend->IsName()) writer.AddAttribute("blend-mode", blend->GetName());
    writer.StartElement("apref");
    writer.EndElement();
}

void XFDFExportTables::WriteCustomData(XmlWriter& writer, SDF::Obj* value, SDF::Obj*) {
    const std::string text = GetUTF8Text(value);
    // Empty text writes no element, so an entry without text does not appear in the output.
    if (text.empty()) return;
    writer.AddAttribute("bytes", text);
    writer.StartElement("kzr-custom-data");
    writer.EndElement();
}

void XFDFExportTables::AddContentsRichtextChild(XmlWriter& writer, SDF::Obj* value, SDF::Obj*) {
    std::string text = GetUTF8Text(value);
    // An XML declaration may stand only at the very start of a document, so it has to go before
    // the text is placed inside an element.
    const std::size_t declaration = text.find("<?xml");
    if (declaration != std::string::npos) {
        const std::size_t close = text.find("?>", declaration);
        // The length covers the declaration and the two characters of "?>": with the start at 0
        // and "?>" at 19, 21 characters are erased. A declaration that is not closed stays and is
        // left to the check below.
        if (close != std::string::npos) text.erase(declaration, close + 2 - declaration);
    }
    // Markup goes in as it is only when it cannot break the document around
    // it; anything else is written as text.
    const bool markup = AmpersandsAccepted(text) && IsWellFormedContent(text);
    // The last argument asks for escaping. "AT&T" fails the ampersand test and "<p>hi" fails the
    // parse, so both are written as visible text and not as markup.
    writer.CreateChild("contents-richtext", text, !markup);
}

void XFDFExportTables::WriteDefaultStyle(XmlWriter& writer, SDF::Obj* value, SDF::Obj*) {
    if (!IsUsable(value) || !value->IsString()) return;
    const std::string text = GetUTF8Text(value);
    // Goes through the default escaping of CreateChild, unlike the rich text above, which may be
    // written as markup. Empty text gives no element.
    if (!text.empty()) writer.CreateChild("defaultstyle", text);
}

void XFDFExportTables::WriteContents(XmlWriter& writer, SDF::Obj* value, SDF::Obj*) {
    if (!IsUsable(value) || !value->IsString()) return;
    const std::string text = GetUTF8Text(value);
    // Plain contents are likewise written as text, so a "<" typed into a comment does not open an
    // element.
    if (!text.empty()) writer.CreateChild("contents", text);
}

}  // namespace kzr::FDF
