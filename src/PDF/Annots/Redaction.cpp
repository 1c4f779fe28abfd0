/*
 * Answers a redaction's areas and overlay text from its dictionary, checking the handle first in
 * each call.
 */
#include "PDF/Annots/Redaction.h"

#include "Common/UString.h"
#include "PDF/Annots/QuadPoints.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Annots {

namespace {
constexpr char kRedactionFile[] = "PDF/Annots/Redaction";
}  // namespace

int Redaction::GetQuadPointCount() const {
    CheckValid(kRedactionFile, "GetQuadPointCount");
    return QuadPointCount(GetSDFObj());
}

Quad Redaction::GetQuadPoint(int index) const {
    CheckValid(kRedactionFile, "GetQuadPoint");
    Quad quad;
    // With fewer than eight numbers stored the count is 0, yet this still falls back to the
    // rectangle; an index past the last of the stored quadrilaterals fails instead.
    if (ReadStoredQuad(GetSDFObj(), index, quad, kRedactionFile, "GetQuadPoint")) return quad;
    return QuadOfRect(GetRect());
}

UString Redaction::GetOverlayText() const {
    CheckValid(kRedactionFile, "GetOverlayText");
    UString text;
    SDF::Obj* overlay = GetSDFObj()->FindObj(SDF::Name(SDF::BuiltinName::kOverlayText));
    if (overlay && overlay->IsString()) overlay->GetAsPDFText(text);
    return text;
}

}  // namespace kzr::PDF::Annots
