#include "PDF/Annots/Kinds.h"

#include <cmath>
#include <string>

#include "Common/ColorComponents.h"
#include "Common/EnumIDRegistry.h"
#include "Common/Matrix2D.h"
#include "Common/StringRef.h"
#include "Common/StartupConstants.h"
#include "PDF/Page.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"

namespace kzr::PDF::Annots {

namespace {

constexpr char kKindsFile[] = "PDF/Annots/Kinds";
// Side of the square a comment note that neither zooms nor rotates shows as.
constexpr double kFixedNoteSide = 20.0;

SDF::Obj* KindsEntry(const Annot& annot, const char* key) {
    return annot.GetSDFObj()->FindObj(SDF::Name(key));
}

Int32 KindsIconValue(EnumNameTable table, const char* name) { return GetEnumMapper(table).GetType(name); }

// A text with a NUL in it is no table name, though its C text could be.
Int32 KindsIconValue(EnumNameTable table, const std::string& text) {
    return KindsIconValue(table, text.find('\0') == std::string::npos ? text.c_str() : nullptr);
}

}  // namespace

void Markup::RefreshAppearanceImpl(const AppearanceRefreshOptions*) { CheckValid("RefreshAppearanceImpl"); }

void Screen::RefreshAppearanceImpl(const AppearanceRefreshOptions*) { CheckValid("RefreshAppearanceImpl"); }

bool RubberStamp::SupportsNonStandardRotation() const {
    CheckValid("SupportsNonStandardRotation");
    return true;
}

int Text::GetPageQuarterTurns() const {
    CheckValid(kKindsFile, "GetPageQuarterTurns");
    return Page::GetRotation(GetPage());
}

Square Square::Create(SDF::SDFDoc& doc, const Rect& rect) {
    Square square(Annot::Create(doc, e_Square, rect));
    square.SetColor(Common::ColorComponents(1.0, 0.0, 0.0, 0.0));
    return square;
}

int Text::GetIcon() const {
    CheckValid(kKindsFile, "GetIcon");
    SDF::Obj* name = KindsEntry(*this, "Name");
    if (name && name->IsName()) return KindsIconValue(EnumNameTable::kTextAnnotIcon, name->GetName());
    if (name && name->IsString()) {
        return KindsIconValue(EnumNameTable::kTextAnnotIcon, name->GetAsPDFText());
    }
    return e_Note;
}

const char* Caret::GetSymbol() const {
    CheckValid(kKindsFile, "GetSymbol");
    SDF::Obj* symbol = KindsEntry(*this, "Sy");
    return symbol ? symbol->GetName() : "None";
}

int Sound::GetIcon() const {
    CheckValid(kKindsFile, "GetIcon");
    SDF::Obj* name = KindsEntry(*this, "Name");
    if (!name) return e_Unknown;
    const StringRef text(name->GetName());
    if (text == StringRef("Speaker")) return e_Speaker;
    if (text == StringRef("Mic")) return e_Mic;
    return e_Unknown;
}

int FileAttachment::GetIcon() const {
    CheckValid(kKindsFile, "GetIcon");
    SDF::Obj* name = KindsEntry(*this, "Name");
    if (!name) return e_PushPin;
    return KindsIconValue(EnumNameTable::kFileAttachmentIcon, name->GetAsPDFText());
}

int RubberStamp::GetIcon() const {
    CheckValid(kKindsFile, "GetIcon");
    SDF::Obj* name = KindsEntry(*this, "Name");
    if (!name) return KindsIconValue(EnumNameTable::kRubberStamp, "Draft");
    return KindsIconValue(EnumNameTable::kRubberStamp, name->GetName());
}

const char* RubberStamp::GetIconName() const {
    CheckValid(kKindsFile, "GetIconName");
    SDF::Obj* name = KindsEntry(*this, "Name");
    return name ? name->GetName() : "Draft";
}

void RubberStamp::SetIcon(int icon) {
    CheckValid(kKindsFile, "SetIcon");
    SDF::PutName(*GetSDFObj(), "Name", GetEnumMapper(EnumNameTable::kRubberStamp).GetName(icon));
}

Rect GetAnnotDisplayRect(const Annot& annot, SDF::Obj* page) {
    const Rect rect = annot.GetRect();
    const double w = rect.Width();
    const double h = rect.Height();
    // A rectangle without a finite, non-zero size has no corner to pin the
    // square to.
    if (!std::isfinite(w) || !std::isfinite(h) || w == 0.0 || h == 0.0) return rect;
    if (annot.GetType() != 0 || !annot.GetFlag(Annot::e_no_zoom) || !annot.GetFlag(Annot::e_no_rotate)) return rect;
    if (Text(annot).GetIcon() != Text::e_Comment) return rect;

    const int turns = page ? Page::GetRotation(page) : 0;
    const Rect box = page ? Page::GetCropBox(page) : Rect(0, 0, 0, 0);
    const Common::Matrix2D to_display = Page::GetRotationMatrix(turns, true, box, 0);
    // The display has y growing downwards: the upper-left corner is the one
    // with the smallest display x and y.
    const double xs[4] = {rect.x1, rect.x2, rect.x2, rect.x1};
    const double ys[4] = {rect.y1, rect.y1, rect.y2, rect.y2};
    double left = 0.0, top = 0.0;
    for (int i = 0; i < 4; ++i) {
        double x = xs[i], y = ys[i];
        to_display.Mult(x, y);
        if (i == 0 || x < left) left = x;
        if (i == 0 || y < top) top = y;
    }
    const Common::Matrix2D to_page = to_display.Inverse();
    double x1 = left, y1 = top, x2 = left + kFixedNoteSide, y2 = top + kFixedNoteSide;
    to_page.Mult(x1, y1);
    to_page.Mult(x2, y2);
    Rect square(x1, y1, x2, y2);
    square.Normalize();
    return square;
}

}  // namespace kzr::PDF::Annots
