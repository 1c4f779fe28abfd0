// Fuzz target for comments marked in a paragraph's text: the input is a
// script of paragraphs paginated in layout mode 1 into a handler that
// collects the comments' areas as the PDF output does, then exports each
// page's areas as XFDF. Script bytes: "[" and "]" followed by one byte open
// and close the comment of that number, "|" a line break, "/" a new
// paragraph, "<" makes the paragraph right-to-left, "#" a page break; other
// bytes are text. The first byte picks the page size and the text size.
// Contract: returns, or throws kzr::Common::Exception (caught here); no
// sanitizer report; every area is of positive size; at most the page cap of
// pages; time in proportion to the input (capped at 16 KiB).
#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Common/WorkerVar.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Layout/Model/CommentMarker.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleSignal.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Paginate/CommentXfdfExporter.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/iTextStyle.h"

namespace {

using namespace kzr;

constexpr std::size_t kCommentFuzzMaxInput = 16 * 1024;
constexpr std::uint32_t kCommentFuzzPageCap = 24;

// The areas marked for each comment on the current page, by the pen; each
// page's are exported when it ends.
class CommentFuzzHandler final : public Layout::NullContentStream {
public:
    void BeginPage(Int32, Int32) override {
        if (++m_pages > kCommentFuzzPageCap) __builtin_trap();
        m_x = m_y = 0;
    }
    void EndPage() override {
        Filters::MemoryFilter memory(4096, false);
        Filters::FilterWriter writer(&memory);
        Layout::ExportPageComments(m_areas, m_records, m_pages, writer);
        m_areas.clear();
    }
    void MoveTo(Int32 dx, Int32 dy) override {
        m_x += dx;
        m_y += dy;
    }
    void LineTo(Int32 dx, Int32 dy) override { MoveTo(dx, dy); }
    void Signal(const StringRef& text) override {
        const std::string s = text.ToString();
        if (s.rfind("{{comment_bb}}", 0) == 0) {
            // Ids are the script's bytes: three digits at most.
            if (s.size() < 15 || s.size() > 17) __builtin_trap();
            m_current = std::stoi(s.substr(14));
        } else if (s.rfind("{{comment}}", 0) == 0) {
            const WorkerVar json = WorkerVar::FromJson(StringRef(s).SubStr(11));
            m_records[static_cast<Int32>(json.GetByKey(StringRef("id")).AsInt())].push_back(json);
        }
    }
    void OnBoundingBox(Int32 x, Int32 y, Int32 width, Int32 height, Int32 kind) override {
        if (kind != 16) return;
        if (width <= 0 || height <= 0) __builtin_trap();
        m_areas[m_current].push_back(Layout::CommentArea{static_cast<Int32>(m_x + x), static_cast<Int32>(m_y + y),
                                                         width, height});
    }

private:
    std::uint32_t m_pages = 0;
    Int64 m_x = 0, m_y = 0;
    Int32 m_current = 0;
    Layout::CommentAreasById m_areas;
    Layout::CommentRecordsById m_records;
};

FT::FreeTypeLibrary& CommentFuzzLibrary() {
    static FT::FreeTypeLibrary library(UString(), nullptr);
    return library;
}

void CommentFuzzRun(const std::uint8_t* data, std::size_t size) {
    Layout::SimpleFlowDocument document;
    const std::uint8_t shape = size ? data[0] : 0;
    Layout::iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
    d.SetPageSize(48.0 * (1 + (shape & 7)), 48.0 * (1 + ((shape >> 3) & 7)));
    d.SetMargins(4, 4, 4, 4);
    Layout::StyleHandle style = document.StyleManager().NewTextStyle();
    style.TextStyle()->SetFontFace("Liberation Serif");
    style.TextStyle()->SetFontSize(6 + (shape >> 6) * 5);
    Layout::SimpleParagraphStyle rtl;
    rtl.SetDisplayRtl(true);
    Layout::SimpleParagraph* para = &document.AddParagraph();
    std::string text;
    bool used[256] = {};
    auto flush = [&] {
        if (!text.empty()) para->InsertTextRun(text, style, Layout::ChildPosition::End());
        text.clear();
    };
    for (std::size_t i = 1; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if ((c == '[' || c == ']') && i + 1 < size) {
            flush();
            const std::uint8_t id = data[++i];
            used[id] = true;
            Layout::InsertCommentMarker(*para, id, c == ']', Layout::ChildPosition::End());
        } else if (c == '|' || c == '#') {
            flush();
            para->InsertSignal(c == '|' ? Layout::SignalNewLine : Layout::SignalPageBreak, Layout::ChildPosition::End());
        } else if (c == '/' || c == '<') {
            flush();
            para = &document.AddParagraph(c == '<' ? &rtl : nullptr);
        } else {
            text.push_back(c);
        }
    }
    flush();
    Layout::SimpleCommentManager& comments = document.CommentManager();
    for (int id = 0; id < 256; ++id)
        if (used[id]) comments.AddComment(comments.FindOrAddAuthor("fuzz"), id, 0, (id & 1) != 0);
    document.BeginLayoutMode1();
    Layout::PaginationSettings settings;
    settings.SetFontData(Layout::BuiltInFontData());
    settings.m_font_library = &CommentFuzzLibrary();
    settings.m_page_limit = kCommentFuzzPageCap;
    settings.m_limit_ends_quietly = true;
    CommentFuzzHandler handler;
    Layout::PaginateAll(document, document.CurrentDescription(), handler, settings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kCommentFuzzMaxInput) return 0;
    try {
        CommentFuzzRun(data, size);
    } catch (const kzr::Common::Exception&) {
    }
    return 0;
}
