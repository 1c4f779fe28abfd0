// Fuzz target for the JSON reader of worker values (WorkerVar::FromJson), the
// JSON writer (WorkerVar::ToJson) on what it read, and building COS objects
// from it (the object factory, then the objects back to worker values).
// Contract: FromJson returns for every input (no exception, no sanitizer
// report); a failed parse gives the whole input as a string value. A read
// array or object written compact (and, for small inputs, pretty) reads back
// without error to an equal value: strings less their NUL bytes (JSON text
// cannot carry them raw and the writer drops them), numbers to the six
// significant digits the writer keeps, of either kind. The object
// conversions return or throw kzr::Common::Exception (caught here).
// Time and memory are linear in the input size: nesting lives on the
// reader's and the writer's heap stacks, and the conversions stop at the
// nesting bound. Pretty text grows with depth times size, hence its cap.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "Common/StringStream.h"
#include "Common/WorkerVar.h"
#include "SDF/Obj.h"
#include "SDF/ObjWorkerVar.h"

namespace {

using kzr::WorkerVar;

bool SameNumber(double a, double b) {
    return std::fabs(a - b) <= 1e-5 * std::fabs(a) || std::fabs(a - b) <= 1e-300;
}

// The value read back from the written text is the read one, as far as the
// writer keeps it. Walks without recursion.
bool SameAfterWriting(const WorkerVar& read, const WorkerVar& back) {
    std::vector<std::pair<const WorkerVar*, const WorkerVar*>> pending{{&read, &back}};
    while (!pending.empty()) {
        const auto [a, b] = pending.back();
        pending.pop_back();
        if (a->IsNumber()) {
            if (!b->IsNumber() || !SameNumber(a->AsDouble(), b->AsDouble())) return false;
            continue;
        }
        if (a->GetType() != b->GetType()) return false;
        switch (a->GetType()) {
        case WorkerVar::e_bool:
            if (a->AsBool() != b->AsBool()) return false;
            break;
        case WorkerVar::e_string: {
            std::string text = a->AsStdString();
            text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
            if (text != b->AsStdString()) return false;
            break;
        }
        case WorkerVar::e_array:
            if (a->Size() != b->Size()) return false;
            for (kzr::UInt32 i = 0; i < a->Size(); ++i) pending.emplace_back(&a->At(i), &b->At(i));
            break;
        case WorkerVar::e_dict: {
            if (a->DictSize() != b->DictSize()) return false;
            auto ib = b->DictRange().begin();
            for (const auto& entry : a->DictRange()) {
                // Keys are read cut at their first NUL byte: written as they are.
                if (entry.first.AsStdString() != ib->first.AsStdString()) return false;
                pending.emplace_back(&entry.second, &ib->second);
                ++ib;
            }
            break;
        }
        default: break;
        }
    }
    return true;
}

void CheckWritesBack(const WorkerVar& value, bool pretty) {
    kzr::FlexStringStream<128> sink;
    const kzr::StringRef text = WorkerVar::ToJson(value, sink, nullptr, pretty);
    const char* message = nullptr;
    const WorkerVar back = WorkerVar::FromJson(text, nullptr, &message);
    if (message || !SameAfterWriting(value, back)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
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

    if (!value.IsString()) {
        CheckWritesBack(value, false);
        if (size <= 4096) CheckWritesBack(value, true);
    }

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
