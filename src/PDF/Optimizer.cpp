#include "PDF/Optimizer.h"

#include <algorithm>
#include <cmath>

#include "Common/Exception.h"
#include "PDF/Annot.h"
#include "PDF/DocSupport.h"
#include "PDF/Page.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {

namespace {

// The bounding box of the four corners of box under m.
Rect TransformBox(const Common::Matrix2D& m, const Rect& box) {
    const double xs[2] = {box.x1, box.x2};
    const double ys[2] = {box.y1, box.y2};
    double x_min = 0, x_max = 0, y_min = 0, y_max = 0;
    bool first = true;
    for (double x0 : xs) {
        for (double y0 : ys) {
            double x = x0, y = y0;
            m.Mult(x, y);
            if (first) {
                x_min = x_max = x;
                y_min = y_max = y;
                first = false;
            } else {
                x_min = std::min(x_min, x);
                x_max = std::max(x_max, x);
                y_min = std::min(y_min, y);
                y_max = std::max(y_max, y);
            }
        }
    }
    return Rect(x_min, y_min, x_max, y_max);
}

SDF::Obj* GenerateAppearance(const Annot& annot, SDF::SDFDoc& scratch) {
    if (annot.GetType() == Annot::e_Popup || annot.GetFlag(Annot::e_hidden) || annot.GetFlag(Annot::e_invisible)) {
        return nullptr;
    }
    SDF::Obj* dict = annot.GetSDFObj();
    SDF::SDFDoc* doc = dict->GetDoc();
    const bool ismodified = dict->IsDirty();
    const bool doc_ismodified = doc && ismodified ? doc->IsModified() : false;
    if (!(!doc || !ismodified || (ismodified && doc_ismodified))) {
        Common::ReportText({"!doc || !ismodified || (ismodified && doc_ismodified)", __LINE__, "PDF/Optimizer",
                            "ProcessAnnotation"},
                           "Document is not marked modified even though some object is.");
    }
    if (!GetAppearanceFramework()) return nullptr;
    SDF::Obj* stream = SDF::CreateIndirectStream(scratch, StringRef(" "));
    annot.RefreshAppearanceForRendering(true, stream);
    return stream;
}

// Turns counter-clockwise by the page's rotation (quarter turns 0 to 3,
// clockwise, as Page::GetRotation gives them) about the pivot; identity
// for none.
Common::Matrix2D NoRotateTurn(int quarter_turns, const Point& pivot) {
    double a = 1.0, b = 0.0;
    switch (quarter_turns) {
        case 1: a = 0.0; b = 1.0; break;
        case 2: a = -1.0; b = 0.0; break;
        case 3: a = 0.0; b = -1.0; break;
        default: return Common::Matrix2D();
    }
    // x' = a x - b y, y' = b x + a y, about the pivot.
    return Common::Matrix2D(a, b, -b, a, pivot.x - a * pivot.x + b * pivot.y, pivot.y - b * pivot.x - a * pivot.y);
}

}  // namespace

SDF::Obj* ProcessAnnotation(const Page& page, const Annot& annot, Common::Matrix2D& matrix, Rect& visible_box,
                            SDF::SDFDoc* scratch) {
    if (!annot.IsValid()) return nullptr;
    // A missing or malformed /Rect reads as (-1, -1, -1, -1): no area, so
    // it meets no crop box.
    Rect rect = annot.GetRect();
    Rect clip;
    const bool on_page = Rect::IntersectRect(clip, rect, page.GetCropBox());

    SDF::Obj* appearance = annot.GetAppearance();
    // Only a stream is a form to draw; the stream itself is answered.
    if (appearance) appearance = appearance->Resolve(true);
    if (appearance && !appearance->IsStream()) appearance = nullptr;
    if (appearance || !scratch) {
        if (!on_page) return nullptr;
    } else {
        appearance = GenerateAppearance(annot, *scratch);
        // A generator that grows the rectangle to what it drew (an icon's
        // fixed size, a border's half width, text markup's quadrilaterals,
        // which a wrong /Rect may miss) leaves the annotation alone and
        // keeps the new rectangle in the scratch stream: the form is placed
        // there, as the rasteriser places it, not squeezed into the old one.
        Rect grown;
        if (appearance && ReadFiniteRect(appearance->FindObj(SDF::Name("AnnotBBox")), grown)) rect = grown;
        if (!Rect::IntersectRect(clip, rect, page.GetCropBox())) return nullptr;
    }
    if (!appearance) return nullptr;

    Rect box = rect;
    if (SDF::Obj* bbox = appearance->FindObj(SDF::Name("BBox"))) {
        if (!ReadFiniteRect(bbox, box)) return nullptr;
    }
    FormMatrix form;
    MatrixFromArrayInto(form, appearance->FindObj(SDF::Name("Matrix")));

    const Rect extent = TransformBox(form.m_matrix, box);
    const double width = extent.x2 - extent.x1;
    const double height = extent.y2 - extent.y1;
    // A non-finite extent (huge numbers overflowing) cannot be placed either.
    if (!(width > 0.0 && height > 0.0) || !std::isfinite(width) || !std::isfinite(height)) return nullptr;

    const double sx = (rect.x2 - rect.x1) / width;
    const double sy = (rect.y2 - rect.y1) / height;
    const Common::Matrix2D placement(sx, 0.0, 0.0, sy, rect.x1 - sx * extent.x1, rect.y1 - sy * extent.y1);
    Common::Matrix2D result = placement * form.m_matrix;

    // A NoRotate annotation stays upright when the page is shown turned:
    // it is turned back about the rectangle's upper-left corner, which
    // keeps its place on the page, and may then reach past the rectangle.
    if (annot.GetFlag(Annot::e_no_rotate)) {
        const Common::Matrix2D turn = NoRotateTurn(page.GetRotation(), Point(rect.x1, rect.y2));
        if (!turn.IsIdentity()) {
            result = turn * result;
            if (!Rect::IntersectRect(clip, TransformBox(result, box), page.GetCropBox())) return nullptr;
        }
    }

    const Rect clip_in_form = TransformBox(result.Inverse(), clip);
    Rect visible;
    if (!Rect::IntersectRect(visible, box, clip_in_form)) return nullptr;
    matrix = result;
    visible_box = visible;
    return appearance;
}

}  // namespace kzr::PDF
