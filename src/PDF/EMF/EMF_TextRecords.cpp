// Fonts and text output: EMR_EXTCREATEFONTINDIRECTW fills an object-table
// slot with a font of the shared font manager, and the five text records
// draw their strings. Each string is placed by the font's box, the device
// context's alignment and the font's escapement, written as PDF text in the
// text colour (or, inside a path bracket, as glyph outlines of the open
// path), with its opaque background and its underline and strike-out.
//
// The decoders (EMF_Font.cpp) check every count and offset against the
// record; a record they cannot read is dropped and makes the run partial.
// A font that cannot be made throws, and the record loop skips the record.
#include "PDF/EMF/EMF_ConvertBase.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "FontSupport/SymbolFontCodes.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/EMF/EMF_Font.h"
#include "PDF/EMF/EMF_ObjectTable.h"
#include "PDF/EMF/EMF_Regions.h"
#include "PDF/EMF/EmfLimits.h"
#include "PDF/EMF/EmfRecordTypes.h"

namespace kzr::PDF::EMF {

namespace {

// GetPaintSource kinds.
constexpr int kNoPaint = 0;
constexpr int kTextColour = 3;
constexpr int kBackgroundColour = 4;
// A font of this clip precision joins the record's rectangle to the clip.
constexpr UInt32 kClipPrecisionJoinsRectangle = 64;
// The widening along x of that rectangle.
constexpr double kJoinedRectangleWidening = 1.05;
constexpr int kRenderFill = 0;
constexpr int kRenderFillStroke = 2;
// Synthetic bold strokes the glyphs with this part of the font size.
constexpr double kBoldStrokePerSize = 1.0 / 35;

bool IsFiniteMatrix(const Common::Matrix2D& m) noexcept {
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.h) && std::isfinite(m.v);
}

// Advances may stray this part of the font height from the font's own
// before the glyphs are placed one by one.
constexpr double kAdvanceTolerance = 0.05;

// The font's own advance of each code, logical units for the height.
std::vector<double> OwnAdvances(Font font, const UString& text, double height) {
    std::vector<double> out;
    if (text.Empty()) return out;
    font.PrepareToRenderText(text);
    out.reserve(UInt64(text.GetLength()));
    for (int i = 0; i < text.GetLength(); ++i) {
        const double w = font.GetWidth(text.GetAt(i)) * height / 1000;
        out.push_back(std::isfinite(w) ? w : 0.0);
    }
    return out;
}

// A record's rectangle (left, top, right, bottom; logical) in output units.
PolygonSet MappedRectangle(const EMF_ConvertBase& c, const Int32 (&rect)[4]) {
    RectL r;
    r.left = rect[0];
    r.top = rect[1];
    r.right = rect[2];
    r.bottom = rect[3];
    return RectToPolygons(r, [&c](double x, double y) {
        const auto p = c.MapPoint(x, y);
        return PolygonVertex{p.first, p.second};
    });
}

UString OneUnit(const UString& text, int i) {
    UString unit;
    const Unicode u = Unicode(text.GetAt(i));
    unit.Assign(&u, 1);
    return unit;
}

}  // namespace

EMF_FontManager& EMF_ConvertBase::Fonts() {
    if (!mp_fontManager) mp_fontManager = std::make_shared<EMF_FontManager>();
    return *mp_fontManager;
}

EMF_FontPart EMF_ConvertBase::DefaultFontPart() {
    // Made when text first draws with it: a picture without text needs no
    // font, and converts whole on a system that has none.
    EMF_FontPart part;
    part.height = std::fabs(double(DefaultLogFont().height));
    part.font_index = kDefaultFontPending;
    return part;
}

bool EMF_ConvertBase::LoadPendingFont(EMF_FontPart& part) {
    if (part.font_index >= 0) return true;
    if (part.font_index == kDefaultFontPending) {
        part.font_index = kFontMissing;
        try {
            part = ToFontPart(LoadGdiLogfont(Fonts(), m_doc, DefaultLogFont()));
            return true;
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            KZR_WARN("loadedFont.IsNotNull()", "The default font could not be loaded: %s %s", e.GetMessage(),
                     m_options.m_pictureName.c_str());
        }
    }
    ReportNotConverted("Text without a loaded font is not converted");
    return false;
}

UInt32 EMF_ConvertBase::CurrentFontIndex() const noexcept {
    return mp_objectTable ? mp_objectTable->CurrentFontIndex(mp_currentDc->m_selection) : 0;
}

int EMF_ConvertBase::Process_EMR_EXTCREATEFONTINDIRECTW(const EmfRecord& record) {
    if (!mp_objectTable) return NotConverted(record);
    // The slot is checked before a font is made for it.
    EmfCreateFont decoded;
    if (!DecodeExtCreateFontIndirectW(record, decoded)) {
        ReportNotConverted("An EMR_EXTCREATEFONTINDIRECTW that is cut short is not converted");
        return 1;
    }
    if (!mp_objectTable->IsSlot(decoded.handle)) {
        KZR_WARN("index < nHandles", "EMR_EXTCREATEFONTINDIRECTW object index %u outside the object table %s",
                 unsigned(decoded.handle), m_options.m_pictureName.c_str());
        m_incomplete = true;
        return 1;
    }
    UInt32 handle = 0;
    EmfFontEntry font;
    LoadExtCreateFontIndirectW(record, Fonts(), m_doc, handle, font);
    EMF_ObjectEntry entry;
    entry.kind = e_emf_font;
    entry.font = ToFontPart(font);
    *mp_objectTable->Entry(handle) = std::move(entry);
    return 1;
}

int EMF_ConvertBase::Process_EMR_EXTTEXTOUTA(const EmfRecord& record) { return ProcessTextRecord(record); }

int EMF_ConvertBase::Process_EMR_EXTTEXTOUTW(const EmfRecord& record) { return ProcessTextRecord(record); }

int EMF_ConvertBase::Process_EMR_POLYTEXTOUTA(const EmfRecord& record) { return ProcessTextRecord(record); }

int EMF_ConvertBase::Process_EMR_POLYTEXTOUTW(const EmfRecord& record) { return ProcessTextRecord(record); }

int EMF_ConvertBase::Process_EMR_SMALLTEXTOUT(const EmfRecord& record) { return ProcessTextRecord(record); }

int EMF_ConvertBase::ProcessTextRecord(const EmfRecord& record) {
    if (!mp_objectTable) return NotConverted(record);
    EmfTextRecord decoded;
    if (!DecodeTextRecord(record, m_options.m_sourceWasWMF, decoded)) {
        const std::string text =
            std::string("An ") + EmfRecordName(record.Type()) + " whose counts or offsets leave the record is not converted";
        ReportNotConverted(text.c_str());
        return 1;
    }
    const bool ext = decoded.type == EMR_EXTTEXTOUTA || decoded.type == EMR_EXTTEXTOUTW;
    // W records of a rewritten WMF carry the WMF's 8-bit string.
    const bool wmf_bytes = decoded.type == EMR_EXTTEXTOUTW && m_options.m_sourceWasWMF;
    const double ex = ext && std::isfinite(decoded.ex_scale) ? decoded.ex_scale : 0.0;
    const double ey = ext && std::isfinite(decoded.ey_scale) ? decoded.ey_scale : 0.0;
    for (const EmfTextItem& item : decoded.items) {
        const EMF_ObjectEntry* entry = mp_objectTable->Entry(CurrentFontIndex());
        if (!entry || entry->kind != e_emf_font) continue;
        UString text;
        if (wmf_bytes) {
            if (!mp_wmfTextDecoder) mp_wmfTextDecoder = std::make_shared<EmfWmfTextDecoder>();
            text = mp_wmfTextDecoder->Decode(item.bytes, UInt8(entry->font.char_set));
        } else {
            text = ItemText(item);
        }
        if (ext && entry->font.clip_precision == kClipPrecisionJoinsRectangle && item.rect_given)
            JoinTextRectangleToClip(record, item.rect);
        DrawTextItem(decoded, item, std::move(text), ex, ey);
    }
    return 1;
}

void EMF_ConvertBase::JoinTextRectangleToClip(const EmfRecord& record, const Int32 (&rect)[4]) {
    if (!CurrentDC().mp_regionState || !ClipGrid()) return;
    const EMF_RegionState& state = *CurrentDC().mp_regionState;
    PolygonSet set = MappedRectangle(*this, rect);
    PolygonClip(PolygonOp::Intersection, set, state.clipped ? state.clip : state.meta, set, *ClipGrid());
    if (set.IsEmpty()) return;
    for (PolygonContour& contour : set.contours)
        for (PolygonVertex& v : contour.vertices) v.x *= kJoinedRectangleWidening;
    CombineIntoClip(record, std::move(set), kRgnOr, kClipSourceShape);
}

void EMF_ConvertBase::DrawTextItem(const EmfTextRecord& record, const EmfTextItem& item, UString text,
                                   double ex_scale, double ey_scale) {
    EMF_DeviceContext& dc = CurrentDC();
    // The reference point: the current position, mapped back, when the
    // alignment says to update it.
    double rx = item.ref_x, ry = item.ref_y;
    if (dc.m_updateCurrentPosition) {
        const Common::Matrix2D& m = dc.m_logicalToOutput;
        if (m.a * m.d - m.b * m.c != 0) {
            const Common::Matrix2D inverse = m.Inverse();
            rx = dc.m_currentX;
            ry = dc.m_currentY;
            inverse.Mult(rx, ry);
            if (!std::isfinite(rx) || !std::isfinite(ry)) rx = item.ref_x, ry = item.ref_y;
        }
    }

    EMF_ObjectEntry* table_entry = mp_objectTable->Entry(CurrentFontIndex());
    if (!table_entry || table_entry->kind != e_emf_font) return;
    if (!LoadPendingFont(table_entry->font)) return;
    EmfFontEntry entry = FromFontPart(table_entry->font, Fonts());
    ReloadForGlyphMode(Fonts(), m_doc, entry, item.options);
    table_entry->font = ToFontPart(entry);
    const EMF_FontManager::Slot* slot = Fonts().Get(entry.font_index);
    if (!slot || slot->font.IsEmpty()) {
        ReportNotConverted("Text without a loaded font is not converted");
        return;
    }
    const Font font = slot->font;
    const bool bold = slot->synthetic_bold;
    // Glyph indices are no characters to move into a symbol block.
    if (entry.glyph_mode == 0) MapSymbolText(text, FT::GetSymbolFontPUABase(StringRef(font.GetFamilyName())));

    const double h = entry.height;
    const double ascent = slot->ascent;
    const double descent = slot->descent;
    EmfTextBox box;
    std::vector<EmfGlyphOffset> offsets;
    // Vertical advances in the uniform scale, as the glyphs: the text
    // matrix gives both the picture's vertical scale.
    TextBoxAndOffsets(h, ascent, descent, UInt64(text.GetLength()), item.dx, item.options, ScaleX(), ScaleX(), box,
                      offsets);
    // The font's own advances: the box of a string without advances, and
    // the test whether a run of the font puts the glyphs where the
    // advances do.
    std::vector<double> own = OwnAdvances(font, text, h);
    if (item.dx.empty())
        for (double a : own) box.right += a;
    const EmfTextDecoration lines = TextDecoration(h);
    const EmfTextOrigin origin =
        EMFTextOrigin(dc.m_textAlign, box, h, ascent, lines.underline_y, lines.strike_out_y);

    const Common::Matrix2D& uniform = dc.m_uniformLogicalToOutput;
    const auto e = MapDistance(origin.offset.x, origin.offset.y, &uniform);
    const double size = MapDistance(1, h, &uniform).second;
    const auto p = MapPoint(rx, ry);
    const double angle = RecordEscapement(entry.escapement, ry < 0 ? -1 : 0);
    const bool use_world = record.graphics_mode == 2 || WorldChanged();
    // The vertical scale turns the uniform scale of the box and glyphs into
    // the picture's own vertical one: sy / sx (the frame's W / H when the
    // picture fills the unit square, 1 when both scales agree).
    Common::Matrix2D m =
        TextMatrix(p.first, p.second, ScaleY(), ScaleX(), angle, dc.m_worldTransform, use_world, {e.first, e.second});
    if (!IsFiniteMatrix(m) || !std::isfinite(size)) {
        ReportNotConverted("Text whose placement is not finite is not converted");
        return;
    }
    const auto place = [&](const EmfGlyphOffset& o) {
        const auto d = MapDistance(o.x, o.y, &uniform);
        return m.Mult(std::pair<double, double>(d.first, d.second));
    };

    ElementBuilder text_builder;
    ElementBuilderImpl& builder = text_builder.GetBuilder();

    // ETO_CLIPPED: background, glyphs and lines inside the rectangle, in a
    // group of their own (outlines of an open path are not cut).
    const bool clipped = (item.options & kEtoClipped) && item.rect_given && !m_inPath;
    if (clipped) {
        WriteSaveGroup();
        Writer().WriteElement(CreateClipElement(Builder(), MakeClipPath(MappedRectangle(*this, item.rect)), false));
    }

    // The background: the record's rectangle, else the text box.
    if (dc.m_backgroundMode == 2 || (item.options & kEtoOpaque)) {
        std::pair<double, double> q[4];
        if (item.rect_given) {
            const auto a = MapPoint(item.rect[0], item.rect[3]);
            const auto b = MapPoint(item.rect[2], item.rect[1]);
            q[0] = a;
            q[1] = {b.first, a.second};
            q[2] = b;
            q[3] = {a.first, b.second};
        } else {
            for (int i = 0; i < 4; ++i) q[i] = place(origin.corners[i]);
        }
        AddClosedQuad(builder, q[0].first, q[0].second, q[1].first, q[1].second, q[2].first, q[2].second,
                      q[3].first, q[3].second);
        PaintTextRun(m_inPath, Writer(), builder, kBackgroundColour);
    }

    // The glyphs.
    const auto text_object = [&](const Common::Matrix2D& tm, const UString& run) {
        Element& begin = text_builder.CreateTextBeginWithFont(font, size);
        begin.SetTextMatrix(tm.a, tm.b, tm.c, tm.d, tm.h, tm.v);
        PaintTextRun(m_inPath, Writer(), builder, kTextColour);
        EmitTextRun(builder, run, bold, size);
        PaintTextRun(m_inPath, Writer(), builder, kTextColour);
    };
    const int count = text.GetLength();
    if (count > 0) {
        EmfTextPlacement placement = ChooseTextPlacement(text, offsets, m_options.m_sourceWasWMF,
                                                         record.graphics_mode, ScaleX(), h, font.GetFamilyName());
        // One run draws with the font's advances: where the record's put
        // the glyphs elsewhere, each glyph stands at its own.
        if (placement == EmfTextPlacement::kOneRun && offsets.size() == UInt64(count) &&
            !AdvancesFollowTheFont(item.dx, item.options, own, std::max(kAdvanceTolerance * h, 0.5)))
            placement = EmfTextPlacement::kPerGlyph;
        if (UInt64(count) > Limits::kMaxPlacedGlyphsPerString) placement = EmfTextPlacement::kOneRun;
        if (placement == EmfTextPlacement::kOneRun) {
            text_object(m, text);
        } else {
            Common::Matrix2D tm = m;
            for (int i = 0; i < count; ++i) {
                text_object(tm, OneUnit(text, i));
                const EmfGlyphOffset step = placement == EmfTextPlacement::kPerGlyph
                                                ? offsets[UInt64(i)]
                                                : GlyphByGlyphStep(offsets[UInt64(i)], ex_scale, ey_scale);
                tm.Translate(step.x, step.y);
            }
        }
    }

    // Strike-out, and underline when a path bracket can be opened for it.
    const auto line = [&](const EmfGlyphOffset (&ends)[2], double thickness) {
        const auto a = place(ends[0]);
        const auto b = place(ends[1]);
        builder.ResetElement();
        builder.MoveTo(a.first, a.second);
        builder.l(b.first, b.second);
        builder.SetPathFill(false);
        // The text colour in DeviceRGB under the blend mode and the ROP2.
        ApplyStrokeSource(builder, kTextColour);
        GState& gs = builder.GetGState();
        gs.SetLineWidth(std::fabs(MapDistance(0, thickness, &uniform).second));
        gs.SetLineCap(0);
        gs.SetDashPattern({}, 0);
        builder.MarkReady();
        Writer().WriteElement(builder);
    };
    if (entry.strike_out) line(origin.strike_out, lines.strike_out_thickness);
    if (entry.underline && !m_inPath) line(origin.underline, lines.underline_thickness);
    if (clipped) WriteRestoreGroup();

    if (dc.m_updateCurrentPosition) {
        const auto cp = place(origin.corners[1]);
        if (std::isfinite(cp.first) && std::isfinite(cp.second)) {
            dc.m_currentX = cp.first;
            dc.m_currentY = cp.second;
        }
    }
}

void EMF_ConvertBase::EmitTextRun(ElementBuilderImpl& builder, const UString& text, bool synthetic_bold,
                                  double font_size) {
    ElementBuilder facade(&builder);
    Element& run = facade.CreateUnicodeTextRun(text.CGetBuffer(), text.GetLength());
    GState& gs = run.GetGState();
    int stroke = kNoPaint;
    if (synthetic_bold) {
        gs.SetLineWidth(font_size * kBoldStrokePerSize);
        gs.SetTextRenderMode(kRenderFillStroke);
        stroke = kTextColour;
    } else {
        gs.SetTextRenderMode(kRenderFill);
    }
    PaintWithSources(m_inPath, Writer(), builder, stroke, kTextColour);
    builder.ResetElement();
    builder.ET();
}

void EMF_ConvertBase::AppendTextOutlinesToPath(ElementBuilderImpl& builder) {
    ElementBuilderImpl& path = PathBuilder();
    switch (builder.GetType()) {
        case Element::e_text_begin:
            m_inTextObject = true;
            m_textAdvance = 0;
            return;
        case Element::e_text_end: m_inTextObject = false; return;
        case Element::e_path:
            m_inTextObject = false;
            ElementBuilderImpl::ReplayPath(path, builder.GetPathTypes(), builder.GetPathTypesCount(),
                                           builder.GetPathPoints(), builder.GetPathPointCount());
            return;
        case Element::e_text: break;
        default: return;
    }
    const GState& gs = builder.GetGState();
    const Font font = gs.GetFont();
    if (font.IsEmpty()) return;
    const double size = gs.GetFontSize();
    const double units = font.GetUnitsPerEm() > 0 ? font.GetUnitsPerEm() : 1000;
    const Common::Matrix2D tm = builder.GetTextMatrix();
    std::vector<UInt8> ops;
    std::vector<double> points;
    for (CharIterator it = builder.GetCharIterator(); !it.IsEnd(); it.Next()) {
        // Glyph space, y down, to text space, then placed by the advance so
        // far and the text matrix.
        const Common::Matrix2D glyph = tm * Common::Matrix2D(1, 0, 0, 1, m_textAdvance + it.GetGlyphX(), it.GetGlyphY()) *
                                       Common::Matrix2D(size / units, 0, 0, -size / units, 0, 0);
        ops.clear();
        points.clear();
        if (!font.GetGlyphPath(it.GetCharCode(), ops, points, &glyph, false) || ops.empty()) continue;
        ElementBuilderImpl::ReplayPath(path, ops.data(), Int32(ops.size()), points.data(), Int32(points.size()));
    }
    m_textAdvance += builder.GetTextLength();
}

}  // namespace kzr::PDF::EMF
