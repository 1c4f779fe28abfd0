#include "PDF/Function/Function.h"

#include <memory>

#include "Common/Exception.h"
#include "PDF/Function/FunctionImpl.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

Function::Function(SDF::Obj* obj) {
    if (!obj) return;
    AttachRegistered(obj);
    if (Get()) {
        // The registry does not say what kind of resource it holds: an object
        // used both as a function and as something else gets a function of
        // its own rather than a resource of another class.
        if (dynamic_cast<FunctionImpl*>(Get())) return;
        Release();
        std::unique_ptr<FunctionImpl> impl(FunctionImpl::Create(obj));
        OwnAlone(impl.release());
        return;
    }
    std::unique_ptr<FunctionImpl> impl(FunctionImpl::Create(obj));
    if (Register(impl.get())) {
        impl.release();
    } else {
        OwnAlone(impl.release());
    }
}

FunctionImpl* Function::GetImpl() const noexcept { return static_cast<FunctionImpl*>(Get()); }

FunctionImpl& Function::Impl() const {
    FunctionImpl* impl = GetImpl();
    if (impl == nullptr) Common::ReportText(KZR_SITE("GetImpl()", KZR_FUNCTION), "NULL Function");
    return *impl;
}

Int32 Function::GetInputCardinality() const { return Impl().GetInputCount(); }

Int32 Function::GetOutputCardinality() const { return Impl().GetOutputCount(); }

void Function::Eval(const double* in, double* out) const { Impl().Eval(in, out); }

}  // namespace kzr::PDF
