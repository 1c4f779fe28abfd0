#pragma once
// Builders: create a value, store it in a container in one call and answer
// it. The value goes through the container's virtual Put, Insert or PushBack,
// so the target may be a dictionary, a stream (its dictionary), an array, or
// an Indirect standing for one of them; every storing rule applies (the
// container owns the value, passes its owner link on and is marked dirty).
//
// The answered value is owned by the container and valid while it holds it.
// When the store fails (the target is of another kind:
// IllegalFunctionException for "Put", "Insert" or "PushBack"; any failure of
// Put or Insert), the new value is freed and the failure passes on.
//
// Keys and name values come as NUL-terminated texts (looked up in the
// built-in name table, else copied) or as BuiltinName slots, which refer to
// the table without hashing.
#include <string>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Common/UnicodeFwd.h"
#include "SDF/SDFFwd.h"

namespace kzr::Common {
class Matrix2D;
}  // namespace kzr::Common

namespace kzr::SDF {

// Dictionary entries -----------------------------------------------------------

Name* PutName(Obj& dict, const char* key, const char* value);
Name* PutName(Obj& dict, BuiltinName key, const char* value);
Name* PutName(Obj& dict, BuiltinName key, BuiltinName value);
Name* PutName(Obj& dict, BuiltinName key, const std::string& value);
Name* PutName(Obj& dict, const std::string& key, const std::string& value);

// An empty array or dictionary.
Array* PutArray(Obj& dict, const char* key);
Array* PutArray(Obj& dict, BuiltinName key);
Dict* PutDict(Obj& dict, const char* key);
Dict* PutDict(Obj& dict, BuiltinName key);

Bool* PutBool(Obj& dict, const char* key, bool value);
Bool* PutBool(Obj& dict, BuiltinName key, bool value);

Number* PutNumberByName(Obj& dict, const char* key, double value);
Number* PutNumber(Obj& dict, BuiltinName key, double value);

// The bytes of a NUL-terminated text, without the NUL (null: empty).
Str* PutString(Obj& dict, const char* key, const char* text);
Str* PutString(Obj& dict, BuiltinName key, const char* text);
// count bytes.
Str* PutString(Obj& dict, const char* key, const char* bytes, UInt32 count);
Str* PutString(Obj& dict, BuiltinName key, const char* bytes, UInt32 count);
// The PDF text-string form of the text (PDFDocEncoding, else FE FF and
// UTF-16BE).
Str* PutText(Obj& dict, const char* key, const UString& text);
Str* PutText(Obj& dict, BuiltinName key, const UString& text);

// A Clone of value (an Indirect clones to itself); the caller keeps value.
Obj* PutNameByKeyIndex(Obj& dict, BuiltinName key, const Obj& value);
Obj* PutClone(Obj& dict, const char* key, const Obj& value);

// A null value: the document's shared null when the container belongs to a
// document (it is never freed with the container), else a new one.
Obj* PutNull(Obj& dict, const char* key);

// [x1 y1 x2 y2]. The array is stored first and then filled, so each number
// marks the owner dirty as it is appended.
Array* PutRect(Obj& dict, const char* key, double x1, double y1, double x2, double y2);
Array* PutRect(Obj& dict, BuiltinName key, double x1, double y1, double x2, double y2);
// Any rectangle type with the members x1, y1, x2 and y2.
template <class Rectangle>
Array* PutRect(Obj& dict, BuiltinName key, const Rectangle& rect) {
    return PutRect(dict, key, rect.x1, rect.y1, rect.x2, rect.y2);
}
// [a b c d h v], filled as PutRect.
Array* PutMatrix(Obj& dict, const char* key, const Common::Matrix2D& matrix);
Array* PutMatrix(Obj& dict, BuiltinName key, const Common::Matrix2D& matrix);

// Array elements ---------------------------------------------------------------

// Insert at the index (an index at or past the size appends).
Name* InsertName(Obj& array, UInt32 index, const char* value);
Array* InsertArray(Obj& array, UInt32 index);
Number* InsertNumber(Obj& array, UInt32 index, double value);

// Append.
Name* PushBackName(Obj& array, BuiltinName value);
// A name of the view's bytes.
Name* CreateNameObj(Obj& array, StringRef value);
Array* PushBackArray(Obj& array);
Bool* PushBackBool(Obj& array, bool value);
Dict* PushBackDict(Obj& array);
Number* PushBackNumber(Obj& array, double value);
Str* PushBackString(Obj& array, const char* bytes, UInt32 count);
// A text string, in the form PutText gives it.
Str* PushBackText(Obj& array, const UString& text);
// A null value, chosen as by PutNull.
Obj* PushBackNull(Obj& array);

}  // namespace kzr::SDF
