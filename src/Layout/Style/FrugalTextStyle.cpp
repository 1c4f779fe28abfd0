/*
 * Gives each text style a thin front object that holds nothing but its store and a pointer to
 * contents it may share with other styles. Getters read through that pointer at no cost, while
 * changes first go through Edit(), which has the store put a private working copy behind the
 * pointer. A change therefore shows at once in this style and not in its former sharers, and the
 * store decides later whether the result is a new distinct style. The iterator at the end walks a
 * list of style entries, stepping over empty ones.
 */
#include "Layout/Style/FrugalTextStyle.h"

#include "Layout/Model/TreeSerializer.h"

namespace kzr::Layout {

// Joins the given contents without copying them, so several styles can be built on one pointer.
// The index in the store is set separately, through SetStoreIndex, and the manager is a plain
// pointer that must outlive the style.
FrugalTextStyle::FrugalTextStyle(FrugalStyleManager* manager, std::shared_ptr<InheritableTextStyle> shared)
    : m_manager(manager), m_shared(std::move(shared)) {}

FrugalTextStyle::~FrugalTextStyle() = default;

// The gate for changes. Say A and B share S, and A.SetBold(true) is called: S is copied into the
// working copy, A points there, and B still reads S. When B is changed next, A's contents are
// looked up by hash, stored or matched with an equal entry, and the working copy is refilled from
// S for B. A second change to A in a row finds A already the edit target and copies nothing.
InheritableTextStyle& FrugalTextStyle::Edit() {
    // If folding back the previous target throws, this style has not been repointed yet and keeps
    // its contents.
    m_manager->PrepareWrite(*this);
    // m_shared must be read after PrepareWrite, which repoints it. The pointer from before may
    // lead to a stored style, and writing there would change all its sharers and leave it in the
    // table under an outdated hash. Use the reference at once, since the next edit of another text
    // style ends its use as this style's working copy.
    return *m_shared;
}

// Reading: straight to the shared style, no copy.

bool FrugalTextStyle::Equals(const iTextStyle& other) const { return iTextStyle::Equals(other); }
// The qualified name runs the base version on this object; a plain call here would recurse without
// end.
bool FrugalTextStyle::SameValues(const iTextStyle& other) const { return iTextStyle::SameValues(other); }
void FrugalTextStyle::WriteProperties(iTreeSerializer& out, UInt32 options) const {
    m_shared->WriteProperties(out, options);
}
// Follows the current contents, so it can change while the style is being edited.
UInt32 FrugalTextStyle::GetHash() const { return m_shared->GetHash(); }
bool FrugalTextStyle::IsSetHere(UInt32 code) const { return m_shared->IsSetHere(code); }

// The qualified call switches off virtual dispatch, so SimpleTextStyle answers directly, whatever
// a derived class overrides. The two precise ascender and descender getters below do the same.
StringRef FrugalTextStyle::GetName() const { return m_shared->SimpleTextStyle::GetName(); }
// While this style is the edit target, this getter and those below read the working copy, so a
// value just set is visible before it is folded back into the table.
double FrugalTextStyle::GetFontSize() const { return m_shared->GetFontSize(); }
const iBorder* FrugalTextStyle::GetTextBorder() const { return m_shared->GetTextBorder(); }
StringRef FrugalTextStyle::GetFontFace() const { return m_shared->GetFontFace(); }
bool FrugalTextStyle::GetBold() const { return m_shared->GetBold(); }
Int32 FrugalTextStyle::GetTextClass() const { return m_shared->GetTextClass(); }
bool FrugalTextStyle::GetItalic() const { return m_shared->GetItalic(); }
bool FrugalTextStyle::GetAllCaps() const { return m_shared->GetAllCaps(); }
bool FrugalTextStyle::GetSmallCaps() const { return m_shared->GetSmallCaps(); }
bool FrugalTextStyle::GetSuperScript() const { return m_shared->GetSuperScript(); }
Int32 FrugalTextStyle::GetSpacingAdjust() const { return m_shared->GetSpacingAdjust(); }
bool FrugalTextStyle::GetSubScript() const { return m_shared->GetSubScript(); }
Int32 FrugalTextStyle::GetUnderlineStyle() const { return m_shared->GetUnderlineStyle(); }
UInt32 FrugalTextStyle::GetUnderlineColor() const { return m_shared->GetUnderlineColor(); }
bool FrugalTextStyle::GetStrikeThrough() const { return m_shared->GetStrikeThrough(); }
bool FrugalTextStyle::GetDoubleStrikeThrough() const { return m_shared->GetDoubleStrikeThrough(); }
TextColor FrugalTextStyle::GetColor() const { return m_shared->GetColor(); }
UInt32 FrugalTextStyle::GetStrokeColor() const { return m_shared->GetStrokeColor(); }
Int32 FrugalTextStyle::GetStrokeWidth() const { return m_shared->GetStrokeWidth(); }
UInt8 FrugalTextStyle::GetFlowDirection() const { return m_shared->GetFlowDirection(); }
bool FrugalTextStyle::GetKerning() const { return m_shared->GetKerning(); }
bool FrugalTextStyle::GetStandardLigatures() const { return m_shared->GetStandardLigatures(); }
bool FrugalTextStyle::GetContextualLigatures() const { return m_shared->GetContextualLigatures(); }
bool FrugalTextStyle::GetContextualAlternates() const { return m_shared->GetContextualAlternates(); }
bool FrugalTextStyle::GetHistoricalLigatures() const { return m_shared->GetHistoricalLigatures(); }
bool FrugalTextStyle::GetDiscretionaryLigatures() const { return m_shared->GetDiscretionaryLigatures(); }
bool FrugalTextStyle::GetRightToLeft() const { return m_shared->GetRightToLeft(); }
UInt32 FrugalTextStyle::GetTextBackgroundColor() const { return m_shared->GetTextBackgroundColor(); }
bool FrugalTextStyle::GetUsePreciseAscender() const { return m_shared->SimpleTextStyle::GetUsePreciseAscender(); }
bool FrugalTextStyle::GetUsePreciseDescender() const { return m_shared->SimpleTextStyle::GetUsePreciseDescender(); }
UInt32 FrugalTextStyle::GetFlags() const { return m_shared->GetFlags(); }
double FrugalTextStyle::GetXScaling() const { return m_shared->GetXScaling(); }
double FrugalTextStyle::GetVerticalPositionAdjustment() const { return m_shared->GetVerticalPositionAdjustment(); }
StringRef FrugalTextStyle::GetLocale() const { return m_shared->GetLocale(); }

// Changing: the style becomes the edit target first.

iBorder* FrugalTextStyle::GetTextBorderForWrite() { return Edit().GetTextBorderForWrite(); }
// The source may be the current edit target. Edit() then folds it back first, and its getters go
// on reading equal contents through its new pointer. Copying a style onto itself returns early, so
// it neither becomes the edit target nor pushes out another one.
iTextStyle& FrugalTextStyle::CopyFrom(const iTextStyle& other) {
    if (&other == this) return *this;
    Edit().CopyFrom(other);
    return *this;
}
// The style becomes the edit target whatever the working copy answers. If its contents end up
// unchanged, the next fold-back finds the equal stored style and shares it again.
bool FrugalTextStyle::SetProperty(UInt16 id, const PropertyValue& value, Int32 index) {
    return Edit().SetProperty(id, value, index);
}
// The style is made the edit target before the target is handed out, because the caller is
// expected to write through it. Finish those writes before another text style is edited.
iSettableProperties* FrugalTextStyle::GetPropertyTarget(UInt16 id) { return Edit().GetPropertyTarget(id); }
// Leaves the edit target alone: SetProperty has already written its value into the working copy.
bool FrugalTextStyle::EndProperties() { return true; }
// A parent without an inheritable view is ignored, and as the test comes before Edit(), the edit
// target does not move either.
void FrugalTextStyle::AddParentStyle(iTextStyle& parent, int kind, UInt32 index) {
    if (iInheritableStyle* view = parent.AsInheritable()) Edit().AddParent(*view, kind, index);
}
void FrugalTextStyle::RemoveParentStyle(iTextStyle& parent) {
    if (iInheritableStyle* view = parent.AsInheritable()) Edit().RemoveParent(*view);
}
void FrugalTextStyle::RemoveParentStyleOfKind(int kind) { Edit().RemoveParentOfKind(kind); }
void FrugalTextStyle::ClearProperty(UInt32 code) { Edit().ClearProperty(code); }
void FrugalTextStyle::ClearProperties(UInt64 mask) { Edit().ClearProperties(mask); }

// Like the setters below, returns this object and not the working copy, so each call in a chain
// such as SetBold(true).SetItalic(true) passes through Edit() again. The first may copy the
// contents; the second finds the style already open.
FrugalTextStyle& FrugalTextStyle::SetName(StringRef value) {
    Edit().SetName(value);
    return *this;
}
FrugalTextStyle& FrugalTextStyle::SetFontSize(double value) {
    Edit().SetFontSize(value);
    return *this;
}
FrugalTextStyle& FrugalTextStyle::SetTextBorder(const iBorder& value) {
    Edit().SetTextBorder(value);
    return *this;
}
FrugalTextStyle& FrugalTextStyle::SetFontFace(StringRef value) {
    Edit().SetFontFace(value);
    return *this;
}
FrugalTextStyle& FrugalTextStyle::SetBold(bool value) {
    Edit().SetBold(value);
    return *this;
}
FrugalTextStyle& FrugalTextStyle::SetTextClass(Int32 value) {
    Edit().SetTextClass(value);
    return *this;
}
FrugalTextStyle& FrugalTextStyle::SetItalic(bool value) {
    Edit().SetItalic(value);
    return *this;
}
FrugalTextStyle& FrugalTextStyle::SetAllCaps(bool value) {
    Edit().SetAllCaps(value);
    return *this;
}
FrugalTextStyle& FrugalTextStyle::SetSmallCaps(bool value) {
    Edit().SetSmallCaps(value);
    return *this;
}
FrugalTextStyle& FrugalTextStyle::SetSuperScript(bool value) {
    Edit().SetSuperScript(value);
    return *this;
}
FrugalTextStyle& FrugalTextStyle::SetSpacingAdjust(Int32 value) {
    Edit().SetSpacingAdjust(value);
    return *this;
}
FrugalTextStyle& FrugalTextStyle::SetSubScript(bool value) {
    Edit().SetSubScript(value);
    return *this;
}
FrugalTextStyle& FrugalTextStyle::SetUnderlineStyle(Int32 value) {
    Edit().SetUnderlineStyle(value);
    return *this;
}
FrugalTextStyle& FrugalTextStyle::SetUnderlineColor(UInt32 value) {
    Edit().SetUnderlineColor(value);
    return *this;
}
FrugalTextStyle& FrugalTextStyle::SetStrikeThrough(bool value) {
    Edit().SetStrikeThrough(value);
    return *this;
}
FrugalTextStyle& FrugalTextStyle::SetDoubleStrikeThrough(bool value) {
    Edit().SetDoubleStrikeThrough(value);
    return *this;
}
FrugalTextStyle& FrugalTextStyle::SetColor(TextColor value) {
    Edit().SetColor(value);
    return *this;
}
FrugalTextStyle& FrugalTextStyle::SetStrokeColor(UInt32 value) {
    Edit().SetStrokeColor(value);
    return *this;
}
FrugalTextStyle& FrugalTextStyle::SetStrokeWidth(Int32 value) {
    Edit().SetStrokeWidth(value);
    return *this;
}
FrugalTextStyle& FrugalTextStyle::SetFlowDirection(UInt8 value) {
    Edit().SetFlowDirection(value);
    return *this;
}
FrugalTextStyle& FrugalTextStyle::SetKerning(bool value) {
    Edit().SetKerning(value);
    return *this;
}
FrugalTextStyle& FrugalTextStyle::SetStandardLigatures(bool value) {
    Edit().SetStandardLigatures(value);
    return *this;
}
FrugalTextStyle& FrugalTextStyle::SetContextualLigatures(bool value) {
    Edit().SetContextualLigatures(value);
    return *this;
}
FrugalTextStyle& FrugalTextStyle::SetContextualAlternates(bool value) {
    Edit().SetContextualAlternates(value);
    return *this;
}
FrugalTextStyle& FrugalTextStyle::SetHistoricalLigatures(bool value) {
    Edit().SetHistoricalLigatures(value);
    return *this;
}
FrugalTextStyle& FrugalTextStyle::SetDiscretionaryLigatures(bool value) {
    Edit().SetDiscretionaryLigatures(value);
    return *this;
}
FrugalTextStyle& FrugalTextStyle::SetRightToLeft(bool value) {
    Edit().SetRightToLeft(value);
    return *this;
}
FrugalTextStyle& FrugalTextStyle::SetTextBackgroundColor(UInt32 value) {
    Edit().SetTextBackgroundColor(value);
    return *this;
}
FrugalTextStyle& FrugalTextStyle::SetUsePreciseAscender(bool value) {
    Edit().SetUsePreciseAscender(value);
    return *this;
}
FrugalTextStyle& FrugalTextStyle::SetUsePreciseDescender(bool value) {
    Edit().SetUsePreciseDescender(value);
    return *this;
}
FrugalTextStyle& FrugalTextStyle::SetXScaling(double value) {
    Edit().SetXScaling(value);
    return *this;
}
FrugalTextStyle& FrugalTextStyle::SetVerticalPositionAdjustment(double value) {
    Edit().SetVerticalPositionAdjustment(value);
    return *this;
}
FrugalTextStyle& FrugalTextStyle::SetLocale(StringRef value) {
    Edit().SetLocale(value);
    return *this;
}

// iInheritableStyle

const iInheritableStyle* FrugalTextStyle::FindDefiningStyle(UInt32 code) const {
    return m_shared->FindDefiningStyle(code);
}
iInheritableStyle::ParentList FrugalTextStyle::GetParents() const { return m_shared->GetParents(); }
iInheritableStyle* FrugalTextStyle::GetParent(int kind) const { return m_shared->GetParent(kind); }
StringRef FrugalTextStyle::GetParentName() const { return m_shared->GetParentName(); }
iStyleManager* FrugalTextStyle::GetStyleManager() const { return m_shared->GetStyleManager(); }
// Hands out the contents behind this style, not this object. The pointer reflects the moment of
// the call: a later edit or fold-back can move m_shared to another object.
const iTextStyle* FrugalTextStyle::AsTextStyle() const { return m_shared.get(); }
iTextStyle* FrugalTextStyle::AsTextStyle() { return m_shared.get(); }
UInt32 FrugalTextStyle::MergeFlags(UInt32 word) const { return m_shared->MergeFlags(word); }
UInt32 FrugalTextStyle::ApplyOwnFlags(UInt32 word) const { return m_shared->ApplyOwnFlags(word); }
UInt64 FrugalTextStyle::GetPresenceMask(bool deep) const { return m_shared->GetPresenceMask(deep); }
void FrugalTextStyle::AddParent(iInheritableStyle& parent, int kind, UInt32 index) {
    // A parent that already inherits from this style would close a loop in the chain, so it is
    // dropped silently. Testing before Edit() keeps a refused call from changing the edit target.
    if (InheritsFrom(parent, *this)) return;
    Edit().AddParent(parent, kind, index);
}
void FrugalTextStyle::RemoveParent(iInheritableStyle& parent) { Edit().RemoveParent(parent); }
void FrugalTextStyle::RemoveParentOfKind(int kind) { Edit().RemoveParentOfKind(kind); }

// Skipping at once puts the iterator on the first usable entry, or at the end if there is none.
FrugalTextStyleIterator::FrugalTextStyleIterator(Entries entries) : m_entries(std::move(entries)) { SkipUnused(); }

// Stops at the first non-null entry from m_current on, or at the size of the list. With entries
// {null, A, null, B} the walk starts at 1, Next() goes to 3, and the one after that to 4, the end.
void FrugalTextStyleIterator::SkipUnused() {
    while (m_current < m_entries.size() && !m_entries[m_current]) ++m_current;
}

// At the end the index stays put, so further calls do no harm to IsValid() or Current().
void FrugalTextStyleIterator::Next() {
    if (m_current < m_entries.size()) ++m_current;
    SkipUnused();
}

// Null once the walk is over. The entry keeps ownership of the style.
iTextStyle* FrugalTextStyleIterator::Current() const {
    return m_current < m_entries.size() ? m_entries[m_current].get() : nullptr;
}

// The range test is enough, because the constructor and Next() both finish with SkipUnused(): an
// index within the list is on a non-null entry.
bool FrugalTextStyleIterator::IsValid() const { return m_current < m_entries.size(); }

}  // namespace kzr::Layout
