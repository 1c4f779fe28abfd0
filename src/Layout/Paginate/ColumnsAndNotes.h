/*
 * Splits each kind of setting into values and the code that handles them by id. For line numbering
 * and notes an abstract interface holds SetProperty, CopyFrom and WriteProperties, and a final
 * class below it supplies only storage; Column is both in one. Defaults sit in the member
 * initializers and constructors and are repeated in the writers, so the two have to change
 * together.
 */
#pragma once
// The small settings objects a section owns: its columns, its line
// numbering and its footnote and endnote properties, each settable and
// writable by property id.
#include <string>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Style/FrugalStyleManager.h"

namespace kzr {
class KeyValueSerializerBase;
}

namespace kzr::Layout {

class iTreeSerializer;

namespace SectionPropertyId {
// These numbers are the keys under which values are written and recognised again, so changing one
// breaks the reading of streams already stored. Some serve several classes: kNumberingStart is
// used by line numbering and notes, and kLineNumberingMode also carries the restart mode of notes.
constexpr UInt16 kStyle = 3;
constexpr UInt16 kWidth = 36;
constexpr UInt16 kPercentageWidth = 38;
constexpr UInt16 kSpaceAfter = 67;
constexpr UInt16 kNumberFormat = 130;
constexpr UInt16 kNumberingStart = 131;
constexpr UInt16 kFormat = 134;
constexpr UInt16 kSeparator = 138;
constexpr UInt16 kIndent = 141;
constexpr UInt16 kLineNumberingMode = 172;
constexpr UInt16 kCountBy = 181;
constexpr UInt16 kNotePosition = 182;
}  // namespace SectionPropertyId

// One column of a section: a proportional share when the percentage width
// is not 0, else a fixed width in points.
class Column : public iSettableProperties {
public:
    Column() = default;
    // The percentage width stays 0, which makes this a column of fixed width.
    Column(bool separator, double width, double space_after)
        : m_width(width), m_separator(separator), m_space_after(space_after) {}
    Column(const Column&) = default;
    Column& operator=(const Column&) = default;

    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;
    // Copies the four values through the accessors and returns this object, so calls can be
    // chained.
    virtual Column& CopyFrom(const Column& other);
    // Bit 0 of the flags asks for every value; without it zero widths, a zero space and an absent
    // separator are left out.
    virtual void WriteProperties(KeyValueSerializerBase& out, UInt32 flags) const;
    virtual double GetPercentageWidth() const { return m_percentage_width; }
    virtual void SetPercentageWidth(double value) { m_percentage_width = value; }
    virtual double GetWidth() const { return m_width; }
    virtual void SetWidth(double points) { m_width = points; }
    virtual bool GetSeparator() const { return m_separator; }
    virtual void SetSeparator(bool on) { m_separator = on; }
    virtual double GetSpaceAfter() const { return m_space_after; }
    virtual void SetSpaceAfter(double points) { m_space_after = points; }

private:
    double m_percentage_width = 0;
    double m_width = 0;
    bool m_separator = false;
    double m_space_after = 0;
};

class iLineNumbering : public iSettableProperties {
public:
    // The index is not used, as each id here names a single value.
    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;
    // 3: the style's own properties when there is a style.
    iSettableProperties* GetPropertyTarget(UInt16 id) override;

    // Stored one-based: the default reads 0.
    virtual void SetNumberingStart(Int32 start) = 0;
    // Zero-based as seen from outside: a stored 1 reads 0.
    virtual Int32 GetNumberingStart() const = 0;
    virtual void SetIndent(Int32 indent) = 0;
    virtual Int32 GetIndent() const = 0;
    virtual void SetCountBy(Int32 interval) = 0;
    virtual Int32 GetCountBy() const = 0;
    virtual void SetStyle(const StyleHandle& style) = 0;
    // May be null; both GetPropertyTarget and WriteProperties test for that.
    virtual iParagraphStyle* GetStyleObject() const = 0;
    virtual StyleHandle GetStyle() const = 0;
    virtual void SetMode(Int32 mode) = 0;
    virtual Int32 GetMode() const = 0;
    virtual void SetFormat(StringRef format) = 0;
    virtual std::string GetFormat() const = 0;

    // Not virtual: implementations differ only in the accessors it calls.
    iLineNumbering& CopyFrom(const iLineNumbering& other);
    void WriteProperties(iTreeSerializer& out, UInt32 flags) const;
};

class LineNumbering final : public iLineNumbering {
public:
    // Also the value WriteProperties compares with, so a format equal to it is not written by
    // default.
    static constexpr const char* kDefaultFormat = "{{#}}:";

    void SetNumberingStart(Int32 start) override;
    Int32 GetNumberingStart() const override;
    void SetIndent(Int32 indent) override { m_indent = indent; }
    Int32 GetIndent() const override { return m_indent; }
    void SetCountBy(Int32 interval) override { m_count_by = interval; }
    Int32 GetCountBy() const override { return m_count_by; }
    // Replaces the handle only; the style object behind it is looked up anew by GetStyleObject.
    void SetStyle(const StyleHandle& style) override { m_style = style; }
    iParagraphStyle* GetStyleObject() const override { return m_style.ParagraphStyle(); }
    StyleHandle GetStyle() const override { return m_style; }
    void SetMode(Int32 mode) override { m_mode = mode; }
    Int32 GetMode() const override { return m_mode; }
    // The text is copied into the object, so the referenced characters need not outlive the call.
    void SetFormat(StringRef format) override { m_format = format.ToString(); }
    std::string GetFormat() const override { return m_format; }

private:
    StyleHandle m_style;
    Int32 m_count_by = 1;
    // Holds start + 1, so the initial 1 means a start of 0. Go through the accessors, which
    // convert and guard the extremes.
    Int32 m_numbering_start = 1;
    // WriteProperties omits an indent of exactly this value.
    Int32 m_indent = 720;
    Int32 m_mode = 0;
    std::string m_format = kDefaultFormat;
};

class iFootnoteEndnoteProperties : public iSettableProperties {
public:
    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;

    // Decides which note position counts as the default when writing.
    virtual bool IsEndnote() const = 0;
    virtual void SetNumberingStart(Int32 start) = 0;
    virtual Int32 GetNumberingStart() const = 0;
    virtual void SetNumberFormat(UInt8 format) = 0;
    virtual UInt8 GetNumberFormat() const = 0;
    virtual void SetRestartMode(Int32 mode) = 0;
    virtual Int32 GetRestartMode() const = 0;
    virtual void SetNotePosition(Int32 position) = 0;
    virtual Int32 GetNotePosition() const = 0;

    // The values, not the kind.
    iFootnoteEndnoteProperties& CopyFrom(const iFootnoteEndnoteProperties& other);
    // Writes the number format as 0 on every call, whatever GetNumberFormat returns.
    void WriteProperties(KeyValueSerializerBase& out, UInt32 flags) const;
};

class FootnoteEndnoteProperties final : public iFootnoteEndnoteProperties {
public:
    // Footnote defaults, or endnote defaults.
    explicit FootnoteEndnoteProperties(bool endnote);

    bool IsEndnote() const override { return m_kind != 0; }
    // Kept as given, unlike the line numbering start, which is shifted by one.
    void SetNumberingStart(Int32 start) override { m_numbering_start = start; }
    Int32 GetNumberingStart() const override { return m_numbering_start; }
    void SetNumberFormat(UInt8 format) override { m_number_format = format; }
    UInt8 GetNumberFormat() const override { return m_number_format; }
    void SetRestartMode(Int32 mode) override { m_restart_mode = mode; }
    Int32 GetRestartMode() const override { return m_restart_mode; }
    void SetNotePosition(Int32 position) override { m_note_position = position; }
    Int32 GetNotePosition() const override { return m_note_position; }

private:
    // Set by the constructor and without a setter, so CopyFrom between a footnote and an endnote
    // object leaves each its kind.
    UInt8 m_kind;
    Int32 m_numbering_start = 1;
    // Has no initializer because the default depends on the kind; the same holds for the note
    // position.
    UInt8 m_number_format;
    Int32 m_restart_mode = 0;
    Int32 m_note_position;
};

}  // namespace kzr::Layout
