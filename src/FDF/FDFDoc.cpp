#include "FDF/FDFDoc.h"

#include <cctype>
#include <cmath>
#include <exception>
#include <new>
#include <string>

#include "Common/Base64.h"
#include "Common/Exception.h"
#include "Common/Matrix2D.h"
#include "Common/UString.h"
#include "PDF/Annot.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Annots/Kinds.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/GState.h"
#include "PDF/Image/Image.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace kzr::FDF {

namespace {

constexpr const char* kFDFDocFile = "FDF/FDFDoc";
constexpr const char* kPutAPFunction = "IMPL_KZR_FDFDocPutAP";

Common::ReportSite PutAPSite(const char* condition, int line) {
    return Common::ReportSite{condition, line, kFDFDocFile, kPutAPFunction};
}

// The size of the form, the turn of the image in it and the turn of the
// finished appearance, from the annotation's "Rotate".
struct ImageAppearanceBox {
    double m_width = 0;
    double m_height = 0;
    double m_theta = 0;
    double m_later_turn = 0;
    PDF::Rect m_unrotated;
};

// The rectangle of sides in the ratio aspect (height / width) that, turned
// about its centre, has bounds as its bounding box: the bounds' sides are
// W = w|cos| + h|sin| and H = w|sin| + h|cos|. With the signs kept, as the
// shared helper has them, turns in the second and fourth quarters (-30,
// 120 degrees) give sides far off. Near 45 degrees and its odd multiples
// both sides are (w + h) / sqrt 2 and solving for w divides by nearly 0:
// there the sum of the sides and the ratio give them.
PDF::Rect UnrotatedStampRect(const PDF::Rect& bounds, double radians, double aspect) {
    const double c = std::fabs(std::cos(radians));
    const double s = std::fabs(std::sin(radians));
    const double across = bounds.Width();
    const double up = bounds.Height();
    const double width = std::fabs(c * c - s * s) > 1e-6 ? (c * across - s * up) / (c * c - s * s)
                                                          : (across + up) / ((1 + aspect) * (c + s));
    // Bounds no such rectangle fits give no width: refused by the caller.
    if (!(width > 0)) return PDF::Rect();
    const double height = aspect * width;
    const double x = bounds.x1 + (across - width) / 2;
    const double y = bounds.y1 + (up - height) / 2;
    return PDF::Rect(x, y, x + width, y + height);
}

ImageAppearanceBox ImageBoxFor(PDF::Annot& annot, double width, double height) {
    ImageAppearanceBox box;
    box.m_width = width;
    box.m_height = height;
    SDF::Obj* rotate = annot.GetSDFObj()->FindObj(SDF::Name("Rotate"));
    if (!rotate || !rotate->IsNumber() || !std::isfinite(rotate->GetNumber())) return box;
    const double angle = rotate->GetNumber();
    const double whole = std::trunc(angle);
    if (std::fmod(whole, 90.0) == 0.0) {
        double turn = std::fmod(whole, 360.0);
        if (turn < 0) turn += 360.0;
        if (turn == 90.0) {
            box.m_width = height;
            box.m_height = width;
            box.m_theta = -M_PI / 2;
        } else if (turn == 180.0) {
            box.m_theta = -M_PI;
        } else if (turn == 270.0) {
            box.m_width = height;
            box.m_height = width;
            box.m_theta = M_PI / 2;
        }
        return box;
    }
    const std::string kept = annot.GetCustomData(UString("kzr-unrotated-rect")).ConvertToUtf8();
    const bool stamp = annot.GetType() == PDF::Annot::e_Stamp;
    if (kept.empty() && !stamp) return box;
    PDF::Rect unrotated;
    if (!kept.empty()) {
        if (!PDF::Annots::ParseUnrotatedRect(kept, unrotated)) {
            Common::ReportText(PutAPSite("TextToRect", __LINE__), "Invalid kzr-unrotated-rect");
        }
        unrotated.Normalize();
    } else {
        PDF::Rect bounds = annot.GetRect();
        bounds.Normalize();
        unrotated = UnrotatedStampRect(bounds, angle * M_PI / 180.0, height / width);
    }
    if (!unrotated.IsFinite() || !(unrotated.Width() > 0) || !(unrotated.Height() > 0)) {
        Common::ReportText(PutAPSite("unrotated.IsFinite()", __LINE__),
                           "The unrotated rectangle of the annotation cannot be computed");
    }
    box.m_width = unrotated.Width();
    box.m_height = unrotated.Height();
    box.m_later_turn = angle;
    box.m_unrotated = unrotated;
    return box;
}

// The image file of the data URI text; empty when there is no header.
std::string ImageBytesOfDataURI(const std::string& text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) return std::string();
    std::string base64;
    base64.reserve(text.size() - comma);
    std::size_t padding = 0;
    for (std::size_t i = comma + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '=') {
            ++padding;
            base64.push_back('A');
        } else if (!std::isspace(static_cast<unsigned char>(c))) {
            base64.push_back(c);
        }
    }
    std::string bytes = DecodeBase64(StringRef(base64));
    // The "A"s that stood for the padding decoded to bytes of their own.
    bytes.resize(padding < bytes.size() ? bytes.size() - padding : 0);
    return bytes;
}

void PutImageAppearance(SDF::SDFDoc& doc, SDF::Obj* annot_dict) {
    if (!annot_dict || !annot_dict->IsDict()) {
        Common::ReportText(PutAPSite("annot.IsValid()", __LINE__), "Operation on invalid object");
    }
    std::string text;
    if (SDF::Obj* data = annot_dict->FindObj(SDF::Name("imagedata"))) {
        if (data->IsName()) {
            text = data->GetName();
        } else if (data->IsString()) {
            text = data->GetAsPDFText();
        }
    }
    annot_dict->Erase(SDF::Name("imagedata"));
    if (annot_dict->FindObj(SDF::Name("AP"))) return;
    if (text.find(',') == std::string::npos) return;

    const std::string bytes = ImageBytesOfDataURI(text);
    const PDF::Image image = PDF::Image::Create(doc, reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), nullptr);
    const double width = image.GetImageWidth();
    const double height = image.GetImageHeight();

    PDF::Annot annot(annot_dict);
    const ImageAppearanceBox box = ImageBoxFor(annot, width, height);

    // The unit square centred on the origin, turned, scaled to the box and
    // moved into it.
    const Common::Matrix2D matrix = Common::Matrix2D(1, 0, 0, 1, box.m_width / 2, box.m_height / 2) *
                                    Common::Matrix2D(box.m_width, 0, 0, box.m_height, 0, 0) *
                                    Common::Matrix2D::RotationMatrix(box.m_theta) *
                                    Common::Matrix2D(1, 0, 0, 1, -0.5, -0.5);
    PDF::ElementWriter writer;
    writer.Begin(doc, true);
    PDF::ElementBuilder builder;
    PDF::Element& element = builder.CreateXObject(image.GetSDFObj());
    element.GetGState().SetLocalTransform(matrix);
    writer.WriteElement(element);
    SDF::Obj* form = writer.End();
    SDF::PutRect(*form, "BBox", 0, 0, box.m_width, box.m_height);
    SDF::PutName(*form, "Subtype", "Form");
    SDF::PutName(*form, "Type", "XObject");

    SDF::PutDict(*annot_dict, "AP")->Put(SDF::Name("N"), form);

    if (annot.GetType() == PDF::Annot::e_Stamp) {
        PDF::Annots::RubberStamp stamp(annot_dict);
        const double opacity = stamp.GetStrokeOpacity();
        if (opacity < 0.999) {
            stamp.FixNewAppstream(opacity / 2);
            stamp.FixNewAppstream(opacity);
        }
    }
    if (SDF::Obj* ap = annot_dict->FindObj(SDF::Name("AP"))) SDF::PutBool(*ap, "__kzrFromImage", true);

    // The form is turned into the rectangle it stands in, which grows to
    // the turned bounds: the rectangle is the unrotated one first. Set
    // after the turn, it would squeeze the turned form back into the
    // unrotated size and shear the picture.
    if (box.m_later_turn != 0) {
        annot.SetRect(box.m_unrotated);
        annot.RotateAppearance(nullptr, box.m_later_turn);
    }
}

}  // namespace

void IMPL_KZR_FDFDocPutAP(SDF::SDFDoc& doc, SDF::Obj* annot, void*) {
    try {
        PutImageAppearance(doc, annot);
    } catch (const Common::Exception& e) {
        // Image data that makes no appearance is dropped; running out of
        // memory or room is no fault of the data, and the merge must hear of it.
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn(PutAPSite("false", __LINE__), "%s", e.GetMessage());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        Common::Warn(PutAPSite("false", __LINE__), "%s", e.what());
    } catch (...) {
        Common::Warn(PutAPSite("false", __LINE__), "Unknown error parsing base64 image data from XFDF");
    }
}

}  // namespace kzr::FDF
