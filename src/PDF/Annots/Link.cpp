#include "PDF/Annots/Link.h"

#include "Common/Exception.h"
#include "PDF/Annots/QuadPoints.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Annots {

namespace {
constexpr char kLinkFile[] = "PDF/Annots/Link";
}  // namespace

Action Link::GetAction() const {
    CheckValid(kLinkFile, "GetAction");
    SDF::Obj* annot = GetSDFObj();
    if (SDF::Obj* dest = annot->FindObj(SDF::Name(SDF::BuiltinName::kDest))) return Action(dest);
    return Action(annot->FindObj(SDF::Name(SDF::BuiltinName::kA)));
}

void Link::SetAction(const Action& action) {
    CheckValid(kLinkFile, "SetAction");
    SDF::Obj* obj = action.GetSDFObj();
    if (!obj) Common::ReportText({"action.GetSDFObj()", __LINE__, kLinkFile, "SetAction"}, "Invalid Action");
    SDF::Obj* annot = GetSDFObj();
    // The new entry first: when the object layer refuses it, nothing has
    // changed.
    if (obj->IsDict()) {
        annot->Put(SDF::Name(SDF::BuiltinName::kA), obj);
        annot->Erase(SDF::Name(SDF::BuiltinName::kDest));
    } else {
        annot->Put(SDF::Name(SDF::BuiltinName::kDest), obj);
        annot->Erase(SDF::Name(SDF::BuiltinName::kA));
    }
}

int Link::GetQuadPointCount() const {
    CheckValid(kLinkFile, "GetQuadPointCount");
    return QuadPointCount(GetSDFObj());
}

Quad Link::GetQuadPoint(int index) const {
    CheckValid(kLinkFile, "GetQuadPoint");
    Quad quad;
    if (ReadStoredQuad(GetSDFObj(), index, quad, kLinkFile, "GetQuadPoint")) return quad;
    // The active area lies inside the border.
    Rect rect = GetRect();
    rect.Inflate(-GetBorderStyle().m_width / 2.0);
    return QuadOfRect(rect);
}

void Link::SetQuadPoint(int index, const Quad& quad) {
    CheckValid(kLinkFile, "SetQuadPoint");
    SDF::Obj* array = QuadArrayFor(GetSDFObj(), index, kLinkFile, "SetQuadPoint");
    WriteQuad(*array, index, quad, CornerOrder::Edge());
}

}  // namespace kzr::PDF::Annots
