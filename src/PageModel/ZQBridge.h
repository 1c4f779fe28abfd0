#pragma once
// The bridge between the page model's objects and the toolkit's COS objects
// of the document a page-model document stands for: conversion, engine kinds
// of COS objects, typed accessors, the engine's private dictionaries in the
// catalog, copying and comparing dictionaries, references to engine records
// kept in COS strings, and debugging text.
//
// Failures are recorded as engine statuses and answered by null or the
// status; the toolkit's own exceptions pass through to the engine's entry
// points. COS objects answered are borrowed from their document.
//
// Record references: a COS string never holds an address. It carries the
// document's identity text and a handle number of the document's table of
// records; reading it back checks both, so a forged, copied or stale string
// gives null.

#include <cstddef>
#include <cstdint>

namespace kzr::SDF {
class Obj;
class SDFDoc;
}
namespace kzr::PDF {
class PDFDoc;
}

namespace kzr::PageModel {

struct ZQDoc;
struct ZQObj;
struct ZQArray;

// The engine kind of a COS stream (the bridge's own).
constexpr std::uint8_t kZQCosStream = 136;
// A record reference string is at most this long.
constexpr int kZQPtrRefMax = 37;
// Converting an engine value goes at most this deep.
constexpr int kZQMaxConvertDepth = 64;
// A document refers to at most this many records from its strings.
constexpr std::uint32_t kZQMaxPtrRefs = 1u << 20;

// Conversion from engine objects.
std::int32_t zqArrayToCos(SDF::Obj* cosArray, ZQArray* array);
int zqDictEntryToCos(const char* key, const ZQObj* value, SDF::Obj* cosDict);
SDF::Obj* zqScratchPut(ZQDoc* doc, const char* key, const ZQObj* value);

// Classification and typed access; all take a null object.
std::uint8_t zqCosKind(const SDF::Obj* obj);
bool zqCosIsKind(const SDF::Obj* obj, std::uint8_t kind);
bool zqCosIsName(const SDF::Obj* obj, const char* text);
SDF::Obj* zqCosGet(SDF::Obj* dict, const char* key, std::uint8_t kind);
SDF::Obj* zqCosGetAny(SDF::Obj* dict, const char* key);
SDF::Obj* zqCosGetNumber(SDF::Obj* dict, const char* key);
float zqCosNumberF(const SDF::Obj* obj);
std::int32_t zqCosNumberI(const SDF::Obj* obj);
int zqCosReal(float* out, const SDF::Obj* obj);
std::uint32_t zqCosSize(const SDF::Obj* obj);
SDF::Obj* zqCosAt(const SDF::Obj* array, std::uint32_t index);
float zqCosNumberAt(const SDF::Obj* array, std::uint32_t index);
void zqCosPush(SDF::Obj* array, SDF::Obj* obj);
const char* zqCosNameText(const SDF::Obj* obj);
SDF::Obj* zqCosPutArray(SDF::Obj* dict, const char* key);
SDF::Obj* zqCosPutDict(SDF::Obj* dict, const char* key);
SDF::Obj* zqCosPutInt(SDF::Obj* dict, const char* key, std::int32_t value);
SDF::Obj* zqCosPutReal(SDF::Obj* dict, const char* key, float value);
SDF::Obj* zqCosPutName(SDF::Obj* dict, const char* key, const char* name);
SDF::Obj* zqCosPutClone(SDF::Obj* dict, const char* key, const SDF::Obj* obj);
void zqCosPutNull(SDF::Obj* dict, const char* key);
// The dictionary takes the object (which must be free-standing).
void zqCosPut(SDF::Obj* dict, const char* key, SDF::Obj* obj);
int zqCosPutBool(SDF::Obj* dict, const char* key, bool value);
void zqCosErase(SDF::Obj* dict, const char* key);
// Keys are cut at 350 characters. The keys are taken before the first call,
// so the function may change the dictionary.
using ZQCosEntryProc = int (*)(const char* key, SDF::Obj* value, void* arg);
int zqCosForEach(SDF::Obj* dict, ZQCosEntryProc proc, void* arg);

// Document-level objects.
PDF::PDFDoc* zqDocKzrDoc(const ZQDoc* doc);
void zqDocReleaseKzrDoc(ZQDoc* doc);
ZQDoc* zqDocFromCos(const SDF::Obj* obj);
SDF::Obj* zqDocBrenlowDict(ZQDoc* doc);
SDF::Obj* zqDocScratch(ZQDoc* doc);
// Frees the scratch dictionary with what it holds (before the toolkit
// document goes: it may refer to the document's objects).
void zqDocFreeScratch(ZQDoc* doc);
SDF::Obj* zqDocStyles(ZQDoc* doc, SDF::Obj* templ);
SDF::Obj* zqDocAnonDict(ZQDoc* doc);
SDF::Obj* zqDocAnonInt(ZQDoc* doc, std::int32_t value);
SDF::Obj* zqDocAnonFloat(ZQDoc* doc, float value);
SDF::Obj* zqDocInternName(ZQDoc* doc, const char* text);
SDF::Obj* zqDocNewIndirectDict(ZQDoc* doc);
SDF::Obj* zqDocImportDict(ZQDoc* doc, ZQDoc* other, SDF::Obj* dict);
void zqDictCopyEntries(SDF::Obj* dest, SDF::Obj* source);
SDF::Obj* zqDocCopyDict(ZQDoc* doc, SDF::Obj* dict);
int zqDictsDiffer(const SDF::Obj* a, const SDF::Obj* b);
bool zqObjectsEqual(const SDF::Obj* a, const SDF::Obj* b);

// Record references. Put: the string stored under the key, or null (no
// record: the key is erased; no page-model document, or its table is full:
// nothing is put). Get: the record, or null.
SDF::Obj* zqCosPutPtrRef(SDF::Obj* dict, const char* key, void* record);
void* zqCosGetPtrRef(const SDF::Obj* obj);
// The same text for engine-side strings: the reference text of the record
// (registered in the document's table) into out (at least kZQPtrRefMax + 1
// bytes), answering its length, or 0 when none can be made; and the record
// that exactly these bytes refer to in the document, or null.
int zqDocPtrRefText(ZQDoc* doc, void* record, char* out, std::size_t size);
void* zqDocPtrRefLookup(const ZQDoc* doc, const void* bytes, std::size_t length);
// Frees the document's table of records (at close).
void zqDocFreePtrTable(ZQDoc* doc);

// A short text for the object, in the buffer unless it is a constant text.
const char* zqCosDebugText(const SDF::Obj* obj, char* buffer, std::size_t size);

int zqDocHook(ZQDoc* doc, SDF::Obj* obj);

}  // namespace kzr::PageModel
