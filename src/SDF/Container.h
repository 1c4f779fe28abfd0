#pragma once
// kzr::SDF::Container: the common base of arrays, dictionaries and streams.
//
// Nesting: a container refuses to store a direct value that is itself or
// holds it, so direct objects always form trees. Destruction takes nested
// containers apart with a work list instead of recursion; Clone and the
// walks stop at kMaxNestingDepth (SDF/SDFLimits.h).
//
// Stored objects: a direct object stored in a container (array element,
// dictionary value, a stream's own dictionary) is marked stored (Obj::
// IsStored), and no container stores it a second time: two owners would
// free it twice. Only a stored container can lie inside a value, so
// storing into a container that is not stored checks the value by address
// alone instead of walking it; building a tree from the leaves up, as the
// parser does, then costs its size, not its size times its depth. Every
// place that stores a direct object into a container must mark it
// (ClaimValue and CloneTree do; so does the stream for its dictionary). An
// object leaves a container only by being released, which deletes it
// (containers are never document-owned; document-owned objects, which are
// shared, are never refused), so the mark needs no clearing. A value is
// marked, and linked to its owner, only once nothing can fail any more:
// a refused value stays the caller's as it was.
#include "Common/FlexVector.h"
#include "SDF/Obj.h"

namespace kzr::SDF {

class Container : public Obj {
public:
    bool IsContainer() const override;

    // True when target is root or lies inside root as a direct object (array
    // element, dictionary value, stream dictionary); references are not
    // followed.
    static bool HoldsDirect(const Obj& root, const Obj* target);

    // Whether this container is stored in another one (see above).
    bool IsHeld() const noexcept { return IsStored(); }

    // Objects visited by HoldsDirect on the calling thread since it started:
    // lets tests and benchmarks see what the nesting check costs.
    static UInt64 NestingCheckVisits() noexcept;

protected:
    Container() noexcept = default;

    // Checks a value about to be stored into this container: null fails
    // with null_message; an Indirect of another document fails with
    // doc_message; a direct value that is stored in a container already, or
    // that is this container or holds it, fails ("A direct object can't be
    // stored in two containers", "A container can't hold itself"). current
    // is the value the slot holds now (null for a new slot): storing it
    // there again passes. file and function name the source of a report.
    void CheckValue(const Obj* value, const Obj* current, const char* file, const char* function,
                    const char* null_message, const char* doc_message);
    // Claims a checked value once nothing can fail any more: a direct value
    // takes this container's owner link, it and everything inside it, and
    // is marked stored.
    void ClaimValue(Obj* value);

    // Releases the objects of a work list (Indirects are skipped, others go
    // to ReleaseObj), first moving the contents of each nested array,
    // dictionary and stream dictionary into the list, so that no destructor
    // recurses. Empties the list.
    static void ReleaseTree(FlexVector<Obj*, 0>& work) noexcept;

    // A copy of obj: arrays and dictionaries are copied here, level by level
    // up to kMaxNestingDepth; other kinds by their own Clone.
    static Obj* CloneTree(const Obj& obj, UInt32 depth);

    // Marks a direct value stored; an Indirect is left alone.
    static void MarkHeld(Obj* value) noexcept;
};

// Releases a direct value a container drops; Indirects are only referred to.
void ReleaseValue(Obj* value) noexcept;

}  // namespace kzr::SDF
