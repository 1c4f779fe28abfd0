/*
 * Parses Markdown into a cmark-gfm tree and replays that tree on the markup writer. The base
 * constructor does the whole parse; Walk then turns iterator events into virtual calls, which
 * MarkdownToLayout answers by opening paragraphs, lists and text styles. Formatting comes from two
 * sources that may overlap, Markdown spans and inline HTML elements, so the span stacks record how
 * many elements were open at each start and the current style can be rebuilt when either ends. An
 * unsupported construct is noticed only during the walk, after earlier nodes have been passed on.
 */
#include "Layout/Markup/MarkdownInput.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"

namespace kzr::cmark {

namespace {

// The extension registry is global to the process, so it is filled once even when several threads
// parse. This has to come before Attach, which finds only registered extensions.
void EnsureExtensions() {
    static std::once_flag once;
    std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
}

// An unknown name is skipped silently; the syntax it stands for is then parsed as plain Markdown.
void Attach(cmark_parser* parser, const char* name) {
    if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
        cmark_parser_attach_syntax_extension(parser, extension);
}

// The result is a view into the node, not a copy, so it lasts only as long as the document tree. A
// node without a literal gives an empty view.
StringRef Literal(cmark_node* node) {
    const char* text = cmark_node_get_literal(node);
    return text ? StringRef(text, static_cast<UInt32>(std::strlen(text))) : StringRef();
}

// Extension node types get their values at registration, so they cannot be case labels and are
// told apart by name.
bool IsKindNamed(cmark_node* node, const char* name) {
    const char* kind = cmark_node_get_type_string(node);
    return kind && std::strcmp(kind, name) == 0;
}

// The kinds the iterator enters without leaving.
bool IsLeafKind(cmark_node_type type) {
    // This has to agree with the iterator: a leaf kind missing here would go to Enter and never
    // get its Exit. Extension nodes fall to the default and count as branches.
    switch (type) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
        case CMARK_NODE_CODE:
        case CMARK_NODE_HTML_INLINE:
        case CMARK_NODE_CODE_BLOCK:
        case CMARK_NODE_HTML_BLOCK:
        case CMARK_NODE_THEMATIC_BREAK: return true;
        default: return false;
    }
}

}  // namespace

MarkdownHandler::MarkdownHandler(StringRef text) {
    // Some inputs cost cmark-gfm more than linear time (bench/MarkupInputBench
    // measures the worst known ones); these bounds keep each parse short.
    if (text.size() > Layout::Limits::kMaxMarkdownLength)
        ::kzr::Common::ReportText<Layout::TemplateException>(
            ::kzr::Common::ReportSite{"text.size() <= kMaxMarkdownLength", __LINE__, __FILE__, "MarkdownHandler"},
            "Template error: Markdown text too long.", 0);
    // Counts for the current line only: "a|b", a line break and "|c" give 1, a reset, then 1
    // again. The check runs before the parser exists, so throwing here leaves nothing to free.
    UInt32 pipes = 0;
    for (UInt32 i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            pipes = 0;
        } else if (c == '|' && ++pipes > Layout::Limits::kMaxMarkdownLinePipes) {
            ::kzr::Common::ReportText<Layout::TemplateException>(
                ::kzr::Common::ReportSite{"pipes <= kMaxMarkdownLinePipes", __LINE__, __FILE__, "MarkdownHandler"},
                "Template error: Markdown line with too many table cells.", 0);
        }
    }
    EnsureExtensions();
    mp_parser = cmark_parser_new(CMARK_OPT_SMART);
    if (!mp_parser) throw std::bad_alloc();
    // Extensions must be attached before the text is fed. With this one a table becomes a node of
    // its own, which MarkdownToLayout then rejects by its kind.
    Attach(mp_parser, "table");
    Attach(mp_parser, "strikethrough");
    cmark_parser_feed(mp_parser, text.data(), text.size());
    mp_document = cmark_parser_finish(mp_parser);
    // The destructor does not run when a constructor throws, so each failure from here on frees by
    // hand what was created before it.
    if (!mp_document) {
        cmark_parser_free(mp_parser);
        throw std::bad_alloc();
    }
    mp_iter = cmark_iter_new(mp_document);
    if (!mp_iter) {
        cmark_node_free(mp_document);
        cmark_parser_free(mp_parser);
        throw std::bad_alloc();
    }
    // The first event enters the document itself.
    cmark_iter_next(mp_iter);
}

MarkdownHandler::~MarkdownHandler() {
    cmark_iter_free(mp_iter);
    cmark_node_free(mp_document);
    cmark_parser_free(mp_parser);
}

// Kept apart from the constructor because overrides in a derived class cannot be reached while the
// base is being built. The iterator is not rewound, so a second call dispatches nothing.
void MarkdownHandler::Walk() {
    for (;;) {
        const cmark_event_type event = cmark_iter_next(mp_iter);
        if (event == CMARK_EVENT_DONE || event == CMARK_EVENT_NONE) return;
        // Set before the dispatch, since handlers may ask for CurrentNode, as the
        // unsupported-feature report does.
        mp_current = cmark_iter_get_node(mp_iter);
        if (event == CMARK_EVENT_EXIT)
            Exit(mp_current);
        else if (IsLeafKind(cmark_node_get_type(mp_current)))
            Leaf(mp_current);
        else
            Enter(mp_current);
    }
}

void MarkdownHandler::Leaf(cmark_node* node) {
    switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT: TextLeaf(Literal(node)); break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK: Break(); break;
        case CMARK_NODE_HTML_INLINE: InlineHtml(Literal(node)); break;
        case CMARK_NODE_THEMATIC_BREAK: ThematicBreak(); break;
        case CMARK_NODE_CODE_BLOCK: CodeBlock(); break;
        case CMARK_NODE_HTML_BLOCK:
        case CMARK_NODE_CODE: HtmlOrCode(); break;
        default: UnhandledLeafItem(); break;
    }
}

void MarkdownHandler::Enter(cmark_node* node) {
    switch (cmark_node_get_type(node)) {
        case CMARK_NODE_PARAGRAPH: EnterParagraph(); break;
        case CMARK_NODE_LIST: EnterList(cmark_node_get_list_type(node) == CMARK_ORDERED_LIST); break;
        case CMARK_NODE_ITEM: EnterItem(); break;
        case CMARK_NODE_BLOCK_QUOTE: EnterBlockQuote(); break;
        case CMARK_NODE_HEADING: EnterHeading(cmark_node_get_heading_level(node)); break;
        case CMARK_NODE_EMPH: EnterEmphasis(); break;
        case CMARK_NODE_STRONG: EnterStrong(); break;
        case CMARK_NODE_IMAGE: EnterImage(); break;
        case CMARK_NODE_LINK: {
            const char* url = cmark_node_get_url(node);
            EnterLink(url ? StringRef(url, static_cast<UInt32>(std::strlen(url))) : StringRef());
            break;
        }
        default:
            if (IsKindNamed(node, "strikethrough"))
                EnterStrikethrough();
            else
                UnhandledBranchItem();
            break;
    }
}

void MarkdownHandler::Exit(cmark_node* node) {
    switch (cmark_node_get_type(node)) {
        case CMARK_NODE_PARAGRAPH: ExitParagraph(); break;
        case CMARK_NODE_LIST: ExitList(); break;
        case CMARK_NODE_ITEM: ExitItem(); break;
        case CMARK_NODE_BLOCK_QUOTE: ExitBlockQuote(); break;
        case CMARK_NODE_HEADING: ExitHeading(); break;
        case CMARK_NODE_EMPH: ExitEmphasis(); break;
        case CMARK_NODE_STRONG: ExitStrong(); break;
        case CMARK_NODE_IMAGE: ExitImage(); break;
        case CMARK_NODE_LINK: ExitLink(); break;
        // The exit of the document node ends up here and is ignored; its enter event was already
        // consumed by the constructor.
        default:
            if (IsKindNamed(node, "strikethrough")) ExitStrikethrough();
            break;
    }
}

}  // namespace kzr::cmark

namespace kzr::Layout::Template {

MarkdownToLayout::MarkdownToLayout(StringRef text, const MarkupDocumentContext& document,
                                   const TemplateElementPath& path, iTemplateDiagnostics* diagnostics)
    : cmark::MarkdownHandler(text), HTMLToLayout(document, path, diagnostics) {}

MarkdownToLayout::~MarkdownToLayout() = default;

// Serves leaves as well, because the kind is read from the current node rather than passed in.
void MarkdownToLayout::UnhandledBranchItem() {
    const char* kind = cmark_node_get_type_string(CurrentNode());
    ::kzr::Common::Report<TemplateException>(::kzr::Common::ReportSite{"false", __LINE__, __FILE__, "UnhandledBranchItem"},
                                             "Template error: Unsupported markdown feature: %s.", kind ? kind : "");
}

void MarkdownToLayout::UnhandledLeafItem() { UnhandledBranchItem(); }

// In a list item with two paragraphs the first joins the item's own; its exit clears the open
// flag, so the second starts a base paragraph.
void MarkdownToLayout::EnterParagraph() {
    // Inside a list item the item's paragraph is already open.
    if (!IsParagraphOpen()) {
        StartBaseParagraph();
        // Inline HTML left open in an earlier paragraph goes on here.
        UseNearestElementStyle();
    }
}

void MarkdownToLayout::EnterHeading(Int32 level) {
    // cmark-gfm gives 1 to 6; anything else would be its fault, not ours.
    StartParagraph(ResolveHeadingStyle(level < 1 ? 1 : (level > 6 ? 6 : level)));
}

namespace {

// The numbers are the values of SpanKind, with kLink as the default, so the two must change
// together. Switching a link off does nothing here; ExitLink restores the colour.
void SetSpan(SimpleTextStyle& style, UInt32 kind, bool on) {
    switch (kind) {
        case 0: style.SetItalic(on); break;
        case 1: style.SetBold(on); break;
        case 2: style.SetStrikeThrough(on); break;
        default:
            if (on) style.SetColor(TextColor{0xFF0000FFu, false});
            break;
    }
}

}  // namespace

void MarkdownToLayout::EnterSpan(SpanKind kind) {
    FlexVector<UInt32>& open = m_spans[kind];
    const UInt32 elements = OpenElementCount();
    // Keeping the maximum makes the last entry answer for all open spans of the kind. If an outer
    // span began with 2 elements open and an inner one with 0, the entries are 2 and 2; a plain 0
    // would hide the outer span from ApplySpans(style, 1).
    open.PushBack(open.empty() ? elements : std::max(open.back(), elements));
    SetSpan(CurrentTextStyle(), kind, true);
}

// The entry is removed before restyling, or the span just left would be applied again. On true the
// caller must reset the property itself.
bool MarkdownToLayout::ExitSpan(SpanKind kind) {
    if (!m_spans[kind].empty()) m_spans[kind].PopBack();
    return !RestyleFromElement();
}

void MarkdownToLayout::ApplySpans(SimpleTextStyle& style, UInt32 elements) const {
    for (UInt32 kind = 0; kind < kSpanKinds; ++kind) {
        if (!m_spans[kind].empty() && m_spans[kind].back() >= elements) SetSpan(style, kind, true);
    }
}

bool MarkdownToLayout::RestyleFromElement() {
    UInt32 index = 0;
    const SimpleTextStyle* nearest = NearestElementStyle(0, &index);
    if (!nearest) return false;
    // The element's own style holds the spans open when it began.
    SimpleTextStyle style(*nearest);
    // For an element at index 1 this adds the spans that began with at least 2 elements open, that
    // is, inside it. They go onto a copy, so the element's stored style stays free of them for the
    // next rebuild.
    ApplySpans(style, index + 1);
    CurrentTextStyle() = style;
    return true;
}

SimpleTextStyle MarkdownToLayout::OuterTextStyle() const {
    SimpleTextStyle style(ParagraphTextStyle());
    // Every recorded count is at least 0, so this applies all open spans, wherever they began.
    ApplySpans(style, 0);
    return style;
}

void MarkdownToLayout::EndElement(const HtmlElement& element) {
    HTMLToLayout::EndElement(element);
    RestyleFromElement();
}

void MarkdownToLayout::EnterEmphasis() { EnterSpan(kEmphasis); }

void MarkdownToLayout::ExitEmphasis() {
    // In "*a _b_ c*" leaving the inner span still leaves one entry, so the text stays italic up to
    // the outer end.
    if (ExitSpan(kEmphasis)) CurrentTextStyle().SetItalic(!m_spans[kEmphasis].empty());
}

void MarkdownToLayout::EnterStrong() { EnterSpan(kStrong); }

void MarkdownToLayout::ExitStrong() {
    if (ExitSpan(kStrong)) CurrentTextStyle().SetBold(!m_spans[kStrong].empty());
}

void MarkdownToLayout::EnterStrikethrough() { EnterSpan(kStrike); }

void MarkdownToLayout::ExitStrikethrough() {
    if (ExitSpan(kStrike)) CurrentTextStyle().SetStrikeThrough(!m_spans[kStrike].empty());
}

void MarkdownToLayout::EnterLink(StringRef url) {
    SetLinkTarget(url);
    EnterSpan(kLink);
}

void MarkdownToLayout::ExitLink() {
    ClearLinkTarget();
    // Markdown links do not nest, so there is no outer link colour to keep and the base colour can
    // return directly.
    if (ExitSpan(kLink)) CurrentTextStyle().SetColor(BaseTextStyle().GetColor());
}

// "<b>x</b>" arrives as three events: this call for "<b>", TextLeaf for "x", and this call again
// for "</b>". Open elements therefore have to outlive the tokenizer, which is new for each literal
// and reports error offsets relative to that literal.
void MarkdownToLayout::InlineHtml(StringRef literal) {
    HTMLTokenizer tokenizer(*this, literal, false, false);
    tokenizer.SetAfterStartTag(true);
    while (tokenizer.Step()) {
    }
}

}  // namespace kzr::Layout::Template
