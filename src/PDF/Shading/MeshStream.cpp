/*
 * Turns a mesh shading dictionary into a MeshStreamFormat, and raw vertex samples into final
 * colours by means of it. ReadMeshStreamFormat checks in an order of need: the bit widths first,
 * as the scales divide by the largest sample, then the coordinate ranges, the colour space and the
 * functions, and last the colour ranges, whose expected number depends on both the space and the
 * functions. DecodeColor repeats none of these checks, so it needs a format that was read to the
 * end without a failure.
 */
#include "PDF/Shading/MeshStream.h"

#include <cmath>

#include "Common/Exception.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Shd {
namespace {

// Ceiling for the ranges counted in /Decode. A space with more components than this and no
// function is refused, because the clamped count stays below the needed one.
constexpr int kMaxColorRanges = 32;

[[noreturn]] void Fail(const MeshReportTexts& texts, int line, const char* condition, const char* message) {
    Common::ReportText({condition, line, texts.file, "Parse"}, message);
}

// A required integer key, truncated towards zero; huge or non-finite values
// come back as -1 so that the width checks refuse them.
int RequiredInt(SDF::Obj* dict, SDF::BuiltinName key) {
    const double value = dict->Get(SDF::Name(key))->second->GetNumber();
    // Written as a negated test so that NaN fails it too. The cast below is undefined for values
    // outside int, and -1 is in none of the width lists.
    if (!(value > -1e9 && value < 1e9)) return -1;
    return static_cast<int>(std::trunc(value));
}

// The widths PDF allows: anything else would make the scale divide by zero
// (width 0) or shift past 32 bits.
bool IsCoordinateWidth(int b) {
    return b == 1 || b == 2 || b == 4 || b == 8 || b == 12 || b == 16 || b == 24 || b == 32;
}
bool IsComponentWidth(int b) { return b == 1 || b == 2 || b == 4 || b == 8 || b == 12 || b == 16; }
bool IsFlagWidth(int b) { return b == 2 || b == 4 || b == 8; }

// The largest raw value of a width: 8 bits give 255. The 64-bit one keeps the shift defined for 32
// bits.
double MaxSample(int bits) { return static_cast<double>((UInt64{1} << bits) - 1); }

void CheckWidth(const MeshReportTexts& texts, int line, bool ok, const char* condition, const char* key) {
    if (ok) return;
    Common::Report({condition, line, texts.file, "Parse"}, "Invalid %s in type %d shading", key, texts.type);
}

}  // namespace

void ReadMeshStreamFormat(SDF::Obj* shading, const ColorSpace& cs, bool with_flags, const MeshReportTexts& texts,
                          MeshStreamFormat& out) {
    out.bits_per_coordinate = RequiredInt(shading, SDF::BuiltinName::kBitsPerCoordinate);
    out.bits_per_component = RequiredInt(shading, SDF::BuiltinName::kBitsPerComponent);
    // The 0 of the flagless form is no allowed flag width, hence the condition on the check
    // further down.
    out.bits_per_flag = with_flags ? RequiredInt(shading, SDF::BuiltinName::kBitsPerFlag) : 0;
    CheckWidth(texts, __LINE__, IsCoordinateWidth(out.bits_per_coordinate), "bc in {1,2,4,8,12,16,24,32}",
               "BitsPerCoordinate");
    CheckWidth(texts, __LINE__, IsComponentWidth(out.bits_per_component), "bp in {1,2,4,8,12,16}",
               "BitsPerComponent");
    if (with_flags) CheckWidth(texts, __LINE__, IsFlagWidth(out.bits_per_flag), "bf in {2,4,8}", "BitsPerFlag");

    SDF::Obj* decode = shading->Get(SDF::Name(SDF::BuiltinName::kDecode))->second;
    const UInt32 dec_sz = decode->IsArray() ? decode->Size() : 0;
    // Two coordinate ranges and at least one colour range make six numbers. The test also keeps
    // the unsigned dec_sz - 6 below from wrapping.
    if (!(decode->IsArray() && dec_sz >= 6)) Fail(texts, __LINE__, "dec->IsArray() && dec_sz>=6", texts.bad_decode);
    double d[4];
    for (int i = 0; i < 4; ++i) d[i] = decode->GetAt(static_cast<UInt32>(i))->GetNumber();
    const double coord_max = MaxSample(out.bits_per_coordinate);
    out.x_min = d[0];
    // Maps raw 0 to the lower bound and the largest sample to the upper: with 8 bits and a range
    // of 0 to 100 the scale is 100/255, so raw 255 decodes to 100.
    out.x_scale = (d[1] - d[0]) / coord_max;
    out.y_min = d[2];
    out.y_scale = (d[3] - d[2]) / coord_max;

    out.color_space = cs;
    out.indexed = cs.GetType() == ColorSpace::e_indexed;
    // An Indexed vertex carries one value, but its decoded colour has the components of the base
    // space.
    out.ncomp = out.indexed ? cs.GetBaseColorSpace().GetComponentNum() : cs.GetComponentNum();

    out.functions.clear();
    if (SDF::Obj* fn = shading->FindObj(SDF::Name(SDF::BuiltinName::kFunction))) {
        if (out.indexed) {
            Fail(texts, __LINE__, "!indexed_color",
                 "Indexed color space is not allowed if evaluation function is present");
        }
        // An array holds one single-output function per component; a lone function yields all
        // components at once. DecodeColor handles both forms with the same loop.
        if (fn->IsArray()) {
            for (UInt32 i = 0; i < fn->Size(); ++i) {
                Function f(fn->GetAt(i));
                if (!(f.GetInputCardinality() == 1 && f.GetOutputCardinality() == 1)) {
                    Fail(texts, __LINE__, "funct.GetInputCardinality() == 1 && funct.GetOutputCardinality() == 1",
                         texts.bad_function);
                }
                out.functions.push_back(f);
            }
            // One function per component: fewer would leave components
            // unset, more would write past the colour.
            if (static_cast<int>(out.functions.size()) != out.ncomp) {
                Fail(texts, __LINE__, "funct_num == cs.GetComponentNum()", texts.bad_function);
            }
        } else {
            Function f(fn);
            if (!(f.GetInputCardinality() == 1 && f.GetOutputCardinality() == cs.GetComponentNum())) {
                Fail(texts, __LINE__,
                     "funct.GetInputCardinality() == 1 && funct.GetOutputCardinality() == cs.GetComponentNum()",
                     texts.bad_function);
            }
            out.functions.push_back(f);
        }
    }

    // Colour values per vertex: one (a parameter or a palette index) or one
    // per component. A /Decode with fewer ranges would leave components
    // undecoded, one with more would read the stream out of step.
    int ranges = static_cast<int>((dec_sz - 6) / 2 + 1);
    // Ten numbers give (10 - 6) / 2 + 1 = 3 ranges, right for three components without a function;
    // with a function only six numbers pass.
    if (ranges > kMaxColorRanges) ranges = kMaxColorRanges;
    const int needed = (out.indexed || !out.functions.empty()) ? 1 : out.ncomp;
    if (ranges < needed) Fail(texts, __LINE__, "dec_sz >= 4 + 2*comps", texts.bad_decode);
    if (ranges != needed) Fail(texts, __LINE__, "comps==1", texts.invalid_parameter);
    const double color_max = MaxSample(out.bits_per_component);
    out.color_min.resize(static_cast<std::size_t>(needed));
    out.color_scale.resize(static_cast<std::size_t>(needed));
    // Colour ranges follow the four coordinate bounds, so value 1 takes entries 6 and 7.
    for (int i = 0; i < needed; ++i) {
        const double lo = decode->GetAt(static_cast<UInt32>(4 + 2 * i))->GetNumber();
        const double hi = decode->GetAt(static_cast<UInt32>(5 + 2 * i))->GetNumber();
        out.color_min[static_cast<std::size_t>(i)] = lo;
        out.color_scale[static_cast<std::size_t>(i)] = (hi - lo) / color_max;
    }
}

void MeshStreamFormat::DecodeColor(const UInt32* raw, Common::ColorComponents& out) const {
    out.SetCount(ncomp);
    for (int i = 0; i < ncomp; ++i) out[i] = 0.0;
    const double first = DecodeParameter(raw);
    if (indexed) {
        // The low 8 bits of the truncated index; an index above the
        // palette leaves the colour at zeros.
        double t = std::fmod(std::trunc(first), 256.0);
        // NaN would make the cast to UInt8 undefined. Negative indices wrap as low bits do: -3.7
        // truncates to -3 and becomes 253, while 300 becomes 44.
        if (std::isnan(t)) t = 0;
        if (t < 0) t += 256.0;
        color_space.GetBaseColor(static_cast<UInt8>(t), out);
        return;
    }
    if (functions.empty()) {
        for (int i = 0; i < ncomp; ++i) {
            out[i] = raw[i] * color_scale[static_cast<std::size_t>(i)] + color_min[static_cast<std::size_t>(i)];
        }
        return;
    }
    // Every function gets the same parameter. Function k writes from component k on, so a lone
    // function fills the whole colour from 0.
    for (std::size_t k = 0; k < functions.size(); ++k) functions[k].Eval(&first, out.GetData() + k);
}

}  // namespace kzr::PDF::Shd
