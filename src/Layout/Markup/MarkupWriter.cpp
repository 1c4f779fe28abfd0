#include "Layout/Markup/MarkupWriter.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Markup/HtmlInput.h"
#include "Layout/Markup/MarkdownInput.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Style/SimpleBoxBorder.h"
#include "Layout/Style/SimpleListItemInfo.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/StyleInheritance.h"

namespace kzr::Layout::Template {

namespace {

constexpr Int32 kNoList = static_cast<Int32>(0x80000000u);

[[noreturn]] void TemplateError(const char* condition, const char* function, const char* message) {
    ::kzr::Common::ReportText<TemplateException>(::kzr::Common::ReportSite{condition, __LINE__, __FILE__, function},
                                                 message, 0);
}

SimpleTextRun* AsTextRun(iContentElement* element) {
    if (!element || !element->IsKind(TypeId::kTextRun)) return nullptr;
    return dynamic_cast<SimpleTextRun*>(element);
}

SimpleParagraph* AsParagraph(iContentElement* element) {
    if (!element || !element->IsKind(TypeId::kParagraph)) return nullptr;
    return dynamic_cast<SimpleParagraph*>(element);
}

// A paragraph style of the paragraph's own: handles copied by splits and
// clones share one entry, and a change through one must not reach the other.
iParagraphStyle& OwnParagraphStyle(SimpleParagraph& paragraph) {
    StyleHandle& handle = paragraph.GetStyleHandle();
    FrugalStyleManager& store = paragraph.GetStyleManager();
    if (const iParagraphStyle* style = handle.ParagraphStyle())
        handle = store.AddParagraphStyle(*style);
    else
        handle = store.NewParagraphStyle();
    return *handle.ParagraphStyle();
}

// The list style presets of a new level, by ordered * 3 + depth % 3.
const char* const kListPresets[6] = {
    "list-style: '\xEE\xB6\xB7'; font-family: 'Symbol'",
    "list-style: 'o';            font-family: 'Courier New'",
    "list-style: '\xEE\xBA\xA7'; font-family: 'Wingdings'",
    "list-style: decimal",
    "list-style: lower-alpha",
    "list-style: lower-roman",
};

// Right after `run`: as an append when it is the last child, since a
// position after an anchor is checked by walking the child list, and a
// paragraph of many runs would be walked once per run.
ChildPosition AfterRun(const SimpleParagraph& paragraph, const iContentElement& run) {
    return paragraph.LastChild() == &run ? ChildPosition::End() : ChildPosition::After(&run);
}

}  // namespace

MarkupWriter::MarkupWriter(const MarkupDocumentContext& document, const TemplateElementPath& path,
                           iTemplateDiagnostics* diagnostics)
    : mp_diagnostics(diagnostics), m_document(document), m_path(path) {
    KZR_LAYOUT_ASSERT(m_path.size() >= 3);
    KZR_LAYOUT_ASSERT(AsTextRun(m_path.back()) != nullptr);
    KZR_LAYOUT_ASSERT(AsParagraph(m_path[m_path.size() - 2]) != nullptr);
    KZR_LAYOUT_ASSERT(AsNode(m_path[m_path.size() - 3]) != nullptr);
    SimpleParagraph& paragraph = CurrentParagraph();
    FrugalStyleManager& store = Styles();
    // A copy: the template's paragraph style may be shared by paragraphs
    // the markup never touches.
    if (const iParagraphStyle* style = paragraph.GetStyleHandle().ParagraphStyle())
        m_base_style = store.AddParagraphStyle(*style);
    else
        m_base_style = store.NewParagraphStyle();
    // New paragraphs start with the prototype run's character formatting.
    if (const iTextStyle* run_style = CurrentRun().GetTextStyle()) {
        iParagraphStyle& base = *m_base_style.ParagraphStyle();
        if (!run_style->GetFontFace().empty()) base.iTextStyle::CopyFrom(*run_style);
    }
    m_text_style = SimpleTextStyle(store.GetDefaultTextStyle(), 0);
    m_paragraph_text_style = m_text_style;
}

MarkupWriter::~MarkupWriter() = default;

SimpleTextRun& MarkupWriter::CurrentRun() const { return *AsTextRun(m_path.back()); }

SimpleParagraph& MarkupWriter::CurrentParagraph() const { return *AsParagraph(m_path[m_path.size() - 2]); }

iContentNode& MarkupWriter::CurrentContainer() const { return *AsNode(m_path[m_path.size() - 3]); }

FrugalStyleManager& MarkupWriter::Styles() const { return CurrentParagraph().GetStyleManager(); }

SimpleTextStyle MarkupWriter::BaseTextStyle() const {
    if (const iParagraphStyle* base = m_base_style.ParagraphStyle()) return SimpleTextStyle(*base, 0);
    return SimpleTextStyle(Styles().GetDefaultTextStyle(), 0);
}

StyleHandle MarkupWriter::CurrentStyleHandle() {
    // Runs of one style share its entry, as split and cloned runs do: a new
    // entry per run costs a full copy and comparison each time. Text
    // switches between a few styles, so the last few are kept.
    FrugalStyleManager& store = Styles();
    if (m_run_style_store != &store) {
        m_run_styles.Clear();
        m_run_style_store = &store;
    }
    for (const RunStyle& known : m_run_styles) {
        if (known.m_handle.TextStyle() && m_text_style.SameValues(known.m_values)) return known.m_handle;
    }
    StyleHandle made = store.AddTextStyle(m_text_style);
    if (m_run_styles.size() < kRunStyles) {
        m_run_styles.PushBack(RunStyle{made, m_text_style});
    } else {
        m_run_styles[m_next_run_style] = RunStyle{made, m_text_style};
        m_next_run_style = (m_next_run_style + 1) % kRunStyles;
    }
    return made;
}

StyleHandle MarkupWriter::ParagraphStyleCopy(const iParagraphStyle& source, ParagraphChange change) {
    FrugalStyleManager& store = Styles();
    if (m_paragraph_copy_store != &store) {
        m_paragraph_copies.Clear();
        m_next_paragraph_copy = 0;
        m_paragraph_copy_store = &store;
    }
    for (const ParagraphCopy& known : m_paragraph_copies) {
        if (known.m_source == &source && known.m_change == change && known.m_copy.ParagraphStyle())
            return known.m_copy;
    }
    StyleHandle made = store.AddParagraphStyle(source);
    iParagraphStyle* style = made.ParagraphStyle();
    if (style && change == ParagraphChange::eNoSpaceAfter) style->SetSpaceAfter(0);
    if (m_paragraph_copies.size() < kParagraphCopies) {
        m_paragraph_copies.PushBack(ParagraphCopy{&source, change, made});
    } else {
        m_paragraph_copies[m_next_paragraph_copy] = ParagraphCopy{&source, change, made};
        m_next_paragraph_copy = (m_next_paragraph_copy + 1) % kParagraphCopies;
    }
    return made;
}

void MarkupWriter::ReplaceTop(iContentElement* element) { m_path.back() = element; }

void MarkupWriter::ReportParseError(StringRef message) {
    if (!mp_diagnostics) return;
    std::string text = "HTML parse error: ";
    text.append(message.data(), message.size());
    mp_diagnostics->Report(StringRef(kMarkupWriterSource), StringRef(text));
}

// Makes the cursor the end of the current run, so that what is written next
// goes right after it: at the start of a run with text, an empty copy in
// front of it becomes the current run (the run itself stays as it is);
// inside one, the text after the cursor moves into a copy after it.
void MarkupWriter::Flush() {
    if (m_buffer.empty()) return;
    CurrentRun().InsertText(m_buffer_at, StringRef(m_buffer));
    m_buffer.clear();
}

void MarkupWriter::SplitRun() {
    Flush();
    SimpleTextRun& run = CurrentRun();
    const StringRef text = run.GetText();
    const UInt32 cursor = static_cast<UInt32>(std::max<Int32>(m_cursor, 0));
    if (cursor >= text.size()) return;
    if (cursor == 0) {
        SimpleTextRun* before =
            AsTextRun(run.CloneInto(CurrentParagraph(), CloneFlags::kSkipText, ChildPosition::Before(&run)));
        KZR_LAYOUT_ASSERT(before != nullptr);
        ReplaceTop(before);
        return;
    }
    const std::string tail(text.data() + cursor, text.size() - cursor);
    SimpleTextRun* tail_run =
        AsTextRun(run.CloneInto(CurrentParagraph(), CloneFlags::kSkipText, AfterRun(CurrentParagraph(), run)));
    KZR_LAYOUT_ASSERT(tail_run != nullptr);
    tail_run->SetText(StringRef(tail));
    run.EraseText(cursor, static_cast<UInt32>(tail.size()));
}

bool MarkupWriter::ExtendCurrentRun(StringRef text, StringRef target) {
    SimpleTextRun& run = CurrentRun();
    if (!(run.GetFlags() & TemplateFlags::kTemplateInserted) || !(run.GetHRef() == target)) return false;
    const iTextStyle* run_style = run.GetTextStyle();
    if (!run_style || !m_text_style.SameValues(*run_style)) return false;
    const UInt32 length = run.GetText().size() + static_cast<UInt32>(m_buffer.size());
    const UInt32 cursor = std::min<UInt32>(static_cast<UInt32>(std::max<Int32>(m_cursor, 0)), length);
    if (!m_buffer.empty() && cursor != m_buffer_at + m_buffer.size()) Flush();
    if (m_buffer.empty()) m_buffer_at = cursor;
    m_buffer.append(text.data(), text.size());
    m_cursor = static_cast<Int32>(cursor + text.size());
    return true;
}

void MarkupWriter::AppendText(StringRef text) {
    if (ExtendCurrentRun(text, StringRef())) return;
    SplitRun();
    SimpleTextRun& current = CurrentRun();
    // An empty link run is not taken over: its text would become link text.
    if (current.GetText().empty() && current.GetHRef().empty()) {
        current.GetStyleHolder() = CurrentStyleHandle();
        current.SetText(text);
        current.SetFlags(TemplateFlags::kTemplateInserted);
    } else {
        SimpleTextRun* made =
            CurrentParagraph().AddChild<SimpleTextRun>(AfterRun(CurrentParagraph(), current), CurrentStyleHandle(), text);
        KZR_LAYOUT_ASSERT(made != nullptr);
        made->SetFlags(TemplateFlags::kTemplateInserted);
        ReplaceTop(made);
    }
    m_cursor = static_cast<Int32>(text.size());
}

void MarkupWriter::AppendLinkText(StringRef text, StringRef target) {
    // One link is one run, whatever pieces its text comes in.
    if (ExtendCurrentRun(text, target)) return;
    SplitRun();
    SimpleTextRun& current = CurrentRun();
    SimpleHyperLinkTextRun* made = CurrentParagraph().AddChild<SimpleHyperLinkTextRun>(
        AfterRun(CurrentParagraph(), current), CurrentStyleHandle(), text, target);
    KZR_LAYOUT_ASSERT(made != nullptr);
    made->SetFlags(TemplateFlags::kTemplateInserted);
    ReplaceTop(made);
    m_cursor = static_cast<Int32>(text.size());
}

void MarkupWriter::NewParagraph() {
    Flush();
    SimpleParagraph& paragraph = CurrentParagraph();
    SimpleTextRun& run = CurrentRun();
    SimpleParagraph* next_paragraph = nullptr;
    SimpleTextRun* next_run = nullptr;
    if (run.Next()) {
        SplitRun();
        const bool next_is_run = run.Next()->IsKind(TypeId::kTextRun);
        next_paragraph = AsParagraph(paragraph.SplitAfter(ChildPosition::After(&run), nullptr, 0, nullptr));
        KZR_LAYOUT_ASSERT(next_paragraph != nullptr && next_paragraph != &paragraph);
        paragraph.SetFlags(TemplateFlags::kTemplateSplit);
        if (next_is_run) {
            next_run = AsTextRun(next_paragraph->FirstChild());
        } else {
            next_run = AsTextRun(run.CloneInto(*next_paragraph, CloneFlags::kSkipText, ChildPosition::At(0)));
            if (next_run) next_run->SetFlags(TemplateFlags::kTemplateInserted);
        }
    } else {
        iContentNode& container = CurrentContainer();
        const ChildPosition at =
            container.LastChild() == &paragraph ? ChildPosition::End() : ChildPosition::After(&paragraph);
        next_paragraph = AsParagraph(paragraph.CloneInto(container, CloneFlags::kNoChildren, at));
        KZR_LAYOUT_ASSERT(next_paragraph != nullptr);
        next_paragraph->SetFlags(TemplateFlags::kTemplateInserted);
        if (run.GetHRef().empty()) {
            next_run = AsTextRun(run.CloneInto(*next_paragraph, CloneFlags::kSkipText, ChildPosition::End()));
        } else {
            // A link's copy would carry its target to the new paragraph.
            next_run = next_paragraph->AddChild<SimpleTextRun>(ChildPosition::End(), run.GetStyleHolder(), StringRef());
            if (next_run) next_run->SetFlags(run.GetFlags());
        }
    }
    KZR_LAYOUT_ASSERT(next_run != nullptr);
    m_path[m_path.size() - 2] = next_paragraph;
    ReplaceTop(next_run);
    m_cursor = 0;
}

void MarkupWriter::StartParagraph(const StyleHandle& paragraph_style) {
    NewParagraph();
    SimpleParagraph& paragraph = CurrentParagraph();
    FrugalStyleManager& store = Styles();
    if (const iParagraphStyle* given = paragraph_style.ParagraphStyle()) {
        // Inside a list the item info changes the paragraph's style in
        // place, and so does dropping one whose label style is a parent.
        const iInheritableStyle* inheriting = given->AsInheritable();
        if (m_list_depth < 0 && !(inheriting && inheriting->GetParent(0)))
            paragraph.GetStyleHandle() = ParagraphStyleCopy(*given, ParagraphChange::eNone);
        else
            paragraph.GetStyleHandle() = store.AddParagraphStyle(*given);
        m_text_style = SimpleTextStyle(*given, 0);
        m_paragraph_text_style = m_text_style;
    }
    if (m_list_depth < 0) paragraph.RemoveListItemInfo();
    m_paragraph_open = true;
}

StyleHandle MarkupWriter::ResolveHeadingStyle(Int32 level) {
    if (!(1 <= level && level <= 6)) KZR_LAYOUT_ASSERT_FAIL("1 <= level && level <= 6");
    FrugalStyleManager& store = Styles();
    for (Int32 l = level; l >= 1; --l) {
        const std::string name = "Heading" + std::to_string(l);
        StyleHandle found = store.FindNamedParagraphStyle(StringRef(name));
        if (found.ParagraphStyle()) return found;
    }
    return m_base_style;
}

void MarkupWriter::Heading(Int32 level) { StartParagraph(ResolveHeadingStyle(level)); }

void MarkupWriter::LineBreak() {
    if (m_link_target.empty())
        AppendText(StringRef("\n"));
    else
        AppendLinkText(StringRef("\n"), StringRef(m_link_target));
}

void MarkupWriter::HorizontalRule() {
    NewParagraph();
    // The rule's paragraph is a copy of the one before: outside lists it
    // must neither be an item (it would show a label) nor keep a heading's
    // style.
    if (m_list_depth < 0) {
        CurrentParagraph().RemoveListItemInfo();
        if (const iParagraphStyle* base = m_base_style.ParagraphStyle()) {
            CurrentParagraph().GetStyleHandle() = ParagraphStyleCopy(*base, ParagraphChange::eNone);
            // The empty copy of the run before sets the line's height too;
            // a run of the template that follows keeps its own style.
            SimpleTextRun& run = CurrentRun();
            const SimpleTextStyle base_text(*base, 0);
            const iTextStyle* run_style = run.GetTextStyle();
            if (run.GetText().empty() && (run.GetFlags() & TemplateFlags::kTemplateInserted) && run_style &&
                !base_text.SameValues(*run_style))
                run.GetStyleHolder() = Styles().AddTextStyle(base_text);
        }
    }
    SimpleBox* box = CurrentParagraph().AddBox(ChildPosition::At(0));
    KZR_LAYOUT_ASSERT(box != nullptr);
    box->SetFlags(TemplateFlags::kTemplateInserted);
    box->SetHeight(1.5);
    box->SetHorizontalScalability(7);
    if (iBoxBorder* border = box->GetOrCreateBorders(nullptr)) border->SetAllColor(0xFF808080u);
    m_paragraph_open = false;
}

iListStyle::iLevel* MarkupWriter::StartList(bool ordered) {
    if (m_list_depth + 1 >= static_cast<Int32>(Limits::kMaxNesting))
        TemplateError("list_depth < kMaxNesting", "StartList", "Template error: Lists nested too deeply.");
    ++m_list_depth;
    if (!m_list_style.ListStyle()) m_list_style = Styles().NewListStyle();
    iListStyle& list = *m_list_style.ListStyle();
    // A list style has a fixed number of levels; deeper lists share the last.
    if (m_list_depth >= static_cast<Int32>(Limits::kMaxListLevels)) return nullptr;
    const UInt32 depth = static_cast<UInt32>(m_list_depth);
    if (list.GetLevelCount() > depth) return nullptr;
    iListStyle::iLevel& level = list.GetOrCreateLevel(depth);
    level.SetOrdered(ordered);
    StyleHandle& label_style = m_label_styles[ordered ? 1 : 0][depth];
    if (!label_style.ParagraphStyle()) {
        label_style = Styles().NewParagraphStyle();
        if (iParagraphStyle* style = label_style.ParagraphStyle()) {
            style->SetStartIndent((depth + 1) * 36.0);
            style->SetTextIndent(-18.0);
        }
    }
    level.SetLabelParagraphStyle(label_style);
    ApplyCSS(StringRef(kListPresets[(ordered ? 3 : 0) + depth % 3]), nullptr, &level, m_document.mp_units);
    return &level;
}

void MarkupWriter::UnshareLabelStyle(iListStyle::iLevel& level) {
    if (const iParagraphStyle* shared = level.GetLabelParagraphStyle().ParagraphStyle())
        level.SetLabelParagraphStyle(Styles().AddParagraphStyle(*shared));
}

void MarkupWriter::EndList() {
    // An end without a start has nothing to close.
    if (m_list_depth < 0) return;
    --m_list_depth;
    if (m_list_depth >= 0) return;
    if (const iParagraphStyle* base = m_base_style.ParagraphStyle()) {
        iParagraphStyle& last = OwnParagraphStyle(CurrentParagraph());
        if (base->GetSpaceAfterAuto())
            last.SetSpaceAfterAuto(true);
        else
            last.SetSpaceAfter(base->GetSpaceAfter());
    }
    m_list_style.Reset();
    m_list_id = kNoList;
}

void MarkupWriter::StartListItem() {
    NewParagraph();
    SimpleParagraph& paragraph = CurrentParagraph();
    // The new paragraph is a copy of the one before, which may be a heading:
    // an item takes the base style, as a paragraph does.
    bool own_style = false;
    if (const iParagraphStyle* base = m_base_style.ParagraphStyle()) {
        // A fresh entry, since the item info changes it in place; copied
        // from one kept without space after, so that it needs no second
        // change and comparison.
        const StyleHandle item = ParagraphStyleCopy(*base, ParagraphChange::eNoSpaceAfter);
        paragraph.GetStyleHandle() = Styles().AddParagraphStyle(*item.ParagraphStyle());
        own_style = true;
        m_text_style = BaseTextStyle();
        m_paragraph_text_style = m_text_style;
        UseNearestElementStyle();
    }
    if (m_list_depth >= 0 && m_list_style.ListStyle()) {
        SimpleListItemInfo* info = paragraph.GetListItemInfo();
        if (m_list_id == kNoList) {
            info = paragraph.MakeListItemInfoInNewList(m_list_style);
            m_list_id = info->GetListId();
        } else if (!info || info->GetListId() != m_list_id) {
            info = paragraph.MakeListItemInfo(m_list_id, m_list_style);
        }
        info->SetIndentationLevel(std::min<Int32>(m_list_depth, Limits::kMaxListLevels - 1));
    } else {
        // An item outside any list is a plain paragraph.
        paragraph.RemoveListItemInfo();
    }
    AppendText(StringRef());
    if (!own_style) OwnParagraphStyle(paragraph).SetSpaceAfter(0);
    m_paragraph_open = true;
}

void MarkupWriter::PushElement(UInt32 tag) {
    if (m_node_stack.size() >= Limits::kMaxNesting)
        TemplateError("m_node_stack.size() < kMaxNesting", "StartElement",
                      "Template error: HTML elements nested too deeply.");
    m_node_stack.EmplaceBack().m_tag = tag;
}

SimpleTextStyle MarkupWriter::InheritedTextStyle() const {
    // The innermost element is the one asking.
    if (const SimpleTextStyle* enclosing = NearestElementStyle(1)) return *enclosing;
    return OuterTextStyle();
}

const SimpleTextStyle* MarkupWriter::NearestElementStyle(UInt32 skip, UInt32* index) const {
    for (UInt32 i = m_node_stack.size() >= skip ? m_node_stack.size() - skip : 0; i-- > 0;) {
        if (!m_node_stack[i].m_styles.empty()) {
            if (index) *index = i;
            return &m_node_stack[i].m_styles.back();
        }
    }
    return nullptr;
}

SimpleTextStyle& MarkupWriter::ElementTextStyle() {
    KZR_LAYOUT_ASSERT(!m_node_stack.empty());
    OpenElement& top = m_node_stack.back();
    if (top.m_styles.empty()) {
        const SimpleTextStyle inherited = InheritedTextStyle();
        top.m_styles.PushBack(inherited);
    }
    m_text_style = top.m_styles.back();
    return top.m_styles.back();
}

void MarkupWriter::UseElementStyle() {
    if (!m_node_stack.empty() && !m_node_stack.back().m_styles.empty()) m_text_style = m_node_stack.back().m_styles.back();
}

void MarkupWriter::UseNearestElementStyle() {
    if (const SimpleTextStyle* nearest = NearestElementStyle()) m_text_style = *nearest;
}

void MarkupWriter::PopElement() {
    KZR_LAYOUT_ASSERT(!m_node_stack.empty());
    const bool had_style = !m_node_stack.back().m_styles.empty();
    m_node_stack.PopBack();
    if (!had_style) return;
    if (const SimpleTextStyle* nearest = NearestElementStyle())
        m_text_style = *nearest;
    else
        m_text_style = OuterTextStyle();
}

TemplateElementPath TemplateElementPathOf(iContentElement& element) {
    std::vector<iContentElement*> chain;
    for (iContentElement* e = &element; e;) {
        if (chain.size() > Limits::kMaxNesting + 2)
            KZR_LAYOUT_ASSERT_FAIL("chain.size() <= kMaxNesting + 2");
        chain.push_back(e);
        iContentNodeBase* parent = e->GetParent();
        e = parent ? parent->AsContentNode() : nullptr;
    }
    TemplateElementPath path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) path.PushBack(*it);
    return path;
}

void InsertMarkup(StringRef markup, Int32 kind, const MarkupDocumentContext& document,
                  const TemplateElementPath& path, iTemplateDiagnostics* diagnostics) {
    if (kind != kMarkupHtml && kind != kMarkupMarkdown) return;
    if (markup.size() > Limits::kMaxMarkupLength)
        TemplateError("markup.size() <= kMaxMarkupLength", "InsertMarkup", "Template error: Markup text too long.");
    // What was written before an error stays, held-back text included.
    auto finish = [](MarkupWriter& writer, auto&& write) {
        try {
            write();
        } catch (...) {
            writer.Flush();
            throw;
        }
        writer.Flush();
        if (!writer.HTMLStackIsEmpty())
            TemplateError("writer.HTMLStackIsEmpty()", "InsertMarkup", "Template error: Unclosed HTML tag.");
    };
    if (kind == kMarkupHtml) {
        HTMLToLayout writer(document, path, diagnostics);
        HTMLTokenizer tokenizer(writer, markup, true, true);
        finish(writer, [&] {
            while (tokenizer.Step()) {
            }
        });
        return;
    }
    MarkdownToLayout writer(markup, document, path, diagnostics);
    finish(writer, [&] { writer.Walk(); });
}

}  // namespace kzr::Layout::Template
