#pragma once
// What a paginated document draws, read back page by page in layout units
// from each page's top left corner: per baseline the line's first glyph and
// its text, the ends of its ink (spaces left out), every inked glyph's place,
// and the rectangles the content fills (the floats' and boxes'
// backgrounds). Text and line areas reach Rect too while they mark their
// bounding boxes; those are not drawn and are left out.
#include <map>
#include <string>
#include <vector>

#include "Layout/Model/BoxGeometry.h"
#include "Layout/Stream/BoundingBoxFinder.h"
#include "Layout/Stream/StreamContent.h"

namespace kzr::Layout {

struct RecordedLine {
    // The left edge of the line's first glyph, spaces included.
    Int64 x = 0;
    // Its ASCII text, spaces included.
    std::string text;
    // The left and right ends of its glyphs but spaces; has_ink false for a
    // line of spaces only.
    Int64 ink_left = 0;
    Int64 ink_right = 0;
    bool has_ink = false;
};

struct RecordedPage {
    // Baseline -> the line on it, top to bottom.
    std::map<Int64, RecordedLine> lines;
    // {x, baseline} of every glyph but spaces, in drawing order.
    std::vector<std::pair<Int64, Int64>> ink_places;
};

class PageTextRecorder : public BBoxFindingStream {
public:
    void BeginPage(Int32 width, Int32 height) override {
        m_pages.emplace_back();
        m_page_x = CurrentX();
        m_page_y = CurrentY();
        BBoxFindingStream::BeginPage(width, height);
    }
    void AddGlyphs(const PositionedGlyphSpan& glyphs) override {
        if (m_pages.empty()) m_pages.emplace_back();
        RecordedPage& page = m_pages.back();
        for (UInt32 i = 0; i < glyphs.m_count; ++i) {
            const PositionedGlyph& g = glyphs.m_data[i];
            const Int64 x = CurrentX() - m_page_x + g.m_x;
            const Int64 baseline = CurrentY() - m_page_y + g.m_y;
            auto [it, fresh] = page.lines.try_emplace(baseline);
            RecordedLine& line = it->second;
            if (fresh || x < line.x) line.x = x;
            if (g.m_character > 0 && g.m_character < 0x80) line.text.push_back(char(g.m_character));
            if (g.m_character == ' ') continue;
            page.ink_places.emplace_back(x, baseline);
            if (!line.has_ink) {
                line.ink_left = x;
                line.ink_right = x + g.m_advance;
                line.has_ink = true;
            } else {
                line.ink_left = std::min(line.ink_left, x);
                line.ink_right = std::max(line.ink_right, x + g.m_advance);
            }
        }
        BBoxFindingStream::AddGlyphs(glyphs);
    }
    void OnBoundingBox(Int32 x, Int32 y, Int32 w, Int32 h, Int32 kind) override {
        m_in_area = true;
        BBoxFindingStream::OnBoundingBox(x, y, w, h, kind);
        m_in_area = false;
    }
    void Rect(Int32 x, Int32 y, Int32 w, Int32 h) override {
        if (!m_in_area) {
            m_rects.push_back(LayoutRect{SaturateToInt32(CurrentX() - m_page_x + x),
                                         SaturateToInt32(CurrentY() - m_page_y + y), w, h});
            m_rect_pages.push_back(m_pages.empty() ? 0 : m_pages.size() - 1);
        }
        BBoxFindingStream::Rect(x, y, w, h);
    }

    std::vector<RecordedPage> m_pages;
    std::vector<LayoutRect> m_rects;
    // The page of each rectangle, from 0.
    std::vector<size_t> m_rect_pages;

private:
    Int64 m_page_x = 0;
    Int64 m_page_y = 0;
    bool m_in_area = false;
};

}  // namespace kzr::Layout
