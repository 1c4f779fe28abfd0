/*
 * Implements a paragraph style that keeps values of its own and, for anything it does not set,
 * answers with the value of a parent or of the manager's default style. A 64-bit presence mask
 * shared by the text and paragraph sides records which codes are set here. Getters test the mask
 * and, when the bit is clear, look up a source style; setters mark the bit and store the value.
 * Interning, copying and writing are built on this split between resolved values and own values,
 * so stored data and mask must change together.
 */
#include "Layout/Style/InheritableParagraphStyle.h"

#include "Common/Exception.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Style/FrugalStyleManager.h"
#include "Layout/Style/InheritableTextStyle.h"
#include "Layout/Style/ParagraphStyleHash.h"
#include "Layout/Style/StyleValueReaders.h"

namespace kzr::Layout {

namespace {

using namespace ParagraphPropertyId;
namespace PC = ParagraphCode;

// The property id under which parents arrive when a style is read. SetProperty and
// GetSubProperties take it out before the base class sees it.
constexpr UInt16 kBasesId = 10;

// The text flag bits each flag-word code groups.
struct FlagGroup {
    // A presence code, that is a bit position in the mask, not a mask itself.
    UInt32 code;
    // The bits of the text flag word that this code owns. They are replaced together, so a code
    // may cover several bits.
    UInt32 bits;
};
// A group is the unit of inheritance. kCaps covers both kAllCaps and kSmallCaps, so a style that
// sets all caps over a small caps parent ends with all caps alone, not with both bits.
constexpr FlagGroup kFlagGroups[] = {
    {TextCode::kBold, TextFlags::kBold},
    {TextCode::kCaps, TextFlags::kAllCaps | TextFlags::kSmallCaps},
    {TextCode::kContextualAlternates, TextFlags::kContextualAlternates},
    {TextCode::kFlowDirection, TextFlags::kFlowMask},
    {TextCode::kItalic, TextFlags::kItalic},
    {TextCode::kKerning, TextFlags::kKerning},
    {TextCode::kLigatures, TextFlags::kStandardLigatures | TextFlags::kContextualLigatures |
                               TextFlags::kHistoricalLigatures | TextFlags::kDiscretionaryLigatures},
    {TextCode::kRightToLeft, TextFlags::kRightToLeft},
    {TextCode::kStrikeThrough, TextFlags::kStrikeThrough | TextFlags::kDoubleStrikeThrough},
    {TextCode::kScript, TextFlags::kSuperScript | TextFlags::kSubScript},
};

// Code 3 gives 8. The code must be below 64, because a wider shift is undefined; functions that
// take a code at run time mask it with 63 first.
constexpr UInt64 Bit(UInt32 code) { return UInt64{1} << code; }

// Codes whose properties live in the paragraph flag word.
constexpr UInt64 kParagraphFlagCodes = Bit(PC::kDisplayRtl) | Bit(PC::kKeepLinesTogether) |
                                       Bit(PC::kKeepWithNext) | Bit(PC::kShouldSkipLineNumbering) |
                                       Bit(PC::kSpaceAfter) | Bit(PC::kSpaceAfterPercentOrLines) |
                                       Bit(PC::kSpaceAfterAuto) | Bit(PC::kSpaceBefore) |
                                       Bit(PC::kSpaceBeforePercentOrLines) | Bit(PC::kSpaceBeforeAuto) |
                                       Bit(PC::kSuppressAutoHyphens);

}  // namespace

// Construction -----------------------------------------------------------------

InheritableParagraphStyle::InheritableParagraphStyle(iStyleManager* manager) : InheritableStyle(manager) {}

// The parents are linked before any value is compared, because the getters used below resolve
// through them. With a parent start indent of 36, a source that also answers 36 stores nothing and
// keeps inheriting, while a source that answers 18 stores 18 and marks the code. Linking the
// parents later would measure the differences against the default style instead.
InheritableParagraphStyle::InheritableParagraphStyle(iStyleManager* manager, const iParagraphStyle& source)
    : InheritableStyle(manager) {
    // A source without an inheritable view brings no parents, so its values are compared with the
    // manager's default style, or with this style's initial values when there is no manager.
    if (const iInheritableStyle* view = source.AsInheritable()) {
        CopyParentsFrom(*view);
        m_primary_parent = view->GetParent(kPrimaryParent);
    }
    SetName(source.GetName());

    // Text: each value that the parents do not already give.
#define KZR_TEXT_DIFFERENCE(getter, setter, type, code) \
    if (!(getter() == source.getter())) setter(source.getter());
    // Each getter on the left runs on this style and resolves, so a code is marked only where the
    // inherited answer would be different.
    KZR_TEXT_STYLE_VALUE_OPERATIONS(KZR_TEXT_DIFFERENCE)
#undef KZR_TEXT_DIFFERENCE
    if (GetFontFace() != source.GetFontFace() && !source.GetFontFace().empty()) SetFontFace(source.GetFontFace());
    // Either pointer may be null. A source border is stored when nothing is resolved here or when
    // the resolved border has other values.
    const iBorder* own_border = GetTextBorder();
    const iBorder* source_border = source.GetTextBorder();
    if (source_border && (!own_border || !own_border->SameValues(*source_border))) SetTextBorder(*source_border);
    // These two switches have no presence code, so there is no inherited value to compare with and
    // they are stored unconditionally through the base class.
    SimpleParagraphStyle::SetUsePreciseAscender(source.GetUsePreciseAscender());
    SimpleParagraphStyle::SetUsePreciseDescender(source.GetUsePreciseDescender());

    // Paragraph: the same, in the binding order and groups.
#define KZR_PARAGRAPH_DIFFERENCE(Name) \
    if (!(Get##Name() == source.Get##Name())) Set##Name(source.Get##Name());
    KZR_PARAGRAPH_DIFFERENCE(SpaceAfter)
    KZR_PARAGRAPH_DIFFERENCE(SpaceAfterAuto)
    KZR_PARAGRAPH_DIFFERENCE(SpaceAfterLines)
    KZR_PARAGRAPH_DIFFERENCE(SpaceAfterPercent)
    KZR_PARAGRAPH_DIFFERENCE(SpaceBefore)
    KZR_PARAGRAPH_DIFFERENCE(SpaceBeforeAuto)
    KZR_PARAGRAPH_DIFFERENCE(SpaceBeforeLines)
    KZR_PARAGRAPH_DIFFERENCE(SpaceBeforePercent)
    KZR_PARAGRAPH_DIFFERENCE(StartIndent)
    KZR_PARAGRAPH_DIFFERENCE(EndIndent)
    KZR_PARAGRAPH_DIFFERENCE(TextIndent)
    KZR_PARAGRAPH_DIFFERENCE(TextIndentChar)
    KZR_PARAGRAPH_DIFFERENCE(Background)
    KZR_PARAGRAPH_DIFFERENCE(OutlineLevel)
    KZR_PARAGRAPH_DIFFERENCE(LineBreakingRule)
    KZR_PARAGRAPH_DIFFERENCE(Justification)
    if (HasBorders() != source.HasBorders() ||
        (source.HasBorders() && !GetBorders().SameValues(source.GetBorders())))
        SetBorders(source.GetBorders());
    KZR_PARAGRAPH_DIFFERENCE(DefaultTabStop)
    KZR_PARAGRAPH_DIFFERENCE(SpacesPerTab)
    KZR_PARAGRAPH_DIFFERENCE(StackingDirection)
    if (GetLineHeightMultiple() != source.GetLineHeightMultiple() ||
        GetLineHeightExactly() != source.GetLineHeightExactly() ||
        GetLineHeightAtLeast() != source.GetLineHeightAtLeast() ||
        GetLineHeightMode() != source.GetLineHeightMode()) {
        // Exactly, at least and mode share one presence code. As soon as one of them is set here
        // the other two stop resolving to the parent, so a difference in any of them stores all of
        // them. Mode goes last, so the value setters before it cannot have the final say on it.
        SetLineHeightMultiple(source.GetLineHeightMultiple());
        SetLineHeightExactly(source.GetLineHeightExactly());
        SetLineHeightAtLeast(source.GetLineHeightAtLeast());
        SetLineHeightMode(source.GetLineHeightMode());
    }
    {
        // The lists are equal only with the same count and equal stops at each position. Different
        // counts skip the loop, so it never indexes past the shorter list. Two empty lists count
        // as the same and leave the code inherited.
        const TabStopsView own = GetTabStops(), theirs = source.GetTabStops();
        bool same = own.m_count == theirs.m_count;
        for (UInt32 i = 0; same && i < own.m_count; ++i) same = own.m_tabs[i].Equals(theirs.m_tabs[i]);
        if (!same) SetTabStops(theirs);
    }
    KZR_PARAGRAPH_DIFFERENCE(ShouldSkipLineNumbering)
    KZR_PARAGRAPH_DIFFERENCE(DisplayRtl)
    KZR_PARAGRAPH_DIFFERENCE(KeepWithNext)
    KZR_PARAGRAPH_DIFFERENCE(KeepLinesTogether)
    if (GetOrphanLineLimit() != source.GetOrphanLineLimit() || GetWidowLineLimit() != source.GetWidowLineLimit()) {
        // The two limits have separate codes but are stored as a pair. With inherited limits of 2
        // and 2 and a source of 3 and 2, both codes become set here, and the widow limit no longer
        // follows the parent although its value is the same.
        SetOrphanLineLimit(source.GetOrphanLineLimit());
        SetWidowLineLimit(source.GetWidowLineLimit());
    }
    // AdjustRightIndent and LineAngle have no override in this class, so they are compared and
    // stored by the base accessors without the presence handling the neighbouring properties get.
    KZR_PARAGRAPH_DIFFERENCE(AdjustRightIndent)
    KZR_PARAGRAPH_DIFFERENCE(PageBreakBefore)
    KZR_PARAGRAPH_DIFFERENCE(LineAngle)
    KZR_PARAGRAPH_DIFFERENCE(SuppressAutoHyphens)
#undef KZR_PARAGRAPH_DIFFERENCE
}

InheritableParagraphStyle::~InheritableParagraphStyle() = default;

// Takes the concrete class rather than the interface, so the inheritance state and the stored
// values can be assigned directly. CopyFrom instead replays the set properties through the
// setters.
void InheritableParagraphStyle::AssignContent(const InheritableParagraphStyle& other) {
    if (&other == this) return;
    AssignInheritance(other);
    SimpleParagraphStyle::operator=(other);
}

// Views ------------------------------------------------------------------------

bool InheritableParagraphStyle::IsSetHere(UInt32 code) const { return (m_presence & Bit(code & 63)) != 0; }
// The class has two separate bases, so the inheritable view and the style view of one object may
// have different addresses. The implicit conversion from this adjusts the pointer; switch views
// through these methods, not by casting one interface pointer to the other.
const iTextStyle* InheritableParagraphStyle::AsTextStyle() const { return this; }
iTextStyle* InheritableParagraphStyle::AsTextStyle() { return this; }
const iParagraphStyle* InheritableParagraphStyle::AsParagraphStyle() const { return this; }
iParagraphStyle* InheritableParagraphStyle::AsParagraphStyle() { return this; }
const iInheritableStyle* InheritableParagraphStyle::AsInheritable() const { return this; }
iInheritableStyle* InheritableParagraphStyle::AsInheritable() { return this; }

// Lays this style's set flag groups over a word that comes from further up the chain. If the word
// has bold and italic, and only kBold is set here with bold off, the result loses bold and keeps
// italic.
UInt32 InheritableParagraphStyle::ApplyOwnFlags(UInt32 word) const {
    const UInt32 own = m_text_style.GetFlags();
    // The precise switches have no code: always this style's own.
    constexpr UInt32 precise = TextFlags::kUsePreciseAscender | TextFlags::kUsePreciseDescender;
    word = (word & ~precise) | (own & precise);
    // The bits of a group are cleared before the own ones are added, so a value of off set here
    // overrides an inherited on. A plain OR could only switch flags on.
    for (const FlagGroup& g : kFlagGroups)
        if (IsSetHere(g.code)) word = (word & ~g.bits) | (own & g.bits);
    return word;
}

// Only the presence bit goes; the stored value remains. Getters ignore it as long as a source
// style exists, and fall back to it when there is neither a defining parent nor a manager.
void InheritableParagraphStyle::ClearProperty(UInt32 code) { m_presence &= ~Bit(code & 63); }
void InheritableParagraphStyle::ClearProperties(UInt64 mask) { m_presence &= ~mask; }

// Finds where an unset text value comes from, first the defining style in the parent chain and
// then the manager's default. On null the caller reads its own storage, which is how the recursion
// of getters ends.
const iTextStyle* InheritableParagraphStyle::TextSourceOf(UInt32 code) const {
    const iInheritableStyle* defining = FindDefiningStyle(code);
    if (defining && defining != this) return defining->AsTextStyle();
    if (!defining && m_manager) {
        const iTextStyle* fallback = &m_manager->GetDefaultTextStyle();
        // When this style is itself the default, returning it would make its getter call itself
        // without end.
        if (fallback != this) return fallback;
    }
    return nullptr;
}

// Works like TextSourceOf but needs a paragraph view of the result, since the parents may include
// styles that have only a text side.
const iParagraphStyle* InheritableParagraphStyle::SourceOf(UInt32 code) const {
    const iInheritableStyle* defining = FindDefiningStyle(code);
    if (defining && defining != this) {
        // A text style among the parents cannot define a paragraph code.
        if (const iParagraphStyle* p = defining->AsParagraphStyle()) return p;
        // Cleared so that the next test goes on to the manager's default instead of ending with
        // this style's own value.
        defining = nullptr;
    }
    if (!defining && m_manager) {
        const iParagraphStyle* fallback = &m_manager->GetDefaultParagraphStyle();
        if (fallback != this) return fallback;
    }
    return nullptr;
}

// Text side ----------------------------------------------------------------------

#define KZR_INHERITABLE_TEXT(getter, setter, type, code)                        \
    type InheritableParagraphStyle::getter() const {                           \
        if (!IsSetHere(code))                                                   \
            if (const iTextStyle* source = TextSourceOf(code)) return source->getter(); \
        return m_text_style.getter();                                           \
    }                                                                           \
    iTextStyle& InheritableParagraphStyle::setter(type value) {                 \
        MarkSet(code);                                                          \
        m_text_style.setter(value);                                             \
        return *this;                                                           \
    }
// Expands to one getter and one setter for each text value. Both sides use m_text_style directly,
// and the getter calls the source through its virtual getter, so the source applies its own
// resolution.
KZR_TEXT_STYLE_VALUE_OPERATIONS(KZR_INHERITABLE_TEXT)
#undef KZR_INHERITABLE_TEXT

iBorder* InheritableParagraphStyle::GetTextBorderForWrite() {
    MarkSet(TextCode::kTextBorder);
    return m_text_style.GetTextBorderForWrite();
}

const iBorder* InheritableParagraphStyle::GetTextBorder() const {
    if (!IsSetHere(TextCode::kTextBorder))
        if (const iTextStyle* source = TextSourceOf(TextCode::kTextBorder)) return source->GetTextBorder();
    // Can be null when no border was stored, so callers have to test the result.
    return m_text_style.GetTextBorder();
}

iTextStyle& InheritableParagraphStyle::SetTextBorder(const iBorder& border) {
    MarkSet(TextCode::kTextBorder);
    m_text_style.SetTextBorder(border);
    return *this;
}

StringRef InheritableParagraphStyle::GetFontFace() const {
    if (!IsSetHere(TextCode::kFontFace))
        if (const iTextStyle* source = TextSourceOf(TextCode::kFontFace)) return source->GetFontFace();
    return m_text_style.GetFontFace();
}

iTextStyle& InheritableParagraphStyle::SetFontFace(StringRef face) {
    // Checked first: a refused face must not leave the code claiming a face
    // this style does not have.
    SimpleParagraphStyle::SetFontFace(face);
    // An exception from the base setter skips this line, and the face stays inherited.
    MarkSet(TextCode::kFontFace);
    return *this;
}

// Flags are inherited group by group, so one source style is not enough to answer for the word.
// When every flag code is set here the own word is complete and the chain is not walked.
UInt32 InheritableParagraphStyle::GetFlags() const {
    if ((m_presence & TextCode::kFlagCodes) == TextCode::kFlagCodes) return m_text_style.GetFlags();
    const iTextStyle* fallback = m_manager ? &m_manager->GetDefaultTextStyle() : nullptr;
    // The merge starts from the default's word, so groups that nobody in the chain sets keep the
    // default's bits. The own word is the start when there is no manager or this style is the
    // default.
    const UInt32 base = (fallback && fallback != this) ? fallback->GetFlags() : m_text_style.GetFlags();
    return MergeFlags(base);
}

// Paragraph side ---------------------------------------------------------------

#define KZR_INHERITABLE_GETTER(type, Name, code)                                \
    type InheritableParagraphStyle::Get##Name() const {                        \
        if (!IsSetHere(code))                                                   \
            if (const iParagraphStyle* source = SourceOf(code)) return source->Get##Name(); \
        return SimpleParagraphStyle::Get##Name();                               \
    }
// The base setter is called by its qualified name; an unqualified call would be virtual and come
// back to this override.
#define KZR_INHERITABLE_SETTER(type, Name, code)                                \
    iParagraphStyle& InheritableParagraphStyle::Set##Name(type value) {        \
        MarkSet(code);                                                          \
        return SimpleParagraphStyle::Set##Name(value);                          \
    }
#define KZR_INHERITABLE_PAIR(type, Name, code) \
    KZR_INHERITABLE_GETTER(type, Name, code)   \
    KZR_INHERITABLE_SETTER(type, Name, code)

// Some properties share a code: lines and percent for each spacing side, and exactly, at least and
// mode for line height. Setting one makes the others answer from this style's storage too. If a
// parent has an exact height of 12 and only the mode is set here, GetLineHeightExactly returns the
// stored value and not the parent's 12. Code that sets one member of a group should set the rest
// as well.
KZR_INHERITABLE_PAIR(double, SpaceAfterPercent, PC::kSpaceAfterPercentOrLines)
KZR_INHERITABLE_PAIR(double, SpaceBeforePercent, PC::kSpaceBeforePercentOrLines)
KZR_INHERITABLE_PAIR(double, StartIndent, PC::kStartIndent)
KZR_INHERITABLE_PAIR(double, EndIndent, PC::kEndIndent)
KZR_INHERITABLE_PAIR(double, TextIndent, PC::kTextIndent)
KZR_INHERITABLE_PAIR(double, TextIndentChar, PC::kTextIndentChar)
KZR_INHERITABLE_PAIR(double, SpaceBefore, PC::kSpaceBefore)
KZR_INHERITABLE_PAIR(bool, SpaceBeforeAuto, PC::kSpaceBeforeAuto)
KZR_INHERITABLE_PAIR(bool, SpaceAfterAuto, PC::kSpaceAfterAuto)
KZR_INHERITABLE_PAIR(UInt32, SpaceBeforeLines, PC::kSpaceBeforePercentOrLines)
KZR_INHERITABLE_PAIR(UInt32, SpaceAfterLines, PC::kSpaceAfterPercentOrLines)
KZR_INHERITABLE_PAIR(UInt32, Background, PC::kBackground)
KZR_INHERITABLE_PAIR(Int32, OutlineLevel, PC::kOutlineLevel)
KZR_INHERITABLE_PAIR(double, SpaceAfter, PC::kSpaceAfter)
KZR_INHERITABLE_PAIR(Int32, LineBreakingRule, PC::kLineBreakingRule)
KZR_INHERITABLE_PAIR(UInt8, Justification, PC::kJustification)
KZR_INHERITABLE_PAIR(double, DefaultTabStop, PC::kDefaultTabStop)
KZR_INHERITABLE_PAIR(UInt32, SpacesPerTab, PC::kSpacesPerTab)
KZR_INHERITABLE_PAIR(UInt8, StackingDirection, PC::kStackingDirection)
KZR_INHERITABLE_PAIR(double, LineHeightMultiple, PC::kLineHeightMultiple)
KZR_INHERITABLE_PAIR(double, LineHeightExactly, PC::kLineHeight)
KZR_INHERITABLE_PAIR(double, LineHeightAtLeast, PC::kLineHeight)
KZR_INHERITABLE_PAIR(Int32, LineHeightMode, PC::kLineHeight)
KZR_INHERITABLE_PAIR(bool, ShouldSkipLineNumbering, PC::kShouldSkipLineNumbering)
KZR_INHERITABLE_PAIR(bool, DisplayRtl, PC::kDisplayRtl)
KZR_INHERITABLE_PAIR(bool, KeepWithNext, PC::kKeepWithNext)
KZR_INHERITABLE_PAIR(bool, KeepLinesTogether, PC::kKeepLinesTogether)
KZR_INHERITABLE_PAIR(UInt32, OrphanLineLimit, PC::kOrphanLineLimit)
KZR_INHERITABLE_PAIR(UInt32, WidowLineLimit, PC::kWidowLineLimit)
KZR_INHERITABLE_PAIR(bool, PageBreakBefore, PC::kPageBreakBefore)
KZR_INHERITABLE_PAIR(bool, SuppressAutoHyphens, PC::kSuppressAutoHyphens)
KZR_INHERITABLE_GETTER(double, LineHeight, PC::kLineHeight)
KZR_INHERITABLE_GETTER(TabStopsView, TabStops, PC::kTabStops)
KZR_INHERITABLE_GETTER(const iBoxBorder&, Borders, PC::kBorders)
KZR_INHERITABLE_SETTER(const iBoxBorder&, Borders, PC::kBorders)
KZR_INHERITABLE_SETTER(TabStopsView, TabStops, PC::kTabStops)
#undef KZR_INHERITABLE_PAIR
#undef KZR_INHERITABLE_SETTER
#undef KZR_INHERITABLE_GETTER

bool InheritableParagraphStyle::HasBorders() const {
    // Resolves by the same code as GetBorders, so both answers come from the same style.
    if (!IsSetHere(PC::kBorders))
        if (const iParagraphStyle* source = SourceOf(PC::kBorders)) return source->HasBorders();
    return m_has_borders;
}

// Copy on write: the caller may change only part of the borders, so the inherited ones are first
// copied into this style. The parent is not modified.
iBoxBorder& InheritableParagraphStyle::GetBordersForWrite() {
    if (!IsSetHere(PC::kBorders)) {
        // The source has to be looked up before MarkSet, because once the code is set here this
        // style counts as the one that defines it. The base SetBorders is used for the copy, and
        // the mark follows for both branches.
        const iParagraphStyle* source = SourceOf(PC::kBorders);
        if (source && source->HasBorders()) SimpleParagraphStyle::SetBorders(source->GetBorders());
    }
    MarkSet(PC::kBorders);
    return SimpleParagraphStyle::GetBordersForWrite();
}

// With inherited stops at 36 and 72, adding one at 108 gives this style a list of all three and
// leaves the parent's list alone. Without the copy, marking the code would hide the first two.
iParagraphStyle& InheritableParagraphStyle::AddTab(const Tab& tab) {
    if (!IsSetHere(PC::kTabStops)) {
        // The inherited stops become this style's own before one is added.
        const TabStopsView inherited = GetTabStops();
        if (inherited.m_count != 0) SimpleParagraphStyle::SetTabStops(inherited);
    }
    MarkSet(PC::kTabStops);
    return SimpleParagraphStyle::AddTab(tab);
}

Tab InheritableParagraphStyle::NextTabStop(Int32 position) const {
    // The list and the default interval are resolved separately, so the stops may come from a
    // parent while the interval comes from the default style.
    return NextTabStopIn(GetTabStops(), GetDefaultTabStop(), position);
}

Tab* InheritableParagraphStyle::AppendTab() {
    // A list read element by element starts this style's own list.
    if (!IsSetHere(PC::kTabStops)) SimpleParagraphStyle::SetTabStops(TabStopsView{});
    // The mark also stops the next call from emptying the list again. Reading three stops clears
    // once and appends three times, whereas AddTab would keep the inherited ones.
    MarkSet(PC::kTabStops);
    return SimpleParagraphStyle::AppendTab();
}

// Settable properties ---------------------------------------------------------

bool InheritableParagraphStyle::SetProperty(UInt16 id, const PropertyValue& value, Int32 index) {
    // A string names a parent. A negative index means the end of the list, so with two parents -1
    // becomes place 2; other indexes are used as given.
    if (id == kBasesId) {
        if (value.GetKind() == PropertyValue::eString)
            SetParentFromName(index < 0 ? static_cast<UInt32>(GetParents().count) : static_cast<UInt32>(index),
                              value.AsString());
        // The id is reported as handled even when the value is not a string, so it does not reach
        // the base class.
        return true;
    }
    return SimpleParagraphStyle::SetProperty(id, value, index);
}

iSettableProperties* InheritableParagraphStyle::GetSubProperties(UInt16 id, Int32 index) {
    if (id != kBasesId) return SimpleParagraphStyle::GetSubProperties(id, index);
    // Without a manager no style can be made, and null tells the caller there is nothing to fill.
    if (!m_manager) return nullptr;
    StyleHandle made = m_manager->NewParagraphStyle();
    iParagraphStyle* style = made.ParagraphStyle();
    iInheritableStyle* view = style ? style->AsInheritable() : nullptr;
    if (!view) return nullptr;
    const UInt32 at = index < 0 ? GetParents().count : static_cast<UInt32>(index);
    // The new style is linked as a secondary parent while still empty, and the caller then fills
    // it through the returned pointer. Once the local handle is gone, that pointer relies on this
    // link.
    AddParent(*view, kSecondaryParent, at);
    return style;
}

// Copies -----------------------------------------------------------------------

iParagraphStyle& InheritableParagraphStyle::CopyFrom(const iParagraphStyle& other) {
    if (&other == this) return *this;
    ClearParents();
    if (const iInheritableStyle* view = other.AsInheritable()) {
        CopyParentsFrom(*view);
        m_primary_parent = view->GetParent(kPrimaryParent);
    }
    // The stored values are reset as well as the mask, because CopySetProperties leaves out some
    // cases, such as a percent of zero, and counts on the initial value being there.
    m_text_style.Reset();
    ResetParagraphValues();
    // Has to come before CopySetProperties, whose setters mark each copied code again.
    m_presence = 0;
    CopySetProperties(other);
    return *this;
}

// Clears nothing itself. Called alone, it lays the set properties of other over this style, and
// codes set only here stay as they are; CopyFrom does the clearing first.
void InheritableParagraphStyle::CopySetProperties(const iParagraphStyle& o) {
#define KZR_COPY_SET_TEXT(getter, setter, type, code) \
    if (o.IsSetHere(code)) setter(o.getter());
    KZR_TEXT_STYLE_VALUE_OPERATIONS(KZR_COPY_SET_TEXT)
#undef KZR_COPY_SET_TEXT
    if (o.IsSetHere(TextCode::kFontFace) && !o.GetFontFace().empty()) SetFontFace(o.GetFontFace());
    // A code that is set with a null border copies nothing and is not marked here.
    if (o.IsSetHere(TextCode::kTextBorder))
        if (const iBorder* border = o.GetTextBorder()) SetTextBorder(*border);

    if (o.IsSetHere(PC::kSpaceAfter)) SetSpaceAfter(o.GetSpaceAfter());
    if (o.IsSetHere(PC::kSpaceAfterPercentOrLines)) {
        SetSpaceAfterLines(o.GetSpaceAfterLines());
        if (o.GetSpaceAfterPercent() > 0) SetSpaceAfterPercent(o.GetSpaceAfterPercent());
    }
    if (o.IsSetHere(PC::kSpaceAfterAuto)) SetSpaceAfterAuto(o.GetSpaceAfterAuto());
    if (o.IsSetHere(PC::kSpaceBefore)) SetSpaceBefore(o.GetSpaceBefore());
    if (o.IsSetHere(PC::kSpaceBeforePercentOrLines)) {
        SetSpaceBeforeLines(o.GetSpaceBeforeLines());
        if (o.GetSpaceBeforePercent() > 0) SetSpaceBeforePercent(o.GetSpaceBeforePercent());
    }
    if (o.IsSetHere(PC::kSpaceBeforeAuto)) SetSpaceBeforeAuto(o.GetSpaceBeforeAuto());
    if (o.IsSetHere(PC::kStartIndent)) SetStartIndent(o.GetStartIndent());
    if (o.IsSetHere(PC::kEndIndent)) SetEndIndent(o.GetEndIndent());
    if (o.IsSetHere(PC::kTextIndent)) SetTextIndent(o.GetTextIndent());
    if (o.IsSetHere(PC::kTextIndentChar)) SetTextIndentChar(o.GetTextIndentChar());
    if (o.IsSetHere(PC::kBackground)) SetBackground(o.GetBackground());
    if (o.IsSetHere(PC::kLineBreakingRule)) SetLineBreakingRule(o.GetLineBreakingRule());
    if (o.IsSetHere(PC::kJustification)) SetJustification(o.GetJustification());
    if (o.IsSetHere(PC::kBorders) && (o.HasBorders() || m_has_borders)) SetBorders(o.GetBorders());
    if (o.IsSetHere(PC::kDefaultTabStop)) SetDefaultTabStop(o.GetDefaultTabStop());
    if (o.IsSetHere(PC::kSpacesPerTab)) SetSpacesPerTab(o.GetSpacesPerTab());
    if (o.IsSetHere(PC::kStackingDirection)) SetStackingDirection(o.GetStackingDirection());
    if (o.IsSetHere(PC::kLineHeightMultiple)) SetLineHeightMultiple(o.GetLineHeightMultiple());
    // The single line height code stands for three values, so all three are copied; copying fewer
    // would leave the others at this style's stored values.
    if (o.IsSetHere(PC::kLineHeight)) {
        SetLineHeightExactly(o.GetLineHeightExactly());
        SetLineHeightAtLeast(o.GetLineHeightAtLeast());
        SetLineHeightMode(o.GetLineHeightMode());
    }
    if (o.IsSetHere(PC::kTabStops)) SetTabStops(o.GetTabStops());
    if (o.IsSetHere(PC::kShouldSkipLineNumbering)) SetShouldSkipLineNumbering(o.GetShouldSkipLineNumbering());
    if (o.IsSetHere(PC::kDisplayRtl)) SetDisplayRtl(o.GetDisplayRtl());
    if (o.IsSetHere(PC::kKeepWithNext)) SetKeepWithNext(o.GetKeepWithNext());
    if (o.IsSetHere(PC::kKeepLinesTogether)) SetKeepLinesTogether(o.GetKeepLinesTogether());
    if (o.IsSetHere(PC::kOrphanLineLimit)) SetOrphanLineLimit(o.GetOrphanLineLimit());
    if (o.IsSetHere(PC::kWidowLineLimit)) SetWidowLineLimit(o.GetWidowLineLimit());
    if (o.IsSetHere(PC::kOutlineLevel)) SetOutlineLevel(o.GetOutlineLevel());
    if (o.IsSetHere(PC::kPageBreakBefore)) SetPageBreakBefore(o.GetPageBreakBefore());
    if (o.IsSetHere(PC::kSuppressAutoHyphens)) SetSuppressAutoHyphens(o.GetSuppressAutoHyphens());
}

// Writing ----------------------------------------------------------------------

void InheritableParagraphStyle::WriteProperties(iTreeSerializer& serializer, UInt32 options) const {
    // The parents come before the own entries. A style without parents leaves them out unless kAll
    // asks for complete output.
    if (HasParents() || (options & StyleWrite::kAll)) WriteParents(serializer);
    WriteOwnEntries(serializer, options);
}

UInt32 InheritableParagraphStyle::GetHash() const { return HashInheritableParagraphStyle(*this); }

void InheritableParagraphStyle::WriteOwnEntries(iTreeSerializer& serializer, UInt32 flags) const {
    WriteOwnTextEntries(serializer, flags);
    WriteOwnParagraphEntries(serializer, flags, false);
}

void InheritableParagraphStyle::WriteHashEntries(iTreeSerializer& serializer, UInt32 flags) const {
    // Forces the compact form and drops nulls, so the caller's choice of either does not alter the
    // entries. With kAll as 0x1 and kCompactFlags as 0x10, flags of 0x1 and 0x11 both become 0x10.
    WriteOwnTextEntries(serializer, (flags | StyleWrite::kCompactFlags) & ~StyleWrite::kAll);
    WriteOwnParagraphEntries(serializer, (flags | StyleWrite::kCompactFlags) & ~StyleWrite::kAll, true);
}

void InheritableParagraphStyle::WriteOwnTextEntries(iTreeSerializer& serializer, UInt32 flags) const {
    // The text part is written as an inheritable text style with the same
    // own values and codes writes it.
    InheritableTextStyle text(m_manager);
    // Copies only the stored values into the temporary style. Its presence is still empty at this
    // point and is supplied by the next line.
    static_cast<SimpleTextStyle&>(text) = m_text_style;
    // The mask also holds paragraph codes, which must not reach a text style, so only the text
    // codes are passed on.
    text.SetOwnPresence(m_presence & TextCode::kAllCodes);
    text.WriteOwnProperties(serializer, flags);
}

// Reads go through qualified base getters so that the stored values are written and not the
// resolved ones; a virtual call could answer with a parent's value.
void InheritableParagraphStyle::WriteOwnParagraphEntries(iTreeSerializer& s, UInt32 flags, bool hash_form) const {
    const bool all = (flags & StyleWrite::kAll) != 0 && !hash_form;
    const bool compact = (flags & StyleWrite::kCompactFlags) != 0;
    // Returns true when the entry is to be skipped, after writing a null in its place if all
    // entries were asked for. Codes shared by several ids are tested once for each id, so an unset
    // kLineHeight yields three nulls.
    auto absent = [&](UInt32 code, UInt16 id) {
        if (IsSetHere(code)) return false;
        if (all) s.PutNullAtIndex(id);
        return true;
    };
// The PC names are presence codes and the bare names are property ids from ParagraphPropertyId.
// Many names exist in both sets, so keep the order of the arguments: code first, then id.
#define KZR_OWN_ENTRY(code, id, put, value) \
    if (!absent(code, id)) s.put(id, value);

    if (!compact) {
        KZR_OWN_ENTRY(PC::kDisplayRtl, kDisplayRtl, PutBoolAtIndex, SimpleParagraphStyle::GetDisplayRtl())
        KZR_OWN_ENTRY(PC::kKeepWithNext, kKeepWithNext, PutBoolAtIndex, SimpleParagraphStyle::GetKeepWithNext())
        KZR_OWN_ENTRY(PC::kPageBreakBefore, kPageBreakBefore, PutBoolAtIndex, SimpleParagraphStyle::GetPageBreakBefore())
        KZR_OWN_ENTRY(PC::kKeepLinesTogether, kKeepLinesTogether, PutBoolAtIndex, SimpleParagraphStyle::GetKeepLinesTogether())
        KZR_OWN_ENTRY(PC::kShouldSkipLineNumbering, kShouldSkipLineNumbering, PutBoolAtIndex,
                      SimpleParagraphStyle::GetShouldSkipLineNumbering())
        KZR_OWN_ENTRY(PC::kSuppressAutoHyphens, kSuppressAutoHyphens, PutBoolAtIndex, SimpleParagraphStyle::GetSuppressAutoHyphens())
    } else if (m_presence & kParagraphFlagCodes) {
        // One set code from the group is enough to write the whole word, once, instead of the
        // separate booleans. A style that sets only SpaceAfter writes this word and also its
        // SpaceAfter entry below. If no code of the group is set there is no entry, not even a
        // null under kAll.
        s.PutUInt32(StringRef(), m_paragraph_flags);
    }
    // Normal writing and hashing share this sequence, so adding or moving an entry changes the
    // output of both.
    KZR_OWN_ENTRY(PC::kBackground, kBackground, PutUInt32AtIndex, SimpleParagraphStyle::GetBackground())
    KZR_OWN_ENTRY(PC::kSpaceAfter, kSpaceAfter, PutDoubleAtIndex, SimpleParagraphStyle::GetSpaceAfter())
    KZR_OWN_ENTRY(PC::kSpaceAfterAuto, kSpaceAfterAuto, PutBoolAtIndex, SimpleParagraphStyle::GetSpaceAfterAuto())
    KZR_OWN_ENTRY(PC::kSpaceAfterPercentOrLines, kSpaceAfterLines, PutUInt32AtIndex, SimpleParagraphStyle::GetSpaceAfterLines())
    KZR_OWN_ENTRY(PC::kSpaceAfterPercentOrLines, kSpaceAfterPercent, PutDoubleAtIndex, SimpleParagraphStyle::GetSpaceAfterPercent())
    KZR_OWN_ENTRY(PC::kSpaceBefore, kSpaceBefore, PutDoubleAtIndex, SimpleParagraphStyle::GetSpaceBefore())
    KZR_OWN_ENTRY(PC::kSpaceBeforeAuto, kSpaceBeforeAuto, PutBoolAtIndex, SimpleParagraphStyle::GetSpaceBeforeAuto())
    KZR_OWN_ENTRY(PC::kSpaceBeforePercentOrLines, kSpaceBeforeLines, PutUInt32AtIndex, SimpleParagraphStyle::GetSpaceBeforeLines())
    KZR_OWN_ENTRY(PC::kSpaceBeforePercentOrLines, kSpaceBeforePercent, PutDoubleAtIndex,
                  SimpleParagraphStyle::GetSpaceBeforePercent())
    KZR_OWN_ENTRY(PC::kLineBreakingRule, kLineBreakingRule, PutInt32AtIndex, SimpleParagraphStyle::GetLineBreakingRule())
    KZR_OWN_ENTRY(PC::kJustification, kJustification, PutInt32AtIndex, SimpleParagraphStyle::GetJustification())
    if (!absent(PC::kBorders, kBorders)) WriteParagraphBorders(s, SimpleParagraphStyle::GetBorders(), flags, hash_form);
    KZR_OWN_ENTRY(PC::kDefaultTabStop, kDefaultTabStop, PutDoubleAtIndex, SimpleParagraphStyle::GetDefaultTabStop())
    KZR_OWN_ENTRY(PC::kSpacesPerTab, kSpacesPerTab, PutUInt32AtIndex, SimpleParagraphStyle::GetSpacesPerTab())
    KZR_OWN_ENTRY(PC::kStackingDirection, kStackingDirection, PutInt32AtIndex, SimpleParagraphStyle::GetStackingDirection())
    KZR_OWN_ENTRY(PC::kLineHeightMultiple, kLineHeightMultiple, PutDoubleAtIndex, SimpleParagraphStyle::GetLineHeightMultiple())
    KZR_OWN_ENTRY(PC::kLineHeight, kLineHeightExactly, PutDoubleAtIndex, SimpleParagraphStyle::GetLineHeightExactly())
    KZR_OWN_ENTRY(PC::kLineHeight, kLineHeightAtLeast, PutDoubleAtIndex, SimpleParagraphStyle::GetLineHeightAtLeast())
    KZR_OWN_ENTRY(PC::kLineHeight, kLineHeightMode, PutInt32AtIndex, SimpleParagraphStyle::GetLineHeightMode())
    KZR_OWN_ENTRY(PC::kStartIndent, kStartIndent, PutDoubleAtIndex, SimpleParagraphStyle::GetStartIndent())
    KZR_OWN_ENTRY(PC::kEndIndent, kEndIndent, PutDoubleAtIndex, SimpleParagraphStyle::GetEndIndent())
    KZR_OWN_ENTRY(PC::kTextIndent, kTextIndent, PutDoubleAtIndex, SimpleParagraphStyle::GetTextIndent())
    KZR_OWN_ENTRY(PC::kTextIndentChar, kTextIndentChar, PutDoubleAtIndex, SimpleParagraphStyle::GetTextIndentChar())
    if (!absent(PC::kTabStops, kTabStops))
        WriteParagraphTabStops(s, SimpleParagraphStyle::GetTabStops(), hash_form ? StyleWrite::kCompactFlags : flags);
    KZR_OWN_ENTRY(PC::kOrphanLineLimit, kOrphanLineLimit, PutUInt32AtIndex, SimpleParagraphStyle::GetOrphanLineLimit())
    KZR_OWN_ENTRY(PC::kWidowLineLimit, kWidowLineLimit, PutUInt32AtIndex, SimpleParagraphStyle::GetWidowLineLimit())
    KZR_OWN_ENTRY(PC::kOutlineLevel, kOutlineLevel, PutInt32AtIndex, SimpleParagraphStyle::GetOutlineLevel())
#undef KZR_OWN_ENTRY
}

// The default style -------------------------------------------------------------

DefaultInheritableParagraphStyle::DefaultInheritableParagraphStyle(iStyleManager* manager)
    : InheritableParagraphStyle(manager) {
    // Assigned directly because no setter has run: the initial stored values count as set from the
    // start, and getters do not look for a source.
    m_presence = PC::kAllCodesMask;
}

// Copies values without touching the parents or the mask. The inherited CopyFrom would leave only
// the codes set in other marked, and this style has to keep all of them set to end the chain.
iParagraphStyle& DefaultInheritableParagraphStyle::CopyFrom(const iParagraphStyle& other) {
    if (&other == this) return *this;
    // The text half goes through the iTextStyle version by qualified name, since the virtual
    // paragraph CopyFrom is this very method.
    iTextStyle::CopyFrom(static_cast<const iTextStyle&>(other));
    CopyParagraphValues(*this, other);
    return *this;
}

}  // namespace kzr::Layout
