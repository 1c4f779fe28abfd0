// Fuzz target for the appearance geometry of annotations: the input is a
// PDF file; for every annotation of its first pages the vertex list and the
// closed polygon are read, each vertex list is smoothed as an ink stroke,
// and border rectangles are built from the annotation's rectangle and
// border style.
// Contract: opening and every read return or throw kzr::Common::Exception
// (caught here); a vertex list holds at most half the array's items plus
// one (a longer one aborts); no sanitizer report; time and memory in
// proportion to the input (capped at 64 KiB, at most 16 pages).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Common/Exception.h"
#include "Common/Options/JSONOptionsBase.h"
#include "FuzzDocs.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/ShapePaths.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/PDFDoc.h"

namespace {

using namespace kzr;

void ShapePathsFuzzAnnot(SDF::Obj* obj, PDF::ElementBuilder& builder, const PDF::AppearanceRefreshOptions& options) {
    const PDF::Annot annot(obj);
    try {
        const PDF::Annots::PointList polygon = PDF::Annots::GetPolygonVertices(annot);
        const PDF::Annots::PointList open = PDF::Annots::GetVertices(annot);
        if (polygon.size() > open.size() + 1) std::abort();
        const PDF::Annots::PointList path = PDF::Annots::InkPathArray::Build(open.data(), open.size());
        if (open.size() >= 2 && path.size() != 3 * open.size() + 1) std::abort();
    } catch (const Common::Exception&) {
    }
    try {
        const PDF::BorderStyle border = annot.GetBorderStyle();
        const PDF::Rect rect = annot.GetRect();
        PDF::Annots::CreateBorderRectPath(rect, border, builder, options);
        PDF::Annots::CreateBorderRectPath(border, builder, options, rect.x1, rect.y1, rect.x2 - rect.x1,
                                          rect.y2 - rect.y1);
    } catch (const Common::Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) return 0;
    try {
        PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(data), size);
        doc.InitSecurityHandler(nullptr);
        JSONOptionsBase set;
        set.PutBool("UseRoundedCorners", true);
        const PDF::AppearanceRefreshOptions options(&set);
        PDF::ElementBuilder builder;
        fuzz::ForEachPageAnnot(doc, 16, 256, [&](SDF::Obj* annot) { ShapePathsFuzzAnnot(annot, builder, options); });
    } catch (const Common::Exception&) {
    }
    return 0;
}
