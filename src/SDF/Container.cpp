#include "SDF/Container.h"

#include <memory>

#include "Common/Exception.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/ObjVisitor.h"
#include "SDF/SDFLimits.h"
#include "SDF/Stream.h"

namespace kzr::SDF {

namespace {

// Direct arrays, dictionaries and streams, by their kind codes.
enum class Shape { other, array, dict, stream };

Shape ShapeOf(const Obj& obj) {
    if (obj.IsIndirect()) return Shape::other;
    switch (obj.GetType()) {
    case Obj::e_array: return Shape::array;
    case Obj::e_dict: return Shape::dict;
    case Obj::e_stream: return Shape::stream;
    default: return Shape::other;
    }
}

// Releases a value on scope exit unless it was handed on.
class ValueHolder {
public:
    explicit ValueHolder(Obj* value) noexcept : mp_value(value) {}
    ~ValueHolder() { ReleaseValue(mp_value); }
    ValueHolder(const ValueHolder&) = delete;
    ValueHolder& operator=(const ValueHolder&) = delete;
    Obj* get() const noexcept { return mp_value; }
    Obj* release() noexcept {
        Obj* v = mp_value;
        mp_value = nullptr;
        return v;
    }

private:
    Obj* mp_value;
};

// Objects visited by HoldsDirect on this thread.
thread_local UInt64 t_nesting_check_visits = 0;

// Makes room for extra more items; false when that cannot be had.
bool ReserveMore(FlexVector<Obj*, 0>& work, UInt64 extra) noexcept {
    const UInt64 total = UInt64{work.size()} + extra;
    if (total > 0xFFFFFFFFu) return false;
    try {
        work.Reserve(static_cast<UInt32>(total));
    } catch (...) {
        return false;
    }
    return true;
}

}  // namespace

void ReleaseValue(Obj* value) noexcept {
    if (!value || value->IsIndirect()) return;
    ReleaseObj(value);
}

bool Container::IsContainer() const { return true; }

UInt64 Container::NestingCheckVisits() noexcept { return t_nesting_check_visits; }

void Container::MarkHeld(Obj* value) noexcept {
    if (value && !value->IsIndirect()) value->MarkStored();
}

bool Container::HoldsDirect(const Obj& root, const Obj* target) {
    FlexVector<const Obj*, 0> pending;
    pending.PushBack(&root);
    UInt64 visits = 0;
    struct Count {
        UInt64& visits;
        ~Count() { t_nesting_check_visits += visits; }
    } count{visits};
    while (!pending.empty()) {
        const Obj* obj = pending.back();
        pending.PopBack();
        ++visits;
        if (obj == target) return true;
        const Dict* dict = nullptr;
        switch (ShapeOf(*obj)) {
        case Shape::array:
            for (Obj* item : static_cast<const Array*>(obj)->m_items) {
                if (item) pending.PushBack(item);
            }
            break;
        case Shape::dict: dict = static_cast<const Dict*>(obj); break;
        case Shape::stream:
            dict = &static_cast<const Stream*>(obj)->GetDict();
            if (dict == target) return true;
            break;
        case Shape::other: break;
        }
        if (dict) {
            for (const auto& entry : dict->m_map) {
                if (entry.second) pending.PushBack(entry.second);
            }
        }
    }
    return false;
}

void Container::CheckValue(const Obj* value, const Obj* current, const char* file, const char* function,
                           const char* null_message, const char* doc_message) {
    if (!value) Common::ReportText({"obj", __LINE__, file, function}, null_message);
    if (value->IsIndirect()) {
        const SDFDoc* this_doc = GetDoc();
        if (this_doc && value->GetDoc() != this_doc) {
            Common::ReportText({"this_doc == obj->GetDoc()", __LINE__, file, function}, doc_message);
        }
        return;  // a reference gets no owner link
    }
    if (value == current) return;  // stored here already
    // Two containers would both free it.
    if (value->IsStored() && !value->IsDocOwned()) {
        Common::ReportText({"!obj->IsStored()", __LINE__, file, function},
                           "A direct object can't be stored in two containers");
    }
    // A container that held itself would own itself: a cycle no walk or
    // destructor could end. When this container is stored nowhere, the
    // value can only hold it by being it.
    if (value == this || (IsStored() && HoldsDirect(*value, this))) {
        Common::ReportText({"!HoldsDirect(*obj, this)", __LINE__, file, function}, "A container can't hold itself");
    }
}

void Container::ClaimValue(Obj* value) {
    if (value->IsIndirect()) return;
    if (Obj* owner = GetOwnerLink()) {
        AssocIndirectVst claim(owner);
        value->Accept(claim);
    }
    MarkHeld(value);
}

void Container::ReleaseTree(FlexVector<Obj*, 0>& work) noexcept {
    while (!work.empty()) {
        Obj* obj = work.back();
        work.PopBack();
        if (!obj || obj->IsIndirect()) continue;
        Dict* dict = nullptr;
        switch (ShapeOf(*obj)) {
        case Shape::array: {
            auto& items = static_cast<Array*>(obj)->m_items;
            // Without room, the array's own destructor takes the rest apart.
            if (!items.empty() && ReserveMore(work, items.size())) {
                for (Obj* item : items) work.PushBack(item);
                items.Clear();
            }
            break;
        }
        case Shape::dict: dict = static_cast<Dict*>(obj); break;
        case Shape::stream: dict = &static_cast<Stream*>(obj)->GetDict(); break;
        case Shape::other: break;
        }
        if (dict && !dict->m_map.empty() && ReserveMore(work, 2 * UInt64{dict->m_map.size()})) {
            for (auto& entry : dict->m_map) {
                work.PushBack(entry.first);
                work.PushBack(entry.second);
            }
            dict->m_map.clear();
        }
        ReleaseObj(obj);
    }
}

Obj* Container::CloneTree(const Obj& obj, UInt32 depth) {
    const Shape shape = ShapeOf(obj);
    if (shape != Shape::array && shape != Shape::dict) return obj.Clone();
    if (depth >= kMaxNestingDepth) {
        Common::ReportText({"depth < kMaxNestingDepth", __LINE__, "SDF/Container", "Clone"},
                           "Exceeds maximum nesting level");
    }
    if (shape == Shape::array) {
        const auto& items = static_cast<const Array&>(obj).m_items;
        auto copy = std::make_unique<Array>(items.size());
        for (const Obj* item : items) {
            // Room is reserved: PushBack cannot fail and lose the clone.
            Obj* item_copy = item ? CloneTree(*item, depth + 1) : nullptr;
            MarkHeld(item_copy);
            copy->m_items.PushBack(item_copy);
        }
        return copy.release();
    }
    auto copy = std::make_unique<Dict>();
    for (const auto& entry : static_cast<const Dict&>(obj).m_map) {
        ValueHolder value(entry.second ? CloneTree(*entry.second, depth + 1) : nullptr);
        MarkHeld(value.get());
        auto key = std::make_unique<Name>(*entry.first);
        copy->m_map.emplace_hint(copy->m_map.end(), key.get(), value.get());
        key.release();
        value.release();
    }
    return copy.release();
}

}  // namespace kzr::SDF
