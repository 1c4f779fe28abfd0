#include "PageModel/ZQParaStyle.h"

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQAtom.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/ZQColour.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQObj.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace kzr::PageModel {

namespace {

// The kinds a stored value can have, probed in turn since the dictionary
// only answers a wanted kind. A null value counts as no value, as in PDF:
// it is how a key is taken out of a dictionary that cannot drop keys.
constexpr std::uint8_t kProbeKinds[] = {kZQInt,    kZQName, kZQDict,      kZQArray,      kZQString,
                                        kZQBool,   kZQRef,  kZQIntKind18, kZQIntKind139, 0x87};

ZQObj* Get(ZQDict* dict, const char* key) {
    if (!dict || !key) return nullptr;
    for (std::uint8_t kind : kProbeKinds) {
        if (ZQObj* v = zqDictGetObj(dict, key, kind)) return v;
        if (vqnGetError() == kVqnMissingKey) return nullptr;
    }
    return nullptr;
}

ZQDict* GetDict(ZQDict* dict, const char* key) {
    ZQObj* v = Get(dict, key);
    return v && v->kind == kZQDict ? v->val.dict : nullptr;
}

// The dictionaries one lookup has met.
struct Seen {
    const ZQDict* items[kZQStyleMaxChain];
    int count = 0;

    // False when the dictionary was met before or the walk is long enough.
    bool Enter(const ZQDict* d) {
        for (int k = 0; k < count; ++k)
            if (items[k] == d) return false;
        if (count >= kZQStyleMaxChain) return false;
        items[count++] = d;
        return true;
    }
};

ZQObj* Inherited(ZQDict* style, const char* key, bool listKey, Seen& seen, ZQDict** owner) {
    for (ZQDict* d = style; d && seen.Enter(d); d = GetDict(d, "Parent")) {
        if (ZQObj* v = Get(d, key)) {
            if (owner) *owner = d;
            return v;
        }
        // A list style may derive from another one: its lookup is inherited
        // too, within the same walk, so that a cycle through either link ends.
        if (listKey) {
            if (ZQDict* list = GetDict(d, "ListStyle")) {
                if (ZQObj* v = Inherited(list, key, true, seen, owner)) return v;
            }
        }
    }
    return nullptr;
}

VqnChainBlock* DocPool(ZQDict* dict) { return dict && dict->doc ? dict->doc->pool : nullptr; }

// A list in the document's pool; appending to it copies into that pool
// whatever is not already there.
ZQArray* NewDocArray(ZQDoc* doc) {
    auto* array = static_cast<ZQArray*>(vqnChainAlloc(doc->pool, sizeof(ZQArray)));
    if (!array) return nullptr;
    *array = ZQArray{doc, doc->pool, 0, 0, 0, nullptr};
    return array;
}

int Append(ZQArray* list, ZQDict* dict) {
    ZQObj value{};
    return zqArrayAppend(list, zqObjMakeDict(&value, dict));
}

struct CopyContext {
    ZQDict* to;
    bool skipPresent;
    int status = 0;
};

int CopyEntry(const char* name, ZQObj* value, void* context) {
    auto* c = static_cast<CopyContext*>(context);
    if (c->skipPresent) {
        if (std::strcmp(name, "Parent") == 0 || Get(c->to, name)) return 0;
    }
    ZQObj item = *value;
    if (item.kind == kZQDict && item.val.dict) {
        // Nested dictionaries go into the new style's document first.
        ZQDict* copy = zqDocKeepDict(c->to->doc, item.val.dict);
        if (!copy) return c->status = vqnGetError() ? vqnGetError() : kVqnNoMemory;
        item.val.dict = copy;
    }
    c->status = zqDictPut(c->to, DocPool(c->to), name, &item);
    return c->status;
}

ZQDict* NewStyle(ZQDoc* doc) { return doc && doc->pool ? zqDictCreate(doc, doc->pool) : nullptr; }

std::int32_t SaturatingInt(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

}  // namespace

ZQDict* zqDocKeepDict(ZQDoc* doc, ZQDict* dict) {
    if (!doc || !doc->pool || !dict) return nullptr;
    if (vqnChainContains(doc->pool, dict)) return dict;
    // Appending to an array of the document's pool copies what is not there.
    ZQArray carrier{doc, doc->pool, 0, 0, 0, nullptr};
    ZQObj value{};
    if (zqArrayAppend(&carrier, zqObjMakeDict(&value, dict)) || !carrier.items) return nullptr;
    return carrier.items[0].kind == kZQDict ? carrier.items[0].val.dict : nullptr;
}

ZQStyleLists* zqDocStyleLists(ZQDoc* doc) {
    if (!doc || !doc->pool) {
        VQN_SET_ERROR(kVqnBadContext, "No document for styles");
        return nullptr;
    }
    if (doc->styleLists[0]) return static_cast<ZQStyleLists*>(doc->styleLists[0]);
    auto* lists = static_cast<ZQStyleLists*>(vqnChainAlloc(doc->pool, sizeof(ZQStyleLists)));
    if (!lists) return nullptr;
    *lists = ZQStyleLists{};
    lists->styles = zqDictCreate(doc, doc->pool);
    lists->derivedParas = NewDocArray(doc);
    lists->derivedOthers = NewDocArray(doc);
    if (!lists->styles || !lists->derivedParas || !lists->derivedOthers) return nullptr;
    doc->styleLists[0] = lists;
    return lists;
}

ZQArray* zqDocStyleList(ZQDoc* doc, const char* name) {
    ZQStyleLists* lists = zqDocStyleLists(doc);
    if (!lists || !name) return nullptr;
    ZQObj* found = Get(lists->styles, name);
    if (found && (found->kind & 0x7f) == kZQArray && found->val.array) return found->val.array;
    const ZQAtom* atom = zqAtomIntern(name);
    if (!atom) return nullptr;
    ZQArray* list = NewDocArray(doc);
    ZQObj value{};
    if (!list || zqDictPut(lists->styles, doc->pool, atom->name, zqObjMakeArray(&value, list))) return nullptr;
    return list;
}

int zqStyleValuesEqual(const ZQObj* a, const ZQObj* b) {
    if (!a || !b) return a == b;
    if (a->kind != b->kind) return 0;
    switch (a->kind) {
        case kZQName: return a->val.name && b->val.name && std::strcmp(a->val.name, b->val.name) == 0;
        case kZQReal: return a->val.r == b->val.r;
        case kZQString: {
            const ZQString* x = a->val.string;
            const ZQString* y = b->val.string;
            if (!x || !y) return x == y;
            const std::uint64_t n = zqStringLength(x);
            return n == zqStringLength(y) && std::memcmp(zqStringBytes(x), zqStringBytes(y), n) == 0;
        }
        case kZQNull: return 1;
        case kZQDict:
        case kZQArray: return a->val.p == b->val.p;
        default: return a->val.i == b->val.i;
    }
}

ZQDict* zqDocFindInList(ZQDoc* doc, const char* listName, const char* key, const ZQObj* value) {
    ZQStyleLists* lists = zqDocStyleLists(doc);
    if (!lists || !listName || !key || !value) return nullptr;
    const std::uint8_t wasSearching = lists->searching;
    lists->searching = 1;
    ZQDict* result = nullptr;
    ZQArray* list = zqDocStyleList(doc, listName);
    for (std::int32_t k = zqArrayCount(list) - 1; k >= 0 && !result; --k) {
        ZQObj* item = zqArrayGet(list, k);
        ZQDict* d = item && item->kind == kZQDict ? item->val.dict : nullptr;
        if (d && zqStyleValuesEqual(Get(d, key), value)) result = d;
    }
    if (!result && std::strcmp(listName, "Para") == 0) {
        ZQArray* derived = lists->derivedParas;
        for (std::int32_t k = 0; k < zqArrayCount(derived) && !result; ++k) {
            ZQObj* item = zqArrayGet(derived, k);
            ZQDict* d = item && item->kind == kZQDict ? item->val.dict : nullptr;
            if (d && zqStyleValuesEqual(Get(d, key), value)) result = d;
        }
    }
    lists->searching = wasSearching;
    return result;
}

ZQObj* zqStyleGetInherited(ZQParaStyle* style, const char* key, ZQParaStyle** owner) {
    if (owner) *owner = nullptr;
    if (!style || !key) return nullptr;
    Seen seen;
    return Inherited(style, key, std::strstr(key, "List") != nullptr, seen, owner);
}

float zqStyleGetInheritedReal(ZQParaStyle* style, const char* key) {
    const ZQObj* v = zqStyleGetInherited(style, key, nullptr);
    if (!v) return 0.0f;
    if (v->kind == kZQReal) return std::isfinite(v->val.r) ? v->val.r : 0.0f;
    if (v->kind == kZQInt) return static_cast<float>(v->val.i);
    return 0.0f;
}

std::int32_t zqStyleGetInheritedInt(ZQParaStyle* style, const char* key) {
    const ZQObj* v = zqStyleGetInherited(style, key, nullptr);
    if (!v) return 0;
    if (v->kind == kZQInt || v->kind == kZQBool) return v->val.i;
    if (v->kind == kZQReal) return SaturatingInt(v->val.r);
    return 0;
}

int zqStyleHasParent(ZQParaStyle* style) { return Get(style, "Parent") ? 1 : 0; }

ZQParaStyle* zqStyleGetParent(ZQParaStyle* style) { return GetDict(style, "Parent"); }

int zqStylePutObj(ZQParaStyle* style, const char* key, const ZQObj* value) {
    VqnChainBlock* pool = DocPool(style);
    const ZQAtom* atom = key ? zqAtomIntern(key) : nullptr;
    if (!pool || !atom) return VQN_SET_ERROR(kVqnBadContext, "No style to set"), kVqnBadContext;
    return zqDictPut(style, pool, atom->name, value);
}

int zqStylePutName(ZQParaStyle* style, const char* key, const char* name) {
    const ZQAtom* atom = name ? zqAtomIntern(name) : nullptr;
    if (!atom) return VQN_SET_ERROR(kVqnBadContext, "No name to set"), kVqnBadContext;
    ZQObj value{};
    return zqStylePutObj(style, key, zqObjMakeName(&value, atom->name));
}

int zqStylePutInt(ZQParaStyle* style, const char* key, std::int32_t v) {
    ZQObj value{};
    return zqStylePutObj(style, key, zqObjMakeInt(&value, v));
}

int zqStylePutReal(ZQParaStyle* style, const char* key, float v) {
    ZQObj value{};
    return zqStylePutObj(style, key, zqObjMakeReal(&value, v));
}

ZQParaStyle* zqStyleMakeDerived(ZQParaStyle* style) {
    ZQDoc* doc = style ? style->doc : nullptr;
    ZQStyleLists* lists = zqDocStyleLists(doc);
    if (!lists) return nullptr;
    // A derived style has its type through its parent.
    const ZQObj* type = zqStyleGetInherited(style, "Type", nullptr);
    const bool para = type && type->kind == kZQName && type->val.name && std::strcmp(type->val.name, "Para") == 0;
    if (!para && zqStyleHasParent(style)) return style;
    ZQDict* derived = NewStyle(doc);
    if (!derived) return nullptr;
    if (para && zqStyleHasParent(style)) {
        CopyContext copy{derived, false};
        if (zqDictEnumContents(style, CopyEntry, &copy) || copy.status) return nullptr;
    } else {
        ZQObj parent{};
        if (zqStylePutObj(derived, "Parent", zqObjMakeDict(&parent, style))) return nullptr;
    }
    if (Append(para ? lists->derivedParas : lists->derivedOthers, derived)) return nullptr;
    return derived;
}

ZQParaStyle* zqStyleMakeDerivedCopy(ZQParaStyle* style) {
    if (!style) return nullptr;
    ZQDict* parent = zqStyleGetParent(style);
    if (!parent) return zqStyleMakeDerived(style);
    ZQDict* derived = zqStyleMakeDerived(parent);
    if (!derived || derived == parent) return derived;
    CopyContext copy{derived, true};
    if (zqDictEnumContents(style, CopyEntry, &copy) || copy.status) return nullptr;
    return derived;
}

ZQColour* zqStyleGetColour(ZQDoc* doc, ZQParaStyle* style, const char* key) {
    ZQObj* v = Get(style, key);
    ZQArray* array = v ? zqObjGetArray(v) : nullptr;
    const std::int32_t n = zqArrayCount(array);
    if (!doc || !doc->pool || (n != 1 && n != 3 && n != 4)) return nullptr;
    float comps[4];
    for (std::int32_t k = 0; k < n; ++k) {
        ZQObj* item = zqArrayGet(array, k);
        if (!item || (item->kind != kZQInt && item->kind != kZQReal)) return nullptr;
        comps[k] = zqObjGetReal(item);
        if (!std::isfinite(comps[k])) return nullptr;
    }
    ZQColour* colour = zqColorNew(doc->pool, nullptr);
    if (!colour) return nullptr;
    colour->kind = static_cast<std::uint8_t>(n == 1 ? 1 : n == 3 ? 2 : 3);
    colour->count = static_cast<std::uint8_t>(n);
    for (std::int32_t k = 0; k < n; ++k) colour->comps[k] = comps[k];
    return colour;
}

int zqStyleRegister(ZQParaStyle** lastStyle, ZQDoc* doc, ZQParaStyle* style) {
    ZQStyleLists* lists = zqDocStyleLists(doc);
    if (!lists || !style) return vqnGetError() ? vqnGetError() : kVqnBadContext;
    style = zqDocKeepDict(doc, style);
    if (!style) return vqnGetError() ? vqnGetError() : kVqnNoMemory;
    if (zqStyleHasParent(style)) {
        if (lastStyle) *lastStyle = style;
        if (Get(style, "EditCount")) zqStylePutObj(style, "EditCount", nullptr);
        return Append(lists->derivedParas, style);
    }
    return Append(zqDocStyleList(doc, "Para"), style);
}

}  // namespace kzr::PageModel
