#include "PDF/Content/AppearanceImage.h"

#include <cmath>

#include "Common/Exception.h"
#include "Common/Matrix2D.h"
#include "PDF/Content/ContentResources.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Image/Image.h"
#include "PDF/Rect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

constexpr double kTolerance = 0.006;

bool SameRect(Rect a, Rect b) {
    a.Normalize();
    b.Normalize();
    return std::fabs(a.x1 - b.x1) < kTolerance && std::fabs(a.y1 - b.y1) < kTolerance &&
           std::fabs(a.x2 - b.x2) < kTolerance && std::fabs(a.y2 - b.y2) < kTolerance;
}

// The image of this element fills the box and stays upright once the
// rotation and the form matrix have been applied.
bool FillsUpright(const Element& e, const Rect& bbox, const Common::Matrix2D& turned_form) {
    const Common::Matrix2D ctm = e.GetCTM();
    const Rect placed(ctm.h, ctm.v, ctm.a + ctm.c + ctm.h, ctm.b + ctm.d + ctm.v);
    if (!SameRect(placed, bbox)) return false;
    const Common::Matrix2D m = turned_form * ctm;
    return std::fabs(m.b) < kTolerance && std::fabs(m.c) < kTolerance;
}

bool UsableImage(SDF::Obj* stream) {
    const Image image(stream);
    if (image.GetMask() || image.GetSoftMask()) {
        double width = 0;
        double height = 0;
        if (!Image::GetMaskedImageSize(image, width, height)) return false;
    }
    // The sides come from the file: a product in 32 bits could wrap into range.
    const Int64 width = image.GetImageWidth();
    const Int64 height = image.GetImageHeight();
    return width > 0 && height > 0 && width * height <= kMaxAppearanceImagePixels;
}

}  // namespace

SDF::Obj* GetAppearanceImage(SDF::Obj* form, double rotation) {
    if (!form) return nullptr;
    try {
        SDF::Obj* bbox_array = form->FindObj(SDF::Name("BBox"));
        const Rect bbox = bbox_array ? Rect(bbox_array) : Rect(-7200, -7200, 7200, 7200);
        const Common::Matrix2D turned_form =
            Common::Matrix2D::RotationMatrixDegrees(rotation) * MatrixFromArray(form->FindObj(SDF::Name("Matrix"))).matrix;
        ElementReader reader;
        // The elements' CTMs are to be in form space, where /BBox is: /Matrix
        // goes into turned_form only.
        reader.Begin(form, form->FindObj(SDF::Name("Resources")), nullptr, true);
        SDF::Obj* found = nullptr;
        while (Element* e = reader.Next()) {
            const int type = e->GetType();
            if (type == Element::e_group_begin || type == Element::e_group_end) continue;
            if (type != Element::e_image || found || !FillsUpright(*e, bbox, turned_form)) return nullptr;
            found = e->GetXObject();
            if (!found) return nullptr;
        }
        return found && UsableImage(found) ? found : nullptr;
    } catch (const Common::Exception&) {
        return nullptr;
    }
}

}  // namespace kzr::PDF
