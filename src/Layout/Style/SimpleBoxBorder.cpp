/*
 * Implements the box border of a layout: four sides, two diagonals, background, clipping and rarer
 * values kept in a separate record. The iBoxBorder half copies, compares, writes and reads any box
 * border purely through virtual accessors, so it works across implementations. SimpleBoxBorder
 * supplies the storage: sides, diagonals and background colour are held directly, while the clip
 * and the BoxBorderExtras record are allocated on first need, and getters answer with a default
 * while the extras are absent. Properties written by WriteProperties come back through SetProperty
 * for plain values and GetPropertyTarget for nested objects. Drawing ends in DrawBoxBorder, with
 * SimpleDrawnBox substituting its own rectangle.
 */
#include "Layout/Style/SimpleBoxBorder.h"

#include <cstring>

#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Style/BoxBorderDrawing.h"

namespace kzr::Layout {
namespace {

// Indexed by side number, 0 to 3. SetProperty and GetPropertyTarget go the other way by
// subtracting Prop::Left, so the four ids must stay consecutive and in this order; the diagonal
// ids follow the same rule from Prop::DiagonalUp.
constexpr UInt16 kSideIds[4] = {Prop::Left, Prop::Up, Prop::Right, Prop::Down};
constexpr UInt16 kDiagonalIds[2] = {Prop::DiagonalUp, Prop::DiagonalDown};

// Omits an empty border from the compact form and writes it as null when bit 0x1 asks for every
// value. SetProperty answers a null at such an id by resetting the border, so both forms stand for
// an empty one.
void WriteBorderObject(const iBorder& border, UInt16 id, iTreeSerializer& out, UInt32 flags) {
    if (!IsEmptyBorder(border)) {
        out.BeginNamedObjectAtIndex("Border", id);
        border.WriteProperties(out, flags);
        out.EndNamedObject();
    } else if (flags & 0x1) {
        out.PutNullAtIndex(id);
    }
}

// Deep copy for the optional parts held by unique_ptr: an absent part stays absent, and a present
// one gets its own object, so two borders never share a record.
template <class T>
std::unique_ptr<T> CopyOf(const T* source) {
    return source ? std::unique_ptr<T>(new T(*source)) : nullptr;
}

// A side list may also name the diagonals (4 and 5), as table code does.
iBorder* EdgeOfList(SimpleBoxBorder& box, UInt8 edge) {
    // Numbers 0 to 3 are sides; the diagonals follow, so edge 5 becomes diagonal 5 - 4 = 1.
    if (edge < SimpleBoxBorder::kSideCount) return &box.GetSideForWrite(edge);
    if (edge < SimpleBoxBorder::kSideCount + SimpleBoxBorder::kDiagonalCount) {
        return &box.GetDiagonalForWrite(static_cast<UInt8>(edge - SimpleBoxBorder::kSideCount));
    }
    // Null tells the list setters to skip the entry, so an unknown number in a list has no effect.
    return nullptr;
}

// Having no clip differs from having one, whatever values the clip holds. The pointer test settles
// two absent clips as equal before either is dereferenced.
bool SamePadding(const PaddingX4* a, const PaddingX4* b) {
    if (a == b) return true;
    return a && b && *a == *b;
}

}  // namespace

// ---- iBoxBorder: the operations every box border shares ----

iBoxBorder& iBoxBorder::CopyFrom(const iBoxBorder& other) {
    if (&other == this) return *this;
    // Each value passes through the virtual getters and setters, so the source may be another kind
    // of box border. Depth level and transformation, which SimpleBoxBorder keeps in its extras,
    // are not carried by this route; its copy constructor and assignment do carry them.
    for (UInt8 side = 0; side < 4; ++side) SetSide(side, other.GetSide(side));
    for (UInt8 diagonal = 0; diagonal < 2; ++diagonal) SetDiagonal(diagonal, other.GetDiagonal(diagonal));
    SetBackground(other.GetBackground());
    SetBackgroundGradient(other.GetBackgroundGradient());
    SetBackgroundImage(other.GetBackgroundImage());
    SetClipping(other.GetClipping());
    SetIsFloatingObstruction(other.IsFloatingObstruction());
    SetRelativeArcSize(other.GetRelativeArcSize());
    return *this;
}

void iBoxBorder::WriteProperties(iTreeSerializer& out, UInt32 flags) const {
    // Bit 0x1 writes every value, with defaults and nulls included; without it a value equal to
    // its default is left out. A test added here needs the same default as the getter, or the
    // compact form would lose a value.
    const bool all = (flags & 0x1) != 0;
    for (UInt8 side = 0; side < 4; ++side) WriteBorderObject(GetSide(side), kSideIds[side], out, flags);
    for (UInt8 diagonal = 0; diagonal < 2; ++diagonal) {
        WriteBorderObject(GetDiagonal(diagonal), kDiagonalIds[diagonal], out, flags);
    }
    if (GetBackground() != 0 || all) out.PutUInt32AtIndex(Prop::Background, GetBackground());
    if (IsFloatingObstruction() || all) out.PutBoolAtIndex(Prop::IsFloatingObstruction, IsFloatingObstruction());
    if (GetRelativeArcSize() != 0.0 || all) out.PutDoubleAtIndex(Prop::RelativeArcSize, GetRelativeArcSize());
    if (const ImageDescription* image = GetBackgroundImage()) {
        out.StartObjectAtIndex(Prop::BackgroundImage);
        WriteImageDescription(*image, out);
        out.EndObject();
    } else if (all) {
        out.PutNullAtIndex(Prop::BackgroundImage);
    }
    if (const GradientFill* gradient = GetBackgroundGradient()) {
        out.StartObjectAtIndex(Prop::BackgroundGradient);
        WriteGradient(*gradient, out);
        out.EndObject();
    } else if (all) {
        out.PutNullAtIndex(Prop::BackgroundGradient);
    }
    if (const PaddingX4* clip = GetClipping()) {
        out.StartObjectAtIndex(Prop::Clipping);
        // The order must match kSideIds, which supplies the id for each position.
        const Int32 values[4] = {clip->m_left, clip->m_up, clip->m_right, clip->m_down};
        for (int i = 0; i < 4; ++i) {
            // In compact form a clip of left 0, up 0, right 100, down 50 writes only right and
            // down. The surrounding object is written even when all four are zero, which keeps
            // such a clip distinct from no clip.
            if (values[i] != 0 || all) out.PutInt32AtIndex(kSideIds[i], values[i]);
        }
        out.EndObject();
    } else if (all) {
        out.PutNullAtIndex(Prop::Clipping);
    }
}

// Returns whether the id was recognised. Clipping is not set here: its four values go to the
// record that GetPropertyTarget hands out.
bool iBoxBorder::SetProperty(UInt16 id, const PropertyValue& value, Int32 /*index*/) {
    switch (id) {
        // A side's values arrive through its sub-object.
        case Prop::Left:
        case Prop::Up:
        case Prop::Right:
        // Whatever the value, the border is emptied, so nothing set earlier remains beneath values
        // that follow. The side number is the distance from Prop::Left: Prop::Right gives 2.
        case Prop::Down: ResetBorder(GetSideForWrite(static_cast<UInt8>(id - Prop::Left))); return true;
        case Prop::DiagonalUp:
        case Prop::DiagonalDown:
            ResetBorder(GetDiagonalForWrite(static_cast<UInt8>(id - Prop::DiagonalUp)));
            return true;
        case Prop::Background:
            // Only the low 32 bits of the number are kept, so -1 becomes 0xFFFFFFFF. A value that
            // is not a number clears the background to 0.
            SetBackground(value.GetKind() == PropertyValue::eNumber
                              ? static_cast<UInt32>(static_cast<UInt64>(value.AsInt64()))
                              : 0u);
            return true;
        case Prop::IsFloatingObstruction: SetIsFloatingObstruction(value.AsBool()); return true;
        case Prop::RelativeArcSize: SetRelativeArcSize(value.AsNumber()); return true;
        default: return false;
    }
}

// Gives the object that receives the properties nested under an id, or null when the id has no
// such object here. The pointer refers to a part of this border and must not outlive it; a
// clipping target also ends when the clip is removed.
iSettableProperties* iBoxBorder::GetPropertyTarget(UInt16 id) {
    switch (id) {
        case Prop::Left:
        case Prop::Up:
        case Prop::Right:
        case Prop::Down: return &GetSideForWrite(static_cast<UInt8>(id - Prop::Left));
        case Prop::DiagonalUp:
        case Prop::DiagonalDown: return &GetDiagonalForWrite(static_cast<UInt8>(id - Prop::DiagonalUp));
        // A clipping object in a stream was written from a clipping record:
        // reading it makes the record, or the clip would be lost.
        case Prop::Clipping:
            if (!GetClippingForWrite()) {
                const PaddingX4 none;
                // SimpleBoxBorder copies the four values into its own record, so passing the
                // address of a local is enough.
                SetClipping(&none);
            }
            return GetClippingForWrite();
        default: return nullptr;
    }
}

// Compares contents rather than addresses, over the same set of values that CopyFrom transfers. A
// new value belongs in both, and in WriteProperties, to keep the three in step.
bool iBoxBorder::SameValues(const iBoxBorder& other) const {
    if (IsFloatingObstruction() != other.IsFloatingObstruction()) return false;
    for (UInt8 side = 0; side < 4; ++side) {
        if (!GetSide(side).SameValues(other.GetSide(side))) return false;
    }
    for (UInt8 diagonal = 0; diagonal < 2; ++diagonal) {
        if (!GetDiagonal(diagonal).SameValues(other.GetDiagonal(diagonal))) return false;
    }
    if (GetBackground() != other.GetBackground()) return false;
    const ImageDescription* image = GetBackgroundImage();
    const ImageDescription* other_image = other.GetBackgroundImage();
    // Equal pointers cover both the shared image and the case of no image on either side.
    // Otherwise both must exist before their contents are compared, so an image never equals a
    // missing one; the gradient below follows the same pattern.
    if (image != other_image && !(image && other_image && SameImageDescription(*image, *other_image))) {
        return false;
    }
    const GradientFill* gradient = GetBackgroundGradient();
    const GradientFill* other_gradient = other.GetBackgroundGradient();
    if (gradient != other_gradient &&
        !(gradient && other_gradient && SameGradient(*gradient, *other_gradient))) {
        return false;
    }
    if (!SamePadding(GetClipping(), other.GetClipping())) return false;
    // An exact comparison without tolerance: a NaN arc size makes a border unequal even to itself.
    return GetRelativeArcSize() == other.GetRelativeArcSize();
}

// ---- BoxBorderExtras ----

BoxBorderExtras::BoxBorderExtras(const BoxBorderExtras& other)
    : m_background_image(CopyOf(other.m_background_image.get())),
      m_background_gradient(CopyOf(other.m_background_gradient.get())),
      m_depth_level(other.m_depth_level),
      m_depth_level_is_relative(other.m_depth_level_is_relative),
      m_is_floating_obstruction(other.m_is_floating_obstruction),
      m_has_transformation(other.m_has_transformation),
      m_transformation(other.m_transformation),
      m_relative_arc_size(other.m_relative_arc_size) {}

// ---- SimpleBoxBorder ----

SimpleBoxBorder::SimpleBoxBorder() = default;
SimpleBoxBorder::~SimpleBoxBorder() = default;

// The clip and extras are duplicated, not shared, so later changes to either border leave the
// other alone.
SimpleBoxBorder::SimpleBoxBorder(const SimpleBoxBorder& other)
    : iBoxBorder(other),
      m_background(other.m_background),
      m_clipping(CopyOf(other.m_clipping.get())),
      m_extras(CopyOf(other.m_extras.get())) {
    for (UInt8 i = 0; i < kSideCount; ++i) m_sides[i] = other.m_sides[i];
    for (UInt8 i = 0; i < kDiagonalCount; ++i) m_diagonals[i] = other.m_diagonals[i];
}

SimpleBoxBorder& SimpleBoxBorder::operator=(const SimpleBoxBorder& other) {
    if (this == &other) return *this;
    // The parts that allocate are made first, so a failure leaves this
    // border as it was.
    std::unique_ptr<PaddingX4> clipping = CopyOf(other.m_clipping.get());
    std::unique_ptr<BoxBorderExtras> extras = CopyOf(other.m_extras.get());
    // Sides and diagonals are first copied into locals too, so a copy that fails partway cannot
    // leave some edges new and others old.
    SimpleBorder sides[kSideCount];
    SimpleBorder diagonals[kDiagonalCount];
    for (UInt8 i = 0; i < kSideCount; ++i) sides[i] = other.m_sides[i];
    for (UInt8 i = 0; i < kDiagonalCount; ++i) diagonals[i] = other.m_diagonals[i];
    // From here on the finished copies are only moved into place. The swapped-out borders end in
    // the locals and are destroyed on return.
    for (UInt8 i = 0; i < kSideCount; ++i) std::swap(m_sides[i], sides[i]);
    for (UInt8 i = 0; i < kDiagonalCount; ++i) std::swap(m_diagonals[i], diagonals[i]);
    m_background = other.m_background;
    m_clipping = std::move(clipping);
    m_extras = std::move(extras);
    return *this;
}

void SimpleBoxBorder::Draw(const PaddingX4& area, iContentHandler& over, iContentHandler& under) const {
    DrawAround(area, over, under);
}

void SimpleBoxBorder::DrawAround(const PaddingX4& area, iContentHandler& over,
                                 iContentHandler& under) const {
    DrawBoxBorder(*this, area, over, under);
}

// Applies one value to each listed edge. An empty list changes nothing, a repeated edge is simply
// set again, and the returned reference allows chaining.
SimpleBoxBorder& SimpleBoxBorder::SetSidesThickness(SideList sides, Int32 thickness) {
    for (UInt32 i = 0; i < sides.m_count; ++i) {
        if (iBorder* edge = EdgeOfList(*this, sides.m_sides[i])) edge->SetThickness(thickness);
    }
    return *this;
}
SimpleBoxBorder& SimpleBoxBorder::SetSidesOffset(SideList sides, Int32 offset) {
    for (UInt32 i = 0; i < sides.m_count; ++i) {
        if (iBorder* edge = EdgeOfList(*this, sides.m_sides[i])) edge->SetOffset(offset);
    }
    return *this;
}
SimpleBoxBorder& SimpleBoxBorder::SetSidesColor(SideList sides, UInt32 color) {
    for (UInt32 i = 0; i < sides.m_count; ++i) {
        if (iBorder* edge = EdgeOfList(*this, sides.m_sides[i])) edge->SetColor(color);
    }
    return *this;
}
// Unlike the list setters, the SetAll group reaches the four sides only and leaves the diagonals
// as they are.
void SimpleBoxBorder::SetAllThickness(Int32 thickness) {
    for (SimpleBorder& side : m_sides) side.SetThickness(thickness);
}
void SimpleBoxBorder::SetAllOffset(Int32 offset) {
    for (SimpleBorder& side : m_sides) side.SetOffset(offset);
}
void SimpleBoxBorder::SetAllColor(UInt32 color) {
    for (SimpleBorder& side : m_sides) side.SetColor(color);
}
void SimpleBoxBorder::SetAllGradient(const GradientFill& gradient) {
    for (SimpleBorder& side : m_sides) side.SetGradient(&gradient);
}
void SimpleBoxBorder::SetAllStyle(Int32 style) {
    for (SimpleBorder& side : m_sides) side.SetStyle(style);
}

SimpleBoxBorder& SimpleBoxBorder::SetSide(UInt8 side, const iBorder& border) {
    // The values are copied into the existing side object, so references obtained earlier from
    // GetSideForWrite remain valid.
    GetSideForWrite(side).CopyFrom(border);
    return *this;
}
SimpleBoxBorder& SimpleBoxBorder::SetDiagonal(UInt8 diagonal, const iBorder& border) {
    GetDiagonalForWrite(diagonal).CopyFrom(border);
    return *this;
}

// The per-edge accessors below are shorthands for GetSide and GetDiagonal when reading and their
// ForWrite forms when changing. Sides run left, up, right, down from 0; diagonal 0 is the up one
// and 1 the down one.
Int32 SimpleBoxBorder::GetSideThickness(UInt8 side) const { return GetSide(side).GetThickness(); }
SimpleBoxBorder& SimpleBoxBorder::SetSideThickness(UInt8 side, Int32 thickness) {
    GetSideForWrite(side).SetThickness(thickness);
    return *this;
}
Int32 SimpleBoxBorder::GetDiagonalThickness(UInt8 diagonal) const {
    return GetDiagonal(diagonal).GetThickness();
}
SimpleBoxBorder& SimpleBoxBorder::SetDiagonalThickness(UInt8 diagonal, Int32 thickness) {
    GetDiagonalForWrite(diagonal).SetThickness(thickness);
    return *this;
}
Int32 SimpleBoxBorder::GetSideOffset(UInt8 side) const { return GetSide(side).GetOffset(); }
SimpleBoxBorder& SimpleBoxBorder::SetSideOffset(UInt8 side, Int32 offset) {
    GetSideForWrite(side).SetOffset(offset);
    return *this;
}
UInt32 SimpleBoxBorder::GetSideColor(UInt8 side) const { return GetSide(side).GetColor(); }
SimpleBoxBorder& SimpleBoxBorder::SetSideColor(UInt8 side, UInt32 color) {
    GetSideForWrite(side).SetColor(color);
    return *this;
}
UInt32 SimpleBoxBorder::GetDiagonalColor(UInt8 diagonal) const { return GetDiagonal(diagonal).GetColor(); }
SimpleBoxBorder& SimpleBoxBorder::SetDiagonalColor(UInt8 diagonal, UInt32 color) {
    GetDiagonalForWrite(diagonal).SetColor(color);
    return *this;
}
const GradientFill* SimpleBoxBorder::GetSideGradient(UInt8 side) const { return GetSide(side).GetGradient(); }
// None removes the gradient, as the border's own setter does.
SimpleBoxBorder& SimpleBoxBorder::SetSideGradient(UInt8 side, const GradientFill* gradient) {
    GetSideForWrite(side).SetGradient(gradient);
    return *this;
}
const GradientFill* SimpleBoxBorder::GetDiagonalGradient(UInt8 diagonal) const {
    return GetDiagonal(diagonal).GetGradient();
}
SimpleBoxBorder& SimpleBoxBorder::SetDiagonalGradient(UInt8 diagonal, const GradientFill* gradient) {
    GetDiagonalForWrite(diagonal).SetGradient(gradient);
    return *this;
}
Int32 SimpleBoxBorder::GetSideStyle(UInt8 side) const { return GetSide(side).GetStyle(); }
SimpleBoxBorder& SimpleBoxBorder::SetSideStyle(UInt8 side, Int32 style) {
    GetSideForWrite(side).SetStyle(style);
    return *this;
}
Int32 SimpleBoxBorder::GetDiagonalStyle(UInt8 diagonal) const { return GetDiagonal(diagonal).GetStyle(); }
SimpleBoxBorder& SimpleBoxBorder::SetDiagonalStyle(UInt8 diagonal, Int32 style) {
    GetDiagonalForWrite(diagonal).SetStyle(style);
    return *this;
}

SimpleBoxBorder& SimpleBoxBorder::SetBackground(UInt32 color) {
    // 0 counts as no background: compact output leaves it out.
    m_background = color;
    return *this;
}

const GradientFill* SimpleBoxBorder::GetBackgroundGradient() const {
    // The gradient belongs to the extras, so the pointer is good only until the gradient is
    // replaced or removed, or this border is assigned to or destroyed.
    return m_extras ? m_extras->m_background_gradient.get() : nullptr;
}

SimpleBoxBorder& SimpleBoxBorder::SetBackgroundGradient(const GradientFill* gradient) {
    if (!gradient) {
        // Removing never creates the extras record: without one there is no gradient to remove.
        if (m_extras) m_extras->m_background_gradient.reset();
    } else if (gradient != GetBackgroundGradient()) {
        // The copy is complete before the old gradient is released, so a failed allocation leaves
        // the old one in place.
        std::unique_ptr<GradientFill> copy(new GradientFill(*gradient));
        GetOrCreateExtras().m_background_gradient = std::move(copy);
    }
    return *this;
}

const ImageDescription* SimpleBoxBorder::GetBackgroundImage() const {
    return m_extras ? m_extras->m_background_image.get() : nullptr;
}

SimpleBoxBorder& SimpleBoxBorder::SetBackgroundImage(const ImageDescription* image) {
    if (!image) {
        if (m_extras) m_extras->m_background_image.reset();
    } else if (image != GetBackgroundImage()) {
        // As with the gradient, the image is copied before the old one goes, and the caller keeps
        // ownership of its own.
        std::unique_ptr<ImageDescription> copy(new ImageDescription(*image));
        GetOrCreateExtras().m_background_image = std::move(copy);
    }
    return *this;
}

SimpleBoxBorder& SimpleBoxBorder::SetClipping(const PaddingX4* clipping) {
    if (!clipping) {
        m_clipping.reset();
        return *this;
    }
    // An existing record is overwritten rather than replaced, so pointers from GetClippingForWrite
    // survive and passing the border's own clip is harmless. A null argument, by contrast,
    // destroys the record.
    if (!m_clipping) m_clipping.reset(new PaddingX4());
    m_clipping->m_left = clipping->m_left;
    m_clipping->m_up = clipping->m_up;
    m_clipping->m_right = clipping->m_right;
    m_clipping->m_down = clipping->m_down;
    return *this;
}

bool SimpleBoxBorder::IsFloatingObstruction() const {
    return m_extras && m_extras->m_is_floating_obstruction;
}

SimpleBoxBorder& SimpleBoxBorder::SetIsFloatingObstruction(bool obstruction) {
    // Clearing a flag that is already clear returns early, so it does not allocate extras.
    if (!obstruction && !IsFloatingObstruction()) return *this;
    GetOrCreateExtras().m_is_floating_obstruction = obstruction;
    return *this;
}

double SimpleBoxBorder::GetRelativeArcSize() const { return m_extras ? m_extras->m_relative_arc_size : 0.0; }

SimpleBoxBorder& SimpleBoxBorder::SetRelativeArcSize(double size) {
    // Creates the extras even for 0.0, so CopyFrom into a SimpleBoxBorder leaves it with a record
    // in every case but self-copy.
    GetOrCreateExtras().m_relative_arc_size = size;
    return *this;
}

// While there is no record the getters answer null, false or 0.0. The defaults of BoxBorderExtras
// have to agree with these, or setting one value would alter what the others report.
BoxBorderExtras& SimpleBoxBorder::GetOrCreateExtras() {
    if (!m_extras) m_extras.reset(new BoxBorderExtras());
    return *m_extras;
}

// Returns the index unchanged so that the check can sit inside an indexing expression. Diagonals
// have their own numbering from 0 here, so 4 fails as a side although a side list accepts it as a
// diagonal.
UInt8 SimpleBoxBorder::CheckedSide(UInt8 side) {
    if (side >= kSideCount) KZR_LAYOUT_ASSERT_FAIL("side < kSideCount");
    return side;
}

UInt8 SimpleBoxBorder::CheckedDiagonal(UInt8 diagonal) {
    if (diagonal >= kDiagonalCount) KZR_LAYOUT_ASSERT_FAIL("diagonal < kDiagonalCount");
    return diagonal;
}

// ---- SimpleDrawnBox ----

void SimpleDrawnBox::Draw(const PaddingX4& /*area*/, iContentHandler& over, iContentHandler& under) const {
    // The area passed by the caller is ignored in favour of the stored rectangle. DrawAround still
    // takes any area, for drawing the same border elsewhere.
    DrawAround(m_rectangle, over, under);
}

}  // namespace kzr::Layout
