/*
 * Converts the engine's own values to the toolkit's COS objects and gives the page model accessors
 * over COS dictionaries and arrays that accept null. Conversion recurses from ToCos through
 * dictionaries and arrays, and each finished object goes into the container above it. Working
 * objects of a document sit in a scratch dictionary outside the toolkit document; a static set of
 * the documents that have one lets zqDocFromCos find the owner. Records are referred to by a text
 * of the document's identity and a handle into its pointer table. Most failures are left in the
 * engine's status record.
 */
#include "PageModel/ZQBridge.h"

#include "PDF/PDFDoc.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQObj.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace kzr::PageModel {

// A document's records referred to from COS strings: handle n is records[n - 1].
struct ZQPtrTable {
    // Records are only appended, so a handle already written into a string keeps its meaning. The
    // map goes the other way and gives a known record its old handle again.
    std::vector<void*> records;
    std::unordered_map<void*, std::uint32_t> handles;
};

namespace {

using SDF::Name;
using SDF::Obj;

constexpr const char* kSource = "zqobj-vantrel";
// The longest key text zqCosForEach hands to its callback; a longer one is cut.
constexpr int kMaxKeyText = 350;
// Used both to call a number whole and to call two numbers equal.
constexpr double kNumberTolerance = 0.0005;

// Null once zqDocReleaseKzrDoc has run, so what is built on it refuses a released document.
SDF::SDFDoc* SdfOf(const ZQDoc* doc) { return doc ? static_cast<SDF::SDFDoc*>(doc->toolkitDoc) : nullptr; }

// Streams pass as well, because their dictionary takes entries too.
bool IsPutTarget(const Obj* obj) { return obj && (obj->IsDict() || obj->IsStream()); }

bool IsIntegral(double value) { return std::fabs(value - std::trunc(value)) < kNumberTolerance; }

// Values outside the range stop at the nearest limit, since casting them would be undefined. NaN
// fails both comparisons and so needs its own test first.
std::int32_t TruncToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// Answers the value the dictionary holds after the Put, so callers go on with the stored object.
Obj* StoredValue(Obj* dict, const char* key, Obj* value) { return dict->Put(Name(key), value)->second; }

Obj* Catalog(ZQDoc* doc) {
    SDF::SDFDoc* sdf = SdfOf(doc);
    Obj* trailer = sdf ? sdf->GetTrailer() : nullptr;
    Obj* root = trailer && trailer->IsDict() ? trailer->FindObj(Name("Root")) : nullptr;
    return root && root->IsDict() ? root : nullptr;
}

// The documents holding a scratch dictionary, for zqDocFromCos: the
// scratch belongs to no toolkit document.
std::set<ZQDoc*>& ScratchDocs() {
    // Made on first use, so it does not depend on the order in which statics are initialised.
    static std::set<ZQDoc*> docs;
    return docs;
}

// Whether target is root or inside it (references not followed).
bool Holds(const Obj* root, const Obj* target, int depth) {
    // Identity is tested before the reference check, so a reference can itself be the target. As
    // references are not entered, the search stays within one tree of direct objects, and the
    // depth limit bounds it further.
    if (root == target) return true;
    if (!root || root->IsIndirect() || depth > 32) return false;
    if (root->IsArray()) {
        for (UInt32 k = 0; k < root->Size(); ++k)
            if (Holds(root->GetAt(k), target, depth + 1)) return true;
    } else if (root->IsDict()) {
        for (auto it = root->DictBegin(); it != root->DictEnd(); ++it)
            if (Holds(it->second, target, depth + 1)) return true;
    }
    return false;
}

void RecordUnknownKind() { vqnSetError(kSource, 116, kVqnNoSuchObject, "Dont know how to deal with object\n"); }

// The COS object for an engine value (a new free-standing one), or null with
// the status for a kind that has none. Kind 139 never reaches here.
Obj* ToCos(const ZQObj* value, int depth);

// What PutEntry needs from DictToCos: the dictionary to fill and the depth its values are
// converted at.
struct DictFill {
    Obj* dict;
    int depth;
    int status;
};

int PutEntry(const char* name, ZQObj* value, void* context);

Obj* DictToCos(ZQDict* dict, int depth) {
    auto* out = new SDF::Dict();
    DictFill fill{out, depth, 0};
    // An entry that fails makes the whole dictionary fail. No container owns it yet, so it is
    // released here with what it has. A null dictionary converts to an empty one.
    if (dict && zqDictEnumContents(dict, PutEntry, &fill) != 0) {
        SDF::ReleaseObj(out);
        return nullptr;
    }
    return out;
}

Obj* ArrayToCos(ZQArray* array, int depth);

Obj* ToCos(const ZQObj* value, int depth) {
    // Each dictionary or array adds one to the depth, so a value that contains itself ends here
    // instead of exhausting the stack.
    if (depth >= kZQMaxConvertDepth) {
        vqnSetError(kSource, 116, kVqnLimitExceeded, "Object nested too deep to convert");
        return nullptr;
    }
    switch (value ? value->kind : std::uint8_t{kZQNull}) {
        case kZQDict: return DictToCos(value->val.dict, depth + 1);
        case kZQName: return new SDF::Name(value->val.name ? value->val.name : "");
        case kZQString: {
            const ZQString* s = value->val.string;
            const std::uint64_t length = s ? zqStringLength(s) : 0;
            // The COS string takes a 32-bit length; a longer one is refused, as the cast below
            // would shorten it silently.
            if (length > std::numeric_limits<std::uint32_t>::max()) {
                vqnSetError(kSource, 116, kVqnLimitExceeded, "String too long");
                return nullptr;
            }
            return new SDF::Str(s ? zqStringBytes(s) : nullptr, static_cast<std::uint32_t>(length));
        }
        case kZQBool: return new SDF::Bool(value->val.i != 0);
        // Integers pass through a 32-bit float, as the engine stores them.
        case kZQInt: return new SDF::Number(static_cast<double>(static_cast<float>(value->val.i)));
        case kZQReal: return new SDF::Number(static_cast<double>(value->val.r));
        case kZQArray: return ArrayToCos(value->val.array, depth + 1);
        default: RecordUnknownKind(); return nullptr;
    }
}

int PutEntry(const char* name, ZQObj* value, void* context) {
    auto* fill = static_cast<DictFill*>(context);
    // Skipped without an error: zero lets the enumeration go on, and the key is absent from the
    // result.
    if (value && value->kind == kZQIntKind139) return 0;
    Obj* cos = ToCos(value, fill->depth);
    // The fallback keeps the result nonzero when no status was recorded; with 0 the failure would
    // pass for success.
    if (!cos) return fill->status = vqnGetError() ? vqnGetError() : kVqnNoSuchObject;
    fill->dict->Put(Name(name), cos);
    return 0;
}

std::int32_t FillArray(Obj* cosArray, ZQArray* array, int depth) {
    const std::int32_t count = zqArrayCount(array);
    for (std::int32_t k = 0; k < count; ++k) {
        ZQObj* item = zqArrayGet(array, k);
        Obj* cos = nullptr;
        // Anything that cannot be converted becomes a COS null, so later items keep their index.
        // The kind is tested first because ToCos would record an error for an unlisted one. An
        // item nested too deep also ends as null, while in a dictionary it fails the conversion.
        const std::uint8_t kind = item ? item->kind : std::uint8_t{kZQNull};
        if (kind == kZQDict || kind == kZQName || kind == kZQString || kind == kZQBool || kind == kZQInt ||
            kind == kZQReal || kind == kZQArray)
            cos = ToCos(item, depth);
        cosArray->PushBack(cos ? cos : new SDF::Null());
    }
    return count;
}

Obj* ArrayToCos(ZQArray* array, int depth) {
    auto* out = new SDF::Array();
    FillArray(out, array, depth);
    return out;
}

Obj* ScratchEntry(ZQDoc* doc, const char* key, bool wantArray) {
    Obj* scratch = zqDocScratch(doc);
    if (!scratch) return nullptr;
    Obj* value = scratch->FindObj(Name(key));
    // A value of the wrong type is not used: a new empty container takes its place below.
    if (value && (wantArray ? value->IsArray() : value->IsDict())) return value;
    return StoredValue(scratch, key, wantArray ? static_cast<Obj*>(new SDF::Array()) : new SDF::Dict());
}

// Whole numbers are compared as integers, so 5.0003 equals 5. Two reals are compared as floats
// within the tolerance. In the mixed case the real is held against the whole number: 1.9998 counts
// as real but is 0.0002 from 2, so they are equal, while 2.0006 and 2 are not.
bool NumbersEqual(double a, bool aIntegral, double b, bool bIntegral) {
    if (aIntegral && bIntegral) return TruncToInt(a) == TruncToInt(b);
    const float fa = static_cast<float>(a);
    const float fb = static_cast<float>(b);
    if (!aIntegral && !bIntegral) return std::fabs(static_cast<double>(fa) - fb) < kNumberTolerance;
    const double real = aIntegral ? fb : fa;
    const double whole = TruncToInt(aIntegral ? a : b);
    return std::fabs(real - whole) < kNumberTolerance;
}

}  // namespace

// Conversion ------------------------------------------------------------------

std::int32_t zqArrayToCos(SDF::Obj* cosArray, ZQArray* array) {
    if (!cosArray || !cosArray->IsArray()) return 0;
    // Appends behind what the array already holds; nothing is cleared first.
    return FillArray(cosArray, array, 0);
}

int zqDictEntryToCos(const char* key, const ZQObj* value, SDF::Obj* cosDict) {
    if (value && value->kind == kZQIntKind139) return vqnClearError();
    if (!key || !IsPutTarget(cosDict)) return vqnSetError(kSource, 116, kVqnNoSuchObject, "No dictionary"), vqnGetError();
    // The conversion comes before the Put, so when it fails the old entry stays as it was.
    Obj* cos = ToCos(value, 0);
    if (!cos) return vqnGetError();
    cosDict->Put(Name(key), cos);
    return vqnClearError();
}

SDF::Obj* zqScratchPut(ZQDoc* doc, const char* key, const ZQObj* value) {
    if (value && value->kind == kZQIntKind139) return nullptr;
    Obj* scratch = zqDocScratch(doc);
    if (!scratch || !key) return nullptr;
    Obj* cos = ToCos(value, 0);
    // The result belongs to the scratch dictionary and must not be used after zqDocFreeScratch.
    return cos ? StoredValue(scratch, key, cos) : nullptr;
}

// Classification and access ----------------------------------------------------

std::uint8_t zqCosKind(const SDF::Obj* obj) {
    if (!obj) return kZQNull;
    switch (obj->GetType()) {
        case Obj::e_bool: return kZQBool;
        // COS has a single number type, so the value decides: 3 is an integer and 3.5 a real.
        case Obj::e_number: return IsIntegral(obj->GetNumber()) ? kZQInt : kZQReal;
        case Obj::e_name: return kZQName;
        case Obj::e_string: return kZQString;
        case Obj::e_dict: return kZQDict;
        case Obj::e_array: return kZQArray;
        case Obj::e_stream: return kZQCosStream;
        default: return kZQNull;
    }
}

// Looser than zqCosKind for numbers: either number kind accepts any number, so 2.5 passes as
// kZQInt. A missing object counts as null, and so does an unlisted kind.
bool zqCosIsKind(const SDF::Obj* obj, std::uint8_t kind) {
    const int type = obj ? obj->GetType() : Obj::e_null;
    switch (kind) {
        case kZQDict: return type == Obj::e_dict;
        case kZQName: return type == Obj::e_name;
        case kZQString: return type == Obj::e_string;
        case kZQBool: return type == Obj::e_bool;
        case kZQInt:
        case kZQReal: return type == Obj::e_number;
        case kZQArray: return type == Obj::e_array;
        case kZQCosStream: return type == Obj::e_stream;
        default: return type == Obj::e_null;
    }
}

bool zqCosIsName(const SDF::Obj* obj, const char* text) {
    return obj && text && obj->IsName() && std::strcmp(obj->GetName(), text) == 0;
}

SDF::Obj* zqCosGetAny(SDF::Obj* dict, const char* key) {
    return IsPutTarget(dict) && key ? dict->FindObj(Name(key)) : nullptr;
}

// A value of another type is answered like a missing one. Asking for kZQNull under an absent key
// also gives null, as there is no object to return.
SDF::Obj* zqCosGet(SDF::Obj* dict, const char* key, std::uint8_t kind) {
    Obj* value = zqCosGetAny(dict, key);
    return value && zqCosIsKind(value, kind) ? value : nullptr;
}

SDF::Obj* zqCosGetNumber(SDF::Obj* dict, const char* key) {
    Obj* value = zqCosGetAny(dict, key);
    return value && value->IsNumber() ? value : nullptr;
}

// A missing object and a wrong type both read as 0; zqCosReal is the one that tells them apart
// from a real 0.
float zqCosNumberF(const SDF::Obj* obj) {
    return obj && obj->IsNumber() ? static_cast<float>(obj->GetNumber()) : 0.0f;
}

std::int32_t zqCosNumberI(const SDF::Obj* obj) { return obj && obj->IsNumber() ? TruncToInt(obj->GetNumber()) : 0; }

int zqCosReal(float* out, const SDF::Obj* obj) {
    if (!obj) return vqnSetError(kSource, 1433, kVqnNoSuchObject, "Bad real object"), vqnGetError();
    if (!obj->IsNumber()) return vqnSetError(kSource, 1440, kVqnTypeCheck, "Cannot convert to real"), vqnGetError();
    // On failure out is left untouched; a null out only tests the type.
    if (out) *out = static_cast<float>(obj->GetNumber());
    return vqnClearError();
}

std::uint32_t zqCosSize(const SDF::Obj* obj) {
    return obj && (obj->IsDict() || obj->IsArray() || obj->IsStream()) ? obj->Size() : 0;
}

SDF::Obj* zqCosAt(const SDF::Obj* array, std::uint32_t index) {
    // The range is tested before the access, so zqCosNumberAt reads 0 past the end of a short
    // array.
    return array && array->IsArray() && index < array->Size() ? array->GetAt(index) : nullptr;
}

float zqCosNumberAt(const SDF::Obj* array, std::uint32_t index) { return zqCosNumberF(zqCosAt(array, index)); }

// A refused object is not freed here and stays with the caller; the same holds for zqCosPut.
void zqCosPush(SDF::Obj* array, SDF::Obj* obj) {
    if (array && obj && array->IsArray()) array->PushBack(obj);
}

const char* zqCosNameText(const SDF::Obj* obj) { return obj && obj->IsName() ? obj->GetName() : nullptr; }

// Here and in the functions below the new object is made only after the checks have passed, so a
// refusal leaves nothing to free. An entry already under the key is replaced.
SDF::Obj* zqCosPutArray(SDF::Obj* dict, const char* key) {
    return IsPutTarget(dict) && key ? StoredValue(dict, key, new SDF::Array()) : nullptr;
}

SDF::Obj* zqCosPutDict(SDF::Obj* dict, const char* key) {
    return IsPutTarget(dict) && key ? StoredValue(dict, key, new SDF::Dict()) : nullptr;
}

SDF::Obj* zqCosPutInt(SDF::Obj* dict, const char* key, std::int32_t value) {
    return IsPutTarget(dict) && key ? StoredValue(dict, key, new SDF::Number(value)) : nullptr;
}

SDF::Obj* zqCosPutReal(SDF::Obj* dict, const char* key, float value) {
    return IsPutTarget(dict) && key ? StoredValue(dict, key, new SDF::Number(static_cast<double>(value))) : nullptr;
}

SDF::Obj* zqCosPutName(SDF::Obj* dict, const char* key, const char* name) {
    return IsPutTarget(dict) && key ? StoredValue(dict, key, new SDF::Name(name ? name : "")) : nullptr;
}

SDF::Obj* zqCosPutClone(SDF::Obj* dict, const char* key, const SDF::Obj* obj) {
    // The dictionary gets a copy of its own, so obj stays with its present owner.
    return IsPutTarget(dict) && key && obj ? StoredValue(dict, key, obj->Clone()) : nullptr;
}

void zqCosPutNull(SDF::Obj* dict, const char* key) {
    if (IsPutTarget(dict) && key) dict->Put(Name(key), new SDF::Null());
}

void zqCosPut(SDF::Obj* dict, const char* key, SDF::Obj* obj) {
    if (IsPutTarget(dict) && key && obj) dict->Put(Name(key), obj);
}

int zqCosPutBool(SDF::Obj* dict, const char* key, bool value) {
    if (!IsPutTarget(dict) || !key) return vqnSetError(kSource, 259, kVqnBadExpression, "Bang"), vqnGetError();
    dict->Put(Name(key), new SDF::Bool(value));
    return vqnClearError();
}

void zqCosErase(SDF::Obj* dict, const char* key) {
    if (IsPutTarget(dict) && key) dict->Erase(Name(key));
}

int zqCosForEach(SDF::Obj* dict, ZQCosEntryProc proc, void* arg) {
    if (!IsPutTarget(dict) || !proc) return vqnClearError();
    // The keys are copied first because the callback may add or remove entries, which could upset
    // an iterator. Entries added during the walk are not visited.
    std::vector<std::string> keys;
    keys.reserve(dict->Size());
    for (auto it = dict->DictBegin(); it != dict->DictEnd(); ++it) keys.emplace_back(it->first->GetName());
    char text[kMaxKeyText + 1];
    for (const std::string& key : keys) {
        Obj* value = dict->FindObj(Name(key));
        if (!value) continue;  // removed by an earlier call
        std::snprintf(text, sizeof text, "%s", key.c_str());
        // A nonzero answer stops the walk, but the caller gets the recorded status and not the
        // callback's own number.
        if (proc(text, value, arg) != 0) return vqnGetError();
    }
    return vqnClearError();
}

// Document-level objects ---------------------------------------------------------

PDF::PDFDoc* zqDocKzrDoc(const ZQDoc* doc) { return doc ? doc->kzrDoc : nullptr; }

// The scratch dictionary and the map entry go first, while toolkitDoc can still serve as the key
// of the lookup, and the toolkit document is deleted last. Both pointers are then cleared, so a
// second call returns at once.
void zqDocReleaseKzrDoc(ZQDoc* doc) {
    if (!doc || (!doc->kzrDoc && !doc->toolkitDoc)) return;
    zqDocHook(doc, nullptr);
    zqDocFreeScratch(doc);
    // Another page-model document may have been entered for the same toolkit document.
    if (zqGetGlobal() && zqGlobalDocMapGet(static_cast<SDF::SDFDoc*>(doc->toolkitDoc)) == doc) zqGlobalDocMapErase(doc);
    delete doc->kzrDoc;
    doc->kzrDoc = nullptr;
    doc->toolkitDoc = nullptr;
}

ZQDoc* zqDocFromCos(const SDF::Obj* obj) {
    SDF::SDFDoc* sdf = obj ? obj->GetDoc() : nullptr;
    if (sdf) return zqGetGlobal() ? zqGlobalDocMapGet(sdf) : nullptr;
    if (!obj) return nullptr;
    // Scratch objects name no document, so each scratch tree is searched for the object; the cost
    // grows with their size.
    for (ZQDoc* doc : ScratchDocs())
        if (Holds(static_cast<const Obj*>(doc->scratch), obj, 0)) return doc;
    return nullptr;
}

SDF::Obj* zqDocBrenlowDict(ZQDoc* doc) {
    Obj* catalog = Catalog(doc);
    if (!catalog) return nullptr;
    Obj* value = catalog->FindObj(Name("Brenlow"));
    // Any existing value is returned as it is, dictionary or not. A missing one is created, so
    // merely asking can change the catalog.
    if (value) return value;
    return StoredValue(catalog, "Brenlow", new SDF::Dict());
}

SDF::Obj* zqDocScratch(ZQDoc* doc) {
    // The catalog test also covers a null and a released document, so doc can be used below.
    if (!Catalog(doc)) return nullptr;
    if (doc->scratch) return static_cast<Obj*>(doc->scratch);
    // The pointer owns the dictionary until the set has taken the document: if the insertion
    // throws, the dictionary is freed and the document stays without one.
    auto scratch = std::make_unique<SDF::Dict>();
    scratch->Put(Name("Count"), new SDF::Number(0));
    ScratchDocs().insert(doc);
    doc->scratch = scratch.release();
    return static_cast<Obj*>(doc->scratch);
}

void zqDocFreeScratch(ZQDoc* doc) {
    if (!doc) return;
    // Taken out of the set before the delete, so zqDocFromCos cannot search a freed tree. Every
    // object obtained from the scratch dictionary ends here.
    ScratchDocs().erase(doc);
    delete static_cast<Obj*>(doc->scratch);
    doc->scratch = nullptr;
}

SDF::Obj* zqDocStyles(ZQDoc* doc, SDF::Obj* templ) {
    Obj* scratch = zqDocScratch(doc);
    if (!IsPutTarget(scratch)) return nullptr;
    Obj* styles = scratch->FindObj(Name("Styles"));
    if (styles && styles->IsDict()) return styles;
    Obj* made = templ ? zqDocCopyDict(doc, templ) : zqDocNewIndirectDict(doc);
    if (!made) return nullptr;
    // A direct copy already sits in the "Anon Dicts" list, and one object cannot belong to two
    // containers, so it is cloned. An indirect one is stored as it is.
    return StoredValue(scratch, "Styles", made->IsIndirect() ? made : made->Clone());
}

SDF::Obj* zqDocAnonDict(ZQDoc* doc) {
    Obj* list = IsPutTarget(zqDocScratch(doc)) ? ScratchEntry(doc, "Anon Dicts", true) : nullptr;
    // Each call adds a dictionary to the list, which keeps them all until the scratch dictionary
    // is freed.
    return list ? list->PushBack(new SDF::Dict()) : nullptr;
}

// One key serves all calls, so a new value takes the place of the last one; zqDocAnonFloat does
// the same under its own key.
SDF::Obj* zqDocAnonInt(ZQDoc* doc, std::int32_t value) { return zqCosPutInt(zqDocScratch(doc), "Anon Int", value); }

SDF::Obj* zqDocAnonFloat(ZQDoc* doc, float value) { return zqCosPutReal(zqDocScratch(doc), "Anon Float", value); }

SDF::Obj* zqDocInternName(ZQDoc* doc, const char* text) {
    if (!text || !IsPutTarget(zqDocScratch(doc))) return nullptr;
    Obj* names = ScratchEntry(doc, "Annon Names", false);
    if (!names) return nullptr;
    auto it = names->Find(Name(text));
    if (it == names->DictEnd()) it = names->Put(Name(text), new SDF::Bool(true));
    // The key object is the interned name and its value only fills the entry. The same text gives
    // the same object as long as the scratch dictionary lives.
    return it->first;
}

SDF::Obj* zqDocNewIndirectDict(ZQDoc* doc) {
    SDF::SDFDoc* sdf = SdfOf(doc);
    return sdf ? SDF::SDFDoc::CreateIndirectDict(*sdf) : nullptr;
}

SDF::Obj* zqDocImportDict(ZQDoc* doc, ZQDoc*, SDF::Obj* dict) {
    SDF::SDFDoc* sdf = SdfOf(doc);
    return sdf && dict ? sdf->ImportObj(dict, true) : nullptr;
}

void zqDictCopyEntries(SDF::Obj* dest, SDF::Obj* source) {
    // Both sides are resolved first, so a dictionary and a reference to it count as the same;
    // copying would otherwise change the dictionary while it is walked.
    if (!IsPutTarget(dest) || !IsPutTarget(source) || dest->Resolve(true) == source->Resolve(true)) return;
    for (auto it = source->DictBegin(); it != source->DictEnd(); ++it) {
        // The copy does not take over the source's "VQUID". Other entries overwrite those of the
        // same name, and what dest holds besides them stays.
        if (std::strcmp(it->first->GetName(), "VQUID") == 0 || !it->second) continue;
        dest->Put(*it->first, it->second->Clone());
    }
}

SDF::Obj* zqDocCopyDict(ZQDoc* doc, SDF::Obj* dict) {
    if (!IsPutTarget(dict)) return nullptr;
    // The copy is indirect when the source is; otherwise the scratch dictionary keeps it. If none
    // could be made, the copying does nothing and null is returned.
    Obj* copy = dict->IsIndirect() ? zqDocNewIndirectDict(doc) : zqDocAnonDict(doc);
    zqDictCopyEntries(copy, dict);
    return copy;
}

bool zqObjectsEqual(const SDF::Obj* a, const SDF::Obj* b) {
    const std::uint8_t ka = zqCosKind(a);
    const std::uint8_t kb = zqCosKind(b);
    // A missing object and a COS null count as equal.
    if (ka == kZQNull && kb == kZQNull) return true;
    if (ka == kZQNull || kb == kZQNull) return false;
    const bool numbers = (ka == kZQInt || ka == kZQReal) && (kb == kZQInt || kb == kZQReal);
    // Numbers are compared before the kinds are, because an integer and a real may still be equal.
    if (numbers) return NumbersEqual(a->GetNumber(), ka == kZQInt, b->GetNumber(), kb == kZQInt);
    if (ka != kb) return false;
    switch (ka) {
        case kZQBool: return a->GetBool() == b->GetBool();
        // Names are interned texts and strings values: equal text is equality.
        case kZQName: return std::strcmp(a->GetName(), b->GetName()) == 0;
        case kZQString:
            // Strings may hold zero bytes, so length and bytes are compared. The empty case is
            // settled first, as memcmp must not be given a null pointer even for no bytes.
            return a->Size() == b->Size() &&
                   (a->Size() == 0 || std::memcmp(a->GetBuffer(), b->GetBuffer(), a->Size()) == 0);
        default: return a->IsEqual(b);
    }
}

int zqDictsDiffer(const SDF::Obj* a, const SDF::Obj* b) {
    if (!a && !b) return 0;
    if (!a || !b) return 1;
    // The quick answers come first; what IsEqual rejects may still pass below, where numbers are
    // compared with a tolerance.
    if (a == b || a->IsEqual(b)) return 0;
    if (!IsPutTarget(a) || !IsPutTarget(b)) return 1;
    // With equal sizes it is enough to look up every key of a in b: if all are found, b has no
    // others.
    if (a->Size() != b->Size()) return 1;
    for (auto it = a->DictBegin(); it != a->DictEnd(); ++it) {
        const Obj* other = const_cast<Obj*>(b)->FindObj(*it->first);
        if (!other) return 1;
        if (!zqObjectsEqual(it->second, other)) {
            vqnSetError(kSource, 1605, kVqnCancelled, "dicts differ");
            return 1;
        }
    }
    return 0;
}

// Record references ------------------------------------------------------------

int zqDocPtrRefText(ZQDoc* doc, void* record, char* out, std::size_t size) {
    // The identity must have its fixed length, because zqDocPtrRefLookup expects the '#' right
    // behind it.
    if (!doc || !record || !out || size < static_cast<std::size_t>(kZQPtrRefMax) + 1 || !doc->identity ||
        std::strlen(doc->identity) != kZQIdentityLength)
        return 0;
    std::uint32_t handle = 0;
    try {
        if (!doc->ptrTable) doc->ptrTable = new ZQPtrTable();
        ZQPtrTable& table = *doc->ptrTable;
        auto found = table.handles.find(record);
        // A record seen before keeps its handle, so its text is the same every time.
        if (found != table.handles.end()) {
            handle = found->second;
        } else {
            if (table.records.size() >= kZQMaxPtrRefs) {
                vqnSetError(kSource, 0, kVqnLimitExceeded, "Too many record references");
                return 0;
            }
            table.records.push_back(record);
            handle = static_cast<std::uint32_t>(table.records.size());
            table.handles.emplace(record, handle);
        }
    } catch (const std::bad_alloc&) {
        vqnSetError(kSource, 0, kVqnNoMemory, "zqCosPutPtrRef");
        return 0;
    }
    // The twelfth record gives the identity followed by "#12"; the text holds a handle and no
    // address.
    const int length = std::snprintf(out, size, "%s#%" PRIu32, doc->identity, handle);
    return length > 0 && length <= kZQPtrRefMax ? length : 0;
}

void* zqDocPtrRefLookup(const ZQDoc* doc, const void* data, std::size_t size) {
    if (!doc || !data || !doc->identity || !doc->ptrTable || std::strlen(doc->identity) != kZQIdentityLength)
        return nullptr;
    // Behind the '#' there must be at least one digit. The data need not be terminated, so size
    // alone ends the reading.
    if (size <= kZQIdentityLength + 1 || size > static_cast<std::size_t>(kZQPtrRefMax)) return nullptr;
    const auto* bytes = static_cast<const char*>(data);
    if (std::memcmp(bytes, doc->identity, kZQIdentityLength) != 0 || bytes[kZQIdentityLength] != '#') return nullptr;
    // Decimal digits only, no leading zero: exactly what is written.
    std::uint64_t handle = 0;
    const std::size_t first = kZQIdentityLength + 1;
    if (bytes[first] == '0') return nullptr;
    for (std::size_t k = first; k < size; ++k) {
        if (bytes[k] < '0' || bytes[k] > '9') return nullptr;
        handle = handle * 10 + static_cast<std::uint64_t>(bytes[k] - '0');
        // Tested after every digit, so a long run of digits stops before the sum can overflow. For
        // "12" the handle goes 1, 12, and the answer is records[11].
        if (handle > kZQMaxPtrRefs) return nullptr;
    }
    const auto& records = doc->ptrTable->records;
    return handle >= 1 && handle <= records.size() ? records[handle - 1] : nullptr;
}

SDF::Obj* zqCosPutPtrRef(SDF::Obj* dict, const char* key, void* record) {
    if (!IsPutTarget(dict) || !key) return nullptr;
    if (!record) {
        // Storing a null record removes the entry, so a reader finds nothing under the key.
        dict->Erase(Name(key));
        return nullptr;
    }
    char text[kZQPtrRefMax + 1];
    // The document is found through the dictionary itself; one that belongs to no known document
    // gets no reference, and its old entry stays.
    const int length = zqDocPtrRefText(zqDocFromCos(dict), record, text, sizeof text);
    if (length <= 0) return nullptr;
    return StoredValue(dict, key, new SDF::Str(reinterpret_cast<const UInt8*>(text), static_cast<UInt32>(length)));
}

void* zqCosGetPtrRef(const SDF::Obj* obj) {
    if (!obj || !obj->IsString()) return nullptr;
    // The content of an indirect object that has been freed is not read.
    if (obj->IsIndirect() && obj->IsFree()) return nullptr;
    const std::uint32_t size = obj->Size();
    if (size > kZQPtrRefMax) return nullptr;
    return zqDocPtrRefLookup(zqDocFromCos(obj), obj->GetBuffer(), size);
}

void zqDocFreePtrTable(ZQDoc* doc) {
    if (!doc) return;
    // References written before this no longer resolve. A table made later counts from 1 again, so
    // old texts must not be looked up in it.
    delete doc->ptrTable;
    doc->ptrTable = nullptr;
}

// Debugging text -----------------------------------------------------------------

const char* zqCosDebugText(const SDF::Obj* obj, char* buffer, std::size_t size) {
    const int type = obj ? obj->GetType() : Obj::e_null;
    // Several answers are fixed texts that never reach the buffer, so callers must use the
    // returned pointer.
    if (type == Obj::e_null) return "null";
    if (type == Obj::e_bool) return obj->GetBool() ? "true" : "false";
    if (type == Obj::e_stream) return "<stream>";
    if (type != Obj::e_number && type != Obj::e_name && type != Obj::e_string && type != Obj::e_dict &&
        type != Obj::e_array)
        return "<Unknown>";
    if (!buffer || size == 0) return "";
    buffer[0] = '\0';
    // The resolved address is printed, so a reference and its target can be recognised as one
    // container.
    const Obj* target = obj->Resolve(true);
    switch (type) {
        case Obj::e_number: std::snprintf(buffer, size, "%.2f", obj->GetNumber()); break;
        case Obj::e_name: std::snprintf(buffer, size, "/%s", obj->GetName()); break;
        case Obj::e_string: {
            const std::uint32_t length = obj->Size();
            const UInt8* data = obj->GetBuffer();
            const std::uint32_t shown = length < 20 ? length : 20;
            // One zero byte anywhere switches the whole string to hex: the bytes 41 00 print as
            // (4100). At most 20 bytes are shown, and "..." marks a longer string.
            const bool text = data && std::memchr(data, 0, length) == nullptr;
            std::string out = "(";
            char hex[3];
            for (std::uint32_t k = 0; k < shown; ++k) {
                if (text) {
                    out += static_cast<char>(data[k]);
                } else {
                    std::snprintf(hex, sizeof hex, "%02x", data ? data[k] : 0);
                    out += hex;
                }
            }
            out += length <= 20 ? ")" : "...)";
            std::snprintf(buffer, size, "%s %p", out.c_str(), static_cast<const void*>(data));
            break;
        }
        case Obj::e_dict: {
            int used = std::snprintf(buffer, size, "<< %p >>", static_cast<const void*>(target));
            auto more = [&](const char* format, auto... values) {
                // snprintf answers the length it wanted, so used can pass size once the text is
                // cut. Nothing more is added then; the subtraction below would wrap.
                if (used >= 0 && static_cast<std::size_t>(used) < size)
                    used += std::snprintf(buffer + used, size - static_cast<std::size_t>(used), format, values...);
            };
            if (obj->IsIndirect()) more(" (%d %d obj)", static_cast<int>(obj->GetObjNum()), int(obj->GetGenNum()));
            more(" %zu pairs", static_cast<std::size_t>(obj->Size()));
            if (!obj->GetDoc()) more("%s", " *** NO DOC! ***");
            break;
        }
        default:
            std::snprintf(buffer, size, "[ %p ] %zu entries", static_cast<const void*>(target),
                          static_cast<std::size_t>(obj->Size()));
            break;
    }
    return buffer;
}

int zqDocHook(ZQDoc*, SDF::Obj*) { return 1; }

}  // namespace kzr::PageModel
