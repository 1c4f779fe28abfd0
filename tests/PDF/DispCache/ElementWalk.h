#pragma once
// A walk of a page through an element reader that opens what a renderer
// opens (forms, soft masks, tiling patterns, Type 3 glyphs), and a record of
// each element (kind, level, geometry, text bytes) to compare two readers
// with: kinds, path operators and text exactly, numbers within a tolerance.
#include <cmath>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "Common/ColorComponents.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/Content/SoftMask.h"
#include "PDF/Font/Font.h"
#include "PDF/PatternColor.h"
#include "PDF/Rect.h"

namespace kzr::PDF::testing {

struct ElementRecord {
    int kind = 0;
    int depth = 0;
    // CTM, box (when there is one), text matrix, then the path's points on
    // the page.
    std::vector<double> numbers;
    // Path operators and text bytes.
    std::string bytes;
    // What it is painted with: colour space families, colours (as many
    // components as the space has), alphas, blend mode, line width.
    std::vector<double> state;
};

struct WalkLimits {
    int max_depth = 24;
    std::size_t max_elements = 200000;
};

class ElementWalk {
public:
    explicit ElementWalk(IElementReader& reader, WalkLimits limits = WalkLimits()) : m_reader(reader), m_limits(limits) {}

    // Reads the current level to its end and the levels it opens.
    void Level(int depth) {
        while (m_records.size() < m_limits.max_elements) {
            Element* e = m_reader.Next();
            if (!e) return;
            m_records.push_back(Record(*e, depth));
            if (depth >= m_limits.max_depth) continue;
            Open(*e, depth);
        }
    }

    const std::vector<ElementRecord>& Records() const noexcept { return m_records; }

private:
    static ElementRecord Record(Element& e, int depth) {
        ElementRecord r;
        r.kind = e.GetType();
        r.depth = depth;
        const Common::Matrix2D ctm = e.GetCTM();
        r.numbers = {ctm.a, ctm.b, ctm.c, ctm.d, ctm.h, ctm.v};
        RecordState(e.GetGState(), r.state);
        Rect box;
        if (e.GetBBox(box)) r.numbers.insert(r.numbers.end(), {box.x1, box.y1, box.x2, box.y2});
        if (r.kind == Element::e_path) {
            r.bytes.append(reinterpret_cast<const char*>(e.GetPathTypes()),
                           static_cast<std::size_t>(e.GetPathTypes() ? e.GetPathTypesCount() : 0));
            r.bytes += e.IsFilled() ? 'f' : '-';
            r.bytes += e.IsStroked() ? 's' : '-';
            r.bytes += e.IsClippingPath() ? 'W' : '-';
            AppendPagePoints(e, ctm, r.numbers);
        } else if (r.kind == Element::e_text) {
            const Common::Matrix2D tm = e.GetTextMatrix();
            r.numbers.insert(r.numbers.end(), {tm.a, tm.b, tm.c, tm.d, tm.h, tm.v});
            if (e.GetTextData()) {
                r.bytes.append(reinterpret_cast<const char*>(e.GetTextData()),
                               static_cast<std::size_t>(e.GetTextDataSize()));
            }
        } else if (r.kind == Element::e_image || r.kind == Element::e_inline_image) {
            r.numbers.push_back(e.GetImageWidth());
            r.numbers.push_back(e.GetImageHeight());
        }
        return r;
    }

    static void RecordState(GState& gs, std::vector<double>& out) {
        const auto colour = [&out](const ColorSpace& cs, const Common::ColorComponents& c) {
            const int n = cs.IsEmpty() ? 0 : cs.GetComponentNum();
            out.push_back(cs.IsEmpty() ? -1 : cs.GetType());
            for (int i = 0; i < n && i < c.GetCount(); ++i) out.push_back(c.Get(i));
        };
        colour(gs.GetFillColorSpace(), gs.GetFillColor());
        colour(gs.GetStrokeColorSpace(), gs.GetStrokeColor());
        out.insert(out.end(), {gs.GetFillAlpha(), gs.GetStrokeAlpha(), double(gs.GetBlendMode()), gs.GetLineWidth()});
    }

    // The path's values placed on the page by its CTM, so that a tolerance
    // is one in points: each coordinate pair as a point, a rectangle's size
    // as a vector.
    static void AppendPagePoints(Element& e, const Common::Matrix2D& ctm, std::vector<double>& out) {
        const UInt8* types = e.GetPathTypes();
        const double* points = e.GetPathPoints();
        const Int32 count = e.GetPathPointCount();
        if (!types || !points) return;
        Int32 at = 0;
        const auto point = [&](bool vector) {
            if (at + 2 > count) return;
            const double x = points[at], y = points[at + 1];
            at += 2;
            out.push_back(ctm.a * x + ctm.c * y + (vector ? 0 : ctm.h));
            out.push_back(ctm.b * x + ctm.d * y + (vector ? 0 : ctm.v));
        };
        for (Int32 i = 0; i < e.GetPathTypesCount(); ++i) {
            switch (types[i]) {
                case Element::e_moveto:
                case Element::e_lineto:
                    point(false);
                    break;
                case Element::e_cubicto:
                    point(false), point(false), point(false);
                    break;
                case Element::e_conicto:
                    point(false), point(false);
                    break;
                case Element::e_rect:
                    point(false), point(true);
                    break;
                default:
                    break;
            }
        }
    }

    void Open(Element& e, int depth) {
        const int kind = e.GetType();
        GState& gs = e.GetGState();
        if (kind == Element::e_form) {
            m_reader.FormBegin();
            Level(depth + 1);
            m_reader.End();
            return;
        }
        if (kind == Element::e_path && e.IsFilled()) {
            const PatternColor& pattern = gs.GetFillPattern();
            SDF::Obj* object = pattern.GetSDFObj();
            if (object && pattern.GetType() != PatternColor::e_shading && m_patterns.insert(object).second) {
                m_reader.PatternBegin(&gs, true, false);
                Level(depth + 1);
                m_reader.End();
            }
        }
        if (kind == Element::e_text) {
            const Font font = gs.GetFont();
            if (font.GetType() == Font::e_Type3 && e.GetTextData() && e.GetTextDataSize() > 0) {
                Type3GlyphRecord glyph;
                glyph.m_char_code = e.GetTextData()[0];
                m_reader.Type3FontBegin(glyph, nullptr);
                Level(depth + 1);
                m_reader.End();
            }
        }
        if (const SoftMask* smask = gs.GetSoftMask()) {
            if (m_soft_masks.insert(smask->GetSDFObj()).second) {
                m_reader.SoftMaskBegin(false);
                Level(depth + 1);
                m_reader.End();
            }
        }
    }

    IElementReader& m_reader;
    WalkLimits m_limits;
    std::vector<ElementRecord> m_records;
    std::set<SDF::Obj*> m_patterns;
    std::set<SDF::Obj*> m_soft_masks;
};

// Where two records first differ: "" when they agree.
inline std::string CompareRecords(const ElementRecord& a, const ElementRecord& b, double tolerance) {
    if (a.kind != b.kind) return "kind";
    if (a.depth != b.depth) return "level";
    if (a.bytes != b.bytes) return a.kind == Element::e_path ? "path operators" : "text bytes";
    if (a.state.size() != b.state.size()) return "graphics state";
    for (std::size_t i = 0; i < a.state.size(); ++i) {
        if (!(std::fabs(a.state[i] - b.state[i]) <= tolerance) && !(std::isnan(a.state[i]) && std::isnan(b.state[i])))
            return "graphics state";
    }
    if (a.numbers.size() != b.numbers.size()) return "geometry";
    for (std::size_t i = 0; i < a.numbers.size(); ++i) {
        const double x = a.numbers[i], y = b.numbers[i];
        if (std::isnan(x) && std::isnan(y)) continue;
        if (!(std::fabs(x - y) <= tolerance)) return "geometry";
    }
    return "";
}

}  // namespace kzr::PDF::testing
