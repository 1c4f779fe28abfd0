#include "PageModel/ZQObj.h"

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/VqnTree.h"
#include "PageModel/ZQCharArray.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace kzr::PageModel {

namespace {

ZQObj g_zqNull{};

// Names of 256 bytes or more are never interned.
constexpr std::size_t kZQMaxNameLength = 255;
// Carrying a value into the document's pool copies at most this deep, and
// at most this many records, so a value that holds itself ends.
constexpr int kZQMaxCarryDepth = 64;
constexpr std::int64_t kZQMaxCarryRecords = 1 << 20;

struct ZQDictEntry {
    VqnTreeNode node;
    const char* name;
    ZQObj value;
};

int CompareEntries(const VqnTreeNode* inTree, const VqnTreeNode* other) {
    return std::strcmp(reinterpret_cast<const ZQDictEntry*>(inTree)->name,
                       reinterpret_cast<const ZQDictEntry*>(other)->name);
}

// The page model's store of numbered objects is empty in this system, so a
// reference never resolves.
ZQObj* ResolveRef(ZQDoc*, std::uint32_t) { return nullptr; }

// The debug log writes nothing here; its messages mark the call points.
void DebugLog(const char*) {}

bool IsRecordKind(std::uint8_t kind) {
    const std::uint8_t bare = kind & 0x7f;
    return bare == kZQDict || bare == kZQString || bare == kZQArray;
}

std::int32_t FloatToInt(float value) {
    // Out-of-range reals saturate instead of being undefined.
    const double rounded = std::trunc(static_cast<double>(value) + 0.5);
    if (std::isnan(rounded)) return 0;
    if (rounded >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (rounded <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(rounded);
}

ZQObj* AllocItems(VqnChainBlock* pool, std::int64_t count, const char* tag) {
    if (count <= 0) return nullptr;
    const auto bytes = static_cast<std::size_t>(count) * sizeof(ZQObj);
    void* block = pool ? vqnChainAlloc(pool, bytes) : vqnMalloc(bytes, tag);
    if (!block) {
        if (!vqnGetError()) VQN_SET_ERROR(kVqnNoMemory, "%s", tag);
        return nullptr;
    }
    auto* items = static_cast<ZQObj*>(block);
    for (std::int64_t k = 0; k < count; ++k) items[k] = ZQObj{};
    return items;
}

// Copies of strings, arrays and dictionaries that are not in `pool` are made in it,
// so a document-pool array never points into memory freed with a page.
struct Carrier {
    VqnChainBlock* pool;
    std::int64_t records = 0;

    bool Carry(ZQObj& value, int depth) {
        if (!IsRecordKind(value.kind) || !value.val.p || vqnChainContains(pool, value.val.p)) return true;
        if (depth >= kZQMaxCarryDepth || ++records > kZQMaxCarryRecords) {
            VQN_SET_ERROR(kVqnLimitExceeded, "Object nested too deep to copy");
            return false;
        }
        switch (value.kind & 0x7f) {
            case kZQArray: return CarryArray(value, depth);
            case kZQDict: return CarryDict(value, depth);
            default: return CarryString(value);
        }
    }

    bool CarryString(ZQObj& value) {
        const ZQString* from = value.val.string;
        ZQString* to = zqStringCreate(pool, zqStringBytes(from), zqStringLength(from));
        if (!to) return false;
        // The copy lives in a pool: its pooled byte says so, the rest of the word stays.
        zqStringSetWord(to, (from->word & ~0xFFu) | 1u);
        value.val.string = to;
        return true;
    }

    bool CarryArray(ZQObj& value, int depth) {
        const ZQArray* from = value.val.array;
        auto* to = static_cast<ZQArray*>(vqnChainAlloc(pool, sizeof(ZQArray)));
        if (!to) return false;
        *to = ZQArray{from->doc, pool, from->num, 0, 0, nullptr};
        const std::int32_t count = from->items && from->count > 0 ? std::min(from->count, from->capacity) : 0;
        if (count > 0) {
            to->items = AllocItems(pool, count, "zqArrayAppend");
            if (!to->items) return false;
            for (std::int32_t k = 0; k < count; ++k) {
                to->items[k] = from->items[k];
                if (!Carry(to->items[k], depth + 1)) return false;
            }
        }
        to->count = to->capacity = count;
        value.val.array = to;
        return true;
    }

    bool CarryDict(ZQObj& value, int depth) {
        const ZQDict* from = value.val.dict;
        ZQDict* to = zqDictCreate(from->doc, pool);
        if (!to) return false;
        to->num = from->num;
        if (from->entries) {
            std::int64_t left = from->count;
            for (VqnTreeNode* node = vqnTreeFirst(from->entries); node && left > 0; node = vqnTreeNext(node), --left) {
                const auto* entry = reinterpret_cast<ZQDictEntry*>(node);
                ZQObj item = entry->value;
                if (!Carry(item, depth + 1) || zqDictPut(to, pool, entry->name, &item)) return false;
            }
        }
        value.val.dict = to;
        return true;
    }
};

}  // namespace

std::uint8_t zqObjGetKind(const ZQObj* obj) { return obj ? obj->kind : 0; }

ZQDict* zqObjGetDict(const ZQObj* obj) {
    if (!obj || obj->kind != kZQDict) {
        VQN_SET_ERROR(kVqnTypeCheck, "Not a dict object");
        return nullptr;
    }
    return obj->val.dict;
}

const char* zqObjGetName(const ZQObj* obj) {
    if (!obj) return nullptr;
    if (obj->kind != kZQName) {
        VQN_SET_ERROR(kVqnTypeCheck, "Not a name object");
        return nullptr;
    }
    return obj->val.name;
}

std::int32_t zqObjGetInt(const ZQObj* obj) {
    if (!obj) return 0;
    switch (obj->kind) {
        case kZQBool:
        case kZQInt:
        case kZQIntKind18:
        case kZQIntKind139: return obj->val.i;
        case kZQReal: return FloatToInt(obj->val.r);
        default: VQN_SET_ERROR(kVqnTypeCheck, "Not an integer"); return 0;
    }
}

float zqObjGetReal(const ZQObj* obj) {
    if (!obj) return 0.0f;
    if (obj->kind == kZQInt) return static_cast<float>(obj->val.i);
    if (obj->kind == kZQReal) return obj->val.r;
    VQN_SET_ERROR(kVqnTypeCheck, "Not a real");
    return 0.0f;
}

std::int32_t zqObjGetBool(const ZQObj* obj) {
    if (!obj) return 0;
    if (obj->kind == kZQBool || obj->kind == kZQInt) return obj->val.i != 0 ? 1 : 0;
    VQN_SET_ERROR(kVqnTypeCheck, "Not a boolean");
    return 0;
}

ZQArray* zqObjGetArray(const ZQObj* obj) {
    if (!obj || (obj->kind & 0x7f) != kZQArray) return nullptr;
    return obj->val.array;
}

void* zqObjGetPointer(const ZQObj* obj) { return obj ? obj->val.p : nullptr; }

std::uint32_t zqObjGetNum(const ZQObj* obj) {
    if (!obj) return 0;
    switch (obj->kind) {
        case kZQDict: return obj->val.dict ? obj->val.dict->num : 0;
        case kZQArray: return obj->val.array ? obj->val.array->num : 0;
        case kZQRef: return obj->val.num;
        default: return 0;
    }
}

namespace {

ZQObj* Make(ZQObj* obj, std::uint8_t kind) {
    if (!obj) return nullptr;
    *obj = ZQObj{};
    obj->kind = kind;
    return obj;
}

}  // namespace

ZQObj* zqObjMakeArray(ZQObj* obj, ZQArray* array) {
    if (Make(obj, kZQArray)) obj->val.array = array;
    return obj;
}

ZQObj* zqObjMakeReal(ZQObj* obj, float value) {
    if (Make(obj, kZQReal)) obj->val.r = value;
    return obj;
}

ZQObj* zqObjMakeString(ZQObj* obj, ZQString* string) {
    if (!obj) return nullptr;
    if (!string) return zqObjNull();
    Make(obj, kZQString)->val.string = string;
    return obj;
}

ZQObj* zqObjMakeInt(ZQObj* obj, std::int32_t value) {
    if (Make(obj, kZQInt)) obj->val.i = value;
    return obj;
}

ZQObj* zqObjMakeBool(ZQObj* obj, int value) {
    if (Make(obj, kZQBool)) obj->val.i = value != 0 ? 1 : 0;
    return obj;
}

ZQObj* zqObjMakeName(ZQObj* obj, const char* name) {
    if (Make(obj, kZQName)) obj->val.name = name;
    return obj;
}

ZQObj* zqObjMakeDict(ZQObj* obj, ZQDict* dict) {
    if (Make(obj, kZQDict)) obj->val.dict = dict;
    return obj;
}

ZQObj* zqObjMakeRef(ZQObj* obj, std::uint32_t number) {
    if (Make(obj, kZQRef)) obj->val.num = number;
    return obj;
}

ZQObj* zqObjNull() {
    g_zqNull.kind = kZQNull;
    return &g_zqNull;
}

ZQArray* zqArrayCreate(ZQDoc* doc, std::int32_t count) {
    if (count < 0 || count > kZQMaxArrayItems) {
        VQN_SET_ERROR(kVqnOutOfRange, "Array index '%d'", count);
        return nullptr;
    }
    VqnChainBlock* pool = doc && doc->parse ? doc->parse->pool : nullptr;
    if (!pool) {
        VQN_SET_ERROR(kVqnBadContext, "No pool for array");
        return nullptr;
    }
    auto* array = static_cast<ZQArray*>(vqnChainAlloc(pool, sizeof(ZQArray)));
    if (!array) return nullptr;
    *array = ZQArray{doc, pool, 0, 0, 0, nullptr};
    if (count > 0) {
        array->items = AllocItems(pool, count, "zqArrayCreate");
        if (!array->items) return nullptr;
    }
    array->count = array->capacity = count;
    return array;
}

int zqArrayAppend(ZQArray* array, const ZQObj* value) {
    if (!array) return VQN_SET_ERROR(kVqnOutOfRange, "Array index '%d'", 0), kVqnOutOfRange;
    const std::int32_t index = array->count;
    if (index < 0 || index > array->capacity) {
        VQN_SET_ERROR(kVqnOutOfRange, "Array index '%d'", index);
        return kVqnOutOfRange;
    }
    if (index == array->capacity) {
        const std::int64_t grown = index > 0 ? std::int64_t{index} * 2 : 4;
        if (grown > kZQMaxArrayItems) {
            VQN_SET_ERROR(kVqnOutOfRange, "Array index '%d'", index);
            return kVqnOutOfRange;
        }
        ZQObj* items = AllocItems(array->pool, grown, "zqArrayAppend");
        if (!items) return vqnGetError();
        if (index > 0) std::memcpy(items, array->items, static_cast<std::size_t>(index) * sizeof(ZQObj));
        // A pool gives its blocks back all at once.
        if (!array->pool) std::free(array->items);
        array->items = items;
        array->capacity = static_cast<std::int32_t>(grown);
    }

    ZQObj item{};
    if (value) {
        item = *value;
        if (IsRecordKind(item.kind) && item.val.p && !vqnChainContains(array->pool, item.val.p)) {
            ZQDoc* doc = array->doc;
            if (array->pool && doc && array->pool == doc->pool) {
                Carrier carrier{array->pool};
                if (!carrier.Carry(item, 0)) return vqnGetError() ? vqnGetError() : kVqnNoMemory;
            } else {
                DebugLog("Recording doc mem object in page mem array\n");
            }
        }
    }
    array->items[index] = item;
    array->count = index + 1;
    return vqnClearError();
}

ZQObj* zqArrayGet(ZQArray* array, std::int32_t index) {
    if (!array || index < 0 || index >= array->count || index >= array->capacity || !array->items) {
        VQN_SET_ERROR(kVqnOutOfRange, "Array index '%d'", index);
        return nullptr;
    }
    ZQObj* item = &array->items[index];
    if (item->kind == kZQRef) return ResolveRef(array->doc, item->val.num);
    return item;
}

std::int32_t zqArrayCount(const ZQArray* array) { return array ? array->count : 0; }

void zqArraySetCount(ZQArray* array, std::int32_t count) {
    if (!array) return;
    if (count < 0 || count > array->capacity) {
        VQN_SET_ERROR(kVqnOutOfRange, "Array index '%d'", count);
        return;
    }
    array->count = count;
}

ZQDict* zqDictCreate(ZQDoc* doc, VqnChainBlock* pool) {
    if (!pool) {
        VQN_SET_ERROR(kVqnBadContext, "No pool for dictionary");
        return nullptr;
    }
    auto* dict = static_cast<ZQDict*>(vqnChainAlloc(pool, sizeof(ZQDict)));
    auto* tree = static_cast<VqnTree*>(vqnChainAlloc(pool, sizeof(VqnTree)));
    if (!dict || !tree) return nullptr;
    vqnTreeInit(tree, CompareEntries, 0);
    *dict = ZQDict{doc, nullptr, tree, 0, 0};
    return dict;
}

int zqDictPut(ZQDict* dict, VqnChainBlock* pool, const char* name, const ZQObj* value) {
    if (!dict || !pool || !name) {
        VQN_SET_ERROR(kVqnBadContext, "No dictionary entry to set");
        return kVqnBadContext;
    }
    if (std::strlen(name) > kZQMaxNameLength) {
        VQN_SET_ERROR(kVqnLimitExceeded, "Name too long");
        return kVqnLimitExceeded;
    }
    if (!dict->entries) {
        dict->entries = static_cast<VqnTree*>(vqnChainAlloc(pool, sizeof(VqnTree)));
        if (!dict->entries) return vqnGetError();
        vqnTreeInit(dict->entries, CompareEntries, 0);
        dict->count = 0;
    }
    ZQDictEntry key{};
    key.name = name;
    if (auto* found = reinterpret_cast<ZQDictEntry*>(vqnTreeFind(&key.node, dict->entries))) {
        found->value = value ? *value : ZQObj{};
        return vqnClearError();
    }
    auto* entry = static_cast<ZQDictEntry*>(vqnChainAlloc(pool, sizeof(ZQDictEntry)));
    if (!entry) return vqnGetError();
    *entry = ZQDictEntry{};
    entry->name = name;
    entry->value = value ? *value : ZQObj{};
    vqnTreeInsert(&entry->node, dict->entries);
    ++dict->count;
    return vqnClearError();
}

ZQObj* zqDictGetObj(ZQDict* dict, const char* key, std::uint8_t wantedKind) {
    // The key goes through the same length rule as interning a name.
    if (!key) return nullptr;
    if (std::strlen(key) > kZQMaxNameLength) {
        VQN_SET_ERROR(kVqnLimitExceeded, "Name too long");
        return nullptr;
    }
    if (!dict) return nullptr;
    ZQDictEntry probe{};
    probe.name = key;
    auto* entry = dict->entries ? reinterpret_cast<ZQDictEntry*>(vqnTreeFind(&probe.node, dict->entries)) : nullptr;
    if (!entry) {
        VQN_SET_ERROR(kVqnMissingKey, "/%s Missing from dictionary", key);
        return nullptr;
    }
    ZQObj* value = &entry->value;
    if (value->kind == kZQRef && wantedKind != kZQRef) {
        value = ResolveRef(dict->doc, value->val.num);
        if (!value) return nullptr;
    }
    const bool numeric = (wantedKind == kZQInt || wantedKind == kZQReal) &&
                         (value->kind == kZQInt || value->kind == kZQReal);
    if (wantedKind != value->kind && !numeric) {
        VQN_SET_ERROR(kVqnTypeCheck, "/%s", key);
        return nullptr;
    }
    return value;
}

int zqDictEnumContents(ZQDict* dict, ZQDictEnumProc callback, void* context) {
    if (!dict || !callback || !dict->entries || dict->count <= 0) return 0;
    // The recorded count is not trusted for the allocation: only entries
    // the tree really holds are collected.
    std::size_t wanted = 0;
    for (VqnTreeNode* node = vqnTreeFirst(dict->entries); node && wanted < static_cast<std::size_t>(dict->count);
         node = vqnTreeNext(node))
        ++wanted;
    if (wanted == 0) return 0;
    auto** collected = static_cast<ZQDictEntry**>(vqnMalloc(wanted * sizeof(ZQDictEntry*), "zqDictEnumContents array"));
    if (!collected) return vqnGetError();
    std::size_t found = 0;
    for (VqnTreeNode* node = vqnTreeFirst(dict->entries); node && found < wanted; node = vqnTreeNext(node))
        collected[found++] = reinterpret_cast<ZQDictEntry*>(node);
    int result = 0;
    for (std::size_t k = 0; k < found && result == 0; ++k)
        result = callback(collected[k]->name, &collected[k]->value, context);
    std::free(collected);
    return result;
}

std::uint32_t zqDictGetNum(const ZQDict* dict) { return dict ? dict->num : 0; }

void zqAnnotListFree(ZQAnnot* first) {
    while (first) {
        ZQAnnot* next = first->next;
        if (first->count > 99999) DebugLog("This looks bad!\n");
        std::free(first->buffer1);
        std::free(first->buffer2);
        std::free(first->buffer3);
        if (first->pool1) vqnChainFree(first->pool1, __FILE__, __LINE__);
        if (first->pool2) vqnChainFree(first->pool2, __FILE__, __LINE__);
        std::free(first);
        first = next;
    }
}

}  // namespace kzr::PageModel
