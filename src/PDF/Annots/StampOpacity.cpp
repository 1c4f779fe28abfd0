// A stamp's opacity is drawn by its appearance, not left to /ca alone: the
// normal appearance is wrapped in a form that draws it with the new
// opacity. A wrapper made by an earlier change is rewritten rather than
// wrapped again, and an appearance that is one image gets the old opacity
// taken out of its soft mask first.
#include <cmath>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/Matrix2D.h"
#include "Filters/Flate.h"
#include "Filters/FilterReader.h"
#include "PDF/Annots/Kinds.h"
#include "PDF/Content/AppearanceImage.h"
#include "PDF/Content/ContentResources.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/GState.h"
#include "PDF/PDFLimits.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"

namespace kzr::PDF::Annots {

namespace {

constexpr char kStampOpacityFile[] = "PDF/Annots/StampOpacity";
// Opacities closer than this count as the same.
constexpr double kStampOpacityTolerance = 0.01;

SDF::Obj* StampEntry(SDF::Obj& dict, const char* key) { return dict.FindObj(SDF::Name(key)); }

// The number of a numeric entry, or false.
bool StampNumber(SDF::Obj& dict, const char* key, double& out) {
    SDF::Obj* value = StampEntry(dict, key);
    if (!value || !value->IsNumber()) return false;
    out = value->GetNumber();
    return true;
}

// A wrapper of an earlier change: its first element draws a form with the
// fill opacity c.
bool IsStampOpacityWrapper(SDF::Obj& appearance, double c) {
    ElementReader reader;
    reader.Begin(&appearance, StampEntry(appearance, "Resources"), nullptr, true);
    Element* first = reader.Next();
    return first && first->GetType() == Element::e_form &&
           std::fabs(first->GetGState().GetFillAlpha() - c) < kStampOpacityTolerance;
}

// Elements of the stream, up to limit + 1.
UInt32 CountStampElements(SDF::Obj& appearance, UInt32 limit) {
    ElementReader reader;
    reader.Begin(&appearance, StampEntry(appearance, "Resources"), nullptr, true);
    UInt32 count = 0;
    while (count <= limit && reader.Next()) ++count;
    return count;
}

// A new stream of doc with every element of the appearance drawn with the
// opacity.
SDF::Obj* CopyStampElements(SDF::SDFDoc& doc, SDF::Obj& appearance, double opacity) {
    ElementWriter writer;
    writer.Begin(doc, true);
    ElementReader reader;
    reader.Begin(&appearance, StampEntry(appearance, "Resources"), nullptr, true);
    while (Element* element = reader.Next()) {
        element->GetGState().SetFillAlpha(opacity);
        element->GetGState().SetStrokeAlpha(opacity);
        writer.WriteElement(*element);
    }
    return writer.End();
}

// A new stream of doc whose one element draws the appearance as a form
// with the opacity.
SDF::Obj* WrapStampAppearance(SDF::SDFDoc& doc, SDF::Obj& appearance, double opacity) {
    ElementWriter writer;
    writer.Begin(doc, true);
    ElementBuilder builder;
    Element& form = builder.CreateXObject(&appearance);
    form.GetGState().SetFillAlpha(opacity);
    form.GetGState().SetStrokeAlpha(opacity);
    writer.WriteElement(form);
    return writer.End();
}

// The box of the appearance in the space of a form that draws it: its
// /BBox through its /Matrix.
Rect StampDrawnBox(SDF::Obj& appearance, const Rect& bbox) {
    const Common::Matrix2D m = MatrixFromArray(StampEntry(appearance, "Matrix")).matrix;
    Rect drawn;
    const double xs[4] = {bbox.x1, bbox.x2, bbox.x2, bbox.x1};
    const double ys[4] = {bbox.y1, bbox.y1, bbox.y2, bbox.y2};
    for (int i = 0; i < 4; ++i) {
        double x = xs[i], y = ys[i];
        m.Mult(x, y);
        if (i == 0) {
            drawn.Set(x, y, x, y);
        } else {
            drawn.IncludePoint(x, y);
        }
    }
    return drawn;
}

// /Subtype /Form, /FormType 1, /Type /XObject and /BBox: a copy of
// bbox_array when there is one, else the rectangle.
void PutStampFormEntries(SDF::Obj& form, const Rect& bbox, SDF::Obj* bbox_array) {
    AddDefaultApp(&form, bbox);
    if (bbox_array) SDF::PutClone(form, "BBox", *bbox_array);
}

// The same for a form that keeps the /BBox it has. An image is left as it
// is: an earlier wrapper of someone else's may draw one first.
void CompleteStampForm(SDF::Obj& form, const Rect& bbox, SDF::Obj* bbox_array) {
    SDF::Obj* subtype = StampEntry(form, "Subtype");
    if (subtype && subtype->IsName() && std::string(subtype->GetName()) == "Image") return;
    SDF::Obj* own = StampEntry(form, "BBox");
    if (!own || !own->IsArray()) {
        PutStampFormEntries(form, bbox, bbox_array);
        return;
    }
    SDF::PutName(form, "Subtype", "Form");
    SDF::PutNumberByName(form, "FormType", 1);
    SDF::PutName(form, "Type", "XObject");
}

// Each 8-bit sample s of the image's soft mask becomes min(255, s / c),
// taking out an opacity c drawn into it. A mask of another depth, a
// damaged one or an opacity that is no divisor is left as it is.
void DivideStampSoftMask(SDF::Obj& image, double c) {
    if (!(c > 0) || !std::isfinite(c)) return;
    SDF::Obj* mask = StampEntry(image, "SMask");
    double width = 0, height = 0, bits = 0;
    if (!mask || !mask->IsStream() || !StampNumber(*mask, "Width", width) || !StampNumber(*mask, "Height", height) ||
        !StampNumber(*mask, "BitsPerComponent", bits) || bits != 8) {
        return;
    }
    if (!(width >= 1 && height >= 1) || width * height > static_cast<double>(kMaxAppearanceImagePixels)) return;
    const UInt64 samples = static_cast<UInt64>(width) * static_cast<UInt64>(height);
    std::vector<unsigned char> data(static_cast<std::size_t>(samples));
    UInt64 read = 0;
    try {
        Filters::FilterPtr decoded = mask->GetDecodedStream();
        Filters::FilterReader reader(decoded.get());
        while (read < samples) {
            const UInt64 n = reader.Read(data.data() + read, samples - read);
            if (n == 0) break;
            read += n;
        }
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        KZR_WARN("false", "Unreadable soft mask left as it is");
        return;
    }
    for (UInt64 i = 0; i < read; ++i) {
        const double s = data[static_cast<std::size_t>(i)] / c;
        data[static_cast<std::size_t>(i)] = static_cast<unsigned char>(s >= 255 ? 255 : s);
    }
    // The old filter's parameters (a predictor) do not fit the new data.
    mask->Erase(SDF::Name("DecodeParms"));
    mask->SetStreamData(data.data(), read, std::make_unique<Filters::FlateEncode>(nullptr, -1, 4096));
}

}  // namespace

void RubberStamp::SetOpacity(double opacity) {
    CheckValid(kStampOpacityFile, "SetOpacity");
    SDF::Obj* appearance = GetAppearance();
    if (!appearance || !appearance->IsStream()) {
        Markup::SetOpacity(opacity);
        return;
    }
    FixNewAppstream(opacity);
}

bool RubberStamp::FixNewAppstream(double opacity) {
    CheckValid(kStampOpacityFile, "FixNewAppstream");
    if (!std::isfinite(opacity)) {
        Common::ReportText({"std::isfinite(opacity)", __LINE__, kStampOpacityFile, "FixNewAppstream"},
                           "Opacity is not a number");
    }
    SDF::Obj* appearance = GetAppearance();
    if (!appearance || !appearance->IsStream()) return false;
    SDF::SDFDoc* doc = GetSDFObj()->GetDoc();
    SDF::SDFDoc* appearance_doc = appearance->GetDoc() ? appearance->GetDoc() : doc;
    if (!doc || !appearance_doc) return false;

    SDF::Obj* bbox_array = StampEntry(*appearance, "BBox");
    Rect bbox = bbox_array && bbox_array->IsArray() ? Rect(bbox_array) : GetRect();
    if (!bbox_array || !bbox_array->IsArray()) bbox_array = nullptr;

    double c = 1;
    SDF::Obj* image = nullptr;
    SDF::Obj* wrapper = nullptr;
    if (StampNumber(*GetSDFObj(), "CA", c)) {
        if (std::fabs(c - opacity) < kStampOpacityTolerance) return false;
        image = GetAppearanceImage(appearance, GetRotationInternal());
        if (IsStampOpacityWrapper(*appearance, c) &&
            CountStampElements(*appearance, kMaxStampWrapperElements) <= kMaxStampWrapperElements) {
            wrapper = CopyStampElements(*doc, *appearance, opacity);
            // The copy draws in the old wrapper's space.
            PutStampFormEntries(*wrapper, bbox, bbox_array);
            if (SDF::Obj* matrix = StampEntry(*appearance, "Matrix")) SDF::PutClone(*wrapper, "Matrix", *matrix);
        }
    }
    if (!wrapper) {
        wrapper = WrapStampAppearance(*appearance_doc, *appearance, opacity);
        // A turned appearance draws outside its own /BBox: the wrapper's box
        // is where it lands.
        const bool turned = !MatrixFromArray(StampEntry(*appearance, "Matrix")).matrix.IsIdentity();
        PutStampFormEntries(*wrapper, turned ? StampDrawnBox(*appearance, bbox) : bbox,
                            turned ? nullptr : bbox_array);
    }

    SDF::Obj* forms = FindObjWithPath(wrapper, "Resources/XObject");
    SDF::Obj* inner = forms && forms->IsDict() && forms->DictBegin() != forms->DictEnd() ? forms->DictBegin()->second
                                                                                         : nullptr;
    if (!inner || !inner->IsStream()) {
        Common::ReportText({"false", __LINE__, kStampOpacityFile, "FixNewAppstream"}, "Why is it not there???");
    }
    // The drawn form keeps a box of its own: it is in its own space.
    CompleteStampForm(*inner, bbox, bbox_array);

    // Only now that nothing can fail: the soft mask is the file's data.
    if (image) DivideStampSoftMask(*image, c);
    SetAppearance(wrapper, e_normal);
    SetStrokeOpacity(opacity);
    return true;
}

}  // namespace kzr::PDF::Annots
