/*
 * Keeps text properties together with a presence mask that says which of them this style defines.
 * A read whose bit is clear goes through SourceOf to a defining parent, then to the manager's
 * default style. Setters mark the bit and then store through SimpleTextStyle, so code that stores
 * there directly has to mark the group itself. On/off switches share one flag word, and the table
 * below ties presence codes to their bits so that the words of several styles can be layered.
 * Clearing a bit leaves the stored value behind, and it answers again only where no parent or
 * default style does.
 */
#include "Layout/Style/InheritableTextStyle.h"

#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Style/FrugalStyleManager.h"

namespace kzr::Layout {

namespace {

// The flag-word bits of each presence code (0 for codes outside the word).
constexpr UInt32 kTextCodeFlagBits[TextCode::kCount] = {
    TextFlags::kBold,                                             // 0
    TextFlags::kAllCaps | TextFlags::kSmallCaps,                  // 1
    0,                                                            // 2 colour
    TextFlags::kContextualAlternates,                             // 3
    TextFlags::kFlowMask,                                         // 4
    0,                                                            // 5 face
    TextFlags::kItalic,                                           // 6
    TextFlags::kKerning,                                          // 7
    TextFlags::kStandardLigatures | TextFlags::kContextualLigatures | TextFlags::kHistoricalLigatures |
        TextFlags::kDiscretionaryLigatures,                       // 8
    0,                                                            // 9 size
    TextFlags::kRightToLeft,                                      // 10
    0,                                                            // 11 spacing
    TextFlags::kStrikeThrough | TextFlags::kDoubleStrikeThrough,  // 12
    0,                                                            // 13 stroke colour
    0,                                                            // 14 stroke width
    TextFlags::kSuperScript | TextFlags::kSubScript,              // 15
    0, 0, 0, 0, 0, 0, 0, 0,                                       // 16-23
};

// The precise switches belong to no code: never inherited, always the
// style's own, so they count in every word, comparison and hash.
constexpr UInt32 kTextOwnFlagBits = TextFlags::kUsePreciseAscender | TextFlags::kUsePreciseDescender;

// Turns a presence mask into the flag-word bits that this mask vouches for. With only the codes
// for bold (0) and italic (6) set, the result is kBold, kItalic and the two precise switches; an
// empty mask still yields the precise switches.
UInt32 TextFlagBitsOf(UInt64 presence) {
    // Only the set codes: a style sets few of them.
    UInt32 bits = kTextOwnFlagBits;
    // The mask drops bits at or above kCount, which would index past the table. Each round takes
    // the lowest set bit and rest &= rest - 1 removes it: 0b1000001 gives index 0, then 6, then
    // ends. The test for zero also matters because __builtin_ctzll is undefined for 0.
    for (UInt64 rest = presence & ((UInt64{1} << TextCode::kCount) - 1); rest != 0; rest &= rest - 1) {
        bits |= kTextCodeFlagBits[__builtin_ctzll(rest)];
    }
    return bits;
}

}  // namespace

InheritableTextStyle::InheritableTextStyle(iStyleManager* manager) : InheritableStyle(manager) {}

// Compares resolved values, not the source's presence mask: with an inherited size of 12, a source
// size of 12 stays unset here and 14 is set. Each setter changes what the later getters of the
// same group return, so the order within a group matters.
InheritableTextStyle::InheritableTextStyle(iStyleManager* manager, const iTextStyle& source)
    : InheritableStyle(manager) {
    // Parents have to be in place before the first comparison, because the getters of this style
    // resolve through them. A source without an inheritable view adds none, and its values are
    // then measured against the default style.
    if (const iInheritableStyle* view = source.AsInheritable()) CopyParentsFrom(*view);
    if (source.GetFontFace() != GetFontFace()) SetFontFace(source.GetFontFace());
    if (source.GetBold() != GetBold()) SetBold(source.GetBold());
    if (source.GetItalic() != GetItalic()) SetItalic(source.GetItalic());
    if (source.GetAllCaps() != GetAllCaps()) SetAllCaps(source.GetAllCaps());
    // Both caps switches share one presence bit. If the line above has just set all caps, this
    // getter reads the small caps bit stored here and no longer the inherited one, so it must run
    // second and compare afresh.
    if (source.GetSmallCaps() != GetSmallCaps()) SetSmallCaps(source.GetSmallCaps());
    if (source.GetStrikeThrough() != GetStrikeThrough()) SetStrikeThrough(source.GetStrikeThrough());
    // Strike-through is a shared group as well: after the single flag has been set, the double
    // flag compared here is the one stored in this style.
    if (source.GetDoubleStrikeThrough() != GetDoubleStrikeThrough()) {
        SetDoubleStrikeThrough(source.GetDoubleStrikeThrough());
    }
    const TextColor color = source.GetColor();
    const TextColor resolved = GetColor();
    // Two automatic colours count as equal whatever their argb fields hold.
    if ((!color.is_auto || !resolved.is_auto) && color.argb != resolved.argb) SetColor(color);
    if (source.GetSpacingAdjust() != GetSpacingAdjust()) SetSpacingAdjust(source.GetSpacingAdjust());
    if (source.GetXScaling() != GetXScaling()) SetXScaling(source.GetXScaling());
    if (source.GetKerning() != GetKerning()) SetKerning(source.GetKerning());
    // One presence bit covers all four ligature switches, so a difference in one makes the whole
    // group this style's own. All four are therefore copied; setting only the historical one would
    // make the other three answer from bits stored here instead of from the parent.
    if (source.GetStandardLigatures() != GetStandardLigatures() ||
        source.GetContextualLigatures() != GetContextualLigatures() ||
        source.GetHistoricalLigatures() != GetHistoricalLigatures() ||
        source.GetDiscretionaryLigatures() != GetDiscretionaryLigatures()) {
        SetStandardLigatures(source.GetStandardLigatures());
        SetContextualLigatures(source.GetContextualLigatures());
        SetHistoricalLigatures(source.GetHistoricalLigatures());
        SetDiscretionaryLigatures(source.GetDiscretionaryLigatures());
    }
    if (source.GetVerticalPositionAdjustment() != GetVerticalPositionAdjustment()) {
        SetVerticalPositionAdjustment(source.GetVerticalPositionAdjustment());
    }
    if (source.GetFontSize() != GetFontSize()) SetFontSize(source.GetFontSize());
    if (source.GetUnderlineStyle() != GetUnderlineStyle()) SetUnderlineStyle(source.GetUnderlineStyle());
    if (source.GetUnderlineColor() != GetUnderlineColor()) SetUnderlineColor(source.GetUnderlineColor());
    const iBorder* border = source.GetTextBorder();
    const iBorder* own = GetTextBorder();
    // The null test on own comes first, so SameValues is reached only with two real borders. It
    // compares contents, as the two pointers normally lead to different objects.
    if (border && (!own || !border->SameValues(*own))) SetTextBorder(*border);
    if (source.GetTextBackgroundColor() != GetTextBackgroundColor()) {
        SetTextBackgroundColor(source.GetTextBackgroundColor());
    }
    // Subscript and superscript form one group too, so a difference in either copies both.
    if (source.GetSubScript() != GetSubScript() || source.GetSuperScript() != GetSuperScript()) {
        SetSubScript(source.GetSubScript());
        SetSuperScript(source.GetSuperScript());
    }
    if (source.GetTextClass() != GetTextClass()) SetTextClass(source.GetTextClass());
    if (source.GetLocale() != GetLocale()) SetLocale(source.GetLocale());
    if (source.GetContextualAlternates() != GetContextualAlternates()) {
        SetContextualAlternates(source.GetContextualAlternates());
    }
    if (source.GetFlowDirection() != GetFlowDirection()) SetFlowDirection(source.GetFlowDirection());
    if (source.GetRightToLeft() != GetRightToLeft()) SetRightToLeft(source.GetRightToLeft());
    if (source.GetStrokeColor() != GetStrokeColor()) SetStrokeColor(source.GetStrokeColor());
    if (source.GetStrokeWidth() != GetStrokeWidth()) SetStrokeWidth(source.GetStrokeWidth());
    // The precise switches have no presence code. The comparison is with the bit stored here, and
    // setting them leaves the mask unchanged.
    if (source.GetUsePreciseAscender() != GetUsePreciseAscender()) {
        SetUsePreciseAscender(source.GetUsePreciseAscender());
    }
    if (source.GetUsePreciseDescender() != GetUsePreciseDescender()) {
        SetUsePreciseDescender(source.GetUsePreciseDescender());
    }
}

InheritableTextStyle::~InheritableTextStyle() = default;

// Works through the two base classes as a whole instead of going property by property as CopyFrom
// does, so values whose presence bit is clear come along too.
void InheritableTextStyle::AssignContent(const InheritableTextStyle& other) {
    if (this == &other) return;
    AssignInheritance(other);
    AssignValues(other);
}

bool InheritableTextStyle::EqualsStored(const InheritableTextStyle& other) const {
    // The shortcut holds only if unset properties of both styles must resolve to the same source.
    // A parent on either side, different stores or different masks break that, and the full
    // comparison of resolved values takes over.
    if (!m_manager || m_manager != other.m_manager || HasParents() || other.HasParents() ||
        m_presence != other.m_presence) {
        return Equals(other);
    }
    const iTextStyle* fallback = &m_manager->GetDefaultTextStyle();
    // For the default style itself SourceOf returns null, so its unset properties answer from its
    // own stored values. Comparing only the set ones would then miss differences.
    if (fallback == this || fallback == &other) return Equals(other);
    // GetFlags of either is the default's word with the groups set here
    // and the own switches taken from its own bits (all its bits once every
    // group is set here).
    const UInt32 own_bits =
        (m_presence & TextCode::kFlagCodes) == TextCode::kFlagCodes ? ~UInt32{0} : TextFlagBitsOf(m_presence);
    // Bits outside own_bits can be leftovers of groups cleared earlier and must not decide the
    // result. If both styles set only bold, the bold bit and the two precise switches are compared
    // and nothing else in the word.
    if ((m_flags & own_bits) != (other.m_flags & own_bits)) return false;
    return EqualsIn(other, m_presence, false);
}

// Masking with 63 keeps the shift defined for a 64-bit word, but codes from 64 up wrap round: 70
// would read the bit of code 6. Callers must pass real presence codes.
bool InheritableTextStyle::IsSetHere(UInt32 code) const { return (m_presence >> (code & 63)) & 1; }

// Lays this style's switches over a word built from the styles beneath it. Covered bits are
// replaced, including by zero, and the others pass through: with only italic set here and off, an
// incoming word of bold and italic leaves as bold, plus this style's own precise switches.
UInt32 InheritableTextStyle::ApplyOwnFlags(UInt32 word) const {
    const UInt32 covered = TextFlagBitsOf(m_presence);
    return (word & ~covered) | (m_flags & covered);
}

// Tries this style, then the parents, then the default style. The getters call the same getter on
// the result, so it must never be this style: that would recurse without end. Null is therefore
// returned wherever the search leads back here.
const iTextStyle* InheritableTextStyle::SourceOf(UInt32 code) const {
    if (IsSetHere(code)) return nullptr;
    // Without parents nothing but this style could define it.
    if (HasParents()) {
        if (const iInheritableStyle* defining = FindDefiningStyle(code)) {
            const iTextStyle* text = defining->AsTextStyle();
            // A defining style without a text view also gives null here, which makes the caller
            // fall back to the value stored in this style; the default style is not tried in that
            // case.
            return text == this ? nullptr : text;
        }
    }
    // Without a manager there is no default style to ask, so the stored value is the last resort.
    if (!m_manager) return nullptr;
    const iTextStyle* fallback = &m_manager->GetDefaultTextStyle();
    return fallback == this ? nullptr : fallback;
}

// Only the presence bit goes; the stored value and its flag bits remain. Reads move on to the
// parents or the default at once. A shared code clears its whole group, so clearing the caps code
// drops both all caps and small caps.
void InheritableTextStyle::ClearProperty(UInt32 code) { m_presence &= ~(UInt64{1} << (code & 63)); }
// The mask holds one bit per presence code, numbered as in m_presence; it is not a word of
// TextFlags bits.
void InheritableTextStyle::ClearProperties(UInt64 mask) { m_presence &= ~mask; }

// The precise switches lie outside the presence mask, so clearing it does not turn them off.
void InheritableTextStyle::Reset() {
    m_presence = 0;
    ClearParents();
}

void InheritableTextStyle::AddParentStyle(iTextStyle& parent, int kind, UInt32 index) {
    // A parent without an inheritable view is ignored silently, so the caller gets no sign that
    // nothing was added.
    if (iInheritableStyle* view = parent.AsInheritable()) AddParent(*view, kind, index);
}

void InheritableTextStyle::RemoveParentStyle(iTextStyle& parent) {
    if (iInheritableStyle* view = parent.AsInheritable()) RemoveParent(*view);
}

void InheritableTextStyle::RemoveParentStyleOfKind(int kind) { RemoveParentOfKind(kind); }

bool InheritableTextStyle::SetProperty(UInt16 id, const PropertyValue& value, Int32 index) {
    if (id == Prop::Bases) {
        // A string names a parent, and its index gives the position among the parents; a negative
        // index counts as position 0. A value of another kind is dropped but still reported as
        // handled.
        if (value.GetKind() == PropertyValue::eString) {
            SetParentFromName(index < 0 ? 0u : static_cast<UInt32>(index), value.AsString());
        }
        return true;
    }
    // The name is written with the properties, so it is read back too.
    if (id == Prop::Name) {
        SetName(value.AsString());
        return true;
    }
    return iTextStyle::SetProperty(id, value, index);
}

// Gives the reader an object to fill for properties that are written as nested objects rather than
// single values. Null means that this id has no such target, or that no parent could be made for
// it.
iSettableProperties* InheritableTextStyle::GetPropertyTarget(UInt16 id) {
    // Asking for the target already marks the border as set here, even if no border property
    // follows.
    if (id == Prop::TextBorder) return GetTextBorderForWrite();
    if (id != Prop::Bases || !m_manager) return nullptr;
    // An unnamed parent written whole: read into a new paragraph style (it
    // carries every text property too), added behind the parents so far.
    StyleHandle made = m_manager->NewParagraphStyle();
    iTextStyle* text = made.AnyTextStyle();
    iInheritableStyle* view = text ? text->AsInheritable() : nullptr;
    if (!view) return nullptr;
    // The current count is used as the index, so with two parents present the new one gets index
    // 2. It is linked while still empty, and the caller fills it afterwards through the returned
    // pointer.
    AddParent(*view, kSecondaryParent, m_parents.size());
    return text;
}

// Takes over which properties the other style sets itself, not what it resolves to, so its unset
// properties stay unset here. This differs from the constructor taking a source, which records
// differences in resolved values.
iTextStyle& InheritableTextStyle::CopyFrom(const iTextStyle& other) {
    if (this == &other) return *this;
    // An empty face would fail half-way; refuse before anything changes.
    if (other.IsSetHere(TextCode::kFontFace) && other.GetFontFace().empty()) CheckFontFace(StringRef());
    if (const iInheritableStyle* view = other.AsInheritable()) {
        CopyParentsFrom(*view);
        iInheritableStyle* primary = view->GetParent(kPrimaryParent);
        // A primary parent that itself inherits from this style would close a loop in the
        // inheritance chain, so it is replaced by null.
        m_primary_parent = (primary && !InheritsFrom(*primary, *this)) ? primary : nullptr;
    } else {
        m_parents.Clear();
    }
    // The mask starts empty and the setters below rebuild it. It has to be cleared before them, or
    // properties set here earlier but unset in the other style would stay marked.
    m_presence = 0;
    // An unnamed source leaves the present name in place.
    if (!other.GetName().empty()) SetName(other.GetName());
    auto set = [&](UInt32 code) { return other.IsSetHere(code); };
    if (set(TextCode::kFontSize)) SetFontSize(other.GetFontSize());
    if (set(TextCode::kTextBorder)) {
        // A border that is marked in the source but comes back null is not marked here.
        if (const iBorder* border = other.GetTextBorder()) SetTextBorder(*border);
    }
    if (set(TextCode::kFontFace)) SetFontFace(other.GetFontFace());
    if (set(TextCode::kBold)) SetBold(other.GetBold());
    if (set(TextCode::kTextClass)) SetTextClass(other.GetTextClass());
    if (set(TextCode::kItalic)) SetItalic(other.GetItalic());
    // Either setter marks the whole caps group, so both values must follow; otherwise the second
    // would answer from an old bit stored here. The script and ligature groups below are copied
    // whole for the same reason.
    if (set(TextCode::kCaps)) {
        SetAllCaps(other.GetAllCaps());
        SetSmallCaps(other.GetSmallCaps());
    }
    if (set(TextCode::kScript)) {
        SetSuperScript(other.GetSuperScript());
        SetSubScript(other.GetSubScript());
    }
    if (set(TextCode::kSpacingAdjust)) SetSpacingAdjust(other.GetSpacingAdjust());
    if (set(TextCode::kUnderlineStyle)) SetUnderlineStyle(other.GetUnderlineStyle());
    if (set(TextCode::kUnderlineColor)) SetUnderlineColor(other.GetUnderlineColor());
    if (set(TextCode::kStrikeThrough)) {
        // Stored as a pair: the single-line setter would clear the double.
        SimpleTextStyle::StoreFlag(TextFlags::kStrikeThrough, other.GetStrikeThrough());
        SimpleTextStyle::StoreFlag(TextFlags::kDoubleStrikeThrough, other.GetDoubleStrikeThrough());
        // StoreFlag is called on SimpleTextStyle directly and bypasses the marking setters, so the
        // group has to be marked by hand. Without this the copied pair would be stored but not
        // read.
        MarkSet(TextCode::kStrikeThrough);
    }
    if (set(TextCode::kColor)) SetColor(other.GetColor());
    if (set(TextCode::kStrokeColor)) SetStrokeColor(other.GetStrokeColor());
    if (set(TextCode::kStrokeWidth)) SetStrokeWidth(other.GetStrokeWidth());
    if (set(TextCode::kFlowDirection)) SetFlowDirection(other.GetFlowDirection());
    if (set(TextCode::kKerning)) SetKerning(other.GetKerning());
    if (set(TextCode::kLigatures)) {
        SetStandardLigatures(other.GetStandardLigatures());
        SetContextualLigatures(other.GetContextualLigatures());
        SetHistoricalLigatures(other.GetHistoricalLigatures());
        SetDiscretionaryLigatures(other.GetDiscretionaryLigatures());
    }
    if (set(TextCode::kContextualAlternates)) SetContextualAlternates(other.GetContextualAlternates());
    if (set(TextCode::kRightToLeft)) SetRightToLeft(other.GetRightToLeft());
    if (set(TextCode::kTextBackgroundColor)) SetTextBackgroundColor(other.GetTextBackgroundColor());
    if (set(TextCode::kXScaling)) SetXScaling(other.GetXScaling());
    if (set(TextCode::kLocale)) SetLocale(other.GetLocale());
    if (set(TextCode::kVerticalPosition)) SetVerticalPositionAdjustment(other.GetVerticalPositionAdjustment());
    // Copied without a test, off values included, because no presence code says whether they are
    // set.
    SetUsePreciseAscender(other.GetUsePreciseAscender());
    SetUsePreciseDescender(other.GetUsePreciseDescender());
    return *this;
}

// The name is written here and not in WriteOwnProperties, which keeps this style's name out of
// GetHash. With kAll the parents are written even when there are none.
void InheritableTextStyle::WriteProperties(iTreeSerializer& out, UInt32 options) const {
    if (HasParents() || (options & StyleWrite::kAll)) WriteParents(out);
    if (!m_name.empty()) out.PutStringAtIndex(Prop::Name, m_name.AsStringRef());
    WriteOwnProperties(out, options);
}

// Reads the stored members directly. The public getters would resolve through parents and write
// inherited values as if they were set here; the presence test before each value makes the direct
// read valid.
void InheritableTextStyle::WriteOwnProperties(iTreeSerializer& out, UInt32 options) const {
    const bool all = (options & StyleWrite::kAll) != 0;
    // True when the value is to be written; writes the null itself.
    auto present = [&](UInt32 code, UInt16 id) {
        // May write as a side effect, so it is called once for each id. Without kAll an absent
        // property leaves no trace in the output.
        if (IsSetHere(code)) return true;
        if (all) out.PutNullAtIndex(id);
        return false;
    };
    // Lengths are stored in an internal unit and written in points, the unit the public setter
    // takes.
    if (present(TextCode::kFontSize, Prop::FontSize)) out.PutDoubleAtIndex(Prop::FontSize, LengthToPoints(m_font_size));
    if (present(TextCode::kTextBorder, Prop::TextBorder)) {
        // Nested under the same id for which GetPropertyTarget hands out the border when reading.
        out.BeginNamedObjectAtIndex("Border", Prop::TextBorder);
        m_text_border.WriteProperties(out, options);
        out.EndNamedObject();
    }
    if (present(TextCode::kFontFace, Prop::FontFamily)) out.PutStringAtIndex(Prop::FontFamily, m_font_face.AsStringRef());
    if (present(TextCode::kUnderlineStyle, Prop::UnderlineStyle)) out.PutInt32AtIndex(Prop::UnderlineStyle, m_underline_style);
    if (present(TextCode::kUnderlineColor, Prop::UnderlineColor)) out.PutUInt32AtIndex(Prop::UnderlineColor, m_underline_color);
    if (present(TextCode::kSpacingAdjust, Prop::SpacingAdjustment)) out.PutInt32AtIndex(Prop::SpacingAdjustment, m_spacing_adjust);
    if (present(TextCode::kColor, Prop::Color)) {
        // The automatic colour goes out as a word and not as a number, so it cannot be confused
        // with a fixed argb value.
        if (m_color.is_auto) {
            out.PutStringAtIndex(Prop::Color, "auto");
        } else {
            out.PutUInt32AtIndex(Prop::Color, m_color.argb);
        }
    }
    if (present(TextCode::kStrokeColor, Prop::StrokeColor)) out.PutUInt32AtIndex(Prop::StrokeColor, m_stroke_color);
    if (present(TextCode::kStrokeWidth, Prop::StrokeWidth)) out.PutInt32AtIndex(Prop::StrokeWidth, m_stroke_width);
    if (present(TextCode::kTextBackgroundColor, Prop::TextBackgroundColor)) {
        out.PutUInt32AtIndex(Prop::TextBackgroundColor, m_text_background_color);
    }
    if (present(TextCode::kXScaling, Prop::XScaling)) out.PutDoubleAtIndex(Prop::XScaling, m_x_scaling);
    if (present(TextCode::kLocale, Prop::Locale)) out.PutStringAtIndex(Prop::Locale, m_locale.AsStringRef());
    if (present(TextCode::kVerticalPosition, Prop::VerticalPositionAdjustment)) {
        out.PutDoubleAtIndex(Prop::VerticalPositionAdjustment, LengthToPoints(m_vertical_position));
    }
    if (options & StyleWrite::kCompactFlags) {
        if (m_presence & TextCode::kFlagCodes) {
            out.PutUInt32(StringRef(), m_flags);
        } else if (m_flags & kTextOwnFlagBits) {
            // With no flag group set, only the precise switches can count, so the rest of the word
            // is masked off. If both are off, nothing is written.
            out.PutUInt32(StringRef(), m_flags & kTextOwnFlagBits);
        }
        // The compact form ends here, so the text class, which is written further down, is part of
        // neither this form nor the hash.
        return;
    }
    // Codes that cover several switches are tested once for each id, so with kAll an absent caps
    // group writes a null for all caps and another for small caps.
    auto flag = [&](UInt32 code, UInt16 id, UInt32 bit) {
        if (present(code, id)) out.PutBoolAtIndex(id, Flag(bit));
    };
    if (present(TextCode::kFlowDirection, Prop::FlowDirection)) {
        // The qualified call reads the direction stored here and skips the resolving override. The
        // direction is written as a number because it takes a masked field of the flag word, not a
        // single switch.
        out.PutInt32AtIndex(Prop::FlowDirection, SimpleTextStyle::GetFlowDirection());
    }
    flag(TextCode::kBold, Prop::Bold, TextFlags::kBold);
    if (present(TextCode::kTextClass, Prop::TextClass)) out.PutInt32AtIndex(Prop::TextClass, m_text_class);
    flag(TextCode::kItalic, Prop::Italic, TextFlags::kItalic);
    flag(TextCode::kCaps, Prop::AllCaps, TextFlags::kAllCaps);
    flag(TextCode::kCaps, Prop::SmallCaps, TextFlags::kSmallCaps);
    flag(TextCode::kScript, Prop::Superscript, TextFlags::kSuperScript);
    flag(TextCode::kScript, Prop::Subscript, TextFlags::kSubScript);
    flag(TextCode::kStrikeThrough, Prop::Strikethrough, TextFlags::kStrikeThrough);
    flag(TextCode::kStrikeThrough, Prop::DoubleStrikethrough, TextFlags::kDoubleStrikeThrough);
    flag(TextCode::kKerning, Prop::Kerning, TextFlags::kKerning);
    flag(TextCode::kLigatures, Prop::StandardLigatures, TextFlags::kStandardLigatures);
    flag(TextCode::kLigatures, Prop::ContextualLigatures, TextFlags::kContextualLigatures);
    flag(TextCode::kLigatures, Prop::HistoricalLigatures, TextFlags::kHistoricalLigatures);
    flag(TextCode::kLigatures, Prop::DiscretionaryLigatures, TextFlags::kDiscretionaryLigatures);
    flag(TextCode::kRightToLeft, Prop::RightToLeft, TextFlags::kRightToLeft);
    flag(TextCode::kContextualAlternates, Prop::ContextualAlternatives, TextFlags::kContextualAlternates);
    // Own switches without a code: written when on, as a plain style does.
    if (Flag(TextFlags::kUsePreciseAscender)) out.PutBoolAtIndex(Prop::UsePreciseAscender, true);
    if (Flag(TextFlags::kUsePreciseDescender)) out.PutBoolAtIndex(Prop::UsePreciseDescender, true);
}

// Getters resolve through the presence mask; setters mark their group.

iBorder* InheritableTextStyle::GetTextBorderForWrite() {
    // Marked before the pointer leaves, since writes through it pass no setter. The caller gets
    // the border last stored here, not a copy of the inherited one, so fields it does not write
    // keep those older values.
    MarkSet(TextCode::kTextBorder);
    return &m_text_border;
}

// The call on the source is virtual and may resolve further there; the one on SimpleTextStyle is
// qualified, because an unqualified call would come back to this same getter. With bold unset and
// no parents, GetBold returns the default style's answer.
#define KZR_INHERITED_GETTER(Type, Name, code)                       \
    Type InheritableTextStyle::Name() const {                       \
        if (const iTextStyle* source = SourceOf(code)) return source->Name(); \
        return SimpleTextStyle::Name();                              \
    }
// Marks the group even if the value equals the inherited one, which then no longer follows the
// parent. In a shared group this also detaches the partners: after SetAllCaps, GetSmallCaps
// answers from this style as well.
#define KZR_INHERITED_SETTER(Name, Arg, code)                        \
    InheritableTextStyle& InheritableTextStyle::Name(Arg value) {    \
        MarkSet(code);                                               \
        SimpleTextStyle::Name(value);                                \
        return *this;                                                \
    }

// A getter and its setter must carry the same code, or a value set here would still be read from a
// parent. Switches sharing a code must also share an entry in kTextCodeFlagBits, which GetFlags
// depends on. SetFontFace is written out below because it can refuse its argument.
KZR_INHERITED_GETTER(double, GetFontSize, TextCode::kFontSize)
KZR_INHERITED_SETTER(SetFontSize, double, TextCode::kFontSize)
KZR_INHERITED_GETTER(const iBorder*, GetTextBorder, TextCode::kTextBorder)
KZR_INHERITED_SETTER(SetTextBorder, const iBorder&, TextCode::kTextBorder)
KZR_INHERITED_GETTER(StringRef, GetFontFace, TextCode::kFontFace)
KZR_INHERITED_GETTER(bool, GetBold, TextCode::kBold)
KZR_INHERITED_SETTER(SetBold, bool, TextCode::kBold)
KZR_INHERITED_GETTER(Int32, GetTextClass, TextCode::kTextClass)
KZR_INHERITED_SETTER(SetTextClass, Int32, TextCode::kTextClass)
KZR_INHERITED_GETTER(bool, GetItalic, TextCode::kItalic)
KZR_INHERITED_SETTER(SetItalic, bool, TextCode::kItalic)
KZR_INHERITED_GETTER(bool, GetAllCaps, TextCode::kCaps)
KZR_INHERITED_SETTER(SetAllCaps, bool, TextCode::kCaps)
KZR_INHERITED_GETTER(bool, GetSmallCaps, TextCode::kCaps)
KZR_INHERITED_SETTER(SetSmallCaps, bool, TextCode::kCaps)
KZR_INHERITED_GETTER(bool, GetSuperScript, TextCode::kScript)
KZR_INHERITED_SETTER(SetSuperScript, bool, TextCode::kScript)
KZR_INHERITED_GETTER(Int32, GetSpacingAdjust, TextCode::kSpacingAdjust)
KZR_INHERITED_SETTER(SetSpacingAdjust, Int32, TextCode::kSpacingAdjust)
KZR_INHERITED_GETTER(bool, GetSubScript, TextCode::kScript)
KZR_INHERITED_SETTER(SetSubScript, bool, TextCode::kScript)
KZR_INHERITED_GETTER(Int32, GetUnderlineStyle, TextCode::kUnderlineStyle)
KZR_INHERITED_SETTER(SetUnderlineStyle, Int32, TextCode::kUnderlineStyle)
KZR_INHERITED_GETTER(UInt32, GetUnderlineColor, TextCode::kUnderlineColor)
KZR_INHERITED_SETTER(SetUnderlineColor, UInt32, TextCode::kUnderlineColor)
KZR_INHERITED_GETTER(bool, GetStrikeThrough, TextCode::kStrikeThrough)
KZR_INHERITED_SETTER(SetStrikeThrough, bool, TextCode::kStrikeThrough)
KZR_INHERITED_GETTER(bool, GetDoubleStrikeThrough, TextCode::kStrikeThrough)
KZR_INHERITED_SETTER(SetDoubleStrikeThrough, bool, TextCode::kStrikeThrough)
KZR_INHERITED_GETTER(TextColor, GetColor, TextCode::kColor)
KZR_INHERITED_SETTER(SetColor, TextColor, TextCode::kColor)
KZR_INHERITED_GETTER(UInt32, GetStrokeColor, TextCode::kStrokeColor)
KZR_INHERITED_SETTER(SetStrokeColor, UInt32, TextCode::kStrokeColor)
KZR_INHERITED_GETTER(Int32, GetStrokeWidth, TextCode::kStrokeWidth)
KZR_INHERITED_SETTER(SetStrokeWidth, Int32, TextCode::kStrokeWidth)
KZR_INHERITED_GETTER(UInt8, GetFlowDirection, TextCode::kFlowDirection)
KZR_INHERITED_SETTER(SetFlowDirection, UInt8, TextCode::kFlowDirection)
KZR_INHERITED_GETTER(bool, GetKerning, TextCode::kKerning)
KZR_INHERITED_SETTER(SetKerning, bool, TextCode::kKerning)
KZR_INHERITED_GETTER(bool, GetStandardLigatures, TextCode::kLigatures)
KZR_INHERITED_SETTER(SetStandardLigatures, bool, TextCode::kLigatures)
KZR_INHERITED_GETTER(bool, GetContextualLigatures, TextCode::kLigatures)
KZR_INHERITED_SETTER(SetContextualLigatures, bool, TextCode::kLigatures)
KZR_INHERITED_GETTER(bool, GetContextualAlternates, TextCode::kContextualAlternates)
KZR_INHERITED_SETTER(SetContextualAlternates, bool, TextCode::kContextualAlternates)
KZR_INHERITED_GETTER(bool, GetHistoricalLigatures, TextCode::kLigatures)
KZR_INHERITED_SETTER(SetHistoricalLigatures, bool, TextCode::kLigatures)
KZR_INHERITED_GETTER(bool, GetDiscretionaryLigatures, TextCode::kLigatures)
KZR_INHERITED_SETTER(SetDiscretionaryLigatures, bool, TextCode::kLigatures)
KZR_INHERITED_GETTER(bool, GetRightToLeft, TextCode::kRightToLeft)
KZR_INHERITED_SETTER(SetRightToLeft, bool, TextCode::kRightToLeft)
KZR_INHERITED_GETTER(UInt32, GetTextBackgroundColor, TextCode::kTextBackgroundColor)
KZR_INHERITED_SETTER(SetTextBackgroundColor, UInt32, TextCode::kTextBackgroundColor)
KZR_INHERITED_GETTER(double, GetXScaling, TextCode::kXScaling)
KZR_INHERITED_SETTER(SetXScaling, double, TextCode::kXScaling)
KZR_INHERITED_GETTER(double, GetVerticalPositionAdjustment, TextCode::kVerticalPosition)
KZR_INHERITED_SETTER(SetVerticalPositionAdjustment, double, TextCode::kVerticalPosition)
KZR_INHERITED_GETTER(StringRef, GetLocale, TextCode::kLocale)
KZR_INHERITED_SETTER(SetLocale, StringRef, TextCode::kLocale)

#undef KZR_INHERITED_GETTER
#undef KZR_INHERITED_SETTER

InheritableTextStyle& InheritableTextStyle::SetFontFace(StringRef face) {
    // Checked before the group is marked: a refused face changes nothing.
    CheckFontFace(face);
    MarkSet(TextCode::kFontFace);
    SimpleTextStyle::SetFontFace(face);
    return *this;
}

UInt32 InheritableTextStyle::GetFlags() const {
    // With every flag group set here, no inherited bit can show through, and the precise switches
    // are this style's own anyway, so the stored word is already the answer.
    if ((m_presence & TextCode::kFlagCodes) == TextCode::kFlagCodes) return m_flags;
    // MergeFlags ends with this style's ApplyOwnFlags, which sets the own switches.
    UInt32 word = 0;
    if (m_manager) {
        const iInheritableStyle* fallback = m_manager->GetDefaultTextStyle().AsInheritable();
        // The default style's word is the lowest layer. If this style is itself the default, the
        // step is skipped, as the merge below applies its switches in any case.
        if (fallback && fallback != this) word = fallback->MergeFlags(word);
    }
    // Lays the remaining switches over the default's word. With bold on in the default, no
    // parents, and only italic set here and on, the word arrives as bold and leaves as bold and
    // italic.
    return MergeFlags(word);
}

// Hashes the written form, computed afresh on each call. Properties unset here are not resolved
// for it, so setting a font size equal to the inherited one still changes what is hashed.
UInt32 InheritableTextStyle::GetHash() const {
    HashingTreeSerializer hash;
    if (HasParents()) WriteParents(hash);
    WriteOwnProperties(hash, StyleWrite::kCompactFlags);
    return hash.GetHash();
}

}  // namespace kzr::Layout
