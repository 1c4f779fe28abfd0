/*
 * Moves page geometry and numbering settings between three forms: the accessors, which speak
 * points, the stored integers of 1/40 point, and the key/value form. The interface's copy,
 * property and write functions go through the accessors, so they work with any implementation,
 * while the simple description also fills its fields directly. Lengths from another description
 * are limited to the range from zero to the page length limit when a simple one is constructed
 * from it. The function at the end builds on these pieces to pick the description for a given
 * section.
 */
#include "Layout/Paginate/SectionDescription.h"

#include <cmath>

#include "Common/KeyValueSerializerBase.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/PaginationDescription.h"

namespace kzr::Layout {

namespace {

// Shared by ClampPageUnits and PageLength, so integer input and input in points saturate at the
// same value.
constexpr Int32 kMaxPageUnits = static_cast<Int32>(Limits::kMaxPageLength * kLengthUnitsPerPoint);

Int32 ClampPageUnits(Int32 units) noexcept {
    return units < 0 ? 0 : (units > kMaxPageUnits ? kMaxPageUnits : units);
}

// Integer properties in 1/40 point are handed to the point setters.
double UnitsValueInPoints(const PropertyValue& value) noexcept { return value.AsInt32() * 0.025; }

}  // namespace

// The base class stores the value first, then all four sides are clamped, whichever one the id
// addressed. Clamping a side already in range changes nothing, so the repeat is harmless.
bool PageMargins::SetProperty(UInt16 id, const PropertyValue& value, Int32 index) {
    if (!PaddingX4::SetProperty(id, value, index)) return false;
    m_left = ClampPageUnits(m_left);
    m_up = ClampPageUnits(m_up);
    m_right = ClampPageUnits(m_right);
    m_down = ClampPageUnits(m_down);
    return true;
}

// Incoming integers become points because the setters take points: 400 arrives as 10.0. Margins
// have no case here, since they form a nested object reached through GetPropertyTarget. An unknown
// id returns false and changes nothing.
bool iSectionDescription::SetProperty(UInt16 id, const PropertyValue& value, Int32) {
    switch (id) {
    case SectionPropertyId::kHeaderMargin: SetHeaderMargin(UnitsValueInPoints(value)); return true;
    case SectionPropertyId::kFooterMargin: SetFooterMargin(UnitsValueInPoints(value)); return true;
    case SectionPropertyId::kPageWidth: SetPageWidth(UnitsValueInPoints(value)); return true;
    case SectionPropertyId::kPageHeight: SetPageHeight(UnitsValueInPoints(value)); return true;
    case SectionPropertyId::kGridCharSpace: SetGridCharSpace(UnitsValueInPoints(value)); return true;
    case SectionPropertyId::kFirstPageNumber: SetFirstPageNumber(value.AsInt32()); return true;
    case SectionPropertyId::kChapterStyle: SetChapterStyle(value.AsInt32()); return true;
    default: return false;
    }
}

// The returned pointer refers to the description's own margins, so it must not outlive the
// description.
iSettableProperties* iSectionDescription::GetPropertyTarget(UInt16 id) {
    return id == SectionPropertyId::kMargin ? &GetMargins() : nullptr;
}

iSectionDescription& iSectionDescription::CopyFrom(const iSectionDescription& source) {
    SetLeftMargin(source.GetLeftMargin());
    SetRightMargin(source.GetRightMargin());
    SetTopMargin(source.GetTopMargin());
    SetBottomMargin(source.GetBottomMargin());
    SetHeaderMargin(source.GetHeaderMargin());
    SetFooterMargin(source.GetFooterMargin());
    SetPageWidth(source.GetPageWidth());
    SetPageHeight(source.GetPageHeight());
    SetFirstPageNumber(source.GetFirstPageNumber());
    SetChapterStyle(source.GetChapterStyle());
    SetPageNumberFormat(source.GetPageNumberFormat());
    SetSecondaryBox(source.GetSecondaryBox());
    SetTransform(source.GetTransform());
    SetSecondaryFlag(source.GetSecondaryFlag());
    SetGridCharSpace(source.GetGridCharSpace());
    return *this;
}

// Bit 0 of flags writes every property handled here; without it, values equal to the defaults
// tested below are left out. A reader must therefore start from those same defaults to get the
// same description back.
void iSectionDescription::WriteProperties(KeyValueSerializerBase& out, UInt32 flags) const {
    const bool all = (flags & 1) != 0;
    const PaddingX4& margins = GetMargins();
    if (all || !margins.IsZero()) {
        out.StartObjectAtIndex(SectionPropertyId::kMargin);
        // The order fixes the keys: left, up, right and down become 11 to 14. With only the up
        // margin set to 800, the object holds the single entry 12: 800.
        const Int32 sides[4] = {margins.m_left, margins.m_up, margins.m_right, margins.m_down};
        for (int side = 0; side < 4; ++side)
            if (all || sides[side] != 0) out.PutInt32AtIndex(11 + side, sides[side]);
        out.EndObject();
    }
    // Converted back to units before the test, so the comparison is made on the exact integer that
    // would be written.
    const Int32 header = PointsToLength(GetHeaderMargin());
    if (all || header != 0) out.PutInt32AtIndex(SectionPropertyId::kHeaderMargin, header);
    const Int32 footer = PointsToLength(GetFooterMargin());
    if (all || footer != 0) out.PutInt32AtIndex(SectionPropertyId::kFooterMargin, footer);
    const Int32 width = PointsToLength(GetPageWidth());
    if (all || width != SimpleSectionDescription::kDefaultPageWidth)
        out.PutInt32AtIndex(SectionPropertyId::kPageWidth, width);
    const Int32 height = PointsToLength(GetPageHeight());
    if (all || height != SimpleSectionDescription::kDefaultPageHeight)
        out.PutInt32AtIndex(SectionPropertyId::kPageHeight, height);
    if (all || GetFirstPageNumber() != kUnsetFirstPageNumber)
        out.PutInt32AtIndex(SectionPropertyId::kFirstPageNumber, GetFirstPageNumber());
    if (all || GetChapterStyle() != -1) out.PutInt32AtIndex(SectionPropertyId::kChapterStyle, GetChapterStyle());
    const Int32 grid = PointsToLength(GetGridCharSpace());
    if (all || grid != 0) out.PutInt32AtIndex(SectionPropertyId::kGridCharSpace, grid);
}

// NaN needs its own test, because it fails both comparisons and would reach the conversion. The
// upper limit is checked in points, before converting, so huge or infinite values never get that
// far. 10 points give 400 units.
Int32 SimpleSectionDescription::PageLength(double points) noexcept {
    if (std::isnan(points) || points <= 0) return 0;
    if (points >= Limits::kMaxPageLength) return kMaxPageUnits;
    return PointsToLength(points);
}

// The grid character space is converted without PageLength, so unlike the page lengths it is not
// limited to that range here.
SimpleSectionDescription::SimpleSectionDescription(const iSectionDescription& other) {
    m_margins.m_left = PageLength(other.GetLeftMargin());
    m_margins.m_right = PageLength(other.GetRightMargin());
    m_margins.m_up = PageLength(other.GetTopMargin());
    m_margins.m_down = PageLength(other.GetBottomMargin());
    m_header_margin = PageLength(other.GetHeaderMargin());
    m_footer_margin = PageLength(other.GetFooterMargin());
    m_page_width = PageLength(other.GetPageWidth());
    m_page_height = PageLength(other.GetPageHeight());
    m_first_page_number = other.GetFirstPageNumber();
    SetChapterStyle(other.GetChapterStyle());
    m_page_number_format = other.GetPageNumberFormat();
    m_secondary_box = other.GetSecondaryBox();
    m_transform = other.GetTransform();
    m_secondary_flag = other.GetSecondaryFlag();
    m_grid_char_space = PointsToLength(other.GetGridCharSpace());
}

// The member assignment comes last and decides the final state, replacing what CopyFrom set by way
// of points.
SimpleSectionDescription& SimpleSectionDescription::Assign(const SimpleSectionDescription& other) {
    CopyFrom(other);
    *this = other;
    return *this;
}

// The result is negative when the margins exceed the page: a width of 400 units with margins of
// 300 and 200 gives -2.5 points.
double SimpleSectionDescription::GetContentWidth() const {
    // In 64 bits: margins set directly may exceed the page.
    return (static_cast<Int64>(m_page_width) - m_margins.m_left - m_margins.m_right) * 0.025;
}

double SimpleSectionDescription::GetContentHeight() const {
    // Casting the first operand is enough, since the subtractions run left to right and each then
    // happens in 64 bits.
    return (static_cast<Int64>(m_page_height) - m_margins.m_up - m_margins.m_down) * 0.025;
}

void SimpleSectionDescription::SetMargins(double left, double top, double right, double bottom) {
    SetLeftMargin(left);
    SetRightMargin(right);
    SetTopMargin(top);
    SetBottomMargin(bottom);
}

void SimpleSectionDescription::SetPageSize(double width, double height) {
    SetPageWidth(width);
    SetPageHeight(height);
}

// Without a section the pagination's default description is used and `current` is ignored. With
// one, the section's own description is the base, and a non-zero kind takes its page size and
// margins from `current`, keeping the rest, such as numbering.
SimpleSectionDescription MakeSectionDescription(const iPaginationDescription& pagination,
                                                const iSectionDescription& current, const DocumentSection* section) {
    if (!section) {
        SimpleSectionDescription result;
        result.CopyFrom(pagination.DefaultDescription());
        return result;
    }
    SimpleSectionDescription result(pagination.DescriptionFor(section));
    const Int32 kind = section->GetSectionKind();
    if (kind != 0) {
        result.SetPageWidth(current.GetPageWidth());
        result.SetPageHeight(current.GetPageHeight());
        result.SetMargins(current.GetLeftMargin(), current.GetTopMargin(), current.GetRightMargin(),
                          current.GetBottomMargin());
        // Has to follow SetMargins, which would overwrite it. The field is written directly in
        // units, so PageLength supplies the conversion and limits: a header margin of 36 points in
        // `current` makes the up margin 1440, whatever the top margin was.
        if (kind == 1) result.GetMargins().m_up = SimpleSectionDescription::PageLength(current.GetHeaderMargin());
        if (kind == 2) result.GetMargins().m_down = SimpleSectionDescription::PageLength(current.GetFooterMargin());
    }
    return result;
}

}  // namespace kzr::Layout
