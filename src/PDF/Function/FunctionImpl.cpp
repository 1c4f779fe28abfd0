/*
 * Picks and builds the implementation for a COS object and reads the part that the kinds share.
 * Create chooses the class from a name or the /FunctionType number, and the base constructor takes
 * the domain and range before the chosen class reads its own entries. A depth count per thread
 * covers the whole build, so a function nested in itself fails instead of recursing without end.
 */
#include "PDF/Function/FunctionImpl.h"

#include <cctype>
#include <cmath>
#include <string>

#include "PDF/Function/Exponential.h"
#include "PDF/Function/FunctionLimits.h"
#include "PDF/Function/FunctionReport.h"
#include "PDF/Function/PostScript.h"
#include "PDF/Function/Sampled.h"
#include "PDF/Function/Stitching.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {
namespace {

using namespace Funct;

// Builds nested inside one another on this thread (stitching subfunctions).
thread_local Int32 t_create_depth = 0;

// Counts one build for as long as it lives. The constructor throws before raising the count, and
// no destructor runs for an object whose constructor threw, so the count stays balanced.
class CreateDepth {
public:
    CreateDepth() {
        if (t_create_depth >= FunctionLimits::kMaxNesting) {
            FunctionFail(kFileFunctionImpl, __LINE__, "depth<kMaxNesting", "Create",
                         "Functions are nested too deeply (a function may contain itself).");
        }
        ++t_create_depth;
    }
    ~CreateDepth() { --t_create_depth; }
    CreateDepth(const CreateDepth&) = delete;
    CreateDepth& operator=(const CreateDepth&) = delete;
};

// The numbers of an array, in order; each element must be a number.
void ReadNumbers(SDF::Obj* arr, std::vector<double>& out) {
    const UInt32 n = arr->Size();
    out.reserve(n);
    for (UInt32 i = 0; i < n; ++i) out.push_back(arr->GetAt(i)->GetNumber());
}

}  // namespace

FunctionImpl::FunctionImpl(SDF::Obj* obj) : mp_obj(obj), mp_doc(obj ? obj->GetDoc() : nullptr) {
    // A name has no /Domain to read; Identity sets its own counts afterwards.
    if (!obj || obj->IsName()) return;
    SDF::Obj* domain = obj->Get(SDF::Name(SDF::BuiltinName::kDomain))->second;
    const UInt32 domain_sz = domain->Size();
    // Pairs are counted, so an odd number at the end adds no input: five numbers give two inputs.
    m_input_sz = static_cast<Int32>(domain_sz / 2 > 0x7FFFFFFF ? 0x7FFFFFFF : domain_sz / 2);
    KZR_FUNCT_VERIFY(kFileFunctionImpl, m_input_sz >= 0 && m_input_sz <= FunctionLimits::kMaxInputs,
                     "m_input_sz>=0 && m_input_sz<=1024", "FunctionImpl",
                     "Function has invalid number of inputs.");
    // Read after the count check, which bounds how much is reserved here.
    ReadNumbers(domain, m_domain);
    SDF::Obj* range = obj->FindObj(SDF::Name(SDF::BuiltinName::kRange));
    // The output count stays 0 here, for the derived class to settle or refuse.
    if (!range) return;
    m_clip_to_range = true;
    const UInt32 range_sz = range->Size();
    m_output_sz = static_cast<Int32>(range_sz / 2 > 0x7FFFFFFF ? 0x7FFFFFFF : range_sz / 2);
    KZR_FUNCT_VERIFY(kFileFunctionImpl, m_output_sz >= 0 && m_output_sz <= FunctionLimits::kMaxOutputs,
                     "m_output_sz>=0 && m_output_sz<=1024", "FunctionImpl",
                     "Function has invalid number of outputs.");
    ReadNumbers(range, m_range);
}

FunctionImpl::~FunctionImpl() = default;

FunctionImpl* FunctionImpl::Create(SDF::Obj* obj) {
    // Lives until Create returns, so functions built by the constructors called below count as
    // nested in this one.
    CreateDepth depth;
    if (!obj) FunctionFail(kFileFunctionImpl, __LINE__, "obj", "Create", "Unknown function type.");
    if (obj->IsName()) {
        std::string text = obj->GetName();
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (text != "identity") {
            FunctionFail(kFileFunctionImpl, __LINE__, "false", "Create", "Unknown function type.");
        }
        return new Identity(obj);
    }
    const double type = obj->Get(SDF::Name(SDF::BuiltinName::kFunctionType))->second->GetNumber();
    // Truncated towards zero: 2.9 is an exponential function.
    const double whole = type < 0 ? -std::floor(-type) : std::floor(type);
    // Truncation sends a fraction between -1 and 1 here as well, such as 0.7.
    if (whole == 0) return new Sampled(obj);
    if (whole == 2) return new Exponential(obj);
    if (whole == 3) return new Stitching(obj);
    if (whole == 4) return new PostScript(obj);
    FunctionFail(kFileFunctionImpl, __LINE__, "false", "Create", "Unknown function type.");
}

namespace Funct {

Identity::Identity(SDF::Obj* name) : FunctionImpl(name) {
    m_input_sz = 1;
    m_output_sz = 1;
}

void Identity::Eval(const double* in, double* out) const { out[0] = in[0]; }

}  // namespace Funct
}  // namespace kzr::PDF
