#pragma once
// kzr::FDF::XFDFExportTables: what one XFDF export run carries: its options,
// the names XFDF gives annotation subtypes, keys and child elements, and the
// writers that turn one entry of a PDF dictionary into XFDF attributes or
// child elements through an XmlWriter.
//
// Attribute writers only queue attributes for the next start tag (the XML
// writer emits them last-queued first); child writers open and close their
// own elements. Writers keep no state beyond the walk in progress (the
// dictionaries open in it and the attribute names queued for its start tag,
// each queued once since XML allows no repeated name).
// Input is untrusted: values of the wrong kind give empty texts or nothing,
// texts are made well-formed UTF-8 and escaped by the XML writer, and
// containers are visited without following cycles.
#include <map>
#include <set>
#include <string>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr {
class XmlWriter;
}  // namespace kzr

namespace kzr::PDF {
class XFDFExportOptions;
}  // namespace kzr::PDF

namespace kzr::FDF {

class XFDFExportTables {
public:
    // Dictionaries walked inside one another (a border style inside an
    // annotation is two); deeper ones are passed over.
    static constexpr UInt32 kMaxDictNesting = 8;
    // Decoded bytes a stream may give as text.
    static constexpr UInt64 kMaxStreamText = UInt64(64) << 20;

    // Ordered byte-wise, unique keys.
    using NameTable = std::map<std::string, std::string>;
    // A writer gets the value stored under its key and the dictionary whose
    // entries are being written (the annotation at the top level).
    using Writer = void (XFDFExportTables::*)(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);
    using WriterTable = std::map<std::string, Writer>;

    // The options are not owned and must outlive the tables.
    explicit XFDFExportTables(const PDF::XFDFExportOptions* options);
    XFDFExportTables(const XFDFExportTables&) = delete;
    XFDFExportTables& operator=(const XFDFExportTables&) = delete;
    ~XFDFExportTables();

    const PDF::XFDFExportOptions* GetOptions() const noexcept { return mp_options; }

    // Subtype -> element, key -> attribute, key -> child element, key -> writer.
    const NameTable& GetElementTable() const noexcept { return m_elements; }
    const NameTable& GetAttributeTable() const noexcept { return m_attributes; }
    const NameTable& GetChildTable() const noexcept { return m_children; }
    const WriterTable& GetWriterTable() const noexcept { return m_writers; }
    // Exact, case-sensitive lookups; null when the key has no such name.
    const std::string* FindElementName(StringRef subtype) const;
    const std::string* FindAttributeName(StringRef key) const;
    const std::string* FindChildName(StringRef key) const;
    Writer FindWriter(StringRef key) const;

    // The annotation whose entries are written (colour and justification
    // writers test its subtype); when null, the parent passed to the writer.
    void SetCurrentAnnot(SDF::Obj* annot) noexcept { mp_current_annot = annot; }
    SDF::Obj* GetCurrentAnnot() const noexcept { return mp_current_annot; }

    // One whole annotation element: the element named after its Subtype
    // (nothing for a subtype without one), its attributes (and "page" when
    // page is not negative), then the writers of its child keys in key
    // order. Answers whether an element was written.
    bool WriteAnnotElement(XmlWriter& writer, SDF::Obj* annot, Int32 page = -1);

    // --- Traversal ----------------------------------------------------------

    // Queues the attributes of every entry of dict, last key first: mapped
    // keys through the attribute table, child keys skipped, other keys
    // through their writer with parent. Nothing for null, a free entry, a
    // dictionary already being walked or one nested past kMaxDictNesting;
    // other kinds fail as DictBegin does.
    void WriteDictAttributes(XmlWriter& writer, SDF::Obj* dict, SDF::Obj* parent, const NameTable& attributes);
    // One attribute named by the table's entry for key (empty when absent)
    // with ValueToText(key, value).
    void WriteMappedAttribute(StringRef key, XmlWriter& writer, SDF::Obj* value, const NameTable& attributes);
    // The same with item index of array; the empty text when array is no
    // array or too short. Always queues.
    void WriteArrayItemAttribute(StringRef key, XmlWriter& writer, SDF::Obj* array, UInt32 index);

    // --- Value texts and number formats --------------------------------------

    static std::string ValueToText(StringRef key, SDF::Obj* value);
    // "%.4f" with trailing zeros and then a trailing point removed.
    static std::string FormatDecimal4(double value);
    // Numbers joined by ",".
    static std::string FormatNumberList(SDF::Obj* array);
    // Pairs "x,y" joined by ";" (an odd last item repeats the one before).
    static std::string FormatPointList(SDF::Obj* array);
    // The default text of a number: six significant digits, general notation.
    static std::string DefaultNumberText(double value);

    // Text helpers over optional objects (null or any kind).
    static std::string GetUTF8Text(SDF::Obj* value);
    static std::string TextOrEmpty(SDF::Obj* value);
    static std::string NameOrEmpty(SDF::Obj* value);
    static std::string BoolAsYesNo(SDF::Obj* value);
    static std::string BoolAsTrueFalse(SDF::Obj* value);
    static std::string NumberOrDefault(SDF::Obj* value, double default_value);
    static std::string StreamTextOrEmpty(SDF::Obj* value);
    static std::string JoinTexts(SDF::Obj* array, char separator);
    static std::string AnyValueText(SDF::Obj* value);

    // --- Colours and rotation -------------------------------------------------

    // "#RRGGBB" (upper case) of a gray, RGB or CMYK colour array.
    static std::string ColorToXFDFHex(SDF::Obj* color);
    // Queues name = ColorToXFDFHex for an array whose size is neither 0 nor 2.
    void WriteColorAttribute(XmlWriter& writer, SDF::Obj* color, StringRef name);
    void WriteColorC(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);
    void WriteColorOC(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);
    void WriteColorIC(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);
    void WriteColorAFC(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);
    void WriteRotationAttribute(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);

    // --- Border and justification ----------------------------------------------

    void WriteJustification(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);
    void WriteBorderArray(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);

    // --- Annotation entries -----------------------------------------------------

    void WriteFlags(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);
    void WriteLineEndings(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);
    void WriteReplyType(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);
    void WriteSymbol(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);
    void WriteRect(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);
    void WriteCallout(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);
    void WriteDashes(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);
    void WriteFringe(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);
    void WriteCoords(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);
    void WriteLinePoints(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);
    void WriteCaptionOffset(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);
    void WriteBorderStyleName(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);
    void WriteBorderStyleDict(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);
    void WriteBorderEffect(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);
    void WritePopup(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);
    void WriteFileSpec(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);
    // "mimetype", "size", "modification", "creation" of an embedded file stream.
    void WriteEmbeddedFileInfo(XmlWriter& writer, SDF::Obj* stream);
    // Element "data" with the embedded file's bytes in hexadecimal, after the
    // start tag of a file attachment.
    void WriteEmbeddedFileData(XmlWriter& writer, SDF::Obj* spec);
    void WriteSound(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);
    void WriteVertices(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);
    void WriteInkList(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);
    void WriteAprefs(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);
    void WriteApref(XmlWriter& writer, SDF::Obj* item);
    void WriteCustomData(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);
    void AddContentsRichtextChild(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);
    void WriteContents(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);
    // The default style of a free text ("DS") as element "defaultstyle".
    void WriteDefaultStyle(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);
    // The annotation's appearance as encoded custom-appearance text (XFDFAppearanceWriter.cpp).
    void WriteAppearance(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);

    // --- Measures and number formats (XFDFMeasureWriters.cpp) -------------------

    void WriteMeasureEntry(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);
    void WriteMeasure(XmlWriter& writer, SDF::Obj* measure);
    void WriteNumberFormatGroup(XmlWriter& writer, SDF::Obj* measure, StringRef key, StringRef element);
    void WriteNumberFormats(XmlWriter& writer, SDF::Obj* measure, StringRef key);
    void WriteNumberFormat(XmlWriter& writer, SDF::Obj* number_format);

    // --- Destinations, targets and actions (XFDFActionWriters.cpp) --------------

    // One "Dest" element for dest (when null, the action's "D").
    void WriteDest(XmlWriter& writer, SDF::Obj* action, SDF::Obj* dest);
    // One "Target" element per level of an embedded go-to's target.
    void WriteTarget(XmlWriter& writer, SDF::Obj* target);
    void WriteAction(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent);

private:
    void BuildElementTable();
    void BuildAttributeTable();
    void BuildWriterTable();
    void BuildChildTable();

    // Queues an attribute; while a walk is in progress a name queued already
    // for the same start tag is passed over (XML allows each name once).
    void QueueAttribute(XmlWriter& writer, StringRef name, StringRef value);

    // The annotation whose subtype the colour and justification writers test.
    SDF::Obj* SubjectAnnot(SDF::Obj* parent) const noexcept { return mp_current_annot ? mp_current_annot : parent; }

    UInt32 m_counter = 0;
    const PDF::XFDFExportOptions* mp_options;
    std::string m_scratch_a;
    std::string m_scratch_b;
    WriterTable m_writers;
    NameTable m_elements;
    NameTable m_attributes;
    NameTable m_children;
    SDF::Obj* mp_current_annot = nullptr;
    std::set<const SDF::Obj*> m_open_dicts;  // the walk in progress
    std::set<std::string> m_tag_names;       // queued by the last outermost walk
};

}  // namespace kzr::FDF
