// The rubber stamp's appearance: a rounded, half-transparent box in the
// colours of the stamp's group with the stamp's name across it in capitals,
// drawn unrotated into the box of the old appearance and then turned to the
// stamp's /Rotate. A stamp of a name outside the table that has an
// appearance keeps it and is only turned.
#include <algorithm>
#include <cmath>
#include <string>

#include "Common/Exception.h"
#include "Common/Matrix2D.h"
#include "Common/UString.h"
#include "PDF/Annots/AppearanceHelpers.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Annots/AppearanceStream.h"
#include "PDF/Annots/Kinds.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/GState.h"
#include "PDF/Font/Font.h"
#include "PDF/PDFLimits.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"

namespace kzr::PDF::Annots {

namespace {

constexpr char kStampFile[] = "PDF/Annots/StampAppearance";

// The box is never drawn lower than this, nor narrower than this much per
// character of its caption.
constexpr double kStampMinHeight = 15;
constexpr double kStampWidthPerChar = 5;
// The box fill is at most half opaque, so that what is under a stamp shows.
constexpr double kStampMaxBoxOpacity = 0.5;

constexpr double kStampPi = 3.14159265358979323846;

struct StampRGB {
    double r, g, b;
};
struct StampColours {
    StampRGB text;
    StampRGB box;
};

bool UsableStampRect(const Rect& r) {
    return r.IsFinite() && std::isfinite(r.Width()) && std::isfinite(r.Height());
}

void SetStampFill(GState& gs, const StampRGB& c) {
    gs.SetFillColorSpace(ColorSpace::CreateDeviceRGB());
    gs.SetFillColor(Common::ColorComponents(c.r, c.g, c.b, 0));
}

StampColours GetStampColours(int kind) {
    using S = RubberStamp;
    switch (kind) {
        case S::e_NotApproved: case S::e_AsIs: case S::e_Expired: case S::e_NotForPublicRelease:
        case S::e_Confidential: case S::e_Final: case S::e_TopSecret: case S::e_Draft:
            return {{1, 0, 0}, {1, 150 / 255.0, 180 / 255.0}};
        case S::e_Experimental: case S::e_Sold: case S::e_Departmental:
            return {{0, 0, 1}, {179 / 255.0, 217 / 255.0, 1}};
        default:
            return {{0.15, 0.5, 0}, {215 / 255.0, 240 / 255.0, 200 / 255.0}};
    }
}

std::string MakeStampCaption(const char* name) {
    std::string caption;
    if (!name) return caption;
    for (std::size_t i = 0; name[i] && i < kMaxStampCaptionChars; ++i) {
        const char ch = name[i];
        const bool upper = ch >= 'A' && ch <= 'Z';
        if (upper && i > 0) caption += ' ';
        caption += (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
    }
    return caption;
}

double FitStampTextSize(const Font& font, const std::string& caption, const Rect& box, Rect& block) {
    const UString text(caption.data(), static_cast<int>(caption.size()));
    double t = 0.99 * box.Height();
    for (UInt32 step = 0;; ++step) {
        t *= 0.95;
        block = MeasureByteTextBlock(font, text, t);
        if (block.Width() <= box.Width() && block.Height() <= box.Height()) break;
        // Only a box too small for any size gets here; the steps from the
        // largest double down to below a point are fewer.
        if (step >= kMaxStampFitSteps) break;
    }
    return 0.95 * t;
}

// The finished appearance turned clockwise by the angle in degrees (the
// annotation's own normal appearance when target is null). The framework's
// turn itself, not Annot's entry point, which does nothing until start-up
// has installed the framework.
void RotateStampAppearance(RubberStamp& stamp, SDF::Obj* target, double degrees) {
    RotateAnnotAppearance(stamp, target, degrees);
}

}  // namespace

void RubberStamp::RefreshAppearanceImpl(const AppearanceRefreshOptions* options) {
    CheckValid(kStampFile, "RefreshAppearanceImpl");
    AppearanceRefreshOptions defaults;
    if (!options) options = &defaults;
    SDF::Obj* target = options->GetRefreshTarget();
    SDF::SDFDoc* doc = target && target->GetDoc() ? target->GetDoc() : GetSDFObj()->GetDoc();
    const double rotation = GetRotationInternal();
    const int kind = GetIcon();

    // A stamp of its own design keeps what it shows; the old turn is undone
    // before the new one so that turns do not add up. A turn by t degrees
    // leaves the matrix at the angle -t: turning by the angle undoes it.
    if (target && kind == e_Unknown && GetAppearance()) {
        const double turned = GetAppearanceMatrix(*this).GetRotationAngle();
        const double phi = (std::fmod(turned + kStampPi, 2 * kStampPi) - kStampPi) * 180.0 / kStampPi;
        if (phi != 0) RotateStampAppearance(*this, target, phi);
        RotateStampAppearance(*this, target, rotation);
        return;
    }

    // R: the box drawn in, unrotated; Q: where the stamp is on the page.
    Rect box = GetAppearanceBBox(*this, target);
    const Rect place = GetTargetRect(target);
    if (!UsableStampRect(box)) box = place;
    if (!UsableStampRect(box) || !UsableStampRect(place) || !doc) return;

    AppearanceStream frame(*this, *options);
    ElementWriter& writer = frame.GetWriter();
    ElementBuilder& builder = frame.GetBuilder();

    const StampColours colours = GetStampColours(kind);
    const std::string caption = MakeStampCaption(GetIconName());
    const auto [qx, qy] = place.Center();
    const auto [bx, by] = box.Center();
    const double dx = qx - bx;
    const double dy = qy - by;

    if (box.Height() < kStampMinHeight) box.y2 = box.y1 + kStampMinHeight;
    const double min_width = kStampWidthPerChar * static_cast<double>(caption.size());
    if (box.Width() < min_width) box.x2 = box.x1 + min_width;
    const double radius = box.Height() / 10;

    const Font font = Font::Create(*doc, Font::e_helvetica_bold_oblique, false);
    Rect block;
    const double size = FitStampTextSize(font, caption, box, block);

    Element& outline = builder.CreateRoundedRect(box.x1, box.y1, box.x2, box.y2, radius, radius);
    outline.SetPathFill(true);
    outline.SetPathStroke(true);
    outline.SetWindingFill(true);
    GState& box_gs = outline.GetGState();
    box_gs.SetLineWidth(1);
    box_gs.SetStrokeColorSpace(ColorSpace::CreateDeviceRGB());
    box_gs.SetStrokeColor(Common::ColorComponents(0, 0, 0, 0));
    SetStampFill(box_gs, colours.box);
    box_gs.SetStrokeAlpha(GetStrokeOpacity());
    box_gs.SetFillAlpha(std::min(GetFillOpacity(), kStampMaxBoxOpacity));
    writer.WriteElement(outline);

    Element& begin = builder.CreateTextBeginWithFont(font, size);
    GState& text_gs = begin.GetGState();
    text_gs.SetTextRenderMode(0);
    SetStampFill(text_gs, colours.text);
    ApplyOpacity(text_gs);
    writer.WriteElement(begin);
    const int upem = font.GetUnitsPerEm() ? font.GetUnitsPerEm() : 1000;
    const double descent = font.GetType() == Font::e_Type3 ? 0 : std::fabs(font.GetDescent() / upem);
    Element& run = builder.CreateTextRunWithFont(caption.data(), static_cast<Int32>(caption.size()), font, size);
    run.SetTextMatrix(1, 0, 0, 1, box.x1 + box.Width() / 2 - block.Width() / 2,
                      box.y1 + box.Height() / 2 - (block.Height() / 2 - descent * size));
    writer.WriteElement(run);
    writer.WriteElement(builder.CreateTextEnd());

    SDF::Obj* stream = frame.Finish(box);
    SDF::PutMatrix(*stream, "Matrix", Common::Matrix2D::IdentityMatrix());
    SetTargetRect(Rect(box.x1 + dx, box.y1 + dy, box.x2 + dx, box.y2 + dy), target);
    RotateStampAppearance(*this, target, rotation);
}

}  // namespace kzr::PDF::Annots
