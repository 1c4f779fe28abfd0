/*
 * Sets, copies and writes the settings of columns, line numbering and notes by property id. The
 * shared code goes through the virtual getters and setters rather than the fields, so it works for
 * any implementation of the interfaces. SetProperty answers false for an id it does not handle.
 * WriteProperties compares most values with their defaults and omits the equal ones unless bit 0
 * of the flags is set, so a reader has to start from the same defaults.
 */
#include "Layout/Paginate/ColumnsAndNotes.h"

#include <limits>

#include "Common/KeyValueSerializerBase.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Style/SimpleParagraphStyle.h"

namespace kzr::Layout {

bool Column::SetProperty(UInt16 id, const PropertyValue& value, Int32) {
    switch (id) {
    case SectionPropertyId::kWidth: SetWidth(value.AsNumber()); return true;
    case SectionPropertyId::kPercentageWidth: SetPercentageWidth(value.AsNumber()); return true;
    case SectionPropertyId::kSpaceAfter: SetSpaceAfter(value.AsNumber()); return true;
    case SectionPropertyId::kSeparator: SetSeparator(value.AsBool()); return true;
    default: return false;
    }
}

// Copying through the setters lets a derived column that overrides them take part in the copy.
Column& Column::CopyFrom(const Column& other) {
    SetPercentageWidth(other.GetPercentageWidth());
    SetWidth(other.GetWidth());
    SetSeparator(other.GetSeparator());
    SetSpaceAfter(other.GetSpaceAfter());
    return *this;
}

void Column::WriteProperties(KeyValueSerializerBase& out, UInt32 flags) const {
    const bool all = (flags & 1) != 0;
    if (all || GetPercentageWidth() != 0) out.PutDoubleAtIndex(SectionPropertyId::kPercentageWidth, GetPercentageWidth());
    if (all || GetWidth() != 0) out.PutDoubleAtIndex(SectionPropertyId::kWidth, GetWidth());
    if (all || GetSeparator()) out.PutBoolAtIndex(SectionPropertyId::kSeparator, GetSeparator());
    if (all || GetSpaceAfter() != 0) out.PutDoubleAtIndex(SectionPropertyId::kSpaceAfter, GetSpaceAfter());
}

bool iLineNumbering::SetProperty(UInt16 id, const PropertyValue& value, Int32) {
    switch (id) {
    // The value is ignored: this id only clears the style. The properties of a style are reached
    // through GetPropertyTarget instead.
    case SectionPropertyId::kStyle: SetStyle(StyleHandle()); return true;
    case SectionPropertyId::kNumberingStart:
    {
        // The stream carries the stored (one-based) value; a non-number
        // stores 0.
        const Int32 stored = value.GetKind() == PropertyValue::eNumber ? value.AsInt32() : 0;
        // A stored 5 becomes start 4, and LineNumbering::SetNumberingStart adds the one back. The
        // lowest Int32 is passed on as it is, since subtracting from it would overflow.
        SetNumberingStart(stored == std::numeric_limits<Int32>::min() ? stored : stored - 1);
        return true;
    }
    case SectionPropertyId::kFormat: SetFormat(value.AsString()); return true;
    case SectionPropertyId::kIndent: SetIndent(value.AsInt32()); return true;
    case SectionPropertyId::kCountBy: SetCountBy(value.AsInt32()); return true;
    case SectionPropertyId::kLineNumberingMode: SetMode(value.AsInt32()); return true;
    default: return false;
    }
}

iSettableProperties* iLineNumbering::GetPropertyTarget(UInt16 id) {
    if (id != SectionPropertyId::kStyle) return nullptr;
    // Null while no style is set, so callers must be ready to find no target.
    return GetStyleObject();
}

iLineNumbering& iLineNumbering::CopyFrom(const iLineNumbering& other) {
    SetNumberingStart(other.GetNumberingStart());
    SetIndent(other.GetIndent());
    SetCountBy(other.GetCountBy());
    SetStyle(other.GetStyle());
    SetMode(other.GetMode());
    SetFormat(other.GetFormat());
    return *this;
}

void iLineNumbering::WriteProperties(iTreeSerializer& out, UInt32 flags) const {
    const bool all = (flags & 1) != 0;
    // Widened before the addition, so a start of 2147483647 yields 2147483648 instead of
    // overflowing. The default start of 0 gives 1, the value left out below.
    const Int64 stored = static_cast<Int64>(GetNumberingStart()) + 1;
    if (all || stored != 1) out.PutInt64AtIndex(SectionPropertyId::kNumberingStart, stored);
    // The literals 1, 720 and 0 repeat the member initializers of LineNumbering. If one side
    // changes alone, an omitted value is read back as a different one.
    if (all || GetCountBy() != 1) out.PutInt32AtIndex(SectionPropertyId::kCountBy, GetCountBy());
    if (all || GetIndent() != 720) out.PutInt32AtIndex(SectionPropertyId::kIndent, GetIndent());
    if (all || GetMode() != 0) out.PutInt32AtIndex(SectionPropertyId::kLineNumberingMode, GetMode());
    const std::string format = GetFormat();
    if (all || format != LineNumbering::kDefaultFormat) out.PutStringAtIndex(SectionPropertyId::kFormat, format);
    // The style is nested as an object of its own and receives the same flags, so a full write is
    // full for the style too.
    if (const iParagraphStyle* style = GetStyleObject()) {
        out.BeginNamedObjectAtIndex("PStyle", SectionPropertyId::kStyle);
        style->WriteProperties(out, flags);
        out.EndNamedObject();
    } else if (all) {
        // The missing style is written out only when every value is asked for.
        out.PutNullAtIndex(SectionPropertyId::kStyle);
    }
}

// Stored as start + 1; the extreme start saturates rather than wrapping.
void LineNumbering::SetNumberingStart(Int32 start) {
    m_numbering_start = start == std::numeric_limits<Int32>::max() ? start : start + 1;
}

// Inverse of the setter except at the ends: a start of 2147483647 was saturated and reads back as
// 2147483646.
Int32 LineNumbering::GetNumberingStart() const {
    return m_numbering_start == std::numeric_limits<Int32>::min() ? m_numbering_start : m_numbering_start - 1;
}

bool iFootnoteEndnoteProperties::SetProperty(UInt16 id, const PropertyValue& value, Int32) {
    switch (id) {
    case SectionPropertyId::kNumberingStart: SetNumberingStart(value.AsInt32()); return true;
    case SectionPropertyId::kLineNumberingMode: SetRestartMode(value.AsInt32()); return true;
    case SectionPropertyId::kNotePosition: SetNotePosition(value.AsInt32()); return true;
    // Only the low byte is kept, so 258 is stored as 2.
    case SectionPropertyId::kNumberFormat: SetNumberFormat(static_cast<UInt8>(value.AsInt32() & 0xFF)); return true;
    default: return false;
    }
}

iFootnoteEndnoteProperties& iFootnoteEndnoteProperties::CopyFrom(const iFootnoteEndnoteProperties& other) {
    SetNumberingStart(other.GetNumberingStart());
    // Number format and restart mode are copied here although a default write does not carry their
    // values; a copy made through a stream would lose them.
    SetNumberFormat(other.GetNumberFormat());
    SetRestartMode(other.GetRestartMode());
    SetNotePosition(other.GetNotePosition());
    return *this;
}

void iFootnoteEndnoteProperties::WriteProperties(KeyValueSerializerBase& out, UInt32 flags) const {
    const bool all = (flags & 1) != 0;
    if (all || GetNumberingStart() != 1) out.PutInt32AtIndex(SectionPropertyId::kNumberingStart, GetNumberingStart());
    // The number format is always written as 0 and the restart mode only
    // with every default: what stored streams hold and readers expect.
    out.PutInt32AtIndex(SectionPropertyId::kNumberFormat, 0);
    if (all) out.PutInt32AtIndex(SectionPropertyId::kLineNumberingMode, GetRestartMode());
    // Must agree with the constructor of FootnoteEndnoteProperties, which starts endnotes at 1 and
    // footnotes at 2.
    const Int32 default_position = IsEndnote() ? 1 : 2;
    if (all || GetNotePosition() != default_position)
        out.PutInt32AtIndex(SectionPropertyId::kNotePosition, GetNotePosition());
}

// The kind is fixed here and picks the defaults: number format 2 and position 1 for endnotes, 1
// and 2 for footnotes.
FootnoteEndnoteProperties::FootnoteEndnoteProperties(bool endnote)
    : m_kind(endnote ? 1 : 0), m_number_format(endnote ? 2 : 1), m_note_position(endnote ? 1 : 2) {}

}  // namespace kzr::Layout
