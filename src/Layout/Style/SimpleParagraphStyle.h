/*
 * Declares the contract for paragraph styles, free helpers written against that contract, and one
 * implementation that stores its values directly. Text calls on the implementation go to a
 * contained text style, while paragraph values sit in its own fields and a flag word. Values come
 * in through typed setters or by numeric id through SetProperty, GetPropertyTarget and
 * GetSubProperties, and go out through getters, WriteProperties and the hash. Presence codes are a
 * second numbering, used by IsSetHere and inheriting styles. Tab lookup needs ascending tabs, and
 * the line-height setters also change the mode, so the order of calls matters.
 */
#pragma once
// kzr::Layout::iParagraphStyle and SimpleParagraphStyle: a text style plus the
// properties that shape a whole paragraph (indents, spacing, line height,
// alignment, borders, tab stops, keep and break rules). SimpleParagraphStyle
// is the plain holder: every property has its own value, nothing is
// inherited. DefaultTabStop and the line height are kept in 1/40 pt; a value
// too large for that unit saturates and NaN stores 0.
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Layout/Style/SimpleBoxBorder.h"
#include "Layout/Style/SimpleTextStyle.h"
#include "Layout/Style/TabStops.h"
#include "Layout/Style/TextStyleOperationList.h"

#include <vector>

namespace kzr::Layout {

class iTreeSerializer;

// Paragraph property ids.
namespace ParagraphPropertyId {
// These numbers select a property in SetProperty, GetPropertyTarget and GetSubProperties, and are
// unrelated to the presence codes below: background is 17 here and 24 there. Mixing the two
// numberings compiles, because both are plain integer constants.
constexpr UInt16 kBackground = 17;
constexpr UInt16 kStartIndent = 59;
constexpr UInt16 kEndIndent = 60;
constexpr UInt16 kTextIndent = 61;
constexpr UInt16 kTextIndentChar = 62;
constexpr UInt16 kSpaceBefore = 63;
constexpr UInt16 kSpaceBeforeAuto = 64;
constexpr UInt16 kSpaceBeforePercent = 65;
constexpr UInt16 kSpaceBeforeLines = 66;
constexpr UInt16 kSpaceAfter = 67;
constexpr UInt16 kSpaceAfterAuto = 68;
constexpr UInt16 kSpaceAfterPercent = 69;
constexpr UInt16 kSpaceAfterLines = 70;
constexpr UInt16 kOutlineLevel = 71;
constexpr UInt16 kLineBreakingRule = 72;
constexpr UInt16 kJustification = 73;
// Also the key of the borders object in the hash form, so a new number here would have to be
// matched in what WriteParagraphBorders writes.
constexpr UInt16 kBorders = 81;
constexpr UInt16 kDefaultTabStop = 85;
constexpr UInt16 kSpacesPerTab = 86;
constexpr UInt16 kStackingDirection = 87;
// The ids 88 to 91 map to two presence codes: the multiple has its own, while exactly, at least
// and the mode share ParagraphCode::kLineHeight.
constexpr UInt16 kLineHeightMultiple = 88;
constexpr UInt16 kLineHeightExactly = 89;
constexpr UInt16 kLineHeightAtLeast = 90;
constexpr UInt16 kLineHeightMode = 91;
constexpr UInt16 kTabStops = 92;
constexpr UInt16 kShouldSkipLineNumbering = 93;
constexpr UInt16 kDisplayRtl = 94;
constexpr UInt16 kKeepWithNext = 95;
constexpr UInt16 kKeepLinesTogether = 96;
constexpr UInt16 kOrphanLineLimit = 97;
constexpr UInt16 kWidowLineLimit = 98;
// Has no counterpart among the presence codes, and neither does kExcelLineAngle, so a presence
// word built from those codes can't record whether either of the two was set.
constexpr UInt16 kAdjustRightIndent = 99;
constexpr UInt16 kPageBreakBefore = 100;
constexpr UInt16 kExcelLineAngle = 183;
constexpr UInt16 kSuppressAutoHyphens = 194;
}  // namespace ParagraphPropertyId

// Presence codes of the paragraph properties in inheritable styles (the text
// codes are 0 to 23).
namespace ParagraphCode {
// Numbering goes on straight after the last text code, 23, so text and paragraph presence fit in
// one 64-bit word. A code is a bit position, not a mask: background is bit 24, tested with 1ull <<
// 24.
constexpr UInt32 kBackground = 24;
constexpr UInt32 kBorders = 25;
constexpr UInt32 kDefaultTabStop = 26;
constexpr UInt32 kDisplayRtl = 27;
constexpr UInt32 kEndIndent = 28;
constexpr UInt32 kJustification = 29;
constexpr UInt32 kKeepLinesTogether = 30;
constexpr UInt32 kKeepWithNext = 31;
constexpr UInt32 kLineBreakingRule = 32;
constexpr UInt32 kLineHeight = 33;  // exactly, at least and the mode
constexpr UInt32 kLineHeightMultiple = 34;
constexpr UInt32 kOrphanLineLimit = 35;
constexpr UInt32 kOutlineLevel = 36;
constexpr UInt32 kShouldSkipLineNumbering = 37;
constexpr UInt32 kSpaceAfter = 38;
// Percent and lines share one code because they are two forms of the same spacing. The code alone
// can't tell which form is present; in SimpleParagraphStyle the separate Given bits do that.
constexpr UInt32 kSpaceAfterPercentOrLines = 39;
constexpr UInt32 kSpaceAfterAuto = 40;
constexpr UInt32 kSpaceBefore = 41;
constexpr UInt32 kSpaceBeforePercentOrLines = 42;
constexpr UInt32 kSpaceBeforeAuto = 43;
constexpr UInt32 kSpacesPerTab = 44;
constexpr UInt32 kStackingDirection = 45;
constexpr UInt32 kStartIndent = 46;
constexpr UInt32 kTabStops = 47;
constexpr UInt32 kTextIndent = 48;
constexpr UInt32 kTextIndentChar = 49;
constexpr UInt32 kWidowLineLimit = 50;
constexpr UInt32 kPageBreakBefore = 51;
constexpr UInt32 kSuppressAutoHyphens = 52;
// Bits 0 to 52 set, that is 53 codes, text and paragraph together. A code 53 would need this mask
// widened to 54 bits, and the word has room up to code 63.
constexpr UInt64 kAllCodesMask = 0x1FFFFFFFFFFFFFull;
}  // namespace ParagraphCode

// The interface that readers, writers and layout code can use without knowing how values are
// stored. The using lines below keep the text overloads visible: without them the paragraph
// versions of CopyFrom, Equals and SameValues would hide those of iTextStyle. The overload is
// picked by the static type of the argument, so a paragraph style passed as an iTextStyle selects
// the text version.
class iParagraphStyle : public iTextStyle {
public:
    using iTextStyle::CopyFrom;
    using iTextStyle::Equals;
    using iTextStyle::SameValues;

    virtual bool Equals(const iParagraphStyle& other) const = 0;
    // Shares the paragraph comparison with Equals through SameParagraphValues, so the two can
    // differ just in how they compare the text side.
    virtual bool SameValues(const iParagraphStyle& other) const = 0;
    virtual iBoxBorder& GetBordersForWrite() = 0;
    virtual iParagraphStyle& AddTab(const Tab& tab) = 0;
    // Returns a Tab by value because the result need not be in the list: past the last tab it is
    // made up from the default interval. The position is in 1/40 pt although GetDefaultTabStop
    // answers in points, so 36 pt along the line is passed as 1440.
    virtual Tab NextTabStop(Int32 position) const = 0;
    virtual iParagraphStyle& CopyWithoutSpacingAndTabs(const iParagraphStyle& other) = 0;
    virtual double GetLineHeight() const = 0;
    virtual double GetSpaceAfterPercent() const = 0;
    virtual iParagraphStyle& SetSpaceAfterPercent(double value) = 0;
    virtual double GetSpaceBeforePercent() const = 0;
    virtual iParagraphStyle& SetSpaceBeforePercent(double value) = 0;
    virtual iParagraphStyle& CopyFrom(const iParagraphStyle& other) = 0;
    virtual double GetStartIndent() const = 0;
    virtual iParagraphStyle& SetStartIndent(double value) = 0;
    virtual double GetEndIndent() const = 0;
    virtual iParagraphStyle& SetEndIndent(double value) = 0;
    virtual double GetTextIndent() const = 0;
    virtual iParagraphStyle& SetTextIndent(double value) = 0;
    virtual double GetTextIndentChar() const = 0;
    virtual iParagraphStyle& SetTextIndentChar(double value) = 0;
    virtual double GetSpaceBefore() const = 0;
    virtual iParagraphStyle& SetSpaceBefore(double value) = 0;
    virtual iParagraphStyle& SetSpaceBeforeAuto(bool value) = 0;
    virtual bool GetSpaceBeforeAuto() const = 0;
    virtual iParagraphStyle& SetSpaceAfterAuto(bool value) = 0;
    virtual bool GetSpaceAfterAuto() const = 0;
    virtual iParagraphStyle& SetSpaceBeforeLines(UInt32 value) = 0;
    virtual UInt32 GetSpaceBeforeLines() const = 0;
    virtual iParagraphStyle& SetSpaceAfterLines(UInt32 value) = 0;
    virtual UInt32 GetSpaceAfterLines() const = 0;
    virtual UInt32 GetBackground() const = 0;
    virtual iParagraphStyle& SetBackground(UInt32 value) = 0;
    virtual Int32 GetOutlineLevel() const = 0;
    virtual iParagraphStyle& SetOutlineLevel(Int32 value) = 0;
    virtual double GetSpaceAfter() const = 0;
    virtual iParagraphStyle& SetSpaceAfter(double value) = 0;
    virtual Int32 GetLineBreakingRule() const = 0;
    virtual iParagraphStyle& SetLineBreakingRule(Int32 value) = 0;
    virtual UInt8 GetJustification() const = 0;
    virtual iParagraphStyle& SetJustification(UInt8 value) = 0;
    // Kept apart from GetBorders, which returns a reference and so has no way to say that there
    // are none. Ask this first when absent borders must be told from default ones.
    virtual bool HasBorders() const = 0;
    virtual const iBoxBorder& GetBorders() const = 0;
    virtual iParagraphStyle& SetBorders(const iBoxBorder& borders) = 0;
    virtual double GetDefaultTabStop() const = 0;
    virtual iParagraphStyle& SetDefaultTabStop(double points) = 0;
    virtual UInt32 GetSpacesPerTab() const = 0;
    virtual iParagraphStyle& SetSpacesPerTab(UInt32 value) = 0;
    virtual UInt8 GetStackingDirection() const = 0;
    virtual iParagraphStyle& SetStackingDirection(UInt8 value) = 0;
    virtual double GetLineHeightMultiple() const = 0;
    virtual iParagraphStyle& SetLineHeightMultiple(double value) = 0;
    virtual double GetLineHeightExactly() const = 0;
    // Sets the mode as well as the height. A caller that wants another mode has to call
    // SetLineHeightMode afterwards, or this call replaces it.
    virtual iParagraphStyle& SetLineHeightExactly(double points) = 0;
    virtual double GetLineHeightAtLeast() const = 0;
    virtual iParagraphStyle& SetLineHeightAtLeast(double points) = 0;
    virtual Int32 GetLineHeightMode() const = 0;
    virtual iParagraphStyle& SetLineHeightMode(Int32 mode) = 0;
    virtual TabStopsView GetTabStops() const = 0;
    virtual iParagraphStyle& SetTabStops(TabStopsView tabs) = 0;
    virtual bool GetShouldSkipLineNumbering() const = 0;
    virtual iParagraphStyle& SetShouldSkipLineNumbering(bool value) = 0;
    virtual bool GetDisplayRtl() const = 0;
    virtual iParagraphStyle& SetDisplayRtl(bool value) = 0;
    virtual bool GetKeepWithNext() const = 0;
    virtual iParagraphStyle& SetKeepWithNext(bool value) = 0;
    virtual bool GetKeepLinesTogether() const = 0;
    virtual iParagraphStyle& SetKeepLinesTogether(bool value) = 0;
    virtual UInt32 GetOrphanLineLimit() const = 0;
    virtual iParagraphStyle& SetOrphanLineLimit(UInt32 value) = 0;
    virtual UInt32 GetWidowLineLimit() const = 0;
    virtual iParagraphStyle& SetWidowLineLimit(UInt32 value) = 0;
    virtual bool GetAdjustRightIndent() const = 0;
    virtual iParagraphStyle& SetAdjustRightIndent(bool value) = 0;
    virtual bool GetPageBreakBefore() const = 0;
    virtual iParagraphStyle& SetPageBreakBefore(bool value) = 0;
    virtual Int8 GetLineAngle() const = 0;
    virtual iParagraphStyle& SetLineAngle(Int8 value) = 0;
    virtual bool GetSuppressAutoHyphens() const = 0;
    virtual iParagraphStyle& SetSuppressAutoHyphens(bool value) = 0;
    // A new default tab at the end of the list, not sorted; valid until the
    // list changes again.
    virtual Tab* AppendTab() = 0;

    // TextIndentChar × font size when not 0 (NaN counts as not 0), else
    // TextIndent.
    double GetEffectiveTextIndent() const;
    // Space after / before in 1/40 pt for a line of line_height points.
    UInt32 GetEffectiveSpaceAfter(double line_height) const;
    // Not virtual: it resolves the spacing forms to one length for the given line. The result is
    // in 1/40 pt while line_height is in points, so 6 pt of space comes back as 240.
    UInt32 GetEffectiveSpaceBefore(double line_height) const;
};

// The paragraph comparison shared by Equals and SameValues (borders, values,
// tab stops); the text side is compared by the callers.
bool SameParagraphValues(const iParagraphStyle& a, const iParagraphStyle& b);
// The stop that text at position (1/40 pt) advances to: the first tab of the
// ascending list beyond it, else one made from the default interval.
Tab NextTabStopIn(TabStopsView tabs, double default_stop_points, Int32 position);
// The "Borders" entry (a named object, or for hashing a plain object under
// 81) and the "TabStops" array (tabs with tab_flags).
void WriteParagraphBorders(iTreeSerializer& serializer, const iBoxBorder& borders, UInt32 flags, bool hash_form);
void WriteParagraphTabStops(iTreeSerializer& serializer, TabStopsView tabs, UInt32 tab_flags);
// Copies the paragraph side of other into target in the binding order (the
// line-height setters also set the mode); spacing forms other does not have
// leave target's as they were.
void CopyParagraphValues(iParagraphStyle& target, const iParagraphStyle& other);

// Can be used wherever a text style or a paragraph style is expected. Its paragraph setters return
// iParagraphStyle&, not the concrete type, so a chain of calls loses access to members declared
// just here, such as GetTextPart.
class SimpleParagraphStyle : public iParagraphStyle {
public:
    // Flag word bits.
    static constexpr UInt32 kSpaceBeforePercentGiven = 0x1;
    // The Given bits record that a value was supplied, which the value itself can't show: the
    // percent field starts at 0, so a supplied 0 percent and no percent look the same without the
    // bit. CopyParagraphValues depends on this distinction to leave the target's spacing forms
    // alone.
    static constexpr UInt32 kSpaceAfterPercentGiven = 0x2;
    // Unlike the Given bits, the constants ending in Flag hold the property's value itself: bit
    // set means true.
    static constexpr UInt32 kDisplayRtlFlag = 0x4;
    static constexpr UInt32 kSkipLineNumberingFlag = 0x8;
    // Together with m_space_before_auto this makes three states: not given, given as false and
    // given as true. The same holds for the after side.
    static constexpr UInt32 kSpaceBeforeAutoGiven = 0x10;
    static constexpr UInt32 kSpaceAfterAutoGiven = 0x20;
    static constexpr UInt32 kSpaceBeforeLinesGiven = 0x40;
    static constexpr UInt32 kSpaceAfterLinesGiven = 0x80;
    static constexpr UInt32 kKeepWithNextFlag = 0x100;
    static constexpr UInt32 kKeepLinesTogetherFlag = 0x200;
    // The one bit that is set in a new style, so clearing the whole flag word is not the same as
    // going back to the defaults.
    static constexpr UInt32 kAdjustRightIndentFlag = 0x400;
    static constexpr UInt32 kPageBreakBeforeFlag = 0x800;
    static constexpr UInt32 kSuppressAutoHyphensFlag = 0x1000;

    SimpleParagraphStyle();
    // Copying is written out and not left to the compiler, so a new field below needs a look at
    // both copy operations, and also at ResetParagraphValues and SameParagraphValues.
    SimpleParagraphStyle(const SimpleParagraphStyle& other);
    SimpleParagraphStyle& operator=(const SimpleParagraphStyle& other);
    ~SimpleParagraphStyle() override;

    // Every text operation works on m_text_style.
    KZR_TEXT_STYLE_VALUE_OPERATIONS(KZR_TEXT_STYLE_DECLARE_VALUE_OPERATION)
    KZR_TEXT_STYLE_DECLARE_SPECIAL_OPERATIONS
    bool IsSetHere(UInt32 code) const override;
    // The paragraph part has its own writer, WriteParagraphEntries, whose for_hash switch selects
    // the form used for hashing. A change to the entries can therefore change hashes as well as
    // written output.
    void WriteProperties(iTreeSerializer& serializer, UInt32 options) const override;
    UInt32 GetHash() const override;
    // Lets code that holds an iTextStyle reach the paragraph interface without a cast; the pointer
    // refers to this object and lives as long as it does.
    const iParagraphStyle* AsParagraphStyle() const override { return this; }
    iParagraphStyle* AsParagraphStyle() override { return this; }

    // iSettableProperties
    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;
    iSettableProperties* GetPropertyTarget(UInt16 id) override;
    // The target of element index of an array property: index 0 of
    // "TabStops" first empties the list, every element appends a tab.
    virtual iSettableProperties* GetSubProperties(UInt16 id, Int32 index);

    bool Equals(const iParagraphStyle& other) const override;
    bool SameValues(const iParagraphStyle& other) const override;
    iBoxBorder& GetBordersForWrite() override;
    iParagraphStyle& AddTab(const Tab& tab) override;
    Tab NextTabStop(Int32 position) const override;
    iParagraphStyle& CopyWithoutSpacingAndTabs(const iParagraphStyle& other) override;
    double GetLineHeight() const override;
    double GetSpaceAfterPercent() const override;
    iParagraphStyle& SetSpaceAfterPercent(double value) override;
    double GetSpaceBeforePercent() const override;
    iParagraphStyle& SetSpaceBeforePercent(double value) override;
    iParagraphStyle& CopyFrom(const iParagraphStyle& other) override;
    // Indents are stored as doubles in points and returned unconverted, so they are not tied to
    // the 1/40 pt steps of the tab interval and the line height.
    double GetStartIndent() const override { return m_start_indent; }
    iParagraphStyle& SetStartIndent(double value) override;
    double GetEndIndent() const override { return m_end_indent; }
    iParagraphStyle& SetEndIndent(double value) override;
    double GetTextIndent() const override { return m_text_indent; }
    iParagraphStyle& SetTextIndent(double value) override;
    double GetTextIndentChar() const override { return m_text_indent_char; }
    iParagraphStyle& SetTextIndentChar(double value) override;
    double GetSpaceBefore() const override { return m_space_before; }
    iParagraphStyle& SetSpaceBefore(double value) override;
    iParagraphStyle& SetSpaceBeforeAuto(bool value) override;
    bool GetSpaceBeforeAuto() const override;
    iParagraphStyle& SetSpaceAfterAuto(bool value) override;
    bool GetSpaceAfterAuto() const override;
    iParagraphStyle& SetSpaceBeforeLines(UInt32 value) override;
    UInt32 GetSpaceBeforeLines() const override;
    iParagraphStyle& SetSpaceAfterLines(UInt32 value) override;
    UInt32 GetSpaceAfterLines() const override;
    UInt32 GetBackground() const override { return m_background; }
    iParagraphStyle& SetBackground(UInt32 value) override;
    Int32 GetOutlineLevel() const override { return m_outline_level; }
    iParagraphStyle& SetOutlineLevel(Int32 value) override;
    double GetSpaceAfter() const override { return m_space_after; }
    iParagraphStyle& SetSpaceAfter(double value) override;
    Int32 GetLineBreakingRule() const override { return m_line_breaking_rule; }
    iParagraphStyle& SetLineBreakingRule(Int32 value) override;
    UInt8 GetJustification() const override { return m_justification; }
    iParagraphStyle& SetJustification(UInt8 value) override;
    bool HasBorders() const override { return m_has_borders; }
    const iBoxBorder& GetBorders() const override { return m_borders; }
    iParagraphStyle& SetBorders(const iBoxBorder& borders) override;
    // Converts from the stored unit on the way out: the initial 1440 gives 1440 / 40 = 36 pt.
    double GetDefaultTabStop() const override;
    iParagraphStyle& SetDefaultTabStop(double points) override;
    UInt32 GetSpacesPerTab() const override { return m_spaces_per_tab; }
    iParagraphStyle& SetSpacesPerTab(UInt32 value) override;
    UInt8 GetStackingDirection() const override { return m_stacking_direction; }
    iParagraphStyle& SetStackingDirection(UInt8 value) override;
    double GetLineHeightMultiple() const override { return m_line_height_multiple; }
    iParagraphStyle& SetLineHeightMultiple(double value) override;
    // Exactly and at least have one field between them, m_line_height; the mode tells which of the
    // two the number stands for. Setting one therefore overwrites the height stored for the other.
    double GetLineHeightExactly() const override;
    iParagraphStyle& SetLineHeightExactly(double points) override;
    double GetLineHeightAtLeast() const override;
    iParagraphStyle& SetLineHeightAtLeast(double points) override;
    Int32 GetLineHeightMode() const override { return m_line_height_mode; }
    iParagraphStyle& SetLineHeightMode(Int32 mode) override;
    TabStopsView GetTabStops() const override;
    iParagraphStyle& SetTabStops(TabStopsView tabs) override;
    bool GetShouldSkipLineNumbering() const override;
    iParagraphStyle& SetShouldSkipLineNumbering(bool value) override;
    bool GetDisplayRtl() const override;
    iParagraphStyle& SetDisplayRtl(bool value) override;
    bool GetKeepWithNext() const override;
    iParagraphStyle& SetKeepWithNext(bool value) override;
    bool GetKeepLinesTogether() const override;
    iParagraphStyle& SetKeepLinesTogether(bool value) override;
    UInt32 GetOrphanLineLimit() const override { return m_orphan_line_limit; }
    iParagraphStyle& SetOrphanLineLimit(UInt32 value) override;
    UInt32 GetWidowLineLimit() const override { return m_widow_line_limit; }
    iParagraphStyle& SetWidowLineLimit(UInt32 value) override;
    bool GetAdjustRightIndent() const override;
    iParagraphStyle& SetAdjustRightIndent(bool value) override;
    bool GetPageBreakBefore() const override;
    iParagraphStyle& SetPageBreakBefore(bool value) override;
    Int8 GetLineAngle() const override { return m_line_angle; }
    iParagraphStyle& SetLineAngle(Int8 value) override;
    bool GetSuppressAutoHyphens() const override;
    iParagraphStyle& SetSuppressAutoHyphens(bool value) override;
    // Points into m_tabs, whose elements can move when the vector grows, so finish filling one tab
    // before appending the next. Since nothing is sorted here, the positions must end up ascending
    // before NextTabStop is used.
    Tab* AppendTab() override;

    // The whole word, Given bits included, so two styles with equal visible values can still
    // differ here.
    UInt32 GetParagraphFlags() const { return m_paragraph_flags; }
    const SimpleTextStyle& GetTextPart() const { return m_text_style; }
    SimpleTextStyle& GetTextPart() { return m_text_style; }
    // Resets the paragraph values but the orphan and widow limits and the
    // borders to those of a new style (the inheritable copy uses it).
    void ResetParagraphValues();

    // Writes the paragraph entries, flags as Serialize; all of them always
    // except the borders object.
    void WriteParagraphEntries(iTreeSerializer& serializer, UInt32 flags, bool for_hash) const;

protected:
    // A member and not a base class: iParagraphStyle already brings in iTextStyle, and a second
    // base would add another copy of it and make calls ambiguous.
    SimpleTextStyle m_text_style;
    UInt32 m_paragraph_flags = kAdjustRightIndentFlag;
    // Needed because m_borders is held by value and exists even when the paragraph has no borders.
    bool m_has_borders = false;
    SimpleBoxBorder m_borders;
    double m_start_indent = 0;
    double m_end_indent = 0;
    double m_text_indent = 0;
    // Counted in characters and scaled by the font size: 2 at 12 pt gives an effective indent of
    // 24 pt. While it is 0, m_text_indent applies instead.
    double m_text_indent_char = 0;
    double m_space_before = 0;
    double m_space_after = 0;
    UInt32 m_background = 0;
    UInt8 m_justification = 1;
    UInt8 m_stacking_direction = 3;
    // A factor and not a length, so the neutral value is 1.0, not 0.
    double m_line_height_multiple = 1.0;
    // In 1/40 pt, so 14.5 pt is stored as 580. Read it together with m_line_height_mode.
    Int32 m_line_height = 0;
    Int32 m_line_breaking_rule = 1;
    Int32 m_line_height_mode = 1;
    // 36 pt, half an inch, in 1/40 pt.
    Int32 m_default_tab_stop = 1440;
    Int32 m_outline_level = -1;
    UInt32 m_spaces_per_tab = 0;
    // ResetParagraphValues leaves both limits alone: after SetOrphanLineLimit(0) and a reset the
    // limit is still 0, not 2.
    UInt32 m_orphan_line_limit = 2;
    UInt32 m_widow_line_limit = 2;
    // In ascending order of position for lookup; an empty list is normal and leaves the default
    // interval to supply the stops.
    std::vector<Tab> m_tabs;
    // Meaningful together with kSpaceBeforePercentGiven; 0 alone doesn't say whether a percentage
    // was supplied.
    double m_space_before_percent = 0;
    double m_space_after_percent = 0;
    bool m_space_before_auto = false;
    bool m_space_after_auto = false;
    // A signed byte, so it can hold -128 to 127; a wider number is cut down before SetLineAngle
    // sees it.
    Int8 m_line_angle = 0;
    UInt32 m_space_before_lines = 0;
    UInt32 m_space_after_lines = 0;
};

}  // namespace kzr::Layout
