/*
 * Reads and writes the basic entries of an annotation dictionary: subtype, rectangle, flags,
 * colour and opacity. Nothing is cached, so a value set through one handle is seen at once by
 * another handle on the same dictionary. Reading methods replace missing entries with defaults,
 * and rectangle changes pass through SetRect, which normalises before storing. The target variants
 * divert the rectangle to an object of another document, leaving the annotation's own one
 * untouched.
 */
#include "PDF/Annot.h"

#include <cmath>

#include "Common/Exception.h"
#include "Common/StartupConstants.h"
#include "PDF/Color/ComponentColorSpaces.h"
#include "PDF/DocSupport.h"
#include "PDF/Page.h"
#include "SDF/Array.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"

namespace kzr::PDF {

namespace {

// Resolves the object before looking, and gives null rather than failing when it is missing or is
// neither a dictionary nor a stream.
SDF::Obj* Entry(SDF::Obj* dict, const char* key) {
    SDF::Obj* value = dict ? dict->Resolve(true) : nullptr;
    return value && (value->IsDict() || value->IsStream()) ? value->FindObj(SDF::Name(key)) : nullptr;
}

// /F truncated toward zero, its low 32 bits; a value out of every integer
// range (NaN, infinities) carries no bits.
UInt32 FlagBits(double value) {
    if (!std::isfinite(value)) return 0;
    // Reduces the value modulo 2^32 before the cast, because casting a double outside the range of
    // UInt32 is undefined. -1 becomes 4294967295, all bits set; 4294967300.7 becomes 4.
    const double t = std::trunc(value);
    double low = std::fmod(t, 4294967296.0);
    if (low < 0) low += 4294967296.0;
    return static_cast<UInt32>(low);
}

// The key to read the colour from. A redaction falls back to C when OC is missing or no array.
const char* ColorKey(const Annot& annot, SDF::Obj* dict) {
    if (annot.GetType() == Annot::e_Redact) {
        SDF::Obj* oc = dict->FindObj(SDF::Name("OC"));
        if (oc && oc->IsArray()) return "OC";
    }
    return "C";
}

}  // namespace

void Annot::CheckValid(const char* file, const char* function) const {
    if (!IsValid()) Common::ReportText({"this->IsValid()", __LINE__, file, function}, "Operation on invalid object");
}

bool Annot::IsValid() const {
    if (!mp_annot) return false;
    // A free entry is ruled out before the object is resolved.
    if (mp_annot->IsIndirect() && mp_annot->IsFree()) return false;
    SDF::Obj* dict = ResolvedObj(mp_annot);
    return dict && dict->IsDict();
}

int Annot::GetType() const {
    CheckValid("GetType");
    SDF::Obj* subtype = mp_annot->FindObj(SDF::Name("Subtype"));
    if (!subtype) return e_Unknown;
    Int32 value = e_Unknown;
    // FindValue works on the registered annotation names; the range test after it keeps other
    // values from leaving as a Type.
    if (!GetEnumNames(EnumNameTable::kAnnotationType).FindValue(StringRef(subtype->GetName()), value)) {
        return e_Unknown;
    }
    return value >= e_Text && value <= e_Unknown ? value : e_Unknown;
}

// Rectangle ---------------------------------------------------------------------

Rect Annot::GetUnnormalizedRect() const {
    CheckValid("GetUnnormalizedRect");
    SDF::Obj* array = mp_annot->FindObj(SDF::Name("Rect"));
    if (array && array->IsArray() && array->Size() == 4) {
        Rect rect(array);
        // NaN or infinite coordinates would spread into every size and
        // matrix derived from the rectangle: such a /Rect counts as malformed.
        if (rect.IsFinite()) return rect;
    }
    return Rect(-1, -1, -1, -1);
}

Rect Annot::GetRect() const {
    CheckValid("GetRect");
    Rect rect = GetUnnormalizedRect();
    rect.Normalize();
    return rect;
}

void Annot::SetRect(const Rect& rect) {
    CheckValid("SetRect");
    // Copies just the four coordinates, so normalising works on a local rectangle and the caller's
    // stays as it was.
    Rect r(rect.x1, rect.y1, rect.x2, rect.y2);
    r.Normalize();
    SDF::PutRect(*mp_annot, "Rect", r.x1, r.y1, r.x2, r.y2);
}

bool Annot::HasValidRect() const {
    CheckValid("HasValidRect");
    SDF::Obj* rect = mp_annot->FindObj(SDF::Name("Rect"));
    return rect && rect->IsArray() && rect->Size() > 3;
}

void Annot::ChangeRectImpl(const Rect& rect) {
    CheckValid("ChangeRectImpl");
    SetRect(rect);
}

void Annot::IncludeRectImpl(const Rect& rect) {
    CheckValid("IncludeRectImpl");
    const Rect old = GetRect();
    Rect grown = old;
    grown.Union(rect);
    // Writes only on a real change, so including a rectangle that already lies inside leaves the
    // dictionary unmodified.
    if (!grown.ApproxEquals(old)) SetRect(grown);
}

// Moves just the edges the point lies beyond: (10, 10, 20, 20) with the point (25, 5) becomes (10,
// 5, 25, 20).
void Annot::IncludePointImpl(const Point& p) {
    CheckValid("IncludePointImpl");
    Rect r = GetRect();
    if (p.x > r.x2) r.x2 = p.x;
    if (p.y > r.y2) r.y2 = p.y;
    if (r.x1 > p.x) r.x1 = p.x;
    if (r.y1 > p.y) r.y1 = p.y;
    SetRect(r);
}

void Annot::SetTargetRect(const Rect& rect, SDF::Obj* target) {
    CheckValid("SetTargetRect");
    // Without a target, or with one in the annotation's own document, the annotation's Rect is
    // what changes.
    if (!target || target->GetDoc() == mp_annot->GetDoc()) {
        SetRect(rect);
        return;
    }
    if (rect.ApproxEquals(GetRect())) return;
    SDF::PutRect(*target, "AnnotBBox", rect.x1, rect.y1, rect.x2, rect.y2);
}

Rect Annot::GetTargetRect(SDF::Obj* target) const {
    CheckValid("GetTargetRect");
    // Mirrors SetTargetRect: AnnotBBox is consulted only for a target of another document, and
    // Rect serves when the target has none.
    if (target && target->GetDoc() != mp_annot->GetDoc()) {
        if (SDF::Obj* box = target->FindObj(SDF::Name("AnnotBBox"))) return Rect(box);
    }
    return GetRect();
}

Rect Annot::GetTargetUnnormalizedRect(SDF::Obj* target) const {
    CheckValid("GetTargetUnnormalizedRect");
    if (target && target->GetDoc() != mp_annot->GetDoc()) {
        if (SDF::Obj* box = target->FindObj(SDF::Name("AnnotBBox"))) return Rect(box);
    }
    return GetUnnormalizedRect();
}

// Scales each axis separately. From (10, 10, 20, 30) to (0, 0, 100, 100), the point (15, 10) gives
// x = 5 * 100 / 10 = 50 and y = 0.
Point MapPointBetweenRects(const Point& p, const Rect& from, const Rect& to) {
    // A degenerate from has no relative position: every point maps to the
    // corner of to instead of dividing by zero.
    const double fw = from.Width();
    const double fh = from.Height();
    const double x = fw != 0.0 ? to.x1 + (p.x - from.x1) * to.Width() / fw : to.x1;
    const double y = fh != 0.0 ? to.y1 + (p.y - from.y1) * to.Height() / fh : to.y1;
    return Point(x, y);
}

Rect Annot::GetDisplayRect(SDF::Obj* page) const {
    Rect rect = GetRect();
    // Counts quarter turns, not degrees; without a page the annotation is taken as unrotated.
    const int turns = page ? Page::GetRotation(page) : 0;
    if (!(GetFlags() & (1 << e_no_rotate)) || turns == 0) return rect;
    // Turn the rectangle about its upper-left corner (x1, y2) by the page's
    // quarter turns, counter-clockwise, which undoes the clockwise display
    // rotation of the page.
    const double w = rect.Width();
    const double h = rect.Height();
    const double x = rect.x1;
    const double y = rect.y2;
    switch (turns) {
        // Width and height swap for odd turns. For (100, 200, 150, 220) the corner is (100, 220),
        // w is 50 and h is 20: one turn gives (100, 220, 120, 270), two give (50, 220, 100, 240),
        // three give (80, 170, 100, 220).
        case 1: return Rect(x, y, x + h, y + w);
        case 2: return Rect(x - w, y, x, y + h);
        default: return Rect(x - h, y - w, x, y);
    }
}

bool Annot::SupportsNonStandardRotation() const {
    CheckValid("SupportsNonStandardRotation");
    return false;
}

void Annot::RefreshAppearanceImpl(const AppearanceRefreshOptions*) { CheckValid("RefreshAppearanceImpl"); }

// Flags, colour, opacity ------------------------------------------------------------

int Annot::GetFlags() const {
    // A missing handle or an F that is not a number gives 0 here, whereas GetFlag reads F as a
    // number without that test.
    SDF::Obj* flags = Entry(mp_annot, "F");
    if (!flags || !flags->IsNumber()) return 0;
    return static_cast<int>(FlagBits(flags->GetNumber()));
}

bool Annot::GetFlag(int flag) const {
    CheckValid("GetFlag");
    // Keeps the shift below within 0 to 9, the bits that have a name.
    if (!(flag >= e_invisible && flag <= e_locked_contents)) {
        Common::ReportText({"flag>=e_invisible && flag<=e_locked_contents", __LINE__, "PDF/Annot", "GetFlag"},
                           "Enum value out of range");
    }
    SDF::Obj* flags = mp_annot->FindObj(SDF::Name("F"));
    if (!flags) return false;
    return (FlagBits(flags->GetNumber()) >> flag) & 1u;
}

void Annot::SetFlag(int flag, bool value) {
    CheckValid("SetFlag");
    // Only 32 bits exist; a bit number past them changes nothing.
    SDF::Obj* flags = mp_annot->FindObj(SDF::Name("F"));
    UInt32 bits = flags ? FlagBits(flags->GetNumber()) : 0;
    if (flag >= 0 && flag < 32) {
        // With F = 4, setting e_hidden (bit 1) uses the mask 2 and stores 6; clearing it again
        // stores 4. The other bits are kept.
        const UInt32 mask = UInt32(1) << flag;
        bits = value ? (bits | mask) : (bits & ~mask);
    }
    SDF::PutNumberByName(*mp_annot, "F", static_cast<double>(bits));
}

// Components beyond count keep the value the caller gave them, so color must be initialised
// beforehand.
void ReadColorComponents(SDF::Obj* array, Common::ColorComponents& color, int& count) {
    const UInt32 size = array->Size();
    // The value holds four components: longer arrays give their first four.
    const UInt32 n = size < 4 ? size : 4;
    count = static_cast<int>(n);
    for (UInt32 i = 0; i < n; ++i) color.Set(static_cast<int>(i), array->GetAt(i)->GetNumber());
}

Common::ColorComponents Annot::GetColor() const {
    CheckValid("GetColor");
    SDF::Obj* array = mp_annot->FindObj(SDF::Name(ColorKey(*this, mp_annot)));
    // The fourth component is 1 only in this default; a colour read from a shorter array leaves
    // its unused components at 0.
    if (!array || !array->IsArray() || array->Size() == 0) return Common::ColorComponents(0, 0, 0, 1);
    Common::ColorComponents color(0, 0, 0, 0);
    int count = 0;
    ReadColorComponents(array, color, count);
    return color;
}

Common::ColorComponents Annot::GetColorAsRGB() const {
    CheckValid("GetColorAsRGB");
    const int count = GetColorCompNum();
    Common::ColorComponents rgb(0, 0, 0, 0);
    // Returns before a colour space is chosen, since no components means there is nothing to
    // convert.
    if (count == 0) return rgb;
    DeviceColorSpaceForComponents(count).Convert2RGB(GetColor(), rgb);
    return rgb;
}

int Annot::GetColorCompNum() const {
    CheckValid("GetColorCompNum");
    SDF::Obj* array = mp_annot->FindObj(SDF::Name(ColorKey(*this, mp_annot)));
    if (!array || !array->IsArray()) return 0;
    const UInt32 size = array->Size();
    return size < 4 ? static_cast<int>(size) : 4;
}

void Annot::SetColor(const Common::ColorComponents& color) {
    CheckValid("SetColor");
    // Chosen by type alone, not by ColorKey, which would answer C for a redaction that has no OC
    // yet. Once OC is written, the reading methods find it and prefer it.
    const char* key = GetType() == e_Redact ? "OC" : "C";
    SDF::Obj* array = mp_annot->FindObj(SDF::Name(key));
    if (!array) array = SDF::PutArray(*mp_annot, key);
    while (array->Size() > 3) array->EraseAt(array->Size() - 1);
    while (array->Size() < 3) SDF::PushBackNumber(*array, 0.0);
    // The loops above leave exactly three entries, so the indexes 0 to 2 exist.
    for (UInt32 i = 0; i < 3; ++i) array->GetAt(i)->SetNumber(color.Get(static_cast<int>(i)));
}

int Annot::GetBlendMode() const {
    CheckValid("GetBlendMode");
    return 1;
}

double Annot::GetStrokeOpacity() const {
    CheckValid("GetStrokeOpacity");
    SDF::Obj* ca = mp_annot->FindObj(SDF::Name("CA"));
    return ca ? ca->GetNumber() : 1.0;
}

// Without a "ca" entry this also changes what GetFillOpacity returns, because that falls back to
// CA.
void Annot::SetStrokeOpacity(double opacity) {
    CheckValid("SetStrokeOpacity");
    SDF::PutNumberByName(*mp_annot, "CA", opacity);
}

// The two keys differ only in case and are separate entries. With CA = 0.5 and no "ca", the fill
// opacity is 0.5.
double Annot::GetFillOpacity() const {
    CheckValid("GetFillOpacity");
    if (SDF::Obj* ca = mp_annot->FindObj(SDF::Name("ca"))) return ca->GetNumber();
    if (SDF::Obj* ca = mp_annot->FindObj(SDF::Name("CA"))) return ca->GetNumber();
    return 1.0;
}

// Leaves CA alone; from here on the fill opacity no longer follows the stroke opacity.
void Annot::SetFillOpacity(double opacity) {
    CheckValid("SetFillOpacity");
    SDF::PutNumberByName(*mp_annot, "ca", opacity);
}

}  // namespace kzr::PDF
