#pragma once
// The template Markdown reader. kzr::cmark::MarkdownHandler parses the text
// with cmark-gfm (smart punctuation, the "table" and "strikethrough"
// extensions) and dispatches the node walk by kind; MarkdownToLayout maps a
// subset onto the markup writer: paragraphs, headings, lists, emphasis,
// strong emphasis, strike-through, links, breaks, thematic breaks and inline
// HTML. Any other construct raises "Template error: Unsupported markdown
// feature: <kind>.".
//
// cmark-gfm's cost grows faster than linearly on some inputs, so the text
// is capped at Limits::kMaxMarkdownLength, and its lines at
// Limits::kMaxMarkdownLinePipes "|", before it is parsed.
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Layout/Markup/HtmlInput.h"

struct cmark_parser;
struct cmark_node;
struct cmark_iter;

namespace kzr::cmark {

class MarkdownHandler {
public:
    // Parses the whole text (TemplateException beyond the length limit).
    explicit MarkdownHandler(StringRef text);
    MarkdownHandler(const MarkdownHandler&) = delete;
    MarkdownHandler& operator=(const MarkdownHandler&) = delete;
    virtual ~MarkdownHandler();

    // Dispatches every event of the walk in document order.
    void Walk();

protected:
    virtual void Leaf(cmark_node* node);
    virtual void Enter(cmark_node* node);
    virtual void Exit(cmark_node* node);
    virtual void UnhandledBranchItem() {}
    virtual void UnhandledLeafItem() {}

    virtual void EnterParagraph() { UnhandledBranchItem(); }
    virtual void ExitParagraph() {}
    virtual void EnterList(bool /*ordered*/) { UnhandledBranchItem(); }
    virtual void ExitList() {}
    virtual void EnterItem() { UnhandledBranchItem(); }
    virtual void ExitItem() {}
    virtual void EnterBlockQuote() { UnhandledBranchItem(); }
    virtual void ExitBlockQuote() {}
    virtual void EnterHeading(Int32 /*level*/) { UnhandledBranchItem(); }
    virtual void ExitHeading() {}
    virtual void EnterEmphasis() { UnhandledBranchItem(); }
    virtual void ExitEmphasis() {}
    virtual void EnterStrong() { UnhandledBranchItem(); }
    virtual void ExitStrong() {}
    virtual void EnterStrikethrough() { UnhandledBranchItem(); }
    virtual void ExitStrikethrough() {}
    virtual void EnterImage() { UnhandledBranchItem(); }
    virtual void ExitImage() {}
    virtual void EnterLink(StringRef /*url*/) { UnhandledBranchItem(); }
    virtual void ExitLink() {}
    // HTML blocks and inline code.
    virtual void HtmlOrCode() { UnhandledLeafItem(); }
    virtual void ThematicBreak() { UnhandledLeafItem(); }
    virtual void CodeBlock() { UnhandledLeafItem(); }
    virtual void TextLeaf(StringRef /*literal*/) { UnhandledLeafItem(); }
    virtual void InlineHtml(StringRef /*literal*/) { UnhandledLeafItem(); }
    virtual void Break() { UnhandledLeafItem(); }

    // The node of the event being dispatched.
    cmark_node* CurrentNode() const { return mp_current; }

private:
    cmark_parser* mp_parser = nullptr;
    cmark_node* mp_document = nullptr;
    cmark_iter* mp_iter = nullptr;
    cmark_node* mp_current = nullptr;
};

}  // namespace kzr::cmark

namespace kzr::Layout::Template {

class MarkdownToLayout : public cmark::MarkdownHandler, public HTMLToLayout {
public:
    MarkdownToLayout(StringRef text, const MarkupDocumentContext& document, const TemplateElementPath& path,
                     iTemplateDiagnostics* diagnostics);
    ~MarkdownToLayout() override;

protected:
    void UnhandledBranchItem() override;
    void UnhandledLeafItem() override;

    void EnterParagraph() override;
    void ExitParagraph() override { SetParagraphOpen(false); }
    void EnterList(bool ordered) override { StartList(ordered); }
    void ExitList() override { EndList(); }
    void EnterItem() override { StartListItem(); }
    void ExitItem() override { SetParagraphOpen(false); }
    void EnterHeading(Int32 level) override;
    void ExitHeading() override { SetParagraphOpen(false); }
    void EnterEmphasis() override;
    void ExitEmphasis() override;
    void EnterStrong() override;
    void ExitStrong() override;
    void EnterStrikethrough() override;
    void ExitStrikethrough() override;
    void EnterLink(StringRef url) override;
    void ExitLink() override;
    void ThematicBreak() override { HorizontalRule(); }
    void TextLeaf(StringRef literal) override { HTMLToLayout::Text(literal); }
    void InlineHtml(StringRef literal) override;
    void Break() override { LineBreak(); }

    // Inline HTML takes the formatting of the spans around it.
    void EndElement(const HtmlElement& element) override;
    SimpleTextStyle OuterTextStyle() const override;
    SimpleTextStyle InheritedTextStyle() const override { return CurrentTextStyle(); }

private:
    enum SpanKind : UInt8 { kEmphasis, kStrong, kStrike, kLink, kSpanKinds };
    void EnterSpan(SpanKind kind);
    // Leaves the innermost span of that kind; false when an HTML element
    // with a style of its own is open, after making the current style
    // that element's with the spans opened inside it.
    bool ExitSpan(SpanKind kind);
    // The spans opened while at least `elements` HTML elements were open,
    // applied to `style`.
    void ApplySpans(SimpleTextStyle& style, UInt32 elements) const;
    // The current style from the nearest styled element and the spans
    // inside it; false when no element has a style of its own.
    bool RestyleFromElement();

    // Per kind, one entry per open span: the most HTML elements open when
    // it or a span of its kind around it began, so that the spans inside
    // an element are found without a walk. Nested spans of one kind count:
    // leaving an inner one keeps the outer one's formatting.
    FlexVector<UInt32> m_spans[kSpanKinds];
};

}  // namespace kzr::Layout::Template
