#pragma once
// The template HTML reader: a small, lenient tokenizer that reports
// elements, text and whitespace to a handler, and HTMLToLayout, the handler
// that maps them onto the markup writer. Twenty tags are known; others pass
// through without effect. Syntax problems are non-fatal reports; only
// unbalanced elements stop the fill (TemplateException).
//
// Every step of the tokenizer consumes at least one byte, so any input ends.
#include <string>

#include "Common/FlexVector.h"
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Layout/Markup/MarkupWriter.h"

namespace kzr::Layout {

// Tag kinds; 0 for a tag not in the table.
namespace HtmlTag {
constexpr UInt32 kUnknown = 0;
constexpr UInt32 kP = 1;
constexpr UInt32 kA = 2;
constexpr UInt32 kBr = 3;
constexpr UInt32 kHr = 4;
constexpr UInt32 kB = 5;
constexpr UInt32 kStrong = 6;
constexpr UInt32 kEm = 7;
constexpr UInt32 kI = 8;
constexpr UInt32 kU = 9;
constexpr UInt32 kIns = 10;
constexpr UInt32 kOl = 11;
constexpr UInt32 kUl = 12;
constexpr UInt32 kLi = 13;
constexpr UInt32 kH1 = 14;  // to kH1 + 5 for h6
constexpr UInt32 kSpan = 20;
}  // namespace HtmlTag

// The kind of a tag name, compared without ASCII case.
UInt32 HtmlTagKind(StringRef name);

struct HtmlAttribute {
    std::string m_name;
    // References decoded.
    std::string m_value;
    // Written without "=".
    bool m_no_value = false;
    // Where the value starts in the input (where it would, when missing), so
    // that a handler's report on it points there.
    UInt64 m_value_offset = 0;
};

struct HtmlElement {
    UInt32 m_tag = 0;
    FlexVector<HtmlAttribute, 4> m_attributes;

    // The first attribute of that name (compared without ASCII case), or null.
    const HtmlAttribute* Find(StringRef name) const;
};

class HTMLHandler {
public:
    virtual void StartElement(const HtmlElement& element) = 0;
    virtual void EndElement(const HtmlElement& element) = 0;
    // A void or self-closing element.
    virtual void EmptyElement(const HtmlElement& element) = 0;
    virtual void Text(StringRef text) = 0;
    virtual void Whitespace(StringRef text) = 0;
    virtual void ParseError(UInt64 position, StringRef message) = 0;

protected:
    ~HTMLHandler() = default;
};

// Replaces the character references of `text` by their UTF-8 and appends the
// result to `out`; a reference that does not decode keeps its "&". Reports
// go to the handler (may be null) with their byte offset plus `base`.
void DecodeCharacterReferences(StringRef text, std::string& out, HTMLHandler* handler, UInt64 base);

class HTMLTokenizer {
public:
    // collapse: whitespace runs are tokens of their own; defer: a run waits
    // for the next token (and is dropped after a start tag).
    HTMLTokenizer(HTMLHandler& handler, StringRef input, bool collapse, bool defer);
    // Sets the after-start-tag flag, as for inline HTML that follows a tag.
    void SetAfterStartTag(bool on) { m_after_start_tag = on; }
    // One token; false once the input is used up.
    bool Step();

private:
    void Tag();
    void Report(const char* at, const char* message);
    void FlushPendingWhitespace();
    UInt64 Offset(const char* at) const { return static_cast<UInt64>(at - m_input.data()); }

    HTMLHandler& m_handler;
    StringRef m_input;
    StringRef m_rest;
    StringRef m_pending_whitespace;
    // Set at the start too, so leading whitespace of the input is dropped.
    bool m_after_start_tag = true;
    bool m_collapse;
    bool m_defer;
    std::string m_text;
};

namespace Template {

// The HTML events onto the markup writer.
class HTMLToLayout : public HTMLHandler, public MarkupWriter {
public:
    using MarkupWriter::MarkupWriter;
    ~HTMLToLayout() override;

    void StartElement(const HtmlElement& element) override;
    void EndElement(const HtmlElement& element) override;
    void EmptyElement(const HtmlElement& element) override;
    void Text(StringRef text) override;
    void Whitespace(StringRef text) override;
    void ParseError(UInt64 position, StringRef message) override;
};

}  // namespace Template

}  // namespace kzr::Layout
