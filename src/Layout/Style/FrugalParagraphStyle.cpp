/*
 * Splits the calls on a paragraph style handle into two paths over one pointer, m_shared. A getter
 * reads straight through it; a setter first goes through Edit, where the manager may repoint the
 * handle, and then changes the style found there. Chainable setters return the handle and not the
 * style behind it, so the next call in a chain passes through Edit again. Comparing, copying and
 * adding parents have extra checks, because the other side may be this very handle or lead back to
 * it.
 */
#include "Layout/Style/FrugalParagraphStyle.h"

#include "Layout/Style/FrugalStyleManager.h"

namespace kzr::Layout {

// The style must not be null, since reads dereference it unchecked. The manager may be null; Edit
// and GetPropertyTarget both test for that.
FrugalParagraphStyle::FrugalParagraphStyle(FrugalStyleManager* manager,
                                           std::shared_ptr<InheritableParagraphStyle> shared)
    : m_manager(manager), m_shared(std::move(shared)) {}

FrugalParagraphStyle::~FrugalParagraphStyle() = default;

// The reference is meant for immediate use: once another paragraph style of the store is edited,
// the working copy no longer belongs to this handle. With no manager, the write goes straight to
// the style in m_shared and shows through whatever else points at it.
InheritableParagraphStyle& FrugalParagraphStyle::Edit() {
    if (m_manager) m_manager->PrepareWrite(*this);
    // Read only after PrepareWrite, which may have put another style into m_shared through
    // Repoint.
    return *m_shared;
}

// Text side ----------------------------------------------------------------------

#define KZR_FRUGAL_TEXT(getter, setter, type, code)                                        \
    type FrugalParagraphStyle::getter() const { return m_shared->getter(); }              \
    iTextStyle& FrugalParagraphStyle::setter(type value) {                                \
        Edit().setter(value);                                                              \
        return *this;                                                                      \
    }
// Each setter returns *this. Passing on the inner setter's result would hand out the working copy
// itself, and a chained second call would then skip Edit.
KZR_TEXT_STYLE_VALUE_OPERATIONS(KZR_FRUGAL_TEXT)
#undef KZR_FRUGAL_TEXT

iBorder* FrugalParagraphStyle::GetTextBorderForWrite() { return Edit().GetTextBorderForWrite(); }
StringRef FrugalParagraphStyle::GetName() const { return m_shared->GetName(); }
iTextStyle& FrugalParagraphStyle::SetName(StringRef name) {
    Edit().SetName(name);
    return *this;
}
const iBorder* FrugalParagraphStyle::GetTextBorder() const { return m_shared->GetTextBorder(); }
iTextStyle& FrugalParagraphStyle::SetTextBorder(const iBorder& border) {
    Edit().SetTextBorder(border);
    return *this;
}
StringRef FrugalParagraphStyle::GetFontFace() const { return m_shared->GetFontFace(); }
iTextStyle& FrugalParagraphStyle::SetFontFace(StringRef face) {
    Edit().SetFontFace(face);
    return *this;
}
iTextStyle& FrugalParagraphStyle::SetUsePreciseAscender(bool on) {
    Edit().SetUsePreciseAscender(on);
    return *this;
}
bool FrugalParagraphStyle::GetUsePreciseAscender() const { return m_shared->GetUsePreciseAscender(); }
iTextStyle& FrugalParagraphStyle::SetUsePreciseDescender(bool on) {
    Edit().SetUsePreciseDescender(on);
    return *this;
}
bool FrugalParagraphStyle::GetUsePreciseDescender() const { return m_shared->GetUsePreciseDescender(); }
UInt32 FrugalParagraphStyle::GetFlags() const { return m_shared->GetFlags(); }

// A paragraph style that arrives as a plain text style goes to the paragraph overload, so its
// paragraph values count as well. Against a style that is text only, just the text values are
// compared.
bool FrugalParagraphStyle::Equals(const iTextStyle& other) const {
    if (const iParagraphStyle* paragraph = other.AsParagraphStyle()) return Equals(*paragraph);
    return iTextStyle::Equals(other);
}
bool FrugalParagraphStyle::SameValues(const iTextStyle& other) const {
    if (const iParagraphStyle* paragraph = other.AsParagraphStyle()) return SameValues(*paragraph);
    return iTextStyle::SameValues(other);
}
// The qualified name bypasses virtual dispatch, so the base text copy runs on the working copy.
// Copying onto itself returns before Edit and so leaves the store's current edit target alone.
iTextStyle& FrugalParagraphStyle::CopyFrom(const iTextStyle& other) {
    if (&other != this) Edit().iTextStyle::CopyFrom(other);
    return *this;
}
void FrugalParagraphStyle::WriteProperties(iTreeSerializer& serializer, UInt32 options) const {
    m_shared->WriteProperties(serializer, options);
}
// Edit runs before the id is looked at, so even a call that returns false has made this handle the
// edit target.
bool FrugalParagraphStyle::SetProperty(UInt16 id, const PropertyValue& value, Int32 index) {
    return Edit().SetProperty(id, value, index);
}
// For kBasesId this makes a new paragraph style, adds it as a secondary parent at the end of the
// list and returns it to be filled. With two parents already present, the new one is given index
// 2. Other ids, and handles with no manager, are left to the style behind the handle.
iSettableProperties* FrugalParagraphStyle::GetPropertyTarget(UInt16 id) {
    constexpr UInt16 kBasesId = 10;
    if (id == kBasesId && m_manager) {
        // The new parent is made first: making it ends this handle's edit,
        // and the parent must join the edit that follows, not the old one.
        StyleHandle made = m_manager->NewParagraphStyle();
        // The pointer outlives the local handle: the manager's release of a paragraph style does
        // nothing, and the style lives as long as the store.
        iParagraphStyle* parent = made.ParagraphStyle();
        iInheritableStyle* view = parent ? parent->AsInheritable() : nullptr;
        // Nothing has been attached yet, so a null result leaves the parents as they were.
        if (!view) return nullptr;
        AddParent(*view, kSecondaryParent, GetParents().count);
        return parent;
    }
    return Edit().GetPropertyTarget(id);
}
UInt32 FrugalParagraphStyle::GetHash() const { return m_shared->GetHash(); }

// A style without an inheritable view cannot be a parent; the call is then dropped without notice.
void FrugalParagraphStyle::AddParentStyle(iTextStyle& parent, int kind, UInt32 index) {
    if (iInheritableStyle* view = parent.AsInheritable()) AddParent(*view, kind, index);
}
void FrugalParagraphStyle::RemoveParentStyle(iTextStyle& parent) {
    if (iInheritableStyle* view = parent.AsInheritable()) RemoveParent(*view);
}
void FrugalParagraphStyle::RemoveParentStyleOfKind(int kind) { RemoveParentOfKind(kind); }
bool FrugalParagraphStyle::IsSetHere(UInt32 code) const { return m_shared->IsSetHere(code); }
void FrugalParagraphStyle::ClearProperty(UInt32 code) { Edit().ClearProperty(code); }
void FrugalParagraphStyle::ClearProperties(UInt64 mask) { Edit().ClearProperties(mask); }

// Paragraph side -----------------------------------------------------------------

#define KZR_FRUGAL_PARAGRAPH(type, Name)                                                   \
    type FrugalParagraphStyle::Get##Name() const { return m_shared->Get##Name(); }        \
    iParagraphStyle& FrugalParagraphStyle::Set##Name(type value) {                        \
        Edit().Set##Name(value);                                                           \
        return *this;                                                                      \
    }
KZR_PARAGRAPH_STYLE_VALUE_OPERATIONS(KZR_FRUGAL_PARAGRAPH)
#undef KZR_FRUGAL_PARAGRAPH

// Compared through the handle's getters, so both sides resolve.
bool FrugalParagraphStyle::Equals(const iParagraphStyle& other) const {
    if (&other == this) return true;
    // The base comparison is called by its qualified name. An unqualified call would reach the
    // text overload above, which sends paragraph styles back here, and the two would call each
    // other without end.
    return SameParagraphValues(*this, other) && iTextStyle::Equals(static_cast<const iTextStyle&>(other));
}
bool FrugalParagraphStyle::SameValues(const iParagraphStyle& other) const {
    if (&other == this) return true;
    // Qualified for the same reason as in Equals.
    return SameParagraphValues(*this, other) && iTextStyle::SameValues(static_cast<const iTextStyle&>(other));
}
iBoxBorder& FrugalParagraphStyle::GetBordersForWrite() { return Edit().GetBordersForWrite(); }
iParagraphStyle& FrugalParagraphStyle::AddTab(const Tab& tab) {
    Edit().AddTab(tab);
    return *this;
}
Tab FrugalParagraphStyle::NextTabStop(Int32 position) const { return m_shared->NextTabStop(position); }
iParagraphStyle& FrugalParagraphStyle::CopyWithoutSpacingAndTabs(const iParagraphStyle& other) {
    // Copying from itself leaves just the "without" part to do: both indents and both spacings
    // become 0 and the tab stops are emptied, while other values stay. Edit runs once, and the
    // chained setters then work directly on the working copy.
    if (&other == this) {
        InheritableParagraphStyle& own = Edit();
        own.SetStartIndent(0).SetEndIndent(0).SetSpaceBefore(0).SetSpaceAfter(0);
        own.SetTabStops(TabStopsView{});
    } else {
        Edit().CopyWithoutSpacingAndTabs(other);
    }
    return *this;
}
double FrugalParagraphStyle::GetLineHeight() const { return m_shared->GetLineHeight(); }
iParagraphStyle& FrugalParagraphStyle::CopyFrom(const iParagraphStyle& other) {
    if (&other != this) Edit().CopyFrom(other);
    return *this;
}
bool FrugalParagraphStyle::HasBorders() const { return m_shared->HasBorders(); }
const iBoxBorder& FrugalParagraphStyle::GetBorders() const { return m_shared->GetBorders(); }
iParagraphStyle& FrugalParagraphStyle::SetBorders(const iBoxBorder& borders) {
    Edit().SetBorders(borders);
    return *this;
}
TabStopsView FrugalParagraphStyle::GetTabStops() const { return m_shared->GetTabStops(); }
iParagraphStyle& FrugalParagraphStyle::SetTabStops(TabStopsView tabs) {
    // The view may belong to the stored style the edit is about to leave;
    // the stored style stays alive while the store holds it.
    std::shared_ptr<InheritableParagraphStyle> keep = m_shared;
    Edit().SetTabStops(tabs);
    return *this;
}
Tab* FrugalParagraphStyle::AppendTab() { return Edit().AppendTab(); }

// Inheritance view ---------------------------------------------------------------

const iInheritableStyle* FrugalParagraphStyle::FindDefiningStyle(UInt32 code) const {
    return m_shared->FindDefiningStyle(code);
}
iInheritableStyle::ParentList FrugalParagraphStyle::GetParents() const { return m_shared->GetParents(); }
iInheritableStyle* FrugalParagraphStyle::GetParent(int kind) const { return m_shared->GetParent(kind); }
StringRef FrugalParagraphStyle::GetParentName() const { return m_shared->GetParentName(); }
iStyleManager* FrugalParagraphStyle::GetStyleManager() const { return m_shared->GetStyleManager(); }
UInt32 FrugalParagraphStyle::MergeFlags(UInt32 word) const { return m_shared->MergeFlags(word); }
UInt64 FrugalParagraphStyle::GetPresenceMask(bool deep) const { return m_shared->GetPresenceMask(deep); }
UInt32 FrugalParagraphStyle::ApplyOwnFlags(UInt32 word) const { return m_shared->ApplyOwnFlags(word); }

// Example: when A is based on B, adding A as a parent of B returns here with nothing changed and
// nothing reported.
void FrugalParagraphStyle::AddParent(iInheritableStyle& parent, int kind, UInt32 index) {
    // Refused before the edit: a cycle through this handle is a cycle too.
    if (InheritsFrom(parent, *this)) return;
    Edit().AddParent(parent, kind, index);
}
// Edit runs even if the given style is not a parent, so such a call still moves the edit target
// here.
void FrugalParagraphStyle::RemoveParent(iInheritableStyle& parent) { Edit().RemoveParent(parent); }
void FrugalParagraphStyle::RemoveParentOfKind(int kind) { Edit().RemoveParentOfKind(kind); }

}  // namespace kzr::Layout
