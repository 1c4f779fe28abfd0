// Fuzz target for the JSON reader of worker values (WorkerVar::FromJson) and
// for building COS objects from what it reads (the object factory, then the
// objects back to worker values).
// Contract: FromJson returns for every input (no exception, no sanitizer
// report); a failed parse gives the whole input as a string value; the
// object conversions return or throw kzr::Common::Exception (caught here).
// Time and memory are linear in the input size: nesting lives on the
// reader's heap stack, and the conversions stop at the nesting bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Common/Exception.h"
#include "Common/WorkerVar.h"
#include "SDF/Obj.h"
#include "SDF/ObjWorkerVar.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kzr::WorkerVar;
    if (size > (1u << 20)) return 0;
    const kzr::StringRef text(reinterpret_cast<const char*>(data), static_cast<kzr::UInt32>(size));
    kzr::Int32 offset = -1;
    const char* message = nullptr;
    const WorkerVar value = WorkerVar::FromJson(text, &offset, &message);
    if (message && (!value.IsString() || value.AsStringRef() != text)) std::abort();
    if (message && (offset < 0 || static_cast<std::size_t>(offset) > size)) std::abort();
    if (!value.IsString() && !value.IsDict() && !value.IsArray()) std::abort();

    // Walk everything that was read, without recursion.
    std::vector<const WorkerVar*> pending{&value};
    std::size_t nodes = 0;
    while (!pending.empty()) {
        const WorkerVar* v = pending.back();
        pending.pop_back();
        ++nodes;
        for (kzr::UInt32 i = 0; i < v->Size(); ++i) pending.push_back(&v->At(i));
        for (const auto& entry : v->DictRange()) pending.push_back(&entry.second);
    }
    if (nodes > size + 1) std::abort();  // every value takes at least one byte

    try {
        std::unique_ptr<kzr::SDF::Obj> obj;
        kzr::SDF::Indirect* existing = nullptr;
        kzr::SDF::ObjFromWorkerVar(value, nullptr, obj, existing);
        if (obj) {
            WorkerVar back;
            kzr::SDF::WorkerVarOptions options;
            options.m_plain_names = size % 2;
            obj->ToWorkerVar(back, &options);
            obj->GetHash();
        }
    } catch (const kzr::Common::Exception&) {
    }
    return 0;
}
