/*
 * Judges pairs of annotation entries by one rule for each key. Most value rules resolve both
 * entries and go through RuleWithDefault, which hands two present values to one test and a lone
 * value to a test for that key's default. The dictionary rules fetch their own entries because
 * their answers rest on several keys: the border rules weigh /BS against /Border, and the geometry
 * rules first work out how far /Rect moved. No state is kept between calls, so the rules may run
 * in any order. The two sides are not interchangeable: CompareRichText, CompareColorValues and
 * CompareOptions treat a as the document's side and b as the imported one.
 */
#include "PDF/Annots/XFDFEntryRules.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/FloatCompare.h"
#include "Common/StartupConstants.h"
#include "Common/UString.h"
#include "Common/XMLUtils.h"
#include "PDF/Annots/FieldCompare.h"
#include "PDF/Annots/WidgetOnState.h"
#include "PDF/Annots/XFDFCompare.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Field.h"
#include "SDF/AnnotDataHelpers.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

using Common::ColorComponents;
using SDF::Obj;

namespace {

// The default tests of missing entries are exact, unlike value equality.
constexpr double kDefaultEpsilon = 0.000001;
// Applied after conversion to RGB. One step of an 8-bit component is about 0.0039, so colours one
// step apart agree, while two steps (about 0.0078) differ.
constexpr double kColorEpsilon = 0.005;

// The caller must have tested i against the size. A free item comes back as null, like a missing
// entry.
Obj* RuleItem(Obj* array, UInt32 i) { return MergeValue(array->GetAt(i)); }
// Null and other kinds count as size 0, so one size test also settles that the object is an array.
UInt32 RuleArraySize(Obj* obj) { return obj && obj->IsArray() ? obj->Size() : 0; }
bool RuleIsNumber(Obj* obj) { return obj && obj->IsNumber(); }
bool RuleIsName(Obj* obj, const char* name) { return obj && obj->IsName() && std::strcmp(obj->GetName(), name) == 0; }

// Item i of an array as a number; false when it is no number.
bool RuleNumberAt(Obj* array, UInt32 i, double& out) {
    Obj* item = RuleItem(array, i);
    if (!RuleIsNumber(item)) return false;
    out = item->GetNumber();
    return true;
}

UString RuleText(Obj* str) {
    UString text;
    str->GetAsPDFText(text);
    return text;
}

// Both present: both(a, b); one present: missing(that one); neither: true.
bool RuleWithDefault(Obj* a, Obj* b, bool (*both)(Obj*, Obj*), bool (*missing)(Obj*)) {
    // Resolving comes first so that a reference to a free object counts as missing and reaches the
    // default test instead of both.
    a = MergeValue(a);
    b = MergeValue(b);
    if (a && b) return both(a, b);
    // With /Q 0 on one side and no /Q on the other, missing gets the 0 and decides whether it is
    // the default. It does not learn which side the value came from.
    if (a || b) return missing(a ? a : b);
    return true;
}

bool RuleDeep(Obj* a, Obj* b) { return MergeDeepEqual(a, b); }
bool RuleTextBoth(Obj* a, Obj* b) { return CompareText(a, b); }
// For entries without a default: a lone value is a difference whatever it holds.
bool RuleNever(Obj*) { return false; }
bool RuleEmptyText(Obj* x) { return IsEmptyText(x); }
bool RuleEmptyValue(Obj* x) { return IsEmptyValue(x); }
bool RuleEmptyArray(Obj* x) { return IsEmptyArray(x); }

std::string LineEndsNormalised(std::string text) {
    NormalizeLineEnds(text);
    return text;
}

// The first "?>" and what comes before it, then every namespace and xfa:
// attribute of the first tag (each up to its value's closing quotation
// mark). One pass per prefix, so a head of many attributes stays linear.
void StripForeignBodyHead(std::string& s) {
    const std::string::size_type decl = s.find("?>");
    if (decl != std::string::npos) s.erase(0, decl + 2);
    // e marks the end of the first tag. Without a ">" it is clamped to the length, so the
    // arithmetic on it below stays valid.
    std::string::size_type e = std::min(s.find('>'), s.size());
    for (const char* prefix : {" xmlns", " xfa:"}) {
        std::string out;
        std::string::size_type i = 0;
        std::string::size_type removed = 0;
        for (;;) {
            const std::string::size_type at = s.find(prefix, i);
            // A match at or past e belongs to the text or to a later tag and must stay.
            if (at == std::string::npos || at >= e) break;
            const std::string::size_type q1 = s.find('"', at);
            const std::string::size_type q2 = q1 == std::string::npos ? q1 : s.find('"', q1 + 1);
            // The cut runs from the blank before the name through the closing quotation mark:
            // <body xmlns="u" style="s"> loses positions 5 to 14 and becomes <body style="s">.
            // Without a second mark everything to the end goes.
            const std::string::size_type stop = q2 == std::string::npos ? s.size() : q2 + 1;
            out.append(s, i, at - i);
            removed += stop - at;
            i = stop;
            // A value that runs past the tag's end leaves nothing of the tag.
            if (stop > e) break;
        }
        out.append(s, i, std::string::npos);
        // The next prefix searches the shortened text, so the tag's end moves left by what was
        // cut; in the example above from 25 to 15. A cut that ran past the tag could exceed e,
        // hence the floor of 0.
        e = e > removed ? e - removed : 0;
        s.swap(out);
    }
}

// "<p></p>" becomes "<p/>": a start tag directly followed by its end tag.
std::string CollapseEmptyElements(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    std::string::size_type i = 0;
    for (;;) {
        const std::string::size_type k = s.find("></", i);
        if (k == std::string::npos) break;
        // In "<b/></p>" the tag before "</" is already closed by itself, so the two are not a
        // pair.
        bool collapse = !(k > 0 && s[k - 1] == '/');
        const std::string::size_type lt = s.rfind('<', k);
        // In "</b></p>" the ">" ends an end tag, not a start tag. Reading lt + 1 stays in range
        // because s[k] is ">", so lt lies before k.
        if (lt != std::string::npos && s[lt + 1] == '/') collapse = false;
        const std::string::size_type gt = collapse ? s.find('>', k + 3) : std::string::npos;
        if (gt == std::string::npos) {
            // Copies up to and including the ">" and goes on behind it, so the search always
            // advances even when nothing is collapsed.
            out.append(s, i, k + 1 - i);
            i = k + 1;
            continue;
        }
        // For "<p></p>x", k is 2 and gt is 6: "<p" is copied, "/>" added, and the scan resumes at
        // the "x".
        out.append(s, i, k - i);
        out += "/>";
        i = gt + 1;
    }
    out.append(s, i, std::string::npos);
    return out;
}

// Collapsing must run before unescaping: a "<" in the text is still "&lt;" then and cannot be
// mistaken for the start of a tag.
std::string RichTextStyle(std::string s) {
    s = XMLUnescape(CollapseEmptyElements(s));
    NormalizeLineEnds(s);
    return s;
}

// The border style of a /BS: B, I, U or D, else S.
std::string RuleBorderStyle(Obj* bs) {
    // A null bs gives a null entry, so a missing /BS reads as S, as does a name outside the four.
    Obj* s = MergeEntry(bs, "S");
    if (s && s->IsName()) {
        const char* n = s->GetName();
        for (const char* style : {"B", "I", "U", "D"}) {
            if (std::strcmp(n, style) == 0) return n;
        }
    }
    return "S";
}

// The width is 1 when /BS or its /W is missing, or when /W is no number.
double RuleBorderWidth(Obj* bs) {
    Obj* w = MergeEntry(bs, "W");
    return RuleIsNumber(w) ? w->GetNumber() : 1.0;
}

// A missing dash array equals [] and [3].
bool IsDefaultDash(Obj* d) {
    if (!d || !d->IsArray()) return false;
    if (d->Size() == 0) return true;
    double v = 0;
    return d->Size() == 1 && RuleNumberAt(d, 0, v) && ApproximatelyEqual(v, 3.0);
}

// Exactly four numbers are required. On false, v may be partly filled and must not be used.
bool RuleFourNumbers(Obj* array, double v[4]) {
    if (RuleArraySize(array) != 4) return false;
    for (UInt32 i = 0; i < 4; ++i) {
        if (!RuleNumberAt(array, i, v[i])) return false;
    }
    return true;
}

// How far b's /Rect moved from a's, by the first corners as stored.
void RectOffset(Obj* a, Obj* b, double& dx, double& dy) {
    double ra[4];
    double rb[4];
    // The offset stays 0 unless both rectangles are readable, so the geometry must then match
    // without any shift.
    dx = dy = 0;
    if (RuleFourNumbers(MergeEntry(a, "Rect"), ra) && RuleFourNumbers(MergeEntry(b, "Rect"), rb)) {
        // From [10 10 50 50] to [15 12 55 52] the offset is dx 5, dy 2.
        dx = rb[0] - ra[0];
        dy = rb[1] - ra[1];
    }
}

bool ShiftedEqual(Obj* x, Obj* y, double dx, double dy) {
    if (!x || !y) return !x && !y;
    // Equal coordinates are enough only while the rectangle stood still. If it moved and the
    // points did not, the shape has changed within it, and the loop below finds that.
    if (MergeDeepEqual(x, y) && std::fabs(dx) < kMergeNumberTolerance && std::fabs(dy) < kMergeNumberTolerance) {
        return true;
    }
    // Items are read as x, y pairs, so an odd size is refused; this keeps i + 1 in range.
    if (!x->IsArray() || !y->IsArray() || x->Size() != y->Size() || x->Size() % 2 != 0) return false;
    for (UInt32 i = 0; i < x->Size(); i += 2) {
        double x0, x1, y0, y1;
        if (!RuleNumberAt(x, i, x0) || !RuleNumberAt(x, i + 1, x1) || !RuleNumberAt(y, i, y0) || !RuleNumberAt(y, i + 1, y1)) {
            return false;
        }
        // With an offset of 5 and 2, the point (12, 20) must appear as (17, 22). Written as a
        // negated "less than", the test also counts a NaN as different.
        if (!(std::fabs(x0 + dx - y0) < kMergeNumberTolerance && std::fabs(x1 + dy - y1) < kMergeNumberTolerance)) {
            return false;
        }
    }
    return true;
}

bool ShiftedEntry(Obj* a, Obj* b, const char* key) {
    double dx, dy;
    RectOffset(a, b, dx, dy);
    return ShiftedEqual(MergeEntry(a, key), MergeEntry(b, key), dx, dy);
}

}  // namespace

// Views -----------------------------------------------------------------------

std::string XmlTextOf(Obj* obj) {
    obj = MergeValue(obj);
    return obj && obj->IsString() ? XMLEscape(RuleText(obj)) : std::string();
}

std::string TextOrNameOf(Obj* obj) {
    obj = MergeValue(obj);
    if (obj && obj->IsName()) return obj->GetName();
    return XmlTextOf(obj);
}

bool IsEmptyArray(Obj* obj) {
    obj = MergeValue(obj);
    return obj && obj->IsArray() && obj->Size() == 0;
}

// Value rules -------------------------------------------------------------------

bool CompareQuadding(Obj* a, Obj* b) {
    // A lone /Q is cut to a whole number, so 0.9 still passes for the default 0. Two present
    // values are compared uncut.
    return RuleWithDefault(a, b, RuleDeep, [](Obj* x) { return RuleIsNumber(x) && std::trunc(x->GetNumber()) == 0; });
}

bool CompareOpen(Obj* a, Obj* b) {
    return RuleWithDefault(a, b, RuleDeep, [](Obj* x) { return x->IsBool() && !x->GetBool(); });
}

bool CompareRotate(Obj* a, Obj* b) {
    return RuleWithDefault(a, b, RuleDeep, [](Obj* x) { return RuleIsNumber(x) && std::fabs(x->GetNumber()) < kDefaultEpsilon; });
}

bool CompareOpacity(Obj* a, Obj* b) {
    return RuleWithDefault(a, b, RuleDeep,
                       [](Obj* x) { return RuleIsNumber(x) && std::fabs(x->GetNumber() - 1.0) < kDefaultEpsilon; });
}

bool CompareText(Obj* a, Obj* b) {
    a = MergeValue(a);
    b = MergeValue(b);
    if (!a || !b) return !a && !b;
    if (!a->IsString() || !b->IsString()) return MergeDeepEqual(a, b);
    // Equal texts are settled before the costlier escaping; what remains may still agree once line
    // ends are normalised.
    if (RuleText(a) == RuleText(b)) return true;
    return LineEndsNormalised(XmlTextOf(a)) == LineEndsNormalised(XmlTextOf(b));
}

bool CompareContents(Obj* a, Obj* b) { return RuleWithDefault(a, b, RuleTextBoth, RuleEmptyText); }
bool CompareOptionalText(Obj* a, Obj* b) { return RuleWithDefault(a, b, RuleTextBoth, RuleEmptyValue); }
// Unlike the contents, a lone title is a difference even when it is empty.
bool CompareTitle(Obj* a, Obj* b) { return RuleWithDefault(a, b, RuleTextBoth, RuleNever); }

bool CompareRichText(Obj* a, Obj* b) {
    a = MergeValue(a);
    b = MergeValue(b);
    if (!a || !b) return !a && !b;
    if (!a->IsString() || !b->IsString()) return MergeDeepEqual(a, b);
    const UString ta = RuleText(a);
    const UString tb = RuleText(b);
    if (ta == tb) return true;
    std::string sa = ConvertUStringToUTF8(ta);
    std::string sb = ConvertUStringToUTF8(tb);
    const std::size_t head = std::strlen(kRichTextBodyPrefix);
    // Both conditions are needed: b carries our writer's head and a mentions xfa:spec. Then a
    // loses its foreign attributes and b's long head shrinks to "<body", so the two first tags can
    // be compared. A text shorter than the prefix simply compares as unequal.
    if (sb.compare(0, head, kRichTextBodyPrefix) == 0 && sa.find("xfa:spec") != std::string::npos) {
        StripForeignBodyHead(sa);
        sb.replace(0, head, "<body");
    }
    return EqualMarkup(RichTextStyle(sa), RichTextStyle(sb));
}

bool CompareLineEndings(Obj* a, Obj* b) {
    a = MergeValue(a);
    b = MergeValue(b);
    if (a && b) {
        // Only item 0 is compared here, so [/None /Circle] equals [/None /Square].
        if (RuleArraySize(a) >= 2 && RuleArraySize(b) >= 2) return MergeDeepEqual(RuleItem(a, 0), RuleItem(b, 0));
        // A single name in b is held against the first item of a's array: [/Circle /None] agrees
        // with /Circle.
        if (RuleArraySize(a) >= 1 && b->IsName()) return MergeDeepEqual(RuleItem(a, 0), b);
        return MergeDeepEqual(a, b);
    }
    Obj* x = a ? a : b;
    if (!x) return true;
    if (RuleIsName(x, "None")) return true;
    // A lone array must have None at both ends, so [/None /Circle] against no entry is a
    // difference.
    return RuleArraySize(x) >= 2 && RuleIsName(RuleItem(x, 0), "None") && RuleIsName(RuleItem(x, 1), "None");
}

bool CompareOptionalArray(Obj* a, Obj* b) { return RuleWithDefault(a, b, RuleDeep, RuleEmptyArray); }

bool CompareRectDifferences(Obj* a, Obj* b) {
    return RuleWithDefault(a, b, RuleDeep, [](Obj* x) {
        double v[4];
        if (!RuleFourNumbers(x, v)) return false;
        for (double d : v) {
            if (!(std::fabs(d) < kDefaultEpsilon)) return false;
        }
        return true;
    });
}

bool CompareColor(Obj* a, Obj* b) { return RuleWithDefault(a, b, CompareColorValues, RuleEmptyArray); }

bool CompareAppearanceCharacteristics(Obj* a, Obj* b) {
    a = MergeValue(a);
    b = MergeValue(b);
    // Two present dictionaries are needed to find a difference; a side without /MK agrees with
    // whatever the other holds.
    if (!a || !b) return true;
    for (const char* key : {"BC", "BG"}) {
        // A lone colour agrees only as an empty array, which stands for no colour.
        if (!RuleWithDefault(MergeEntry(a, key), MergeEntry(b, key), CompareColorValues, RuleEmptyArray)) return false;
    }
    for (const char* key : {"CA", "RC", "AC"}) {
        if (!RuleWithDefault(MergeEntry(a, key), MergeEntry(b, key), RuleDeep, RuleEmptyText)) return false;
    }
    return true;
}

bool ComparePresence(Obj* a, Obj* b) { return RuleWithDefault(a, b, RuleDeep, RuleNever); }

bool CompareColorValues(Obj* a, Obj* b) {
    a = MergeValue(a);
    b = MergeValue(b);
    if (MergeDeepEqual(a, b)) return true;
    // From here on b is taken as RGB and must have three items, while a may be in another colour
    // space; swapping the arguments can change the answer.
    if (!a || !a->IsArray() || RuleArraySize(b) != 3) return false;
    double target[3];
    for (UInt32 i = 0; i < 3; ++i) {
        if (!RuleNumberAt(b, i, target[i])) return false;
    }
    const UInt32 n = a->Size();
    double in[4] = {0, 0, 0, 0};
    for (UInt32 i = 0; i < n && i < 4; ++i) {
        // Only the four-item case uses in[3]. With five or more items the fourth is passed over
        // and need not be a number.
        if ((n != 4 && i == 3) || RuleNumberAt(a, i, in[i])) continue;
        return false;
    }
    ColorComponents rgb;
    // Gray [0.5] becomes (0.5, 0.5, 0.5) and so agrees with [0.502 0.5 0.5], being 0.002 off.
    if (n == 1) {
        ColorSpace::CreateDeviceGray().Convert2RGB(ColorComponents(in[0], 0, 0, 0), rgb);
    } else if (n == 4) {
        ColorSpace::CreateDeviceCMYK().Convert2RGB(ColorComponents(in[0], in[1], in[2], in[3]), rgb);
    } else if (n >= 3) {
        SDF::ColorPtFromArray(rgb, *a);
    } else {
        // An array of two items, or of none, fits none of the conversions.
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (!(std::fabs(rgb[i] - target[i]) < kColorEpsilon)) return false;
    }
    return true;
}

bool CompareRGBColor(const ColorComponents& value, const ColorSpace& cs, const ColorComponents& target) {
    ColorComponents rgb;
    // Without a usable space rgb stays at zero, so the value agrees with a black target.
    if (!cs.IsEmpty() && cs.GetComponentNum() >= 1) cs.Convert2RGB(value, rgb);
    for (int i = 0; i < 3; ++i) {
        if (!(std::fabs(rgb[i] - target[i]) < kMergeNumberTolerance)) return false;
    }
    return true;
}

// Dictionary rules ----------------------------------------------------------------

bool CompareBorderStyle(Obj* a, Obj* b) {
    Obj* p = MergeEntry(a, "BS");
    Obj* q = MergeEntry(b, "BS");
    // The /Border rule decides for a side that has only /Border.
    if ((!p && MergeEntry(a, "Border")) || (!q && MergeEntry(b, "Border"))) return true;
    // A missing /BS reads as width 1 and style S, so it equals a /BS that spells these out.
    if (!(std::fabs(RuleBorderWidth(p) - RuleBorderWidth(q)) < kMergeNumberTolerance)) return false;
    if (RuleBorderStyle(p) != RuleBorderStyle(q)) return false;
    Obj* da = MergeEntry(p, "D");
    Obj* db = MergeEntry(q, "D");
    // The dash array counts whatever the style is. One side with /D [3] agrees with a side without
    // /D; one with /D [5] does not.
    if (da && db) return MergeDeepEqual(da, db);
    if (da || db) return IsDefaultDash(da ? da : db);
    return true;
}

bool CompareBorderEffect(Obj* a, Obj* b) {
    Obj* p = MergeEntry(a, "BE");
    Obj* q = MergeEntry(b, "BE");
    Obj* r = MergeEntry(a, "BS");
    if (!p || !q) {
        Obj* x = p ? p : q;
        if (!x) return true;
        Obj* s = MergeEntry(x, "S");
        // A lone effect agrees when it is a dictionary whose style is S or missing; its intensity
        // is not looked at.
        return x->IsDict() && (!s || RuleIsName(s, "S"));
    }
    Obj* ia = MergeEntry(p, "I");
    Obj* ib = MergeEntry(q, "I");
    // An /I on one side alone is a difference, because a null never equals an object.
    if ((ia || ib) && !MergeDeepEqual(ia, ib)) return false;
    Obj* u = MergeEntry(p, "S");
    Obj* w = MergeEntry(q, "S");
    if (!u) return !w;
    // When a's /BS has a style other than S, b may lack the effect's style. This must come before
    // the last comparison, where a null w would differ from u.
    if (r && RuleBorderStyle(r) != "S" && !w) return true;
    return MergeDeepEqual(u, w);
}

bool CompareBorder(Obj* a, Obj* b) {
    Obj* p = MergeEntry(a, "Border");
    Obj* q = MergeEntry(b, "Border");
    Obj* r = MergeEntry(a, "BS");
    Obj* s = MergeEntry(b, "BS");
    // With /BS on both sides CompareBorderStyle decides, and /Border has no say.
    if (r && s) return true;
    if (r || s) {
        Obj* bs = r ? r : s;
        Obj* border = r ? q : p;
        Obj* style = MergeEntry(bs, "S");
        // One side has /BS, the other at most a /Border, which is compared by width alone, so a
        // style name not starting with S is a difference.
        if (style && style->IsName() && style->GetName()[0] != 'S') return false;
        double border_width = 1.0;
        // No /Border, or one with fewer than three items, means width 1. So /W 2 agrees with [0 0
        // 2], and a /BS without /W agrees with no /Border.
        if (RuleArraySize(border) >= 3 && !RuleNumberAt(border, 2, border_width)) border_width = 1.0;
        return std::fabs(RuleBorderWidth(bs) - border_width) < kDefaultEpsilon;
    }
    // Item 2 is the width; corner radii and dashes do not count, so [0 0 1] equals [5 5 1].
    if (p && q) return RuleArraySize(p) >= 3 && RuleArraySize(q) >= 3 && MergeDeepEqual(RuleItem(p, 2), RuleItem(q, 2));
    Obj* x = p ? p : q;
    if (!x) return true;
    double v[3];
    // A lone /Border is the default only with exactly three numbers and width 1; a fourth item,
    // the dash array, makes it a difference.
    if (RuleArraySize(x) != 3) return false;
    for (UInt32 i = 0; i < 3; ++i) {
        if (!RuleNumberAt(x, i, v[i])) return false;
    }
    return ApproximatelyEqual(v[2], 1.0);
}

bool CompareRect(Obj* a, Obj* b) {
    Obj* ra = MergeEntry(a, "Rect");
    Obj* rb = MergeEntry(b, "Rect");
    // There is no default rectangle, so two missing ones differ as well.
    if (!ra || !rb) return false;
    if (MergeDeepEqual(ra, rb)) return true;
    double va[4];
    double vb[4];
    if (!RuleFourNumbers(ra, va) || !RuleFourNumbers(rb, vb)) return false;
    // Absolute values, because the corners may be stored in either order. [10 10 50 30] and [60 40
    // 100 60] are both 40 by 20 and agree.
    const double wa = std::fabs(va[2] - va[0]);
    const double ha = std::fabs(va[3] - va[1]);
    const double wb = std::fabs(vb[2] - vb[0]);
    const double hb = std::fabs(vb[3] - vb[1]);
    return std::fabs(wa - wb) < kMergeNumberTolerance && std::fabs(ha - hb) < kMergeNumberTolerance;
}

bool CompareLineCoords(Obj* a, Obj* b) { return ShiftedEntry(a, b, "L"); }
bool CompareVertices(Obj* a, Obj* b) { return ShiftedEntry(a, b, "Vertices"); }

bool CompareInkList(Obj* a, Obj* b) {
    Obj* x = MergeEntry(a, "InkList");
    Obj* y = MergeEntry(b, "InkList");
    if (!x || !y) return !x && !y;
    if (!x->IsArray() || !y->IsArray()) return MergeDeepEqual(x, y);
    if (x->Size() != y->Size()) return false;
    double dx, dy;
    // One offset serves all strokes: they must move together with the rectangle, and a stroke that
    // moved by itself is a difference.
    RectOffset(a, b, dx, dy);
    for (UInt32 i = 0; i < x->Size(); ++i) {
        if (!ShiftedEqual(RuleItem(x, i), RuleItem(y, i), dx, dy)) return false;
    }
    return true;
}

bool CompareOptions(Obj* a, Obj* b) {
    Obj* opts_a = MergeValue(Field(a).GetOpt());
    Obj* opts_b = MergeEntry(b, "Opt");
    // A missing option list equals an empty one, on either side.
    if (!opts_b) return !opts_a || IsEmptyArray(opts_a);
    if (!opts_a) return IsEmptyArray(opts_b);
    if (!opts_a->IsArray()) return false;
    // A /Opt of b that is no array is treated like a missing one.
    if (!opts_b->IsArray()) return IsEmptyArray(opts_a);
    if (opts_a->Size() != opts_b->Size()) return false;
    for (UInt32 i = 0; i < opts_a->Size(); ++i) {
        Obj* x = RuleItem(opts_a, i);
        Obj* y = RuleItem(opts_b, i);
        if (x && y && x->IsArray() && y->IsString()) {
            if (x->Size() != 2) return false;
            for (UInt32 k = 0; k < 2; ++k) {
                Obj* part = RuleItem(x, k);
                // Both parts must equal the string or be empty: [(One) (One)] and [() (One)] agree
                // with (One), but [(1) (One)] does not, since its export value would be lost.
                if (!MergeDeepEqual(part, y) && !IsEmptyText(part)) return false;
            }
        } else if (!MergeDeepEqual(x, y)) {
            return false;
        }
    }
    return true;
}

bool CompareWidgetOnState(Obj* a, Obj* b) {
    // Without /AP the document's widget has no appearance states to take a name from, so the rule
    // finds no difference.
    if (!MergeEntry(a, "AP")) return true;
    return GetOnStateName(a) == GetImportedOnState(b, false);
}

}  // namespace kzr::PDF
