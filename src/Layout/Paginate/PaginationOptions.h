/*
 * Keeps the pagination switches behind an abstract interface with one in-memory implementation.
 * Each setter writes a single field and its getter reads that field back, so the setters may be
 * called in whatever order suits the caller. Nothing is range-checked and no listener is told of a
 * change, so code that has already used a value must read it again to see a new one. The first
 * layout flag is the exception to the setter and getter pairs: it can only be switched off.
 */
#pragma once
// The switches the paginator and the line builder read, embedded by value in
// the flow document. Setters store their argument unchanged. The layout flags
// keep their own readers; the text switches at the end are separate fields so
// that no text rule shares a flag with a page rule.
#include "Common/Types.h"

namespace kzr::Layout {

// A new switch needs its pure virtual pair here and both overrides in SimplePaginationOptions;
// with one missing, that class turns abstract and can no longer be embedded by value.
class iPaginationOptions {
public:
    virtual ~iPaginationOptions() = default;
    // TrackedChangeAuthorColor compares the mode with exactly 2 and answers colour 0 for every
    // other value, negative ones included.
    virtual void SetTrackedChangesMode(Int32 mode) = 0;
    virtual Int32 GetTrackedChangesMode() const = 0;
    virtual void SetOptionFloat(float value) = 0;
    virtual float GetOptionFloat() const = 0;
    virtual void SetShowHiddenMarks(bool show) = 0;
    virtual bool GetShowHiddenMarks() const = 0;
    // Once cleared it stays cleared.
    virtual void ClearLayoutFlag1() = 0;
    // True on a new object, until ClearLayoutFlag1 is called.
    virtual bool GetLayoutFlag1() const = 0;
    // Flags are numbered from 1 in the method names but stored from index 0, so flag 2 lives in
    // m_flags[1] and flag 10 in m_flags[9].
    virtual void SetLayoutFlag2(bool on) = 0;
    virtual bool GetLayoutFlag2() const = 0;
    virtual void SetLayoutFlag3(bool on) = 0;
    virtual bool GetLayoutFlag3() const = 0;
    virtual void SetLayoutFlag4(bool on) = 0;
    virtual bool GetLayoutFlag4() const = 0;
    virtual void SetLayoutFlag5(bool on) = 0;
    virtual bool GetLayoutFlag5() const = 0;
    virtual void SetLayoutFlag6(bool on) = 0;
    virtual bool GetLayoutFlag6() const = 0;
    virtual void SetLayoutFlag7(bool on) = 0;
    virtual bool GetLayoutFlag7() const = 0;
    virtual void SetLayoutFlag8(bool on) = 0;
    virtual bool GetLayoutFlag8() const = 0;
    virtual void SetLayoutFlag9(bool on) = 0;
    virtual bool GetLayoutFlag9() const = 0;
    virtual void SetLayoutFlag10(bool on) = 0;
    virtual bool GetLayoutFlag10() const = 0;
    virtual void SetIntegerOption(Int32 value) = 0;
    virtual Int32 GetIntegerOption() const = 0;
    virtual void SetKeepPageParity(bool keep) = 0;
    virtual bool GetKeepPageParity() const = 0;
    virtual void SetAutoHyphenation(bool on) = 0;
    virtual bool GetAutoHyphenation() const = 0;
    virtual void SetNoBreakAtHyphens(bool on) = 0;
    virtual bool GetNoBreakAtHyphens() const = 0;
    // East-Asian punctuation classes for paragraphs justified that way.
    virtual void SetEastAsianPunctuationClasses(bool on) = 0;
    virtual bool GetEastAsianPunctuationClasses() const = 0;
};

// Holds plain values and no pointers, so a copy is an independent set of switches and changing one
// leaves the other alone.
class SimplePaginationOptions final : public iPaginationOptions {
public:
    void SetTrackedChangesMode(Int32 mode) override { m_tracked_changes_mode = mode; }
    Int32 GetTrackedChangesMode() const override { return m_tracked_changes_mode; }
    void SetOptionFloat(float value) override { m_option_float = value; }
    float GetOptionFloat() const override { return m_option_float; }
    void SetShowHiddenMarks(bool show) override { m_show_hidden_marks = show; }
    bool GetShowHiddenMarks() const override { return m_show_hidden_marks; }
    // No method writes true to slot 0, so only assigning from another object whose flag is still
    // set can bring it back.
    void ClearLayoutFlag1() override { m_flags[0] = false; }
    bool GetLayoutFlag1() const override { return m_flags[0]; }
    void SetLayoutFlag2(bool on) override { m_flags[1] = on; }
    bool GetLayoutFlag2() const override { return m_flags[1]; }
    void SetLayoutFlag3(bool on) override { m_flags[2] = on; }
    bool GetLayoutFlag3() const override { return m_flags[2]; }
    void SetLayoutFlag4(bool on) override { m_flags[3] = on; }
    bool GetLayoutFlag4() const override { return m_flags[3]; }
    void SetLayoutFlag5(bool on) override { m_flags[4] = on; }
    bool GetLayoutFlag5() const override { return m_flags[4]; }
    void SetLayoutFlag6(bool on) override { m_flags[5] = on; }
    bool GetLayoutFlag6() const override { return m_flags[5]; }
    void SetLayoutFlag7(bool on) override { m_flags[6] = on; }
    bool GetLayoutFlag7() const override { return m_flags[6]; }
    void SetLayoutFlag8(bool on) override { m_flags[7] = on; }
    bool GetLayoutFlag8() const override { return m_flags[7]; }
    void SetLayoutFlag9(bool on) override { m_flags[8] = on; }
    bool GetLayoutFlag9() const override { return m_flags[8]; }
    // Index 9 is the last slot of m_flags. A further flag needs a larger array first, or its
    // setter would write past the end.
    void SetLayoutFlag10(bool on) override { m_flags[9] = on; }
    bool GetLayoutFlag10() const override { return m_flags[9]; }
    // Zero and negative values are kept as given, so a reader that needs a positive number has to
    // check for itself.
    void SetIntegerOption(Int32 value) override { m_integer_option = value; }
    Int32 GetIntegerOption() const override { return m_integer_option; }
    void SetKeepPageParity(bool keep) override { m_keep_page_parity = keep; }
    bool GetKeepPageParity() const override { return m_keep_page_parity; }
    void SetAutoHyphenation(bool on) override { m_auto_hyphenation = on; }
    bool GetAutoHyphenation() const override { return m_auto_hyphenation; }
    void SetNoBreakAtHyphens(bool on) override { m_no_break_at_hyphens = on; }
    bool GetNoBreakAtHyphens() const override { return m_no_break_at_hyphens; }
    void SetEastAsianPunctuationClasses(bool on) override { m_east_asian_punctuation = on; }
    bool GetEastAsianPunctuationClasses() const override { return m_east_asian_punctuation; }

private:
    // Starts at the one mode in which TrackedChangeAuthorColor looks up an author, so author
    // colours apply unless the mode is changed.
    Int32 m_tracked_changes_mode = 2;
    float m_option_float = 0;
    bool m_show_hidden_marks = false;
    // Only the first flag starts true. The initialiser goes by position, so inserting a flag in
    // the middle would shift the starting values as well as the indexes.
    bool m_flags[10] = {true, false, false, false, false, false, false, false, false, false};
    // GetIntegerOption answers 720 until a caller stores something else.
    Int32 m_integer_option = 720;
    bool m_keep_page_parity = false;
    bool m_auto_hyphenation = false;
    bool m_no_break_at_hyphens = false;
    bool m_east_asian_punctuation = false;
};

}  // namespace kzr::Layout
