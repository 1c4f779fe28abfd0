/*
 * Reads a written content stream back and copies its paths into plain values that tests can
 * compare. ReadBack goes over the stream twice, once for the decoded text and once through
 * ElementReader for the elements. It keeps one WrittenPath for each path element, in content
 * order, and skips elements of other types. The results stay usable after the reader has ended,
 * because everything is copied out of it.
 */
#pragma once
// The path elements of a content stream as our reader reads them back, with
// the graphics state each was painted with, and the decoded content text.
#include <string>
#include <vector>

#include "Common/ColorComponents.h"
#include "CorpusContent.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/GState.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Annots::written_test {

// One path element as read back from the written content.
struct WrittenPath {
    std::vector<UInt8> types;
    std::vector<double> points;
    bool filled = false;
    bool stroked = false;
    // The fill rule as the reader reports it; it has a meaning only when filled is true.
    bool winding = false;
    double line_width = 0;
    int line_cap = 0;
    int line_join = 0;
    int blend_mode = 1;
    // -1 stands for a space not read yet; ReadBack replaces it with the type of the colour space.
    int fill_space = -1;
    int stroke_space = -1;
    Common::ColorComponents fill_color;
    Common::ColorComponents stroke_color;
    double fill_alpha = 1;
    double stroke_alpha = 1;
    std::vector<double> dash;
};

struct Written {
    std::string content;
    std::vector<WrittenPath> paths;
};

inline Written ReadBack(SDF::Obj* stream) {
    Written out;
    out.content = corpus::Decoded(stream);
    ElementReader reader;
    reader.Begin(stream);
    for (Element* e = reader.Next(); e; e = reader.Next()) {
        if (e->GetType() != Element::e_path) continue;
        WrittenPath p;
        // Types and points have separate counts, and both arrays are copied before Next() moves
        // the reader on.
        p.types.assign(e->GetPathTypes(), e->GetPathTypes() + e->GetPathTypesCount());
        p.points.assign(e->GetPathPoints(), e->GetPathPoints() + e->GetPathPointCount());
        p.filled = e->IsFilled();
        p.stroked = e->IsStroked();
        p.winding = e->IsWindingFill();
        GState& gs = e->GetGState();
        p.line_width = gs.GetLineWidth();
        p.line_cap = gs.GetLineCap();
        p.line_join = gs.GetLineJoin();
        p.blend_mode = gs.GetBlendMode();
        p.fill_space = gs.GetFillColorSpace().GetType();
        p.stroke_space = gs.GetStrokeColorSpace().GetType();
        p.fill_color = gs.GetFillColor();
        p.stroke_color = gs.GetStrokeColor();
        p.fill_alpha = gs.GetFillAlpha();
        p.stroke_alpha = gs.GetStrokeAlpha();
        // The dash array is returned through the argument, unlike the other state values.
        gs.GetDashArray(p.dash);
        out.paths.push_back(p);
    }
    reader.End();
    return out;
}

}  // namespace kzr::PDF::Annots::written_test
