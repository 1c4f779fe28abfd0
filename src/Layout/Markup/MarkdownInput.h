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

private:
    // Nested spans of one kind count, so that leaving an inner one keeps
    // the outer one's formatting.
    UInt32 m_emphasis = 0;
    UInt32 m_strong = 0;
    UInt32 m_strike = 0;
};

}  // namespace kzr::Layout::Template
