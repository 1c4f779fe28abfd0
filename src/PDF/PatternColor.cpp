/*
 * Sorts a pattern dictionary into one of four kinds when the value is built, and answers queries
 * from that kind. The constructor stores the kind and, for a shading pattern, builds its shading
 * at once. Tiling queries first check the stored kind, then read the borrowed dictionary afresh,
 * so later edits to its steps or box show while the kind stays as first read.
 */
#include "PDF/PatternColor.h"

#include <cmath>
#include <string>

#include "Common/Exception.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {
namespace {

constexpr char kFile[] = "PDF/PatternColor";

int Truncated(double value) {
    // Rounds toward zero: 2.9 gives 2 and -1.5 gives -1.
    const double t = value < 0 ? -std::floor(-value) : std::floor(value);
    // Kinds are small numbers: anything beyond int is just another kind.
    if (!(t >= -2147483648.0 && t <= 2147483647.0)) return -1;
    return static_cast<int>(t);
}

double RequiredNumber(SDF::Obj* dict, SDF::BuiltinName key) {
    return dict->Get(SDF::Name(key))->second->GetNumber();
}

int Classify(SDF::Obj* pattern) {
    if (!pattern) return IPatternColor::e_null;
    SDF::Obj* type = pattern->FindObj(SDF::Name(SDF::BuiltinName::kPatternType));
    if (!type) return IPatternColor::e_null;
    const int kind = Truncated(type->GetNumber());
    if (kind == 2) return IPatternColor::e_shading;
    if (kind != 1) return IPatternColor::e_null;
    // Read only for kind 1, so a shading pattern needs no paint type.
    const int paint = Truncated(RequiredNumber(pattern, SDF::BuiltinName::kPaintType));
    if (paint == 1) return IPatternColor::e_colored_tiling_pattern;
    if (paint == 2) return IPatternColor::e_uncolored_tiling_pattern;
    return IPatternColor::e_null;
}

[[noreturn]] void NotForThisType(const char* function, const char* condition) {
    const std::string message = std::string(function) + "() can't be applied to this type of pattern.";
    // The line reported is this one for every caller; function and condition tell the queries
    // apart.
    Common::ReportText({condition, __LINE__, kFile, function}, message.c_str());
}

}  // namespace

PatternColor::PatternColor(SDF::Obj* pattern, int displist_id)
    : mp_pattern(pattern), m_type(Classify(pattern)), m_displist_id(displist_id) {
    // The kind is e_shading only when pattern is non-null, so the dereference holds.
    if (m_type == e_shading) m_shading = Shading(pattern->Get(SDF::Name(SDF::BuiltinName::kShading))->second);
}

Common::Matrix2D PatternColor::GetMatrix() const {
    SDF::Obj* m = mp_pattern ? mp_pattern->FindObj(SDF::Name(SDF::BuiltinName::kMatrix)) : nullptr;
    if (!m) return Common::Matrix2D();
    double v[6];
    for (UInt32 i = 0; i < 6; ++i) v[i] = m->GetAt(i)->GetNumber();
    return Common::Matrix2D(v[0], v[1], v[2], v[3], v[4], v[5]);
}

Shading PatternColor::GetShading() const {
    if (m_type != e_shading) NotForThisType("GetShading", "m_type == e_shading");
    return m_shading;
}

void PatternColor::CheckTiling(const char* function) const {
    // A null pattern has kind e_null and fails here, before the callers dereference mp_pattern.
    if (m_type != e_colored_tiling_pattern && m_type != e_uncolored_tiling_pattern) {
        NotForThisType(function, "m_type == e_colored_tiling_pattern || m_type == e_uncolored_tiling_pattern");
    }
}

int PatternColor::GetTilingType() const {
    CheckTiling("GetTilingType");
    // A tiling type of 1 or 2 gives 0; a missing key fails instead of giving 0.
    return Truncated(RequiredNumber(mp_pattern, SDF::BuiltinName::kTilingType)) == 3 ? 2 : 0;
}

Rect PatternColor::GetBBox() const {
    CheckTiling("GetBBox");
    return Rect(mp_pattern->Get(SDF::Name(SDF::BuiltinName::kBBox))->second);
}

double PatternColor::GetXStep() const {
    CheckTiling("GetXStep");
    return RequiredNumber(mp_pattern, SDF::BuiltinName::kXStep);
}

double PatternColor::GetYStep() const {
    CheckTiling("GetYStep");
    return RequiredNumber(mp_pattern, SDF::BuiltinName::kYStep);
}

}  // namespace kzr::PDF
