#include "PDF/Annots/Redaction.h"

#include "Common/UString.h"
#include "PDF/Annots/QuadPoints.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Annots {

namespace {
constexpr char kFile[] = "PDF/Annots/Redaction";
}  // namespace

int Redaction::GetQuadPointCount() const {
    CheckValid(kFile, "GetQuadPointCount");
    return QuadPointCount(GetSDFObj());
}

Quad Redaction::GetQuadPoint(int index) const {
    CheckValid(kFile, "GetQuadPoint");
    Quad quad;
    if (ReadStoredQuad(GetSDFObj(), index, quad, kFile, "GetQuadPoint")) return quad;
    return QuadOfRect(GetRect());
}

UString Redaction::GetOverlayText() const {
    CheckValid(kFile, "GetOverlayText");
    UString text;
    SDF::Obj* overlay = GetSDFObj()->FindObj(SDF::Name(SDF::BuiltinName::kOverlayText));
    if (overlay && overlay->IsString()) overlay->GetAsPDFText(text);
    return text;
}

}  // namespace kzr::PDF::Annots
