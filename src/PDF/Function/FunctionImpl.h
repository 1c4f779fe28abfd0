#pragma once
// kzr::PDF::FunctionImpl: the implementation behind every PDF function (a
// shared resource of its document, one per COS function object), and its
// factory. The kinds: Funct::Sampled (type 0), Exponential (2), Stitching
// (3), PostScript (4) and Identity (the name /Identity).
//
// Trust: the COS object is untrusted. Construction checks every count
// against FunctionLimits.h before allocating and fails with
// kzr::Common::Exception; a failed construction leaves nothing behind.
// Evaluation of identity, exponential, stitching and sampled functions never
// fails for a built function (a sampled function of more than 28 inputs
// aside); a PostScript program may fail at run time (too few operands), and
// stays usable.
//
// Implementations are immutable after construction except for the
// evaluation caches of sampled and long PostScript functions, which guard
// themselves; Eval may run on several threads at once.
#include <vector>

#include "Common/Types.h"
#include "SDF/SDFFwd.h"
#include "SDF/SharedResource.h"

namespace kzr::PDF {

class FunctionImpl : public SDF::SharedResource {
public:
    enum Type { e_sampled = 0, e_exponential = 2, e_stitching = 3, e_postscript = 4, e_identity = 5 };

    // The function of a COS object (a dictionary, a stream or the name
    // /Identity); owned by the caller until registered.
    static FunctionImpl* Create(SDF::Obj* obj);

    ~FunctionImpl() override;
    FunctionImpl(const FunctionImpl&) = delete;
    FunctionImpl& operator=(const FunctionImpl&) = delete;

    SDF::Obj* GetSDFObj() const override { return mp_obj; }
    SDF::SDFDoc* GetDoc() const override { return mp_doc; }

    virtual int GetType() const = 0;
    // Reads GetInputCount() inputs, writes GetOutputCount() outputs.
    virtual void Eval(const double* in, double* out) const = 0;

    Int32 GetInputCount() const noexcept { return m_input_sz; }
    Int32 GetOutputCount() const noexcept { return m_output_sz; }
    const std::vector<double>& GetDomain() const noexcept { return m_domain; }
    const std::vector<double>& GetRange() const noexcept { return m_range; }
    bool ClipsToRange() const noexcept { return m_clip_to_range; }

protected:
    // The common part: /Domain and /Range (nothing for a name).
    explicit FunctionImpl(SDF::Obj* obj);

    Int32 m_input_sz = 0;
    Int32 m_output_sz = 0;
    std::vector<double> m_domain;
    std::vector<double> m_range;
    bool m_clip_to_range = false;
    SDF::Obj* mp_obj;
    SDF::SDFDoc* mp_doc;
};

namespace Funct {

// out[0] = in[0].
class Identity : public FunctionImpl {
public:
    explicit Identity(SDF::Obj* name);
    int GetType() const override { return e_identity; }
    void Eval(const double* in, double* out) const override;
};

}  // namespace Funct
}  // namespace kzr::PDF
