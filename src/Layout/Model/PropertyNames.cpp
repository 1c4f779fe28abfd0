/*
 * Maps property ids to names and back through one table, and reads stored property records through
 * typed views. ViewOf turns a raw record into a view whose accessors return a neutral value when
 * the kind does not match. FindStoredValue and WriteStoredValue both build on it, so the meaning
 * of a record's kind and value word is decided in one place. Views copy nothing, so the records
 * and the bytes they point to must outlive them.
 */
#include "Layout/Model/PropertyNames.h"

#include <cstdint>
#include <cstring>

#include "Common/KeyValueSerializerBase.h"

namespace kzr::Layout {

namespace {

// The position in the table is the id: "Type" is 1, "Style" is 3 and "Left" is 11. An entry
// inserted or removed in the middle shifts the names of the ids after it, so an id without a name
// keeps its place with an empty string. Too many entries do not compile, but too few leave null
// pointers at the end, which PropertyName would dereference.
const char* const kPropertyNames[kLastNamedProperty + 1] = {
    "INVALID",
    "Type",
    "",
    "Style",
    "Text",
    "Children",
    "HRef",
    "Flags",
    "Name",
    "BaseName",
    "Bases",
    "Left",
    "Up",
    "Right",
    "Down",
    "DiagonalUp",
    "DiagonalDown",
    "Background",
    "BackgroundGradient",
    "BackgroundImage",
    "Foreground",
    "AllCaps",
    "Bold",
    "Color",
    "ContextualAlternatives",
    "ContextualLigatures",
    "DiscretionaryLigatures",
    "DoubleStrikethrough",
    "FontFamily",
    "FlowDirection",
    "HistoricalLigatures",
    "Italic",
    "Locale",
    "RightToLeft",
    "FontSize",
    "Size",
    "Width",
    "Height",
    "PercentageWidth",
    "Rotation",
    "InnerPadding",
    "SmallCaps",
    "SpacingAdjustment",
    "StandardLigatures",
    "Strikethrough",
    "StrokeColor",
    "StrokeWidth",
    "Subscript",
    "Superscript",
    "TextBackgroundColor",
    "TextBorder",
    "TextClass",
    "UnderlineColor",
    "UnderlineStyle",
    "UsePreciseAscender",
    "UsePreciseDescender",
    "VerticalPositionAdjustment",
    "XScaling",
    "Kerning",
    "StartIndent",
    "EndIndent",
    "TextIndent",
    "TextIndentChar",
    "SpaceBefore",
    "SpaceBeforeAuto",
    "SpaceBeforePercent",
    "SpaceBeforeLines",
    "SpaceAfter",
    "SpaceAfterAuto",
    "SpaceAfterPercent",
    "SpaceAfterLines",
    "OutlineLevel",
    "LineBreakingRule",
    "Justification",
    "HorizontalJustification",
    "VerticalJustification",
    "HorizontalScalability",
    "VerticalScalability",
    "HorizontalGravity",
    "VerticalGravity",
    "Transformation",
    "Borders",
    "InsideHorizontalBorder",
    "InsideVerticalBorder",
    "CellSpacing",
    "DefaultTabStop",
    "SpacesPerTab",
    "StackingDirection",
    "LineHeightMultiple",
    "LineHeightExactly",
    "LineHeightAtLeast",
    "LineHeightMode",
    "TabStops",
    "ShouldSkipLineNumbering",
    "DisplayRtl",
    "KeepWithNext",
    "KeepLinesTogether",
    "OrphanLineLimit",
    "WidowLineLimit",
    "AdjustRightIndent",
    "PageBreakBefore",
    "PageBreakType",
    "Thickness",
    "Offset",
    "GradientColor",
    "IsFloatingObstruction",
    "RelativeArcSize",
    "Clipping",
    "FillString",
    "Position",
    "Alignment",
    "IsListIndentTab",
    "FlipHorizontal",
    "FlipVertical",
    "Crop",
    "SourcePackage",
    "DataPointer",
    "DataSize",
    "QRCodeData",
    "ECCLevel",
    "SignalType",
    "StructProps",
    "Id",
    "Alias",
    "ListInfo",
    "ListId",
    "IndentationLevel",
    "Number",
    "Levels",
    "Ordered",
    "NumberFormat",
    "NumberingStart",
    "RestartLevel",
    "RestartNumberingOverride",
    "Format",
    "Image",
    "ParagraphStyle",
    "LegalNumFormat",
    "Separator",
    "LegacySpacing",
    "Space",
    "Indent",
    "NumRows",
    "NumColumns",
    "PreferredWidth",
    "ColumnWidths",
    "RowHeights",
    "RowFlags",
    "IsSpacer",
    "NoWrap",
    "TextDirection",
    "BorderHidden",
    "BorderArea",
    "BorderRule",
    "HorizontalSpan",
    "VerticalSpan",
    "Row",
    "Column",
    "Columns",
    "HorizontalDirection",
    "VerticalDirection",
    "HorizontalPlacement",
    "VerticalPlacement",
    "ColumnSpacing",
    "AdvancedParagraphBreakingEnabled",
    "TrackedInsertion",
    "TrackedDeletion",
    "TrackedStyleChange",
    "Author",
    "Date",
    "EmbeddedRotation",
    "LineNumbering",
    "LineNumberingMode",
    "FootnoteProperties",
    "EndnoteProperties",
    "HeaderFirstPage",
    "HeaderOddPage",
    "HeaderEvenPage",
    "FooterFirstPage",
    "FooterOddPage",
    "FooterEvenPage",
    "",
    "NotePosition",
    "ExcelLineAngle",
    "Comment",
    "SectionDescription",
    "Margin",
    "HeaderMargin",
    "FooterMargin",
    "PageWidth",
    "PageHeight",
    "FirstPageNumber",
    "ChapterStyle",
    "GridCharSpace",
    "SuppressAutoHyphens",
    "DataRange",
    "DataDomainRange",
    "CategoryRange",
    "NameRange",
    "PreAndPostSerialized",};

}  // namespace

StringRef PropertyName(UInt16 id) noexcept {
    // The range test has to come first, since it guards the table access after it. An unnamed id
    // such as 2 gives the same empty result as one beyond the table.
    if (id > kLastNamedProperty || kPropertyNames[id][0] == '\0') return {};
    return StringRef(kPropertyNames[id], static_cast<UInt32>(std::strlen(kPropertyNames[id])));
}

UInt16 PropertyIdOfName(StringRef name) noexcept {
    // Without this test an empty name would match the first gap in the table, id 2, because
    // PropertyName returns an empty string there.
    if (name.empty()) return Prop::INVALID;
    // The search starts at 1, so the text "INVALID" is not matched against entry 0 but reaches the
    // final return, with the same result as an unknown name. It is a linear scan that measures the
    // names as it goes, so callers with many lookups pay for the table each time.
    for (UInt16 id = 1; id <= kLastNamedProperty; ++id) {
        if (PropertyName(id) == name) return id;
    }
    return Prop::INVALID;
}

bool StoredValueView::AsFlag() const noexcept {
    // Only the first byte is read: a little-endian word of 0x0100 is false, a word of 0x0001 is
    // true.
    return kind == 1 && data != nullptr && *static_cast<const UInt8*>(data) != 0;
}

double StoredValueView::AsNumber() const noexcept {
    // A wrong kind gives 0.0, which a caller cannot tell from a stored zero without looking at
    // kind.
    if (kind != 2 || data == nullptr) return 0.0;
    double value;
    // The word holds the bits of the double, not a converted integer: 0x3FF0000000000000 reads as
    // 1.0. Copying the bytes avoids reading an integer object through a double pointer, which the
    // aliasing rules forbid.
    std::memcpy(&value, data, sizeof value);
    return value;
}

StringRef StoredValueView::AsBytes() const noexcept {
    if ((kind != 3 && kind != 4) || data == nullptr) return {};
    return StringRef(static_cast<const char*>(data), length);
}

// The value word has two meanings. For kinds 1 and 2 it is the value itself and the view points
// into the record, so a view of a temporary record would dangle. For kinds 3 to 5 it is an
// address, and the view points to memory outside the record.
StoredValueView ViewOf(const StoredPropertyValue& record) noexcept {
    StoredValueView view;
    switch (record.kind) {
    case 1:
    case 2:
        // The flag is the low byte of the little-endian word.
        view.kind = record.kind;
        view.data = &record.value;
        break;
    case 3:
    case 4:
        view.kind = record.kind;
        view.data = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(record.value));
        // A null address forces the length to 0, so a record with a stale length does not describe
        // bytes that are not there.
        view.length = view.data ? record.length : 0;
        break;
    case 5:
        // The address is passed on without a length, and AsBytes returns nothing for this kind, so
        // the object is not read as text.
        view.kind = 5;
        view.data = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(record.value));
        break;
    // An unknown kind leaves the view as it was constructed, the same result FindStoredValue gives
    // for a missing id.
    default:
        break;
    }
    return view;
}

// If an id occurs twice, the first record wins. For flags and numbers the returned view points
// into the records array, so the array must stay in place while the view is used. Null records
// give an empty view whatever count says.
StoredValueView FindStoredValue(const StoredPropertyValue* records, UInt32 count, UInt16 id) noexcept {
    if (records == nullptr) return {};
    for (UInt32 i = 0; i < count; ++i) {
        if (records[i].id == id) return ViewOf(records[i]);
    }
    return {};
}

void WriteStoredValue(KeyValueSerializerBase& out, const StoredPropertyValue& record) {
    const StoredValueView view = ViewOf(record);
    switch (view.kind) {
    case 1:
        out.PutBoolAtIndex(record.id, view.AsFlag());
        break;
    case 2:
        out.PutDoubleAtIndex(record.id, view.AsNumber());
        break;
    case 3:
        // A string record with a null address is still written under its id, as an empty string.
        out.PutStringAtIndex(record.id, view.AsBytes());
        break;
    case 4:
        out.PutBytes(StringRef(), view.AsBytes());
        break;
    case 5:
        // The address itself is not written; null only shows that the id was present.
        out.PutNullAtIndex(record.id);
        break;
    default:
        break;
    }
}

}  // namespace kzr::Layout
