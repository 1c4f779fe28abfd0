#include "Layout/Style/TableStyle.h"

#include <cmath>

#include "Layout/LayoutLimits.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Style/SimpleBoxBorder.h"

namespace kzr::Layout {
namespace {

constexpr UInt16 kSideIds[4] = {Prop::Left, Prop::Up, Prop::Right, Prop::Down};
constexpr UInt16 kInsideIds[2] = {Prop::InsideHorizontalBorder, Prop::InsideVerticalBorder};

UInt8 SideIndex(UInt8 side) noexcept { return side <= 3 ? side : 0; }
UInt8 InsideIndex(UInt8 number) noexcept { return number == 1 ? 1 : 0; }

void WriteBorder(const iBorder& border, UInt16 id, iTreeSerializer& out, UInt32 flags) {
    out.BeginNamedObjectAtIndex("Border", id);
    border.WriteProperties(out, flags);
    out.EndNamedObject();
}

Int32 PointsTimes40(double points) noexcept { return PointsToLength(points); }

}  // namespace

// ---- iTableBorderStyle ----

UInt32 iTableBorderStyle::SideBit(UInt8 side) noexcept {
    switch (side) {
        case 1: return kTopBit;
        case 2: return kRightBit;
        case 3: return kBottomBit;
        default: return kLeftBit;
    }
}

UInt32 iTableBorderStyle::InsideBit(UInt8 number) noexcept {
    return number == 1 ? kInsideVerticalBit : kInsideHorizontalBit;
}

bool iTableBorderStyle::SetProperty(UInt16 id, const PropertyValue& /*value*/, Int32 /*index*/) {
    if (id == Prop::InsideHorizontalBorder || id == Prop::InsideVerticalBorder) {
        // The border's values arrive through its sub-object.
        ClearInsideBorder(id == Prop::InsideVerticalBorder ? 1 : 0);
        return true;
    }
    return false;
}

iSettableProperties* iTableBorderStyle::GetPropertyTarget(UInt16 id) {
    switch (id) {
        case Prop::Borders: return &GetBordersForWrite();
        case Prop::InsideHorizontalBorder: return &GetInsideBorderForWrite(0);
        case Prop::InsideVerticalBorder: return &GetInsideBorderForWrite(1);
        default: return nullptr;
    }
}

bool iTableBorderStyle::HasAnyValue() const {
    for (UInt8 side = 0; side < 4; ++side) {
        if (HasOuterBorder(side)) return true;
    }
    return HasInsideBorder(1) || HasInsideBorder(0);
}

void iTableBorderStyle::Reset() {
    const SimpleTableStyle blank;
    CopyBordersFrom(blank);
}

iTableBorderStyle& iTableBorderStyle::CopyBordersFrom(const iTableBorderStyle& other) {
    if (&other == this) return *this;
    for (UInt8 side = 0; side < 4; ++side) {
        const iBorder* border = other.HasOuterBorder(side) ? other.GetOuterBorder(side) : nullptr;
        if (border) SetOuterBorder(side, *border);
        else ClearOuterBorder(side);
    }
    for (UInt8 number : {UInt8{1}, UInt8{0}}) {
        const iBorder* border = other.HasInsideBorder(number) ? other.GetInsideBorder(number) : nullptr;
        if (border) SetInsideBorder(number, *border);
        else ClearInsideBorder(number);
    }
    return *this;
}

void iTableBorderStyle::WriteProperties(iTreeSerializer& out, UInt32 flags) const {
    const bool all = (flags & 0x1) != 0;
    out.BeginNamedObjectAtIndex("Borders", Prop::Borders);
    for (UInt8 side = 0; side < 4; ++side) {
        const iBorder* border = HasOuterBorder(side) ? GetOuterBorder(side) : nullptr;
        if (border) WriteBorder(*border, kSideIds[side], out, flags);
        else if (all) out.PutNullAtIndex(kSideIds[side]);
    }
    out.EndNamedObject();
    for (UInt8 number = 0; number < 2; ++number) {
        const iBorder* border = HasInsideBorder(number) ? GetInsideBorder(number) : nullptr;
        if (border) WriteBorder(*border, kInsideIds[number], out, flags);
        else if (all) out.PutNullAtIndex(kInsideIds[number]);
    }
}

// ---- iTableStyle ----

bool iTableStyle::SetProperty(UInt16 id, const PropertyValue& value, Int32 /*index*/) {
    const bool present = value.GetKind() != PropertyValue::eEmpty;
    const bool number = value.GetKind() == PropertyValue::eNumber;
    switch (id) {
        case Prop::InsideHorizontalBorder:
        case Prop::InsideVerticalBorder:
            ClearInsideBorder(id == Prop::InsideVerticalBorder ? 1 : 0);
            return false;
        case Prop::HorizontalJustification:
            if (present) SetHorizontalJustification(number ? static_cast<UInt8>(SaturatingTruncate(value.AsNumber())) : 0);
            else ClearHorizontalJustification();
            return true;
        case Prop::CellSpacing:
            if (present) SetCellSpacing(number ? LengthToPoints(SaturatingTruncate(value.AsNumber())) : 0.0);
            else ClearCellSpacing();
            return true;
        case Prop::Indent:
            if (present) SetIndent(number ? LengthToPoints(SaturatingTruncate(value.AsNumber())) : 0.0);
            else ClearIndent();
            return true;
        case Prop::BaseName:
            SetBaseName(value.GetKind() == PropertyValue::eString ? value.AsString() : StringRef());
            return true;
        default: return false;
    }
}

iSettableProperties* iTableStyle::GetPropertyTarget(UInt16 id) { return iTableBorderStyle::GetPropertyTarget(id); }

bool iTableStyle::HasAnyValue() const {
    return iTableBorderStyle::HasAnyValue() || HasCellSpacing() || HasIndent() || HasHorizontalJustification();
}

void iTableStyle::Reset() {
    const SimpleTableStyle blank;
    CopyFrom(blank);
}

void iTableStyle::WriteProperties(iTreeSerializer& out, UInt32 flags) const {
    const bool all = (flags & 0x1) != 0;
    iTableBorderStyle::WriteProperties(out, flags);
    if (!GetBaseName().empty() || all) out.PutStringAtIndex(Prop::BaseName, GetBaseName());
    if (HasCellSpacing()) out.PutInt32AtIndex(Prop::CellSpacing, PointsTimes40(GetCellSpacing()));
    else if (all) out.PutNullAtIndex(Prop::CellSpacing);
    if (HasIndent()) out.PutInt32AtIndex(Prop::Indent, PointsTimes40(GetIndent()));
    else if (all) out.PutNullAtIndex(Prop::Indent);
    if (HasHorizontalJustification()) out.PutInt32AtIndex(Prop::HorizontalJustification, GetHorizontalJustification());
    else if (all) out.PutNullAtIndex(Prop::HorizontalJustification);
}

iTableStyle& iTableStyle::CopyFrom(const iTableStyle& other) {
    if (&other == this) return *this;
    CopyBordersFrom(other);
    if (other.HasCellSpacing()) SetCellSpacing(other.GetCellSpacing());
    else ClearCellSpacing();
    if (other.HasIndent()) SetIndent(other.GetIndent());
    else ClearIndent();
    if (other.HasHorizontalJustification()) SetHorizontalJustification(other.GetHorizontalJustification());
    else ClearHorizontalJustification();
    return *this;
}

// ---- SimpleTableStyle ----

namespace {

// Walks the base styles of a simple style to the first that sets the value
// (bit). Chains of simple styles are walked here, not by recursion, and a
// chain longer than the nesting limit (a loop of bases) ends as unset.
template <class Result, class Own, class Other>
Result Resolve(const SimpleTableStyle* style, UInt32 bit, Own own, Other other, Result fallback) {
    for (UInt32 depth = 0; style && depth < Limits::kMaxNesting; ++depth) {
        if (style->PresenceBits() & bit) return own(*style);
        const iTableStyle* base = style->GetBaseStyle();
        if (!base) return fallback;
        const SimpleTableStyle* simple = dynamic_cast<const SimpleTableStyle*>(base);
        if (!simple) return other(*base);
        style = simple;
    }
    return fallback;
}

}  // namespace

SimpleTableStyle::SimpleTableStyle() { m_base_name.reserve(128); }
SimpleTableStyle::~SimpleTableStyle() = default;

SimpleTableStyle::SimpleTableStyle(const SimpleTableStyle& other)
    : iTableStyle(other),
      m_base(other.m_base),
      m_base_name(other.m_base_name),
      m_presence(other.m_presence),
      m_outer(other.m_outer ? new SimpleBoxBorder(*other.m_outer) : nullptr),
      m_inside{other.m_inside[0], other.m_inside[1]},
      m_cell_spacing(other.m_cell_spacing),
      m_indent(other.m_indent),
      m_horizontal_justification(other.m_horizontal_justification) {}

SimpleTableStyle& SimpleTableStyle::operator=(const SimpleTableStyle& other) {
    if (this != &other) {
        SimpleTableStyle copy(other);
        m_base = copy.m_base;
        m_base_name.swap(copy.m_base_name);
        m_presence = copy.m_presence;
        m_outer.swap(copy.m_outer);
        std::swap(m_inside[0], copy.m_inside[0]);
        std::swap(m_inside[1], copy.m_inside[1]);
        m_cell_spacing = copy.m_cell_spacing;
        m_indent = copy.m_indent;
        m_horizontal_justification = copy.m_horizontal_justification;
    }
    return *this;
}

SimpleBoxBorder& SimpleTableStyle::GetBordersForWrite() {
    if (!m_outer) m_outer.reset(new SimpleBoxBorder());
    m_presence |= kLeftBit | kRightBit | kTopBit | kBottomBit;
    return *m_outer;
}

const iBorder* SimpleTableStyle::GetOuterBorder(UInt8 side) const {
    return Resolve<const iBorder*>(
        this, SideBit(side),
        [side](const SimpleTableStyle& s) -> const iBorder* {
            return s.m_outer ? &s.m_outer->GetSide(SideIndex(side)) : nullptr;
        },
        [side](const iTableStyle& s) { return s.GetOuterBorder(side); }, nullptr);
}

iBorder& SimpleTableStyle::GetOuterBorderForWrite(UInt8 side) {
    if (!m_outer) m_outer.reset(new SimpleBoxBorder());
    m_presence |= SideBit(side);
    return m_outer->GetSideForWrite(SideIndex(side));
}

SimpleTableStyle& SimpleTableStyle::SetOuterBorder(UInt8 side, const iBorder& border) {
    GetOuterBorderForWrite(side).CopyFrom(border);
    return *this;
}

void SimpleTableStyle::ClearOuterBorder(UInt8 side) { m_presence &= ~SideBit(side); }
bool SimpleTableStyle::HasOuterBorder(UInt8 side) const { return (m_presence & SideBit(side)) != 0; }

const iBorder* SimpleTableStyle::GetInsideBorder(UInt8 number) const {
    return Resolve<const iBorder*>(
        this, InsideBit(number),
        [number](const SimpleTableStyle& s) -> const iBorder* { return &s.m_inside[InsideIndex(number)]; },
        [number](const iTableStyle& s) { return s.GetInsideBorder(number); }, nullptr);
}

iBorder& SimpleTableStyle::GetInsideBorderForWrite(UInt8 number) {
    m_presence |= InsideBit(number);
    return m_inside[InsideIndex(number)];
}

void SimpleTableStyle::SetInsideBorder(UInt8 number, const iBorder& border) {
    GetInsideBorderForWrite(number).CopyFrom(border);
}
void SimpleTableStyle::ClearInsideBorder(UInt8 number) { m_presence &= ~InsideBit(number); }
bool SimpleTableStyle::HasInsideBorder(UInt8 number) const { return (m_presence & InsideBit(number)) != 0; }

void SimpleTableStyle::SetBaseName(StringRef name) {
    if (name.data() == m_base_name.data() && name.size() == m_base_name.size()) return;
    m_base_name.assign(name.data() ? name.data() : "", name.size());
}

double SimpleTableStyle::GetCellSpacing() const {
    return Resolve<double>(
        this, kCellSpacingBit, [](const SimpleTableStyle& s) { return s.m_cell_spacing; },
        [](const iTableStyle& s) { return s.GetCellSpacing(); }, 0.0);
}
void SimpleTableStyle::SetCellSpacing(double points) {
    m_presence |= kCellSpacingBit;
    m_cell_spacing = points;
}
void SimpleTableStyle::ClearCellSpacing() { m_presence &= ~UInt32{kCellSpacingBit}; }
bool SimpleTableStyle::HasCellSpacing() const { return (m_presence & kCellSpacingBit) != 0; }

double SimpleTableStyle::GetIndent() const {
    return Resolve<double>(
        this, kIndentBit, [](const SimpleTableStyle& s) { return s.m_indent; },
        [](const iTableStyle& s) { return s.GetIndent(); }, 0.0);
}
void SimpleTableStyle::SetIndent(double points) {
    m_presence |= kIndentBit;
    m_indent = points;
}
void SimpleTableStyle::ClearIndent() { m_presence &= ~UInt32{kIndentBit}; }
bool SimpleTableStyle::HasIndent() const { return (m_presence & kIndentBit) != 0; }

UInt8 SimpleTableStyle::GetHorizontalJustification() const {
    return Resolve<UInt8>(
        this, kHorizontalJustificationBit, [](const SimpleTableStyle& s) { return s.m_horizontal_justification; },
        [](const iTableStyle& s) { return s.GetHorizontalJustification(); }, UInt8{1});
}
void SimpleTableStyle::SetHorizontalJustification(UInt8 value) {
    m_presence |= kHorizontalJustificationBit;
    m_horizontal_justification = value;
}
void SimpleTableStyle::ClearHorizontalJustification() { m_presence &= ~UInt32{kHorizontalJustificationBit}; }
bool SimpleTableStyle::HasHorizontalJustification() const {
    return (m_presence & kHorizontalJustificationBit) != 0;
}

}  // namespace kzr::Layout
