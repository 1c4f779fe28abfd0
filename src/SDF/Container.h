#pragma once
// kzr::SDF::Container: the common base of arrays, dictionaries and streams.
//
// Nesting: a container refuses to store a direct value that is itself or
// holds it, so direct objects always form trees. Destruction takes nested
// containers apart with a work list instead of recursion; Clone and the
// walks stop at kMaxNestingDepth (SDF/SDFLimits.h).
//
// The held flag: a container stored in another one (array element,
// dictionary value, a stream's own dictionary) is marked held. Only a held
// container can lie inside a value, so storing into a container that is not
// held checks the value by address alone instead of walking it; building a
// tree from the leaves up, as the parser does, then costs its size, not its
// size times its depth. Every place that stores a container into another
// must mark it (AdoptValue and CloneTree do; so does the stream for its
// dictionary). A container leaves another only by being released, which
// deletes it (containers are never document-owned), so the flag needs no
// clearing; a flag left set where the value was refused only costs a walk.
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
    bool IsHeld() const noexcept { return m_held; }

    // Objects visited by HoldsDirect on the calling thread since it started:
    // lets tests and benchmarks see what the nesting check costs.
    static UInt64 NestingCheckVisits() noexcept;

protected:
    Container() noexcept = default;

    // Checks a value about to be stored into this container and claims it:
    // null fails with null_message; an Indirect of another document fails
    // with doc_message; a direct value that is this container or holds it
    // fails. A direct value then takes this container's owner link, it and
    // everything inside it, and a container value is marked held. file and
    // function name the source of a report.
    void AdoptValue(Obj* value, const char* file, const char* function, const char* null_message,
                    const char* doc_message);

    // Releases the objects of a work list (Indirects are skipped, others go
    // to ReleaseObj), first moving the contents of each nested array,
    // dictionary and stream dictionary into the list, so that no destructor
    // recurses. Empties the list.
    static void ReleaseTree(FlexVector<Obj*, 0>& work) noexcept;

    // A copy of obj: arrays and dictionaries are copied here, level by level
    // up to kMaxNestingDepth; other kinds by their own Clone.
    static Obj* CloneTree(const Obj& obj, UInt32 depth);

    // Marks a direct value held when it is a container; anything else is
    // left alone.
    static void MarkHeld(Obj* value) noexcept;

    // Raises kzr::Common::Exception with the given report fields; the message
    // is used as it stands.
    [[noreturn]] static void Fail(const char* condition, int line, const char* file,
                                  const char* function, const char* message);

private:
    bool m_held = false;
};

// Releases a direct value a container drops; Indirects are only referred to.
void ReleaseValue(Obj* value) noexcept;

}  // namespace kzr::SDF
