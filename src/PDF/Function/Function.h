#pragma once
// kzr::PDF::Function: the handle through which every user holds a PDF
// function. Handles of one COS function object of a document share the one
// implementation registered with the document; a function object outside
// any document gets an implementation of its own, deleted with its last
// handle. Copies share the implementation.
//
// Construction fails with kzr::Common::Exception for a function object that
// does not build (FunctionImpl.h); nothing is registered then. The
// operations of an empty handle fail with "NULL Function".
#include "Common/Types.h"
#include "SDF/SDFFwd.h"
#include "SDF/SharedResource.h"

namespace kzr::PDF {

class FunctionImpl;

class Function : public SDF::ResourceHandle {
public:
    // An empty handle.
    Function() noexcept = default;
    // The function of obj; a null obj gives an empty handle.
    explicit Function(SDF::Obj* obj);
    Function(const Function&) = default;
    Function& operator=(const Function&) = default;
    ~Function() = default;

    // Null for an empty handle.
    FunctionImpl* GetImpl() const noexcept;

    Int32 GetInputCardinality() const;
    Int32 GetOutputCardinality() const;
    // GetInputCardinality() inputs; room for GetOutputCardinality() outputs.
    void Eval(const double* in, double* out) const;

private:
    // The implementation; an empty handle fails.
    FunctionImpl& Impl() const;
};

}  // namespace kzr::PDF
