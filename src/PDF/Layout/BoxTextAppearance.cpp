#include "PDF/Layout/BoxTextAppearance.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Common/RefCounted.h"
#include "Common/Exception.h"
#include "FontSupport/FontRequest.h"
#include "Layout/Stream/ContentBufferSink.h"
#include "Layout/Stream/StreamContent.h"
#include "Layout/Stream/iContentHandler.h"
#include "PDF/Annots/FreeTextAppearance.h"
#include "PDF/Annots/TextBoxLayout.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/GState.h"
#include "PDF/Font/AppearanceFonts.h"
#include "PDF/Font/Font.h"
#include "PDF/Layout/FlowTextAppearance.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/PDFDoc.h"
#include "PDF/Rect.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {

namespace {

// The box layout sets text at this size; the output scales it.
constexpr double kBoxTextSize = 16;

// The output works in the box's units magnified this much: a thousandth of
// the 16-unit size is then 16 layout units, so glyph advances of whole
// thousandths, line pitches and baselines are whole layout units and the
// output places the glyphs exactly where the box layout's font puts them.
constexpr double kBoxTextMagnify = 25;

// Box units to the output's layout units, clamped to what an int32 holds.
Int32 BoxTextUnits(double box_units) {
    const double units = std::nearbyint(box_units * 40 * kBoxTextMagnify);
    if (!(units > std::numeric_limits<Int32>::min())) return std::numeric_limits<Int32>::min();
    if (units >= std::numeric_limits<Int32>::max()) return std::numeric_limits<Int32>::max();
    return static_cast<Int32>(units);
}

// One line as the box layout placed it, in the box's units from its top
// left (y down), with its glyphs relative to the line's origin.
struct BoxTextLine {
    double x = 0;
    double y = 0;
    double width = 0;
    std::vector<Layout::PositionedGlyph> glyphs;
};

// Each line the box layout fills, made into the text run it would have
// written, then read back code by code: the codes, their advances in the
// measuring font and the text they stand for.
class BoxTextLineCollector final : public iBoxLineSink {
public:
    BoxTextLineCollector(const Font& font, double height) : m_font(font), m_height(height) {}

    std::vector<BoxTextLine> lines;

    void PlaceLine(const UString&, Element& line_run, double x, double y) override {
        const Element* run = &line_run;
        BoxTextLine placed;
        placed.x = x;
        placed.y = m_height - y;
        double pen = 0;
        for (CharIterator it = run->GetCharIterator(); !it.IsEnd(); it.Next()) {
            const UInt32 code = it.GetCharCode();
            double advance = m_font.GetWidth(code) / 1000 * kBoxTextSize;
            if (!std::isfinite(advance)) advance = 0;
            Unicode units[8];
            Int32 count = 0;
            if (!m_font.MapToUnicode(code, units, 8, &count, true) || count <= 0) {
                count = 0;
            }
            UInt32 glyph = 0;
            if (!m_font.GetGlyphIndex(code, &glyph)) glyph = 0;
            // One glyph per code; further characters of the code ride on
            // records without a glyph. The first carries the UTF-8 length
            // of all of them.
            const std::size_t first_index = placed.glyphs.size();
            Int32 bytes = 0;
            Int32 i = 0;
            bool first = true;
            do {
                UInt32 cp = 0;
                if (i < count) {
                    cp = units[i++];
                    if (cp >= 0xD800 && cp < 0xDC00 && i < count && units[i] >= 0xDC00 && units[i] < 0xE000) {
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i++] - 0xDC00);
                    }
                }
                Layout::PositionedGlyph g;
                g.m_x = BoxTextUnits(pen);
                g.m_y = 0;
                g.m_glyph = first ? static_cast<Int32>(glyph) : -1;
                // Set from the rounded positions below, so that the
                // advances add up to the line's rounded width.
                g.m_advance = 0;
                g.m_character = static_cast<Int32>(cp);
                g.m_byte_count = 0;
                bytes += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
                placed.glyphs.push_back(g);
                first = false;
            } while (i < count);
            placed.glyphs[first_index].m_byte_count = bytes;
            pen += advance;
            placed.glyphs[first_index].m_advance = BoxTextUnits(pen) - placed.glyphs[first_index].m_x;
        }
        placed.width = pen;
        lines.push_back(std::move(placed));
    }

private:
    const Font& m_font;
    double m_height;
};

// Lines nobody sees: the probe for words wider than the box.
class BoxTextNoLines final : public iBoxLineSink {
public:
    void PlaceLine(const UString&, Element&, double, double) override {}
};

std::unique_ptr<Annots::iRichTextProvider> MakeBoxTextProvider(const UString& text,
                                                               const Common::RichTextDefaults& defaults, bool markup) {
    return std::make_unique<BoxTextProvider>(markup ? Annots::RichTextToPlainText(text) : text, defaults);
}

const Annots::RichTextLayoutHook kBoxTextHook{&MakeBoxTextProvider};

}  // namespace

BoxTextProvider::BoxTextProvider(const UString& text, const Common::RichTextDefaults& defaults)
    : m_text(text), m_defaults(defaults) {}

BoxTextProvider::~BoxTextProvider() = default;

int BoxTextProvider::GetFirstParagraphAlignment() const { return Annots::BoxLayoutAlignment(m_defaults); }

double BoxTextProvider::LayoutIntoAppearance(SDF::SDFDoc& doc, ElementWriter& writer, double width, double height) {
    const Common::RichTextDefaults& f = m_defaults;
    const UString text = f.m_wrapped_lines.empty() ? m_text : UString::FromStdStringUtf8(f.m_wrapped_lines);
    const double size = f.m_font_size;
    if (text.Empty() || !(size > 0) || !std::isfinite(size) || !std::isfinite(width) || !std::isfinite(height) ||
        width <= 0 || height <= 0) {
        return -1;
    }
    const double most = 1e6;
    if (width > most || height > most) return -1;

    // The lines are placed with the font the box layout measures with, made
    // in a document of its own so that the appearance's document gets only
    // the font the output writes.
    const std::string family = Annots::BoxLayoutFamily(f);
    auto scratch = Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
    const Font font = Fnt::FindSubstituteFont(*scratch, family.c_str(), &text, 0);
    const bool unicode = !font.IsSimple();
    const double s = size / kBoxTextSize;
    const Rect box(0, 0, width / s, height / s);

    ElementBuilder builder;
    UString remaining;
    BoxTextNoLines probe;
    const bool words_fit = LayoutTextLinesInBox(box, text, font, builder, unicode, false, probe, remaining);
    BoxTextLineCollector collector(font, box.Height());
    LayoutTextLinesInBox(box, text, font, builder, unicode, !words_fit, collector, remaining);

    // Alignment moves each line over by its share of the room it leaves.
    const int alignment = GetFirstParagraphAlignment();
    const double part = alignment == 3 ? 0.5 : alignment == 2 ? 1.0 : 0.0;

    FontRequest request = FontRequest::FromName(StringRef(family));
    request.GetCodepoints().AddText(StringRef(text.ConvertToUtf8()));
    const double ascent = std::fabs(font.GetAscent()) / 1000 * kBoxTextSize;
    const double descent = std::fabs(font.GetDescent()) / 1000 * kBoxTextSize;
    const Int32 metrics[3] = {BoxTextUnits(ascent), BoxTextUnits(descent), 0};

    Layout::TextState state;
    state.m_font_size = BoxTextUnits(kBoxTextSize);
    state.m_horizontal_stretch = 1.0;
    state.m_fill_color = f.m_text_color;
    state.m_outline_color = f.m_text_color;
    if (f.m_default_style.empty() && f.m_char_spacing > 0 && std::isfinite(f.m_char_spacing)) {
        state.m_char_spacing = BoxTextUnits(f.m_char_spacing / s);
    }
    const std::string font_name = family;
    state.m_font_name = StringRef(font_name);

    // Recorded first, as laid-out content reaches the output, then replayed
    // into the output in stream mode on the caller's writer.
    Layout::ContentBufferSink recorder;
    Layout::iContentHandler& out = recorder;
    out.BeginPage(BoxTextUnits(box.Width()), BoxTextUnits(box.Height()));
    out.SetFont(request, metrics, nullptr);
    out.SetTextState(state);
    Int32 pen_x = 0;
    Int32 pen_y = 0;
    for (const BoxTextLine& line : collector.lines) {
        if (line.glyphs.empty()) continue;
        const Int32 x = BoxTextUnits(line.x + part * std::max(0.0, box.Width() - line.width));
        const Int32 y = BoxTextUnits(line.y);
        out.MoveTo(x - pen_x, y - pen_y);
        pen_x = x;
        pen_y = y;
        Layout::PositionedGlyphSpan span;
        span.m_data = line.glyphs.data();
        span.m_count = static_cast<UInt32>(line.glyphs.size());
        out.AddGlyphs(span);
    }
    out.EndPage();
    // The box's (magnified) units scaled to points for the duration, as the
    // box layout writes: the vertical shift of the first line then moves the text in
    // the text box's own space, whatever its rotation.
    // A builder of its own: the measuring one holds the scratch font.
    ElementBuilder frame;
    ElementBuilderImpl& b = frame.GetBuilder();
    b.ResetElement();
    b.q();
    writer.WriteElement(b);
    b.ResetElement();
    b.GetGState().SetLocalTransform(s / kBoxTextMagnify, 0, 0, s / kBoxTextMagnify, 0, 0);
    writer.WriteGStateOnly(b);
    {
        PDFDoc target(&doc);
        FlowToPDFStream output(target, writer, 1, true);
        output.AddElements(static_cast<const Layout::ContentBufferSink&>(recorder).SavedStream(false));
    }
    b.ResetElement();
    b.Q();
    writer.WriteElement(b);
    return size;
}

void InstallBoxTextLayout() { Annots::SetRichTextLayoutHook(&kBoxTextHook); }

void InstallRichTextLayout() { InstallFlowTextLayout(); }

}  // namespace kzr::PDF
