// Text and fonts of the flow output: font elements and glyph runs.
#include <algorithm>
#include <cstdlib>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "Common/Exception.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeFace.h"
#include "Layout/Stream/StreamContent.h"
#include "PDF/DocLock.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/iPlatformFontSubst.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/PDFDoc.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"

namespace kzr::PDF {

namespace {

// The substitute face a font made for a request draws with, if any.
FT::FreeTypeFacePtr TextActiveFaceOf(const Font& font) {
    if (font.IsEmpty()) return nullptr;
    Font target = font.GetType() == Font::e_Type0 ? font.GetDescendant() : font;
    FontImpl* impl = target.IsEmpty() ? nullptr : target.GetImpl();
    iPlatformFontSubst* subst = impl ? impl->GetSubstSource() : nullptr;
    return subst ? subst->GetActiveFace() : nullptr;
}

}  // namespace

void FlowToPDFStream::EnsureTextOutput() {
    // A stream made without document and writer has nothing to write with.
    if (m_text_bound || !mp_writer || !mp_builder || !mp_pdf_doc) return;
    m_text_bound = true;
    if (!mp_doc) SetDocument(GetPDFDoc().GetSDFDoc());
    m_text.Bind(&GetBuilder(), &GetMarkerBuilder(), &GetWriter(), &m_pen_x, &m_pen_y, &GetStructTree(),
                [this] { WritePendingPath(); });
    m_font_factory.SetDocument(mp_doc);
    SetPageStep(eStepLinks, [this] { WriteLinks(); });
    SetPageStep(eStepDocumentEnd, [this] {
        m_font_factory.SubsetEmbeddedFonts(m_text.GetUsedGlyphs());
        RewritePageCountFields();
        BuildOutline();
        WriteUnresolvedLinks();
    });
}

void FlowToPDFStream::SetFontMetrics(const Int32* metrics) noexcept {
    const double ascent = std::abs(static_cast<double>(metrics[0]));
    const double descent = std::abs(static_cast<double>(metrics[1]));
    m_line_height = (ascent + descent) * 0.025;
    m_descent = descent * 0.025;
    m_font_metrics_known = true;
}

void FlowToPDFStream::SetFont(FontRequest& request, const Int32 metrics[3], FreeTypeFace* face) {
    EnsureTextOutput();
    Font font;
    bool bold = false;
    bool italic = false;
    if (!face) {
        font = m_font_factory.GetNamedFont(request, "no_face");
    } else if (!face->GetFTFace() || !FT_IS_SCALABLE(face->GetFTFace())) {
        // A bitmap face has nothing a PDF can draw: the font stays.
    } else if (face->IsBoxFont()) {
        font = m_font_factory.GetNamedFont(request, "box_font");
        const FT::FreeTypeFacePtr active = TextActiveFaceOf(font);
        if (active && active->CoversCodepoints(request.GetCodepoints()) && font.GetSubstIDNumber() == 3) {
            bold = active->NeedsSyntheticBold(request);
            italic = active->NeedsSyntheticItalic(request);
        }
    } else {
        font = m_font_factory.GetFaceFont(*face);
        bold = face->NeedsSyntheticBold(request);
        italic = face->NeedsSyntheticItalic(request);
    }
    m_text.m_skew = 0;
    if (!font.IsEmpty()) {
        if (SDF::Obj* dict = font.GetImpl() ? font.GetImpl()->GetSDFObj() : nullptr) {
            dict = dict->Resolve(true);
            if (dict && dict->IsDict()) {
                SDF::PutBool(*dict, "_kzrKeepAscentDescentBox", true);
                SDF::PutNumberByName(*dict, "_kzrGlyphRounding", 32);
            }
        }
        m_text.SelectFont(font);
        if (bold) m_text.SetSyntheticBold(m_text.m_fill_color, m_text.m_font_size / 35);
        if (italic) m_text.m_skew = TextOutputState::kSyntheticItalicSkew;
    }
    SetFontMetrics(metrics);
}

void FlowToPDFStream::AddGlyphs(const Layout::PositionedGlyphSpan& glyphs) {
    EnsureTextOutput();
    // Text outside a page has nowhere to go, as paths have not.
    const bool writable = CanWrite();
    if (m_has_page_count_override) {
        m_has_page_count_override = false;
        if (writable) PlacePageNumberField();
        return;
    }
    WritePendingPath();
    if (!glyphs.m_data || glyphs.m_count == 0) return;
    KZR_VERIFY(m_text_bound, "The flow output has no document and writer for text");
    if (!writable) return;
    const Layout::PositionedGlyph& first = glyphs.m_data[0];
    const Layout::PositionedGlyph& last = glyphs.m_data[glyphs.m_count - 1];
    if (!IsLinkAreaOpen()) m_link_has_target = false;
    if (IsLinkAreaOpen() && m_link_has_target) {
        FlowLinkRecord record;
        record.target = m_link_target;
        record.x = m_pen_x + first.m_x * 0.025;
        record.y = m_pen_y - m_descent;
        record.width = (static_cast<double>(last.m_x) + last.m_advance - first.m_x) * 0.025;
        record.height = m_line_height;
        record.descent = m_descent;
        record.target_id = m_link_target_id;
        record.page = m_link_page;
        record.owner = m_link_owner;
        m_pending_links.push_back(std::move(record));
    }
    if (mp_last_anchor) {
        mp_last_anchor->y = std::max(mp_last_anchor->y, m_pen_y + m_text.m_font_size);
        mp_last_anchor = nullptr;
    }
    // A run is written under the document lock like a page; one that cannot
    // get it fails rather than vanish.
    const DocLock lock = LockDocument();
    m_text.WriteRun(glyphs.m_data, glyphs.m_count, GetStructTree().Top());
    if (m_text.IsTextObjectOpen()) RegisterOpenText([this] { m_text.CloseTextObject(); });
}

}  // namespace kzr::PDF
