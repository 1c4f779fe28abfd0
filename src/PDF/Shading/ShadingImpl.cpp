/*
 * Picks the class for a shading dictionary from its type number and answers questions about
 * shadings by reading the dictionary afresh at each call. The base class answers what applies to
 * every kind and makes the other operations fail, so a kind overrides just those it supports. For
 * types 1 to 3, construction loads the functions and checks their shape against the colour space;
 * Evaluate then relies on those checks when it writes through raw pointers. GetColor packs its
 * parameters into a fixed input array and passes it to Evaluate, while GetColors reproduces the
 * same component layout for many points at once.
 */
#include "PDF/Shading/ShadingImpl.h"

#include <cmath>
#include <string>

#include "PDF/Function/FunctionImpl.h"
#include "PDF/Function/PostScript.h"
#include "PDF/Shading/GouraudShading.h"
#include "PDF/Shading/PatchShading.h"
#include "PDF/Shading/ShadingLimits.h"
#include "PDF/Shading/ShadingReport.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Shd {
namespace {

// Being noreturn lets the non-void defaults below end without a return statement. The line number
// reported is the one in this helper, the same for every operation, so the function name is what
// tells failures apart.
[[noreturn]] void NotForThisType(const char* function) {
    const std::string message = std::string(function) + "() can't be applied to this shading type";
    ShadingFail(kFileShadingImpl, __LINE__, "false", function, message.c_str());
}

// A null result means the optional entry is absent, and callers here test for it. Entries that a
// kind cannot do without are fetched with Get instead.
SDF::Obj* Find(SDF::Obj* dict, SDF::BuiltinName key) { return dict->FindObj(SDF::Name(key)); }

// Element i of an optional array of numbers, or fallback when the array
// is absent.
double NumberAt(SDF::Obj* dict, SDF::BuiltinName key, UInt32 i, double fallback) {
    SDF::Obj* arr = Find(dict, key);
    return arr ? arr->GetAt(i)->GetNumber() : fallback;
}

bool BoolAt(SDF::Obj* dict, SDF::BuiltinName key, UInt32 i) {
    SDF::Obj* arr = Find(dict, key);
    return arr ? arr->GetAt(i)->GetBool() : false;
}

// Rounds towards zero by flooring the magnitude: 1.9 gives 1 and -1.5 gives -1, where a plain
// floor would give -2.
double Truncated(double value) { return value < 0 ? -std::floor(-value) : std::floor(value); }

constexpr char kBadFunction[] = "Bad Function entry in shading";

}  // namespace

// ---------------------------------------------------------------------------
// Base

ShadingImpl::ShadingImpl(SDF::Obj* obj) : mp_obj(obj), mp_doc(obj ? obj->GetDoc() : nullptr) {}

ShadingImpl::~ShadingImpl() = default;

ShadingImpl* ShadingImpl::Create(SDF::Obj* obj) {
    KZR_SHD_VERIFY(kFileShadingImpl, obj != nullptr, "obj", "Create", "Unknown shading type.");
    // The number stays a double and is compared as one, so a value too large for an int, or a NaN,
    // matches no case and reaches the failure at the end instead of an undefined conversion. A
    // value of 2.7 selects the axial kind. These numbers are one higher than the Type codes: type
    // 2 here is e_axial_shading, which is 1.
    const double type = Truncated(obj->Get(SDF::Name(SDF::BuiltinName::kShadingType))->second->GetNumber());
    if (type == 1) return new FunctionShading(obj);
    if (type == 2) return new AxialShading(obj);
    if (type == 3) return new RadialShading(obj);
    // Types 4 and 5 share one class, and the flag is all that tells them apart at construction.
    if (type == 4) return new GouraudShading(obj, false);
    if (type == 5) return new GouraudShading(obj, true);
    if (type == 6) return new CoonsShading(obj);
    if (type == 7) return new TensorShading(obj);
    ShadingFail(kFileShadingImpl, __LINE__, "false", "Create", "Unknown shading type.");
}

bool ShadingImpl::HasBBox() const { return Find(mp_obj, SDF::BuiltinName::kBBox) != nullptr; }

SDF::Rect ShadingImpl::GetBBox() const {
    SDF::Rect r;
    if (SDF::Obj* box = Find(mp_obj, SDF::BuiltinName::kBBox)) r.Attach(box);
    return r;
}

bool ShadingImpl::HasBackground() const { return Find(mp_obj, SDF::BuiltinName::kBackground) != nullptr; }

Common::ColorComponents ShadingImpl::GetBackground() const {
    Common::ColorComponents out;
    SDF::Obj* bg = Find(mp_obj, SDF::BuiltinName::kBackground);
    if (!bg) return out;
    const UInt32 num_components = bg->Size();
    const ColorSpace cs = GetColorSpace();
    // The count must match exactly: three numbers in a four-component space fail here rather than
    // leave a component without a value.
    KZR_SHD_VERIFY(kFileShadingImpl, num_components == static_cast<UInt32>(cs.GetComponentNum()),
                   "num_components == GetBaseColorSpace().GetComponentNum()", "GetBackground",
                   "Invalid background color in shading dictionary");
    out.SetCount(static_cast<int>(num_components));
    for (UInt32 i = 0; i < num_components; ++i) out.Set(static_cast<int>(i), bg->GetAt(i)->GetNumber());
    return out;
}

bool ShadingImpl::GetAntiAlias() const {
    SDF::Obj* aa = Find(mp_obj, SDF::BuiltinName::kAntiAlias);
    return aa ? aa->GetBool() : false;
}

// Defaults for operations that only some kinds have. A new kind that forgets an override still
// compiles and fails when the operation is called.
double ShadingImpl::GetParamStart() const { NotForThisType("GetParamStart"); }
double ShadingImpl::GetParamEnd() const { NotForThisType("GetParamEnd"); }
bool ShadingImpl::IsExtendStart() const { NotForThisType("IsExtendStart"); }
bool ShadingImpl::IsExtendEnd() const { NotForThisType("IsExtendEnd"); }
void ShadingImpl::GetColor(double, Common::ColorComponents&) const { NotForThisType("GetColor"); }
void ShadingImpl::GetCoords(double&, double&, double&, double&) const { NotForThisType("GetCoords"); }
void ShadingImpl::GetCoords(double&, double&, double&, double&, double&, double&) const {
    NotForThisType("GetCoords");
}
void ShadingImpl::GetDomain(double&, double&, double&, double&) const { NotForThisType("GetDomain"); }
Common::Matrix2D ShadingImpl::GetMatrix() const { NotForThisType("GetMatrix"); }
void ShadingImpl::GetColor(double, double, Common::ColorComponents&) const { NotForThisType("GetColor"); }
GouraudMesh ShadingImpl::GetGouraudMesh() { NotForThisType("GetGouraudMesh"); }
void ShadingImpl::GetGouraudMeshes(std::vector<GouraudMesh>&, const Common::Matrix2D&, const SDF::Rect&, bool,
                                   double) {
    NotForThisType("GetGouraudMeshes");
}

ColorSpace ShadingImpl::GetColorSpace() const {
    // The space built from the dictionary is returned without being stored in m_cs. This method
    // therefore writes no member, and concurrent calls need no lock for it.
    if (!m_cs.IsEmpty()) return m_cs;
    return ColorSpace(mp_obj->Get(SDF::Name(SDF::BuiltinName::kColorSpace))->second);
}

// ---------------------------------------------------------------------------
// Types 1 to 3

FunctionalShading::FunctionalShading(SDF::Obj* obj, int inputs) : ShadingImpl(obj) {
    SDF::Obj* fn = obj->Get(SDF::Name(SDF::BuiltinName::kFunction))->second;
    // The resolved object only decides between the array and the single-function form; a single
    // function is still built from the entry as it was found.
    SDF::Obj* resolved = fn->Resolve(true);
    // This already works during construction, because the base constructor has stored mp_obj and
    // m_cs is still empty, so the space comes from the dictionary.
    const int components = GetColorSpace().GetComponentNum();
    if (resolved && resolved->IsArray()) {
        // One function per component, one output each: a function of more
        // outputs would write past its component, too few functions would
        // leave components a conversion reads unset.
        const UInt32 n = resolved->Size();
        // The count is checked before it sizes the vector. A space of three components needs
        // exactly three functions here, and an array of one function fits only a one-component
        // space.
        KZR_SHD_VERIFY(kFileShadingImpl, n >= 1 && n <= ShadingLimits::kMaxFunctions && n == UInt32(components),
                       "count == cs.GetComponentNum()", "Shading", kBadFunction);
        m_functions.reserve(n);
        for (UInt32 i = 0; i < n; ++i) {
            m_functions.emplace_back(resolved->GetAt(i));
            const Function& f = m_functions.back();
            KZR_SHD_VERIFY(kFileShadingImpl, f.GetInputCardinality() == inputs && f.GetOutputCardinality() == 1,
                           "funct.GetInputCardinality() == inputs && funct.GetOutputCardinality() == 1", "Shading",
                           kBadFunction);
        }
    } else {
        m_functions.emplace_back(fn);
        const Function& f = m_functions.back();
        // Extra outputs are accepted because Evaluate sizes the colour by the function's own
        // output count: four outputs over a three-component space write four values into room for
        // four.
        KZR_SHD_VERIFY(kFileShadingImpl,
                       f.GetInputCardinality() == inputs && f.GetOutputCardinality() >= components,
                       "funct.GetInputCardinality() == inputs && funct.GetOutputCardinality() >= cs.GetComponentNum()",
                       "Shading", kBadFunction);
    }
}

void FunctionalShading::Evaluate(const double* in, Common::ColorComponents& out) const {
    // A vector of one covers both the single function and the array of one. The colour must get
    // its size before the call, since the function writes through the bare data pointer.
    if (m_functions.size() == 1) {
        const Function& f = m_functions.front();
        out.SetCount(f.GetOutputCardinality());
        f.Eval(in, out.GetData());
        return;
    }
    out.SetCount(static_cast<int>(m_functions.size()));
    // Function i writes one value at slot i. The constructor's demand for a single output is what
    // keeps the last function from writing past the end.
    for (size_t i = 0; i < m_functions.size(); ++i) m_functions[i].Eval(in, out.GetData() + i);
}

FunctionShading::FunctionShading(SDF::Obj* obj) : FunctionalShading(obj, 2) {}
FunctionShading::~FunctionShading() = default;

void FunctionShading::GetDomain(double& x0, double& x1, double& y0, double& y1) const {
    // The order is both x limits, then both y limits, not two corner points: an array of 0 2 0 5
    // gives x from 0 to 2 and y from 0 to 5.
    x0 = NumberAt(mp_obj, SDF::BuiltinName::kDomain, 0, 0.0);
    x1 = NumberAt(mp_obj, SDF::BuiltinName::kDomain, 1, 1.0);
    y0 = NumberAt(mp_obj, SDF::BuiltinName::kDomain, 2, 0.0);
    y1 = NumberAt(mp_obj, SDF::BuiltinName::kDomain, 3, 1.0);
}

Common::Matrix2D FunctionShading::GetMatrix() const {
    SDF::Obj* m = Find(mp_obj, SDF::BuiltinName::kMatrix);
    if (!m) return Common::Matrix2D();
    double v[6];
    for (UInt32 i = 0; i < 6; ++i) v[i] = m->GetAt(i)->GetNumber();
    return Common::Matrix2D(v[0], v[1], v[2], v[3], v[4], v[5]);
}

void FunctionShading::GetColor(double x, double y, Common::ColorComponents& out) const {
    // The constructor insists on two inputs, so the third slot is padding that keeps the array at
    // the common length.
    const double in[ShadingLimits::kEvalInputs] = {x, y, 0.0};
    Evaluate(in, out);
}

Int32 FunctionShading::GetColorCount() const {
    // Has to agree with the count Evaluate sets, because callers use it to lay out the buffer they
    // give to GetColors.
    return m_functions.size() == 1 ? m_functions.front().GetOutputCardinality() : static_cast<Int32>(m_functions.size());
}

bool FunctionShading::GetColors(UInt32 count, const double* points, double* out, UInt32 stride) const {
    // Evaluate's layout: the one function's outputs in order, or function
    // i's output as component i.
    for (size_t i = 0; i < m_functions.size(); ++i) {
        const FunctionImpl* impl = m_functions[i].GetImpl();
        // The type test must come before the static_cast below, which checks nothing itself. A
        // later function may fail this test after earlier ones have already filled their
        // components.
        if (!impl || impl->GetType() != FunctionImpl::e_postscript) return false;
        // Starting at out + i interleaves the components: with a stride of 4, function 1 puts its
        // value for point 2 at index 1 + 2 * 4 = 9.
        if (!static_cast<const Funct::PostScript*>(impl)->EvalSpan(count, points, 2, out + i, stride)) return false;
    }
    return true;
}

double ParametricShading::GetParamStart() const { return NumberAt(mp_obj, SDF::BuiltinName::kDomain, 0, 0.0); }
double ParametricShading::GetParamEnd() const { return NumberAt(mp_obj, SDF::BuiltinName::kDomain, 1, 1.0); }
bool ParametricShading::IsExtendStart() const { return BoolAt(mp_obj, SDF::BuiltinName::kExtend, 0); }
bool ParametricShading::IsExtendEnd() const { return BoolAt(mp_obj, SDF::BuiltinName::kExtend, 1); }

void ParametricShading::GetColor(double t, Common::ColorComponents& out) const {
    // Only the first slot carries the parameter, matching the single input the constructor demands
    // of each function.
    const double in[ShadingLimits::kEvalInputs] = {t, 0.0, 0.0};
    Evaluate(in, out);
}

AxialShading::AxialShading(SDF::Obj* obj) : ParametricShading(obj) {}
AxialShading::~AxialShading() = default;

void AxialShading::GetCoords(double& x0, double& y0, double& x1, double& y1) const {
    SDF::Obj* c = mp_obj->Get(SDF::Name(SDF::BuiltinName::kCoords))->second;
    x0 = c->GetAt(0)->GetNumber();
    y0 = c->GetAt(1)->GetNumber();
    x1 = c->GetAt(2)->GetNumber();
    y1 = c->GetAt(3)->GetNumber();
}

RadialShading::RadialShading(SDF::Obj* obj) : ParametricShading(obj) {}
RadialShading::~RadialShading() = default;

void RadialShading::GetCoords(double& x0, double& y0, double& r0, double& x1, double& y1, double& r1) const {
    // Each radius follows its own centre, so the second circle starts at element 3, whereas the
    // second point of an axial shading starts at element 2.
    SDF::Obj* c = mp_obj->Get(SDF::Name(SDF::BuiltinName::kCoords))->second;
    x0 = c->GetAt(0)->GetNumber();
    y0 = c->GetAt(1)->GetNumber();
    r0 = c->GetAt(2)->GetNumber();
    x1 = c->GetAt(3)->GetNumber();
    y1 = c->GetAt(4)->GetNumber();
    r1 = c->GetAt(5)->GetNumber();
}

}  // namespace kzr::PDF::Shd
