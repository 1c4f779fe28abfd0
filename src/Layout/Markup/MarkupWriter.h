#pragma once
// The markup writer: HTML and Markdown of a template value become flow
// content in place of the template node. It writes into the template's own
// paragraph, next to a copy of the node's prototype run, splitting runs and
// paragraphs as it goes, so the inserted content keeps the template's
// paragraph and character formatting.
//
// Trusts nothing of the markup: its length is capped by
// Limits::kMaxMarkupLength, open elements and list nesting by
// Limits::kMaxNesting. Errors are TemplateException ("Template error: ...");
// what was written before an error stays in the document.
#include <string>

#include "Common/FlexVector.h"
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Markup/TemplateCss.h"
#include "Layout/Style/FrugalStyleManager.h"
#include "Layout/Style/SimpleListStyle.h"
#include "Layout/Style/SimpleTextStyle.h"

namespace kzr::Layout {
class iContentElement;
class iContentNode;
class SimpleParagraph;
class SimpleTextRun;
}  // namespace kzr::Layout

namespace kzr::Layout::Template {

// Node flags of template content: every node the writer makes carries
// kTemplateInserted; a paragraph the writer cut in two carries
// kTemplateSplit.
namespace TemplateFlags {
constexpr UInt16 kTemplateInserted = 0x800;
constexpr UInt16 kTemplateSplit = 0x1000;
}  // namespace TemplateFlags

// Receives the non-fatal reports of markup parsing ("HTML parse error: ...").
class iTemplateDiagnostics {
public:
    virtual ~iTemplateDiagnostics() = default;
    virtual void Report(StringRef source, StringRef message) = 0;
};

enum MarkupKind : Int32 { kMarkupNone = 0, kMarkupHtml = 1, kMarkupMarkdown = 2 };

// What the writer needs of the document besides the nodes it writes into
// (styles come from the paragraph's own store).
struct MarkupDocumentContext {
    // The root font size for "rem"; none reads "rem" as 0.
    const CSSUnitsContext* mp_units = nullptr;
};

// Elements from the document root down: the fill's cursor. For the writer
// the top is the text run to write after, the entry below it that run's
// paragraph, the one below that the paragraph's container.
using TemplateElementPath = FlexVector<iContentElement*, 16>;

// The path from the element's root down to the element itself.
TemplateElementPath TemplateElementPathOf(iContentElement& element);

// The report source of the writer and of its inputs.
inline constexpr const char* kMarkupWriterSource = "Layout/FlowDocument/Template/MarkupWriter";

// Writes the markup (kind kMarkupHtml or kMarkupMarkdown; any other kind
// does nothing) after the run on top of `path`. Raises TemplateException for
// unbalanced HTML elements, unsupported Markdown and markup beyond the
// limits.
void InsertMarkup(StringRef markup, Int32 kind, const MarkupDocumentContext& document,
                  const TemplateElementPath& path, iTemplateDiagnostics* diagnostics);

// The writer state and its operations, shared by the HTML handler and the
// Markdown walk (which derive from it). One writer lives for one
// InsertMarkup call.
class MarkupWriter {
public:
    // One open HTML element: its tag kind and its own text style (none, or
    // one copy made on first use).
    struct OpenElement {
        UInt32 m_tag = 0;
        FlexVector<SimpleTextStyle, 1> m_styles;
    };

    // `path` must end in a text run inside a paragraph inside a container;
    // else LayoutAssertException.
    MarkupWriter(const MarkupDocumentContext& document, const TemplateElementPath& path,
                 iTemplateDiagnostics* diagnostics);
    MarkupWriter(const MarkupWriter&) = delete;
    MarkupWriter& operator=(const MarkupWriter&) = delete;
    virtual ~MarkupWriter();

    // Paragraphs.
    void StartParagraph(const StyleHandle& paragraph_style);
    void StartBaseParagraph() { StartParagraph(m_base_style); }
    // The named style "Heading<level>", else the next lower level that
    // exists, else the base paragraph style. Level 1 to 6.
    StyleHandle ResolveHeadingStyle(Int32 level);
    void Heading(Int32 level);
    void HorizontalRule();
    // Inside a link the line feed is part of the link's text.
    void LineBreak();

    // Text, in the current text style.
    void AppendText(StringRef text);
    void AppendLinkText(StringRef text, StringRef target);

    // Lists. StartList gives the level it set up, or null when the level of
    // that depth already existed in this outermost list.
    iListStyle::iLevel* StartList(bool ordered);
    void EndList();
    void StartListItem();
    // Gives `level` a label paragraph style of its own, for changes meant
    // for that one list only.
    void UnshareLabelStyle(iListStyle::iLevel& level);

    // HTML elements.
    void PushElement(UInt32 tag);
    // Pops the innermost element; the current style returns to the
    // enclosing element's (or the base paragraph style's).
    void PopElement();
    // The innermost element's own text style, made from the enclosing one on
    // first use; it becomes the current text style.
    SimpleTextStyle& ElementTextStyle();
    bool HTMLStackIsEmpty() const { return m_node_stack.empty(); }
    UInt32 InnermostTag() const { return m_node_stack.empty() ? 0 : m_node_stack.back().m_tag; }
    // Sets the current style from the innermost element's own style, when
    // it has one.
    void UseElementStyle();
    // The same from the nearest open element that has a style of its own.
    void UseNearestElementStyle();

    // State the inputs read and change.
    bool IsParagraphOpen() const { return m_paragraph_open; }
    void SetParagraphOpen(bool open) { m_paragraph_open = open; }
    const std::string& LinkTarget() const { return m_link_target; }
    void SetLinkTarget(StringRef target) { m_link_target.assign(target.data(), target.size()); }
    void ClearLinkTarget() { m_link_target.clear(); }
    SimpleTextStyle& CurrentTextStyle() { return m_text_style; }
    const SimpleTextStyle& CurrentTextStyle() const { return m_text_style; }
    const StyleHandle& BaseParagraphStyle() const { return m_base_style; }
    Int32 ListDepth() const { return m_list_depth; }
    const CSSUnitsContext* UnitsContext() const { return m_document.mp_units; }
    // Sends "HTML parse error: <message>" to the diagnostics, when there are
    // any.
    void ReportParseError(StringRef message);

    // The text properties of the base paragraph style.
    SimpleTextStyle BaseTextStyle() const;
    // The text style the current paragraph started with.
    const SimpleTextStyle& ParagraphTextStyle() const { return m_paragraph_text_style; }

    // Writes text held back for the current run into it. Every operation
    // that looks at runs does this first; the caller does it at the end.
    void Flush();

protected:
    // What an element's own style starts from when no enclosing element
    // has one, and what text returns to when the last such element closes.
    virtual SimpleTextStyle OuterTextStyle() const { return BaseTextStyle(); }
    // What a newly styled element's own style starts from: the nearest
    // enclosing element's, else OuterTextStyle.
    virtual SimpleTextStyle InheritedTextStyle() const;
    // The own style of the nearest open element that has one, skipping the
    // innermost `skip` elements; its stack index goes to `index`.
    const SimpleTextStyle* NearestElementStyle(UInt32 skip = 0, UInt32* index = nullptr) const;
    UInt32 OpenElementCount() const { return m_node_stack.size(); }

    SimpleTextRun& CurrentRun() const;
    SimpleParagraph& CurrentParagraph() const;
    iContentNode& CurrentContainer() const;
    FrugalStyleManager& Styles() const;

private:
    void SplitRun();
    void NewParagraph();
    // Adds the text to the current run when it is one of ours with the same
    // link target and style; false otherwise.
    bool ExtendCurrentRun(StringRef text, StringRef target);
    // Text in the current style, registered with the paragraph's store.
    StyleHandle CurrentStyleHandle();
    // What a paragraph copy of `source` changes.
    enum class ParagraphChange : UInt8 { eNone, eNoSpaceAfter };
    // A copy of `source` with `change` made, shared with the paragraphs that
    // got the same lately: paragraphs mostly repeat the one before, and each
    // fresh copy costs a full copy and comparison in the store. Callers
    // share one only where nothing changes it afterwards; the sources do not
    // change during a fill.
    StyleHandle ParagraphStyleCopy(const iParagraphStyle& source, ParagraphChange change);
    void ReplaceTop(iContentElement* element);

    iTemplateDiagnostics* mp_diagnostics = nullptr;
    StyleHandle m_base_style;
    MarkupDocumentContext m_document;
    TemplateElementPath m_path;
    Int32 m_cursor = 0;
    // Text for the current run at m_buffer_at, not yet in it: a run grown
    // one piece at a time would copy its whole text each time.
    std::string m_buffer;
    UInt32 m_buffer_at = 0;
    SimpleTextStyle m_text_style;
    SimpleTextStyle m_paragraph_text_style;
    // Run styles registered lately, with their values.
    struct RunStyle {
        StyleHandle m_handle;
        SimpleTextStyle m_values;
    };
    static constexpr UInt32 kRunStyles = 8;
    FlexVector<RunStyle, kRunStyles> m_run_styles;
    UInt32 m_next_run_style = 0;
    const FrugalStyleManager* m_run_style_store = nullptr;
    struct ParagraphCopy {
        const iParagraphStyle* m_source;
        ParagraphChange m_change;
        StyleHandle m_copy;
    };
    static constexpr UInt32 kParagraphCopies = 8;
    FlexVector<ParagraphCopy, kParagraphCopies> m_paragraph_copies;
    UInt32 m_next_paragraph_copy = 0;
    const FrugalStyleManager* m_paragraph_copy_store = nullptr;
    std::string m_link_target;
    FlexVector<OpenElement> m_node_stack;
    StyleHandle m_list_style;
    // Label paragraph styles by ordered and depth, shared by the lists of one
    // fill: items parented by equal but distinct label styles never compare
    // equal, and each would add to the style store's search.
    StyleHandle m_label_styles[2][Limits::kMaxListLevels];
    Int32 m_list_id = static_cast<Int32>(0x80000000u);
    Int32 m_list_depth = -1;
    bool m_paragraph_open = true;
};

}  // namespace kzr::Layout::Template
