/*
 * Redraws annotation appearances and turns finished forms by arbitrary angles. Annot reaches the
 * refresh and the rotation through a table of two function pointers. A refresh settles the target
 * stream, stores it in the options, runs the generator of the annotation's class and turns the
 * result last, because the generator draws upright. The rotation can in turn ask Annot for a
 * refresh when it finds no stream to turn. The field functions at the end apply the refresh to
 * each widget of non-button fields.
 */
#include "PDF/Annots/AppearanceRefresh.h"

#include <charconv>
#include <cmath>
#include <string>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"

namespace kzr::PDF::Annots {

namespace {

constexpr const char* kAppearanceRefreshSource = "PDF/Annots/AppearanceRefresh";

// The stream an appearance entry stands for, or null for anything else
// (a malformed /N that is a number or a dictionary of no state).
SDF::Obj* AsAppearanceStream(SDF::Obj* obj) {
    SDF::Obj* resolved = obj ? obj->Resolve(true) : nullptr;
    return resolved && resolved->IsStream() ? resolved : nullptr;
}

void RefreshThroughFramework(const Annot& annot, AppearanceRefreshOptions& options, SDF::Obj* target) {
    RefreshAnnotAppearance(annot, options, target);
}

void RotateThroughFramework(const Annot& annot, SDF::Obj* stream, double angle) {
    RotateAnnotAppearance(annot, stream, angle);
}

// Annot is handed the address of this table, so it has to live as long as the program.
const AppearanceFramework kAppearanceRefreshFramework{&RefreshThroughFramework, &RotateThroughFramework};

// A widget whose field has no /FT gets no appearance and no error: its
// generator does nothing, so no existing stream is taken as the target.
bool IsButtonWidgetOrUntyped(const Annot& annot) {
    try {
        return annot.IsButtonWidget();
    } catch (const FieldTypeException&) {
        return true;
    }
}

}  // namespace

// The name test comes before GetType, which fails on a /Subtype that is not a name. Callers must
// handle null: a refresh then skips the generator, a rotation works on a plain Annot.
AnnotObjectPtr MakeTypedAnnot(const Annot& annot) {
    if (!annot.IsValid()) return nullptr;
    SDF::Obj* subtype = annot.GetSDFObj()->FindObj(SDF::Name("Subtype"));
    if (!subtype || (subtype->IsIndirect() && subtype->IsFree()) || !subtype->IsName()) return nullptr;
    return CreateAnnotObject(annot.GetType(), annot.GetSDFObj());
}

// 89.6 rounds to 90 and counts as standard; 45 leaves a remainder of 45 and does not. For -90 the
// remainder is -0.0, which compares equal to zero.
bool IsNonStandardRotation(double angle) {
    if (!std::isfinite(angle)) return false;
    // nearbyint rounds in the current mode, ties to even by default.
    return std::fmod(std::nearbyint(angle), 90.0) != 0.0;
}

bool ParseUnrotatedRect(const std::string& text, Rect& rect) {
    double values[4];
    int count = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (count < 4) {
        while (p != end && (*p == ',' || *p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f')) ++p;
        if (p == end) break;
        // from_chars takes no leading '+'.
        if (*p == '+') ++p;
        double value = 0.0;
        // A sign with nothing after it, a word or a number beyond the double range sets ec and
        // ends the parse. Reading stops after the fourth number, so "10, 20, 110, 70 x" still
        // gives (10, 20, 110, 70).
        const std::from_chars_result read = std::from_chars(p, end, value);
        if (read.ec != std::errc() || !std::isfinite(value)) return false;
        values[count++] = value;
        p = read.ptr;
    }
    if (count < 4) return false;
    rect = Rect(values[0], values[1], values[2], values[3]);
    return true;
}

void RefreshAnnotAppearance(const Annot& annot, AppearanceRefreshOptions& options, SDF::Obj* target) {
    if (!target && !IsButtonWidgetOrUntyped(annot)) target = AsAppearanceStream(annot.GetAppearance());
    // Stored ahead of the early return below, so options hold the target even when nothing is
    // redrawn. Null tells the generator's frame to begin a new stream.
    options.SetRefreshTarget(target);

    // Without the key the appearance is redrawn.
    if (options.HasKey("RefreshExisting") && !options.GetRefreshExisting() && annot.GetAppearance()) return;

    AnnotObjectPtr typed = MakeTypedAnnot(annot);
    bool rotate = false;
    bool restored = false;
    double rotation = 0.0;
    if (options.HasKey("UseNonStandardRotation") && options.GetUseNonStandardRotation()) {
        rotation = annot.GetRotationInternal();
        // A class that supports such rotations gets neither the restored rectangle nor the turn
        // below.
        const bool own = typed ? typed->SupportsNonStandardRotation() : annot.SupportsNonStandardRotation();
        if (IsNonStandardRotation(rotation) && !own) {
            const std::string text = annot.GetCustomData(UString("kzr-unrotated-rect")).ConvertToUtf8();
            Rect unrotated;
            if (!text.empty() && ParseUnrotatedRect(text, unrotated)) {
                Annot(annot.GetSDFObj()).SetRect(unrotated);
                restored = true;
            }
            // Set even when no usable rectangle was kept; the form is then redrawn and turned from
            // the rectangle the annotation has now.
            rotate = true;
        }
    }

    if (typed) {
        // The old turn would otherwise apply on top of the redrawn form.
        if (restored && target) target->Erase(SDF::Name("Matrix"));
        typed->RefreshAppearanceImpl(&options);
    }
    // Null makes the rotation look up the normal appearance again: without a target the generator
    // has just attached a new stream that this function holds no pointer to.
    if (rotate) RotateAnnotAppearance(annot, nullptr, rotation);
}

// The form is centred on the origin, turned, then scaled and moved to the centre of rect to give
// the new rectangle. For rect and bbox (0, 0, 100, 50), the identity matrix and 90 degrees, the
// turned box is 50 by 100 around (50, 25), so m_rect is (25, -25, 75, 75).
RotatedAppearance ComputeRotatedAppearance(const Rect& rect, const Rect& bbox, const Common::Matrix2D& matrix,
                                           double angle) {
    Rect turned_from;
    SDF::TransformRectBBox(turned_from, bbox, matrix);
    const double tw = turned_from.Width();
    const double th = turned_from.Height();
    const double cx = turned_from.x1 + tw / 2;
    const double cy = turned_from.y1 + th / 2;
    // A form of no width or height has nothing to scale: it keeps its size
    // instead of spreading infinities into the matrix.
    const double sx = tw != 0.0 ? rect.Width() / tw : 1.0;
    const double sy = th != 0.0 ? rect.Height() / th : 1.0;
    const double rx = rect.x1 + rect.Width() / 2;
    const double ry = rect.y1 + rect.Height() / 2;

    // Within one turn; a non-finite angle turns nothing.
    const double turns = std::isfinite(angle) ? std::fmod(0.5 + angle / 360.0, 1.0) - 0.5 : 0.0;
    // 450 degrees gives fmod(1.75, 1) - 0.5 = 0.25 of a turn, the same as 90.
    const double phi = turns * 2.0 * M_PI;
    // A positive angle in this matrix turns counterclockwise, so the negated one turns clockwise.
    const double cos_phi = std::cos(-phi);
    const double sin_phi = std::sin(-phi);
    const Common::Matrix2D rot(cos_phi, sin_phi, -sin_phi, cos_phi, 0.0, 0.0);
    const Common::Matrix2D turn = rot * Common::Matrix2D(1.0, 0.0, 0.0, 1.0, -cx, -cy) * matrix;

    RotatedAppearance result;
    SDF::TransformRectBBox(result.m_rect, bbox, Common::Matrix2D(sx, 0.0, 0.0, sy, rx, ry) * turn);
    // Unlike the rectangle, the matrix takes no scale. In the example above its translation is
    // (25, 50), which puts the turned form at (0, 0, 50, 100), its lower left corner where it was.
    result.m_matrix = Common::Matrix2D(1.0, 0.0, 0.0, 1.0, (result.m_rect.Width() - tw) / 2 + cx,
                                       (result.m_rect.Height() - th) / 2 + cy) *
                      turn;
    return result;
}

void RotateAnnotAppearance(const Annot& annot, SDF::Obj* stream, double angle) {
    SDF::Obj* appearance = stream ? stream : AsAppearanceStream(annot.GetAppearance());
    if (!appearance) {
        annot.RefreshAppearance();
        appearance = AsAppearanceStream(annot.GetAppearance());
    }
    if (!appearance) {
        Common::ReportText({"dest_app_stm", __LINE__, kAppearanceRefreshSource, "RotateAppearance"},
                           "No existing appearance, and unable to generate a rotated appearance");
    }
    AnnotObjectPtr typed = MakeTypedAnnot(annot);
    Annot plain(annot.GetSDFObj());
    // Refers to one of the two objects above, so both must stay in scope to the end.
    Annot& handle = typed ? *typed : plain;

    const Rect rect = handle.GetTargetRect(appearance);
    const Rect bbox = GetAppearanceBBox(handle, appearance);
    const RotatedAppearance turned = ComputeRotatedAppearance(rect, bbox, GetAppearanceMatrix(handle), angle);
    // Coordinates near the double range overflow in the products: such a
    // form is left as it is rather than given infinities.
    const Common::Matrix2D& m = turned.m_matrix;
    // Tested ahead of the three writes below, so that a failure cannot leave a new rectangle with
    // an old matrix.
    const bool finite = std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
                        std::isfinite(m.h) && std::isfinite(m.v) && turned.m_rect.IsFinite();
    if (!finite) {
        Common::ReportText({"finite", __LINE__, kAppearanceRefreshSource, "RotateAppearance"},
                           "The rotated appearance is out of the range of numbers");
    }

    handle.SetTargetRect(turned.m_rect, appearance);
    SDF::PutMatrix(*appearance, "Matrix", turned.m_matrix);
    // The box stays in the form's own unturned coordinates; the turn is in /Matrix alone.
    SDF::PutRect(*appearance, "BBox", bbox.x1, bbox.y1, bbox.x2, bbox.y2);
}

void RefreshFieldWidgets(const Field& field, AppearanceRefreshOptions& options) {
    // Relies on the order of the enumeration: the button types come first, up to e_radio. A button
    // type added after it would be refreshed here.
    if (field.GetType() <= Field::e_radio) return;
    for (SDF::Obj* widget : field.GetWidgets()) Annot(widget).RefreshAppearance(options);
}

void RefreshFieldWidgets(const Field& field) {
    AppearanceRefreshOptions options;
    RefreshFieldWidgets(field, options);
}

void RefreshMergedFields(const std::vector<Field>& fields) {
    // A refresh may change the caller's list through the form.
    const std::vector<Field> copy = fields;
    for (const Field& field : copy) {
        if (field.GetType() <= Field::e_radio) continue;
        const std::vector<SDF::Obj*> widgets = field.GetWidgets();
        // Erased before the refresh, so that no old stream is found as the target and each widget
        // gets a new one.
        field.EraseAppearances();
        RefreshFieldWidgets(field);
        for (SDF::Obj* widget : widgets) {
            Annot annot(widget);
            // Deleted after the refresh, so that values stored during it go too.
            annot.DeleteCustomData(UString("kzr-formatted-value"));
            annot.DeleteCustomData(UString("kzr-wrapped-text-lines"));
        }
    }
}

void InstallAppearanceRefresh() { SetAppearanceFramework(&kAppearanceRefreshFramework); }

}  // namespace kzr::PDF::Annots
