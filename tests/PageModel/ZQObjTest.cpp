// The page model's values, arrays and dictionaries.
#include "PageModel/ZQObj.h"

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQCharArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace kzr::PageModel;

namespace zqobj_test {

// A document with its own pool and a parse context whose pool stands for a page's.
struct DocFixture {
    // Two separate pools let the tests tell from which one an array takes its memory:
    // zqArrayCreate uses the parse context's pool, not the document's.
    ZQParseContext parse{};
    ZQDoc doc{};
    DocFixture() {
        doc.pool = vqnChainCreate(4096);
        parse.pool = vqnChainCreate(4096);
        // The document points into the fixture itself, so a fixture must not be copied: the copy
        // would refer to the first one's parse context, and both would free the same pools.
        doc.parse = &parse;
    }
    // Arrays and copied values made from these pools end with them, so the tests free none of
    // those one by one and must not use them after the fixture is gone.
    ~DocFixture() {
        vqnChainFree(doc.pool, __FILE__, __LINE__);
        vqnChainFree(parse.pool, __FILE__, __LINE__);
    }
};

// These helpers return the value itself rather than a pointer, so a test can put numbers and names
// straight into a table without a pool.
ZQObj Int(std::int32_t v) {
    ZQObj o;
    return *zqObjMakeInt(&o, v);
}
ZQObj Real(float v) {
    ZQObj o;
    return *zqObjMakeReal(&o, v);
}
ZQObj Name(const char* v) {
    ZQObj o;
    return *zqObjMakeName(&o, v);
}
// Sets the kind byte directly, for kinds the tests build without a constructor. The braces clear
// the rest of the value first.
ZQObj Kind(std::uint8_t kind, std::int32_t v) {
    ZQObj o{};
    o.kind = kind;
    o.val.i = v;
    return o;
}

// An accessor that meets the wrong kind returns a neutral value and leaves a status and message in
// the shared error state. That state stays until it is cleared, hence the vqnClearError before
// each call whose status is checked.
TEST(ZQObjTest, TypedAccessorsAnswerOrReport) {
    ZQObj dictValue{};
    ZQDict dict{};
    dict.num = 42;
    zqObjMakeDict(&dictValue, &dict);
    const struct {
        ZQObj value;
        // Reals come back rounded as if 0.5 were added and the fraction then cut off: 2.4 gives 2,
        // 2.5 gives 3, and -2.7 becomes -2.2 and gives -2, not -3. A NaN gives 0 without a report.
        std::int32_t asInt;
        int intStatus;
        float asReal;
        // -1 marks a row whose real result is not compared.
        int realStatus;
        // An integer answers as a boolean, 1 for 7 and 0 for 0. A real is refused with a type
        // error.
        std::int32_t asBool;
        int boolStatus;
    } cases[] = {
        {Int(7), 7, 0, 7.0f, 0, 1, 0},
        {Int(0), 0, 0, 0.0f, 0, 0, 0},
        {Real(2.4f), 2, 0, 2.4f, 0, 0, kVqnTypeCheck},
        {Real(2.5f), 3, 0, 2.5f, 0, 0, kVqnTypeCheck},
        {Real(-2.7f), -2, 0, -2.7f, 0, 0, kVqnTypeCheck},
        // Reals outside the integers saturate rather than wrap.
        {Real(1e30f), std::numeric_limits<std::int32_t>::max(), 0, 1e30f, 0, 0, kVqnTypeCheck},
        {Real(-1e30f), std::numeric_limits<std::int32_t>::min(), 0, -1e30f, 0, 0, kVqnTypeCheck},
        {Real(std::nanf("")), 0, 0, 0, -1, 0, kVqnTypeCheck},
        {Kind(kZQBool, 1), 1, 0, 0.0f, kVqnTypeCheck, 1, 0},
        {Kind(kZQIntKind18, -4), -4, 0, 0.0f, kVqnTypeCheck, 0, kVqnTypeCheck},
        {Kind(kZQIntKind139, 9), 9, 0, 0.0f, kVqnTypeCheck, 0, kVqnTypeCheck},
        {Name("Type"), 0, kVqnTypeCheck, 0.0f, kVqnTypeCheck, 0, kVqnTypeCheck},
        {dictValue, 0, kVqnTypeCheck, 0.0f, kVqnTypeCheck, 0, kVqnTypeCheck},
    };
    for (const auto& c : cases) {
        const std::string what = "kind " + std::to_string(c.value.kind) + " value " + std::to_string(c.value.val.i);
        vqnClearError();
        EXPECT_EQ(zqObjGetInt(&c.value), c.asInt) << what;
        EXPECT_EQ(vqnGetError(), c.intStatus) << what;
        if (c.intStatus) {
            EXPECT_STREQ(vqnGetErrorMessage(), "Not an integer");
        }
        vqnClearError();
        const float real = zqObjGetReal(&c.value);
        // The NaN row is left out here because a NaN is unequal even to itself, so EXPECT_EQ would
        // fail on a correct answer.
        if (c.realStatus >= 0) {
            EXPECT_EQ(real, c.asReal) << what;
            EXPECT_EQ(vqnGetError(), c.realStatus) << what;
            if (c.realStatus) {
                EXPECT_STREQ(vqnGetErrorMessage(), "Not a real");
            }
        }
        vqnClearError();
        EXPECT_EQ(zqObjGetBool(&c.value), c.asBool) << what;
        EXPECT_EQ(vqnGetError(), c.boolStatus) << what;
        if (c.boolStatus) {
            EXPECT_STREQ(vqnGetErrorMessage(), "Not a boolean");
        }
    }

    // Null pointers answer neutral values without a report, except the dictionary.
    vqnClearError();
    EXPECT_EQ(zqObjGetKind(nullptr), 0);
    EXPECT_EQ(zqObjGetInt(nullptr), 0);
    EXPECT_EQ(zqObjGetReal(nullptr), 0.0f);
    EXPECT_EQ(zqObjGetBool(nullptr), 0);
    EXPECT_EQ(zqObjGetName(nullptr), nullptr);
    EXPECT_EQ(zqObjGetArray(nullptr), nullptr);
    EXPECT_EQ(zqObjGetPointer(nullptr), nullptr);
    EXPECT_EQ(vqnGetError(), 0);
    // The dictionary accessor treats null like a value of the wrong kind. The status read just
    // before was 0, so this error can come from this call alone.
    EXPECT_EQ(zqObjGetDict(nullptr), nullptr);
    EXPECT_EQ(vqnGetError(), kVqnTypeCheck);
    EXPECT_STREQ(vqnGetErrorMessage(), "Not a dict object");

    const ZQObj number = Int(3);
    vqnClearError();
    EXPECT_EQ(zqObjGetName(&number), nullptr);
    EXPECT_STREQ(vqnGetErrorMessage(), "Not a name object");
    EXPECT_EQ(zqObjGetDict(&dictValue), &dict);
    const ZQObj name = Name("Type");
    EXPECT_STREQ(zqObjGetName(&name), "Type");

    // Object numbers, and the flag bit that only the array test looks past.
    ZQArray array{};
    array.num = 17;
    ZQObj arrayValue, ref;
    zqObjMakeArray(&arrayValue, &array);
    zqObjMakeRef(&ref, 99);
    // A dictionary or array answers with its own object number, a reference with the number it
    // refers to, and a plain integer with 0.
    EXPECT_EQ(zqObjGetNum(&dictValue), 42u);
    EXPECT_EQ(zqObjGetNum(&arrayValue), 17u);
    EXPECT_EQ(zqObjGetNum(&ref), 99u);
    EXPECT_EQ(zqObjGetNum(&number), 0u);
    arrayValue.kind |= 0x80;
    EXPECT_EQ(zqObjGetArray(&arrayValue), &array);
    // zqObjGetKind returns the byte as stored, 0x80 over the array kind 7. Code comparing its
    // result with a plain kind has to allow for that bit.
    EXPECT_EQ(zqObjGetKind(&arrayValue), 0x87);
    vqnClearError();
}

TEST(ZQObjTest, SharedNullAndStringConstructor) {
    ZQObj* null = zqObjNull();
    ASSERT_NE(null, nullptr);
    // Overwrites the shared null on purpose. The next zqObjNull call returns the same address with
    // the kind put back, so nothing stored in it can be relied on later.
    null->kind = kZQInt;
    EXPECT_EQ(zqObjNull(), null);
    EXPECT_EQ(null->kind, kZQNull);

    ZQObj value = Int(5);
    // With a null string the result is the shared null and the target keeps its old value, here 5.
    // A caller has to use the returned pointer, not the object it passed in.
    EXPECT_EQ(zqObjMakeString(&value, nullptr), zqObjNull());
    EXPECT_EQ(value.kind, kZQInt);
    EXPECT_EQ(value.val.i, 5);
    // Any non-null address will do, as the test just stores it and compares it, and never reads it
    // as a string.
    auto* text = reinterpret_cast<ZQString*>(&value);
    EXPECT_EQ(zqObjMakeString(&value, text), &value);
    EXPECT_EQ(value.kind, kZQString);
    EXPECT_EQ(zqObjGetPointer(&value), text);
    // A null target gives null, not the shared null object.
    EXPECT_EQ(zqObjMakeReal(nullptr, 1), nullptr);
    EXPECT_EQ(zqObjMakeString(nullptr, text), nullptr);
}

TEST(ZQArrayTest, GrowsByDoublingAndChecksIndices) {
    DocFixture f;
    ZQArray* array = zqArrayCreate(&f.doc, 0);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->pool, f.parse.pool);
    // Capacity after each append: the first makes room for 4, the fifth doubles that to 8 and the
    // ninth to 16.
    const std::int32_t capacities[] = {4, 4, 4, 4, 8, 8, 8, 8, 16};
    for (std::int32_t k = 0; k < 9; ++k) {
        const ZQObj value = Int(k * 10);
        ASSERT_EQ(zqArrayAppend(array, &value), 0);
        EXPECT_EQ(array->capacity, capacities[k]) << k;
        EXPECT_EQ(zqArrayCount(array), k + 1);
    }
    // Read back after two growths, which shows that the earlier items moved along with the array.
    for (std::int32_t k = 0; k < 9; ++k) EXPECT_EQ(zqObjGetInt(zqArrayGet(array, k)), k * 10);

    // Indices outside the items: status 19 with the index, and null.
    for (std::int32_t index : {9, -1, 16, std::numeric_limits<std::int32_t>::max()}) {
        // Index 9 is the first past the nine items yet still inside the capacity of 16, so the
        // check has to go by the count.
        vqnClearError();
        EXPECT_EQ(zqArrayGet(array, index), nullptr) << index;
        EXPECT_EQ(vqnGetError(), kVqnOutOfRange);
        EXPECT_EQ(std::string(vqnGetErrorMessage()), "Array index '" + std::to_string(index) + "'");
    }
    vqnClearError();
    EXPECT_EQ(zqArrayGet(nullptr, 0), nullptr);
    EXPECT_EQ(vqnGetError(), kVqnOutOfRange);

    // A count past the capacity (or below 0) is refused, so no later get or
    // append can reach past the items.
    for (std::int32_t count : {17, -1, 1 << 30}) {
        vqnClearError();
        // zqArraySetCount returns nothing, so a refusal shows in the error state and in the
        // unchanged count.
        zqArraySetCount(array, count);
        EXPECT_EQ(vqnGetError(), kVqnOutOfRange) << count;
        EXPECT_EQ(zqArrayCount(array), 9);
    }
    // Lowering the count hides the later items at once: index 3 is now refused although its slot
    // was filled before.
    zqArraySetCount(array, 3);
    EXPECT_EQ(zqArrayCount(array), 3);
    vqnClearError();
    EXPECT_EQ(zqArrayGet(array, 3), nullptr);
    EXPECT_STREQ(vqnGetErrorMessage(), "Array index '3'");
    // A null array is ignored when the count is set, and counts as empty when it is read.
    zqArraySetCount(nullptr, 3);
    EXPECT_EQ(zqArrayCount(nullptr), 0);

    // A reference item resolves to nothing.
    ZQObj ref;
    zqObjMakeRef(&ref, 12);
    ASSERT_EQ(zqArrayAppend(array, &ref), 0);
    vqnClearError();
    // Null alone does not mean a bad index. Here the index is valid and the status stays 0, while
    // an index outside the items also sets kVqnOutOfRange.
    EXPECT_EQ(zqArrayGet(array, 3), nullptr);
    EXPECT_EQ(vqnGetError(), 0);
}

TEST(ZQArrayTest, AppendWithoutAValueAddsANullItem) {
    DocFixture f;
    ZQArray* array = zqArrayCreate(&f.doc, 0);
    ASSERT_NE(array, nullptr);
    const ZQObj old = Int(1234);
    // Three items fit in the first block of four, so the slots keep these values when the count
    // goes back to 0.
    for (int k = 0; k < 3; ++k) ASSERT_EQ(zqArrayAppend(array, &old), 0);
    // The slots now hold earlier values; a value-less append must not show them.
    zqArraySetCount(array, 0);
    ASSERT_EQ(zqArrayAppend(array, nullptr), 0);
    ZQObj* item = zqArrayGet(array, 0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->kind, kZQNull);
    // The pointer is checked besides the kind, because the 1234 stored earlier must not remain
    // under a null kind.
    EXPECT_EQ(item->val.p, nullptr);
    // Likewise past the old items, in memory the pool hands out as it is.
    zqArraySetCount(array, 4);
    for (std::int32_t k = 0; k < 4; ++k) EXPECT_NE(zqArrayGet(array, k), nullptr);
    // The four slots are in use, so this append makes the array grow before it adds its null item.
    ASSERT_EQ(zqArrayAppend(array, nullptr), 0);
    EXPECT_EQ(zqArrayGet(array, 4)->kind, kZQNull);
    // Reads the slots directly, since zqArrayGet refuses an index at or past the count. The unused
    // slots of the new block must already be null, because a later raise of the count would expose
    // them.
    for (std::int32_t k = 5; k < array->capacity; ++k) EXPECT_EQ(array->items[k].kind, kZQNull) << k;
}

TEST(ZQArrayTest, CountsBeyondTheLimitAllocateNothing) {
    DocFixture f;
    // One below and one above the permitted range, then the largest integer. The answer is null
    // with a status, so callers have to check the pointer.
    for (std::int32_t count : {-1, kZQMaxArrayItems + 1, std::numeric_limits<std::int32_t>::max()}) {
        vqnClearError();
        EXPECT_EQ(zqArrayCreate(&f.doc, count), nullptr) << count;
        EXPECT_EQ(vqnGetError(), kVqnOutOfRange);
    }
    ZQArray* three = zqArrayCreate(&f.doc, 3);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->count, 3);
    // An array created with a count starts with that many null items, which can be read before
    // anything is stored.
    for (std::int32_t k = 0; k < 3; ++k) EXPECT_EQ(zqArrayGet(three, k)->kind, kZQNull);
    vqnClearError();
    // Without a document the creation fails too. The test asks just for some error, not for a
    // particular one.
    EXPECT_EQ(zqArrayCreate(nullptr, 1), nullptr);
    EXPECT_NE(vqnGetError(), 0);

    // A full array at the limit (or at the top of the 32-bit range) is not
    // grown: doubling would pass the limit or overflow. The items are never
    // touched, so none are needed here.
    for (std::int32_t full : {kZQMaxArrayItems, std::numeric_limits<std::int32_t>::max()}) {
        // The item pointer is null while count and capacity are full, so the refusal has to come
        // before any access to the items.
        ZQArray big{&f.doc, nullptr, 0, full, full, nullptr};
        const ZQObj value = Int(1);
        vqnClearError();
        EXPECT_EQ(zqArrayAppend(&big, &value), kVqnOutOfRange) << full;
        EXPECT_EQ(big.count, full);
        EXPECT_EQ(big.capacity, full);
    }
    // A count above the capacity is refused, and not raised further.
    ZQObj items[2]{};
    // Count 3 over a block of two items. Comparing count and capacity for equality alone would
    // miss this state, and an append would then write past the block.
    ZQArray broken{&f.doc, nullptr, 0, 3, 2, items};
    const ZQObj value = Int(1);
    EXPECT_EQ(zqArrayAppend(&broken, &value), kVqnOutOfRange);
    EXPECT_EQ(broken.count, 3);
}

TEST(ZQArrayTest, HeapArraysGrowOnTheHeap) {
    // With neither a document nor a pool, the items come from the heap. Twenty appends take the
    // capacity through 4, 8 and 16 to 32.
    ZQArray array{nullptr, nullptr, 0, 0, 0, nullptr};
    for (int k = 0; k < 20; ++k) {
        const ZQObj value = Int(k);
        ASSERT_EQ(zqArrayAppend(&array, &value), 0);
    }
    EXPECT_EQ(array.capacity, 32);
    EXPECT_EQ(zqObjGetInt(zqArrayGet(&array, 19)), 19);
    std::free(array.items);  // the leak check sees that every old block was freed
}

// The dictionary and its entries live in the given pool. A failed put returns null and leaves the
// partly filled dictionary to that pool, so callers check the result and free just the pool.
ZQDict* MakeDict(VqnChainBlock* pool, const std::vector<std::pair<const char*, ZQObj>>& entries) {
    ZQDict* dict = zqDictCreate(nullptr, pool);
    if (!dict) return nullptr;
    for (const auto& entry : entries)
        if (zqDictPut(dict, pool, entry.first, &entry.second)) return nullptr;
    return dict;
}

TEST(ZQArrayTest, ValuesFromAnotherPoolAreCopiedIntoTheDocumentPool) {
    DocFixture f;
    // A document-pool array.
    ZQArray* docArray = zqArrayCreate(&f.doc, 0);
    ASSERT_NE(docArray, nullptr);
    // The pool is switched while the array is still empty, so items added later come from the
    // document pool. This is also what makes an append copy values that live in another pool.
    docArray->pool = f.doc.pool;

    // A dictionary holding an array, both in a page's pool that goes away.
    VqnChainBlock* pagePool = vqnChainCreate(1024);
    // The array header is on the stack and its items are in the page pool. Six appends pass the
    // first capacity of 4, so the copy has to handle an array that has grown.
    ZQArray inner{&f.doc, pagePool, 5, 0, 0, nullptr};
    for (int k = 0; k < 6; ++k) {
        const ZQObj value = Int(100 + k);
        ASSERT_EQ(zqArrayAppend(&inner, &value), 0);
    }
    ZQObj innerValue;
    zqObjMakeArray(&innerValue, &inner);
    ZQString* title = zqStringCreate(pagePool, "Chapter", 7);
    ASSERT_NE(title, nullptr);
    ZQObj titleValue;
    zqObjMakeString(&titleValue, title);
    ZQDict* pageDict = MakeDict(pagePool, {{"Kids", innerValue}, {"Count", Int(6)}, {"Title", titleValue}});
    ASSERT_NE(pageDict, nullptr);
    // Set to check that the object number travels with the copy, like the 5 of the inner array.
    pageDict->num = 8;
    ZQObj dictValue;
    zqObjMakeDict(&dictValue, pageDict);
    // Copies the dictionary with its array and string. A shallow copy would leave pointers into
    // the page pool, which is freed on the next line.
    ASSERT_EQ(zqArrayAppend(docArray, &dictValue), 0);
    vqnChainFree(pagePool, __FILE__, __LINE__);

    // Read after the page pool is gone: the sanitizer would see a stale pointer.
    ZQDict* copy = zqObjGetDict(zqArrayGet(docArray, 0));
    ASSERT_NE(copy, nullptr);
    // Membership in the document pool is tested directly, so the check does not depend on a
    // sanitizer being active.
    EXPECT_TRUE(vqnChainContains(f.doc.pool, copy));
    EXPECT_EQ(zqDictGetNum(copy), 8u);
    EXPECT_EQ(zqObjGetInt(zqDictGetObj(copy, "Count", kZQInt)), 6);
    ZQArray* kids = zqObjGetArray(zqDictGetObj(copy, "Kids", kZQArray));
    ASSERT_NE(kids, nullptr);
    EXPECT_EQ(kids->num, 5u);
    ASSERT_EQ(zqArrayCount(kids), 6);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(zqObjGetInt(zqArrayGet(kids, k)), 100 + k);
    auto* copiedTitle = static_cast<ZQString*>(zqObjGetPointer(zqDictGetObj(copy, "Title", kZQString)));
    ASSERT_NE(copiedTitle, nullptr);
    EXPECT_TRUE(vqnChainContains(f.doc.pool, copiedTitle));
    // The string is built from bytes and length, so the comparison covers the stored length and
    // needs no terminator.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(zqStringBytes(copiedTitle)), zqStringLength(copiedTitle)),
              "Chapter");

    // An array holding itself cannot be copied: the append fails, nothing added.
    VqnChainBlock* loopPool = vqnChainCreate(1024);
    ZQArray loop{&f.doc, loopPool, 0, 0, 0, nullptr};
    ZQObj self;
    zqObjMakeArray(&self, &loop);
    // This append succeeds because the array is in its own pool, not the document's, so the value
    // is stored as it is and the cycle comes about.
    ASSERT_EQ(zqArrayAppend(&loop, &self), 0);
    // Following the cycle would never end, so the copy gives up with kVqnLimitExceeded. The count
    // of 1 afterwards shows that the slot was not taken.
    EXPECT_NE(zqArrayAppend(docArray, &self), 0);
    EXPECT_EQ(vqnGetError(), kVqnLimitExceeded);
    EXPECT_EQ(zqArrayCount(docArray), 1);
    vqnChainFree(loopPool, __FILE__, __LINE__);

    // Into an array of another pool the value goes as it is.
    ZQArray* parseArray = zqArrayCreate(&f.doc, 0);
    ASSERT_NE(parseArray, nullptr);
    ZQObj copyValue;
    zqObjMakeDict(&copyValue, copy);
    ASSERT_EQ(zqArrayAppend(parseArray, &copyValue), 0);
    // The same address comes back, so nothing was copied: an array outside the document pool just
    // refers to the value, and that value has to live as long as the array is used.
    EXPECT_EQ(zqObjGetDict(zqArrayGet(parseArray, 0)), copy);
}

TEST(ZQDictTest, LookupByKeyAndWantedKind) {
    VqnChainBlock* pool = vqnChainCreate(1024);
    ZQObj ref;
    zqObjMakeRef(&ref, 4);
    ZQDict* dict = MakeDict(pool, {{"Width", Int(12)}, {"Type", Name("OCG")}, {"Scale", Real(1.5f)}, {"Parent", ref}});
    ASSERT_NE(dict, nullptr);
    // Lengths on both sides of the limit: 256 characters are refused as too long, while 255 are
    // looked up and then reported as missing.
    const std::string longKey(256, 'k');
    const std::string longestKey(255, 'k');
    const struct {
        const char* key;
        std::uint8_t wanted;
        bool found;
        int status;
        // Null means that the message is not compared; the status still is.
        const char* message;
    } cases[] = {
        {"Width", kZQInt, true, 0, ""},
        {"Width", kZQReal, true, 0, ""},  // integers and reals stand for each other
        {"Scale", kZQInt, true, 0, ""},
        {"Width", kZQName, false, kVqnTypeCheck, "/Width"},
        {"Type", kZQName, true, 0, ""},
        {"Type", kZQDict, false, kVqnTypeCheck, "/Type"},
        {"Height", kZQInt, false, kVqnMissingKey, "/Height Missing from dictionary"},
        {"width", kZQInt, false, kVqnMissingKey, "/width Missing from dictionary"},
        {"Parent", kZQDict, false, 0, ""},  // a reference resolves to nothing
        {"Parent", kZQRef, true, 0, ""},
        {longKey.c_str(), kZQInt, false, kVqnLimitExceeded, "Name too long"},
        {longestKey.c_str(), kZQInt, false, kVqnMissingKey, nullptr},
    };
    for (const auto& c : cases) {
        // Cleared for each row, so that a successful lookup shows status 0 and not the error of
        // the row before.
        vqnClearError();
        ZQObj* value = zqDictGetObj(dict, c.key, c.wanted);
        EXPECT_EQ(value != nullptr, c.found) << c.key << " as " << int(c.wanted);
        EXPECT_EQ(vqnGetError(), c.status) << c.key;
        if (c.status && c.message) {
            EXPECT_STREQ(vqnGetErrorMessage(), c.message);
        }
    }
    // The lookup accepts the integer 12 where a real is wanted, and the accessor does the
    // conversion.
    EXPECT_FLOAT_EQ(zqObjGetReal(zqDictGetObj(dict, "Width", kZQReal)), 12.0f);
    EXPECT_EQ(zqObjGetNum(zqDictGetObj(dict, "Parent", kZQRef)), 4u);

    // Setting a key again replaces its value.
    ASSERT_EQ(zqDictPut(dict, pool, "Width", &ref), 0);
    const ZQObj twenty = Int(20);
    ASSERT_EQ(zqDictPut(dict, pool, "Width", &twenty), 0);
    // Still four entries after two more puts of Width, first a reference and then 20: a value is
    // replaced even when its kind changes.
    EXPECT_EQ(dict->count, 4);
    EXPECT_EQ(zqObjGetInt(zqDictGetObj(dict, "Width", kZQInt)), 20);

    vqnClearError();
    // A null dictionary or key gives null without a report. An empty dictionary, below, does
    // report the key as missing.
    EXPECT_EQ(zqDictGetObj(nullptr, "Width", kZQInt), nullptr);
    EXPECT_EQ(zqDictGetObj(dict, nullptr, kZQInt), nullptr);
    EXPECT_EQ(vqnGetError(), 0);
    ZQDict bare{};
    EXPECT_EQ(zqDictGetObj(&bare, "Width", kZQInt), nullptr);
    EXPECT_EQ(vqnGetError(), kVqnMissingKey);
    EXPECT_EQ(zqDictGetNum(nullptr), 0u);
    vqnClearError();
    vqnChainFree(pool, __FILE__, __LINE__);
}

struct EnumRecord {
    std::vector<std::string> names;
    // The number of entries after which Record answers 7. A list size is never -1, so the default
    // lets the enumeration run to its end.
    int stopAt = -1;
};

// Stores the entry as key=value before deciding whether to stop, so the entry at which it stops is
// in the list too.
int Record(const char* name, ZQObj* value, void* context) {
    auto* record = static_cast<EnumRecord*>(context);
    record->names.push_back(name + std::string("=") + std::to_string(zqObjGetInt(value)));
    return static_cast<int>(record->names.size()) == record->stopAt ? 7 : 0;
}

TEST(ZQDictTest, EnumerationIsInKeyOrderAndStopsAtTheFirstAnswer) {
    VqnChainBlock* pool = vqnChainCreate(1024);
    // Put in out of order on purpose. The order is by character code, so capital B comes before a.
    ZQDict* dict = MakeDict(pool, {{"b", Int(2)}, {"a", Int(1)}, {"d", Int(4)}, {"c", Int(3)}, {"B", Int(0)}});
    ASSERT_NE(dict, nullptr);
    EnumRecord all;
    EXPECT_EQ(zqDictEnumContents(dict, Record, &all), 0);
    EXPECT_EQ(all.names, (std::vector<std::string>{"B=0", "a=1", "b=2", "c=3", "d=4"}));

    EnumRecord stopped;
    stopped.stopAt = 2;
    // The callback's 7 comes back as the result of the enumeration, and c and d are not visited.
    EXPECT_EQ(zqDictEnumContents(dict, Record, &stopped), 7);
    EXPECT_EQ(stopped.names, (std::vector<std::string>{"B=0", "a=1"}));

    // A recorded count is trusted only as an upper bound.
    dict->count = 3;
    EnumRecord fewer;
    EXPECT_EQ(zqDictEnumContents(dict, Record, &fewer), 0);
    EXPECT_EQ(fewer.names.size(), 3u);
    // Far more than the five entries present. The enumeration has to end with the entries
    // themselves, so the size below is 5.
    dict->count = std::numeric_limits<std::int32_t>::max();
    EnumRecord more;
    EXPECT_EQ(zqDictEnumContents(dict, Record, &more), 0);
    EXPECT_EQ(more.names.size(), 5u);

    EnumRecord none;
    // Without a dictionary or a callback there is nothing to visit, and the result is 0 as after a
    // full run.
    EXPECT_EQ(zqDictEnumContents(nullptr, Record, &none), 0);
    EXPECT_EQ(zqDictEnumContents(dict, nullptr, &none), 0);
    EXPECT_TRUE(none.names.empty());
    vqnChainFree(pool, __FILE__, __LINE__);
}

TEST(ZQAnnotTest, ListFreeReleasesBuffersAndPools) {
    // The leak check of the sanitized run sees anything left behind.
    ZQAnnot* first = nullptr;
    for (int k = 0; k < 3; ++k) {
        // calloc leaves the members not set below at null or 0. The nodes are handed to
        // zqAnnotListFree, so the test does not free them itself.
        auto* annot = static_cast<ZQAnnot*>(std::calloc(1, sizeof(ZQAnnot)));
        ASSERT_NE(annot, nullptr);
        annot->buffer1 = std::malloc(16);
        // The middle node has no third buffer and just the last one gets a second pool, so the
        // free has to cope with missing parts in different places.
        annot->buffer3 = k == 1 ? nullptr : std::malloc(8);
        annot->pool1 = vqnChainCreate(256);
        annot->pool2 = k == 2 ? vqnChainCreate(64) : nullptr;
        // One node gets a count of 100000 with nothing of that size attached.
        annot->count = k == 0 ? 100000 : k;
        // New nodes go in front, so the list runs from k = 2 down to 0 and ends at null.
        annot->next = first;
        first = annot;
    }
    zqAnnotListFree(first);
    // An empty list is accepted and nothing happens.
    zqAnnotListFree(nullptr);
}

}  // namespace zqobj_test
