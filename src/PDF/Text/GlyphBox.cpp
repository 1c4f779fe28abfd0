#include "PDF/Text/GlyphBox.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Common/Exception.h"
#include "Common/FloatCompare.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBBox.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/GState.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Text/TextChars.h"
#include "PDF/Text/TextExtractorFilters.h"
#include "SDF/GlyphBboxCache.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::PDF {

namespace {

// A selection box may grow to this many times its height in one step: one
// font with a broken descender would otherwise make every line of its text
// tall.
constexpr double kSelectionGrowthLimit = 4.0;

// The value kept with the box of a glyph without ink whose outline the font
// could not give, so that a later look-up tells it from an empty glyph.
constexpr double kNoOutlineTag = 1.0;

const SDF::Obj* GlyphFontKey(const Font& font) {
    const FontImpl* impl = font.GetImpl();
    return impl ? impl->GetSDFObj() : nullptr;
}

// Takes the set entry out again however the walk ends.
class VisitScope {
public:
    VisitScope(VisitedForms& visited, const SDF::Obj* object) : m_visited(visited), mp_object(object) {
        m_visited.insert(object);
    }
    VisitScope(const VisitScope&) = delete;
    VisitScope& operator=(const VisitScope&) = delete;
    ~VisitScope() { m_visited.erase(mp_object); }

private:
    VisitedForms& m_visited;
    const SDF::Obj* mp_object;
};

bool MayEnter(const VisitedForms& visited, const SDF::Obj* object) {
    return visited.count(object) == 0 && visited.size() < kMaxGlyphWalkDepth;
}

// Text is drawn visibly unless its mode hides it or the opacity its mode
// paints with is 0; Type 3 glyphs paint with the fill.
bool IsGlyphTextVisible(const GState& gs, bool type3) {
    const int mode = gs.GetTextRenderMode();
    if (mode == 3) return false;
    const double fill = gs.GetFillAlpha();
    if (type3) return fill != 0;
    const double stroke = gs.GetStrokeAlpha();
    if (mode == 0 && fill == 0) return false;
    if (mode == 1 && stroke == 0) return false;
    if (mode == 2 && fill == 0 && stroke == 0) return false;
    return true;
}

bool ElementClipsGlyph(const Element& element) {
    switch (element.GetType()) {
        case Element::e_path: return element.IsClippingPath();
        case Element::e_text: return element.GetGState().GetTextRenderMode() >= 4;
        default: return false;
    }
}

bool ClipHasZeroExtent(const Rect& r) { return r.x2 - r.x1 == 0 || r.y2 - r.y1 == 0; }

void UniteIntoGlyphBox(Rect& result, const Rect& box) {
    if (result.x2 - result.x1 == 0) {
        result = box;
        result.Normalize();
    } else {
        result.Union(box);
    }
}

// The page box of the glyphs with ink of a text element inside a glyph
// procedure; false when none has ink.
bool TextInkBox(SDF::GlyphBboxCache& cache, VisitedForms& visited, const Element& element, Rect& out) {
    const GState& gs = element.GetGState();
    const Font font = gs.GetFont();
    const bool type3 = font.GetType() == Font::e_Type3;
    if (gs.GetTextRenderMode() == 3 && !type3) return false;
    const bool visible = IsGlyphTextVisible(gs, type3);
    if (!visible) return false;
    const Common::Matrix2D text_to_page = element.GetCTM() * element.GetTextMatrix();
    const double size = gs.GetFontSize();
    Common::Matrix2D size_matrix(gs.GetHorizontalScale() / 100 * size, 0, 0, size, 0, 0);
    size_matrix = size_matrix * GlyphBboxCache::GlyphMatrix(font);
    const UInt16 upm = type3 ? 1 : font.GetUnitsPerEm();
    GlyphBboxCache::SetUnitsPerEm(cache, font, upm == 0 ? 1000 : upm);
    bool any = false;
    for (CharIterator c = element.GetCharIterator(); !c.IsEnd(); c.Next()) {
        Rect glyph;
        if (GlyphBboxCache::GetCharBBox(cache, font, c.GetCharCode(), glyph, visited, visible) != 1) continue;
        const Common::Matrix2D to_page =
            text_to_page * Common::Matrix2D(1, 0, 0, 1, c.GetGlyphX(), c.GetGlyphY()) * size_matrix;
        Rect page;
        TransformedBox(to_page, page, glyph.x1, glyph.y1, glyph.x2, glyph.y2);
        if (!page.IsFinite()) continue;
        if (any) {
            out.Union(page);
        } else {
            out = page;
            any = true;
        }
    }
    return any;
}

}  // namespace

Common::Matrix2D GlyphBboxCache::GlyphMatrix(const Font& font) {
    if (font.GetType() == Font::e_Type3) return font.GetType3FontMatrix();
    const UInt16 upm = font.GetUnitsPerEm();
    const double units = upm == 0 ? 1000.0 : upm;
    return Common::Matrix2D(1 / units, 0, 0, -1 / units, 0, 0);
}

SDF::GlyphBboxCache& GlyphBboxCache::OfDocument(SDF::SDFDoc& doc) noexcept {
    return doc.GetImpl()->m_caches.m_glyph_boxes;
}

int GlyphBboxCache::GetCharBBox(SDF::GlyphBboxCache& cache, const Font& font, UInt32 char_code, Rect& box,
                                VisitedForms& visited, bool visible, bool* no_outline) {
    if (no_outline) *no_outline = false;
    // An empty handle fails here with the font layer's "Bad font".
    font.GetType();
    const SDF::Obj* key = GlyphFontKey(font);
    SDF::GlyphBox entry;
    if (cache.FindGlyph(entry, key, char_code)) {
        box = entry.m_rect;
        return 1;
    }
    if (cache.FindText(entry, key, char_code)) {
        box = entry.m_rect;
        if (no_outline) *no_outline = entry.m_extra == kNoOutlineTag;
        return 0;
    }
    bool missing = false;
    bool ink = CreateGlyphBBox(cache, font, char_code, box, visited, visible, &missing);
    // Outlines and procedures of damaged fonts can give boxes without
    // extent or of any size; what callers map to the page must be finite.
    if (!box.IsFinite()) {
        box.Clear();
        ink = false;
    }
    entry.m_rect = box;
    entry.m_extra = 0;
    if (ink) {
        cache.StoreGlyph(key, char_code, entry);
        cache.Extend(key, box);
    } else {
        if (missing) entry.m_extra = kNoOutlineTag;
        cache.StoreGlyphWithoutBox(key, char_code, entry);
        if (no_outline) *no_outline = missing;
    }
    return ink ? 1 : 0;
}

bool GlyphBboxCache::CreateGlyphBBox(SDF::GlyphBboxCache& cache, const Font& font, UInt32 char_code, Rect& box,
                                     VisitedForms& visited, bool visible, bool* no_outline) {
    const bool ink = CalcTightBbox(cache, font, char_code, box, visited, visible, no_outline);
    // The advance in glyph space. Type 3 widths are in glyph space already;
    // other fonts give thousandths of text space.
    double width = font.GetWidth(char_code);
    if (font.GetType() != Font::e_Type3) {
        width /= 1000;
        double y = 0;
        GlyphMatrix(font).Inverse().Mult(width, y);
    }
    if (!(width > 0.0)) {
        KZR_WARN("width > 0.0", "%s", "Unusual glyph width, please save the document to PDFTest\\FONT\\AdvWidth");
    }
    box.x1 = 0;
    box.x2 = std::max(box.x2, width);
    if (ApproximatelyEqual(box.x2 - box.x1, 0.0)) {
        KZR_WARN("!DoubleEqual(out_bbox.Width(), 0.0)", "%s", "Glyph Bbox width is zero.");
    }
    if (!(box.x1 < box.x2 && box.y1 <= box.y2)) {
        KZR_WARN("(out_bbox.x1 < out_bbox.x2) && (out_bbox.y1 <= out_bbox.y2)", "%s", "Glyph bbox is not normalized.");
    }
    return ink;
}

bool GlyphBboxCache::CalcTightBbox(SDF::GlyphBboxCache& cache, const Font& font, UInt32 char_code, Rect& box,
                                   VisitedForms& visited, bool visible, bool* no_outline) {
    if (no_outline) *no_outline = false;
    if (font.GetType() == Font::e_Type3) {
        SDF::Obj* procedure = font.GetType3GlyphStream(char_code);
        if (!procedure) {
            KZR_WARN("false", "%s", "No Type3GlyphStream available.");
            box.Clear();
            return false;
        }
        return CalcType3GlyphBox(cache, font, procedure, box, visited);
    }
    std::vector<UInt8> operators;
    std::vector<double> points;
    if (!font.GetGlyphPath(char_code, operators, points, false, nullptr, false, nullptr) && points.empty()) {
        // No outline at all, which is not an empty one: the font layer
        // answers false without points for a glyph it cannot load.
        if (no_outline) *no_outline = true;
        box.Set(0, 0, 0, 0);
        return false;
    }
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Bounds that are not finite or not ordered (points that are not
    // numbers) are no outline either.
    if (points.empty() ||
        !CalcTextBBox(points.data(), points.size(), operators.data(), operators.size(), x1, y1, x2, y2) ||
        !(x1 <= x2 && y1 <= y2) || !std::isfinite(x2 - x1) || !std::isfinite(y2 - y1)) {
        box.Set(0, 0, 0, 0);
        return false;
    }
    box.Set(x1, y1, x2, y2);
    if (ApproximatelyEqual((x2 - x1) * (y2 - y1), 0.0)) return false;
    if (visible) return true;
    Unicode units[4] = {0, 0, 0, 0};
    Int32 count = 0;
    font.MapToUnicode(char_code, units, 4, &count, true);
    if (count == 1 && IsWhitespace(units[0])) {
        box.Set(0, 0, 0, 0);
        return false;
    }
    return true;
}

bool GlyphBboxCache::CalcType3GlyphBox(SDF::GlyphBboxCache& cache, const Font& font, SDF::Obj* procedure, Rect& box,
                                       VisitedForms& visited) {
    std::deque<Rect> clips;
    clips.emplace_back(-kGlyphWalkClipExtent, -kGlyphWalkClipExtent, kGlyphWalkClipExtent, kGlyphWalkClipExtent);
    box.Set(0, 0, 0, 0);
    if (!MayEnter(visited, procedure)) return false;
    VisitScope scope(visited, procedure);
    SDF::Obj* font_dict = const_cast<SDF::Obj*>(GlyphFontKey(font));
    SDF::Obj* resources = font_dict ? font_dict->FindObj(SDF::Name("Resources")) : nullptr;
    ElementReader reader;
    // A glyph procedure is placed by nothing: a /Matrix in it counts for nothing.
    ElementReaderGuard level = reader.ScopedBegin(procedure, resources, nullptr, true);
    return AccumulateBox(cache, visited, reader, clips, box);
}

bool GlyphBboxCache::AccumulateBox(SDF::GlyphBboxCache& cache, VisitedForms& visited, ElementReader& reader,
                                   std::deque<Rect>& clips, Rect& box) {
    bool found_ink = false;
    for (Element* element = reader.Next(); element; element = reader.Next()) {
        const int type = element->GetType();
        if (type == Element::e_group_begin) {
            clips.push_back(clips.back());
            continue;
        }
        if (type == Element::e_group_end) {
            if (clips.size() > 1) clips.pop_back();
            continue;
        }
        if (type == Element::e_form) {
            SDF::Obj* form = element->GetXObject();
            if (!form) continue;
            if (!MayEnter(visited, form)) return found_ink;
            VisitScope scope(visited, form);
            clips.push_back(clips.back());
            Rect form_box;
            if (element->GetBBox(form_box)) Rect::IntersectRect(clips.back(), clips.back(), form_box);
            {
                ElementReaderGuard level = reader.ScopedFormBegin();
                if (AccumulateBox(cache, visited, reader, clips, box)) found_ink = true;
            }
            if (clips.size() > 1) clips.pop_back();
            continue;
        }
        if (!element->IsOCVisible() || ClipHasZeroExtent(clips.back())) continue;

        Rect element_box;
        bool has_box = false;
        switch (type) {
            case Element::e_path:
                if (element->IsStroked() || element->IsFilled()) has_box = element->GetBBox(element_box);
                break;
            case Element::e_image:
            case Element::e_inline_image:
            case Element::e_shading: has_box = element->GetBBox(element_box); break;
            case Element::e_text: has_box = TextInkBox(cache, visited, *element, element_box); break;
            default: break;
        }
        if (!has_box) {
            if (type == Element::e_shading) UniteIntoGlyphBox(box, clips.back());
            continue;
        }
        found_ink = true;
        element_box.Normalize();
        Rect clipped;
        if (!Rect::IntersectRect(clipped, element_box, clips.back())) continue;
        if (PaintsSomething(*element)) UniteIntoGlyphBox(box, clipped);
        if (ElementClipsGlyph(*element)) clips.back() = clipped;
    }
    return found_ink;
}

void GlyphBboxCache::GetSelectionBBox(SDF::GlyphBboxCache& cache, const Font& font) {
    const Rect selection = font.GetBBoxForSelection();
    if (!selection.IsFinite()) return;
    // Outline glyph space points down, so the metrics turn over; a Type 3
    // font's /FontBBox is in its own glyph space already, which ink boxes
    // share (turned over, the box would reach a glyph's height below the
    // baseline).
    const bool type3 = font.GetType() == Font::e_Type3;
    const Rect vertical = type3 ? Rect(0, selection.y1, 0, selection.y2) : Rect(0, -selection.y2, 0, -selection.y1);
    cache.UniteFontBoxWithin(GlyphFontKey(font), vertical, kSelectionGrowthLimit);
}

void GlyphBboxCache::SetUnitsPerEm(SDF::GlyphBboxCache& cache, const Font& font, Int32 units_per_em) {
    cache.SetUnitsPerEm(GlyphFontKey(font), units_per_em);
}

bool CalcTextBBox(const double* coordinates, std::size_t coordinate_count, const UInt8* operators,
                  std::size_t operator_count, double& x1, double& y1, double& x2, double& y2) noexcept {
    x1 = y1 = 1e300;
    x2 = y2 = -1e300;
    if (!coordinates) coordinate_count = 0;
    if (!operators) operator_count = 0;
    std::size_t at = 0;
    bool any = false;
    auto take = [&](double x, double y) {
        x1 = std::min(x1, x);
        y1 = std::min(y1, y);
        x2 = std::max(x2, x);
        y2 = std::max(y2, y);
        any = true;
    };
    for (std::size_t i = 0; i < operator_count; ++i) {
        std::size_t need = 0;
        switch (operators[i]) {
            case Element::e_moveto:
                if (i + 1 == operator_count) return any;
                need = 2;
                break;
            case Element::e_lineto: need = 2; break;
            case Element::e_cubicto: need = 6; break;
            case Element::e_conicto:
            case Element::e_rect: need = 4; break;
            default: continue;
        }
        if (coordinate_count - at < need) return false;
        const double* p = coordinates + at;
        at += need;
        if (operators[i] == Element::e_rect) {
            take(p[0], p[1]);
            take(p[0] + p[2], p[1] + p[3]);
        } else {
            for (std::size_t k = 0; k < need; k += 2) take(p[k], p[k + 1]);
        }
    }
    return any;
}

namespace {

bool MeasureType3Glyph(const Font& font, UInt32 char_code, bool visible, Rect& out) {
    const FontImpl* impl = font.GetImpl();
    SDF::SDFDoc* doc = impl ? impl->GetDoc() : nullptr;
    VisitedForms visited;
    if (!doc) {
        // A font outside any document measures into a cache of its own.
        SDF::GlyphBboxCache own;
        GlyphBboxCache::GetCharBBox(own, font, char_code, out, visited, visible);
        return true;
    }
    GlyphBboxCache::GetCharBBox(GlyphBboxCache::OfDocument(*doc), font, char_code, out, visited, visible);
    return true;
}

}  // namespace

void InstallGlyphBoxSource() noexcept { SetType3GlyphBoxSource(&MeasureType3Glyph); }

}  // namespace kzr::PDF
