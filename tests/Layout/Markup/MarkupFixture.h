#pragma once
// A template paragraph for markup tests: a document whose first paragraph
// holds an empty prototype run (marked as a template fill marks its copy),
// the path down to it, and a one-line-per-paragraph summary of what the
// writer made.
#include <string>
#include <vector>

#include "Layout/Markup/MarkupWriter.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Style/SimpleListItemInfo.h"
#include "Layout/Style/SimpleParagraphStyle.h"

namespace kzr::Layout::Template::Testing {

class RecordingDiagnostics final : public iTemplateDiagnostics {
public:
    void Report(StringRef source, StringRef message) override {
        m_sources.push_back(source.ToString());
        m_messages.push_back(message.ToString());
    }
    std::vector<std::string> m_sources;
    std::vector<std::string> m_messages;
};

class TemplateParagraph {
public:
    // Heading styles "Heading<n>" exist for the levels given (named, with
    // the level as their font size times 4).
    explicit TemplateParagraph(std::vector<int> heading_levels = {1, 2, 3, 4, 5, 6}) {
        FrugalStyleManager& styles = m_document.StyleManager();
        for (int level : heading_levels) {
            const std::string name = "Heading" + std::to_string(level);
            StyleHandle heading = styles.GetOrCreateNamedParagraphStyle(StringRef(name));
            heading.ParagraphStyle()->SetName(StringRef(name));
            heading.ParagraphStyle()->SetFontSize(4.0 * level);
        }
        mp_paragraph = &m_document.AddParagraph();
        mp_prototype = mp_paragraph->AddText(StringRef());
        mp_prototype->SetFlags(TemplateFlags::kTemplateInserted);
        m_path = TemplateElementPathOf(*mp_prototype);
        mp_container = AsNode(m_path[m_path.size() - 3]);
    }

    void Insert(const std::string& markup, Int32 kind, iTemplateDiagnostics* diagnostics = nullptr) {
        InsertMarkup(StringRef(markup), kind, m_context, m_path, diagnostics);
    }
    void Html(const std::string& markup, iTemplateDiagnostics* diagnostics = nullptr) {
        Insert(markup, kMarkupHtml, diagnostics);
    }
    void Markdown(const std::string& markup) { Insert(markup, kMarkupMarkdown); }

    std::vector<SimpleParagraph*> Paragraphs() const {
        std::vector<SimpleParagraph*> out;
        for (iContentElement* e = mp_container->FirstChild(); e; e = e->Next())
            if (e->IsKind(TypeId::kParagraph)) out.push_back(static_cast<SimpleParagraph*>(e->AsContentNode()));
        return out;
    }

    // One line per paragraph: "H<n> " for a heading style, "L<level> " for
    // a list item, "R " for a rule, then its runs; a run with formatting is
    // "<" letters (b bold, i italic, u underline, s strike-through, @target)
    // ":" text ">". Empty runs are left out; so is a first paragraph left
    // empty.
    std::string Summary() const {
        std::string out;
        bool first = true;
        for (SimpleParagraph* p : Paragraphs()) {
            std::string line;
            if (const iParagraphStyle* style = p->GetStyleHandle().ParagraphStyle()) {
                const StringRef name = style->GetName();
                if (name.StartsWith(StringRef("Heading"))) line += "H" + name.ToString().substr(7) + " ";
            }
            if (const SimpleListItemInfo* info = p->GetListItemInfo()) line += "L" + std::to_string(info->GetLevel()) + " ";
            std::string runs;
            for (iContentElement* e = p->FirstChild(); e; e = e->Next()) {
                if (e->IsKind(TypeId::kBox)) line += "R ";
                if (!e->IsKind(TypeId::kTextRun)) continue;
                const auto& run = static_cast<const SimpleTextRun&>(*e);
                if (run.GetText().empty()) continue;
                const iTextStyle* s = run.GetTextStyle();
                std::string marks;
                if (s && s->GetBold()) marks += "b";
                if (s && s->GetItalic()) marks += "i";
                if (s && s->GetUnderlineStyle() != 0) marks += "u";
                if (s && s->GetStrikeThrough()) marks += "s";
                if (!run.GetHRef().empty()) marks += "@" + run.GetHRef().ToString();
                runs += marks.empty() ? run.GetText().ToString() : "<" + marks + ":" + run.GetText().ToString() + ">";
            }
            line += runs;
            const bool skip = first && line.empty();
            first = false;
            if (skip) continue;
            if (!out.empty()) out += "\n";
            out += line;
        }
        return out;
    }

    SimpleFlowDocument m_document;
    SimpleParagraph* mp_paragraph = nullptr;
    SimpleTextRun* mp_prototype = nullptr;
    iContentNode* mp_container = nullptr;
    TemplateElementPath m_path;
    MarkupDocumentContext m_context;
};

}  // namespace kzr::Layout::Template::Testing
