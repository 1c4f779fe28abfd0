#pragma once
// Property ids of the flow-layout model and their names, and the records in
// which an element keeps property values that have no field of their own.
//
// Every settable object of the layout (elements, styles, borders, tabs, list
// styles, section settings) shares the one 16-bit id space below. Property
// streams carry the ids; the tree serializer turns an id into its name when
// it opens a nested object by id. Ids 2 and 181, and every id above 199,
// have no name.
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr {
class KeyValueSerializerBase;
}

namespace kzr::Layout {

// Use as Prop::Borders; the values convert to UInt16 as they are.
namespace Prop {
enum : UInt16 {
    INVALID = 0,
    Type = 1,
    Style = 3,
    Text = 4,
    Children = 5,
    HRef = 6,
    Flags = 7,
    Name = 8,
    BaseName = 9,
    Bases = 10,
    Left = 11,
    Up = 12,
    Right = 13,
    Down = 14,
    DiagonalUp = 15,
    DiagonalDown = 16,
    Background = 17,
    BackgroundGradient = 18,
    BackgroundImage = 19,
    Foreground = 20,
    AllCaps = 21,
    Bold = 22,
    Color = 23,
    ContextualAlternatives = 24,
    ContextualLigatures = 25,
    DiscretionaryLigatures = 26,
    DoubleStrikethrough = 27,
    FontFamily = 28,
    FlowDirection = 29,
    HistoricalLigatures = 30,
    Italic = 31,
    Locale = 32,
    RightToLeft = 33,
    FontSize = 34,
    Size = 35,
    Width = 36,
    Height = 37,
    PercentageWidth = 38,
    Rotation = 39,
    InnerPadding = 40,
    SmallCaps = 41,
    SpacingAdjustment = 42,
    StandardLigatures = 43,
    Strikethrough = 44,
    StrokeColor = 45,
    StrokeWidth = 46,
    Subscript = 47,
    Superscript = 48,
    TextBackgroundColor = 49,
    TextBorder = 50,
    TextClass = 51,
    UnderlineColor = 52,
    UnderlineStyle = 53,
    UsePreciseAscender = 54,
    UsePreciseDescender = 55,
    VerticalPositionAdjustment = 56,
    XScaling = 57,
    Kerning = 58,
    StartIndent = 59,
    EndIndent = 60,
    TextIndent = 61,
    TextIndentChar = 62,
    SpaceBefore = 63,
    SpaceBeforeAuto = 64,
    SpaceBeforePercent = 65,
    SpaceBeforeLines = 66,
    SpaceAfter = 67,
    SpaceAfterAuto = 68,
    SpaceAfterPercent = 69,
    SpaceAfterLines = 70,
    OutlineLevel = 71,
    LineBreakingRule = 72,
    Justification = 73,
    HorizontalJustification = 74,
    VerticalJustification = 75,
    HorizontalScalability = 76,
    VerticalScalability = 77,
    HorizontalGravity = 78,
    VerticalGravity = 79,
    Transformation = 80,
    Borders = 81,
    InsideHorizontalBorder = 82,
    InsideVerticalBorder = 83,
    CellSpacing = 84,
    DefaultTabStop = 85,
    SpacesPerTab = 86,
    StackingDirection = 87,
    LineHeightMultiple = 88,
    LineHeightExactly = 89,
    LineHeightAtLeast = 90,
    LineHeightMode = 91,
    TabStops = 92,
    ShouldSkipLineNumbering = 93,
    DisplayRtl = 94,
    KeepWithNext = 95,
    KeepLinesTogether = 96,
    OrphanLineLimit = 97,
    WidowLineLimit = 98,
    AdjustRightIndent = 99,
    PageBreakBefore = 100,
    PageBreakType = 101,
    Thickness = 102,
    Offset = 103,
    GradientColor = 104,
    IsFloatingObstruction = 105,
    RelativeArcSize = 106,
    Clipping = 107,
    FillString = 108,
    Position = 109,
    Alignment = 110,
    IsListIndentTab = 111,
    FlipHorizontal = 112,
    FlipVertical = 113,
    Crop = 114,
    SourcePackage = 115,
    DataPointer = 116,
    DataSize = 117,
    QRCodeData = 118,
    ECCLevel = 119,
    SignalType = 120,
    StructProps = 121,
    Id = 122,
    Alias = 123,
    ListInfo = 124,
    ListId = 125,
    IndentationLevel = 126,
    Number = 127,
    Levels = 128,
    Ordered = 129,
    NumberFormat = 130,
    NumberingStart = 131,
    RestartLevel = 132,
    RestartNumberingOverride = 133,
    Format = 134,
    Image = 135,
    ParagraphStyle = 136,
    LegalNumFormat = 137,
    Separator = 138,
    LegacySpacing = 139,
    Space = 140,
    Indent = 141,
    NumRows = 142,
    NumColumns = 143,
    PreferredWidth = 144,
    ColumnWidths = 145,
    RowHeights = 146,
    RowFlags = 147,
    IsSpacer = 148,
    NoWrap = 149,
    TextDirection = 150,
    BorderHidden = 151,
    BorderArea = 152,
    BorderRule = 153,
    HorizontalSpan = 154,
    VerticalSpan = 155,
    Row = 156,
    Column = 157,
    Columns = 158,
    HorizontalDirection = 159,
    VerticalDirection = 160,
    HorizontalPlacement = 161,
    VerticalPlacement = 162,
    ColumnSpacing = 163,
    AdvancedParagraphBreakingEnabled = 164,
    TrackedInsertion = 165,
    TrackedDeletion = 166,
    TrackedStyleChange = 167,
    Author = 168,
    Date = 169,
    EmbeddedRotation = 170,
    LineNumbering = 171,
    LineNumberingMode = 172,
    FootnoteProperties = 173,
    EndnoteProperties = 174,
    HeaderFirstPage = 175,
    HeaderOddPage = 176,
    HeaderEvenPage = 177,
    FooterFirstPage = 178,
    FooterOddPage = 179,
    FooterEvenPage = 180,
    NotePosition = 182,
    ExcelLineAngle = 183,
    Comment = 184,
    SectionDescription = 185,
    Margin = 186,
    HeaderMargin = 187,
    FooterMargin = 188,
    PageWidth = 189,
    PageHeight = 190,
    FirstPageNumber = 191,
    ChapterStyle = 192,
    GridCharSpace = 193,
    SuppressAutoHyphens = 194,
    DataRange = 195,
    DataDomainRange = 196,
    CategoryRange = 197,
    NameRange = 198,
    PreAndPostSerialized = 199,};
}  // namespace Prop

// The highest id that has a name.
constexpr UInt16 kLastNamedProperty = 199;

// The name of the id, or the empty text (data null, size 0) when it has
// none. The text is static.
StringRef PropertyName(UInt16 id) noexcept;

// The id of a name, or Prop::INVALID (0) when no id has it; "INVALID"
// itself gives 0 as well. Byte-exact comparison.
UInt16 PropertyIdOfName(StringRef name) noexcept;

// A property value kept by id, for properties without a field of their own.
// Kinds as PropertyValue's: 0 none, 1 flag, 2 number, 3 text, 4 bytes,
// 5 pointer. The record does not own what it points at; its owner does.
struct StoredPropertyValue {
    UInt16 id = 0;
    UInt8 kind = 0;
    // Kind 1: the flag in the low byte; kind 2: the double's bits; kinds 3,
    // 4 and 5: the address of the text, bytes or object.
    UInt64 value = 0;
    // Kinds 3 and 4: the length in bytes.
    UInt32 length = 0;
};

// The typed view of a record: where its value lies and what it is. Kind 0
// (and any unknown kind) is the empty view.
struct StoredValueView {
    UInt8 kind = 0;
    // Kind 1: the flag byte; kind 2: the double; kinds 3 and 4: the bytes;
    // kind 5: the object itself. Null for the empty view.
    const void* data = nullptr;
    UInt32 length = 0;

    bool IsEmpty() const noexcept { return kind == 0; }
    bool AsFlag() const noexcept;
    // 0 for another kind.
    double AsNumber() const noexcept;
    // Empty for another kind than 3 (text) or 4 (bytes).
    StringRef AsBytes() const noexcept;
    // Null for another kind than 5.
    const void* AsPointer() const noexcept { return kind == 5 ? data : nullptr; }
};

StoredValueView ViewOf(const StoredPropertyValue& record) noexcept;

// The view of the first record with the id, or the empty view.
StoredValueView FindStoredValue(const StoredPropertyValue* records, UInt32 count, UInt16 id) noexcept;

// Writes the record under its id: a flag, a number or a text; bytes go as a
// byte string under the empty key, without the id (an empty one when the
// length is 0). A pointer is written as a null under the id: an address
// means nothing outside this process and would make equal documents write
// different bytes. Kind 0 and unknown kinds write nothing.
void WriteStoredValue(KeyValueSerializerBase& out, const StoredPropertyValue& record);

}  // namespace kzr::Layout
