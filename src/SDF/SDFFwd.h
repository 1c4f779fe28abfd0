#pragma once
// Forward declarations of the COS object model, for headers that only pass
// objects along. Class keys match the definitions (class or struct).
#include "Common/Types.h"

namespace kzr {
class KeyValueSerializerBase;
class WorkerVar;
class XmlWriter;
template <class T, UInt32 N>
class FlexVector;
}  // namespace kzr

namespace kzr::Filters {
class Filter;
class FilterWriter;
}  // namespace kzr::Filters

namespace kzr::SDF {

// The object kinds.
class Obj;
class Null;
class Bool;
class Number;
class OriginalStringNumber;
class Name;
class Str;
class Container;
class Dict;
class Array;
class Stream;
class FileStream;
class Indirect;
class DummyPage;

// Slot of a well-known name in the built-in name table (Name.h).
enum class BuiltinName : Int32;

// Visitors.
class ObjVisitor;
class ContainerVisitor;
class AssocIndirectVst;

// Documents and saving.
class SDFDoc;
class SDFDocImpl;
struct SaveContext;

// Arguments of the comparison, hash, serializer and worker-value operations.
struct ComparisonOptions;
class HashState;
struct SerializeContext;
struct WorkerVarOptions;
struct WorkerVarContext;

}  // namespace kzr::SDF
