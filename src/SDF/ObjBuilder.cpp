/*
 * Turns plain C++ values into objects and hands each one to a container, answering the pointer the
 * container now holds. The public functions mostly choose a key form and a constructor; the
 * templates below do the storing in one fixed order: create the value, guard it with NewValue,
 * call the container's virtual operation, then disarm the guard. Rectangles and matrices take two
 * stages, first the array and then its numbers, each under its own guard. Clones and nulls do not
 * always yield a fresh object, so they are obtained separately and only then stored. Nothing is
 * remembered between calls.
 */
#include "SDF/ObjBuilder.h"

#include <initializer_list>
#include <utility>

#include "Common/Matrix2D.h"
#include "Common/UString.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/Container.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocInternal.h"
#include "SDF/Str.h"

namespace kzr::SDF {

namespace {

// Frees a new value unless the container took it. An Indirect is never
// freed: it belongs to its document.
class NewValue {
public:
    // Must not throw: the value comes straight from new, and until the guard exists nothing else
    // would free it.
    explicit NewValue(Obj* value) noexcept : mp_value(value) {}
    // Also runs after a successful store, with the pointer null by then, so ReleaseValue has to
    // accept null.
    ~NewValue() { ReleaseValue(mp_value); }
    // A copied guard would release the same value a second time.
    NewValue(const NewValue&) = delete;
    NewValue& operator=(const NewValue&) = delete;
    // Call only once the container's operation has returned. Earlier, a failing store would leak
    // the value; left out, the guard would free an object the container still refers to.
    void Stored() noexcept { mp_value = nullptr; }

private:
    Obj* mp_value;
};

// Each value is made after its key, inside the guard's reach, so that a
// failure on the way frees it.
template <class T>
T* Store(Obj& dict, const Name& key, T* value) {
    NewValue guard(value);
    dict.Put(key, value);
    guard.Stored();
    return value;
}

// The key is complete before new runs, so no key failure can strand the value. If T's constructor
// throws, the language itself returns the memory and Store is never entered.
template <class T, class... Args>
T* PutNew(Obj& dict, const Name& key, Args&&... args) {
    return Store(dict, key, new T(std::forward<Args>(args)...));
}

template <class T, class... Args>
T* InsertNew(Obj& array, UInt32 index, Args&&... args) {
    T* value = new T(std::forward<Args>(args)...);
    NewValue guard(value);
    array.Insert(index, value);
    guard.Stored();
    // Answers the typed pointer made here, because Insert is declared to return a plain Obj*.
    return value;
}

template <class T, class... Args>
T* PushBackNew(Obj& array, Args&&... args) {
    T* value = new T(std::forward<Args>(args)...);
    NewValue guard(value);
    array.PushBack(value);
    guard.Stored();
    return value;
}

// The document's shared null for a container of a document, else a new
// null the container will own.
Obj* NullFor(const Obj& container) {
    // A free-standing container has no document and so gets its own null; the same happens when
    // the document has no implementation object or no shared null to offer.
    SDFDoc* doc = container.GetDoc();
    if (doc && doc->GetImpl()) {
        if (Null* shared = GetSharedNull(*doc->GetImpl())) return shared;
    }
    return new Null;
}

// Changes the pointer type only. The length travels separately, so NUL bytes inside the data
// survive.
const UInt8* Bytes(const char* bytes) { return reinterpret_cast<const UInt8*>(bytes); }

// Stores the array, then appends the numbers one by one.
Array* PutNumbers(Obj& dict, const Name& key, std::initializer_list<double> numbers) {
    Array* array = PutNew<Array>(dict, key, static_cast<UInt32>(numbers.size()));
    // Appending keeps the list's order: 0, 0, 612, 792 end up at indexes 0 to 3. The array is
    // already in the dictionary, so if the third append throws, it stays there with two numbers.
    for (double value : numbers) PushBackNew<Number>(*array, value);
    return array;
}

Array* PutRectangle(Obj& dict, const Name& key, double x1, double y1, double x2, double y2) {
    return PutNumbers(dict, key, {x1, y1, x2, y2});
}

Array* PutMatrixNumbers(Obj& dict, const Name& key, const Common::Matrix2D& m) {
    // This order fixes the indexes 0 to 5: a=1, b=0, c=0, d=1, h=10, v=20 is stored as [1 0 0 1 10
    // 20].
    return PutNumbers(dict, key, {m.a, m.b, m.c, m.d, m.h, m.v});
}

}  // namespace

Name* PutName(Obj& dict, const char* key, const char* value) {
    return PutNew<Name>(dict, Name(key), value);
}
Name* PutName(Obj& dict, BuiltinName key, const char* value) {
    return PutNew<Name>(dict, Name(key), value);
}
Name* PutName(Obj& dict, BuiltinName key, BuiltinName value) {
    return PutNew<Name>(dict, Name(key), value);
}
Name* PutName(Obj& dict, BuiltinName key, const std::string& value) {
    return PutNew<Name>(dict, Name(key), value);
}
Name* PutName(Obj& dict, const std::string& key, const std::string& value) {
    return PutNew<Name>(dict, Name(key), value);
}

Array* PutArray(Obj& dict, const char* key) { return PutNew<Array>(dict, Name(key)); }
Array* PutArray(Obj& dict, BuiltinName key) { return PutNew<Array>(dict, Name(key)); }
Dict* PutDict(Obj& dict, const char* key) { return PutNew<Dict>(dict, Name(key)); }
Dict* PutDict(Obj& dict, BuiltinName key) { return PutNew<Dict>(dict, Name(key)); }

Bool* PutBool(Obj& dict, const char* key, bool value) {
    return PutNew<Bool>(dict, Name(key), value);
}
Bool* PutBool(Obj& dict, BuiltinName key, bool value) {
    return PutNew<Bool>(dict, Name(key), value);
}

Number* PutNumberByName(Obj& dict, const char* key, double value) {
    return PutNew<Number>(dict, Name(key), value);
}
Number* PutNumber(Obj& dict, BuiltinName key, double value) {
    return PutNew<Number>(dict, Name(key), value);
}

Str* PutString(Obj& dict, const char* key, const char* text) {
    return PutNew<Str>(dict, Name(key), text);
}
Str* PutString(Obj& dict, BuiltinName key, const char* text) {
    return PutNew<Str>(dict, Name(key), text);
}
// Keeps exactly count bytes: "a", NUL, "b" with count 3 stores three, where the overload without a
// count would store one.
Str* PutString(Obj& dict, const char* key, const char* bytes, UInt32 count) {
    return PutNew<Str>(dict, Name(key), Bytes(bytes), count);
}
Str* PutString(Obj& dict, BuiltinName key, const char* bytes, UInt32 count) {
    return PutNew<Str>(dict, Name(key), Bytes(bytes), count);
}
Str* PutText(Obj& dict, const char* key, const UString& text) {
    return PutNew<Str>(dict, Name(key), text);
}

Str* PutText(Obj& dict, BuiltinName key, const UString& text) { return PutNew<Str>(dict, Name(key), text); }

// Accepts a value of any kind, not just names, and goes through Clone. As an Indirect clones to
// itself, the guard may hold an object of the document, which a failed Put must not delete.
Obj* PutNameByKeyIndex(Obj& dict, BuiltinName key, const Obj& value) {
    // Built in its own statement, so the key exists before Clone makes a value that needs an
    // owner.
    const Name name(key);
    return Store(dict, name, value.Clone());
}

Obj* PutClone(Obj& dict, const char* key, const Obj& value) { return Store(dict, Name(key), value.Clone()); }

Obj* PutNull(Obj& dict, const char* key) { return Store(dict, Name(key), NullFor(dict)); }

Array* PutRect(Obj& dict, const char* key, double x1, double y1, double x2, double y2) {
    return PutRectangle(dict, Name(key), x1, y1, x2, y2);
}
Array* PutRect(Obj& dict, BuiltinName key, double x1, double y1, double x2, double y2) {
    return PutRectangle(dict, Name(key), x1, y1, x2, y2);
}
Array* PutMatrix(Obj& dict, const char* key, const Common::Matrix2D& matrix) {
    return PutMatrixNumbers(dict, Name(key), matrix);
}
Array* PutMatrix(Obj& dict, BuiltinName key, const Common::Matrix2D& matrix) {
    return PutMatrixNumbers(dict, Name(key), matrix);
}

Name* InsertName(Obj& array, UInt32 index, const char* value) {
    return InsertNew<Name>(array, index, value);
}
Array* InsertArray(Obj& array, UInt32 index) { return InsertNew<Array>(array, index); }
Number* InsertNumber(Obj& array, UInt32 index, double value) {
    return InsertNew<Number>(array, index, value);
}

Name* PushBackName(Obj& array, BuiltinName value) { return PushBackNew<Name>(array, value); }
// Appends to the array like the functions around it; the caller does not own the answered name.
Name* CreateNameObj(Obj& array, StringRef value) { return PushBackNew<Name>(array, value); }
// The answered array is already stored, so it can serve as the target of further calls to build
// nested content.
Array* PushBackArray(Obj& array) { return PushBackNew<Array>(array); }
Bool* PushBackBool(Obj& array, bool value) { return PushBackNew<Bool>(array, value); }
Dict* PushBackDict(Obj& array) { return PushBackNew<Dict>(array); }
Number* PushBackNumber(Obj& array, double value) { return PushBackNew<Number>(array, value); }
Str* PushBackString(Obj& array, const char* bytes, UInt32 count) {
    return PushBackNew<Str>(array, Bytes(bytes), count);
}

Str* PushBackText(Obj& array, const UString& text) { return PushBackNew<Str>(array, text); }

// Repeats the steps of PushBackNew by hand, since that template makes a new object each time and
// NullFor may answer the shared one.
Obj* PushBackNull(Obj& array) {
    Obj* value = NullFor(array);
    NewValue guard(value);
    array.PushBack(value);
    guard.Stored();
    return value;
}

}  // namespace kzr::SDF
