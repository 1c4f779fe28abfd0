#include "PDF/Annots/Markup.h"

#include "PDF/Annots/CloudyBorder.h"
#include "PDF/Content/ElementBuilder.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Annots {

namespace {

constexpr double kMarkupPi = 3.14159265358979323846;

// /BE of the annotation when it is a dictionary, else null.
SDF::Obj* BorderEffectDict(const Annot& annot) {
    SDF::Obj* dict = annot.GetSDFObj()->Resolve(true);
    SDF::Obj* be = dict ? dict->FindObj(SDF::Name("BE")) : nullptr;
    be = be ? be->Resolve(true) : nullptr;
    return be && be->IsDict() ? be : nullptr;
}

}  // namespace

bool Markup::HasBorderEffectIntensity() const {
    CheckValid("HasBorderEffectIntensity");
    SDF::Obj* be = BorderEffectDict(*this);
    return be && be->FindObj(SDF::Name("I"));
}

double Markup::GetBorderEffectIntensity() const {
    CheckValid("GetBorderEffectIntensity");
    SDF::Obj* be = BorderEffectDict(*this);
    SDF::Obj* intensity = be ? be->FindObj(SDF::Name("I")) : nullptr;
    return intensity && intensity->IsNumber() ? intensity->GetNumber() : 0;
}

Element& Markup::AddCloudyPolygon(ElementBuilder& builder, const std::vector<Point>& points) const {
    CheckValid("AddCloudyPolygon");
    CloudyPath path;
    BuildCloudyPath(points.data(), points.size(), HasBorderEffectIntensity(), GetBorderEffectIntensity(), path);
    ElementBuilderImpl& b = builder.GetBuilder();
    if (path.empty) return b;
    b.MoveTo(path.start.x, path.start.y);
    for (const Point& p : path.lines) b.l(p.x, p.y);
    // The builder takes the rotation in radians; with equal radii it does
    // not change the arc.
    for (const CloudyArc& a : path.arcs) {
        builder.ArcTo(a.large_arc, a.sweep, a.radius, a.radius, a.rotation * kMarkupPi / 180, a.end.x, a.end.y);
    }
    return b;
}

Element& Markup::AddCloudyRect(ElementBuilder& builder, Rect& rect) const {
    CheckValid("AddCloudyRect");
    rect.Normalize();
    const std::vector<Point> points = {{rect.x1, rect.y1}, {rect.x2, rect.y1}, {rect.x2, rect.y2},
                                       {rect.x1, rect.y2}, {rect.x1, rect.y1}};
    return AddCloudyPolygon(builder, points);
}

}  // namespace kzr::PDF::Annots
