#include "Common/WorkerVar.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

#include "Common/Exception.h"

namespace kzr {

namespace {

std::atomic<UInt32> g_next_id{0};

UInt32 NextId() noexcept { return g_next_id.fetch_add(1, std::memory_order_relaxed); }

// The per-thread list of containers whose last handle was dropped while
// another container was being destroyed, and whether this thread is
// draining that list.
thread_local WorkerVarInner* t_pending = nullptr;
thread_local bool t_draining = false;

const WorkerVar& SharedUndefined() noexcept {
    static const WorkerVar undefined;
    return undefined;
}

const WorkerVarDictMap& EmptyDictMap() noexcept {
    static const WorkerVarDictMap empty;
    return empty;
}

}  // namespace

// WorkerVarInner ---------------------------------------------------------------------

WorkerVarInner::~WorkerVarInner() = default;

const char* WorkerVarInner::RefCountedClassName() const { return "WorkerVarInner"; }
const WorkerVarDictMap* WorkerVarInner::GetDict() const noexcept { return nullptr; }
WorkerVarDictMap* WorkerVarInner::GetMutableDict() noexcept { return nullptr; }
const WorkerVarItems* WorkerVarInner::GetItems() const noexcept { return nullptr; }
WorkerVarItems* WorkerVarInner::GetMutableItems() noexcept { return nullptr; }
const UInt8* WorkerVarInner::GetArrayBufferBytes(UInt32& size) const noexcept {
    size = 0;
    return nullptr;
}
const UInt8* WorkerVarInner::GetArrayBufferData(bool& valid) const noexcept {
    valid = false;
    return nullptr;
}
const std::string* WorkerVarInner::GetString() const noexcept { return nullptr; }

WorkerVarInnerDict::WorkerVarInnerDict() : WorkerVarInner(true) {}
WorkerVarInnerDict::~WorkerVarInnerDict() = default;
WorkerVarInnerArray::WorkerVarInnerArray() : WorkerVarInner(true) {}
WorkerVarInnerArray::~WorkerVarInnerArray() = default;
WorkerVarInnerString::~WorkerVarInnerString() = default;
WorkerVarInnerBytes::~WorkerVarInnerBytes() = default;

// Handles --------------------------------------------------------------------------------

void WorkerVar::ReleaseInner(WorkerVarInner* inner) noexcept {
    if (!inner) return;
    // Only a container dropped by its last handle can start a chain of
    // destructors. With count 1 no other handle exists, so nobody else can
    // link it. A container whose count changes meanwhile on another thread
    // is released below at most one level deep.
    if (!inner->m_holds_values || inner->GetRefCount() != 1) {
        inner->Release();
        return;
    }
    inner->mp_next_pending = t_pending;
    t_pending = inner;
    if (t_draining) return;
    t_draining = true;
    while (WorkerVarInner* next = t_pending) {
        t_pending = next->mp_next_pending;
        next->mp_next_pending = nullptr;
        next->Release();  // its elements' containers join the list
    }
    t_draining = false;
}

WorkerVar::WorkerVar(const WorkerVar& other) noexcept
    : mp_inner(other.mp_inner), m_type(other.m_type), m_payload(other.m_payload) {
    if (mp_inner) mp_inner->AddRef();
}

WorkerVar::WorkerVar(WorkerVar&& other) noexcept
    : mp_inner(other.mp_inner), m_type(other.m_type), m_payload(other.m_payload) {
    other.mp_inner = nullptr;
    other.m_type = e_undefined;
    other.m_payload.d = 0;
}

WorkerVar& WorkerVar::operator=(WorkerVar&& other) noexcept {
    if (this == &other) return *this;
    WorkerVarInner* old = mp_inner;
    mp_inner = other.mp_inner;
    m_type = other.m_type;
    m_payload = other.m_payload;
    other.mp_inner = nullptr;
    other.m_type = e_undefined;
    other.m_payload.d = 0;
    ReleaseInner(old);
    return *this;
}

WorkerVar::~WorkerVar() { ReleaseInner(mp_inner); }

WorkerVar& WorkerVar::Assign(const WorkerVar& other) noexcept {
    if (this == &other) return *this;
    WorkerVarInner* inner = other.mp_inner;
    if (inner) inner->AddRef();
    // Copy before releasing: other may live inside the value released.
    const Type type = other.m_type;
    const auto payload = other.m_payload;
    WorkerVarInner* old = mp_inner;
    mp_inner = inner;
    m_type = type;
    m_payload = payload;
    ReleaseInner(old);
    return *this;
}

void WorkerVar::Reset(WorkerVarInner* inner, Type type, UInt32 id) noexcept {
    WorkerVarInner* old = mp_inner;
    mp_inner = inner;
    m_type = type;
    m_payload.d = 0;
    m_payload.id = id;
    ReleaseInner(old);
}

WorkerVar WorkerVar::FromString(StringRef bytes) {
    WorkerVar value;
    auto* inner = new WorkerVarInnerString(bytes);
    inner->AddRef();
    value.Reset(inner, e_string, NextId());
    return value;
}

WorkerVar WorkerVar::FromBytes(const UInt8* bytes, UInt32 size) {
    WorkerVar value;
    auto* inner = new WorkerVarInnerBytes(bytes, size);
    inner->AddRef();
    value.Reset(inner, e_array_buffer, NextId());
    return value;
}

void WorkerVar::MakeDict() {
    auto* inner = new WorkerVarInnerDict();
    inner->AddRef();
    Reset(inner, e_dict, NextId());
}

void WorkerVar::MakeArray() {
    auto* inner = new WorkerVarInnerArray();
    inner->AddRef();
    Reset(inner, e_array, NextId());
}

WorkerVar WorkerVar::NewDict() {
    WorkerVar value;
    value.MakeDict();
    return value;
}

WorkerVar WorkerVar::NewArray() {
    WorkerVar value;
    value.MakeArray();
    return value;
}

// Reading --------------------------------------------------------------------------------

UInt32 WorkerVar::GetId() const noexcept {
    return m_type >= e_string ? m_payload.id : 0;
}

Int32 WorkerVar::AsInt() const noexcept {
    if (m_type == e_int) return m_payload.i;
    if (m_type != e_double) return 0;
    const double d = m_payload.d;
    if (std::isnan(d)) return 0;
    // Converting a double outside the range is undefined: hold it first.
    if (d <= -2147483648.0) return INT32_MIN;
    if (d >= 2147483647.0) return INT32_MAX;
    return static_cast<Int32>(std::nearbyint(d));
}

double WorkerVar::AsDouble() const noexcept {
    if (m_type == e_double) return m_payload.d;
    if (m_type == e_int) return m_payload.i;
    return 0.0;
}

std::string WorkerVar::AsStdString() const {
    if (m_type != e_string || !mp_inner) return std::string();
    const std::string* text = mp_inner->GetString();
    return text ? *text : std::string();
}

StringRef WorkerVar::AsStringRef() const noexcept {
    if (m_type != e_string || !mp_inner) return StringRef();
    const std::string* text = mp_inner->GetString();
    return text ? StringRef(*text) : StringRef();
}

UInt32 WorkerVar::ArrayBufferSize() const noexcept {
    UInt32 size = 0;
    if (mp_inner) mp_inner->GetArrayBufferBytes(size);
    return size;
}

const UInt8* WorkerVar::ArrayBufferData() const noexcept {
    bool valid = false;
    return mp_inner ? mp_inner->GetArrayBufferData(valid) : nullptr;
}

// Arrays ---------------------------------------------------------------------------------

WorkerVarItems* WorkerVar::MutableItems() noexcept {
    return m_type == e_array && mp_inner ? mp_inner->GetMutableItems() : nullptr;
}

const WorkerVarItems* WorkerVar::ConstItems() const noexcept {
    return m_type == e_array && mp_inner ? mp_inner->GetItems() : nullptr;
}

UInt32 WorkerVar::Size() const noexcept {
    const WorkerVarItems* items = ConstItems();
    return items ? items->size() : 0;
}

const WorkerVar& WorkerVar::At(UInt32 index) const noexcept {
    const WorkerVarItems* items = ConstItems();
    if (!items || index >= items->size()) return SharedUndefined();
    return (*items)[index];
}

void WorkerVar::SetAt(UInt32 index, const WorkerVar& value) {
    WorkerVarItems* items = MutableItems();
    if (!items) return;
    if (index >= items->size()) {
        // The element count is a 32-bit number: the last index cannot grow.
        KZR_VERIFY(index < 0xFFFFFFFFu, "array index %u is too large", index);
        // value may be an element of this array: keep it while the block moves.
        const WorkerVar keep(value);
        items->Resize(index + 1);
        (*items)[index] = keep;
        return;
    }
    (*items)[index] = value;
}

void WorkerVar::Resize(UInt32 count) {
    if (WorkerVarItems* items = MutableItems()) items->Resize(count);
}

void WorkerVar::PushBack(const WorkerVar& value) {
    if (WorkerVarItems* items = MutableItems()) items->PushBack(value);
}

// Dictionaries ---------------------------------------------------------------------------

WorkerVarDictMap* WorkerVar::MutableDict() noexcept {
    return m_type == e_dict && mp_inner ? mp_inner->GetMutableDict() : nullptr;
}

const WorkerVarDictMap* WorkerVar::ConstDict() const noexcept {
    return m_type == e_dict && mp_inner ? mp_inner->GetDict() : nullptr;
}

void WorkerVar::Put(StringRef key, const WorkerVar& value) {
    if (!MutableDict()) return;
    Put(FromString(key), value);
}

void WorkerVar::Put(const WorkerVar& key, const WorkerVar& value) {
    WorkerVarDictMap* map = MutableDict();
    if (!map) return;
    auto it = map->lower_bound(key);
    if (it != map->end() && !Less(key, it->first)) {
        it->second = value;
    } else {
        map->emplace_hint(it, key, value);
    }
}

WorkerVar WorkerVar::GetByKey(StringRef key) const {
    const WorkerVarDictMap* map = ConstDict();
    if (!map) return WorkerVar();
    return LookupKey(FromString(key));
}

WorkerVar WorkerVar::GetByKey(const std::string& key) const { return GetByKey(StringRef(key)); }

WorkerVar WorkerVar::LookupKey(const WorkerVar& key) const {
    const WorkerVarDictMap* map = ConstDict();
    if (!map) return WorkerVar();
    auto it = map->find(key);
    return it == map->end() ? WorkerVar() : it->second;
}

bool WorkerVar::HasKey(const std::string& key) const {
    const WorkerVarDictMap* map = ConstDict();
    return map && map->count(FromString(key)) != 0;
}

bool WorkerVar::HasKey(const WorkerVar& key) const {
    const WorkerVarDictMap* map = ConstDict();
    return map && map->count(key) != 0;
}

void WorkerVar::Remove(const std::string& key) {
    WorkerVarDictMap* map = MutableDict();
    if (!map) return;
    auto it = map->find(FromString(key));
    if (it == map->end()) return;
    // The entry's handles are released after the map no longer holds them.
    auto node = map->extract(it);
}

UInt32 WorkerVar::DictSize() const noexcept {
    const WorkerVarDictMap* map = ConstDict();
    return map ? static_cast<UInt32>(map->size()) : 0;
}

const WorkerVarDictMap& WorkerVar::DictRange() const noexcept {
    const WorkerVarDictMap* map = ConstDict();
    return map ? *map : EmptyDictMap();
}

WorkerVar WorkerVar::KeysOf() const {
    WorkerVar keys = NewArray();
    UInt32 i = 0;
    for (const auto& entry : DictRange()) keys.SetAt(i++, entry.first);
    return keys;
}

WorkerVar WorkerVar::CopyDict() const {
    WorkerVar copy = NewDict();
    for (const auto& entry : DictRange()) copy.Put(entry.first, entry.second);
    return copy;
}

// Order ------------------------------------------------------------------------------------

bool WorkerVar::Less(const WorkerVar& a, const WorkerVar& b) noexcept {
    const bool a_number = a.IsNumber();
    const bool b_number = b.IsNumber();
    if (a_number && b_number) {
        // NaN keys sort after every number and equal each other, so the map
        // keeps a strict order.
        const double x = a.AsDouble();
        const double y = b.AsDouble();
        if (std::isnan(y)) return !std::isnan(x);
        if (std::isnan(x)) return false;
        return x < y;
    }
    if (a.m_type != b.m_type) return a.m_type < b.m_type;
    switch (a.m_type) {
    case e_bool: return !a.m_payload.b && b.m_payload.b;
    case e_string: {
        if (a.m_payload.id == b.m_payload.id) return false;
        const StringRef x = a.AsStringRef();
        const StringRef y = b.AsStringRef();
        const UInt32 n = x.size() < y.size() ? x.size() : y.size();
        const int c = n ? std::memcmp(x.data(), y.data(), n) : 0;
        return c != 0 ? c < 0 : x.size() < y.size();
    }
    case e_dict:
    case e_array:
    case e_array_buffer: return a.m_payload.id < b.m_payload.id;
    default: return false;
    }
}

bool WorkerVarLess::operator()(const WorkerVar& a, const WorkerVar& b) const noexcept {
    return WorkerVar::Less(a, b);
}

}  // namespace kzr
