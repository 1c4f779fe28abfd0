/*
 * Copies the shaper's records once and builds a list of the indices callers may see; each accessor
 * goes from its index through that list to a record.
 */
#include "PDF/Font/ShapedText.h"

#include "Common/Exception.h"
#include "FontSupport/TextShaper.h"

namespace kzr::PDF {

ShapedTextImpl::ShapedTextImpl(const Font& font, const FT::ShapedGlyph* records, UInt32 count, const UString& text,
                               Int32 status, Int32 reason, double units_per_em)
    : m_text(text), m_font(font), m_units_per_em(units_per_em), m_status(status), m_reason(reason) {
    if (records && count) m_records.assign(records, records + count);
    for (UInt32 i = 0; i < m_records.size(); ++i) {
        const FT::ShapedGlyph& r = m_records[i];
        // If record 0 is a ligature and records 1 and 2 are placeholders of cluster length 0,
        // m_glyphs is {0, 3, ...} and GetGlyph(1) reads record 3.
        if (r.glyph != kPlaceholderGlyph || r.cluster_length != 0) m_glyphs.push_back(i);
    }
}

const FT::ShapedGlyph& ShapedTextImpl::Listed(UInt32 index, const char* function) const {
    // Without records the list is empty, so even index 0 is refused.
    if (index >= m_glyphs.size())
        Common::ReportText(KZR_SITE("index < m_glyphs.size()", function), "Index out of range");
    return m_records[m_glyphs[index]];
}

UInt32 ShapedTextImpl::GetGlyph(UInt32 index) const { return Listed(index, "GetGlyph").glyph; }
double ShapedTextImpl::GetGlyphXPos(UInt32 index) const { return Listed(index, "GetGlyphXPos").x; }
double ShapedTextImpl::GetGlyphYPos(UInt32 index) const { return Listed(index, "GetGlyphYPos").y; }

}  // namespace kzr::PDF
