#pragma once
// Objects as worker values (kzr::WorkerVar): the exchange encoding of COS
// objects as plain variant data, and the factory that builds an object from
// a worker value.
//
// Encoding: null, booleans, numbers (doubles), strings (the text in UTF-8),
// arrays and dictionaries map onto the variant's own kinds. Names are
// strings tagged "|N|" (or "|Nh|" and hexadecimal bytes when they are not
// UTF-8); a string whose text begins with "|" is tagged "|S|". A dictionary
// whose "__|P" holds "X" (short) or "I" (full) records a reference, one
// beginning with "F" a stream.
//
// Walks in both directions stop at kMaxNestingDepth levels of containers and
// references on one path (SDF/SDFLimits.h) with "Exceeds maximum nesting
// level", so a worker value that contains itself, or a chain of references,
// cannot exhaust the stack.
#include <memory>

#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::SDF {

// Options of ToWorkerVar; a null pointer means all false.
struct WorkerVarOptions {
    // A name that is well-formed text is written as its bare text.
    bool m_plain_names = false;
    // References are written as full cross-reference records.
    bool m_full_references = false;
    // References also carry their target's worker value under "direct" (one
    // level: the target's own references are not expanded).
    bool m_expand_references = false;
};

// Context of FromWorkerVar and of the factory.
struct WorkerVarContext {
    // Passed on unchanged to nested conversions.
    UInt64 m_user = 0;
    // The document in which references are looked up; null resolves none.
    SDFDoc* mp_doc = nullptr;
};

// The reserved key of reference and stream records, and its markers.
constexpr const char* kWorkerVarRecordKey = "__|P";

// Builds an object from a worker value. At most one result is set: a new
// direct object, owned by the caller, goes into holder (replacing and
// deleting what it held); an existing Indirect of the context's document
// goes into existing. Neither is set for an undefined value, a full
// reference record, or a short one that names no entry of the document.
void ObjFromWorkerVar(const WorkerVar& value, const WorkerVarContext* context,
                      std::unique_ptr<Obj>& holder, Indirect*& existing);

// A new stream built from its worker-value record ("__|P" beginning with
// "F"), owned by the caller. Defined by the stream module.
Obj* StreamFromWorkerVar(const WorkerVar& record, const WorkerVarContext* context);

// Held by a container for the time its FromWorkerVar fills it: lets a
// reference record that would replace the
// target of an Indirect see that the target, or something inside it, is
// being filled further up the same path (replacing it would delete the
// object being filled).
class WorkerVarFillGuard {
public:
    explicit WorkerVarFillGuard(const Obj* container);
    ~WorkerVarFillGuard();
    WorkerVarFillGuard(const WorkerVarFillGuard&) = delete;
    WorkerVarFillGuard& operator=(const WorkerVarFillGuard&) = delete;

    // True when a container being filled on this thread is target itself or
    // belongs to owner (its owner link).
    static bool IsFilling(const Obj* target, const Obj* owner) noexcept;

private:
    const Obj* mp_container;
    WorkerVarFillGuard* mp_outer;
};

// The rounding of the conversions: to the nearest integer, halves up, as a
// 64-bit integer held to its range (NaN gives 0).
Int64 RoundWorkerVarNumber(double value) noexcept;

}  // namespace kzr::SDF
