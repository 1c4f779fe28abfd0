#pragma once
// The page model's own object layer: a 16-byte tagged value, counted arrays
// of values and dictionaries keyed by interned names. Arrays and dictionaries
// live in chain pools (an array without a pool keeps its items on the heap)
// and are never freed one by one. Accessors take null and wrong kinds: they
// record a status and answer a neutral value. Indices and counts are checked
// against what the array holds; nothing here writes outside its items.

#include <cstdint>

#include "PageModel/ZQDoc.h"
#include "PageModel/ZQPage.h"

namespace kzr::PageModel {

struct VqnChainBlock;
struct VqnTree;
struct ZQString;
struct ZQArray;
struct ZQDict;

// Kinds of a value; the top bit is a flag that only zqObjGetArray ignores.
enum ZQObjKind : std::uint8_t {
    kZQNull = 0,
    kZQDict = 1,
    kZQName = 2,
    kZQString = 3,
    kZQBool = 4,
    kZQInt = 5,
    kZQReal = 6,
    kZQArray = 7,
    kZQRef = 10,
    kZQIntKind18 = 18,
    kZQIntKind139 = 139,
};

// A name is the text of an interned name atom: equal names are the same
// pointer, and the text lives as long as the engine.
struct ZQObj {
    std::uint8_t kind;
    union {
        std::int32_t i;
        float r;
        std::uint32_t num;
        void* p;
        ZQDict* dict;
        ZQArray* array;
        const char* name;
        ZQString* string;
    } val;
};

struct ZQArray {
    ZQDoc* doc;
    // Holds the items; null: they are on the heap.
    VqnChainBlock* pool;
    std::uint32_t num;
    std::int32_t count;
    std::int32_t capacity;
    ZQObj* items;
};

struct ZQDict {
    ZQDoc* doc;
    void* reserved;
    VqnTree* entries;
    std::int32_t count;
    std::uint32_t num;
};

// An annotation of a page, in a singly linked list.
struct ZQAnnot {
    void* buffer1;
    void* buffer2;
    void* buffer3;
    VqnChainBlock* pool1;
    VqnChainBlock* pool2;
    std::int32_t count;
    ZQAnnot* next;
};

// An array never holds more items than this: a page-model array mirrors a
// PDF array, and a damaged count must not ask for gigabytes.
constexpr std::int32_t kZQMaxArrayItems = 1 << 24;

std::uint8_t zqObjGetKind(const ZQObj* obj);
ZQDict* zqObjGetDict(const ZQObj* obj);
const char* zqObjGetName(const ZQObj* obj);
std::int32_t zqObjGetInt(const ZQObj* obj);
float zqObjGetReal(const ZQObj* obj);
std::int32_t zqObjGetBool(const ZQObj* obj);
ZQArray* zqObjGetArray(const ZQObj* obj);
void* zqObjGetPointer(const ZQObj* obj);
std::uint32_t zqObjGetNum(const ZQObj* obj);

// Each writes into the caller's value and returns it (null for a null value).
ZQObj* zqObjMakeArray(ZQObj* obj, ZQArray* array);
ZQObj* zqObjMakeReal(ZQObj* obj, float value);
// A null string leaves the value alone and returns the shared null value.
ZQObj* zqObjMakeString(ZQObj* obj, ZQString* string);
ZQObj* zqObjMakeInt(ZQObj* obj, std::int32_t value);
ZQObj* zqObjMakeBool(ZQObj* obj, int value);
ZQObj* zqObjMakeName(ZQObj* obj, const char* name);
ZQObj* zqObjMakeDict(ZQObj* obj, ZQDict* dict);
ZQObj* zqObjMakeRef(ZQObj* obj, std::uint32_t number);
// The process-wide null value, its kind set back to 0.
ZQObj* zqObjNull();

// A new array of `count` null items from the current pool of the document's
// parse context; null (with the status) when the count is out of range or
// the pool cannot give the memory.
ZQArray* zqArrayCreate(ZQDoc* doc, std::int32_t count);
// Appends a copy of the value (null: a null item) and returns the status.
int zqArrayAppend(ZQArray* array, const ZQObj* value);
// The item, or null (status 19) for an index outside the items; a reference
// item resolves to nothing.
ZQObj* zqArrayGet(ZQArray* array, std::int32_t index);
std::int32_t zqArrayCount(const ZQArray* array);
// A count outside 0 to the capacity records status 19 and changes nothing.
void zqArraySetCount(ZQArray* array, std::int32_t count);

// An empty dictionary from the pool (required).
ZQDict* zqDictCreate(ZQDoc* doc, VqnChainBlock* pool);
// Sets the entry of an interned name (kept, not copied) to a copy of the
// value, replacing an entry of the same text; the entry comes from the pool.
int zqDictPut(ZQDict* dict, VqnChainBlock* pool, const char* name, const ZQObj* value);
// The value under the key, or null: status 34 when it is missing, 35 when
// its kind is not the wanted one (integers and reals stand for each other),
// 28 for a key of 256 bytes or more; a reference resolves to nothing.
ZQObj* zqDictGetObj(ZQDict* dict, const char* key, std::uint8_t wantedKind);
using ZQDictEnumProc = int (*)(const char* name, ZQObj* value, void* context);
// Calls back once per entry in key order; the first non-zero answer ends the walk.
int zqDictEnumContents(ZQDict* dict, ZQDictEnumProc callback, void* context);
std::uint32_t zqDictGetNum(const ZQDict* dict);

void zqAnnotListFree(ZQAnnot* first);

}  // namespace kzr::PageModel
