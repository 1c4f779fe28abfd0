// Fuzz target for the JSON reader of worker values (WorkerVar::FromJson), the
// JSON writer (WorkerVar::ToJson) on what it read, building COS objects
// from it (the object factory, then the objects back to worker values), and
// the same text through the document layer (JsonDom) and the conversion of
// its root (WorkerVar::FromJsonObject / FromJsonArray).
// Contract: FromJson returns for every input (no exception, no sanitizer
// report); a failed parse gives the whole input as a string value. A read
// array or object written compact (and, for small inputs, pretty) reads back
// without error to an equal value: strings less their NUL bytes (JSON text
// cannot carry them raw and the writer drops them), numbers to the six
// significant digits the writer keeps, of either kind. The object
// conversions return or throw kzr::Common::Exception (caught here).
// Both readers accept and refuse alike, with the same message and offset,
// and give identical values; the one known difference: the document layer's
// library refuses some numbers that fit a double as too big (a zero with an
// exponent past 308, the largest doubles written as integers), which
// FromJson reads.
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
#include "Common/JsonDom.h"
#include "Common/StringStream.h"
#include "Common/WorkerVar.h"
#include "SDF/Obj.h"
#include "SDF/ObjWorkerVar.h"

namespace {

using kzr::WorkerVar;

bool SameNumber(double a, double b) {
    return std::fabs(a - b) <= 1e-5 * std::fabs(a) || std::fabs(a - b) <= 1e-300;
}

// Two values are the same. Exact: kind for kind and bit for bit (the two
// readers). Else as far as the writer keeps them (the value read back from
// the written text): numbers of either kind to six digits, strings less
// their NUL bytes. Walks without recursion.
bool SameValues(const WorkerVar& first, const WorkerVar& second, bool exact) {
    std::vector<std::pair<const WorkerVar*, const WorkerVar*>> pending{{&first, &second}};
    while (!pending.empty()) {
        const auto [a, b] = pending.back();
        pending.pop_back();
        if (!exact && a->IsNumber()) {
            if (!b->IsNumber() || !SameNumber(a->AsDouble(), b->AsDouble())) return false;
            continue;
        }
        if (a->GetType() != b->GetType()) return false;
        switch (a->GetType()) {
        case WorkerVar::e_bool:
            if (a->AsBool() != b->AsBool()) return false;
            break;
        case WorkerVar::e_int:
            if (a->AsInt() != b->AsInt()) return false;
            break;
        case WorkerVar::e_double:
            if (a->AsDouble() != b->AsDouble() || std::signbit(a->AsDouble()) != std::signbit(b->AsDouble())) {
                return false;
            }
            break;
        case WorkerVar::e_string: {
            std::string text = a->AsStdString();
            if (!exact) text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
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
                if (entry.first.AsStringRef() != ib->first.AsStringRef()) return false;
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

// The number at the offset fits a double: the document layer's library
// checks exponents and integer digits against bounds of its own first.
bool FitsADouble(kzr::StringRef text, kzr::Int32 offset) {
    const char* const data = text.data();
    kzr::UInt32 end = static_cast<kzr::UInt32>(offset);
    const auto digits = [&] {
        while (end < text.size() && data[end] >= '0' && data[end] <= '9') ++end;
    };
    if (end < text.size() && data[end] == '-') ++end;
    digits();
    if (end < text.size() && data[end] == '.') {
        ++end;
        digits();
    }
    if (end < text.size() && (data[end] == 'e' || data[end] == 'E')) {
        ++end;
        if (end < text.size() && (data[end] == '+' || data[end] == '-')) ++end;
        digits();
    }
    double d = 0;
    return kzr::JsonNumberToDouble(kzr::StringRef(text.data() + offset, end - offset), d);
}

void CheckDocumentReader(kzr::StringRef text, const WorkerVar& value, const char* message, kzr::Int32 offset) {
    kzr::JsonDom dom = kzr::JsonDom::Parse(text);
    if (dom.HasParseError()) {
        const bool zero_exponent = std::string(dom.GetErrorMessage()) == "Number too big to be stored in double." &&
                                   FitsADouble(text, dom.GetErrorOffset()) &&
                                   (!message || offset > dom.GetErrorOffset());
        if (!zero_exponent && (!message || std::string(message) != dom.GetErrorMessage() ||
                               offset != dom.GetErrorOffset())) {
            std::abort();
        }
    } else {
        if (message) std::abort();
        if (dom.IsObject() || dom.IsArray()) {
            const WorkerVar converted = dom.IsObject() ? WorkerVar::FromJsonObject(dom.GetValue())
                                                       : WorkerVar::FromJsonArray(dom.GetValue());
            if (!SameValues(value, converted, true)) std::abort();
        } else if (!value.IsString()) {
            std::abort();
        }
    }
    dom.Free();
}

void CheckWritesBack(const WorkerVar& value, bool pretty) {
    kzr::FlexStringStream<128> sink;
    const kzr::StringRef text = WorkerVar::ToJson(value, sink, nullptr, pretty);
    const char* message = nullptr;
    const WorkerVar back = WorkerVar::FromJson(text, nullptr, &message);
    if (message || !SameValues(value, back, false)) std::abort();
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
    CheckDocumentReader(text, value, message, offset);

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
