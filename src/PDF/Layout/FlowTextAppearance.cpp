#include "PDF/Layout/FlowTextAppearance.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/StringRef.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/iContentNode.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/RichText/RC2Flow.h"
#include "Layout/Stream/StreamContent.h"
#include "PDF/Annots/FreeTextAppearance.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/PDFDoc.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {

namespace {

// Nodes the walk to the first paragraph looks at before it gives up; the
// reader's own bounds keep a document far smaller.
constexpr UInt32 kFlowTextMaxWalk = 1u << 16;

// The output in stream mode that also notes the size of the first run that
// sets glyphs: the appearance places its first line by it.
class FlowTextOutput final : public FlowToPDFStream {
public:
    FlowTextOutput(PDFDoc& doc, ElementWriter& writer) : FlowToPDFStream(doc, writer, 1, true) {}

    double FirstRunSize() const noexcept { return m_first_run_size; }

    void SetTextState(const Layout::TextState& state) override {
        m_size = state.m_font_size;
        FlowToPDFStream::SetTextState(state);
    }
    // An appearance is no document of its own: no outline, no page-number
    // fields, and its fonts stay whole, since the document's next
    // appearance takes the same font objects and may show other glyphs.
    void EndDocument() override {}
    void AddGlyphs(const Layout::PositionedGlyphSpan& glyphs) override {
        // A glyph 0 that stands for no character and takes no room (the
        // mark of an empty paragraph) would show the font's missing-glyph
        // box in the appearance.
        m_kept.clear();
        for (UInt32 i = 0; glyphs.m_data && i < glyphs.m_count; ++i) {
            const Layout::PositionedGlyph& g = glyphs.m_data[i];
            if (g.m_glyph == 0 && g.m_byte_count == 0 && g.m_advance == 0) continue;
            m_kept.push_back(g);
        }
        if (m_kept.empty()) return;
        if (m_first_run_size < 0 && m_size > 0 && IsPageOpen()) m_first_run_size = m_size / 40.0;
        Layout::PositionedGlyphSpan kept;
        kept.m_data = m_kept.data();
        kept.m_count = static_cast<UInt32>(m_kept.size());
        FlowToPDFStream::AddGlyphs(kept);
    }

private:
    Int32 m_size = 0;
    double m_first_run_size = -1;
    std::vector<Layout::PositionedGlyph> m_kept;
};

// Paragraphs handed to the flow reader. No box shows more lines than this,
// and the time the flow document takes to build grows faster than its
// paragraph count (3,200 lines took 11 s).
constexpr std::size_t kFlowTextMaxParagraphs = 500;

// The text up to its kFlowTextMaxParagraphs-th line end (CR, LF or CR LF).
std::string FlowTextFirstLines(const std::string& text) {
    std::size_t ends = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        if (++ends == kFlowTextMaxParagraphs) return text.substr(0, i + 1);
    }
    return text;
}

// Paragraphs the markup may make: its "<p", "<div", "<li" and "<br" tags
// and its line ends (the reader breaks paragraphs at line ends of the text
// too). More than the bound, and the markup is set as plain text, cut by
// lines.
bool FlowTextHasManyBlocks(const std::string& markup) {
    std::size_t blocks = 0;
    for (std::size_t at = 0; at < markup.size(); ++at) {
        const char c = markup[at];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && at + 1 < markup.size() && markup[at + 1] == '\n') ++at;
            if (++blocks > kFlowTextMaxParagraphs) return true;
            continue;
        }
        if (c != '<') continue;
        std::size_t end = at + 1;
        while (end < markup.size() && std::isalpha(static_cast<unsigned char>(markup[end]))) ++end;
        const std::string tag = markup.substr(at + 1, end - at - 1);
        if ((tag == "p" || tag == "P" || tag == "div" || tag == "li" || tag == "br") && ++blocks > kFlowTextMaxParagraphs)
            return true;
        at = end - 1;
    }
    return false;
}

// Rich text the reader refuses keeps its words: the text between its tags,
// read as plain text.
std::unique_ptr<Layout::RC2Flow> MakeFlowTextDocument(const UString& text, const Common::RichTextDefaults& given,
                                                      bool markup) {
    Common::RichTextDefaults defaults = given;
    defaults.m_wrapped_lines = FlowTextFirstLines(defaults.m_wrapped_lines);
    const std::string utf8 = text.ConvertToUtf8();
    if (markup && !FlowTextHasManyBlocks(utf8)) {
        try {
            return std::make_unique<Layout::RC2Flow>(StringRef(utf8), defaults);
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
        }
    }
    // Plain text is read as plain text even when it starts with "<": the
    // reader takes plain contents over an empty text.
    Common::RichTextDefaults plain = defaults;
    if (plain.m_wrapped_lines.empty()) {
        plain.m_wrapped_lines = FlowTextFirstLines(markup ? Annots::RichTextToPlainText(text).ConvertToUtf8() : utf8);
    }
    return std::make_unique<Layout::RC2Flow>(StringRef(), plain);
}

std::unique_ptr<Annots::iRichTextProvider> MakeFlowTextProvider(const UString& text,
                                                                const Common::RichTextDefaults& defaults,
                                                                bool markup) {
    return std::make_unique<FlowTextProvider>(text, defaults, markup);
}

const Annots::RichTextLayoutHook kFlowTextHook{&MakeFlowTextProvider};

}  // namespace

FlowTextProvider::FlowTextProvider(const UString& text, const Common::RichTextDefaults& defaults, bool markup)
    : m_flow(MakeFlowTextDocument(text, defaults, markup)) {}

FlowTextProvider::~FlowTextProvider() = default;

int FlowTextProvider::GetFirstParagraphAlignment() const {
    // Depth first, with an explicit stack: the first paragraph may sit in
    // the boxes of block elements.
    Layout::iContentNode& section = m_flow->Document().CurrentSection();
    std::vector<Layout::iContentElement*> stack;
    for (Layout::iContentElement* child = section.FirstChild(); child; child = child->Next()) stack.push_back(child);
    std::reverse(stack.begin(), stack.end());
    UInt32 visited = 0;
    while (!stack.empty() && visited++ < kFlowTextMaxWalk) {
        Layout::iContentElement* element = stack.back();
        stack.pop_back();
        if (auto* paragraph = dynamic_cast<Layout::SimpleParagraph*>(element)) {
            const Layout::iParagraphStyle* style = paragraph->GetStyleHandle().ParagraphStyle();
            const UInt8 justification = style ? style->GetJustification() : 1;
            return justification == 3 ? 3 : justification == 2 ? 2 : 1;
        }
        auto* node = dynamic_cast<Layout::iContentNode*>(element);
        if (!node) continue;
        const std::size_t at = stack.size();
        for (Layout::iContentElement* child = node->FirstChild(); child; child = child->Next()) stack.push_back(child);
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(at), stack.end());
    }
    return 1;
}

double FlowTextProvider::LayoutIntoAppearance(SDF::SDFDoc& doc, ElementWriter& writer, double width, double height) {
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) return -1;
    if (width > Layout::Limits::kMaxPageLength || height > Layout::Limits::kMaxPageLength) return -1;

    Layout::SimpleSectionDescription page;
    page.SetPageSize(width, height);
    page.SetMargins(0, 0, 0, 0);

    Layout::PaginationSettings settings;
    settings.SetFontData(Layout::BuiltInFontData());
    // One page: what does not fit the box is cut.
    settings.m_page_limit = 1;
    settings.m_limit_ends_quietly = true;

    PDFDoc target(&doc);
    FlowTextOutput output(target, writer);
    Layout::PaginateWithSection(m_flow->Document(), page, output, settings);
    if (output.IsPageOpen()) output.EndPage();
    return output.FirstRunSize();
}

bool FlowTextProvider::AlignsVertically() const { return !m_flow->IsUnwrapped(); }

void InstallFlowTextLayout() { Annots::SetRichTextLayoutHook(&kFlowTextHook); }

}  // namespace kzr::PDF
