/*
 * Implements a box with sizes, inner padding, alignment settings, a background and an optional
 * transformation. Lengths are held in 1/40 point and cross the public accessors as points. The
 * background colour, gradient and image live in the border set, which the setters request only
 * when there is something to store or clear, while the transformation is a separate block owned by
 * the box. Properties enter by numbered id and are written back under the same ids, with iBox
 * handling the rest. A box can also share its content with another node through a chain of content
 * streams.
 */
#include "Layout/Model/SimpleBox.h"

#include <cmath>
#include <new>

#include "Common/Allocators.h"
#include "Common/KeyValueSerializerBase.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/MutableBox.h"
#include "Layout/Model/IndirectContentStream.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/SimpleTransformation.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Model/WorkingElements.h"
#include "Layout/Style/Border.h"
#include "Layout/Style/SimpleBoxBorder.h"

namespace kzr::Layout {
// In a short write, zero sides are left out: a padding of 0, 40, 0, 0 gives an object holding only
// the Up entry, and an all-zero padding gives no object. The side ids must follow direction order,
// as they are formed by adding d to Prop::Left.
void WritePadding(KeyValueSerializerBase& out, UInt16 id, const PaddingX4& padding, bool all) {
    if (!all && padding.IsZero()) return;
    KeyValueSerializerBase& sides = out.StartObjectAtIndex(id);
    for (UInt8 d = 0; d < 4; ++d) {
        if (all || padding[d] != 0) sides.PutInt32AtIndex(Prop::Left + d, padding[d]);
    }
    out.EndObject();
}

// The transformation was built in a block from an allocator, so it is released through
// ClearTransformation() and not with delete.
SimpleBox::~SimpleBox() { ClearTransformation(); }

bool SimpleBox::SetProperty(UInt16 id, const PropertyValue& value, Int32 index) {
    switch (id) {
        case Prop::Background: SetBackground(value.AsUInt32()); return true;
        // A gradient or a transformation never arrives as a value: the id only
        // removes what is there.
        case Prop::BackgroundGradient: SetBackgroundGradient(nullptr); return true;
        case Prop::Transformation: ClearTransformation(); return true;
        // This setting and the five below keep only the low 8 bits of the number: 257 is stored as
        // 1. A negative number has already become 0 in AsUInt32().
        case Prop::HorizontalJustification: m_horizontal_justification = static_cast<UInt8>(value.AsUInt32()); return true;
        case Prop::VerticalJustification: m_vertical_justification = static_cast<UInt8>(value.AsUInt32()); return true;
        case Prop::HorizontalScalability: m_horizontal_scalability = static_cast<UInt8>(value.AsUInt32()); return true;
        case Prop::VerticalScalability: m_vertical_scalability = static_cast<UInt8>(value.AsUInt32()); return true;
        case Prop::HorizontalGravity: m_horizontal_gravity = static_cast<UInt8>(value.AsUInt32()); return true;
        case Prop::VerticalGravity: m_vertical_gravity = static_cast<UInt8>(value.AsUInt32()); return true;
        default: return iBox::SetProperty(id, value, index);
    }
}

iSettableProperties* SimpleBox::GetNodePropertyTarget(UInt16 id) {
    switch (id) {
        // Size and padding arrive as nested objects, so their Left, Up, Right and Down ids go to
        // PaddingX4::SetProperty() and not to this box.
        case Prop::Size: return &m_size;
        case Prop::InnerPadding: return &m_inner_padding;
        case Prop::BackgroundGradient:
        // Null is returned here without asking iBox, so nested properties of these two find no
        // receiver.
        case Prop::Transformation: return nullptr;
        default: return iBox::GetNodePropertyTarget(id);
    }
}

void SimpleBox::WriteNodeProperties(iTreeSerializer& out, UInt32 flags) const {
    const bool all = (flags & WriteFlags::kWriteAll) != 0;
    WritePadding(out, Prop::Size, m_size, all);
    WritePadding(out, Prop::InnerPadding, m_inner_padding, all);
    // A short write skips a setting that equals the number compared here. The reader then has only
    // its own default to go by, so these numbers and the defaults must change together.
    if (all || m_horizontal_justification != 1) out.PutInt32AtIndex(Prop::HorizontalJustification, m_horizontal_justification);
    if (all || m_vertical_justification != 1) out.PutInt32AtIndex(Prop::VerticalJustification, m_vertical_justification);
    if (all || m_horizontal_scalability != 1) out.PutInt32AtIndex(Prop::HorizontalScalability, m_horizontal_scalability);
    if (all || m_vertical_scalability != 1) out.PutInt32AtIndex(Prop::VerticalScalability, m_vertical_scalability);
    if (all || m_horizontal_gravity != 3) out.PutInt32AtIndex(Prop::HorizontalGravity, m_horizontal_gravity);
    if (all || m_vertical_gravity != 1) out.PutInt32AtIndex(Prop::VerticalGravity, m_vertical_gravity);
    const UInt32 background = GetBackground();
    if (all || background != 0) out.PutUInt32AtIndex(Prop::Background, background);
    if (const GradientFill* gradient = GetBackgroundGradient()) {
        KeyValueSerializerBase& nested = out.StartObjectAtIndex(Prop::BackgroundGradient);
        WriteGradient(*gradient, nested);
        out.EndObject();
    } else if (all) {
        // A full write names the property even when there is nothing to write, so its absence
        // shows as null.
        out.PutNullAtIndex(Prop::BackgroundGradient);
    }
    if (m_transformation) {
        KeyValueSerializerBase& nested = out.StartObjectAtIndex(Prop::Transformation);
        m_transformation->WriteDebugTree(nested);
        out.EndObject();
    } else if (all) {
        out.PutNullAtIndex(Prop::Transformation);
    }
    iBox::WriteNodeProperties(out, flags);
}

iContentNode* SimpleBox::CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) {
    SimpleBox* clone = target.AddChild<SimpleBox>(at);
    if (!clone) return nullptr;
    clone->CopyProperties(*this);
    // CopyProperties() works on any iBox and does not take over margins or box flags, so they are
    // copied here, before FinishClone() runs.
    clone->m_margins = m_margins;
    clone->m_box_flags = m_box_flags;
    FinishClone(*clone, flags);
    return clone;
}

// The two sides are added with their signs and the sign of the sum is dropped: -400 and 0 units
// give a width of 10 points.
double SimpleBox::GetWidth() const { return std::fabs(LengthToPoints(m_size.m_left) + LengthToPoints(m_size.m_right)); }
double SimpleBox::GetHeight() const { return std::fabs(LengthToPoints(m_size.m_up) + LengthToPoints(m_size.m_down)); }
// Only the right side is written; the left one keeps its value and still counts in GetWidth().
// With left at 0, 10 points are stored as 400 and read back as 10.
void SimpleBox::SetWidth(double points) { m_size.m_right = PointsToLength(points); }
void SimpleBox::SetHeight(double points) { m_size.m_up = PointsToLength(points); }
double SimpleBox::GetSize(UInt8 direction) const { return LengthToPoints(m_size[direction]); }
void SimpleBox::SetSize(UInt8 direction, double points) { m_size[direction] = PointsToLength(points); }
double SimpleBox::GetInnerPadding(UInt8 direction) const { return LengthToPoints(m_inner_padding[direction]); }
void SimpleBox::SetInnerPadding(UInt8 direction, double points) { m_inner_padding[direction] = PointsToLength(points); }

// Reading does not create a border set; a box without one reports 0, the same as a cleared
// background.
UInt32 SimpleBox::GetBackground() const {
    const iBoxBorder* borders = iContentNodeBase::GetBorders();
    return borders ? borders->GetBackground() : 0;
}

void SimpleBox::SetBackground(UInt32 argb) {
    if (!iContentNodeBase::GetBorders() && argb == 0) return;  // nothing to clear
    GetMutableBorders()->SetBackground(argb);
}

const GradientFill* SimpleBox::GetBackgroundGradient() const {
    const iBoxBorder* borders = iContentNodeBase::GetBorders();
    return borders ? borders->GetBackgroundGradient() : nullptr;
}

void SimpleBox::SetBackgroundGradient(const GradientFill* gradient) {
    // Null clears the gradient, which needs a border set only if one exists already.
    if (!iContentNodeBase::GetBorders() && !gradient) return;
    GetMutableBorders()->SetBackgroundGradient(gradient);
}

const ImageDescription* SimpleBox::GetBackgroundImage() const {
    const iBoxBorder* borders = iContentNodeBase::GetBorders();
    return borders ? borders->GetBackgroundImage() : nullptr;
}

void SimpleBox::SetBackgroundImage(const ImageDescription* image) {
    if (!iContentNodeBase::GetBorders() && !image) return;
    GetMutableBorders()->SetBackgroundImage(image);
}

SimpleTransformation* SimpleBox::GetOrCreateTransformation() {
    if (m_transformation) return m_transformation;
    BasicAllocator& allocator = Allocator();
    void* block = allocator.Allocate(sizeof(SimpleTransformation), __FILE__, __LINE__);
    // The object is given its allocator because ClearTransformation() later asks it where to
    // return the block.
    m_transformation = ::new (block) SimpleTransformation(&allocator);
    return m_transformation;
}

void SimpleBox::ClearTransformation() {
    if (!m_transformation) return;
    SimpleTransformation* gone = m_transformation;
    // The member is cleared first, so the box does not point at an object that is being destroyed.
    m_transformation = nullptr;
    // The allocator has to be read before the destructor runs; afterwards the object may no longer
    // be used.
    BasicAllocator* allocator = gone->GetAllocator();
    gone->~SimpleTransformation();
    allocator->Deallocate(gone, __FILE__, __LINE__);
}

// Only adds flags. The low half of the result holds the new flags and the high half the old ones:
// flags 0x0001 with mask 0x0004 return 0x00010005. A mask of 0 changes nothing and returns the
// current flags in both halves.
UInt32 SimpleBox::SetBoxFlags(UInt16 mask) {
    const UInt16 old = m_box_flags;
    if (mask != 0 && (m_box_flags & mask) != mask) m_box_flags = static_cast<UInt16>(m_box_flags | mask);
    return UInt32{m_box_flags} | (UInt32{old} << 16);
}

bool SimpleBox::HasBoxFlags(UInt16 mask) const {
    // A mask of 0 asks whether no flag is set at all. Otherwise every bit of the mask is required:
    // flags 5 pass mask 4 but not mask 6.
    if (mask == 0) return m_box_flags == 0;
    return (m_box_flags & mask) == mask;
}

void SimpleBox::CopyProperties(const iBox& source) {
    if (&source == this) return;
    m_flags = source.GetFlags();
    // The source may be another kind of box, so its sizes are read as points. Rounding on the way
    // back restores the stored units: 401 becomes 10.025 points and then 401 again.
    for (UInt8 d = 0; d < 4; ++d) m_size[d] = PointsToLength(source.GetSize(d));
    m_horizontal_justification = source.GetHorizontalJustification();
    m_vertical_justification = source.GetVerticalJustification();
    m_horizontal_gravity = source.GetHorizontalGravity();
    m_vertical_gravity = source.GetVerticalGravity();
    m_horizontal_scalability = source.GetHorizontalScalability();
    m_vertical_scalability = source.GetVerticalScalability();
    for (UInt8 d : {eUpDir, eDownDir, eLeftDir, eRightDir}) m_inner_padding[d] = PointsToLength(source.GetInnerPadding(d));
    // The background lives in the border set: a source without one leaves
    // this box's borders as they are.
    if (const iBoxBorder* borders = source.iContentNodeBase::GetBorders()) {
        SetBackground(borders->GetBackground());
        SetBackgroundGradient(borders->GetBackgroundGradient());
        EnsureBorders(borders);
    }
    // A source without a transformation leaves this box's own in place.
    if (const SimpleTransformation* transformation = source.GetTransformation())
        GetOrCreateTransformation()->CopyFrom(*transformation);
}

void SimpleBox::AddContentContinuation(iContentNode& target) {
    IndirectContentStream* head = nullptr;
    // A stream that is already the first child is reused, so a second continuation links to the
    // same head and the content is not wrapped again.
    if (iContentElement* first = FirstChild()) {
        if (first->IsKind(TypeId::kIndirectContentStream)) head = static_cast<IndirectContentStream*>(AsNode(first));
    }
    if (!head) head = EnsureContentStream();
    // The target's own content gives way to the continued stream.
    if (target.OwnsChildren()) target.RemoveAllChildren();
    // The new stream is built from the head, which ties the target to this box's content.
    target.AddChild<IndirectContentStream>(ChildPosition::End(), *head);
}

IndirectContentStream* SimpleBox::EnsureContentStream() {
    iContentNode& where = *ResolveContentNode();
    iResourceProvider& provider = *where.GetResourceProvider();
    void* block = AllocateFromProvider(provider, sizeof(IndirectContentStream));
    IndirectContentStream* head = nullptr;
    // Until the constructor finishes, nothing else owns the block, so a throw must hand it back
    // before going on.
    try {
        head = ::new (block) IndirectContentStream(static_cast<iContentNodeBase&>(where));
    } catch (...) {
        FreeToProvider(provider, block);
        throw;
    }
    // The iContentElement part need not lie at the start of the block. The recorded distance lets
    // the block's start be found from an element pointer.
    iContentElement* element = head;
    element->SetAllocationOffset(
        static_cast<Int16>(reinterpret_cast<const char*>(element) - static_cast<const char*>(block)));
    // The chain's content is the head's first group: the former children go
    // into it, or the linked streams would find only an empty group.
    const iContentElement* first = where.FirstChild();
    // A single group is taken over as it is, and an empty node needs no group. Two children, or
    // one that is not a group, are first gathered in a new group under the head.
    if (first && (!first->IsKind(TypeId::kGroup) || first->NextElement() != nullptr)) {
        SimpleGroup* group = head->AddChild<SimpleGroup>(ChildPosition::End());
        where.WrapChildren(*group);
    }
    where.WrapChildren(*head);
    return head;
}

iMutableElement* SimpleBox::AsMutable(iMutableElement* previous, PaginationContext& context) {
    if (iMutableElement* hidden = HiddenElementStandIn(*this, previous, context)) return hidden;
    return MutableBox::Make(context, previous, *this);
}

}  // namespace kzr::Layout
