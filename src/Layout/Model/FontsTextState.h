#pragma once
// The text placement's view of the pagination's font state: the core makes
// one over its PaginationFonts and lends it to m_text.fonts, so shaping,
// line metrics and fallback ask the one font state the pagination keeps.
// A template so that this header names no member before the font state
// defines it.
#include "FontSupport/FreeTypeFace.h"
#include "Layout/Model/TextShaping.h"
#include "Layout/Style/LineMetrics.h"

namespace kzr::Layout {

template <class Fonts>
class FontsTextState final : public iTextFontState {
public:
    // `line_metrics`: the context's last line metrics, which limit how far
    // script text moves (none: 0, the shift is then the size's share only).
    explicit FontsTextState(Fonts& fonts, const LineMetrics* line_metrics = nullptr)
        : m_fonts(fonts), m_line_metrics(line_metrics) {}

    void SetCurrentTextStyle(const iTextStyle& style, bool) override { m_fonts.SetCurrentTextStyle(style); }
    const iTextStyle* CurrentStyle() const override { return m_fonts.CurrentStyle(); }
    // With no face anywhere the text is laid out without glyphs (sized from
    // the font size alone) instead of the page being given up: one missing
    // font must not lose the page's other content.
    FT::FreeTypeFace* CurrentFace() override { return m_fonts.CurrentFaceOrNull(); }
    bool CurrentFaceOS2(OS2Metrics& out) override {
        if (!m_fonts.CurrentFaceOrNull()) return false;
        const auto values = m_fonts.CurrentFaceValues();
        if (!values.has_os2) return false;
        out.win_ascent = values.win_ascent;
        out.win_descent = values.win_descent;
        out.typo_ascender = values.typo_ascender;
        out.typo_descender = values.typo_descender;
        out.typo_line_gap = values.typo_line_gap;
        out.fs_selection = values.fs_selection;
        out.code_page_range1 = values.code_page_range1;
        out.is_cff = values.is_cff;
        if (values.has_hhea) {
            out.hhea_ascender = values.hhea_ascender;
            out.hhea_descender = values.hhea_descender;
            out.hhea_line_gap = values.hhea_line_gap;
        }
        return true;
    }
    const FontRequest* ActiveRequest() override { return &m_fonts.ActiveRequest(); }
    FT::FreeTypeFace* CurrentFaceForOutput() override {
        return m_fonts.CurrentFaceOrNull() ? m_fonts.CurrentFontFaceForOutput().get() : nullptr;
    }
    FT::FreeTypeFace* FallbackFace(const iTextStyle& style) override {
        // Kept alive for the pagination: the content may name it.
        m_fallback = m_fonts.FallbackFaceFor(style);
        return m_fallback.get();
    }
    FT::FreeTypeFace* FallbackFaceFor(const iTextStyle& style, UInt32 code_point) override {
        // The system's fonts first: they hold the scripts the box library lacks.
        if (FT::FreeTypeFacePtr face = m_fonts.SystemFaceFor(style, code_point)) return face.get();
        return iTextFontState::FallbackFaceFor(style, code_point);
    }

    Int32 SuperSubscriptShift() override {
        const double ascent_pt = m_line_metrics ? m_line_metrics->ascent * 0.025 : 0.0;
        const double descent_pt = m_line_metrics ? m_line_metrics->descent * 0.025 : 0.0;
        return m_fonts.ScriptBaselineShift(ascent_pt, descent_pt);
    }

private:
    Fonts& m_fonts;
    const LineMetrics* m_line_metrics;
    FT::FreeTypeFacePtr m_fallback;
};

}  // namespace kzr::Layout
