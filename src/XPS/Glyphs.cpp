#include "XPS/Glyphs.h"

#include <cmath>
#include <cstdio>

#include "Common/Exception.h"
#include "Common/FloatCompare.h"
#include "Common/XMLUtils.h"
#include "Filters/FilterWriter.h"
#include "XPS/Brush.h"
#include "XPS/ValueFormats.h"
#include "XPS/XPSContext.h"

namespace kzr::xps {

namespace {

// An origin written as exactly -1 is taken by some readers for a missing
// attribute (their "not set" value): such an origin moves by the smallest
// step the number format keeps, a hundred-thousandth of an em.
double OriginValue(double v) {
    return std::floor(v * 100000 + 0.5) == -100000 ? -1.00001 : v;
}


std::string IntegerText(double n) { return PrintG8(std::floor(n + 0.5)); }

bool IsEmptyEntry(const GlyphIndexEntry& e) {
    return !e.hasIndex && !e.hasAdvance && e.uOffset == 0.0 && e.vOffset == 0.0;
}

const char* const kSimulations[] = {nullptr, "ItalicSimulation", "BoldSimulation", "BoldItalicSimulation"};

}  // namespace

Glyphs::~Glyphs() = default;

std::unique_ptr<Element> Glyphs::Clone() const { return std::unique_ptr<Element>(new Glyphs(*this)); }

void Glyphs::Reset() {
    VisibleElement::Reset();
    m_bidi_level = 0.0;
    m_caret_stops.clear();
    m_device_font_name = UString();
    m_sideways = false;
    m_indices.clear();
    m_text = UString();
    m_style_simulations = 0;
}

std::string Glyphs::IndicesText(const std::vector<GlyphIndexEntry>& indices) {
    bool any = false;
    for (const GlyphIndexEntry& e : indices) any = any || !IsEmptyEntry(e);
    if (!any) return {};
    std::string text;
    for (size_t i = 0; i < indices.size(); ++i) {
        const GlyphIndexEntry& e = indices[i];
        if (i) text += ';';
        if (e.hasIndex) {
            if (e.codeUnits > 1 || e.glyphCount > 1)
                text += "(" + IntegerText(e.codeUnits) + ":" + IntegerText(e.glyphCount) + ")";
            text += IntegerText(e.glyphIndex);
        }
        const bool has_u = !ApproximatelyEqual(MarkupSafeNumber(e.uOffset), 0.0);
        const bool has_v = !ApproximatelyEqual(MarkupSafeNumber(e.vOffset), 0.0);
        if (e.hasAdvance || has_u || has_v) {
            text += ',';
            if (e.hasAdvance) text += FormatNumber(e.advance);
            if (has_u || has_v) {
                text += ',';
                if (has_u) text += FormatNumber(e.uOffset);
                if (has_v) text += "," + FormatNumber(e.vOffset);
            }
        }
    }
    return text;
}

void Glyphs::Write(XPSContext& context, Filters::FilterWriter& out) const {
    const bool mask_element = MaskNeedsElement(context);
    const bool fill_element = FillNeedsElement(context);
    const bool clip_element = ClipNeedsElement(context);
    const bool write_stroke = m_kind == e_PrivateGlyphs && m_stroke && m_stroke->IsReferenceable(context);

    out.WriteStringRef(m_kind == e_StandardGlyphs ? "<Glyphs" : "<kzr:Glyphs");
    const size_t hash = m_font_uri.find('#');
    const std::string part = m_font_uri.substr(0, hash);
    const std::string fragment = hash == std::string::npos ? std::string() : m_font_uri.substr(hash);
    const std::string font_uri =
        m_kind == e_StandardGlyphs ? context.GetPartName(part, XPSContext::e_Font) + fragment : EscapePartName(part);
    if (!font_uri.empty()) WriteEscapedAttribute(out, "FontUri", font_uri);
    if (m_fill && !fill_element) {
        out.WriteStringRef(" Fill=");
        m_fill->WriteReference(context, out);
    }
    WriteStrokeAttributes(context, out, write_stroke);
    if (!ApproximatelyEqual(m_bidi_level, 0.0)) WriteNumberAttribute(out, "BidiLevel", m_bidi_level);
    if (m_sideways) WriteRawAttribute(out, "IsSideways", "true");
    if (!m_caret_stops.empty()) WriteEscapedAttribute(out, "CaretStops", m_caret_stops);
    if (!m_device_font_name.Empty()) WriteRawAttribute(out, "DeviceFontName", XMLEscape(m_device_font_name));
    WriteNumberAttribute(out, "FontRenderingEmSize", m_em_size);
    WriteNumberAttribute(out, "OriginX", OriginValue(m_origin.x));
    WriteNumberAttribute(out, "OriginY", OriginValue(m_origin.y));
    const std::string indices = IndicesText(m_indices);
    if (!indices.empty()) WriteRawAttribute(out, "Indices", indices);
    if (!m_text.Empty()) {
        std::string text = ConvertUStringToUTF8(m_text);
        if (!text.empty() && text[0] == '{') text.insert(0, "{}");
        WriteEscapedAttribute(out, "UnicodeString", text);
    }
    if (m_style_simulations > 0 && m_style_simulations < 4)
        WriteRawAttribute(out, "StyleSimulations", kSimulations[m_style_simulations]);
    Element::Write(context, out);

    if (mask_element || fill_element || clip_element) {
        if (m_kind != e_StandardGlyphs)
            Common::Report(KZR_SITE("m_glyph_type == e_xps_glyphs", "Write"), "Wrong Glyphs type");
        out.WriteStringRef(">\n");
        if (clip_element) {
            out.WriteStringRef("<Glyphs.Clip>\n");
            GetClip()->Write(context, out);
            out.WriteStringRef("</Glyphs.Clip>\n");
        }
        if (mask_element) {
            out.WriteStringRef("<Glyphs.OpacityMask>\n");
            m_opacity_mask->Write(context, out);
            out.WriteStringRef("</Glyphs.OpacityMask>\n");
        }
        if (fill_element) {
            out.WriteStringRef("<Glyphs.Fill>\n");
            m_fill->Write(context, out);
            out.WriteStringRef("</Glyphs.Fill>\n");
        }
        out.WriteStringRef("</Glyphs>\n");
        return;
    }
    out.WriteStringRef(m_kind == e_OpenPrivateGlyphs ? ">\n" : "/>\n");
}

void Type3End::Write(XPSContext&, Filters::FilterWriter& out) const { out.WriteStringRef("</kzr:Glyphs>\n"); }

}  // namespace kzr::xps
