/*
 * Stores the formatting values of one paragraph and turns them into lengths, tab stops and
 * serialized entries. Values arrive either through typed setters or through SetProperty, which
 * looks an id up in a table and calls the matching setter; borders and tabs are instead filled in
 * place through GetSubProperties. Comparing, copying and writing go through the virtual getters,
 * so they work with other kinds of paragraph style too. Text properties are forwarded to an inner
 * text style. The line height setters share one stored length and one mode, so the order in which
 * they are called decides the result.
 */
#include "Layout/Style/SimpleParagraphStyle.h"

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Style/ParagraphStyleHash.h"
#include "Layout/Style/StyleValueReaders.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kzr::Layout {

namespace {

using namespace ParagraphPropertyId;

// Points per stored length unit, used by getters to turn lengths back into points: a stored 480
// reads as 12 points. It has to stay the inverse of PointsToLength, which the setters use.
constexpr double kLayoutUnit = 0.025;

// What SetProperty does with a paragraph id: the value kind it takes and the
// presence code a null clears.
enum class ParagraphValueKind { kBool, kDouble, kInt, kSubObject };

// One row of the table that drives SetProperty: how to convert a value for this id, and what to
// clear when the value is null.
struct ParagraphIdEntry {
    UInt16 id;
    ParagraphValueKind kind;
    // Not unique per row. The percent and lines forms of a space share one code, and so do the
    // exact height, the at-least height and the height mode, so a null for one of them clears
    // under the code of the whole group.
    UInt32 code;
};

// An id without a row here is passed on to the text style by SetProperty. A new row also needs a
// case in the setter switch for its kind: without it the switch falls into its default, the value
// is dropped and SetProperty still returns true.
constexpr ParagraphIdEntry kParagraphIds[] = {
    {kBackground, ParagraphValueKind::kInt, ParagraphCode::kBackground},
    {kStartIndent, ParagraphValueKind::kDouble, ParagraphCode::kStartIndent},
    {kEndIndent, ParagraphValueKind::kDouble, ParagraphCode::kEndIndent},
    {kTextIndent, ParagraphValueKind::kDouble, ParagraphCode::kTextIndent},
    {kTextIndentChar, ParagraphValueKind::kDouble, ParagraphCode::kTextIndentChar},
    {kSpaceBefore, ParagraphValueKind::kDouble, ParagraphCode::kSpaceBefore},
    {kSpaceBeforeAuto, ParagraphValueKind::kBool, ParagraphCode::kSpaceBeforeAuto},
    {kSpaceBeforePercent, ParagraphValueKind::kDouble, ParagraphCode::kSpaceBeforePercentOrLines},
    {kSpaceBeforeLines, ParagraphValueKind::kInt, ParagraphCode::kSpaceBeforePercentOrLines},
    {kSpaceAfter, ParagraphValueKind::kDouble, ParagraphCode::kSpaceAfter},
    {kSpaceAfterAuto, ParagraphValueKind::kBool, ParagraphCode::kSpaceAfterAuto},
    {kSpaceAfterPercent, ParagraphValueKind::kDouble, ParagraphCode::kSpaceAfterPercentOrLines},
    {kSpaceAfterLines, ParagraphValueKind::kInt, ParagraphCode::kSpaceAfterPercentOrLines},
    {kOutlineLevel, ParagraphValueKind::kInt, ParagraphCode::kOutlineLevel},
    {kLineBreakingRule, ParagraphValueKind::kInt, ParagraphCode::kLineBreakingRule},
    {kJustification, ParagraphValueKind::kInt, ParagraphCode::kJustification},
    {kBorders, ParagraphValueKind::kSubObject, ParagraphCode::kBorders},
    {kDefaultTabStop, ParagraphValueKind::kDouble, ParagraphCode::kDefaultTabStop},
    {kSpacesPerTab, ParagraphValueKind::kInt, ParagraphCode::kSpacesPerTab},
    {kStackingDirection, ParagraphValueKind::kInt, ParagraphCode::kStackingDirection},
    {kLineHeightMultiple, ParagraphValueKind::kDouble, ParagraphCode::kLineHeightMultiple},
    {kLineHeightExactly, ParagraphValueKind::kDouble, ParagraphCode::kLineHeight},
    {kLineHeightAtLeast, ParagraphValueKind::kDouble, ParagraphCode::kLineHeight},
    {kLineHeightMode, ParagraphValueKind::kInt, ParagraphCode::kLineHeight},
    {kTabStops, ParagraphValueKind::kSubObject, ParagraphCode::kTabStops},
    {kShouldSkipLineNumbering, ParagraphValueKind::kBool, ParagraphCode::kShouldSkipLineNumbering},
    {kDisplayRtl, ParagraphValueKind::kBool, ParagraphCode::kDisplayRtl},
    {kKeepWithNext, ParagraphValueKind::kBool, ParagraphCode::kKeepWithNext},
    {kKeepLinesTogether, ParagraphValueKind::kBool, ParagraphCode::kKeepLinesTogether},
    {kOrphanLineLimit, ParagraphValueKind::kInt, ParagraphCode::kOrphanLineLimit},
    {kWidowLineLimit, ParagraphValueKind::kInt, ParagraphCode::kWidowLineLimit},
    {kPageBreakBefore, ParagraphValueKind::kBool, ParagraphCode::kPageBreakBefore},
    {kSuppressAutoHyphens, ParagraphValueKind::kBool, ParagraphCode::kSuppressAutoHyphens},
};

// A linear scan that returns a pointer into the static table, or null when the id is not a
// paragraph id. Null is an ordinary answer here: it is how SetProperty recognises text properties.
const ParagraphIdEntry* FindParagraphId(UInt16 id) {
    for (const ParagraphIdEntry& e : kParagraphIds)
        if (e.id == id) return &e;
    return nullptr;
}

// Goes through the interface's setters instead of writing fields, so side effects such as raising
// a given-flag happen just as they do for a direct call.
void SetBoolById(iParagraphStyle& s, UInt16 id, bool v) {
    switch (id) {
    case kSpaceBeforeAuto: s.SetSpaceBeforeAuto(v); break;
    case kSpaceAfterAuto: s.SetSpaceAfterAuto(v); break;
    case kShouldSkipLineNumbering: s.SetShouldSkipLineNumbering(v); break;
    case kDisplayRtl: s.SetDisplayRtl(v); break;
    case kKeepWithNext: s.SetKeepWithNext(v); break;
    case kKeepLinesTogether: s.SetKeepLinesTogether(v); break;
    case kPageBreakBefore: s.SetPageBreakBefore(v); break;
    case kSuppressAutoHyphens: s.SetSuppressAutoHyphens(v); break;
    default: break;
    }
}

// The two line height cases also change the line height mode. A stream that carries several line
// height ids therefore ends up with whatever the last of them set.
void SetDoubleById(iParagraphStyle& s, UInt16 id, double v) {
    switch (id) {
    case kStartIndent: s.SetStartIndent(v); break;
    case kEndIndent: s.SetEndIndent(v); break;
    case kTextIndent: s.SetTextIndent(v); break;
    case kTextIndentChar: s.SetTextIndentChar(v); break;
    case kSpaceBefore: s.SetSpaceBefore(v); break;
    case kSpaceBeforePercent: s.SetSpaceBeforePercent(v); break;
    case kSpaceAfter: s.SetSpaceAfter(v); break;
    case kSpaceAfterPercent: s.SetSpaceAfterPercent(v); break;
    case kDefaultTabStop: s.SetDefaultTabStop(v); break;
    case kLineHeightMultiple: s.SetLineHeightMultiple(v); break;
    case kLineHeightExactly: s.SetLineHeightExactly(v); break;
    case kLineHeightAtLeast: s.SetLineHeightAtLeast(v); break;
    default: break;
    }
}

// Takes the unconverted value because each property has its own integer width and sign. The width
// chosen in a case must match the parameter of the setter it calls, or the value would be
// converted a second time on the way in.
void SetIntById(iParagraphStyle& s, UInt16 id, const PropertyValue& number) {
    using StyleValues::IntegerOfWidth;
    switch (id) {
    case kBackground: s.SetBackground(IntegerOfWidth<UInt32>(number)); break;
    case kSpaceBeforeLines: s.SetSpaceBeforeLines(IntegerOfWidth<UInt32>(number)); break;
    case kSpaceAfterLines: s.SetSpaceAfterLines(IntegerOfWidth<UInt32>(number)); break;
    case kOutlineLevel: s.SetOutlineLevel(IntegerOfWidth<Int32>(number)); break;
    case kLineBreakingRule: s.SetLineBreakingRule(IntegerOfWidth<Int32>(number)); break;
    case kJustification: s.SetJustification(IntegerOfWidth<UInt8>(number)); break;
    case kSpacesPerTab: s.SetSpacesPerTab(IntegerOfWidth<UInt32>(number)); break;
    case kStackingDirection: s.SetStackingDirection(IntegerOfWidth<UInt8>(number)); break;
    case kLineHeightMode: s.SetLineHeightMode(IntegerOfWidth<Int32>(number)); break;
    case kOrphanLineLimit: s.SetOrphanLineLimit(IntegerOfWidth<UInt32>(number)); break;
    case kWidowLineLimit: s.SetWidowLineLimit(IntegerOfWidth<UInt32>(number)); break;
    default: break;
    }
}

// A length from a stream may be anything: far beyond the unit's range it
// stops at the range's ends, NaN at 0; a negative space is none (it wrapped
// to the largest space there is).
UInt32 ScaledLength(double points) { return static_cast<UInt32>(std::max<Int32>(0, PointsToLength(points))); }

// Picks one of four ways to state a space, in falling priority: auto, lines, percent, plain. A
// form that is zero counts as not given and the next one is tried. The result is in layout units,
// not points.
UInt32 EffectiveSpace(bool is_auto, UInt32 auto_value, UInt32 lines, double percent, double plain,
                      double line_height) {
    if (is_auto) return auto_value;
    // Lines are counted in hundredths of a line: with a line height that scales to 480 units, a
    // value of 50 gives 50 * 480 / 100 = 240. The multiplication comes first because 50 / 100
    // would be 0 in integers.
    if (lines != 0) return lines * ScaledLength(line_height) / 100u;
    // A percent value of 1000 with a line height of 10 gives 1000 * 0.0012 * 10 = 12 points. NaN
    // also differs from 0, so it enters this branch and comes out as no space instead of falling
    // back to the plain value.
    if (percent != 0) return ScaledLength(percent * 0.0012 * line_height);
    return ScaledLength(plain);
}

// Compares element by element, so the same tabs in another order count as different lists.
bool SameTabLists(TabStopsView a, TabStopsView b) {
    if (a.m_count != b.m_count) return false;
    // Both views show the same storage, or both are default views; with equal counts there is
    // nothing left to compare.
    if (a.m_tabs == b.m_tabs) return true;
    for (UInt32 i = 0; i < a.m_count; ++i)
        if (!a.m_tabs[i].Equals(b.m_tabs[i])) return false;
    return true;
}

}  // namespace

// iParagraphStyle helpers ----------------------------------------------------

double iParagraphStyle::GetEffectiveTextIndent() const {
    // The character indent is measured in font sizes: 2 characters at a font size of 12 give 24
    // points. When the product is not zero it wins over the plain text indent, and the two are not
    // added.
    const double by_char = GetTextIndentChar() * GetFontSize();
    if (by_char != 0) return by_char;  // NaN too
    return GetTextIndent();
}

// Automatic space after a paragraph is one full line height, so it grows with the text. The space
// before uses a constant instead.
UInt32 iParagraphStyle::GetEffectiveSpaceAfter(double line_height) const {
    return EffectiveSpace(GetSpaceAfterAuto(), ScaledLength(line_height), GetSpaceAfterLines(),
                          GetSpaceAfterPercent(), GetSpaceAfter(), line_height);
}

// The automatic space is a fixed 560 units, which is 14 points at 0.025 per unit, whatever the
// line height is.
UInt32 iParagraphStyle::GetEffectiveSpaceBefore(double line_height) const {
    return EffectiveSpace(GetSpaceBeforeAuto(), 560, GetSpaceBeforeLines(), GetSpaceBeforePercent(),
                          GetSpaceBefore(), line_height);
}

// Compares the paragraph half only; the callers compare the text half themselves. Since it uses
// getters, a spacing form without its given-flag compares as zero, equal to one that was
// explicitly set to zero.
bool SameParagraphValues(const iParagraphStyle& a, const iParagraphStyle& b) {
    // Having borders is itself a value: a style with borders never equals one without, even if the
    // border contents are defaults. The contents are compared only once both sides are known to
    // have them.
    if (a.HasBorders() || b.HasBorders()) {
        if (!a.HasBorders() || !b.HasBorders()) return false;
        if (!a.GetBorders().SameValues(b.GetBorders())) return false;
    }
    // Doubles are compared exactly, without a tolerance. A NaN in any of them makes two distinct
    // styles unequal even when both hold the same NaN.
    if (!(a.GetLineHeight() == b.GetLineHeight() && a.GetSpaceAfterPercent() == b.GetSpaceAfterPercent() &&
          a.GetSpaceBeforePercent() == b.GetSpaceBeforePercent() && a.GetStartIndent() == b.GetStartIndent() &&
          a.GetTextIndent() == b.GetTextIndent() && a.GetTextIndentChar() == b.GetTextIndentChar() &&
          a.GetEndIndent() == b.GetEndIndent() && a.GetSpaceBefore() == b.GetSpaceBefore()))
        return false;
    if (!(a.GetSpaceBeforeAuto() == b.GetSpaceBeforeAuto() && a.GetSpaceAfterAuto() == b.GetSpaceAfterAuto() &&
          a.GetSpaceBeforeLines() == b.GetSpaceBeforeLines() && a.GetSpaceAfterLines() == b.GetSpaceAfterLines() &&
          a.GetBackground() == b.GetBackground() && a.GetOutlineLevel() == b.GetOutlineLevel() &&
          a.GetSpaceAfter() == b.GetSpaceAfter() && a.GetLineBreakingRule() == b.GetLineBreakingRule() &&
          a.GetJustification() == b.GetJustification() && a.GetDefaultTabStop() == b.GetDefaultTabStop() &&
          a.GetSpacesPerTab() == b.GetSpacesPerTab() && a.GetStackingDirection() == b.GetStackingDirection() &&
          a.GetLineHeightMultiple() == b.GetLineHeightMultiple() &&
          a.GetLineHeightExactly() == b.GetLineHeightExactly() &&
          a.GetLineHeightAtLeast() == b.GetLineHeightAtLeast() && a.GetLineHeightMode() == b.GetLineHeightMode()))
        return false;
    if (!SameTabLists(a.GetTabStops(), b.GetTabStops())) return false;
    return a.GetShouldSkipLineNumbering() == b.GetShouldSkipLineNumbering() &&
           a.GetDisplayRtl() == b.GetDisplayRtl() && a.GetKeepWithNext() == b.GetKeepWithNext() &&
           a.GetKeepLinesTogether() == b.GetKeepLinesTogether() &&
           a.GetOrphanLineLimit() == b.GetOrphanLineLimit() && a.GetWidowLineLimit() == b.GetWidowLineLimit() &&
           a.GetAdjustRightIndent() == b.GetAdjustRightIndent() &&
           a.GetPageBreakBefore() == b.GetPageBreakBefore() && a.GetLineAngle() == b.GetLineAngle() &&
           a.GetSuppressAutoHyphens() == b.GetSuppressAutoHyphens();
}

// Merges the spacing forms and overwrites the rest. A zero or false spacing form in the source is
// skipped, so the target keeps its own: a source space after of 0 leaves a target's 6 at 6.
// Skipping also avoids raising the given-flag for a form the source does not use.
void CopyParagraphValues(iParagraphStyle& t, const iParagraphStyle& o) {
    if (o.GetSpaceAfterLines() != 0) t.SetSpaceAfterLines(o.GetSpaceAfterLines());
    // The percent forms are tested with greater-than, so a negative or NaN percent is not copied,
    // while the plain space below is copied for any value other than zero.
    if (o.GetSpaceAfterPercent() > 0) t.SetSpaceAfterPercent(o.GetSpaceAfterPercent());
    if (o.GetSpaceAfterAuto()) t.SetSpaceAfterAuto(true);
    if (o.GetSpaceAfter() != 0) t.SetSpaceAfter(o.GetSpaceAfter());
    if (o.GetSpaceBeforeLines() != 0) t.SetSpaceBeforeLines(o.GetSpaceBeforeLines());
    if (o.GetSpaceBeforePercent() > 0) t.SetSpaceBeforePercent(o.GetSpaceBeforePercent());
    if (o.GetSpaceBeforeAuto()) t.SetSpaceBeforeAuto(true);
    if (o.GetSpaceBefore() != 0) t.SetSpaceBefore(o.GetSpaceBefore());
    // From here on values are copied even when they are zero, so the target's old ones are lost.
    t.SetStartIndent(o.GetStartIndent());
    t.SetEndIndent(o.GetEndIndent());
    t.SetTextIndent(o.GetTextIndent());
    t.SetTextIndentChar(o.GetTextIndentChar());
    t.SetBackground(o.GetBackground());
    t.SetLineBreakingRule(o.GetLineBreakingRule());
    t.SetJustification(o.GetJustification());
    // If neither side has borders the call is skipped, because SetBorders would mark the target as
    // having them. If only the target has them, their contents are replaced by what the source's
    // GetBorders returns and the target still counts as having borders.
    if (o.HasBorders() || t.HasBorders()) t.SetBorders(o.GetBorders());
    t.SetDefaultTabStop(o.GetDefaultTabStop());
    t.SetSpacesPerTab(o.GetSpacesPerTab());
    t.SetStackingDirection(o.GetStackingDirection());
    t.SetLineHeightMultiple(o.GetLineHeightMultiple());
    t.SetLineHeightExactly(o.GetLineHeightExactly());
    t.SetLineHeightAtLeast(o.GetLineHeightAtLeast());
    // Has to follow the two setters above: in SimpleParagraphStyle they store mode 3 and then mode
    // 2, so a mode copied before them would be overwritten and the target would end at 2 whatever
    // the source had.
    t.SetLineHeightMode(o.GetLineHeightMode());
    t.SetTabStops(o.GetTabStops());
    t.SetShouldSkipLineNumbering(o.GetShouldSkipLineNumbering());
    t.SetDisplayRtl(o.GetDisplayRtl());
    t.SetKeepWithNext(o.GetKeepWithNext());
    t.SetKeepLinesTogether(o.GetKeepLinesTogether());
    t.SetOrphanLineLimit(o.GetOrphanLineLimit());
    t.SetWidowLineLimit(o.GetWidowLineLimit());
    t.SetOutlineLevel(o.GetOutlineLevel());
    t.SetAdjustRightIndent(o.GetAdjustRightIndent());
    t.SetPageBreakBefore(o.GetPageBreakBefore());
    t.SetLineAngle(o.GetLineAngle());
    t.SetSuppressAutoHyphens(o.GetSuppressAutoHyphens());
}

// SimpleParagraphStyle: construction and copies -------------------------------

SimpleParagraphStyle::SimpleParagraphStyle() = default;

// The members are first default-initialised and then filled by the assignment below, which keeps
// the list of fields in one place.
SimpleParagraphStyle::SimpleParagraphStyle(const SimpleParagraphStyle& other)
    : iParagraphStyle(other) {
    *this = other;
}

// Copies field by field, so a new member must be added to this list or both copying and copy
// construction will miss it. Unlike CopyFrom it takes zeros as well: the target's own spacing does
// not survive.
SimpleParagraphStyle& SimpleParagraphStyle::operator=(const SimpleParagraphStyle& o) {
    if (this == &o) return *this;
    m_text_style = o.m_text_style;
    // The flag word carries the given-flags of the spacing forms as well as the switches. It must
    // travel together with the spacing fields, since their getters return zero while the flag is
    // off.
    m_paragraph_flags = o.m_paragraph_flags;
    m_has_borders = o.m_has_borders;
    m_borders = o.m_borders;
    m_start_indent = o.m_start_indent;
    m_end_indent = o.m_end_indent;
    m_text_indent = o.m_text_indent;
    m_text_indent_char = o.m_text_indent_char;
    m_space_before = o.m_space_before;
    m_space_after = o.m_space_after;
    m_background = o.m_background;
    m_justification = o.m_justification;
    m_stacking_direction = o.m_stacking_direction;
    m_line_height_multiple = o.m_line_height_multiple;
    m_line_height = o.m_line_height;
    m_line_breaking_rule = o.m_line_breaking_rule;
    m_line_height_mode = o.m_line_height_mode;
    m_default_tab_stop = o.m_default_tab_stop;
    m_outline_level = o.m_outline_level;
    m_spaces_per_tab = o.m_spaces_per_tab;
    m_orphan_line_limit = o.m_orphan_line_limit;
    m_widow_line_limit = o.m_widow_line_limit;
    // Copies the tabs themselves, so the two styles share no storage. A TabStopsView taken earlier
    // from this style must not be used afterwards.
    m_tabs = o.m_tabs;
    m_space_before_percent = o.m_space_before_percent;
    m_space_after_percent = o.m_space_after_percent;
    m_space_before_auto = o.m_space_before_auto;
    m_space_after_auto = o.m_space_after_auto;
    m_line_angle = o.m_line_angle;
    m_space_before_lines = o.m_space_before_lines;
    m_space_after_lines = o.m_space_after_lines;
    return *this;
}

// Removes the tabs from last to first, an order that the vector's own destructor does not promise.
SimpleParagraphStyle::~SimpleParagraphStyle() {
    while (!m_tabs.empty()) m_tabs.pop_back();
}

// Puts paragraph values back to those of a newly made style. The text style, the borders and the
// orphan and widow limits are not touched.
void SimpleParagraphStyle::ResetParagraphValues() {
    // Supplies the defaults that are not plain zeros, so they are not repeated here and follow any
    // change to the member initialisers.
    const SimpleParagraphStyle fresh;
    // Also drops the given-flags, so the percent, lines and auto getters answer zero or false
    // again.
    m_paragraph_flags = fresh.m_paragraph_flags;
    m_start_indent = m_end_indent = m_text_indent = m_text_indent_char = 0;
    m_space_before = m_space_after = 0;
    m_background = 0;
    m_justification = fresh.m_justification;
    m_stacking_direction = fresh.m_stacking_direction;
    m_line_height_multiple = fresh.m_line_height_multiple;
    m_line_height = 0;
    m_line_breaking_rule = fresh.m_line_breaking_rule;
    m_line_height_mode = fresh.m_line_height_mode;
    m_default_tab_stop = fresh.m_default_tab_stop;
    m_outline_level = fresh.m_outline_level;
    m_spaces_per_tab = 0;
    m_tabs.clear();
    m_space_before_percent = m_space_after_percent = 0;
    m_space_before_auto = m_space_after_auto = false;
    m_line_angle = 0;
    m_space_before_lines = m_space_after_lines = 0;
}

// Settable properties ---------------------------------------------------------

bool SimpleParagraphStyle::SetProperty(UInt16 id, const PropertyValue& value, Int32 index) {
    const ParagraphIdEntry* entry = FindParagraphId(id);
    // The index is used only on this path; paragraph properties ignore it.
    if (!entry) return iTextStyle::SetProperty(id, value, index);
    // Tested before any conversion, so that a null clears the property instead of being converted
    // to a number or a bool.
    if (StyleValues::IsNone(value)) {
        ClearProperty(entry->code);
        return true;
    }
    switch (entry->kind) {
    case ParagraphValueKind::kBool: SetBoolById(*this, id, StyleValues::Boolean(value)); break;
    case ParagraphValueKind::kDouble: SetDoubleById(*this, id, StyleValues::Number(value)); break;
    case ParagraphValueKind::kInt: SetIntById(*this, id, value); break;
    case ParagraphValueKind::kSubObject: break;  // the contents come through GetSubProperties
    }
    return true;
}

// Hands out the object that a nested value is read into. Tab pointers lead into the tab vector and
// stay valid only until the list next changes, so each tab has to be filled before the next one is
// requested.
iSettableProperties* SimpleParagraphStyle::GetSubProperties(UInt16 id, Int32 index) {
    // Merely asking for the borders marks them as present, even if no border value follows.
    if (id == kBorders) return &GetBordersForWrite();
    if (id == kTabStops) {
        // Element 0 starts a new list, so reading an array replaces earlier tabs instead of adding
        // to them. Any other index, including the -1 passed by GetPropertyTarget, appends.
        if (index == 0) SetTabStops(TabStopsView{});
        // A stream with more stops than a style keeps: the rest are skipped.
        if (GetTabStops().m_count >= Limits::kMaxTabStops) return nullptr;
        return AppendTab();
    }
    // The class qualifier is needed: an unqualified call would reach this class's
    // GetPropertyTarget, which calls back into this method, and the two would recurse without end.
    return iTextStyle::GetPropertyTarget(id);
}

iSettableProperties* SimpleParagraphStyle::GetPropertyTarget(UInt16 id) {
    // Without an element index the tabs of an array arrive one by one and
    // are appended in their order.
    return GetSubProperties(id, -1);
}

// Comparison and copies ------------------------------------------------------

bool SimpleParagraphStyle::Equals(const iParagraphStyle& other) const {
    // More than a shortcut: a style that holds a NaN still equals itself this way, which the field
    // comparison would deny.
    if (&other == this) return true;
    return SameParagraphValues(*this, other) && iTextStyle::Equals(static_cast<const iTextStyle&>(other));
}

// Differs from Equals only in how the text half is compared; the paragraph half uses the same
// function.
bool SimpleParagraphStyle::SameValues(const iParagraphStyle& other) const {
    if (&other == this) return true;
    return SameParagraphValues(*this, other) && iTextStyle::SameValues(static_cast<const iTextStyle&>(other));
}

// The text half is copied first, then the paragraph half under the merging rules of
// CopyParagraphValues. The result is therefore not always equal to the source when this style
// already had spacing of its own.
iParagraphStyle& SimpleParagraphStyle::CopyFrom(const iParagraphStyle& other) {
    if (&other == this) return *this;
    iTextStyle::CopyFrom(static_cast<const iTextStyle&>(other));
    CopyParagraphValues(*this, other);
    return *this;
}

// Copies everything and then zeroes five properties. The explicit zeros are needed because
// CopyFrom leaves this style's own space in place when the source has none. The percent, lines and
// auto spacing forms stay as CopyFrom left them, and they outrank the plain space.
iParagraphStyle& SimpleParagraphStyle::CopyWithoutSpacingAndTabs(const iParagraphStyle& other) {
    CopyFrom(other);
    SetStartIndent(0);
    SetEndIndent(0);
    SetSpaceBefore(0);
    SetSpaceAfter(0);
    SetTabStops(TabStopsView{});
    return *this;
}

// Borders ----------------------------------------------------------------------

iBoxBorder& SimpleParagraphStyle::GetBordersForWrite() {
    // Set when the reference is handed out, because later writes through it cannot be noticed
    // here.
    m_has_borders = true;
    return m_borders;
}

iParagraphStyle& SimpleParagraphStyle::SetBorders(const iBoxBorder& borders) {
    // The argument may be this style's own border object, as returned by its getter; then there is
    // nothing to copy, but the flag below is still set.
    if (&borders != &m_borders) m_borders.CopyFrom(borders);
    m_has_borders = true;
    return *this;
}

// Tab stops --------------------------------------------------------------------

TabStopsView SimpleParagraphStyle::GetTabStops() const {
    // The view borrows the vector's storage and owns nothing, so a caller must not keep it across
    // a change to the tabs. An empty list gives a default view.
    if (m_tabs.empty()) return TabStopsView{};
    return TabStopsView{m_tabs.data(), static_cast<UInt32>(m_tabs.size())};
}

// Replaces the whole list. The limit check, the copy and the sort all come before the swap, so a
// throw in any of them leaves the old tabs in place. Tabs with equal positions are not merged
// here, unlike in AddTab.
iParagraphStyle& SimpleParagraphStyle::SetTabStops(TabStopsView tabs) {
    if (tabs.m_count > Limits::kMaxTabStops)
        KZR_THROW(LayoutException, "count <= Limits::kMaxTabStops", "%u tab stops are more than %u", tabs.m_count,
                  Limits::kMaxTabStops);
    // The view may point into this list: copy before replacing.
    std::vector<Tab> fresh(tabs.m_tabs, tabs.m_tabs + tabs.m_count);
    SortTabsByPosition(fresh.data(), static_cast<UInt32>(fresh.size()));
    m_tabs.swap(fresh);
    return *this;
}

// Adds one tab to a list that is sorted by position. With tabs at 100 and 300, a tab at 400 is
// appended directly, one at 300 only changes the alignment of the existing tab, and one at 200 is
// appended and sorted into place.
iParagraphStyle& SimpleParagraphStyle::AddTab(const Tab& tab) {
    if (m_tabs.empty() || tab.GetPosition() > m_tabs.back().GetPosition()) {
        if (m_tabs.size() >= Limits::kMaxTabStops)
            KZR_THROW(LayoutException, "count < Limits::kMaxTabStops", "more than %u tab stops",
                      Limits::kMaxTabStops);
        m_tabs.push_back(tab);
        return *this;
    }
    auto at = std::lower_bound(m_tabs.begin(), m_tabs.end(), tab.GetPosition(),
                               [](const Tab& t, Int32 position) { return t.GetPosition() < position; });
    // Checked before the limit, so a full list still accepts a new alignment for a position it
    // already has. Only the alignment is taken over; the other values of the existing tab stay.
    if (at != m_tabs.end() && at->GetPosition() == tab.GetPosition()) {
        at->SetAlignment(tab.GetAlignment());
        return *this;
    }
    if (m_tabs.size() >= Limits::kMaxTabStops)
        KZR_THROW(LayoutException, "count < Limits::kMaxTabStops", "more than %u tab stops", Limits::kMaxTabStops);
    m_tabs.push_back(tab);
    SortTabsByPosition(m_tabs.data(), static_cast<UInt32>(m_tabs.size()));
    return *this;
}

// Adds a default tab for the caller to fill in through the pointer, so no ordering takes place
// here. Growing the vector may move its elements, which ends the life of pointers returned
// earlier.
Tab* SimpleParagraphStyle::AppendTab() {
    if (m_tabs.size() >= Limits::kMaxTabStops)
        KZR_THROW(LayoutException, "count < Limits::kMaxTabStops", "more than %u tab stops", Limits::kMaxTabStops);
    m_tabs.emplace_back();
    return &m_tabs.back();
}

// Finds the first explicit tab beyond the position, or else makes one up from the default spacing.
// The tabs must be sorted by position, because the search is binary.
Tab NextTabStopIn(TabStopsView tabs, double default_stop_points, Int32 position) {
    const Tab* end = tabs.m_tabs + tabs.m_count;
    // Strictly beyond: a tab exactly at the position is passed over, so text that already stands
    // on a stop moves on to the next.
    const Tab* next = std::upper_bound(tabs.m_tabs, end, position,
                                       [](Int32 p, const Tab& t) { return p < t.GetPosition(); });
    if (tabs.m_count != 0 && next != end) return *next;
    // Widened to 64 bits because the next multiple may pass the Int32 range: position 2147483647
    // with a spacing of 1440 gives 2147484960, which is clamped below.
    const Int64 d = PointsToLength(default_stop_points);
    Int64 stop = position;
    // With a spacing of 1440, positions 0 and 1439 give 1440, and 1440 gives 2880. Integer
    // division truncates towards zero, so below zero no step is added: -100 gives 0 and -2000
    // gives -1440. With a spacing of 0 there is no grid, and the position itself is returned.
    if (d != 0) stop = position >= 0 ? (Int64{position} / d + 1) * d : (Int64{position} / d) * d;
    Tab made;
    made.SetPosition(static_cast<Int32>(std::clamp<Int64>(stop, std::numeric_limits<Int32>::min(), std::numeric_limits<Int32>::max())));
    // Lets the caller tell a made-up stop from one that was set in the style.
    made.SetIsDefaultStop(true);
    return made;
}

// Through the virtual getters, so that an inheriting style resolves both.
Tab SimpleParagraphStyle::NextTabStop(Int32 position) const {
    return NextTabStopIn(GetTabStops(), GetDefaultTabStop(), position);
}

// Plain values -----------------------------------------------------------------

#define KZR_PARAGRAPH_SETTER(Name, Type, member)                      \
    iParagraphStyle& SimpleParagraphStyle::Set##Name(Type value) {    \
        member = value;                                               \
        return *this;                                                 \
    }
// These setters store what they are given without a range check and return the style for chaining.
// LineHeightMultiple does not touch the mode, and LineHeightMode leaves the stored height alone.
KZR_PARAGRAPH_SETTER(StartIndent, double, m_start_indent)
KZR_PARAGRAPH_SETTER(EndIndent, double, m_end_indent)
KZR_PARAGRAPH_SETTER(TextIndent, double, m_text_indent)
KZR_PARAGRAPH_SETTER(TextIndentChar, double, m_text_indent_char)
KZR_PARAGRAPH_SETTER(SpaceBefore, double, m_space_before)
KZR_PARAGRAPH_SETTER(SpaceAfter, double, m_space_after)
KZR_PARAGRAPH_SETTER(Background, UInt32, m_background)
KZR_PARAGRAPH_SETTER(OutlineLevel, Int32, m_outline_level)
KZR_PARAGRAPH_SETTER(LineBreakingRule, Int32, m_line_breaking_rule)
KZR_PARAGRAPH_SETTER(Justification, UInt8, m_justification)
KZR_PARAGRAPH_SETTER(SpacesPerTab, UInt32, m_spaces_per_tab)
KZR_PARAGRAPH_SETTER(StackingDirection, UInt8, m_stacking_direction)
KZR_PARAGRAPH_SETTER(LineHeightMultiple, double, m_line_height_multiple)
KZR_PARAGRAPH_SETTER(LineHeightMode, Int32, m_line_height_mode)
KZR_PARAGRAPH_SETTER(OrphanLineLimit, UInt32, m_orphan_line_limit)
KZR_PARAGRAPH_SETTER(WidowLineLimit, UInt32, m_widow_line_limit)
KZR_PARAGRAPH_SETTER(LineAngle, Int8, m_line_angle)
#undef KZR_PARAGRAPH_SETTER

// Spacing forms with a given-flag: the getter answers only while it is set.
#define KZR_PARAGRAPH_GIVEN(Name, Type, member, flag)                   \
    Type SimpleParagraphStyle::Get##Name() const {                      \
        return (m_paragraph_flags & (flag)) ? member : Type{};          \
    }                                                                   \
    iParagraphStyle& SimpleParagraphStyle::Set##Name(Type value) {      \
        member = value;                                                 \
        m_paragraph_flags |= (flag);                                    \
        return *this;                                                   \
    }
KZR_PARAGRAPH_GIVEN(SpaceBeforePercent, double, m_space_before_percent, kSpaceBeforePercentGiven)
KZR_PARAGRAPH_GIVEN(SpaceAfterPercent, double, m_space_after_percent, kSpaceAfterPercentGiven)
KZR_PARAGRAPH_GIVEN(SpaceBeforeAuto, bool, m_space_before_auto, kSpaceBeforeAutoGiven)
KZR_PARAGRAPH_GIVEN(SpaceAfterAuto, bool, m_space_after_auto, kSpaceAfterAutoGiven)
KZR_PARAGRAPH_GIVEN(SpaceBeforeLines, UInt32, m_space_before_lines, kSpaceBeforeLinesGiven)
KZR_PARAGRAPH_GIVEN(SpaceAfterLines, UInt32, m_space_after_lines, kSpaceAfterLinesGiven)
#undef KZR_PARAGRAPH_GIVEN

// Switches kept in the flag word.
#define KZR_PARAGRAPH_FLAG(Name, flag)                                  \
    bool SimpleParagraphStyle::Get##Name() const {                      \
        return (m_paragraph_flags & (flag)) != 0;                       \
    }                                                                   \
    iParagraphStyle& SimpleParagraphStyle::Set##Name(bool value) {      \
        m_paragraph_flags = value ? (m_paragraph_flags | (flag)) : (m_paragraph_flags & ~(flag)); \
        return *this;                                                   \
    }
KZR_PARAGRAPH_FLAG(DisplayRtl, kDisplayRtlFlag)
KZR_PARAGRAPH_FLAG(ShouldSkipLineNumbering, kSkipLineNumberingFlag)
KZR_PARAGRAPH_FLAG(KeepWithNext, kKeepWithNextFlag)
KZR_PARAGRAPH_FLAG(KeepLinesTogether, kKeepLinesTogetherFlag)
KZR_PARAGRAPH_FLAG(AdjustRightIndent, kAdjustRightIndentFlag)
KZR_PARAGRAPH_FLAG(PageBreakBefore, kPageBreakBeforeFlag)
KZR_PARAGRAPH_FLAG(SuppressAutoHyphens, kSuppressAutoHyphensFlag)
#undef KZR_PARAGRAPH_FLAG

double SimpleParagraphStyle::GetDefaultTabStop() const { return m_default_tab_stop * kLayoutUnit; }

// Kept in layout units, while the getter answers in points: a stored 1440 reads as 36. A NaN or a
// far too large value is changed by the conversion and does not read back as it was set.
iParagraphStyle& SimpleParagraphStyle::SetDefaultTabStop(double points) {
    m_default_tab_stop = PointsToLength(points);
    return *this;
}

// All three getters read the same field and answer whatever the mode is. Only GetLineHeightMode
// tells whether the height is meant as exact or as a minimum.
double SimpleParagraphStyle::GetLineHeight() const { return m_line_height * kLayoutUnit; }
double SimpleParagraphStyle::GetLineHeightExactly() const { return m_line_height * kLayoutUnit; }
double SimpleParagraphStyle::GetLineHeightAtLeast() const { return m_line_height * kLayoutUnit; }

// Shares its storage with SetLineHeightAtLeast, so the later call wins for both height and mode.
// After Exactly(12) and then AtLeast(15), the mode is 2 and GetLineHeightExactly returns 15 as
// well.
iParagraphStyle& SimpleParagraphStyle::SetLineHeightExactly(double points) {
    m_line_height = PointsToLength(points);
    m_line_height_mode = 3;
    return *this;
}

iParagraphStyle& SimpleParagraphStyle::SetLineHeightAtLeast(double points) {
    m_line_height = PointsToLength(points);
    m_line_height_mode = 2;
    return *this;
}

// Text operations ----------------------------------------------------------------

#define KZR_PARAGRAPH_TEXT_FORWARD(getter, setter, type, code)          \
    type SimpleParagraphStyle::getter() const { return m_text_style.getter(); } \
    iTextStyle& SimpleParagraphStyle::setter(type value) {              \
        m_text_style.setter(value);                                     \
        return *this;                                                   \
    }
// Expands to a getter and setter pair for each listed text value, both forwarding to the inner
// text style. The setters return this paragraph style and not the inner one, so a chain of calls
// stays on the outer object.
KZR_TEXT_STYLE_VALUE_OPERATIONS(KZR_PARAGRAPH_TEXT_FORWARD)
#undef KZR_PARAGRAPH_TEXT_FORWARD

iBorder* SimpleParagraphStyle::GetTextBorderForWrite() { return m_text_style.GetTextBorderForWrite(); }
StringRef SimpleParagraphStyle::GetName() const { return m_text_style.GetName(); }
iTextStyle& SimpleParagraphStyle::SetName(StringRef name) {
    m_text_style.SetName(name);
    return *this;
}
const iBorder* SimpleParagraphStyle::GetTextBorder() const { return m_text_style.GetTextBorder(); }
iTextStyle& SimpleParagraphStyle::SetTextBorder(const iBorder& border) {
    m_text_style.SetTextBorder(border);
    return *this;
}
StringRef SimpleParagraphStyle::GetFontFace() const { return m_text_style.GetFontFace(); }

iTextStyle& SimpleParagraphStyle::SetFontFace(StringRef face) {
    // Checked before anything is stored: a failed call keeps the old face.
    if (face.size() == 0)
        KZR_THROW(LayoutAssertException, "face.size() != 0", "face.size() != 0");
    m_text_style.SetFontFace(face);
    return *this;
}

iTextStyle& SimpleParagraphStyle::SetUsePreciseAscender(bool on) {
    m_text_style.SetUsePreciseAscender(on);
    return *this;
}
bool SimpleParagraphStyle::GetUsePreciseAscender() const { return m_text_style.GetUsePreciseAscender(); }
iTextStyle& SimpleParagraphStyle::SetUsePreciseDescender(bool on) {
    m_text_style.SetUsePreciseDescender(on);
    return *this;
}
bool SimpleParagraphStyle::GetUsePreciseDescender() const { return m_text_style.GetUsePreciseDescender(); }
UInt32 SimpleParagraphStyle::GetFlags() const { return m_text_style.GetFlags(); }
// The getters of this style answer from its own members, so whatever code is asked for counts as
// set here.
bool SimpleParagraphStyle::IsSetHere(UInt32) const { return true; }

// Writing ----------------------------------------------------------------------

void SimpleParagraphStyle::WriteProperties(iTreeSerializer& serializer, UInt32 options) const {
    // Paragraph entries come first and the text entries follow in the same object. The false
    // selects the normal form, in which the borders are written under a name.
    WriteParagraphEntries(serializer, options, false);
    iTextStyle::WriteProperties(serializer, options);
}

UInt32 SimpleParagraphStyle::GetHash() const { return HashSimpleParagraphStyle(*this); }

// Both forms write the same border contents under the same index. They differ only in that the
// normal form also carries a name.
void WriteParagraphBorders(iTreeSerializer& s, const iBoxBorder& borders, UInt32 flags, bool hash_form) {
    if (hash_form) {
        s.StartObjectAtIndex(kBorders);
        borders.WriteProperties(s, flags);
        s.EndObject();
    } else {
        s.BeginNamedObjectAtIndex("Borders", kBorders);
        borders.WriteProperties(s, flags);
        s.EndNamedObject();
    }
}

// Writes the array even when there are no tabs, so an empty list appears as an empty array. The
// order of the elements is the order in the view.
void WriteParagraphTabStops(iTreeSerializer& s, TabStopsView tabs, UInt32 tab_flags) {
    s.StartArrayAtIndex(kTabStops);
    for (UInt32 i = 0; i < tabs.m_count; ++i) {
        s.StartObject(StringRef());
        tabs.m_tabs[i].Serialize(s, tab_flags);
        s.EndObject();
    }
    s.EndArray();
}

// Writes each value through its getter, zeros and defaults included; only the borders are left out
// when absent. The getters are virtual, so a derived style writes the values it resolves.
void SimpleParagraphStyle::WriteParagraphEntries(iTreeSerializer& s, UInt32 flags, bool for_hash) const {
    s.PutDoubleAtIndex(kSpaceAfterPercent, GetSpaceAfterPercent());
    s.PutDoubleAtIndex(kSpaceBeforePercent, GetSpaceBeforePercent());
    s.PutDoubleAtIndex(kStartIndent, GetStartIndent());
    s.PutDoubleAtIndex(kEndIndent, GetEndIndent());
    s.PutDoubleAtIndex(kTextIndent, GetTextIndent());
    s.PutDoubleAtIndex(kTextIndentChar, GetTextIndentChar());
    s.PutDoubleAtIndex(kSpaceBefore, GetSpaceBefore());
    s.PutBoolAtIndex(kSpaceBeforeAuto, GetSpaceBeforeAuto());
    s.PutBoolAtIndex(kSpaceAfterAuto, GetSpaceAfterAuto());
    s.PutUInt32AtIndex(kSpaceBeforeLines, GetSpaceBeforeLines());
    s.PutUInt32AtIndex(kSpaceAfterLines, GetSpaceAfterLines());
    s.PutUInt32AtIndex(kBackground, GetBackground());
    s.PutInt32AtIndex(kOutlineLevel, GetOutlineLevel());
    s.PutDoubleAtIndex(kSpaceAfter, GetSpaceAfter());
    s.PutInt32AtIndex(kLineBreakingRule, GetLineBreakingRule());
    s.PutInt32AtIndex(kJustification, GetJustification());
    if (HasBorders()) WriteParagraphBorders(s, GetBorders(), flags, for_hash);
    s.PutDoubleAtIndex(kDefaultTabStop, GetDefaultTabStop());
    s.PutUInt32AtIndex(kSpacesPerTab, GetSpacesPerTab());
    s.PutInt32AtIndex(kStackingDirection, GetStackingDirection());
    s.PutDoubleAtIndex(kLineHeightMultiple, GetLineHeightMultiple());
    s.PutDoubleAtIndex(kLineHeightExactly, GetLineHeightExactly());
    s.PutDoubleAtIndex(kLineHeightAtLeast, GetLineHeightAtLeast());
    // Written after the exact and at-least heights on purpose: reading those back sets mode 3 and
    // then 2, and this entry then restores the real mode. Moved ahead of them, it would be lost on
    // reading.
    s.PutInt32AtIndex(kLineHeightMode, GetLineHeightMode());
    // The hash form uses fixed tab flags, so what is written for the tabs does not depend on the
    // options the caller passes.
    WriteParagraphTabStops(s, GetTabStops(), for_hash ? StyleWrite::kCompactFlags : flags);
    s.PutBoolAtIndex(kShouldSkipLineNumbering, GetShouldSkipLineNumbering());
    s.PutBoolAtIndex(kDisplayRtl, GetDisplayRtl());
    s.PutBoolAtIndex(kKeepWithNext, GetKeepWithNext());
    s.PutBoolAtIndex(kPageBreakBefore, GetPageBreakBefore());
    s.PutBoolAtIndex(kKeepLinesTogether, GetKeepLinesTogether());
    s.PutUInt32AtIndex(kOrphanLineLimit, GetOrphanLineLimit());
    s.PutUInt32AtIndex(kWidowLineLimit, GetWidowLineLimit());
    s.PutBoolAtIndex(kAdjustRightIndent, GetAdjustRightIndent());
    // The angle is a signed byte. Casting it to UInt8 first keeps the result within one byte: -45
    // is written as 211, while direct widening to 32 bits would give 4294967251.
    s.PutUInt32AtIndex(kExcelLineAngle, static_cast<UInt8>(GetLineAngle()));
    s.PutBoolAtIndex(kSuppressAutoHyphens, GetSuppressAutoHyphens());
}

}  // namespace kzr::Layout
