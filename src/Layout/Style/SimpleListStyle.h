#pragma once
// kzr::Layout::iListStyle, SimpleListStyle and their levels: how list items are
// labelled at each nesting level. Levels are created on demand up to
// Limits::kMaxListLevels; a label template refers to levels 0 to
// kMaxListLevels - 1 only, and "{n}" for any other n stays literal text, since
// the counters hold one number per level and nothing beyond.
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Style/FrugalStyleManager.h"

#include <string>
#include <vector>

namespace kzr::Layout {

class iTreeSerializer;

// A picture bullet: the level only needs it to write itself and to give its
// resource id. Not owned by the level.
class iListBullet {
public:
    virtual ~iListBullet() = default;
    virtual void Serialize(iTreeSerializer& serializer, UInt32 options) const = 0;
    virtual UInt32 GetResourceId() const = 0;
};

// One part of a label template: the number of a level (none when negative)
// followed by text.
struct ListFormatPart {
    std::string m_text;
    Int32 m_level_reference = -1;
    bool operator==(const ListFormatPart& o) const {
        return m_level_reference == o.m_level_reference && m_text == o.m_text;
    }
};

// Property ids of list styles and levels.
namespace ListPropertyId {
constexpr UInt16 kJustification = 73;
constexpr UInt16 kLevels = 128;
constexpr UInt16 kOrdered = 129;
constexpr UInt16 kNumberFormat = 130;
constexpr UInt16 kNumberingStart = 131;
constexpr UInt16 kRestartLevel = 132;
constexpr UInt16 kFormat = 134;
constexpr UInt16 kImage = 135;
constexpr UInt16 kParagraphStyle = 136;
constexpr UInt16 kLegalNumFormat = 137;
constexpr UInt16 kSeparator = 138;
constexpr UInt16 kLegacySpacing = 139;
constexpr UInt16 kSpace = 140;
constexpr UInt16 kIndent = 141;
}  // namespace ListPropertyId

// Number formats of a level.
enum ListNumberFormat : UInt8 {
    kListFormatNone = 0,
    kListFormatDecimal = 1,
    kListFormatLowerRoman = 2,
    kListFormatUpperRoman = 3,
    kListFormatLowerLetter = 4,
    kListFormatUpperLetter = 5,
    kListFormatOrdinal = 6,
    kListFormatOrdinalText = 7,
    kListFormatChineseCounting = 8,
    kListFormatChineseCountingThousand = 9,
    kListFormatCardinalText = 10,
    kListFormatDecimalZero = 11,
    kListFormatDecimalDoubleZero = 12,
    kListFormatDecimalTripleZero = 13,
    kListFormatDecimalQuadrupleZero = 14,
    kListFormatArabicAlpha = 15,
    kListFormatArabicAbjad = 16,
};

// Parses a label template ("Chapter {0}-{1}") and appends its parts. A segment
// whose number does not parse ends the parse; a number outside the levels is
// kept as text.
void ParseListFormat(StringRef format, std::vector<ListFormatPart>& parts);
// Renders parts back into a template.
std::string RenderListFormat(const ListFormatPart* parts, UInt32 count);

class iListStyle : public iSettableProperties {
public:
    class iLevel : public iSettableProperties {
    public:
        class LegacySpacingInfo : public iSettableProperties {
        public:
            bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;
            bool m_present = false;
            double m_space = 0;   // points
            double m_indent = 0;  // points
        };

        iSettableProperties* GetPropertyTarget(UInt16 id) override;

        virtual bool IsOrdered() const = 0;
        virtual void SetOrdered(bool ordered) = 0;
        virtual void SetNumberFormat(UInt8 format) = 0;
        virtual UInt8 GetNumberFormat() const = 0;
        virtual void SetLegalNumFormat(bool legal) = 0;
        virtual bool GetLegalNumFormat() const = 0;
        virtual void SetNumberingStart(Int32 start) = 0;
        virtual Int32 GetNumberingStart() const = 0;
        virtual void SetRestartLevel(Int32 level) = 0;
        virtual Int32 GetRestartLevel() const = 0;
        virtual void AddFormatPart(Int32 level_reference, StringRef text) = 0;
        virtual void ClearFormatParts() = 0;
        // Null when there are no parts.
        virtual const ListFormatPart* GetFormatParts(UInt32& count) const = 0;
        virtual const iListBullet* GetImage() const = 0;
        virtual void SetImage(const iListBullet* image) = 0;
        virtual UInt8 GetJustification() const = 0;
        virtual void SetJustification(UInt8 justification) = 0;
        // Option bit 0 writes every property, bit 3 writes the image by its
        // resource id.
        virtual void Serialize(iTreeSerializer& serializer, UInt32 options) const = 0;
        virtual Int32 GetLevelIndex() const = 0;
        virtual const StyleHandle& GetLabelParagraphStyle() const = 0;
        virtual StyleHandle& GetLabelParagraphStyle() = 0;
        virtual void SetLabelParagraphStyle(const StyleHandle& style) = 0;
        virtual void SetSeparator(StringRef separator) = 0;
        virtual StringRef GetSeparator() const = 0;
        virtual void SetFormat(StringRef format) = 0;
        virtual std::string GetFormat() const = 0;
        virtual void SetLegacySpacing(bool present, double space, double indent) = 0;
        virtual const LegacySpacingInfo& GetLegacySpacing() const = 0;
        virtual LegacySpacingInfo& GetLegacySpacingForWrite() = 0;
    };

    iSettableProperties* GetPropertyTarget(UInt16 id) override;
    // The target of element index of an array property: for "Levels" the
    // level at index, made when missing; none beyond the last level.
    iSettableProperties* GetSubProperties(UInt16 id, Int32 index);

    virtual UInt32 GetLevelCount() const = 0;
    // Appends levels, each with its own index, until index exists. Refuses an
    // index at or beyond Limits::kMaxListLevels.
    virtual iLevel& GetOrCreateLevel(UInt32 index) = 0;
    // index must be below GetLevelCount.
    virtual iLevel& GetLevel(UInt32 index) = 0;
    virtual const iLevel& GetLevel(UInt32 index) const = 0;
    virtual void CopyFrom(const iListStyle& other) = 0;
    virtual void Serialize(iTreeSerializer& serializer, UInt32 options) const = 0;
};

class SimpleListStyleLevel : public iListStyle::iLevel {
public:
    explicit SimpleListStyleLevel(Int32 level_index);
    SimpleListStyleLevel(const SimpleListStyleLevel& other) = default;
    SimpleListStyleLevel& operator=(const SimpleListStyleLevel& other) = default;
    ~SimpleListStyleLevel() override = default;

    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;

    bool IsOrdered() const override { return m_ordered; }
    void SetOrdered(bool ordered) override { m_ordered = ordered; }
    void SetNumberFormat(UInt8 format) override { m_number_format = format; }
    UInt8 GetNumberFormat() const override { return m_number_format; }
    void SetLegalNumFormat(bool legal) override { m_legal_numbering = legal; }
    bool GetLegalNumFormat() const override { return m_legal_numbering; }
    void SetNumberingStart(Int32 start) override { m_numbering_start = start; }
    Int32 GetNumberingStart() const override { return m_numbering_start; }
    void SetRestartLevel(Int32 level) override { m_restart_level = level; }
    Int32 GetRestartLevel() const override { return m_restart_level; }
    void AddFormatPart(Int32 level_reference, StringRef text) override;
    void ClearFormatParts() override { m_format_parts.clear(); }
    const ListFormatPart* GetFormatParts(UInt32& count) const override;
    const iListBullet* GetImage() const override { return m_image; }
    void SetImage(const iListBullet* image) override { m_image = image; }
    UInt8 GetJustification() const override { return m_justification; }
    void SetJustification(UInt8 justification) override { m_justification = justification; }
    void Serialize(iTreeSerializer& serializer, UInt32 options) const override;
    Int32 GetLevelIndex() const override { return m_level_index; }
    const StyleHandle& GetLabelParagraphStyle() const override { return m_paragraph_style; }
    StyleHandle& GetLabelParagraphStyle() override { return m_paragraph_style; }
    void SetLabelParagraphStyle(const StyleHandle& style) override;
    void SetSeparator(StringRef separator) override;
    StringRef GetSeparator() const override { return StringRef(m_separator); }
    void SetFormat(StringRef format) override;
    std::string GetFormat() const override;
    void SetLegacySpacing(bool present, double space, double indent) override;
    const LegacySpacingInfo& GetLegacySpacing() const override { return m_legacy_spacing; }
    LegacySpacingInfo& GetLegacySpacingForWrite() override { return m_legacy_spacing; }

private:
    std::vector<ListFormatPart> m_format_parts;
    std::string m_separator = "\t";
    const iListBullet* m_image = nullptr;
    StyleHandle m_paragraph_style;  // copies count references
    LegacySpacingInfo m_legacy_spacing;
    Int32 m_level_index;
    Int32 m_numbering_start = 1;
    Int32 m_restart_level;
    UInt8 m_number_format = kListFormatDecimal;
    UInt8 m_justification = 1;
    bool m_ordered = false;
    bool m_legal_numbering = false;
};

class SimpleListStyle : public iListStyle {
public:
    SimpleListStyle() = default;
    SimpleListStyle(const SimpleListStyle& other) = default;
    SimpleListStyle& operator=(const SimpleListStyle& other) = default;
    ~SimpleListStyle() override;

    UInt32 GetLevelCount() const override { return static_cast<UInt32>(m_levels.size()); }
    iLevel& GetOrCreateLevel(UInt32 index) override;
    iLevel& GetLevel(UInt32 index) override;
    const iLevel& GetLevel(UInt32 index) const override;
    void CopyFrom(const iListStyle& other) override;
    void Serialize(iTreeSerializer& serializer, UInt32 options) const override;

private:
    std::vector<SimpleListStyleLevel> m_levels;
};

// Number formatter for label building: appends number in format to out.
using ListNumberRenderer = void (*)(Int32 number, UInt8 format, std::string& out);
// Appends number in decimal, with the leading zeros of the DecimalZero forms;
// the other formats are rendered by the counters and fall back to decimal here.
void RenderListNumberDecimal(Int32 number, UInt8 format, std::string& out);

// Builds the label of an item of level from the current numbers of every level
// (numbers[i] for level i, count of them). Legal numbering shows every number
// as decimal except those of DecimalZero levels. The label stops growing at
// Limits::kMaxLabelLength bytes.
std::string BuildListLabel(const iListStyle& style, UInt32 level, const Int32* numbers,
                           UInt32 count, ListNumberRenderer render);

// Grows style so that level exists, deriving the new levels from the existing
// ones (bullets repeat, multi-level numbers gain one more level, indents step
// by 36 pt). A new level takes a copy of its template's label paragraph style,
// or of the level before when the template has none; without either it has
// none.
void ExtendListStyle(iListStyle& style, UInt32 level);

}  // namespace kzr::Layout
