// The border of an annotation in its two forms (/BS and /Border) and its
// rotation (/MK /R of widgets and screens, /Rotate of the other kinds).
#include "PDF/Annot.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Common/Exception.h"
#include "PDF/AnnotsUtil.h"
#include "PDF/PDFLimits.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"

namespace kzr::PDF {

namespace {

const char* const kStyleNames[] = {"S", "D", "B", "I", "U"};

bool KeepsRotationInMK(int type) { return type == Annot::e_Widget || type == Annot::e_Screen; }

// The entries of a dash array as numbers, at most kMaxBorderDashEntries of
// them (a longer array is cut with a warning). Entries that are not numbers
// fail in the object layer.
std::vector<double> ReadBorderDashNumbers(SDF::Obj& array) {
    const UInt32 size = array.Size();
    const UInt32 n = size < kMaxBorderDashEntries ? size : kMaxBorderDashEntries;
    if (size > n) {
        KZR_WARN("size <= kMaxBorderDashEntries", "Dash array of %u entries read as its first %u", size, n);
    }
    std::vector<double> numbers;
    numbers.reserve(n);
    for (UInt32 i = 0; i < n; ++i) numbers.push_back(array.GetAt(i)->GetNumber());
    return numbers;
}

// A dash pattern must be finite, none of it negative and not all of it 0:
// no such pattern can be drawn, and a dasher stepping by lengths of 0 or of
// NaN never ends. Such a list is dropped (a solid border) with a warning.
bool BorderDashDrawable(const std::vector<double>& dash) {
    bool some_length = false;
    for (double v : dash) {
        if (!std::isfinite(v) || v < 0) return false;
        some_length = some_length || v > 0;
    }
    return some_length;
}

}  // namespace

BorderStyle Annot::GetBorderStyle() const {
    CheckValid("GetBorderStyle");
    BorderStyle bs;
    SDF::Obj* border = mp_annot->FindObj(SDF::Name("Border"));
    const bool border_array = border && border->IsArray();
    const UInt32 border_size = border_array ? border->Size() : 0;
    if (border_size >= 1) {
        bs.m_horizontal_radius = border->GetAt(0)->GetNumber();
        if (border_size >= 2) bs.m_vertical_radius = border->GetAt(1)->GetNumber();
    }
    SDF::Obj* dict = mp_annot->FindObj(SDF::Name("BS"));
    if (dict && dict->IsDict()) {
        bs.m_from_bs = true;
        SDF::Obj* w = dict->FindObj(SDF::Name("W"));
        bs.m_width = w && w->IsNumber() ? w->GetNumber() : 1.0;
        SDF::Obj* d = dict->FindObj(SDF::Name("D"));
        if (d && d->IsArray()) {
            bs.m_dash = ReadBorderDashNumbers(*d);
            if (!bs.m_dash.empty() && !BorderDashDrawable(bs.m_dash)) {
                KZR_WARN("BorderDashDrawable(bs.m_dash)", "Dash array that cannot be drawn ignored");
                bs.m_dash.clear();
            }
        }
        SDF::Obj* s = dict->FindObj(SDF::Name("S"));
        if (s && s->IsName()) {
            for (int i = 1; i < 5; ++i) {
                if (std::strcmp(s->GetName(), kStyleNames[i]) == 0) bs.m_style = static_cast<BorderStyle::Style>(i);
            }
        }
        return bs;
    }
    if (border_size < 3) return bs;
    bs.m_width = border->GetAt(2)->GetNumber();
    if (border_size == 3) return bs;
    SDF::Obj* dash = border->GetAt(3);
    if (dash && dash->IsArray()) {
        // Only the lengths above 0 count here; none of them makes no border.
        const std::vector<double> read = ReadBorderDashNumbers(*dash);
        for (double v : read) {
            if (v > 0) bs.m_dash.push_back(v);
        }
        if (!read.empty() && bs.m_dash.empty()) bs.m_width = 0.0;
        if (!BorderDashDrawable(bs.m_dash)) {
            if (!bs.m_dash.empty()) {
                KZR_WARN("BorderDashDrawable(bs.m_dash)", "Dash array that cannot be drawn ignored");
            }
            bs.m_dash.clear();
        }
    } else {
        bs.m_width = 0.0;
    }
    return bs;
}

void Annot::SetBorderStyle(const BorderStyle& bs) {
    CheckValid("SetBorderStyle");
    SDF::Obj* border = SDF::PutArray(*mp_annot, "Border");
    SDF::PushBackNumber(*border, bs.m_horizontal_radius);
    SDF::PushBackNumber(*border, bs.m_vertical_radius);
    SDF::PushBackNumber(*border, bs.m_width);
    if (!bs.m_dash.empty()) {
        SDF::Obj* dash = SDF::PushBackArray(*border);
        for (double v : bs.m_dash) SDF::PushBackNumber(*dash, v);
    }
    SDF::Obj* dict = SDF::PutDict(*mp_annot, "BS");
    SDF::PutName(*dict, "Type", "Border");
    SDF::PutNumberByName(*dict, "W", bs.m_width);
    const int style = bs.m_style;
    SDF::PutName(*dict, "S", style >= 0 && style <= 4 ? kStyleNames[style] : "S");
    if (!bs.m_dash.empty()) {
        SDF::Obj* dash = SDF::PutArray(*dict, "D");
        for (double v : bs.m_dash) SDF::PushBackNumber(*dash, v);
    }
}

double Annot::GetRotationInternal() const {
    CheckValid("GetRotationInternal");
    if (KeepsRotationInMK(GetType())) {
        SDF::Obj* mk = Annots::GetMKDict(mp_annot, false);
        if (!mk) return 0.0;
        SDF::Obj* r = mk->FindObj(SDF::Name("R"));
        return r ? r->GetNumber() : 0.0;
    }
    SDF::Obj* rotate = mp_annot->FindObj(SDF::Name("Rotate"));
    return rotate ? rotate->GetNumber() : 0.0;
}

int Annot::GetRotation() const {
    CheckValid("GetRotation");
    const double r = std::nearbyint(GetRotationInternal());
    // Only quarter turns are rotations of an annotation; anything else,
    // NaN and values beyond every integer included, is none.
    if (!(std::fabs(r) <= 2147483647.0) || std::fmod(r, 90.0) != 0.0) {
        Common::Warn({"false", __LINE__, "PDF/Annot", "GetRotation"}, "Rotation is not a multiple of 90");
        return 0;
    }
    return static_cast<int>(r);
}

void Annot::SetRotation(double angle) {
    CheckValid("SetRotation");
    SDF::Obj* holder = mp_annot;
    const char* key = "Rotate";
    if (KeepsRotationInMK(GetType())) {
        holder = Annots::GetMKDict(mp_annot, true);
        key = "R";
    }
    if (angle == 0.0) {
        holder->Erase(SDF::Name(key));
    } else {
        SDF::PutNumberByName(*holder, key, angle);
    }
}

}  // namespace kzr::PDF
