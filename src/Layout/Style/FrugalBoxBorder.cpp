/*
 * Lets many box border handles share equal borders, so that each distinct content need not be
 * stored per handle. Reads go straight to the border a handle points at; writes go through
 * ForWrite, which makes the handle the manager's one open handle and copies its border into the
 * single edit buffer. Opening another handle, or closing with null, interns the buffer: the handle
 * then shares an equal stored border, or the buffer itself becomes the stored one. The rule behind
 * it all is that an interned border is not written to again, because other handles may show it.
 */
#include "Layout/Style/FrugalBoxBorder.h"

#include "Layout/Model/TreeSerializer.h"

namespace kzr::Layout {
namespace {

// The same pointer, including null on both sides, is equal at once. A gradient on one side only
// makes the edges differ; otherwise the values decide.
bool SameOptionalGradient(const GradientFill* a, const GradientFill* b) {
    return a == b || (a && b && SameGradient(*a, *b));
}

bool SameEdge(const iBorder& a, const iBorder& b) {
    return a.SameValues(b) && a.GetOffset() == b.GetOffset() &&
           SameOptionalGradient(a.GetGradient(), b.GetGradient());
}

// SameValues leaves out offsets and one-sided gradients; sharing a border
// must not, or two cells whose hashes collide would lose a value.
bool SameForSharing(const SimpleBoxBorder& a, const SimpleBoxBorder& b) {
    if (!a.SameValues(b)) return false;
    for (UInt8 side = 0; side < 4; ++side) {
        if (!SameEdge(a.GetSide(side), b.GetSide(side))) return false;
    }
    for (UInt8 diagonal = 0; diagonal < 2; ++diagonal) {
        if (!SameEdge(a.GetDiagonal(diagonal), b.GetDiagonal(diagonal))) return false;
    }
    return true;
}

}  // namespace

// ---- FrugalBoxBorderManager ----

FrugalBoxBorderManager::FrugalBoxBorderManager(HashFunction hash)
    : m_hash(hash ? hash : &HashBorder),
      m_table(11), m_blank(std::make_shared<SimpleBoxBorder>()), m_edit(std::make_shared<SimpleBoxBorder>()) {
    m_table.max_load_factor(1.0f);
}

FrugalBoxBorderManager::~FrugalBoxBorderManager() = default;

// The hash only picks the table slot, and SameForSharing has the final word. A weak hash therefore
// costs sharing but cannot mix up two borders, while equal borders must hash equally to be shared
// at all.
UInt32 FrugalBoxBorderManager::HashBorder(const iBoxBorder& border) { return HashProperties(border); }

// Needs an open handle, whose content is in the edit buffer. Afterwards the handle no longer
// depends on the buffer that the next edit will use.
void FrugalBoxBorderManager::Intern() {
    FrugalBoxBorder& open = *m_open;
    const UInt32 hash = m_hash(*m_edit);
    auto found = m_table.find(hash);
    if (found != m_table.end() && SameForSharing(*found->second, *m_edit)) {
        // An equal border is stored: share it and keep the edit buffer.
        open.m_shared = found->second;
        open.m_border = found->second.get();
        return;
    }
    // Made before anything changes, so a failed allocation leaves the
    // manager as it was.
    std::shared_ptr<SimpleBoxBorder> fresh = std::make_shared<SimpleBoxBorder>();
    // The open handle already points at this buffer, so storing it makes the handle's border the
    // interned one without a copy. Handles that use a displaced border keep it alive through their
    // own shared pointers; it is just no longer offered to others.
    m_table[hash] = m_edit;  // a different border of the same hash gives way
    m_edit = std::move(fresh);
}

// Makes the handle the open one, or with null just closes the current one. If A is written and
// then B, A is interned on B's first write. Switching back and forth between two handles hashes
// and copies each time, so writes to one handle are best kept together.
void FrugalBoxBorderManager::BeginEdit(FrugalBoxBorder* handle) {
    // Further writes to the open handle end here, so a run of setters copies the border only once.
    // Closing when nothing is open ends here too.
    if (handle == m_open) return;
    // Comes before m_open changes, because Intern works on the handle that is still open.
    if (m_open) Intern();
    m_open = handle;
    if (!handle || handle->m_border == m_edit.get()) return;
    // Copied before the handle's shared pointer is replaced: that pointer may hold the last
    // reference to the source border.
    m_edit->CopyFrom(*handle->m_border);
    handle->m_shared = m_edit;
    handle->m_border = m_edit.get();
}

// ---- FrugalBoxBorder ----

FrugalBoxBorder::FrugalBoxBorder(FrugalBoxBorderManager& manager)
    : m_manager(&manager), m_border(manager.BlankBorder().get()), m_shared(manager.BlankBorder()) {}

// Closing the source changes its border pointers through the manager although it is const here.
// They are therefore read in the body after the close and not in the initializer list.
FrugalBoxBorder::FrugalBoxBorder(const FrugalBoxBorder& other)
    : iBoxBorder(other), m_manager(other.m_manager), m_border(nullptr) {
    // The edit buffer belongs to the open handle alone: close it first so
    // that the copy shares an interned border.
    if (m_manager->OpenHandle() == &other) m_manager->BeginEdit(nullptr);
    m_shared = other.m_shared;
    m_border = other.m_border;
}

FrugalBoxBorder& FrugalBoxBorder::operator=(const FrugalBoxBorder& other) {
    if (this == &other) return *this;
    // This handle must be closed as well as the source. If it stayed open while pointing at the
    // source's border, the next write would return early from BeginEdit and change a border that
    // others share.
    if (m_manager->OpenHandle() == this || other.m_manager->OpenHandle() == &other) {
        m_manager->BeginEdit(nullptr);
        // A manager has one open handle, so the call above is enough when both handles share a
        // manager. With two managers each is closed, which does nothing where no handle is open.
        if (other.m_manager != m_manager) other.m_manager->BeginEdit(nullptr);
    }
    m_manager = other.m_manager;
    m_shared = other.m_shared;
    m_border = other.m_border;
    return *this;
}

// The handle asks its manager here, so the manager must outlive its handles. Closing also leaves
// the content in the table, where a later equal border can find it.
FrugalBoxBorder::~FrugalBoxBorder() {
    if (m_manager->OpenHandle() == this) {
        try {
            m_manager->BeginEdit(nullptr);
        } catch (...) {
            // Interning could not allocate: the content is dropped with the
            // handle, which is going anyway.
        }
    }
}

// The gate for every change to the border. m_border is read after BeginEdit because that call may
// move it to the edit buffer.
SimpleBoxBorder& FrugalBoxBorder::ForWrite() {
    m_manager->BeginEdit(this);
    return *m_border;
}

// An open handle draws from the edit buffer, so changes show before they are interned.
void FrugalBoxBorder::Draw(const PaddingX4& area, iContentHandler& over, iContentHandler& under) const {
    m_border->Draw(area, over, under);
}

// Like the setters below, returns the handle and not the inner border, so each step of a chain
// passes through ForWrite. Setting a value that is already there still opens the handle; closing
// it then finds the equal border again if it is still stored.
FrugalBoxBorder& FrugalBoxBorder::SetSidesThickness(SideList sides, Int32 thickness) {
    ForWrite().SetSidesThickness(sides, thickness);
    return *this;
}
FrugalBoxBorder& FrugalBoxBorder::SetSidesOffset(SideList sides, Int32 offset) {
    ForWrite().SetSidesOffset(sides, offset);
    return *this;
}
FrugalBoxBorder& FrugalBoxBorder::SetSidesColor(SideList sides, UInt32 color) {
    ForWrite().SetSidesColor(sides, color);
    return *this;
}
void FrugalBoxBorder::SetAllThickness(Int32 thickness) { ForWrite().SetAllThickness(thickness); }
void FrugalBoxBorder::SetAllOffset(Int32 offset) { ForWrite().SetAllOffset(offset); }
void FrugalBoxBorder::SetAllColor(UInt32 color) { ForWrite().SetAllColor(color); }
void FrugalBoxBorder::SetAllGradient(const GradientFill& gradient) { ForWrite().SetAllGradient(gradient); }
void FrugalBoxBorder::SetAllStyle(Int32 style) { ForWrite().SetAllStyle(style); }

// The reference leads into the edit buffer and may be used for writing only while this handle
// stays open. Once another handle is written to, or this one is copied, assigned or closed, ask
// for it again.
iBorder& FrugalBoxBorder::GetSideForWrite(UInt8 side) { return ForWrite().GetSideForWrite(side); }
// Reading does not open the handle. The reference belongs to the border the handle has now, and a
// later write or close can move the handle to another one.
const iBorder& FrugalBoxBorder::GetSide(UInt8 side) const { return m_border->GetSide(side); }
FrugalBoxBorder& FrugalBoxBorder::SetSide(UInt8 side, const iBorder& border) {
    ForWrite().SetSide(side, border);
    return *this;
}
// The same limit holds as for GetSideForWrite: write through the reference only while this handle
// is open.
iBorder& FrugalBoxBorder::GetDiagonalForWrite(UInt8 diagonal) { return ForWrite().GetDiagonalForWrite(diagonal); }
const iBorder& FrugalBoxBorder::GetDiagonal(UInt8 diagonal) const { return m_border->GetDiagonal(diagonal); }
FrugalBoxBorder& FrugalBoxBorder::SetDiagonal(UInt8 diagonal, const iBorder& border) {
    ForWrite().SetDiagonal(diagonal, border);
    return *this;
}

Int32 FrugalBoxBorder::GetSideThickness(UInt8 side) const { return m_border->GetSideThickness(side); }
FrugalBoxBorder& FrugalBoxBorder::SetSideThickness(UInt8 side, Int32 thickness) {
    ForWrite().SetSideThickness(side, thickness);
    return *this;
}
Int32 FrugalBoxBorder::GetDiagonalThickness(UInt8 diagonal) const { return m_border->GetDiagonalThickness(diagonal); }
FrugalBoxBorder& FrugalBoxBorder::SetDiagonalThickness(UInt8 diagonal, Int32 thickness) {
    ForWrite().SetDiagonalThickness(diagonal, thickness);
    return *this;
}
Int32 FrugalBoxBorder::GetSideOffset(UInt8 side) const { return m_border->GetSideOffset(side); }
FrugalBoxBorder& FrugalBoxBorder::SetSideOffset(UInt8 side, Int32 offset) {
    ForWrite().SetSideOffset(side, offset);
    return *this;
}
UInt32 FrugalBoxBorder::GetSideColor(UInt8 side) const { return m_border->GetSideColor(side); }
FrugalBoxBorder& FrugalBoxBorder::SetSideColor(UInt8 side, UInt32 color) {
    ForWrite().SetSideColor(side, color);
    return *this;
}
UInt32 FrugalBoxBorder::GetDiagonalColor(UInt8 diagonal) const { return m_border->GetDiagonalColor(diagonal); }
FrugalBoxBorder& FrugalBoxBorder::SetDiagonalColor(UInt8 diagonal, UInt32 color) {
    ForWrite().SetDiagonalColor(diagonal, color);
    return *this;
}
const GradientFill* FrugalBoxBorder::GetSideGradient(UInt8 side) const { return m_border->GetSideGradient(side); }
FrugalBoxBorder& FrugalBoxBorder::SetSideGradient(UInt8 side, const GradientFill* gradient) {
    ForWrite().SetSideGradient(side, gradient);
    return *this;
}
const GradientFill* FrugalBoxBorder::GetDiagonalGradient(UInt8 diagonal) const {
    return m_border->GetDiagonalGradient(diagonal);
}
FrugalBoxBorder& FrugalBoxBorder::SetDiagonalGradient(UInt8 diagonal, const GradientFill* gradient) {
    ForWrite().SetDiagonalGradient(diagonal, gradient);
    return *this;
}
Int32 FrugalBoxBorder::GetSideStyle(UInt8 side) const { return m_border->GetSideStyle(side); }
FrugalBoxBorder& FrugalBoxBorder::SetSideStyle(UInt8 side, Int32 style) {
    ForWrite().SetSideStyle(side, style);
    return *this;
}
Int32 FrugalBoxBorder::GetDiagonalStyle(UInt8 diagonal) const { return m_border->GetDiagonalStyle(diagonal); }
FrugalBoxBorder& FrugalBoxBorder::SetDiagonalStyle(UInt8 diagonal, Int32 style) {
    ForWrite().SetDiagonalStyle(diagonal, style);
    return *this;
}

UInt32 FrugalBoxBorder::GetBackground() const { return m_border->GetBackground(); }
FrugalBoxBorder& FrugalBoxBorder::SetBackground(UInt32 color) {
    ForWrite().SetBackground(color);
    return *this;
}
const GradientFill* FrugalBoxBorder::GetBackgroundGradient() const { return m_border->GetBackgroundGradient(); }
FrugalBoxBorder& FrugalBoxBorder::SetBackgroundGradient(const GradientFill* gradient) {
    ForWrite().SetBackgroundGradient(gradient);
    return *this;
}
const ImageDescription* FrugalBoxBorder::GetBackgroundImage() const { return m_border->GetBackgroundImage(); }
FrugalBoxBorder& FrugalBoxBorder::SetBackgroundImage(const ImageDescription* image) {
    ForWrite().SetBackgroundImage(image);
    return *this;
}
const PaddingX4* FrugalBoxBorder::GetClipping() const { return m_border->GetClipping(); }
// Opens the handle even if the caller changes nothing, so GetClipping is the cheaper choice for
// reading. The pointer is for use only while this handle stays open.
PaddingX4* FrugalBoxBorder::GetClippingForWrite() { return ForWrite().GetClippingForWrite(); }
FrugalBoxBorder& FrugalBoxBorder::SetClipping(const PaddingX4* clipping) {
    ForWrite().SetClipping(clipping);
    return *this;
}
bool FrugalBoxBorder::IsFloatingObstruction() const { return m_border->IsFloatingObstruction(); }
FrugalBoxBorder& FrugalBoxBorder::SetIsFloatingObstruction(bool obstruction) {
    ForWrite().SetIsFloatingObstruction(obstruction);
    return *this;
}
double FrugalBoxBorder::GetRelativeArcSize() const { return m_border->GetRelativeArcSize(); }
FrugalBoxBorder& FrugalBoxBorder::SetRelativeArcSize(double size) {
    ForWrite().SetRelativeArcSize(size);
    return *this;
}

}  // namespace kzr::Layout
