// Fuzz target for JsonDom: parses the input as JSON text and walks the whole
// value through the wrapper's look-ups.
// Contract: returns normally for every input; no sanitizer report; time and
// memory linear in the input size (the parse is iterative, the walk keeps its
// own stack). Traps when a failed parse leaves a root or an offset past the
// text, when a success records an error, or when the typed look-ups disagree
// with the member's type code.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Common/JsonDom.h"

namespace {

void CheckMember(const kzr::JsonDom& dom, kzr::StringRef name) {
    kzr::JsonTypedValue r{};
    const kzr::Int32 type = dom.GetMember(name, r);
    if (!dom.FindMember(name)) __builtin_trap();
    bool b = false;
    kzr::Int32 i = 0;
    kzr::Int64 i64 = 0;
    double d = 0;
    kzr::StringRef s;
    if (dom.GetBoolMember(name, b) != (type == kzr::kJsonBool)) __builtin_trap();
    if (dom.GetStringMember(name, s) != (type == kzr::kJsonString)) __builtin_trap();
    if (type == kzr::kJsonString && s != kzr::StringRef(r.m_chars, r.m_string_length)) __builtin_trap();
    const bool is_int = dom.GetIntMember(name, i);
    const bool is_int64 = dom.GetInt64Member(name, i64);
    const bool is_double = dom.GetDoubleMember(name, d);
    if ((is_int || is_int64 || is_double) && type != kzr::kJsonNumber) __builtin_trap();
    if (is_int && (!is_int64 || i64 != i)) __builtin_trap();
    if (is_double && (is_int || is_int64)) __builtin_trap();
    if (is_int64 && static_cast<double>(i64) != r.m_number) __builtin_trap();
}

void Walk(const kzr::JsonDom& root) {
    std::vector<const kzr::JsonValue*> pending;
    auto visit = [&pending](const kzr::JsonDom& dom) {
        if (dom.IsObject()) {
            const kzr::FlexVector<kzr::StringRef> names = dom.GetMemberNames();
            if (names.size() != dom.Size()) __builtin_trap();
            for (const kzr::StringRef& name : names) {
                // A name cut at a 0 byte may find another member or none.
                kzr::JsonTypedValue r{};
                const kzr::Int32 type = dom.GetMember(name, r);
                if (dom.FindMember(name)) CheckMember(dom, name);
                if (type == kzr::kJsonObject || type == kzr::kJsonArray) pending.push_back(r.m_value);
            }
        } else if (dom.IsArray()) {
            for (kzr::UInt32 k = 0; k < dom.Size(); ++k) {
                kzr::JsonTypedValue r{};
                const kzr::Int32 type = dom.GetElement(k, r);
                if (type == kzr::kJsonObject || type == kzr::kJsonArray) pending.push_back(r.m_value);
            }
        }
    };
    visit(root);
    while (!pending.empty()) {
        const kzr::JsonDom view(pending.back());
        pending.pop_back();
        visit(view);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 262144) return 0;
    const kzr::StringRef text(reinterpret_cast<const char*>(data), static_cast<kzr::UInt32>(size));
    kzr::JsonDom dom = kzr::JsonDom::Parse(text);
    if (dom.HasParseError()) {
        if (dom.IsObject() || dom.IsArray() || dom.Size() != 0) __builtin_trap();
        if (dom.GetErrorOffset() < 0 || static_cast<std::size_t>(dom.GetErrorOffset()) > size) {
            __builtin_trap();
        }
        if (dom.GetErrorMessage() == nullptr) __builtin_trap();
    } else {
        if (dom.GetErrorOffset() != 0 || dom.GetErrorMessage() != nullptr) __builtin_trap();
        Walk(dom);
    }
    dom.Free();
    return 0;
}
